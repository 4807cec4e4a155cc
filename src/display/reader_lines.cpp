/*
 * Turns a stored message into the lines a reader window shows, and picks the kind of reader for
 * it. reader_build_lines fetches the message text and the wrap setting, and build_display_lines
 * makes the header lines, the notices and the body in that order; mark_sender_line then works on
 * the finished lines. Decoded MIME bodies pass through part_text and multipart_text, other text
 * through display_text, so that the lines come out in UTF-8. Header labels come from a table
 * loaded once for the whole process.
 */
#include "display/reader_lines.h"

#include <algorithm>
#include <cstring>

#include "display/local_sender.h"
#include "mime/charset.h"
#include "mime/html_text.h"
#include "mime/mime_body.h"
#include "mime/oem.h"
#include "mime/reflow.h"
#include "mime/rfc1522.h"
#include "mime/uuencode.h"
#include "parse/address.h"
#include "parse/header.h"
#include "parse/summarise.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/message_ops.h"

namespace dm {
namespace {

// String-table texts of the notices.
constexpr int str_expired_notice = 49;
constexpr int str_attachments_notice = 26;

constexpr std::uint32_t attachment_flags = flag_attachment_files | flag_uuencoded | flag_binhex;

std::string_view without_cr(std::string_view line) {
    // The order matters: taking the newline off first exposes the carriage return of a CR LF pair.
    // At most one of each goes, so a blank line in either style becomes empty, which is how
    // build_display_lines finds the end of the headers.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// Calls take(line) for each line of text (line ends removed); a last line
// without a line end counts, an empty text has no lines.
template <class F>
void each_line(std::string_view text, F take) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        if (!take(without_cr(text.substr(pos, end - pos)))) return;
        pos = end;
    }
}

// Length of a valid UTF-8 sequence at p (0 when there is none).
std::size_t utf8_sequence(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    char32_t v;
    if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for 0xE2 0x82 0xAC v starts as 2, becomes 0x82 and
        // then 0x20AC.
        v = (v << 6) | (b(i + k) & 0x3F);
    }
    // Refuses values written longer than needed, surrogate halves and values past 0x10FFFF.
    // Two-byte sequences need no such test, as starting at 0xC2 already puts them at 0x80 or more.
    if ((n == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)))
        return 0;
    return n;
}

std::string notice_text(int number, const char* fallback) {
    return display_text(string_table_text(number).value_or(fallback), false);
}

const header_display_entry* find_entry(std::string_view line, const std::vector<header_display_entry>& table) {
    // The first matching entry wins, so table order decides when one prefix begins another. The
    // pointer leads into table and lasts only as long as its entries stay put.
    for (const auto& e : table)
        if (!e.prefix.empty() && starts_with_nocase(line, e.prefix)) return &e;
    return nullptr;
}

// A header line as the reader shows it: RFC 1522 words decoded for MIME
// messages, the OEM set turned into Unicode for the others.
std::string header_display(std::string_view line, bool mime) {
    if (!mime) return display_text(line, true);
    std::string out;
    rfc1522_decode_utf8(out, line);
    return display_text(out, false);
}

bool is_html(const mime_part& p) { return p.type == mime_type_text && iequals(p.subtype_name, "html"); }

// The decoded text of a text part (HTML as text), in UTF-8.
// Character sets whose text is UTF-8 already (ASCII is): display_text
// checks it and takes stray bytes as ANSI, as the decoder would.
bool is_utf8_charset(std::string_view c) {
    return c.empty() || iequals(c, "us-ascii") || iequals(c, "ascii") || iequals(c, "utf-8") || iequals(c, "utf8");
}

std::string part_text(const message_source& src, const mime_part& p) {
    std::string bytes;
    string_sink sink(bytes);
    body_options o;
    // The order is decode, make UTF-8, then turn HTML into text, so html_to_text is handed UTF-8.
    // An empty charset skips the conversion, and the test below then sends the bytes through
    // display_text only when they are not valid UTF-8 already.
    o.convert_charset = p.type == mime_type_text && !is_utf8_charset(p.charset);
    o.target = text_target::utf8;
    mime_decode_body(src, p, sink, o);
    if (!is_display_text(bytes)) bytes = display_text(bytes, false);
    return is_html(p) ? html_to_text(bytes) : bytes;
}

