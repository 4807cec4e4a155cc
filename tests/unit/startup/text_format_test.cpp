/*
 * Feeds formats and typed argument lists to format_text and compares the complete output. The
 * first test covers conversions between numbers and texts, missing arguments and malformed
 * conversions; the second covers long output and the limit on widths.
 */
#include "startup/text_format.h"

#include <gtest/gtest.h>

#include <vector>

using namespace dm;

namespace {

// Mixes texts and a number, so one list shows both directions: "3x" gives 3 for %d, and 14 is
// written as text for %5.2s.
const std::vector<format_arg> font = {std::string("Helv"), 14L, std::string("3x")};
const std::vector<format_arg> minus_one = {-1L};
const std::vector<format_arg> texts = {std::string("abc"), std::string("255")};
const std::vector<format_arg> none = {};

}  // namespace

TEST(TextFormat, FillsConversionsInOrder) {
    struct {
        const char* format;
        // A reference member: lists written in braces below live as long as the array, because
        // aggregate initialisation extends them. Copying a case would not extend them further.
        const std::vector<format_arg>& args;
        std::string expected;
    } cases[] = {
        {"Font=%s,%d,%d", font, "Font=Helv,14,3"},
        {"G=%ld,%ld,%ld,%ld", font, "G=0,14,3,"},  // a text for %ld: its leading number
        {"P=%-6s|%5.2s|%c|%%|%x", font, "P=Helv  |   14|3|%|"},
        {"%lu %d", minus_one, "4294967295 "},
        {"%X|%o|%+d|% d", {255L, 8L, 5L, 5L}, "FF|10|+5| 5"},
        {"%5.2s|%04X", texts, "   ab|00FF"},
        {"%.0d|%.3d|%-4d|", {0L, 7L, 7L}, "|007|7   |"},
        {"%#x %#o", {255L, 8L}, "0xff 010"},
        {"%d %u", {std::string(" -12abc"), std::string("99999999999")}, "-12 2147483647"},
        {"%c%c%c", {std::string(""), 65L, std::string("xyz")}, "Ax"},
        {"%s %d %c end", none, "   end"},  // no argument left: nothing
        {"%n %y %5k", font, "%n %y %5k"},   // not conversions: copied, no argument taken
        {"dangling %", font, "dangling %"},
        {"dangling %-5", font, "dangling %-5"},
        {"%%d", font, "%d"},
        {"%hhd %lld %zu", {1L, 2L, 3L}, "1 2 3"},
    };
    // Numbers are 32 bits wide: -1 under %lu gives 4294967295, while the text "99999999999" is
    // held at 2147483647.
    for (const auto& c : cases) EXPECT_EQ(format_text(c.format, c.args), c.expected) << c.format;
}

TEST(TextFormat, NeverCutsWhatItWrites) {
    // Widths pass whole, for numbers as for texts, well past any buffer.
    EXPECT_EQ(format_text("%600d", minus_one), std::string(598, ' ') + "-1");
    EXPECT_EQ(format_text("%-600s|", texts), "abc" + std::string(597, ' ') + "|");
    EXPECT_EQ(format_text("%.600d", std::vector<format_arg>{5L}), std::string(599, '0') + "5");
    // Far longer than the width limit cases, which shows that the limit applies to padding and not
    // to the text itself.
    std::string big(100000, 'x');
    EXPECT_EQ(format_text("<%s>", std::vector<format_arg>{big}), "<" + big + ">");
    // A width beyond the limit is held at the limit.
    EXPECT_EQ(format_text("width %99999999d", minus_one),
              "width " + std::string(format_width_limit - 2, ' ') + "-1");
}
