#include "parse/date.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "parse/header.h"

namespace dm {
namespace {

constexpr const char* month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* weekday_names[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::size_t month_field_limit = 99;
constexpr long number_limit = 999999;  // keeps hostile digit runs from overflowing

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first three bytes of a month name, a-z folded to upper case, as one
// number.
constexpr unsigned month_key(const char* m) {
    auto up = [](char x) { return static_cast<unsigned>(x >= 'a' && x <= 'z' ? x - 32 : x) & 0xFF; };
    return up(m[0]) << 16 | up(m[1]) << 8 | up(m[2]);
}

// Sunday = 0, for a full Gregorian year.
int weekday_of(int year, int month1, int day) {
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month1 < 1 || month1 > 12 || day < 1) return 0;
    if (month1 < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + t[month1 - 1] + day) % 7;
}

// Reads the fields of the form nearly every message's date has, "D Mon
// YYYY HH:MM[:SS] +ZZZZ" with single separators, from text[i] on, as the
// general loop of parse_date would read them, without its tests of each
// byte; false, having filled nothing, for any other form.
bool scan_usual_date(std::string_view text, std::size_t i, long num[7], bool have[7], std::string_view& month,
                     int& zone_sign) {
    const std::size_t n = text.size();
    // A run of one to `most` digits into v; false when it is empty or longer.
    auto digits = [&](std::size_t most, long& v) {
        const std::size_t from = i;
        v = 0;
        while (i < n && is_digit(text[i])) {
            if (i - from == most) return false;
            v = v * 10 + (text[i++] - '0');
        }
        return i > from;
    };
    auto next_is = [&](char c) { return i < n && text[i] == c; };
    auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    long day, year, hour, minute, second = 0, zone;
    if (!digits(2, day) || !next_is(' ')) return false;
    ++i;
    if (n - i < 4 || !is_letter(text[i]) || !is_letter(text[i + 1]) || !is_letter(text[i + 2]) || text[i + 3] != ' ')
        return false;
    const std::string_view mon = text.substr(i, 3);
    i += 4;
    const std::size_t year_from = i;
    if (!digits(4, year) || i - year_from != 4 || !next_is(' ')) return false;
    ++i;
    if (!digits(2, hour) || !next_is(':')) return false;
    ++i;
    if (!digits(2, minute)) return false;
    const bool seconds = next_is(':');
    if (seconds) {
        ++i;
        if (!digits(2, second)) return false;
    }
    if (!next_is(' ')) return false;
    ++i;
    if (!next_is('+') && !next_is('-')) return false;
    const int sign = text[i++] == '+' ? -1 : 1;
    const std::size_t zone_from = i;
    if (!digits(4, zone) || i - zone_from != 4) return false;
    num[0] = day, num[1] = 0, num[2] = year, num[3] = hour, num[4] = minute, num[5] = second, num[6] = zone;
    have[0] = have[2] = have[3] = have[4] = have[6] = true;
    have[5] = seconds;
    month = mon;
    zone_sign = sign;
    return true;
}

}  // namespace

std::int32_t date_value(int year, int month0, int day, int hour, int minute) {
    long long v = ((static_cast<long long>(year) - 90) * 372 + month0 * 31LL + day) * 1440LL +
                  hour * 60LL + minute;
    return static_cast<std::int32_t>(v);
}

std::int32_t parse_date(std::string_view text, date_record* out, std::string* text_out) {
    int weekday = -1;
    std::size_t i = 0;
    if (text.empty() || !is_digit(text[0])) {
        if (out && text.size() >= 3) {
            for (int w = 0; w < 7; ++w)
                if (starts_with_nocase(text, weekday_names[w])) weekday = w;
            if (weekday < 0) weekday = 0;
        }
        while (i < text.size() && !is_digit(text[i])) ++i;
    }

    // Fields: day, month name, year, hour, minute, seconds, zone.
    long num[7] = {0, 0, 0, 0, 0, 0, 0};
    bool have[7] = {};
    std::string_view month_text;
    int zone_sign = 1;
    int separators = 0;
    int field = 0;
    bool stopped = false;
    auto is_sep = [&](char c) {
        return c == ' ' || c == ':' || c == ',' || (c == '-' && separators < 5);
    };
    if (scan_usual_date(text, i, num, have, month_text, zone_sign)) i = text.size();  // fields all read
    while (i < text.size() && field < 7 && !stopped) {
        if (field == 1) {
            const std::size_t from = i;
            while (i < text.size() && !is_sep(text[i])) ++i;
            month_text = text.substr(from, std::min(i - from, month_field_limit));
        } else {
            // A field after the minute that begins with a sign is the zone,
            // also when the seconds are left out.
            if (field == 5 && (text[i] == '+' || text[i] == '-')) field = 6;
            if (field == 6 && (text[i] == '+' || text[i] == '-')) {
                zone_sign = text[i] == '+' ? -1 : 1;
                ++i;
            }
            while (i < text.size() && !is_sep(text[i])) {
                if (!is_digit(text[i])) {
                    stopped = true;
                    break;
                }
                if (num[field] < number_limit) num[field] = num[field] * 10 + (text[i] - '0');
                have[field] = true;
                ++i;
            }
        }
        if (stopped) break;
        ++field;
        // A run of separators ends one field; each of them counts towards
        // the fifth, after which '-' belongs to the zone.
        bool any = false;
        while (i < text.size() && is_sep(text[i])) {
            ++i;
            ++separators;
            any = true;
        }
        if (!any) break;
    }

    int zone = 0;
    if (have[6] && num[6] <= 1200) zone = static_cast<int>((num[6] / 100) * 60 + num[6] % 100) * zone_sign;

    int month0 = 0;
    if (month_text.size() >= 3) {
        // The first three letters folded to upper case, against the month
        // names likewise.
        static constexpr auto month_keys = [] {
            std::array<unsigned, 12> keys{};
            for (int m = 0; m < 12; ++m) keys[static_cast<std::size_t>(m)] = month_key(month_names[m]);
            return keys;
        }();
        const unsigned k = month_key(month_text.data());
        for (int m = 0; m < 12; ++m)
            if (month_keys[static_cast<std::size_t>(m)] == k) {
                month0 = m;
                break;
            }
    }

    long year = num[2];
    if (year > 1900) year -= 1900;
    else if (have[2] && year < 50) year += 100;  // 00-49 are 2000-2049
    const int day = static_cast<int>(num[0]);
    const int hour = static_cast<int>(num[3]);
    const int minute = static_cast<int>(num[4]);

    std::int32_t value =
        static_cast<std::int32_t>(date_value(static_cast<int>(year), month0, day, hour, minute) + zone);

    if (out) {
        out->year = static_cast<std::uint8_t>(year % 100);
        out->month = static_cast<std::uint8_t>(month0 + 1);
        out->day = static_cast<std::uint8_t>(day);
        out->hour = static_cast<std::uint8_t>(hour);
        out->minute = static_cast<std::uint8_t>(minute);
        out->second = 0;
        out->weekday = static_cast<std::uint8_t>(
            weekday >= 0 ? weekday : weekday_of(static_cast<int>(year) + 1900, month0 + 1, day));
    }
    if (text_out) {
        // "%2d %s %02d %2d:%02d" of numbers 0-99, formatted by hand: a
        // rebuild dates a million messages.
        char t[15];
        auto two = [&](char* at, int n, char pad) {
            at[0] = n >= 10 ? static_cast<char>('0' + n / 10) : pad;
            at[1] = static_cast<char>('0' + n % 10);
        };
        two(t, day % 100, ' ');
        t[2] = ' ';
        std::memcpy(t + 3, month_names[month0], 3);
        t[6] = ' ';
        two(t + 7, static_cast<int>(year % 100), '0');
        t[9] = ' ';
        two(t + 10, hour % 100, ' ');
        t[12] = ':';
        two(t + 13, minute % 100, '0');
        text_out->assign(t, sizeof t);
    }
    return value;
}

std::int32_t current_date_value() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return date_value(tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min);
}

}  // namespace dm
