#include "parse/header.h"

#include <cctype>

namespace dm {

int read_header_line(text_source& in, std::string& out, std::size_t size) {
    out.clear();
    const std::size_t keep = size > 0 ? size - 1 : 0;
    int c;
    for (;;) {
        c = in.get();
        if (c < 0) return -1;
        if (c == '\r') continue;
        if (c == '\n') {
            // An empty line ends the header; it never continues.
            if (out.empty()) return c;
            int next = in.get();
            if (next == ' ' || next == '\t') {
                c = next;
            } else {
                in.unget(next);
                return '\n';
            }
        }
        if (out.size() < keep) out.push_back(static_cast<char>(c));
    }
}

std::optional<header_field> split_header_line(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.empty() || line.front() == ' ' || line.front() == '\t') return std::nullopt;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    return header_field{name, value};
}

std::string_view header_value(std::string_view line) {
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return line;
    std::string_view v = line.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '\r' || v.front() == '\n'))
        v.remove_prefix(1);
    return v;
}

bool read_mhs_line(text_source& in, std::string& out, std::size_t size) {
    if (!in.read_line(out, size)) return false;
    std::size_t digits = 0;
    while (digits < out.size() && out[digits] >= '0' && out[digits] <= '9') ++digits;
    out.erase(0, digits);
    return true;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace dm
