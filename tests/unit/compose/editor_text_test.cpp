/*
 * Checks the text functions behind the editor: wrapping while typing, refilling paragraphs,
 * finding and replacing, deleting, and preparing pasted or imported text. Wrapping and refilling
 * do not change the text themselves but return an edit with start, end and replacement, which the
 * helper applied() carries out; replace_all works on the text in place. Carets and ranges are
 * offsets into the whole text, and the end of a range is exclusive. The helpers u and a convert
 * between byte strings and the editor's 16-bit text, unit by unit and without decoding.
 */
#include "compose/editor_text.h"

#include <gtest/gtest.h>

#include <string>

namespace dm {
namespace {

edit_text u(const std::string& s) { return edit_text(s.begin(), s.end()); }
std::string a(const edit_text& s) { return std::string(s.begin(), s.end()); }

// Takes the text by value, so the caller's copy stays as it was and can serve for further checks.
// An edit with equal start and end inserts, or does nothing when the replacement is empty.
edit_text applied(edit_text text, const text_edit& e) {
    text.replace(e.start, e.end - e.start, e.replacement);
    return text;
}

// Typing a line of words, character by character, with wrapping applied
// after each one as the window does.
std::string typed(const std::string& keys, int width) {
    edit_text text;
    std::size_t caret = 0;
    for (char c : keys) {
        text.insert(caret, 1, static_cast<char16_t>(c));
        ++caret;
        // The caret in the edit is already counted in the changed text, so it replaces the old one
        // only after the edit has been applied.
        if (auto e = wrap_at_caret(text, caret, width)) {
            text = applied(text, *e);
            caret = e->caret;
        }
    }
    return a(text);
}

TEST(EditorWrap, The73rdCharacterMovesTheLastWordDown) {
    // 72 characters: the line is full but not wrapped.
    std::string line;
    while (line.size() + 5 <= 72) line += "word ";
    // Fourteen times "word " makes 70 characters, so two x fill the line to 72.
    line += std::string(72 - line.size(), 'x');
    ASSERT_EQ(line.size(), 72u);
    EXPECT_EQ(typed(line, 72), line);
    std::string wrapped = typed(line + "y", 72);
    // The break goes in after the last blank, at offset 70, and the new line holds "xxy".
    EXPECT_EQ(wrapped, line.substr(0, line.rfind(' ') + 1) + "\n" + line.substr(line.rfind(' ') + 1) + "y");
}

TEST(EditorWrap, LongTextWrapsEveryLineAndLongWordsStayWhole) {
    std::string out = typed("the quick brown fox jumps over the lazy dog again and again", 20);
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t nl = out.find('\n', start);
        std::string l = out.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        EXPECT_LE(l.size(), 21u) << l;  // the blank the break follows stays on its line
        start = nl == std::string::npos ? out.size() : nl + 1;
    }
    // A word longer than the width is not broken and adds no empty lines.
    std::string word(30, 'w');
    // Without a blank there is no place to break. The leading blanks of the second case do not
    // count as one either, since breaking there would leave an empty-looking line above the word.
    EXPECT_EQ(typed(word, 20), word);
    EXPECT_EQ(typed("    " + word, 20), "    " + word);
}

TEST(EditorWrap, CaretBeforeTheBreakStaysOnItsLine) {
    edit_text text = u("aaaa bbbb cccc");
    // "aaaa bbbb " is ten characters, so the newline goes in at offset 10 and the caret behind it
    // moves from 14 to 15. With the caret at 9 nothing is wrapped, although the line is longer
    // than the width.
    auto e = wrap_at_caret(text, 14, 10);
    ASSERT_TRUE(e);
    EXPECT_EQ(a(applied(text, *e)), "aaaa bbbb \ncccc");
    EXPECT_EQ(e->caret, 15u);
    EXPECT_FALSE(wrap_at_caret(text, 9, 10));
}

TEST(EditorReformat, RefillsTheCaretsParagraphOnly) {
    edit_text text = u("First para\nstays.\n\nThe second paragraph has\nshort\nlines that join up.\n\nLast.");
    // The second paragraph begins at offset 19, so 25 lies inside it. "The second paragraph" is
    // exactly 20 characters and still fits.
    auto e = reformat_paragraph(text, 25, {20, u("> ")});
    EXPECT_EQ(a(applied(text, e)),
              "First para\nstays.\n\nThe second paragraph\nhas short lines that\njoin up.\n\nLast.");
    // The caret on an empty line finds no paragraph.
    auto none = reformat_paragraph(text, 18, {20, u("> ")});
    EXPECT_EQ(none.start, none.end);
    EXPECT_TRUE(none.replacement.empty());
}

TEST(EditorReformat, QuotedParagraphKeepsThePrefixOnEveryLine) {
    edit_text text = u("> one two three four five six seven eight nine ten\n> eleven\n\nafter");
    // The width includes the prefix: "> one two three four" takes 20 of the 24, and " five" would
    // make 25. The prefix of the second source line is removed before the words are joined.
    auto e = reformat_paragraph(text, 3, {24, u("> ")});
    EXPECT_EQ(a(applied(text, e)), "> one two three four\n> five six seven eight\n> nine ten eleven\n\nafter");
    // A paragraph after a line holding only the prefix is quoted too, and
    // that line ends the paragraph before it.
    edit_text after_mark = u("top line\n>\nquoted words go here\nand here");
    // Offset 12 is in "quoted", which has no prefix of its own; it is taken from the options
    // because of the bare mark above.
    auto q = reformat_paragraph(after_mark, 12, {14, u("> ")});
    EXPECT_EQ(a(applied(after_mark, q)), "top line\n>\n> quoted words\n> go here and\n> here");
}

TEST(EditorReformat, IndentKinds) {
    edit_text text = u("alpha beta gamma delta epsilon zeta eta theta");
    // All rows use a width of 20, and the indent counts towards it. With left_right the right side
    // loses 4 as well, so lines end at column 16 and "    alpha beta" has no room for gamma.
    struct row {
        indent_kind kind;
        int n;
        const char* expected;
    } rows[] = {
        {indent_kind::left, 4, "    alpha beta gamma\n    delta epsilon\n    zeta eta theta"},
        {indent_kind::left_right, 4, "    alpha beta\n    gamma delta\n    epsilon zeta\n    eta theta"},
        {indent_kind::hanging_left, 6, "alpha beta gamma\n      delta epsilon\n      zeta eta theta"},
        // A first word shorter than the indent is padded out to it.
        {indent_kind::hanging_left, 8, "alpha   beta gamma\n        delta\n        epsilon zeta\n        eta theta"},
    };
    for (const row& r : rows) {
        reformat_options o{20, u("> "), r.kind, r.n};
        EXPECT_EQ(a(applied(text, reformat_paragraph(text, 0, o))), r.expected) << static_cast<int>(r.kind);
    }
    // An indent of 0 is refused as well as one too large for the width; for 72 columns 24 is still
    // accepted and 30 is not.
    EXPECT_FALSE(indent_allowed(30, 72));
    EXPECT_TRUE(indent_allowed(24, 72));
    EXPECT_FALSE(indent_allowed(0, 72));
}

TEST(EditorReformat, WordLongerThanTheLineIsCut) {
    // The 26 letters are cut into 10, 10 and 6, and the last piece shares its line with "end",
    // which fills it to exactly 10.
    edit_text text = u("abcdefghijklmnopqrstuvwxyz end");
    EXPECT_EQ(a(applied(text, reformat_paragraph(text, 0, {10, {}}))), "abcdefghij\nklmnopqrst\nuvwxyz end");
}

TEST(EditorFind, WholeWordsCaseAndDirection) {
    // By offset, "is" stands at 2, 5, 17 and 20 and "Is" at 12; those at 2 and 17 are inside
    // words.
    edit_text text = u("This is it. Is this\nis");
    struct row {
        const char* what;
        bool whole, match_case, down;
        std::size_t from;
        std::ptrdiff_t start;  // -1: not found
    } rows[] = {
        {"is", true, false, true, 0, 5},     // not inside "This"
        {"is", true, false, true, 6, 12},    // "Is" ignoring case
        {"is", true, true, true, 6, 20},     // at the start of a line
        {"is", false, false, true, 0, 2},
        {"is", true, false, false, 20, 12},  // up: ends at or before the caret
        {"it", true, true, false, 3, -1},
        {"zz", false, false, true, 0, -1},
    };
    for (const row& r : rows) {
        find_options o{u(r.what), r.whole, r.match_case, r.down};
        auto found = find_text(text, r.from, o);
        if (r.start < 0) {
            EXPECT_FALSE(found) << r.what << " from " << r.from;
        } else {
            ASSERT_TRUE(found) << r.what << " from " << r.from;
            EXPECT_EQ(found->start, static_cast<std::size_t>(r.start)) << r.what << " from " << r.from;
        }
    }
}

TEST(EditorFind, ReplaceAllEndsEvenWhenTheReplacementHoldsTheText) {
    edit_text text = u("a b a b a");
    // The search has to go on behind the inserted "aa"; starting again inside it would find a new
    // "a" each time and never end.
    EXPECT_EQ(replace_all(text, 0, {u("a")}, u("aa")), 3u);
    EXPECT_EQ(a(text), "aa b aa b aa");
    edit_text from_middle = u("x x x");
    EXPECT_EQ(replace_all(from_middle, 2, {u("x")}, u("y")), 2u);
    EXPECT_EQ(a(from_middle), "x y y");
    edit_text up = u("x x x");
    // Going up from offset 3 reaches the x at 2 and 0, while the one at 4 lies behind the caret
    // and stays.
    EXPECT_EQ(replace_all(up, 3, {u("x"), false, false, false}, u("y")), 2u);
    EXPECT_EQ(a(up), "y y x");
}

TEST(EditorDelete, LineAndWordRight) {
    edit_text text = u("one two\n  three\nlast");
    auto line = current_line(text, 10);
    EXPECT_EQ(a(text.substr(line.start, line.end - line.start)), "  three\n");
    auto last = current_line(text, text.size());
    EXPECT_EQ(a(text.substr(last.start, last.end - last.start)), "last");
    // A deletion takes the word up to the blank but not the blank itself, which goes in a step of
    // its own. At a line's last word the newline goes along, and at the newline itself the indent
    // of the next line does. At the end of the text nothing is removed.
    struct row {
        std::size_t caret;
        const char* removed;
    } rows[] = {{0, "one"}, {3, " "}, {4, "two\n"}, {7, "\n  "}, {text.size(), ""}};
    for (const row& r : rows) {
        auto w = word_right(text, r.caret);
        EXPECT_EQ(a(text.substr(w.start, w.end - w.start)), r.removed) << r.caret;
    }
}

TEST(EditorPaste, QuotationIsRewrappedAndImportTakesLongLinesWhole) {
    std::string pasted = quoted_paste("> one two three four five six seven eight nine ten eleven twelve\r\n> end", 30);
    EXPECT_EQ(pasted.find('\r'), std::string::npos);
    std::size_t start = 0;
    while (start < pasted.size()) {
        std::size_t nl = pasted.find('\n', start);
        // The last line must end with a newline too. Stopping here also keeps the loop finite,
        // because nl + 1 would wrap round to 0 if none were found.
        ASSERT_NE(nl, std::string::npos);
        std::string l = pasted.substr(start, nl - start);
        EXPECT_EQ(l.substr(0, 2), "> ") << l;
        EXPECT_LE(l.size(), 30u) << l;
        start = nl + 1;
    }
    std::string long_line(5000, 'x');
    // CRLF and a lone CR both become LF, the zero byte is dropped and a missing final newline is
    // added, though not to an empty text. The length 2 is needed because the literal would
    // otherwise end at its zero byte.
    EXPECT_EQ(imported_text("a\r\nb\rc\n" + long_line + std::string("\0z", 2)), "a\nb\nc\n" + long_line + "z\n");
    EXPECT_EQ(imported_text(""), "");
}

}  // namespace
}  // namespace dm
