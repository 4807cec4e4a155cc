/*
 * Splits a mailto: link into address, subject and body texts and copies them into the editor's
 * fields. parse_mailto cuts the link at its separators first; each piece then goes through
 * percent_decode and to_ansi_text, in that order, since an escape may stand for one byte of a
 * longer UTF-8 character. A malformed escape in a decoded piece fails the whole link with a text
 * in error. apply_mailto is a separate step that takes the finished result.
 */
#include "compose/mailto_link.h"

#include <cstdint>

#include "mime/charset.h"
#include "platform/fs.h"

namespace dm {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes undone; nullopt for a "%" without two hex digits.
std::optional<std::string> percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // A digit past the end of the text counts as invalid, so "%4" at the end fails. "%41"
        // gives 4 * 16 + 1 = 65, the letter A. A "+" stays a plus sign.
        int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
        int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Decoded bytes (UTF-8 when they form it, else taken as ANSI already) to
// the ANSI set. In a header field every control character becomes a
// blank; in the body CR LF and lone CR become LF, tabs stay, the other
// controls go. NUL goes everywhere.
std::string to_ansi_text(std::string_view bytes, bool body) {
    std::string out;
    out.reserve(bytes.size());
    // The index is taken by reference so that a CR can swallow the LF after it; the pair then
    // yields one line end rather than two.
    auto put_control = [&](unsigned char c, std::size_t& i) {
        if (c == 0) return;
        if (!body) {
            out += ' ';
            return;
        }
        if (c == '\r') {
            out += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else if (c == '\n' || c == '\t') {
            out += static_cast<char>(c);
        }
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c == 0x7F) {
            put_control(c, i);
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        if (std::size_t n = utf8_sequence_at(bytes, i); n > 1) {
            // The mask strips the length bits of the lead byte. For C3 A9, n is 2 and the mask
            // 0xFF >> 3 = 0x1F, leaving 3; then (3 << 6) | 0x29 = 0xE9.
            char32_t u = c & (0xFF >> (n + 1));
            for (std::size_t k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            i += n - 1;
            if (u >= 0x80 && u < 0xA0) continue;  // C1 controls
            append_unicode_as_ansi(u, out);
            continue;
        }
        // A byte that starts no UTF-8 sequence is kept as an ANSI character, and the scan resumes
        // at the very next byte.
        out += static_cast<char>(c);
    }
    return out;
}

void add_addresses(std::string& field, const std::string& more) {
    if (more.empty()) return;
    if (!field.empty()) field += ", ";
    field += more;
}

}  // namespace

bool is_mailto_link(std::string_view text) { return text.size() >= 7 && iequals(text.substr(0, 7), "mailto:"); }

std::optional<mailto_link> parse_mailto(std::string_view url, std::string& error) {
    if (!is_mailto_link(url)) {
        error = "not a mailto: link";
        return std::nullopt;
    }
    // The length is checked before anything is decoded or copied, so the limit bounds the work
    // below.
    if (url.size() > mailto_max_length) {
        error = "the link is longer than " + std::to_string(mailto_max_length) + " bytes";
        return std::nullopt;
    }
    std::string_view rest = url.substr(7);
    // A fragment is not part of the link's meaning.
    if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view path = rest, query;
    if (auto q = rest.find('?'); q != std::string_view::npos) {
        path = rest.substr(0, q);
        query = rest.substr(q + 1);
    }
    mailto_link link;
    // Decoding comes after the split at "?", and for the fields after the split at "&" and "=", so
    // escaped separators stay data: "subject=a%26b" gives the subject "a&b".
    auto decoded = percent_decode(path);
    if (!decoded) {
        error = "a \"%\" in the link is not followed by two hexadecimal digits";
        return std::nullopt;
    }
    link.to = to_ansi_text(*decoded, false);
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view field = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto eq = field.find('=');
        // A field without "=" is passed over undecoded, which also covers the empty field in
        // "a=1&&b=2".
        if (eq == std::string_view::npos) continue;
        auto name = percent_decode(field.substr(0, eq));
        auto value = percent_decode(field.substr(eq + 1));
        // This comes before the name is looked at, so a bad escape fails the link even in a field
        // that would be ignored.
        if (!name || !value) {
            error = "a \"%\" in the link is not followed by two hexadecimal digits";
            return std::nullopt;
        }
        // Addresses add up, so "mailto:a@x?to=b@y" gives "a@x, b@y". For subject, body and
        // in-reply-to the last one given wins.
        if (iequals(*name, "to")) add_addresses(link.to, to_ansi_text(*value, false));
        else if (iequals(*name, "cc")) add_addresses(link.cc, to_ansi_text(*value, false));
        else if (iequals(*name, "bcc")) add_addresses(link.bcc, to_ansi_text(*value, false));
        else if (iequals(*name, "subject")) link.subject = to_ansi_text(*value, false);
        else if (iequals(*name, "body")) link.body = to_ansi_text(*value, true);
        else if (iequals(*name, "in-reply-to")) link.in_reply_to = to_ansi_text(*value, false);
    }
    return link;
}

void apply_mailto(const mailto_link& link, editor_fields& f) {
    // These four fields are replaced even by empty texts, while a bcc already in f stays when the
    // link has none.
    f.to = link.to;
    f.cc = link.cc;
    f.subject = link.subject.substr(0, editor_subject_length);
    f.body = link.body;
    if (!link.bcc.empty()) {
        f.bcc = link.bcc;
        f.special_options = true;
    }
}

}  // namespace dm
