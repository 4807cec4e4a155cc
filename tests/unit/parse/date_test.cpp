#include "parse/date.h"

#include <gtest/gtest.h>

namespace dm {
namespace {

TEST(ParseDate, ZonesShiftTheValue) {
    std::int32_t utc = parse_date("Tue, 3 Feb 2026 10:00:00 +0000");
    EXPECT_EQ(parse_date("Tue, 3 Feb 2026 10:00:00 GMT"), utc);
    EXPECT_EQ(parse_date("Tue, 3 Feb 2026 10:00:00 +0200"), utc - 120);
    EXPECT_EQ(parse_date("Tue, 3 Feb 2026 10:00:00 -0500"), utc + 300);
    // Without seconds the zone is still the zone.
    EXPECT_EQ(parse_date("3 Feb 2026 10:00 -0500"), utc + 300);
    // Zones beyond 12 hours count as none.
    EXPECT_EQ(parse_date("3 Feb 2026 10:00:00 +1300"), utc);
}

// The usual form (single blanks, four-digit year and zone) is read quickly;
// each such date reads as the same date written any other way does, and a
// near miss is read by the general rules.
TEST(ParseDate, TheUsualFormReadsAsAnyOther) {
    struct row {
        const char* usual;
        const char* other;
    };
    const row rows[] = {
        {"Tue, 3 Feb 2026 10:00:00 +0100", "Tue,  3 Feb 2026 10:00:00 +0100"},
        {"3 Feb 2026 10:00 -0500", "3 Feb 2026 10:00  -0500"},
        {"03 feb 2026 7:05:59 +0530", "3 FEB 2026 07:05 +0530"},
        {"3 Feb 2026 10:00:00 +0100 (CET)", "3 Feb 2026 10:00:00 +0100"},
        {"3 Feb 2026 10:00:00 +0100x", "3 Feb 2026 10:00:00 +0100"},
        {"3 Feb 1850 10:00 +0000", "3 Feb  1850 10:00 +0000"},
        {"31 Dec 1999 23:59:59 -1200", "31-Dec-1999 23:59:59 -1200"},
        // Near misses: five zone digits, a two-digit year, a longer month.
        {"3 Feb 2026 10:00:00 +01000", "3 Feb 2026 10:00:00 +1000"},
        {"3 Feb 26 10:00:00 +0100", "3 Feb 2026 10:00:00 +0100"},
        {"3 Sept 2025 10:00 +0100", "3 Sep 2025 10:00 +0100"},
    };
    for (const auto& r : rows) {
        std::string a, b;
        date_record da{}, db{};
        EXPECT_EQ(parse_date(r.usual, &da, &a), parse_date(r.other, &db, &b)) << r.usual;
        EXPECT_EQ(a, b) << r.usual;
        EXPECT_EQ(da.weekday, db.weekday) << r.usual;
    }
}

TEST(ParseDate, ValueFormula) {
    // ((year - 90) * 372 + month * 31 + day) * 1440 + hour * 60 + minute
    EXPECT_EQ(parse_date("1 Jan 1990 00:00"), 1440);
    EXPECT_EQ(parse_date("15 Mar 95 13:45"), ((5 * 372 + 2 * 31 + 15) * 1440) + 13 * 60 + 45);
}

TEST(ParseDate, TwoDigitYearsBelowFiftyAreThisCentury) {
    std::int32_t y1999 = parse_date("31 Dec 99 23:59");
    std::int32_t y2026 = parse_date("3 Feb 26 10:00");
    EXPECT_GT(y2026, y1999);
    EXPECT_EQ(y2026, parse_date("3 Feb 2026 10:00"));
    EXPECT_EQ(parse_date("3 Feb 49 10:00"), parse_date("3 Feb 2049 10:00"));
    EXPECT_EQ(parse_date("3 Feb 50 10:00"), parse_date("3 Feb 1950 10:00"));
}

TEST(ParseDate, RecordAndListText) {
    date_record d;
    std::string text;
    parse_date("Wed, 4 Feb 2026 09:05:33 +0100", &d, &text);
    EXPECT_EQ(text, " 4 Feb 26  9:05");
    EXPECT_EQ(text.size(), 15u);
    EXPECT_EQ(d.year, 26);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 4);
    EXPECT_EQ(d.hour, 9);
    EXPECT_EQ(d.minute, 5);
    EXPECT_EQ(d.weekday, 3);
    // No weekday named: computed from the date (4 Feb 2026 is a Wednesday).
    parse_date("4 Feb 2026 09:05", &d);
    EXPECT_EQ(d.weekday, 3);
    // Month names match on their first three letters, case ignored.
    parse_date("4 FEBRUARY 2026 09:05", &d, &text);
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(text, " 4 Feb 26  9:05");
    // Two-digit fields: blank-padded day and hour, zero-padded year and
    // minute.
    for (auto [in, out] : {std::pair{"31 Dec 1999 23:59", "31 Dec 99 23:59"}, std::pair{"1 Jan 2005 0:00", " 1 Jan 05  0:00"},
                           std::pair{"no date", " 0 Jan 00  0:00"}}) {
        parse_date(in, nullptr, &text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(ParseDate, MalformedTextNeverFails) {
    for (const char* bad : {"", "no digits at all", "99999999999999999999 Foo 77777777777 1:2",
                            "3 Feb 2026 10:xx", "-----", "1-2-3-4-5-6-7-8-9"}) {
        date_record d;
        std::string text;
        parse_date(bad, &d, &text);
        EXPECT_LE(text.size(), 40u) << bad;
    }
}

}  // namespace
}  // namespace dm
