#include "store/message_search.h"

#include "mime/oem.h"
#include "parse/wildcard.h"
#include "store/message_stream.h"

namespace dm {
namespace {

std::string strip_line_end(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

}  // namespace

std::string prepare_find_text(std::string_view ansi_text) {
    std::string t(ansi_text.substr(0, find_text_capacity));
    ansi_to_oem(t);
    oem_strupr(t);
    return t;
}

bool find_line_matches(std::string_view prepared, std::string_view line) {
    std::string upper(line);
    oem_strupr(upper);
    if (is_wildcard_text(prepared)) return wildcard_match(prepared, upper);
    return upper.find(prepared) != std::string::npos;
}

bool message_matches(const message_summary& s, int folder, std::string_view prepared, bool headers_only) {
    int stream = open_message(s, folder, true);
    if (stream == 0) return false;
    bool found = false;
    std::string line;
    const std::size_t size = headers_only ? find_header_line : 512;
    while (!found && read_line(stream, line, size)) {
        std::string text = strip_line_end(line);
        if (headers_only && text.empty()) break;
        found = find_line_matches(prepared, text);
    }
    close_message(stream);
    return found;
}

}  // namespace dm
