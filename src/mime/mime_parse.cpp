// Reading MIME header lines into part records and taking multiparts apart.
#include <map>

#include "mime/mime_part.h"
#include "mime/rfc1522.h"
#include "mime/text_decoder.h"
#include "platform/fs.h"

namespace dm {
namespace {

std::string cut(std::string_view s, std::size_t width) {
    return std::string(s.substr(0, width - 1));
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One parameter as written ("name", or the RFC 2231 forms "name*",
// "name*0", "name*1*", ...), collected until the header line is done.
struct parameter_family {
    bool have_plain = false;
    std::string plain;
    // RFC 2231: section number -> (percent-encoded?, value)
    std::map<int, std::pair<bool, std::string>> sections;

    bool empty() const { return !have_plain && sections.empty(); }

    // Takes a parameter whose name, upper-cased, is `upper`; false when it
    // is not of this family.
    bool take(std::string_view upper, std::string_view family, const std::string& value) {
        if (upper.substr(0, family.size()) != family) return false;
        std::string_view rest = upper.substr(family.size());
        if (rest.empty()) {
            have_plain = true;
            plain = value;
            return true;
        }
        if (rest[0] != '*') return false;
        rest.remove_prefix(1);
        bool encoded = false;
        int section = 0;
        if (!rest.empty() && rest.back() == '*') {
            encoded = true;
            rest.remove_suffix(1);
        } else if (rest.empty()) {
            encoded = true;  // "name*=charset'lang'value"
        }
        if (!rest.empty()) {
            section = 0;
            for (char c : rest) {
                if (c < '0' || c > '9') return false;
                section = section * 10 + (c - '0');
                if (section > max_parameter_sections) return true;  // ignored
            }
        }
        sections[section] = {encoded, value};
        return true;
    }

    // The value's bytes with RFC 2231 sections joined and percent escapes
    // decoded; charset is the one the first section names (empty for a
    // plain value or when none is named).
    std::string bytes(std::string& charset) const {
        charset.clear();
        if (sections.empty() || sections.begin()->first != 0) return plain;
        std::string out;
        int expect = 0;
        for (const auto& [n, sec] : sections) {
            if (n != expect) break;  // a gap ends the value
            ++expect;
            std::string_view v = sec.second;
            if (!sec.first) {
                out.append(v);
                continue;
            }
            if (n == 0) {
                // charset'language'text
                auto q1 = v.find('\'');
                auto q2 = q1 == std::string_view::npos ? q1 : v.find('\'', q1 + 1);
                if (q2 != std::string_view::npos) {
                    charset = std::string(v.substr(0, q1));
                    v = v.substr(q2 + 1);
                }
            }
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '%' && i + 2 < v.size() && hex_value(v[i + 1]) >= 0 && hex_value(v[i + 2]) >= 0) {
                    out += static_cast<char>(hex_value(v[i + 1]) * 16 + hex_value(v[i + 2]));
                    i += 2;
                } else {
                    out += v[i];
                }
            }
        }
        return out;
    }

    // A value that names a thing (a charset, a boundary, a type): its bytes.
    std::string value() const {
        std::string charset;
        return bytes(charset);
    }

    // A file name in local characters and in UTF-8.
    void resolve(std::string& local, std::string& utf8) const {
        if (!sections.empty() && sections.begin()->first == 0) {
            std::string charset;
            std::string text = bytes(charset);
            if (charset.empty()) charset = "UTF-8";
            local = decode_text(text, charset, text_target::ansi);
            utf8 = decode_text(text, charset, text_target::utf8);
            return;
        }
        if (!have_plain) return;
        // Many mailers put encoded words, or raw UTF-8, into names.
        if (plain.find("=?") != std::string::npos && rfc1522_decode_utf8(utf8, plain)) {
            rfc1522_decoder d(text_target::ansi);
            d.feed(plain);
            d.finish();
            local = d.text();
            return;
        }
        local = decode_text(plain, "UTF-8", text_target::ansi);
        utf8 = decode_text(plain, "UTF-8", text_target::utf8);
    }
};

struct header_state {
    bool stop = false;  // an empty Content-Type token ended the header scan
    parameter_family name, filename, charset, boundary, application_type;
    bool binhex = false;  // typed application/mac-binhex40
};

void content_type(std::string_view value, mime_part& p, header_state& st) {
    static constexpr std::string_view delims = " =/;\t";
    std::string token;
    long pos = mime_token(value, delims, token, 0);
    if (pos <= 0 || token.empty()) {
        st.stop = true;
        return;
    }
    p.type_name = cut(token, mime_type_name_width);
    p.type = mime_name_index(token, mime_types_item);
    int type_count = mime_name_index("", mime_types_item);  // the list's length
    // The subtype follows a "/"; "text; charset=..." has none and keeps
    // subtype 0 (text/plain), its parameters read all the same.
    std::size_t slash = static_cast<std::size_t>(pos);
    while (slash < value.size() && (value[slash] == ' ' || value[slash] == '\t')) ++slash;
    long next = pos;
    if (slash < value.size() && value[slash] == '/') {
        next = mime_token(value, delims, token, slash);
        if (next <= 0) return;
        p.subtype_name = cut(token, mime_type_name_width);
        p.subtype = p.type < type_count ? mime_name_index(token, mime_subtypes_item + p.type) : 0;
        if (p.type == mime_type_application && p.subtype == mime_application_binhex) {
            st.binhex = true;
            p.encoding = mime_encoding_binhex;
            p.subtype = mime_application_binhex_data;
        }
    }
    std::string name, v;
    int flags = mime_param_first;
    for (long at = next; at > 0;) {
        at = mime_param(value, static_cast<std::size_t>(at), name, v, "=", "\r\n;", flags);
        flags = 0;
        if (at <= 0) break;
        // Every parameter may come in the RFC 2231 forms (name*=, name*0=, ...).
        std::string upper = ascii_upper(name);
        if (st.name.take(upper, "NAME", v)) continue;
        if (p.type == mime_type_text) st.charset.take(upper, "CHARSET", v);
        else if (p.type == mime_type_multipart) st.boundary.take(upper, "BOUNDARY", v);
        else if (p.type == mime_type_application) st.application_type.take(upper, "TYPE", v);
    }
}

// The parameters that name things, once all header lines are read.
void resolve_parameters(const header_state& st, mime_part& p) {
    if (!st.charset.empty()) p.charset = cut(st.charset.value(), mime_charset_width);
    if (!st.boundary.empty()) {
        p.boundary = st.boundary.value();
        if (p.boundary.size() > max_boundary) p.boundary.resize(max_boundary);
    }
    if (!st.application_type.empty())
        p.application_type = cut(st.application_type.value(), mime_application_type_width);
}

void content_disposition(std::string_view value, mime_part& p, header_state& st) {
    std::string token;
    long pos = mime_token(value, " ;\t", token, 0);
    if (pos <= 0) return;
    p.disposition = ascii_upper(token).substr(0, 19);
    std::string name, v;
    int flags = mime_param_first;
    for (long at = 0; at >= 0;) {
        at = mime_param(value, static_cast<std::size_t>(at), name, v, "=", "\r\n;", flags);
        flags = 0;
        if (at <= 0) break;
        st.filename.take(ascii_upper(name), "FILENAME", v);
    }
}

// Whether a field name begins with "CONTENT-" in any case; asked of every
// header line, so without the locale's case tables.
bool is_content_field(std::string_view name) {
    static constexpr std::string_view prefix = "CONTENT-";
    if (name.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != prefix[i]) return false;
    }
    return true;
}

void header_line(std::string_view line, mime_part& p, header_state& st) {
    if (st.stop) return;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (!is_content_field(name)) return;
    std::string_view rest = name.substr(8);
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    std::string structured;
    if (value.find('(') != std::string_view::npos && !iequals(rest, "DESCRIPTION")) {
        structured = mime_strip_comments(value);
        value = structured;
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    }
    if (iequals(rest, "TYPE")) {
        content_type(value, p, st);
    } else if (iequals(rest, "TRANSFER-ENCODING")) {
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        p.encoding = mime_name_index(value, mime_encodings_item);
        if (p.encoding == mime_encoding_other) {
            std::string upper = ascii_upper(value);
            if (upper.find("BINHEX") != std::string::npos) p.encoding = mime_encoding_binhex;
            else if (upper.find("UUE") != std::string::npos) p.encoding = mime_encoding_uuencode;
        }
    } else if (iequals(rest, "DESCRIPTION")) {
        std::string text(value);
        rfc1522_decoder d(text_target::ansi);
        d.feed(value);
        d.finish();
        if (d.decoded()) text = d.text();
        p.description = cut(text, mime_description_width);
    } else if (iequals(rest, "DISPOSITION")) {
        content_disposition(value, p, st);
    }
}

void read_embedded(const message_source& src, std::uint64_t from, std::uint64_t to, embedded_headers& e) {
    line_reader r(src, from, to);
    read_header_lines(r, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos) return;
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        if (iequals(name, "From") && e.from.empty()) e.from = value;
        else if (iequals(name, "Subject") && e.subject.empty()) e.subject = value;
        else if (iequals(name, "Date") && e.date.empty()) e.date = value;
    });
}

