/*
 * Keeps small most-recent-first text lists, where each update reads the whole file, rebuilds the
 * list in memory and writes it back through write_recent. The two record functions at the end
 * choose the file, the text and the limit, and leave the merging to record_recent.
 */
#include "addressing/recent_list.h"

#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace dm {

std::string recent_addresses_path() { return home_path(recent_addresses_name); }
std::string recent_directories_path() { return home_path(recent_directories_name); }

std::vector<std::string> read_recent(std::string_view path) {
    std::vector<std::string> out;
    auto text = read_file(path);
    if (!text) return out;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        if (line.empty()) continue;
        // Cutting here as well as in record_recent lets an overlong stored line still match the
        // same text recorded again.
        out.emplace_back(line.substr(0, recent_line_max));
    }
    return out;
}

bool write_recent(std::string_view path, const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += e + "\r\n";
    return write_file_atomic(path, text);
}

bool record_recent(std::string_view path, std::string_view text, std::size_t max) {
    std::string first(text.substr(0, recent_line_max));
    while (!first.empty() && (first.back() == '\r' || first.back() == '\n')) first.pop_back();
    // A text of nothing but line ends would be an empty line, which read_recent drops, so the file
    // is left untouched.
    if (first.empty()) return false;
    std::vector<std::string> entries{first};
    for (std::string& e : read_recent(path)) {
        if (entries.size() >= max) break;
        // The new spelling wins: recording "Ann" over "ANN", "Bob" leaves "Ann", "Bob".
        if (!iequals(e, first)) entries.push_back(std::move(e));
    }
    return write_recent(path, entries);
}

void record_sent_addresses(std::string_view to, std::string_view cc) {
    // Cc is recorded second, so when both are given it ends up above To.
    for (std::string_view field : {to, cc})
        if (!field.empty())
            record_recent(recent_addresses_path(), field.substr(0, recent_field_max), recent_addresses_max);
}

void record_directory_of(std::string_view file) {
    std::string dir = directory_part(file);
    if (!dir.empty()) record_recent(recent_directories_path(), dir, recent_directories_max);
}

}  // namespace dm
