// Paragraph re-wrapping of message text for the reader, printing, reply
// quoting and pastes into the editor.
//
// reflow_text joins the lines of a paragraph and breaks them again at
// blanks to a width, keeping a quotation prefix (such as "> ") on every
// line and keeping indentation. Short single lines (shorter than width - 5),
// blank lines and changes of prefix or indentation end a paragraph. A word
// longer than the width is split at the width. The text comes one
// character at a time from next_char (-1 at the end); each finished line
// goes to the sink without its line end (an empty text is an empty line).
//
// Failures: returned; the caller reports them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dm {

// The quotation characters the reader recognises.
constexpr std::string_view reader_quote_chars = "+>!#]}";

// Limits of the working buffers: a prefix keeps its first 79 characters (a
// longer one continues as text), indentation counts up to 79, and widths
// are taken between reflow_min_width and reflow_max_width. A line always
// has room for reflow_min_text characters after its prefix or indentation,
// so that a long prefix cannot leave no room for text.
constexpr std::size_t reflow_max_prefix = 79;
constexpr int reflow_max_indent = 79;
constexpr int reflow_min_width = 10;
constexpr int reflow_max_width = 500;
constexpr int reflow_min_text = 20;
constexpr int reflow_short_margin = 5;

using reflow_source = std::function<int()>;
using reflow_sink = std::function<void(std::string_view line)>;

// Answers true at the end of the text.
bool reflow_text(const reflow_source& next_char, const reflow_sink& sink,
                 std::string_view quote_chars, int width);

// Convenience: the whole text re-wrapped, lines ended by "\n".
std::string reflow_string(std::string_view text, std::string_view quote_chars, int width);

}  // namespace dm
