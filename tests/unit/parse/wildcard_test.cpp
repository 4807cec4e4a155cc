/*
 * Checks wildcard_match and wildcard_expression against fixed cases, very long inputs and a small
 * matcher written here. The table and the random test put each pattern through both entries, so a
 * difference between the one-shot call and the compiled object fails a test. The random test
 * builds the pattern text and its token list side by side, so ref_match parses nothing and cannot
 * share a parsing mistake with the code under test. The last test covers is_wildcard_text, which
 * decides from the text alone whether it counts as an expression.
 */
#include "parse/wildcard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace dm {
namespace {

struct wildcard_case {
    const char* what;
    std::string pattern;
    std::string line;
    bool matches;
};

TEST(Wildcard, Expressions) {
    // In "[AA]X" the second A cancels the first, which leaves a set without A, so "AX" fails. In
    // "A[BC" the set has no closing bracket and holds B and C, so "AB" matches.
    const wildcard_case cases[] = {
        {"star matches the rest", "SUBJECT: L*", "SUBJECT: LUNCH", true},
        {"whole line only", "L*", "SUBJECT: LUNCH", false},
        {"star in the middle", "*LUN*", "SUBJECT: LUNCH", true},
        {"question mark is one character", "A?C", "ABC", true},
        {"question mark is not none", "A?C", "AC", false},
        {"range", "[A-C]X", "BX", true},
        {"outside the range", "[A-C]X", "DX", false},
        {"inverted set", "[^A]X", "AX", false},
        {"inverted set leaves out the caret", "[^A]X", "^X", false},
        {"a character listed twice drops out", "[AA]X", "AX", false},
        {"unclosed set runs to the end", "A[BC", "AB", true},
        {"plus repeats a character", "A+B", "AAAB", true},
        {"plus repeats a set", "[0-9]+ CHR", "123 CHR", true},
        {"plus needs something before it", "+A", "A", false},
        {"plus after a star", "*+A", "A", false},
        {"sets test the line as it stands", "[A]", "a", false},
        {"letters compare upper-cased", "ABC", "abc", true},
        {"accented letters compare upper-cased in the OEM set", "\x80", "\x87", true},
        {"empty line against a star", "*", "", true},
        {"empty pattern matches only an empty line", "", "A", false},
        // Lines are first searched for the letters a match must hold in a
        // row; these check that the search neither turns down a match nor
        // lets a near miss through.
        {"letters around a repeat need not stand together", "*BA+C*", "XXBAAACYY", true},
        {"the letters found anywhere in the line", "*UNSUBSCRIBE*", "please unsubscribe me", true},
        {"the letters broken apart", "*UNSUBSCRIBE*", "please unsub scribe", false},
        {"the letters at the very end", "*WORD", "A LONG LINE ENDING IN WORD", true},
        {"the letters overlapping themselves", "*ABAB*", "ABAABAB", true},
        {"the letters found but the rest fails", "*[0-9]+ LOTTERY*", "no lottery here", false},
        {"the letters and the rest", "*[0-9]+ LOTTERY*", "won 100 lottery tickets", true},
        {"accented letters in the searched run", "*\x82T\x82*", "un \x90t\x82 chaud", true},
        {"a line shorter than the letters", "*LOTTERY*", "LOT", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wildcard_match(c.pattern, c.line), c.matches) << c.what;
        EXPECT_EQ(wildcard_expression(c.pattern).matches(c.line), c.matches) << c.what << " (compiled once)";
    }
}

TEST(Wildcard, ManyStarsAgainstALongLineFinishAndAnswerRightly) {
    // A matcher that backtracks would try every way of sharing the line
    // out among the stars and never finish here.
    std::string line(200000, 'A');
    std::string stars;
    for (int i = 0; i < 19; ++i) stars += "*A";
    // The line holds no B, so a backtracking matcher could answer false only after ruling out
    // every split.
    EXPECT_FALSE(wildcard_match(stars + "*B", line));
    EXPECT_TRUE(wildcard_match(stars + "*", line));
    EXPECT_FALSE(wildcard_match("[A]+[A]+[A]+[A]+[A]+[A]+B", line));
    // The set, the letter and the question mark take at least one A each, and the star takes what
    // is left.
    EXPECT_TRUE(wildcard_match("[A]+A+?*", line));
}

TEST(Wildcard, LongPatternsMatchTheSameWay) {
    // Seventy pieces are more than the 64 bits of a machine word, so an automaton with one bit for
    // each piece needs a second word here.
    const std::string any70(70, '?');
    EXPECT_TRUE(wildcard_match(any70, std::string(70, 'x')));
    EXPECT_FALSE(wildcard_match(any70, std::string(69, 'x')));
    // The question marks take 70 of the 80 x's, the star the other 10, and the set with its plus
    // takes "123".
    EXPECT_TRUE(wildcard_match(any70 + "*[0-9]+", std::string(80, 'x') + "123"));
    EXPECT_TRUE(wildcard_expression(any70 + "*[0-9]+").matches(std::string(80, 'x') + "123"));
    EXPECT_FALSE(wildcard_expression("+" + any70).matches(std::string(80, 'x')));
}

// A plain backtracking matcher over a small part of the language (the
// letters A, B and a, "?", "*", the sets [AB] and [^A], "+" after a
// letter, "?" or set), to check the automaton and its letter search
// against on many random cases.
struct ref_token {
    char kind;  // 'c' letter, '?', '*', 's' [AB], 'n' [^A]
    // Upper-cased, and used only when kind is 'c'.
    char c = 0;
    bool repeat = false;
};
// Only a letter token upper-cases the line's character. The sets look at it as it stands, so 'a'
// fits the letter A but not [AB].
bool ref_one(const ref_token& t, char c) {
    switch (t.kind) {
        case 'c': return std::toupper(static_cast<unsigned char>(c)) == t.c;
        case '?': return true;
        case 's': return c == 'A' || c == 'B';
        // The caret is left out along with A, as the table above expects of "[^A]X".
        case 'n': return c != 'A' && c != '^';
    }
    return false;
}
// Tells whether the tokens from i on match the line from j to its end. The time grows steeply with
// stars and repeats, so it suits only short patterns and lines.
bool ref_match(const std::vector<ref_token>& p, std::size_t i, const std::string& line, std::size_t j) {
    if (i == p.size()) return j == line.size();
    const ref_token& t = p[i];
    if (t.kind == '*') {
        // k runs up to line.size() itself, so that a star can take the whole rest of the line, or
        // nothing at its end.
        for (std::size_t k = j; k <= line.size(); ++k)
            if (ref_match(p, i + 1, line, k)) return true;
        return false;
    }
    // One character, then with "+" any further ones.
    for (std::size_t k = j; k < line.size() && ref_one(t, line[k]); ++k) {
        // The rest starts at k + 1, so the token has taken at least one character. For A+B on
        // "AAB", k = 0 leaves "AB", which fails, and k = 1 leaves "B", which matches.
        if (ref_match(p, i + 1, line, k + 1)) return true;
        if (!t.repeat) break;
    }
    return false;
}

TEST(Wildcard, RandomExpressionsAnswerAsABacktrackingMatcher) {
    // The seed is fixed, so a failing round comes back on the next run.
    std::mt19937 random(20261221);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* const pieces[] = {"A", "B", "a", "?", "*", "[AB]", "[^A]"};
    // One kind for each entry of pieces, in the same order; the two lists and the 7 given to pick
    // below must change together.
    const char* const kinds = "ccc?*sn";
    const char letters[] = {'A', 'B', 'a', 'b', '^', ' '};
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        std::vector<ref_token> tokens;
        for (int n = pick(6) + 1; n > 0; --n) {
            int k = pick(7);
            pattern += pieces[k];
            ref_token t{kinds[k]};
            // The piece "a" is stored as 'A', because ref_one upper-cases only the line's side.
            if (t.kind == 'c') t.c = static_cast<char>(std::toupper(static_cast<unsigned char>(pieces[k][0])));
            // A plus after a star makes the real pattern match nothing, a rule ref_match does not
            // have, so that pair is never built.
            if (t.kind != '*' && pick(3) == 0) {
                pattern += '+';
                t.repeat = true;
            }
            tokens.push_back(t);
        }
        // One object serves all eight lines, so anything a match left behind in it would show in
        // the next answer.
        const wildcard_expression compiled(pattern);
        for (int l = 0; l < 8; ++l) {
            std::string line;
            for (int n = pick(9); n > 0; --n) line += letters[pick(6)];
            const bool expected = ref_match(tokens, 0, line, 0);
            ASSERT_EQ(compiled.matches(line), expected) << pattern << " against '" << line << "'";
            ASSERT_EQ(wildcard_match(pattern, line), expected) << pattern << " against '" << line << "'";
        }
    }
}

// Sets and "+" do not count by themselves, although wildcard_match gives them a meaning.
TEST(Wildcard, OnlyStarAndQuestionMarkMakeAnExpression) {
    EXPECT_TRUE(is_wildcard_text("LUN*"));
    EXPECT_TRUE(is_wildcard_text("A?"));
    EXPECT_FALSE(is_wildcard_text("[A-C]+"));
    EXPECT_FALSE(is_wildcard_text(""));
}

}  // namespace
}  // namespace dm
