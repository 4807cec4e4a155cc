/*
 * Works on the editor's text by position, one UTF-16 unit at a time, with no state kept between
 * calls. Wrapping, reformatting and searching read a view and answer an edit or a range; of these
 * operations replace_all alone changes the text it is given. Reformatting splits the text into
 * lines, grows outward from the caret's line to the paragraph's bounds, gathers the words and
 * fills new lines with them. Both search directions and replacing rest on one comparison at a
 * fixed position. Pasted and imported text are byte strings instead, and come back as new strings
 * with "\n" line ends.
 */
#include "compose/editor_text.h"

#include <algorithm>
#include <cwctype>

#include "mime/reflow.h"

namespace dm {
namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t'; }
bool is_space(char16_t c) { return is_blank(c) || c == u'\n' || c == u'\r'; }
// The underscore counts as part of a word, so a whole-word search for "id" passes over "id_2".
bool is_word_char(char16_t c) { return std::iswalnum(static_cast<wint_t>(c)) != 0 || c == u'_'; }
// Folding turns one unit into one unit, so folded texts keep their length and can be compared
// index by index.
char16_t fold(char16_t c) { return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c))); }

// An empty prefix matches nothing, so callers need no test of their own for a missing quote
// prefix.
bool iequal_prefix(edit_view text, edit_view prefix) {
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (fold(text[i]) != fold(prefix[i])) return false;
    return true;
}

edit_view trim_right(edit_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The text's lines without their line ends, and where each starts.
struct line_table {
    std::vector<edit_view> lines;
    std::vector<std::size_t> starts;
};

// Answers at least one line, even for an empty text. "a\nb\n" gives the lines "a", "b" and "" with
// starts 0, 2 and 4. The starts count in the original text, so a dropped "\r" shortens the line
// but moves no start.
line_table split_lines(edit_view text) {
    line_table t;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text.find(u'\n', start);
        std::size_t end = nl == edit_view::npos ? text.size() : nl;
        edit_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        t.lines.push_back(line);
        t.starts.push_back(start);
        if (nl == edit_view::npos) break;
        start = nl + 1;
    }
    return t;
}

// A line that ends a paragraph: empty, or only the quote prefix (its
// first four characters, compared ignoring case and trailing blanks).
bool is_boundary(edit_view line, edit_view prefix_line) {
    // Trimming first lets a prefix line with trailing blanks count. The equal length is needed as
    // well: "> text" begins with ">" but belongs to a paragraph.
    edit_view l = trim_right(line);
    if (l.empty()) return true;
    return !prefix_line.empty() && l.size() == prefix_line.size() && iequal_prefix(l, prefix_line);
}

bool matches_at(edit_view text, std::size_t p, edit_view what, const find_options& o) {
    if (p + what.size() > text.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
        char16_t a = text[p + i], b = what[i];
        if (o.match_case ? a != b : fold(a) != fold(b)) return false;
    }
    // A neighbour matters only where the sought text itself has a word character at that end: "+1"
    // is found in "a+1", but "1" is not found in "a1". The text sought must not be empty here,
    // which find_text ensures.
    if (o.whole_words) {
        if (p > 0 && is_word_char(text[p - 1]) && is_word_char(what.front())) return false;
        std::size_t e = p + what.size();
        if (e < text.size() && is_word_char(text[e]) && is_word_char(what.back())) return false;
    }
    return true;
}

}  // namespace

std::optional<text_edit> wrap_at_caret(edit_view text, std::size_t caret, int width) {
    if (width <= 0 || caret > text.size()) return std::nullopt;
    // The search starts before the caret, so a caret right after a line end belongs to the new
    // line. Caret 0 is handled apart because caret - 1 would wrap around.
    std::size_t line_start = caret == 0 ? 0 : text.rfind(u'\n', caret - 1);
    line_start = line_start == edit_view::npos ? 0 : (caret == 0 ? 0 : line_start + 1);
    if (caret - line_start <= static_cast<std::size_t>(width)) return std::nullopt;
    std::size_t line_end = text.find(u'\n', line_start);
    if (line_end == edit_view::npos) line_end = text.size();
    // One past the width's column, so that a blank standing exactly there still counts: at width
    // 10 it leaves ten characters before it.
    const std::size_t last = std::min(line_end, line_start + static_cast<std::size_t>(width) + 1);
    // The last blank at or before the width's column, past any indentation.
    std::size_t first_text = line_start;
    while (first_text < line_end && is_blank(text[first_text])) ++first_text;
    for (std::size_t i = last; i-- > first_text;) {
        if (!is_blank(text[i])) continue;
        text_edit e;
        // A pure insertion: the blank stays at the end of the upper line. In "hello world" with
        // width 8 and the caret at 11, the line end goes in at 6 and the caret moves to 12.
        e.start = e.end = i + 1;
        e.replacement = u"\n";
        e.caret = caret >= i + 1 ? caret + 1 : caret;
        return e;
    }
    return std::nullopt;
}

