#include "display/folder_columns.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>

namespace dm {

list_column sorted_column(int order) {
    switch (order) {
        case 0:
        case 1: return list_column::date;
        case 2:
        case 4: return list_column::subject;
        case 3: return list_column::sender;
        default: return list_column::none;
    }
}

column_sort caption_click(column_sort now, list_column clicked) {
    if (clicked == list_column::none) return now;
    if (sorted_column(now.order) != clicked) {
        switch (clicked) {
            case list_column::sender: return {3, false};
            case list_column::subject: return {4, false};
            default: return {0, false};
        }
    }
    if (clicked == list_column::date) return {now.order == 0 ? 1 : 0, false};
    return {now.order, !now.reversed};
}

bool sorted_ascending(column_sort s) {
    // Date newest first is descending; the text orders run A to Z.
    if (sorted_column(s.order) == list_column::date) return s.order == 1;
    return !s.reversed;
}

std::string encode(const column_widths& w) { return std::to_string(w.sender) + " " + std::to_string(w.subject); }

std::optional<column_widths> decode_column_widths(std::string_view text) {
    column_widths w;
    const char* p = text.data();
    const char* end = p + text.size();
    auto r = std::from_chars(p, end, w.sender);
    if (r.ec != std::errc() || r.ptr == end || *r.ptr != ' ') return std::nullopt;
    r = std::from_chars(r.ptr + 1, end, w.subject);
    if (r.ec != std::errc() || r.ptr != end) return std::nullopt;
    constexpr int most = 32000;  // wider than any screen
    if (w.sender < min_column_width || w.subject < min_column_width || w.sender > most || w.subject > most)
        return std::nullopt;
    return w;
}

std::string column_key(std::string_view folder_path) {
    // Paths may hold "=" or ";", which a profile key cannot: the key is a
    // 64-bit FNV-1a hash of the path, case folded as folder paths are
    // compared.
    if (folder_path.empty()) return "new mail";
    std::uint64_t h = 14695981039346656037ull;
    for (char c : folder_path) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z') u = static_cast<unsigned char>(u - 'A' + 'a');
        if (u == '\\') u = '/';
        h = (h ^ u) * 1099511628211ull;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

column_edges lay_out_columns(int width, int sender_start, int date_width, const std::optional<column_widths>& set) {
    column_edges e;
    e.sender = sender_start;
    if (set) {
        e.subject = e.sender + set->sender;
        e.date = e.subject + set->subject;
        e.end = std::max(width, e.date + date_width);
        return e;
    }
    // The date keeps the room its text needs (at least 2/9 of the rest);
    // sender and subject share the remainder 3 : 4.
    int rest = std::max(width - sender_start, 3 * min_column_width);
    int date = std::clamp(date_width, rest * 2 / 9, std::max(rest * 2 / 9, rest - 2 * min_column_width));
    int text = rest - date;
    e.subject = e.sender + text * 3 / 7;
    e.date = e.sender + text;
    e.end = std::max(width, e.date + min_column_width);
    return e;
}

}  // namespace dm
