#include "store/end_byte_escape.h"

#include <optional>
#include <string_view>

#include "mime/mime_part.h"
#include "parse/header.h"
#include "parse/text_source.h"
#include "platform/fs.h"

namespace dm {
namespace {

constexpr int max_depth = 20;
constexpr std::string_view header_word = "=?us-ascii?Q?=1A?=";

bool has_end_byte(std::string_view s) { return s.find(message_end_byte) != std::string_view::npos; }

struct entity_parts {
    std::string_view header;     // the header lines with their line ends
    std::string_view separator;  // the empty line ("" when the text has none)
    std::string_view body;
    bool crlf = false;
};

entity_parts split_entity(std::string_view text) {
    entity_parts p;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t lf = text.find('\n', pos);
        std::size_t line_end = lf == std::string_view::npos ? text.size() : lf + 1;
        std::string_view line = text.substr(pos, line_end - pos);
        if (line == "\n" || line == "\r\n") {
            p.header = text.substr(0, pos);
            p.separator = line;
            p.body = text.substr(line_end);
            p.crlf = line == "\r\n";
            return p;
        }
        if (pos == 0) p.crlf = line.size() >= 2 && line.substr(line.size() - 2) == "\r\n";
        pos = line_end;
    }
    p.header = text;
    return p;
}

// The unfolded value of the first header field of this name, or nothing.
std::optional<std::string> field_value(std::string_view header, std::string_view name) {
    text_source in(header);
    std::string line;
    for (;;) {
        int last = read_header_line(in, line, 4096);
        if (line.empty()) return std::nullopt;
        if (auto f = split_header_line(line); f && iequals(f->name, name)) return std::string(f->value);
        if (last < 0) return std::nullopt;
    }
}

// The type, boundary and transfer encoding of an entity as the MIME reader
// takes them from its header, so that the parts escaped here are the parts
// a reader later finds.
mime_part header_fields(std::string_view header) {
    mime_part part;
    memory_source src(header);
    line_reader in(src);
    mime_parse_part(in, part);
    return part;
}

void replace_all_end_bytes(std::string_view in, std::string_view with, std::string& out) {
    for (char c : in) {
        if (c == message_end_byte) out += with;
        else out += c;
    }
}

// Minimal quoted-printable: decoding gives back exactly the body.
void encode_qp(std::string_view body, std::string& out) {
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '=') {
            out += "=3D";
        } else if (c == message_end_byte) {
            out += "=1A";
        } else if (c == ' ' || c == '\t') {
            std::size_t next = i + 1;
            bool at_line_end = next == body.size() || body[next] == '\n' ||
                               (body[next] == '\r' && next + 1 < body.size() && body[next + 1] == '\n');
            if (at_line_end) out += c == ' ' ? "=20" : "=09";
            else out += c;
        } else {
            out += c;
        }
    }
}

// The header with its Content-Transfer-Encoding set to quoted-printable
// (and MIME-Version added at the top level when missing).
std::string header_for_qp(std::string_view header, bool crlf, bool top_level) {
    const char* eol = crlf ? "\r\n" : "\n";
    std::string out;
    bool replaced = false;
    std::size_t pos = 0;
    while (pos < header.size()) {
        // One field: its first line and its continuation lines.
        std::size_t end = pos;
        do {
            std::size_t lf = header.find('\n', end);
            end = lf == std::string_view::npos ? header.size() : lf + 1;
        } while (end < header.size() && (header[end] == ' ' || header[end] == '\t'));
        std::string_view field = header.substr(pos, end - pos);
        if (auto f = split_header_line(field.substr(0, field.find('\n')));
            f && iequals(f->name, "Content-Transfer-Encoding")) {
            out += "Content-Transfer-Encoding: quoted-printable";
            out += eol;
            replaced = true;
        } else {
            replace_all_end_bytes(field, header_word, out);
        }
        pos = end;
    }
    if (!out.empty() && out.back() != '\n') out += eol;
    if (top_level && !field_value(header, "MIME-Version")) {
        out += "MIME-Version: 1.0";
        out += eol;
    }
    if (!replaced) {
        out += "Content-Transfer-Encoding: quoted-printable";
        out += eol;
    }
    return out;
}

void escape_entity(std::string_view text, std::string& out, int depth);

void escape_multipart(std::string_view body, const std::string& boundary, std::string& out,
                      int depth) {
    const std::string delimiter = "--" + boundary;
    std::size_t pos = 0;
    std::size_t part_start = std::string_view::npos;  // npos: in the preamble
    std::size_t segment_start = 0;
    bool closed = false;
    while (pos < body.size() && !closed) {
        std::size_t lf = body.find('\n', pos);
        std::size_t line_end = lf == std::string_view::npos ? body.size() : lf + 1;
        std::string_view line = body.substr(pos, line_end - pos);
        if (line.substr(0, delimiter.size()) == delimiter) {
            std::string_view before = body.substr(segment_start, pos - segment_start);
            if (part_start == std::string_view::npos) replace_all_end_bytes(before, "=1A", out);
            else escape_entity(before, out, depth + 1);
            replace_all_end_bytes(line, "=1A", out);
            closed = line.substr(delimiter.size(), 2) == "--";
            part_start = segment_start = line_end;
        }
        pos = line_end;
    }
    std::string_view rest = body.substr(segment_start);
    if (closed || part_start == std::string_view::npos) replace_all_end_bytes(rest, "=1A", out);
    else escape_entity(rest, out, depth + 1);
}

void escape_entity(std::string_view text, std::string& out, int depth) {
    if (!has_end_byte(text)) {
        out += text;
        return;
    }
    entity_parts p = split_entity(text);
    const mime_part fields = header_fields(p.header);
    const bool encoded = fields.encoding == mime_encoding_base64 || fields.encoding == mime_encoding_qp;

    if (depth < max_depth && fields.type == mime_type_multipart && !fields.boundary.empty() && !encoded) {
        replace_all_end_bytes(p.header, header_word, out);
        out += p.separator;
        escape_multipart(p.body, fields.boundary, out, depth);
        return;
    }
    if (depth < max_depth && fields.type == mime_type_message && fields.subtype == mime_message_rfc822 &&
        !encoded) {
        replace_all_end_bytes(p.header, header_word, out);
        out += p.separator;
        escape_entity(p.body, out, depth + 1);
        return;
    }
    if (!has_end_byte(p.body)) {
        replace_all_end_bytes(p.header, header_word, out);
        out += p.separator;
        out += p.body;
        return;
    }
    if (fields.encoding == mime_encoding_base64) {
        replace_all_end_bytes(p.header, header_word, out);
        out += p.separator;
        for (char c : p.body)
            if (c != message_end_byte) out += c;
        return;
    }
    if (fields.encoding == mime_encoding_qp) {
        replace_all_end_bytes(p.header, header_word, out);
        out += p.separator;
        replace_all_end_bytes(p.body, "=1A", out);
        return;
    }
    out += header_for_qp(p.header, p.crlf, depth == 0);
    out += p.separator.empty() ? std::string_view(p.crlf ? "\r\n" : "\n") : p.separator;
    encode_qp(p.body, out);
}

}  // namespace

bool escape_end_bytes(std::string& text) {
    if (!has_end_byte(text)) return false;
    std::string out;
    out.reserve(text.size() + 64);
    escape_entity(text, out, 0);
    if (has_end_byte(out)) {
        std::string safe;
        replace_all_end_bytes(out, "=1A", safe);
        out.swap(safe);
    }
    text.swap(out);
    return true;
}

}  // namespace dm
