// The text operations of the message editor: word wrap while typing,
// reformatting and indenting a paragraph, finding and replacing, deleting
// a line or a word, and preparing pasted or imported text.
//
// The editor's text is UTF-16 with "\n" line ends, so that positions are
// those of the text control on screen. An operation answers the edit it
// makes (replace [start, end) by the replacement, then put the caret at
// caret) and leaves applying it to the caller, so that the window can
// keep undo in one step.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

using edit_text = std::u16string;
using edit_view = std::u16string_view;

struct text_edit {
    std::size_t start = 0, end = 0;  // the range replaced
    edit_text replacement;
    std::size_t caret = 0;  // where the caret goes afterwards
};

// The message width the editor falls back on when the settings hold none.
constexpr int default_message_width = 70;

// Word wrap after a change: when the caret's column has passed width, the
// caret's line is broken after its last blank at or before that column
// and the caret follows its text. A line without such a blank is left
// whole (a word longer than the line stays on one line).
std::optional<text_edit> wrap_at_caret(edit_view text, std::size_t caret, int width);

// How a paragraph is indented by "Indent paragraph...".
enum class indent_kind { none, left, left_right, hanging_left, hanging_left_right };

struct reformat_options {
    int width = default_message_width;
    edit_text quote_prefix;  // of the settings, e.g. "> "
    indent_kind indent = indent_kind::none;
    int indent_width = 0;
};

// Whether an indent of n fits a width: at least 1 and at most a third of it.
bool indent_allowed(int n, int width);

// Refills the paragraph that holds the caret. A paragraph ends at an empty
// line or at a line holding only the quote prefix (its first four
// characters, any case). A quoted paragraph (it starts with the prefix,
// or follows a prefix-only line) keeps the prefix on every new line.
text_edit reformat_paragraph(edit_view text, std::size_t caret, const reformat_options& o);

struct find_options {
    edit_text what;
    bool whole_words = false;  // the match is neither preceded nor followed by a letter or digit
    bool match_case = false;
    bool down = true;
};

struct text_range {
    std::size_t start = 0, end = 0;
};

// The next occurrence from position `from` in the options' direction:
// down finds one starting at or after from, up one ending at or before it.
std::optional<text_range> find_text(edit_view text, std::size_t from, const find_options& o);

// Replaces every occurrence from `from` on in the options' direction;
// searching goes on after each replacement, so a replacement that holds
// the searched text is not replaced again. Answers how many were replaced.
std::size_t replace_all(edit_text& text, std::size_t from, const find_options& o, edit_view with);

// The caret's line with its line end.
text_range current_line(edit_view text, std::size_t caret);
// From the caret: on white space up to the next non-blank; on a word up
// to the next blank, and the line end too when the word ends the line.
text_range word_right(edit_view text, std::size_t caret);

// Pasted text re-wrapped at width with the reader's quotation marks
// recognised, each line ended by "\n". Text and result are in the
// program's ANSI set, which re-wrapping counts in.
std::string quoted_paste(std::string_view clipboard, int width);

// The lines of an imported text file, each ended by "\n" (CR LF, LF and a
// lone CR all end a line; NUL bytes are dropped). Lines are taken whole,
// however long.
std::string imported_text(std::string_view file_bytes);

}  // namespace dm
