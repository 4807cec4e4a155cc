#include "parse/header.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/byte_words.h"

namespace dm {

namespace {

// The bytes a header line's reading stops at: the line end, CR (dropped)
// and the message's end byte.
constexpr std::array<bool, 256> make_line_stops() {
    std::array<bool, 256> t{};
    t['\n'] = t['\r'] = t[static_cast<unsigned char>(message_end_byte)] = true;
    return t;
}
constexpr std::array<bool, 256> line_stops = make_line_stops();

}  // namespace

int read_header_line(text_source& in, std::string& out, std::size_t size) {
    out.clear();
    const std::size_t keep = size > 0 ? size - 1 : 0;
    for (;;) {
        // The run of ordinary bytes up to the next stop is taken whole from
        // the source's buffer.
        std::string_view b = in.buffered();
        if (b.empty()) return -1;
        std::size_t n = 0;
        // Eight bytes at a time while none is below 0x20 (the stops are).
        while (n + 8 <= b.size() && !below_blank_bytes(load_byte_word(b.data() + n))) n += 8;
        while (n < b.size() && !line_stops[static_cast<unsigned char>(b[n])]) ++n;
        if (out.size() < keep) out.append(b.data(), std::min(n, keep - out.size()));
        in.skip(n);
        if (n == b.size()) continue;
        const char c = b[n];
        if (c == message_end_byte) return -1;  // stays unread
        in.skip(1);
        if (c == '\r') continue;
        // An empty line ends the header; it never continues.
        if (out.empty()) return '\n';
        int next = in.get();
        if (next != ' ' && next != '\t') {
            in.unget(next);
            return '\n';
        }
        if (out.size() < keep) out.push_back(static_cast<char>(next));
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
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (upper(text[i]) != upper(prefix[i])) return false;
    return true;
}

}  // namespace dm
