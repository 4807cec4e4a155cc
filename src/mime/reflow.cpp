/*
 * Re-wraps text paragraph by paragraph: run() classifies the start of a source line as empty,
 * indented or quoted, and text() then collects characters into one output line until the paragraph
 * ends. At a line feed that may continue the paragraph, join_next() reads into the following line
 * to decide whether it belongs. A line that starts something new is handed back through the
 * look-ahead ring, so that run() sees it from its first character. The shared prefix_ and indent_
 * give each output line its lead and are what the next source line is compared with.
 */
#include "mime/reflow.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace dm {
namespace {

// The look-ahead reader: characters read from the source are kept in a ring
// so that the reader can step back over them and read them again.
class lookahead {
public:
    lookahead(const reflow_source& src, std::size_t capacity) : src_(src), ring_(capacity) {}
    int get() {
        if (read_ < written_) return ring_[read_++ % ring_.size()];
        int c = ended_ ? -1 : src_();
        // The end is stored as -1 like a character, so that back() can step over it and a later
        // get() answers it again. The source is not called once it has reported the end.
        if (c < 0) {
            c = -1;
            ended_ = true;
        } else {
            c &= 0xFF;
        }
        ring_[written_++ % ring_.size()] = c;
        ++read_;
        return c;
    }
    void back(std::size_t n) {
        // Characters still waiting plus n must fit in the ring, since older ones are overwritten.
        // join_next() steps back over at most 81 (80 blanks and the character after them), and the
        // ring holds at least 4 * (79 + 2) = 324.
        if (written_ - read_ + n > ring_.size()) {
            std::fputs("     ---> Seeking when already backed up.\n", stderr);
            n = ring_.size() - (written_ - read_);
        }
        read_ -= n;
    }

private:
    const reflow_source& src_;
    std::vector<int> ring_;
    // Running totals, reduced to a ring index only on access: read_ < written_ means that
    // characters stepped back over are waiting.
    std::size_t written_ = 0, read_ = 0;
    bool ended_ = false;
};

class reflower {
public:
    reflower(const reflow_source& src, const reflow_sink& sink, std::string_view quotes, int width)
        : in_(src, std::max<std::size_t>(4 * static_cast<std::size_t>(width), 4 * (reflow_max_prefix + 2))),
          sink_(sink), quotes_(quotes), width_(width) {}

    void run() {
        for (;;) {
            // 1. Line start.
            prefix_.clear();
            indent_ = 0;
            line_.clear();
            single_ = true;
            int c = in_.get();
            if (c < 0) return;
            if (c == '\n') {
                sink_("");
                continue;
            }
            if (c == ' ' || c == '\t') {
                // 2. Indentation.
                indent_ = 1;
                for (;;) {
                    c = in_.get();
                    if (c != ' ' && c != '\t') break;
                    // A tab counts as one column, and blanks past the limit are read but dropped.
                    if (indent_ < reflow_max_indent) ++indent_;
                }
                if (c < 0) return;
                if (c == '\n') {
                    sink_("");
                    continue;
                }
            } else if (is_quote(c)) {
                // 3. Prefix.
                prefix_ += static_cast<char>(c);
                for (;;) {
                    c = in_.get();
                    // Blanks belong to the prefix, so "> > text" gives "> > ". With the prefix
                    // full, the character stays in c and becomes the first of the text.
                    if ((is_quote(c) || c == ' ') && prefix_.size() < reflow_max_prefix)
                        prefix_ += static_cast<char>(c);
                    else
                        break;
                }
            }
            // 4. New output line; 5. text.
            start_line();
            if (!text(c)) return;
        }
    }

private:
    bool is_quote(int c) const {
        return c >= 0 && c != ' ' && quotes_.find(static_cast<char>(c)) != std::string_view::npos;
    }
    std::size_t lead_length() const { return indent_ ? static_cast<std::size_t>(indent_) : prefix_.size(); }
    std::size_t width() const {
        // Width 40 with a 30-character prefix gives 50. Without any lead the result is still at
        // least 20, even when width_ is 10.
        return std::max<std::size_t>(static_cast<std::size_t>(width_), lead_length() + reflow_min_text);
    }
    void start_line() {
        line_ = indent_ ? std::string(static_cast<std::size_t>(indent_), ' ') : prefix_;
    }