// The text a multipart shows in a plain reader: its text parts in order,
// the best one of an alternative (plain text before HTML), nested
// multiparts likewise; every other part is named on a line of its own.
void multipart_text(const message_source& src, const mime_part& mp, std::string& out,
                    std::vector<std::size_t>& notice_offsets) {
    // Leaves an empty line between texts: "a" and then "b" give "a\n\nb", and the first text gets
    // nothing in front. Called with an empty text it only ends the current line and adds the gap.
    auto add = [&](const std::string& t) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        if (!out.empty()) out += '\n';
        out += t;
    };
    if (iequals(mp.subtype_name, "alternative")) {
        const mime_part* best = nullptr;
        for (const auto& p : mp.parts) {
            // A later plain text replaces any earlier choice, so the last one wins; HTML or a
            // filled multipart is taken only while nothing is chosen. With HTML first and plain
            // text second, the plain text shows. With none of these, the general loop below runs.
            if (p.type == mime_type_text && !is_html(p)) best = &p;
            else if (!best && (is_html(p) || (p.type == mime_type_multipart && !p.parts.empty()))) best = &p;
        }
        if (best && best->type == mime_type_multipart) {
            multipart_text(src, *best, out, notice_offsets);
            return;
        }
        if (best) {
            add(part_text(src, *best));
            return;
        }
    }
    for (const auto& p : mp.parts) {
        if (p.type == mime_type_text) {
            add(part_text(src, p));
        } else if (p.type == mime_type_multipart && !p.parts.empty()) {
            multipart_text(src, p, out, notice_offsets);
        } else {
            std::string name = p.long_file_name.empty() ? p.file_name : p.long_file_name;
            std::string t = "[" + p.type_name + "/" + p.subtype_name + (name.empty() ? "" : ": " + name) + "]";
            add({});
            // Taken after the gap and before the text, so it is the offset of the notice line's
            // first byte; build_display_lines compares it with its running offset to mark the
            // line. Nested calls append to the same out, so their offsets count from the same
            // start.
            notice_offsets.push_back(out.size());
            out += display_text(t, false);
            out += '\n';
        }
    }
}

// Parses a resource-format file's item n (the layout of resource_file.h,
// without its identity check: the character files have none).
std::optional<std::string> charfile_item(std::string_view file, int n) {
    if (file.size() < 4) return std::nullopt;
    auto b = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    std::size_t count = get_u16le(b, 2);
    std::size_t data = 4 + count * resource_entry_size;
    // Item n needs an entry after it: with a count of 5 the highest n is 3. The entry table has to
    // fit in the file before an entry is read from it.
    if (n < 0 || static_cast<std::size_t>(n) + 1 >= count || data > file.size()) return std::nullopt;
    std::size_t e = 4 + static_cast<std::size_t>(n) * resource_entry_size;
    // Offsets count from the end of the entry table. The sum is made in 64 bits and cannot wrap,
    // so the test against the file size holds for any stored offset.
    std::uint64_t off = data + static_cast<std::uint64_t>(get_u32le(b, e));
    std::size_t len = get_u16le(b, e + 4);
    if (off + len > file.size()) return std::nullopt;
    return std::string(file.substr(static_cast<std::size_t>(off), len));
}

// Tries the home directory, then the program directory, then the resource item. A file that is
// missing or cannot be read passes the turn on; one that is read but holds no usable table ends
// the directory search and leads to the resource item. An empty result hides the header lines
// unless all headers are asked for.
std::vector<header_display_entry> load_header_table() {
    std::vector<header_display_entry> table;
    for (const std::string& dir : {identity().home_dir, program().program_dir}) {
        if (dir.empty()) continue;
        auto path = find_file(path_join(dir, replacements_file));
        if (!path) continue;
        auto bytes = read_file(*path);
        if (!bytes) continue;
        auto item = charfile_item(*bytes, header_table_charfile_item);
        if (item && parse_header_display_table(*item, table)) return table;
        break;  // the file found is the one in force
    }
    if (auto item = resources().read_item(header_table_item); item && parse_header_display_table(*item, table))
        return table;
    return {};
}

}  // namespace

const char* reader_template(reader_mode m) {
    switch (m) {
        case reader_mode::plain: return "READER";
        case reader_mode::multipart: return "READERM";
        case reader_mode::digest: return "READERD";
        case reader_mode::noticeboard: return "READERN";
        case reader_mode::data: return "READERX";
    }
    return "READER";
}

int reader_template_number(reader_mode m) {
    switch (m) {
        case reader_mode::plain: return 5;
        case reader_mode::multipart: return 6;
        case reader_mode::digest: return 7;
        case reader_mode::noticeboard: return 8;
        case reader_mode::data: return 9;
    }
    return 5;
}

