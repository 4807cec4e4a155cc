/*
 * Looks through one message line by line for a prepared text. prepare_find_text must run first,
 * since the comparison upper-cases the message line alone. message_matches opens a stream, tries
 * lines until one matches or the wanted part ends, and closes the stream again.
 */
#include "store/message_search.h"

#include "mime/oem.h"
#include "mime/rfc1522.h"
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
    // Cut before the conversion: a text of 25 characters is compared by its first 19.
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
    // A message that cannot be opened gives the same answer as one without a match.
    if (stream == 0) return false;
    bool found = false;
    bool in_header = true;
    std::string line;
    const std::size_t size = headers_only ? find_header_line : 512;
    while (!found && read_line(stream, line, size)) {
        std::string text = strip_line_end(line);
        // Only the first empty line ends the header; later ones are compared like other lines.
        if (text.empty() && in_header) {
            if (headers_only) break;
            in_header = false;
        }
        found = find_line_matches(prepared, text);
        // A header line is also compared as the reader shows it: its
        // encoded words decoded (into the OEM set, like the search text).
        std::string decoded;
        // Decoding is tried only after the raw line has missed.
        if (!found && in_header && text.find("=?") != std::string::npos && rfc1522_decode(decoded, text))
            found = find_line_matches(prepared, decoded);
    }
    close_message(stream);
    return found;
}

}  // namespace dm