// What stopped the scan of a multipart's body.
struct scan_end {
    int level = -1;       // index in the boundary stack of the boundary found; -1 the end of the message
    int kind = 0;         // 1 part boundary, 2 closing boundary
    std::uint64_t line_start = 0;
};

class parser {
public:
    parser(line_reader& in, int expand_depth) : in_(in), expand_depth_(expand_depth) {}

    // Header lines of p from the reader's position.
    void headers(mime_part& p) {
        p.header_offset = in_.position();
        header_state st;
        // A part whose headers run into a boundary line (no empty line
        // between) ends its headers there; the boundary is not eaten.
        read_header_lines(
            in_, [&](std::string_view line) { header_line(line, p, st); },
            [&](std::string_view line) { return boundary_level(line) >= 0; });
        p.body_offset = in_.position();
        p.body_end = in_.end();
        resolve_parameters(st, p);
        // BinHex is a 7-bit text: a transfer encoding of 7bit or 8bit says
        // nothing against the type, whichever header came first.
        if (st.binhex && p.type == mime_type_application &&
            (p.encoding == mime_encoding_7bit || p.encoding == mime_encoding_8bit))
            p.encoding = mime_encoding_binhex;
        std::string local, utf8;
        if (!st.name.empty()) st.name.resolve(local, utf8);
        else if (!st.filename.empty()) st.filename.resolve(local, utf8);
        p.file_name = cut(local, mime_file_name_width);
        p.long_file_name = utf8;
    }