// part, when given, is cleared first and stays filled only when the MIME structure decided the
// mode: for digests, for other multiparts (even those shown plain) and for data. Text and message
// types clear it again and go on to the folder test, so a MIME text message in folder -2 opens as
// a noticeboard.
reader_mode choose_reader_mode(const message_summary& s, int folder, bool plain_text,
                               std::string_view message, mime_part* part) {
    mime_part scratch;
    mime_part& p = part ? *part : scratch;
    p = mime_part{};
    if (plain_text) return reader_mode::plain;
    if (s.flags & flag_mime) {
        memory_source src(message);
        mime_parse_message(src, p);
        if (p.type == mime_type_multipart) {
            if (p.subtype == mime_multipart_digest) return reader_mode::digest;
            if (p.subtype == mime_multipart_mixed || p.subtype == mime_multipart_related)
                return reader_mode::multipart;
            return reader_mode::plain;
        }
        if (p.type != mime_type_text && p.type != mime_type_message) return reader_mode::data;
        p = mime_part{};
    }
    if (folder == -2) return reader_mode::noticeboard;
    return reader_mode::plain;
}

bool parse_header_display_table(std::string_view bytes, std::vector<header_display_entry>& out) {
    if (bytes.size() < 2) return false;
    auto b = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    std::size_t count = get_u16le(b, 0);
    if (count == 0 || bytes.size() < 2 + count * header_display_entry_size) return false;
    std::vector<header_display_entry> table;
    for (std::size_t i = 0; i < count; ++i) {
        std::string_view e = bytes.substr(2 + i * header_display_entry_size, header_display_entry_size);
        header_display_entry entry;
        for (int half = 0; half < 2; ++half) {
            std::string_view field = e.substr(static_cast<std::size_t>(half) * 20, 20);
            std::size_t nul = field.find('\0');
            // A field without a NUL in its 20 bytes refuses the whole table, so a name or label
            // has at most 19 bytes.
            if (nul == std::string_view::npos) return false;
            field = field.substr(0, nul);
            // Names and labels are printable text; anything else is some
            // other kind of item.
            for (char c : field)
                if (static_cast<unsigned char>(c) < 0x20) return false;
            (half == 0 ? entry.prefix : entry.label) = std::string(field);
        }
        if (entry.prefix.empty()) return false;
        table.push_back(std::move(entry));
    }
    // Filled only after each entry has passed, so a refused table leaves out as it was and
    // load_header_table can try its next source.
    out = std::move(table);
    return true;
}

const std::vector<header_display_entry>& header_display_table() {
    // Built on the first call and kept until the program ends, so a character file changed later
    // is not seen, and the home and program directories must be known before that call.
    static const std::vector<header_display_entry> table = load_header_table();
    return table;
}

