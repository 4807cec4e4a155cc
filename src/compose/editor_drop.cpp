/*
 * Turns one stored message into lines for the editor. A MIME message is first reduced to its
 * header and one decoded text part; after that, both kinds go through the same loop, which filters
 * header lines, adds the quote prefix and counts what it puts out. Header words are decoded line
 * by line inside that loop, after the filter has seen the raw line.
 */
#include "compose/editor_drop.h"

#include <array>
#include <cctype>

#include "mime/mime_body.h"
#include "mime/mime_part.h"
#include "mime/oem.h"
#include "mime/rfc1522.h"
#include "platform/byte_source.h"

namespace dm {
namespace {

// The colon is part of each name, so "To:" does not match a line that starts with "Tom:".
constexpr std::array<std::string_view, 13> important_headers = {
    "From:", "To:", "Reply-to:", "Cc:", "Bcc:", "Subject:", "Date:", "X-To:", "Copies-to:", "Organization:",
    "Priority:", "Importance:", "Sender:"};

bool starts_with_ci(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    // The casts matter: std::tolower is undefined for negative values, which characters above 127
    // have where char is signed.
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool important(std::string_view line) {
    for (std::string_view h : important_headers)
        if (starts_with_ci(line, h)) return true;
    return false;
}

// The first text part of a parsed message, or the message itself.
const mime_part* first_text_part(const mime_part& p) {
    // A part without a type name counts as text. The search goes depth first, and the pointer
    // answered points into the caller's tree, so it is valid only as long as that tree.
    if (p.parts.empty()) return p.type == mime_type_text || p.type_name.empty() ? &p : nullptr;
    for (const mime_part& sub : p.parts)
        if (const mime_part* t = first_text_part(sub)) return t;
    return nullptr;
}

// A MIME message as text: its header, then its first text part decoded
// into local characters.
std::string decoded_text(std::string_view message) {
    memory_source src(message);
    mime_part top;
    // A message that cannot be parsed is used as it stands. One without a text part gives its
    // header alone.
    if (!mime_parse_tree(src, top)) return std::string(message);
    std::string out(message.substr(0, static_cast<std::size_t>(top.body_offset)));
    if (const mime_part* t = first_text_part(top)) {
        string_sink sink(out);
        mime_decode_body(src, *t, sink);
    }
    return out;
}

std::string header_shown(std::string_view line, bool decode) {
    if (!decode) return std::string(line);
    std::string decoded;
    if (!rfc1522_decode(decoded, line)) return std::string(line);
    oem_to_ansi(decoded);
    return decoded;
}

}  // namespace

std::string dropped_message_text(std::string_view message, bool mime, const message_drop_options& o,
                                 std::string_view quote_prefix) {
    const std::string text = mime ? decoded_text(message) : std::string(message);
    const int limit = o.first_lines_only ? o.line_count : max_dropped_lines;
    const bool decode_headers = mime && o.headers != dropped_headers::all;
    std::string out;
    int lines = 0;
    bool in_header = true, keep_header = false;
    std::size_t pos = 0;
    while (pos < text.size() && lines < limit) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string_view line(text.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        std::string shown;
        if (in_header) {
            if (line.empty()) {
                // This line is put out even when no header lines are wanted, and it counts: with
                // headers none and a count of 3, the result is the empty line and two body lines.
                in_header = false;  // the empty line that ends the header is kept
            } else {
                // Continuation lines follow the fate of their header line.
                if (line.front() != ' ' && line.front() != '\t')
                    keep_header = o.headers == dropped_headers::all ||
                                  (o.headers == dropped_headers::important && important(line));
                // Skipped lines do not use up the limit, which counts only lines put out.
                if (!keep_header) continue;
                shown = header_shown(line, decode_headers);
            }
        } else {
            shown = std::string(line);
        }
        if (o.comment_out) out += quote_prefix;
        out += shown;
        out += '\n';
        ++lines;
    }
    return out;
}

}  // namespace dm
