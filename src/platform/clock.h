// Local time, the 7-byte date record and the millisecond tick.
//
// Failures: none; nothing here reads, writes or fails.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <span>

namespace dm {

// The 7-byte date record of stored formats.
//
//  offset  meaning
//  0       year modulo 100
//  1       month 1-12
//  2       day 1-31
//  3       hour 0-23
//  4       minute
//  5       second
//  6       weekday 0-6, Sunday 0
struct date_record {
    std::uint8_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, weekday = 0;
};
constexpr std::size_t date_record_size = 7;

void encode(const date_record& d, std::span<std::uint8_t, date_record_size> out);
date_record decode_date_record(std::span<const std::uint8_t, date_record_size> in);

date_record local_date(std::time_t t);
date_record now_date();

// Milliseconds since an arbitrary start (monotonic).
std::uint64_t tick_ms();

}  // namespace dm
