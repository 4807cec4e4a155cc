/*
 * Converts between system time, the date record and its seven stored bytes, and supplies a tick
 * for measuring intervals. The byte order in encode() and decode_date_record() must stay the same,
 * since each field is matched by its offset alone.
 */
#include "platform/clock.h"

#include <chrono>

namespace dm {

void encode(const date_record& d, std::span<std::uint8_t, date_record_size> out) {
    out[0] = d.year;
    out[1] = d.month;
    out[2] = d.day;
    out[3] = d.hour;
    out[4] = d.minute;
    out[5] = d.second;
    out[6] = d.weekday;
}

date_record decode_date_record(std::span<const std::uint8_t, date_record_size> in) {
    return {in[0], in[1], in[2], in[3], in[4], in[5], in[6]};
}

date_record local_date(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    date_record d;
    // tm_year counts from 1900, so 2024 arrives as 124 and is stored as 24.
    d.year = static_cast<std::uint8_t>(tm.tm_year % 100);
    // tm_mon starts at 0, so December arrives as 11 and is stored as 12.
    d.month = static_cast<std::uint8_t>(tm.tm_mon + 1);
    d.day = static_cast<std::uint8_t>(tm.tm_mday);
    d.hour = static_cast<std::uint8_t>(tm.tm_hour);
    d.minute = static_cast<std::uint8_t>(tm.tm_min);
    d.second = static_cast<std::uint8_t>(tm.tm_sec);
    d.weekday = static_cast<std::uint8_t>(tm.tm_wday);
    return d;
}

date_record now_date() { return local_date(std::time(nullptr)); }

std::uint64_t tick_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace dm