bool is_display_text(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII eight bytes at a time.
        if (i + 8 <= bytes.size()) {
            std::uint64_t w;
            // memcpy reads the word at any alignment. A word with a high bit set falls through to
            // the single-character steps, which move on until a whole word passes the test again.
            std::memcpy(&w, bytes.data() + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = utf8_sequence(bytes, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string display_text(std::string_view bytes, bool oem) {
    std::size_t i = 0;
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i == bytes.size()) return std::string(bytes);
    std::string out(bytes.substr(0, i));
    out.reserve(bytes.size() + 8);
    while (i < bytes.size()) {
        auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Valid UTF-8 is kept even when oem is true; only a byte that starts no valid sequence is
        // looked up. 0xC3 0xA9 stays as it is, while 0xE9 before a blank is converted alone. Text
        // that has been through here once therefore comes out unchanged a second time.
        if (std::size_t n = utf8_sequence(bytes, i)) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        append_utf8(oem ? oem_to_unicode(c) : ansi_to_unicode(c), out);
        ++i;
    }
    return out;
}

bool starts_encoded_data(std::string_view line) {
    if (starts_with_nocase(line, binhex_marker)) return true;
    return is_uuencode_begin(line);
}

std::vector<std::string> reflow_lines(std::string_view text, int width) {
    // reflow_text counts bytes; each character beyond ASCII goes through it
    // as one stand-in byte and is put back, in order, in the lines it
    // makes. Only blanks and quotation characters are ever dropped or
    // repeated, so the characters come out once each, in their order.
    constexpr char stand_in = static_cast<char>(0x80);
    // source and sink share this queue: source adds each character it replaces, and sink takes
    // them back through next_piece. "né" goes in as n and 0x80 with "é" queued, and the 0x80 in
    // the finished line is exchanged for it.
    std::vector<std::string> pieces;
    std::size_t pos = 0, next_piece = 0;
    auto source = [&]() -> int {
        while (pos < text.size()) {
            auto c = static_cast<unsigned char>(text[pos]);
            if (c == '\r') {
                ++pos;
                continue;
            }
            if (c < 0x80) {
                ++pos;
                return c;
            }
            std::size_t n = utf8_sequence(text, pos);
            if (n == 0) n = 1;
            pieces.emplace_back(text.substr(pos, n));
            pos += n;
            return 0x80;
        }
        return -1;
    };
    std::vector<std::string> lines;
    auto sink = [&](std::string_view line) {
        std::string out;
        out.reserve(line.size());
        for (char c : line) {
            if (c != stand_in) {
                out += c;
            } else if (next_piece < pieces.size()) {
                out += pieces[next_piece++];
            } else {
                out += "\xEF\xBF\xBD";
            }
        }
        lines.push_back(std::move(out));
    };
    reflow_text(source, sink, reader_quote_chars, std::clamp(width, reflow_min_width, reflow_max_width));
    return lines;
}

std::string sender_title(std::string_view message, bool mime) {
    std::string from, sender;
    memory_source src(message);
    line_reader in(src);
    read_header_lines(in, [&](std::string_view line) {
        // Both are collected because Sender may come before From; the first non-empty value of
        // each counts.
        if (from.empty() && starts_with_nocase(line, "From:")) from = header_value(line);
        else if (sender.empty() && starts_with_nocase(line, "Sender:")) sender = header_value(line);
    });
    std::string value = from.empty() ? sender : from;
    if (value.empty()) return {};
    // The name before decoding, so that an encoded word holding quotes or
    // angle brackets cannot change where the name ends.
    std::string name = personal_name(first_address_element(value), 256);
    if (name.empty()) return {};
    return header_display(name, mime);
}

display_lines build_display_lines(std::string_view message, const message_summary& s,
                                  const line_options& options,
                                  const std::vector<header_display_entry>& table) {
    display_lines lines;
    const bool mime = (s.flags & flag_mime) != 0;
    const bool all = options.show_all_headers;

    // The header part.
    std::size_t body_start = message.size();
    // Carries the decision about a header over to its continuation lines; false at first, so a
    // continuation line before the first header is not shown.
    bool showing = false;
    {
        std::size_t pos = 0;
        while (pos < message.size()) {
            std::size_t nl = message.find('\n', pos);
            std::size_t end = nl == std::string_view::npos ? message.size() : nl + 1;
            std::string_view line = without_cr(message.substr(pos, end - pos));
            if (line.empty()) {
                body_start = end;
                break;
            }
            if (line[0] != ' ' && line[0] != '\t' && !is_header_field_line(line)) {
                body_start = pos;  // a line that is no header field begins the body
                break;
            }
            pos = end;
            // With all headers asked for, lines are shown undecoded, under their own names and
            // without line_header. The body further down is then neither MIME-decoded nor cut.
            if (all) {
                lines.push_back({display_text(line, !mime), 0});
                continue;
            }
            bool continuation = line[0] == ' ' || line[0] == '\t';
            if (continuation) {
                if (showing) lines.push_back({header_display(line, mime), line_header});
                continue;
            }
            const header_display_entry* e = find_entry(line, table);
            showing = e != nullptr;
            if (!showing) continue;
            std::string shown = header_display(line, mime);
            // The value is taken from the decoded line: "Subject:  Hello" under the label "Subj:"
            // becomes "Subj: Hello".
            std::size_t colon = shown.find(':');
            std::string_view value = colon == std::string::npos ? std::string_view() : std::string_view(shown).substr(colon + 1);
            while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.remove_prefix(1);
            std::string text = display_text(e->label, false);
            text += ' ';
            text += value;
            lines.push_back({std::move(text), line_header});
        }
    }

    // Notices, each after an empty line; an empty line ends the headers.
    if (s.flags & flag_expired) {
        lines.push_back({});
        lines.push_back({notice_text(str_expired_notice, "*** This message has passed its expiry date ***"),
                         line_notice});
    }
    if (s.flags & attachment_flags) {
        lines.push_back({});
        lines.push_back({notice_text(str_attachments_notice,
                                     "This message has attachments; click 'Attachment' to see them."),
                         line_notice});
    }
    lines.push_back({});

    // The body as UTF-8 text.
    std::string decoded;
    // body views either message or decoded, so decoded must stay unchanged once body points at it.
    std::string_view body = message.substr(std::min(body_start, message.size()));
    std::vector<std::size_t> part_notices;  // offsets in decoded of part notice lines
    bool body_is_utf8 = false;
    if (mime && !all) {
        memory_source src(message);
        mime_part top;
        mime_parse_tree(src, top);
        if (top.type == mime_type_multipart && !top.parts.empty()) {
            multipart_text(src, top, decoded, part_notices);
            body = decoded;
            body_is_utf8 = true;
        } else if (top.type == mime_type_text || top.type == mime_type_message) {
            decoded = part_text(src, top);
            body = decoded;
            body_is_utf8 = true;
        }
        // Data that is not text (opened as text all the same) shows as it
        // was sent: its decoded bytes would be noise.
    }

    // The cut drops everything from the first banner or begin line to the end: when a begin line
    // follows "Hi\n", pos is 3 and only "Hi\n" is left. The search runs only when the summary's
    // flags ask for it, so a similar line in an unflagged message stays.
    const bool cut = !all && (s.flags & (flag_uuencoded | flag_binhex));
    if (cut) {
        std::size_t pos = 0;
        while (pos < body.size()) {
            std::size_t nl = body.find('\n', pos);
            std::size_t end = nl == std::string_view::npos ? body.size() : nl + 1;
            if (starts_encoded_data(without_cr(body.substr(pos, end - pos)))) {
                body = body.substr(0, pos);
                break;
            }
            pos = end;
        }
    }

    if (options.wrap_width > 0) {
        // text has to outlive t, which may view it. Reflowing joins and splits lines, so part
        // notice offsets no longer apply and the wrapped lines carry no flags.
        std::string text = body_is_utf8 ? std::string() : display_text(body, !mime);
        std::string_view t = body_is_utf8 ? body : std::string_view(text);
        for (auto& l : reflow_lines(t, options.wrap_width)) lines.push_back({std::move(l), 0});
        return lines;
    }
    std::size_t count = 1;
    for (const char* p = body.data(); (p = static_cast<const char*>(std::memchr(p, '\n', body.data() + body.size() - p)));
         ++p)
        ++count;
    lines.reserve(lines.size() + count);
    std::size_t offset = 0;
    std::size_t next_notice = 0;
    each_line(body, [&](std::string_view line) {
        std::uint32_t flags = 0;
        // The offsets were recorded in rising order, so one index is enough. Those past a cut are
        // not reached.
        if (next_notice < part_notices.size() && part_notices[next_notice] == offset) {
            flags = line_notice;
            ++next_notice;
        }
        // line has lost its line end, which is stepped over separately: in "ab\r\ncd" offset goes
        // 2, 3, 4 and meets the c. Without this, notices after the first line would no longer
        // match.
        offset += line.size();
        // Step over the line end as it stands in body.
        if (offset < body.size() && body[offset] == '\r') ++offset;
        if (offset < body.size() && body[offset] == '\n') ++offset;
        lines.push_back({body_is_utf8 ? std::string(line) : display_text(line, !mime), flags});
        return true;
    });
    return lines;
}

namespace {

// Adds the delivering account's login to the From line (the first header
// line showing a From header, whatever its label).
void mark_sender_line(display_lines& lines, const std::string& login) {
    std::string label = "From:";
    for (const auto& e : header_display_table())
        if (iequals(e.prefix, "From:")) label = e.label;
    std::string note = resources().read_text(text_delivered_by).value_or("(delivered by the local account %s)");
    note = format_message(note, display_text(login, false), {});
    for (auto& l : lines) {
        if (l.text.size() >= label.size() && iequals(std::string_view(l.text).substr(0, label.size()), label)) {
            l.text += " " + note;
            return;
        }
    }
    // With no From line on show, the note goes to the top as a header line of its own, so the
    // login is still seen.
    display_line extra;
    extra.text = note;
    extra.flags = line_header;
    lines.insert(lines.begin(), extra);
}

}  // namespace

std::optional<display_lines> reader_build_lines(const message_summary& s, int folder,
                                                bool show_all_headers, int wrap_width) {
    auto text = message_text(s, folder);
    if (!text) return std::nullopt;
    line_options o;
    o.show_all_headers = show_all_headers;
    // Zero turns reflowing off in build_display_lines, whatever width the caller passed.
    o.wrap_width = settings().wrap_readers ? wrap_width : 0;
    display_lines lines = build_display_lines(*text, s, o, header_display_table());
    // A message another account wrote into the user's mailbox under a From
    // line that is not that account's: the account's login goes beside it.
    if (std::string path = message_file_path(s, folder); !path.empty())
        if (auto login = foreign_sender_login(path, *text)) mark_sender_line(lines, *login);
    return lines;
}

}  // namespace dm