// The division rounds down: a width of 70 allows 1 to 23.
bool indent_allowed(int n, int width) { return n >= 1 && n <= width / 3; }

text_edit reformat_paragraph(edit_view text, std::size_t caret, const reformat_options& o) {
    // An empty range with an empty replacement, so the caller can apply it like any other edit and
    // nothing changes.
    text_edit none{caret, caret, {}, caret};
    const line_table t = split_lines(text);
    const edit_view prefix = o.quote_prefix;
    const edit_view prefix_line = trim_right(prefix.substr(0, std::min<std::size_t>(4, prefix.size())));
    const edit_view prefix_mark = trim_right(prefix);

    std::size_t at = 0;
    while (at + 1 < t.starts.size() && t.starts[at + 1] <= caret) ++at;
    if (is_boundary(t.lines[at], prefix_line)) return none;
    std::size_t first = at, last = at;
    while (first > 0 && !is_boundary(t.lines[first - 1], prefix_line)) --first;
    while (last + 1 < t.lines.size() && !is_boundary(t.lines[last + 1], prefix_line)) ++last;

    // The line above the paragraph is a boundary, so if it is not blank it holds just the prefix,
    // which makes the paragraph a quoted one.
    const bool after_prefix_line = first > 0 && !trim_right(t.lines[first - 1]).empty();
    const bool quoted = !prefix_mark.empty() && (after_prefix_line || iequal_prefix(t.lines[first], prefix_mark));

    // The words of the paragraph, the prefix taken off each line.
    std::vector<edit_view> words;
    for (std::size_t i = first; i <= last; ++i) {
        edit_view l = t.lines[i];
        if (quoted) {
            // The whole prefix is tried before its trimmed form, so "> a" and ">a" both leave "a".
            // One level is taken off each line; deeper marks stay as words.
            if (iequal_prefix(l, prefix)) l.remove_prefix(prefix.size());
            else if (iequal_prefix(l, prefix_mark)) l.remove_prefix(prefix_mark.size());
        }
        std::size_t p = 0;
        while (p < l.size()) {
            while (p < l.size() && is_space(l[p])) ++p;
            std::size_t q = p;
            while (q < l.size() && !is_space(l[q])) ++q;
            if (q > p) words.push_back(l.substr(p, q - p));
            p = q;
        }
    }
    if (words.empty()) return none;

    const edit_text lead = quoted ? edit_text(prefix) : edit_text();
    const bool indented = o.indent != indent_kind::none && o.indent_width > 0;
    const int n = indented ? o.indent_width : 0;
    const bool hanging = o.indent == indent_kind::hanging_left || o.indent == indent_kind::hanging_left_right;
    const bool right = o.indent == indent_kind::left_right || o.indent == indent_kind::hanging_left_right;
    const int room_right = right ? n : 0;

    edit_text out, line;
    bool first_line = true;
    // The columns left for words. Width 70 with the prefix "> " and an indent of 5 on both sides
    // leaves 58, or 63 on a hanging first line. The floor of 1 keeps the cutting of long words
    // moving forward.
    auto room = [&] {
        int left = (hanging && first_line) ? 0 : n;
        return std::max(1, o.width - static_cast<int>(lead.size()) - left - room_right);
    };
    // The right indent is not written out; it only narrows the room. Clearing first_line gives the
    // following lines of a hanging paragraph their indent.
    auto flush = [&] {
        int left = (hanging && first_line) ? 0 : n;
        out += lead;
        out.append(static_cast<std::size_t>(left), u' ');
        out += line;
        out += u'\n';
        line.clear();
        first_line = false;
    };
    for (std::size_t w = 0; w < words.size(); ++w) {
        edit_view word = words[w];
        if (hanging && w == 0) {
            // The first word hangs out to the indent.
            line = edit_text(word);
            // With an indent of 4, "1." is padded to four columns, where the following lines
            // begin. A word that fills the indent gets one blank instead.
            if (line.size() < static_cast<std::size_t>(n)) line.append(static_cast<std::size_t>(n) - line.size(), u' ');
            else line += u' ';
            continue;
        }
        for (;;) {
            const std::size_t width = static_cast<std::size_t>(room());
            // Padding after the hanging word already separates it, so no further blank is added.
            const bool joined = line.empty() || line.back() == u' ';
            const std::size_t need = line.size() + (joined ? 0 : 1) + word.size();
            if (need <= width) {
                if (!joined) line += u' ';
                line += word;
                break;
            }
            // The word is tried again on an empty line, with the room measured anew because it can
            // differ after the first line.
            if (!line.empty()) {
                while (!line.empty() && line.back() == u' ') line.pop_back();
                flush();
                continue;
            }
            // A word longer than the line is cut.
            line = edit_text(word.substr(0, width));
            word.remove_prefix(width);
            flush();
            if (word.empty()) break;
        }
    }
    if (!line.empty()) {
        while (!line.empty() && line.back() == u' ') line.pop_back();
        flush();
    }

    text_edit e;
    e.start = t.starts[first];
    const bool ends_text = last + 1 == t.lines.size();
    e.end = ends_text ? text.size() : t.starts[last + 1];
    // Each line was written with a line end. Where the paragraph closes a text that had none, the
    // last one is taken off again.
    if (ends_text && (text.empty() || text.back() != u'\n')) out.pop_back();
    e.replacement = std::move(out);
    e.caret = e.start + e.replacement.size();
    return e;
}