    // A part: its headers, and when it is a multipart to be expanded here,
    // its parts. Answers what stopped a multipart's scan.
    scan_end part(mime_part& p, int depth) {
        headers(p);
        if (p.type != mime_type_multipart || depth >= expand_depth_) return {};
        if (p.boundary.empty()) {
            p.type = mime_type_text;
            p.subtype = 0;
            return {};
        }
        // A nested multipart that reuses an enclosing boundary cannot be told
        // apart from its parent: it stays one part.
        for (const auto& b : stack_)
            if (b == p.boundary) return {};
        return multipart(p, depth);
    }

private:
    // The index in the boundary stack of the boundary a line is, outermost
    // first (a line that closes an enclosing multipart does so whatever the
    // inner ones are), or -1; kind is 1 or 2.
    int boundary_level(std::string_view text, int* kind = nullptr) const {
        if (text.size() < 2 || text[0] != '-' || text[1] != '-') return -1;
        for (std::size_t k = 0; k < stack_.size(); ++k) {
            int r = mime_boundary_test(stack_[k], text);
            if (r) {
                if (kind) *kind = r;
                return static_cast<int>(k);
            }
        }
        return -1;
    }

    // The length of the line end just before offset (0, 1 or 2).
    std::size_t eol_before(std::uint64_t offset) const {
        char tail[2] = {};
        if (offset == 0) return 0;
        std::size_t n = offset >= 2 ? 2 : 1;
        if (in_.source().read_at(offset - n, tail, n) != n) return 0;
        if (tail[n - 1] != '\n') return 0;
        return (n == 2 && tail[0] == '\r') ? 2 : 1;
    }