    // A line that grew past the width: cut at the last blank within it, or
    // at the width itself; what follows the cut starts the next line.
    void break_line() {
        single_ = false;
        std::size_t w = width(), lead = lead_length();
        while (line_.size() > w) {
            std::size_t cut = std::string::npos;
            // A blank at index w itself will do, as it leaves exactly w characters. The search
            // stops above lead, so that the blank inside a prefix such as "> " is not taken for a
            // cut.
            for (std::size_t i = std::min(w, line_.size() - 1); i > lead; --i)
                if (line_[i] == ' ') {
                    cut = i;
                    break;
                }
            std::string rest;
            if (cut != std::string::npos) {
                rest = line_.substr(cut + 1);
                line_.resize(cut);
            } else {
                // w is at least lead + 20, so even with the lead put back the remainder is 20
                // characters shorter and the loop ends.
                rest = line_.substr(w);
                line_.resize(w);
            }
            sink_(line_);
            start_line();
            line_ += rest;
        }
    }

    // 5 and 6: text of the paragraph from character c on. False at the end.
    bool text(int c) {
        for (;;) {
            if (c < 0) {
                if (!line_.empty()) sink_(line_);
                return false;
            }
            if (c != '\n') {
                line_ += static_cast<char>(c);
                if (line_.size() > width()) break_line();
                c = in_.get();
                continue;
            }
            // 6. End of a source line.
            if (single_ && line_.size() + reflow_short_margin < static_cast<std::size_t>(width_)) {
                sink_(line_);
                return true;
            }
            int next = join_next();
            if (next == paragraph_ends) {
                sink_(line_);
                return true;
            }
            if (next == blank_line_follows) {
                sink_(line_);
                // join_next() has consumed the line feed of the empty line, so run() will not see
                // it and it is written here.
                sink_("");
                return true;
            }
            // One blank replaces the line feed, unless the line already ends in one or a break has
            // just left it empty.
            if (!line_.empty() && line_.back() != ' ') line_ += ' ';
            single_ = false;
            if (line_.size() > width()) break_line();
            c = next;
        }
    }

    static constexpr int paragraph_ends = -2;      // what was read is read again
    static constexpr int blank_line_follows = -3;  // its line feed was consumed

    // Reads the start of the next source line: answers its first text
    // character when it continues this paragraph (its prefix or indentation
    // consumed), else why the paragraph ends.
    int join_next() {
        if (!prefix_.empty()) {
            std::size_t n = 0;
            int c = 0;
            for (; n < prefix_.size(); ++n) {
                c = in_.get();
                // get() answers 0 to 255 while char may be signed, hence the cast. On a mismatch
                // the n characters that matched and the one that did not are read again.
                if (c != static_cast<unsigned char>(prefix_[n])) {
                    in_.back(n + 1);
                    return paragraph_ends;
                }
            }
            c = in_.get();
            // With prefix "> ", a next line "> > x" matches but goes on with a quotation
            // character: it is quoted deeper and starts its own paragraph.
            if (c < 0 || c == '\n' || c == ' ' || is_quote(c)) {
                in_.back(n + 1);
                return paragraph_ends;
            }
            return c;
        }
        int c = in_.get();
        if (c == '\n') return blank_line_follows;
        if (c < 0) {
            in_.back(1);
            return paragraph_ends;
        }
        int n = 0;
        // Reads at most one blank more than indent_, which is enough to tell a deeper indentation.
        while ((c == ' ' || c == '\t') && n <= indent_) {
            ++n;
            c = in_.get();
        }
        if (c < 0 || c == '\n' || c == ' ' || c == '\t') {
            in_.back(static_cast<std::size_t>(n) + 1);
            return paragraph_ends;
        }
        // After a first line indented by 4, a next line at the margin continues the paragraph, and
        // further output lines start at the margin too. A later indented line then begins a new
        // paragraph.
        if (indent_ > 0 && n == 0) indent_ = 0;  // only the first line was indented
        if (n != indent_) {
            in_.back(static_cast<std::size_t>(n) + 1);
            return paragraph_ends;
        }
        return c;
    }

    lookahead in_;
    const reflow_sink& sink_;
    std::string_view quotes_;
    int width_;
    std::string prefix_;
    int indent_ = 0;
    std::string line_;
    bool single_ = true;
};

}  // namespace

bool reflow_text(const reflow_source& next_char, const reflow_sink& sink, std::string_view quote_chars,
                 int width) {
    width = std::clamp(width, reflow_min_width, reflow_max_width);
    reflower r(next_char, sink, quote_chars, width);
    r.run();
    return true;
}

std::string reflow_string(std::string_view text, std::string_view quote_chars, int width) {
    std::size_t i = 0;
    std::string out;
    // The cast keeps byte 0xFF at 255; as a signed char it would be -1 and end the text early.
    reflow_text([&]() -> int { return i < text.size() ? static_cast<unsigned char>(text[i++]) : -1; },
                [&](std::string_view line) {
                    out.append(line);
                    out += '\n';
                },
                quote_chars, width);
    return out;
}

}  // namespace dm
