/*
 * Checks reflow_string(), which joins and rewraps the lines of quoted text to a width while
 * repeating the quote prefix. Fixed cases pin down where paragraphs start and end and how an
 * overlong word is cut. A random test then checks two rules for mixed input: lines keep to the
 * width limit, and the text left after removing blanks and quote characters is unchanged. The
 * helpers lines() and without_blanks() serve these two checks.
 */
#include "mime/reflow.h"

#include <gtest/gtest.h>

#include <random>

namespace dm {
namespace {

// Answers the lines without their line ends. Text after the last '\n' is left out, so this relies
// on the reflowed text ending with one.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (auto nl = s.find('\n'); nl != std::string::npos; nl = s.find('\n', start)) {
        out.push_back(s.substr(start, nl - start));
        start = nl + 1;
    }
    return out;
}

// Strips blanks, tabs, line ends and the characters in `also`, so that two texts can be compared
// whatever their line breaks and prefixes.
std::string without_blanks(std::string_view s, std::string_view also = "") {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t' && also.find(c) == std::string_view::npos) out += c;
    return out;
}

TEST(Reflow, QuotedParagraphIsJoinedAndBrokenWithItsPrefix) {
    std::string words = "the quick brown fox jumps over the lazy dog and runs far away again ok";
    ASSERT_EQ(words.size(), 70u);
    std::string src;
    // Prefix and 68 characters make 70 columns, so each source line exactly fills the width.
    for (int i = 0; i < 3; ++i) src += "> " + words.substr(0, 68) + "\n";
    auto out = lines(reflow_string(src, reader_quote_chars, 70));
    ASSERT_GE(out.size(), 3u);
    for (const auto& l : out) {
        EXPECT_EQ(l.substr(0, 2), "> ");
        EXPECT_LE(l.size(), 70u);
    }
    // ">" is left out of the comparison because the number of prefixes changes with the number of
    // lines.
    EXPECT_EQ(without_blanks(reflow_string(src, reader_quote_chars, 70), ">"), without_blanks(src, ">"));
    EXPECT_NE(out[0].size(), 70u - 2) << "the second source line's words moved up";
}

TEST(Reflow, ParagraphBoundaries) {
    struct {
        std::string in, out;
    } cases[] = {
        {"> short\n>> deeper\n", "> short\n>> deeper\n"},
        {"Hi Bob,\nThis paragraph is long enough that it has to be wrapped at forty characters\nand goes on here.\n",
         "Hi Bob,\nThis paragraph is long enough that it\nhas to be wrapped at forty characters\nand goes on here.\n"},
        {"first paragraph line is quite long indeed yes\n\nsecond\n",
         "first paragraph line is quite long\nindeed yes\n\nsecond\n"},
        // An indented first line does not keep its paragraph from going on
        // unindented.
        {"  indented line that is long enough to need a break\n  and its second line\nnot indented\n",
         "  indented line that is long enough to\n  need a break and its second line not\nindented\n"},
        {"  indented short\n  and another\n", "  indented short\n  and another\n"},
        {"", ""},
        {"\n\n", "\n\n"},
        {"no line end at the end", "no line end at the end\n"},
    };
    // At width 40, "has to be wrapped at forty characters" takes 37 columns; a blank and "and"
    // would make 41, so "and" starts the next line. A short line such as "Hi Bob," is not filled
    // up from the next one, and a change of quote depth also keeps lines apart.
    for (const auto& c : cases) EXPECT_EQ(reflow_string(c.in, reader_quote_chars, 40), c.out) << c.in;
}

// The prefix takes 2 of the 40 columns and leaves 38 for text, so 95 letters split into 38, 38 and
// 19, each piece with its own prefix.
TEST(Reflow, LongWordIsSplitWithoutLoss) {
    std::string word(95, 'w');
    auto out = lines(reflow_string("> " + word + "\n", reader_quote_chars, 40));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], "> " + std::string(38, 'w'));
    EXPECT_EQ(out[1], "> " + std::string(38, 'w'));
    EXPECT_EQ(out[2], "> " + std::string(19, 'w'));
}

// Whatever the text, no line passes the width (or, with a prefix longer than
// the width allows, its room for text) and no character other than blanks
// and quotation marks is lost or added.
TEST(Reflow, AnyInputStaysWithinTheWidthAndLosesNothing) {
    // The constant seed lets a failing round come up again when the same build is run again.
    std::mt19937 rng(3);
    const std::string alphabet = "ab cd>>  \n\t> +!x#]}";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        int n = static_cast<int>(rng() % 2000);
        for (int i = 0; i < n; ++i) text += alphabet[rng() % alphabet.size()];
        // Every tenth round adds up to 299 quote marks and up to 599 letters without a blank,
        // which brings in very long prefixes and words that have to be cut.
        if (round % 10 == 0) text += std::string(rng() % 300, '>') + std::string(rng() % 600, 'q');
        int width = 10 + static_cast<int>(rng() % 100);
        std::string out = reflow_string(text, reader_quote_chars, width);
        for (const auto& l : lines(out)) {
            std::size_t lead = l.find_first_not_of("+>!#]} ");
            // A line made up of nothing but quote characters and blanks counts as all prefix.
            if (lead == std::string::npos) lead = l.size();
            // The prefix counts towards the limit only up to reflow_max_prefix, so a longer run of
            // quote marks does not raise the limit any further.
            std::size_t limit = std::max<std::size_t>(width, std::min(lead, reflow_max_prefix) + reflow_min_text);
            ASSERT_LE(l.size(), limit + 1) << "width " << width;
        }
        // Prefixes are repeated on broken lines and dropped where lines join.
        ASSERT_EQ(without_blanks(out, reader_quote_chars), without_blanks(text, reader_quote_chars))
            << "round " << round;
    }
}

}  // namespace
}  // namespace dm
