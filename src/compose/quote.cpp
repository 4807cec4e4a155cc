/*
 * Turns a stored message into quoted text: selected header lines, then the body as displayed,
 * optionally re-wrapped, with a prefix before each line. Headers and body are gathered as UTF-8,
 * and conversion to the ANSI set comes last, line by line, after any wrapping. Only the body is
 * re-wrapped; header lines keep their own breaks.
 */
#include "compose/quote.h"

#include <algorithm>
#include <array>

#include "display/reader_lines.h"
#include "mime/charset.h"
#include "mime/rfc1522.h"
#include "parse/header.h"

namespace dm {

namespace {

// A re-wrapped quotation is never narrower than this.
constexpr int min_quote_width = 30;

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

// The header lines the quotation keeps, decoded, as UTF-8.
std::string quoted_headers(std::string_view message, bool mime) {
    std::string out;
    // Carries the decision for a header over to its folded lines, which have no name of their own
    // to test.
    bool keeping = false;
    std::size_t pos = 0;
    while (pos < message.size()) {
        std::size_t nl = message.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? message.size() : nl;
        std::string_view line = without_cr(message.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) break;
        bool continuation = line[0] == ' ' || line[0] == '\t';
        if (!continuation) keeping = quoted_header_name(line);
        if (!keeping) continue;
        std::string shown;
        // Text that is not MIME, or that fails to decode, goes through display_text instead.
        if (!mime || !rfc1522_decode_utf8(shown, line)) shown = display_text(line, !mime);
        out += shown;
        out += '\n';
    }
    return out;
}

// The body as the reader shows it (UTF-8): the display lines after the
// header part and its notices.
std::string body_text(std::string_view message, const message_summary& s) {
    static const std::vector<header_display_entry> no_headers;
    display_lines lines = build_display_lines(message, s, {}, no_headers);
    std::size_t i = 0;
    // The expiry and attachment notices, each after an empty line, then the
    // empty line that ends the header part.
    for (int notice = 0; notice < 2; ++notice)
        if (i + 1 < lines.size() && lines[i].text.empty() && (lines[i + 1].flags & line_notice)) i += 2;
    // Only one empty line is dropped, so further blank lines at the top of the body survive. With
    // "", notice, "", text, the loop moves i from 0 to 2 and this step to 3.
    if (i < lines.size() && lines[i].text.empty()) ++i;
    std::string out;
    for (; i < lines.size(); ++i) {
        out += lines[i].text;
        out += '\n';
    }
    return out;
}

}  // namespace

// The colon belongs to each name, so "To:" does not match a line that begins "Topic:".
bool quoted_header_name(std::string_view line) {
    static constexpr std::array<std::string_view, 11> names = {"From:", "To:", "Reply-to:", "Cc:",
                                                              "Bcc:", "Subject:", "Date:", "X-To:",
                                                              "Copies-to:", "Organization:", "Priority:"};
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return starts_with_nocase(line, n); });
}

std::string utf8_to_ansi(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 0 : utf8_sequence_at(text, i);
        if (n == 0) {
            // ASCII, or a byte that is no UTF-8: taken as it stands.
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Strips the length bits from the lead byte; each following byte adds six bits. For C3 A9,
        // 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
        char32_t u = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        append_unicode_as_ansi(u, out);
        i += n;
    }
    return out;
}

std::string quote_message(std::string_view message, const message_summary& s, const quote_options& o) {
    const bool mime = (s.flags & flag_mime) != 0;
    std::string text;
    if (!o.omit_headers) {
        text = quoted_headers(message, mime);
        text += '\n';
    }
    std::string body = body_text(message, s);
    const std::string_view prefix = o.comment_out ? std::string_view(o.prefix) : std::string_view();
    if (o.reformat) {
        // The prefix counts towards the line width: 72 with "> " leaves 70 for text. A width of 20
        // is raised to 30, so quoted lines can then exceed o.width.
        int width = std::max(min_quote_width, o.width - static_cast<int>(prefix.size()));
        std::string wrapped;
        for (const auto& l : reflow_lines(body, width)) {
            wrapped += l;
            wrapped += '\n';
        }
        body = std::move(wrapped);
    }
    text += body;

    std::string out;
    // An estimate of one prefix per 16 bytes of text; shorter lines just make the string grow.
    out.reserve(text.size() + text.size() / 16 * prefix.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        // The prefix is added unconverted, so it must already be in the ANSI set.
        out += prefix;
        out += utf8_to_ansi(without_cr(std::string_view(text).substr(pos, end - pos)));
        out += '\n';
        // Steps past the line end, so a final newline does not produce an extra prefixed line.
        pos = end + 1;
    }
    return out;
}

}  // namespace dm
