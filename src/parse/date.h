// Header dates: a sortable number and the short text shown in lists.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace dm {

// The date value: minutes on a calendar of twelve 31-day months counted
// from 1990, zone offsets taken off, so that values sort like the dates:
//   ((year - 90) * 372 + month * 31 + day) * 1440 + hour * 60 + minute + zone
// with year counted from 1900 (two-digit years 00-49 are 2000-2049, as
// RFC 5322 reads them) and month 0 for January. Only for sorting.
std::int32_t date_value(int year_since_1900, int month0, int day, int hour, int minute);

// Parses "[Weekday,] day month year hour:minute[:second] [zone]" and
// answers its date value. When out is given it receives year modulo 100,
// month 1-12, day, hour, minute, second 0 and the weekday (named in the
// text, else computed from the date). When text_out is given it receives
// the list text "%2d %s %02d %2d:%02d" (15 characters for a valid date).
// Malformed text gives the value of the fields read so far.
std::int32_t parse_date(std::string_view text, date_record* out = nullptr,
                        std::string* text_out = nullptr);

// The date value of the current time (UTC, like a date with its zone).
std::int32_t current_date_value();

}  // namespace dm