std::optional<text_range> find_text(edit_view text, std::size_t from, const find_options& o) {
    const edit_view what = o.what;
    if (what.empty() || what.size() > text.size()) return std::nullopt;
    from = std::min(from, text.size());
    if (o.down) {
        for (std::size_t p = from; p + what.size() <= text.size(); ++p)
            if (matches_at(text, p, what, o)) return text_range{p, p + what.size()};
        return std::nullopt;
    }
    if (from < what.size()) return std::nullopt;
    // Starts at the last position whose match still ends at from: with from 10 and three
    // characters sought, 7 down to 0 are tried.
    for (std::size_t p = from - what.size() + 1; p-- > 0;)
        if (matches_at(text, p, what, o)) return text_range{p, p + what.size()};
    return std::nullopt;
}

// The view passed as the replacement must not point into text, which changes during the loop.
std::size_t replace_all(edit_text& text, std::size_t from, const find_options& o, edit_view with) {
    std::size_t count = 0;
    std::size_t pos = from;
    while (auto r = find_text(text, pos, o)) {
        text.replace(r->start, r->end - r->start, with);
        ++count;
        // Downwards the search resumes behind the replacement, upwards it is limited to what lies
        // before it. Replacing "a" by "aa" in "aba" thus ends at "aabaa" with a count of 2.
        pos = o.down ? r->start + with.size() : r->start;
    }
    return count;
}

text_range current_line(edit_view text, std::size_t caret) {
    caret = std::min(caret, text.size());
    std::size_t start = caret == 0 ? edit_view::npos : text.rfind(u'\n', caret - 1);
    start = start == edit_view::npos ? 0 : start + 1;
    std::size_t end = text.find(u'\n', caret);
    end = end == edit_view::npos ? text.size() : end + 1;
    return {start, end};
}

// In "one two\nthree", caret 0 gives "one" without the blank, and caret 4 gives "two\n". At the
// end of the text the range is empty.
text_range word_right(edit_view text, std::size_t caret) {
    caret = std::min(caret, text.size());
    std::size_t end = caret;
    if (end == text.size()) return {caret, caret};
    if (is_space(text[end])) {
        while (end < text.size() && is_space(text[end])) ++end;
    } else {
        while (end < text.size() && !is_space(text[end])) ++end;
        if (end < text.size() && text[end] == u'\n') ++end;
    }
    return {caret, end};
}

std::string quoted_paste(std::string_view clipboard, int width) {
    std::string plain;
    plain.reserve(clipboard.size());
    for (char c : clipboard)
        if (c != '\r') plain += c;
    // A width of zero or less becomes the default first; the result is then held within the limits
    // of the re-wrapping.
    width = std::clamp(width > 0 ? width : default_message_width, reflow_min_width, reflow_max_width);
    std::string out = reflow_string(plain, reader_quote_chars, width);
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string imported_text(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\0') continue;
        if (c == '\r') {
            // The pair is consumed as one line end: "a\r\nb\rc" becomes "a\nb\nc\n".
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            out += '\n';
            continue;
        }
        out += c;
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

}  // namespace dm