    scan_end multipart(mime_part& p, int depth) {
        stack_.push_back(p.boundary);
        std::size_t own = stack_.size() - 1;
        mime_part* current = nullptr;
        int count = 0;
        scan_end result;
        std::string_view line;
        // A part's body ends before the line end that precedes the boundary.
        auto close_current = [&](std::uint64_t boundary_start, bool at_boundary) {
            if (!current) return;
            std::uint64_t end = boundary_start - (at_boundary ? eol_before(boundary_start) : 0);
            current->body_end = std::max(current->body_offset, end);
        };
        for (;;) {
            std::uint64_t start = in_.position();
            if (!in_.next(line)) {
                close_current(in_.end(), false);
                break;
            }
            std::string_view text = strip_line_end(line);
            int kind = 0;
            int found = boundary_level(text, &kind);
            std::size_t level = found < 0 ? 0 : static_cast<std::size_t>(found);
            if (found < 0) continue;
            close_current(start, true);
            if (level != own) {  // an enclosing multipart's boundary: this one ends unclosed
                result = {static_cast<int>(level), kind, start};
                break;
            }
            if (kind == 2) {
                result = {static_cast<int>(own), 2, start};
                break;
            }
            // A new part.
            mime_part scratch;
            bool keep = p.parts.size() < max_mime_parts;
            if (!keep) p.truncated = true;
            mime_part& sub = keep ? p.parts.emplace_back() : scratch;
            current = keep ? &sub : nullptr;
            sub.part_number = count++;
            scan_end inner = part(sub, depth + 1);
            if (p.subtype == mime_multipart_digest && sub.type == mime_type_text) {
                sub.type = mime_type_message;
                sub.subtype = mime_message_rfc822;
            }
            if (sub.type == mime_type_message && sub.subtype == mime_message_rfc822)
                read_embedded(in_.source(), sub.body_offset, in_.end(), sub.embedded);
            if (inner.level >= 0) {
                // The nested multipart ended at a boundary of ours (or further out).
                close_current(inner.line_start, true);
                if (static_cast<std::size_t>(inner.level) == own) {
                    if (inner.kind == 2) {
                        result = inner;
                        break;
                    }
                    // It was the start of our next part: read its headers now.
                    in_.seek(inner.line_start);
                    current = nullptr;
                    continue;
                }
                result = inner;
                break;
            }
            // Nested closed by its own closing boundary (or ended at the end):
            // our scan goes on from here.
        }
        stack_.pop_back();
        if (result.level == static_cast<int>(own)) result.level = -1;
        return result;
    }

    line_reader& in_;
    int expand_depth_;
    std::vector<std::string> stack_;
};

}  // namespace

bool mime_parse_part(line_reader& in, mime_part& out) {
    out = mime_part{};
    parser p(in, 1);
    p.part(out, 0);
    return true;
}

bool mime_parse_message(const message_source& msg, mime_part& out) {
    line_reader in(msg);
    mime_parse_part(in, out);
    return !msg.error();
}

bool mime_parse_tree(const message_source& msg, mime_part& out) {
    out = mime_part{};
    line_reader in(msg);
    parser p(in, max_mime_depth);
    p.part(out, 0);
    return !msg.error();
}

void mime_free_part(mime_part& part) {
    part.parts.clear();
    part.parts.shrink_to_fit();
}

}  // namespace dm
