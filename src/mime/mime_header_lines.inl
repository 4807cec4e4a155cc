// Header-line reading shared by the MIME parser and its callers.
#pragma once

#include <array>

namespace dm {

// A header field line: a name of printable characters other than ":",
// blanks allowed before the colon (the obsolete form "Subject :"); an mbox
// "From " line counts as one too. Any other line that is not a
// continuation begins the body, as it does for other mail readers.
inline bool is_header_field_line(std::string_view text) {
    // Printable characters other than ":", the characters of a field name.
    static constexpr auto name_chars = [] {
        std::array<bool, 256> t{};
        for (int c = 0x21; c < 0x7F; ++c) t[c] = c != ':';
        return t;
    }();
    std::size_t i = 0;
    while (i < text.size() && name_chars[static_cast<unsigned char>(text[i])]) ++i;
    if (i < text.size() && text[i] == ':') return i > 0;
    if (text.size() >= 5 && text.substr(0, 5) == "From ") return true;
    if (i == 0) return false;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    return i < text.size() && text[i] == ':';
}

template <class F, class Stop>
void read_header_lines(line_reader& in, F take, Stop stop) {
    std::string current;
    bool have = false;
    std::string_view line;
    for (;;) {
        std::uint64_t start = in.position();
        if (!in.next(line)) break;
        std::string_view text = strip_line_end(line);
        if (stop(text)) {
            in.seek(start);  // the line is left for the caller
            break;
        }
        if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) {
            // A continuation: the blank or tab stays in the unfolded line.
            if (have && current.size() < max_header_line)
                current.append(text.substr(0, max_header_line - current.size()));
            else if (!have) {
                current.assign(text.substr(0, max_header_line));
                have = true;
            }
            continue;
        }
        if (have) {
            take(std::string_view(current));
            have = false;
        }
        if (text.empty()) return;  // the empty line ends the headers
        if (!is_header_field_line(text)) {
            in.seek(start);  // the first body line
            return;
        }
        current.assign(text.substr(0, max_header_line));
        have = true;
    }
    if (have) take(std::string_view(current));
}

}  // namespace dm

namespace dm {
template <class F>
void read_header_lines(line_reader& in, F take) {
    read_header_lines(in, take, [](std::string_view) { return false; });
}
}  // namespace dm
