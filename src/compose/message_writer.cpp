/*
 * Turns an outgoing record into message text and writes it to a byte sink, headers first and then
 * the body or MIME parts. write_message hands an unchanged stored message to write_resent;
 * otherwise it prepares attachments before headers, because their encodings help decide whether
 * the message is MIME. Text is encoded by encode_text, and worded_line lets the resource file
 * reword many header lines. Most content is built in memory, but write_base64 reads its file while
 * output is under way, so a false result can come after part of the message has been written.
 */
#include "compose/message_writer.h"

#include <sys/random.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "compose/header_text.h"
#include "mime/base64.h"
#include "mime/binhex.h"
#include "mime/charset.h"
#include "mime/qp.h"
#include "mime/rfc1522.h"
#include "mime/uuencode.h"
#include "parse/message_summary.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"

namespace dm {
namespace {

// The longest line the Internet message format allows, not counting its line end.
constexpr std::size_t max_line = 998;
constexpr const char* weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool has_long_line(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t nl = s.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? s.size() : nl;
        // The line end is not counted: a line of exactly 998 bytes passes and one of 999 does not.
        // A last line without a line end is measured too.
        if (end - start > max_line) return true;
        start = end + 1;
    }
    return false;
}

// Line ends as "\n" only: the sink makes the wire form.
std::string unix_lines(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A CR is dropped only before an LF; a lone CR stays in the text. Text that is not empty
        // also gets a final line end, which the boundary search and the multipart layout build on.
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string random_chars(std::size_t n) {
    static constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string bytes(n, '\0');
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
    // goes on from where it got to until all n bytes are filled.
    while (got < n) {
        ssize_t r = getrandom(bytes.data() + got, n - got, 0);
        if (r > 0) got += static_cast<std::size_t>(r);
    }
    std::string out;
    for (char b : bytes) out += alphabet[static_cast<unsigned char>(b) % 62];
    return out;
}

bool read_whole(std::string_view path, std::string& out) {
    file_source src;
    if (!src.open(path)) return false;
    out.resize(src.size());
    std::size_t done = 0;
    while (done < out.size()) {
        std::size_t n = src.read_at(done, out.data() + done, out.size() - done);
        // A read may return less than asked, so the loop continues from done. Zero bytes before
        // the size is reached, as when the file has shrunk, counts as failure. An empty file skips
        // the loop and succeeds.
        if (n == 0) return false;
        done += n;
    }
    return !src.error();
}

// The charset label and table for local text: the configured set, or the
// local set itself when no table for it can be found.
struct text_charset {
    std::string label;
    charset_table table;
};

// The label depends on the text as well as the settings, and label and table must stay a pair: the
// label goes into Content-Type while the table converts the bytes.
text_charset charset_for(std::string_view text) {
    text_charset c;
    c.label = outgoing_charset(settings().charset, text);
    if (auto t = mime_charset_table(c.label)) {
        c.table = *t;
    } else {
        c.label = "windows-1252";
        // Entry i stands for the local byte 0x80 + i, so this table leaves every 8-bit character
        // as it is, which is what the windows-1252 label then says.
        for (std::size_t i = 0; i < c.table.size(); ++i) c.table[i] = static_cast<std::uint8_t>(0x80 + i);
    }
    return c;
}

// A text part's content lines and transfer encoding.
struct encoded_text {
    std::string charset;
    std::string encoding;  // "7bit", "8bit", "quoted-printable"
    std::string body;
};

// Chooses the plainest encoding the text allows. ASCII with short lines stays 7bit; 8-bit text
// goes as 8bit only when the caller permits it and no line is over max_line; the rest becomes
// quoted-printable. An ASCII text with a line of 1200 bytes is therefore quoted-printable but
// still labelled us-ascii.
encoded_text encode_text(std::string_view raw, bool eight_bit) {
    std::string text = unix_lines(raw);
    encoded_text e;
    text_charset cs = charset_for(text);
    const bool eight = has_8bit(text);
    e.charset = eight ? cs.label : "us-ascii";
    string_sink sink(e.body);
    if (eight && eight_bit && !has_long_line(text)) {
        e.encoding = "8bit";
        eightbit_encode_line(sink, text, 0, &cs.table);
    } else if (eight || has_long_line(text)) {
        e.encoding = "quoted-printable";
        qp_encode_line(sink, text, 0, &cs.table);
    } else {
        e.encoding = "7bit";
        e.body = text;
    }
    return e;
}

// One attachment as a MIME part: its header lines and content, or for a
// base64 part its header lines and the raw bytes, encoded only as they are
// written out (base64 text cannot hold a boundary, so it need not be
// checked, and a large file is not held twice). False when the file
// cannot be read.
struct mime_attachment {
    std::string text;
    std::string base64_path;  // a file whose bytes follow in base64, when not empty
};

// A file whose first piece already shows it binary is not read here: its
// bytes are encoded from the file as the part is written.
constexpr std::size_t classify_piece = 64 << 10;

// Builds the part's header lines in out.text, followed by the encoded content except for base64.
// Only the first piece of the file is read at the start; the rest is loaded only if classification
// or the chosen encoding needs it, so a large binary file is not held in memory.
bool attachment_part(const attachment_entry& a, mime_attachment& out, bool eight_bit) {
    std::string& part = out.text;
    const std::string name = announced_name(a);
    std::string bytes;
    text_class cls = a.text;
    bool whole = false;
    {
        file_source src;
        if (!src.open(a.path)) return false;
        // A file shorter than classify_piece is read completely here, and whole then spares the
        // second read.
        bytes.resize(std::min<std::uint64_t>(src.size(), classify_piece));
        if (src.read_at(0, bytes.data(), bytes.size()) != bytes.size() || src.error()) return false;
        whole = bytes.size() == src.size();
    }
    if (cls == text_class::unknown) {
        cls = classify_bytes(bytes);
        // Text in the first piece says nothing about the rest: a control character or an overlong
        // line may come later. So the whole file is read and classified again, whereas a binary
        // verdict on the first piece stands.
        if (cls != text_class::binary && !whole) {
            if (!read_whole(a.path, bytes)) return false;
            whole = true;
            cls = classify_bytes(bytes);
        }
    }
    // True for just the two cases below that encode from bytes: quoted-printable, and a text file
    // sent as text. uuencode, binhex and base64 work from the path instead.
    const bool needs_bytes = a.encoding == attachment_encoding::quoted_printable ||
                             ((cls == text_class::text_7bit || cls == text_class::text_8bit) &&
                              a.encoding != attachment_encoding::mime && a.encoding != attachment_encoding::uuencode &&
                              a.encoding != attachment_encoding::binhex);
    if (needs_bytes && !whole && !read_whole(a.path, bytes)) return false;
    const std::string type = header_text(a.type_text);
    auto disposition = [&] { return "Content-Disposition: attachment;\n\t" + mime_parameter("filename", name) + "\n"; };
    // The sink appends to part, so each case must assign the header lines first and encode
    // afterwards; the other way round, the assignment would wipe out the content.
    string_sink sink(part);
    switch (a.encoding) {
        case attachment_encoding::uuencode:
            part = "Content-Type: application/octet-stream;\n\t" + mime_parameter("name", name) + "\n" +
                   "Content-Transfer-Encoding: x-uuencode\n" + disposition() + "\n";
            return uuencode_file(sink, a.path);
        case attachment_encoding::binhex:
            part = "Content-Type: application/mac-binhex40;\n\t" + mime_parameter("name", name) + "\n" +
                   disposition() + "\n";
            return binhex_encode(sink, a.path);
        case attachment_encoding::quoted_printable: {
            part = "Content-Type: application/octet-stream;\n\t" + mime_parameter("name", name) + "\n" +
                   "Content-Transfer-Encoding: quoted-printable\n" + disposition() + "\n";
            // The content is labelled application/octet-stream without a charset, so this table
            // maps each 8-bit byte to itself and the file's bytes are not converted.
            charset_table same;
            for (std::size_t i = 0; i < same.size(); ++i) same[i] = static_cast<std::uint8_t>(0x80 + i);
            qp_encode_line(sink, bytes, 0, &same);
            // A soft line break ends the last line without adding a line end to the decoded file.
            if (!part.empty() && part.back() != '\n') part += "=\n";
            return true;
        }
        default:
            break;
    }
    // A text file goes through encode_text, which changes line ends and may convert characters. An
    // attachment marked for MIME skips this and keeps its exact bytes in base64.
    if ((cls == text_class::text_7bit || cls == text_class::text_8bit) &&
        a.encoding != attachment_encoding::mime) {
        encoded_text e = encode_text(bytes, eight_bit);
        part = "Content-Type: text/plain; charset=" + e.charset + ";\n\t" + mime_parameter("name", name) +
               "\nContent-Transfer-Encoding: " + e.encoding + "\n" + disposition() + "\n" + e.body;
        return true;
    }
    part = "Content-Type: application/octet-stream;\n\t" + mime_parameter("name", name) + "\n" +
           "Content-Transfer-Encoding: base64\n" + disposition();
    if (!type.empty()) part += "Content-Description: " + type + "\n";
    part += "\n";
    // The text ends with the blank line after the headers, and write_message streams the file in
    // directly behind it.
    out.base64_path = a.path;
    return true;
}

// Writes a file's bytes in base64, read and encoded a piece at a time.
bool write_base64(byte_sink& out, const std::string& path) {
    // 54 * 19418 is 1048572 bytes. 54 is a multiple of 3, so a full piece leaves no odd bytes over
    // for the next one.
    constexpr std::size_t piece = 54 * 19418;  // about 1 MB, whole lines of 54 bytes
    file_source src;
    if (!src.open(path)) return false;
    base64_encoder enc;
    std::string in(piece, '\0'), text;
    // Room for four characters per three bytes, 1398096 for a full piece, plus 19418 line ends and
    // a little spare, so the buffer need not grow inside the loop.
    text.reserve(piece / 3 * 4 + piece / 54 + 16);
    for (std::uint64_t at = 0; at < src.size();) {
        std::size_t n = src.read_at(at, in.data(), std::min<std::uint64_t>(piece, src.size() - at));
        if (n == 0 || src.error()) return false;
        // Advancing by n rather than by piece keeps short reads correct; the encoder carries its
        // state from one feed to the next.
        at += n;
        text.clear();
        enc.feed(std::string_view(in.data(), n), text);
        if (!out.write(text)) return false;
    }
    text.clear();
    // The encoder may still hold the last bytes of the file, so the output is incomplete until
    // finish has run.
    enc.finish(text);
    return out.write(text);
}

// Whether a line of text starts with "--" and the boundary.
bool boundary_in(std::string_view text, std::string_view boundary) {
    // A MIME reader takes any line that begins with the marker as a delimiter, whatever follows on
    // it. A hit in the middle of a line does no harm, so the search moves on past it.
    std::string marker = "--" + std::string(boundary);
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1))
        if (at == 0 || text[at - 1] == '\n') return true;
    return false;
}

// Text items of the resource file that word the writer's header lines.
constexpr int item_from = 109, item_to_start = 113, item_date = 114,
              item_organisation = 117, item_mime_version = 118, item_x_file = 119, item_uuencoded = 122,
              item_binhex = 123, item_subject = 126, item_reply_to = 127, item_cc_start = 128,
              item_bcc_start = 129, item_expiry = 130, item_reading_request = 131,
              item_delivery_request = 132, item_urgent = 133, item_normal = 134, item_redirected = 135;

// Text item n formatted with its arguments when the resource file has it
// and the result is one header line (or, with start, the start of one:
// a name and a colon, no line end); otherwise the program's own form.
std::string worded_line(int n, std::string_view own, std::string_view a = {}, std::string_view b = {},
                      bool start = false) {
    // The program's own line is used when the item is absent or empty, lacks its final line end,
    // holds a further line break, or has no colon. A reworded "To" start that ends in a line end
    // is refused as well, because the addresses must follow on the same line.
    auto format = resources().read_text(n);
    if (!format || format->empty()) return std::string(own);
    std::string t = format_message(*format, a, b);
    std::string_view body = t;
    if (!start) {
        if (body.empty() || body.back() != '\n') return std::string(own);
        body.remove_suffix(1);
    }
    // A text item may not end the header block or start a second line.
    if (body.find_first_of("\r\n") != std::string_view::npos || body.find(':') == std::string_view::npos)
        return std::string(own);
    return t;
}

struct header_block {
    std::string text;
    void line(std::string_view name, std::string_view value) {
        text += name;
        text += ' ';
        text += value;
        text += '\n';
    }
    // A line worded by text item n, the arguments already made safe.
    void item(int n, std::string_view name, std::string_view a = {}, std::string_view b = {}) {
        // The program's own form is name, first argument and, if there is one, second argument,
        // parted by blanks: "Date:", the date text and "+0100" make one Date line.
        std::string own = std::string(name) + " " + std::string(a) + (b.empty() ? "" : " " + std::string(b)) + "\n";
        text += worded_line(n, own, a, b);
    }
};

}  // namespace

// Formats a date without its zone, which callers add from zone_offset where they want it. Weekday
// 0 is Sunday and month 1 January.
std::string date_text(const date_record& d) {
    // Years from 80 up count from 1900 and lower ones from 2000: 99 gives 1999, 26 gives 2026, and
    // 126 also gives 2026.
    int year = d.year < 80 ? 2000 + d.year : 1900 + d.year;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %d %s %d %02d:%02d:%02d", weekdays[d.weekday % 7], d.day,
                  months[(d.month >= 1 && d.month <= 12) ? d.month - 1 : 0], year, d.hour, d.minute, d.second);
    return buf;
}

std::string zone_offset(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    // The offset is the one in force at t, daylight saving included. The sign is split off first
    // so that hours and minutes are both positive: -12600 seconds are -210 minutes and give
    // "-0330".
    long off = tm.tm_gmtoff / 60;
    char sign = off < 0 ? '-' : '+';
    if (off < 0) off = -off;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%c%02ld%02ld", sign, (off / 60) % 100, off % 60);
    return buf;
}

std::string new_message_id() {
    std::string domain = identity().domain;
    // A domain with blanks, angle brackets or a second "@" would break the form of the ID, so the
    // host name stands in for it, and "localhost" when there is none.
    if (domain.empty() || domain.find_first_of("<>@ \t\r\n") != std::string::npos) {
        // The buffer starts zeroed and gethostname is told of one byte less, so the name is
        // terminated even when it is cut.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) != 0 || !host[0]) std::snprintf(host, sizeof host, "localhost");
        domain = host;
    }
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%llx", static_cast<unsigned long long>(std::time(nullptr)));
    // The time alone repeats within a second; the 24 random characters keep such IDs apart.
    return "<" + std::string(stamp) + "." + random_chars(24) + "@" + header_text(domain) + ">";
}

// "=_" cannot occur in quoted-printable or base64 output, where "=" is followed by hex digits, a
// line end or more padding. The 44 characters stay below the limit of 70 for a boundary.
std::string new_boundary() { return "=_dm" + random_chars(40); }

text_class classify_file(std::string_view path) {
    std::string bytes;
    if (!read_whole(path, bytes)) return text_class::unknown;
    return classify_bytes(bytes);
}

// Judges by three signs of binary data: a line over 136 bytes, more than a tenth of the bytes from
// 128 up, or a control character outside the short list below. For 200 bytes, tenth is 20, so the
// 21st high byte tips the verdict when the next byte is looked at. Empty input counts as 7-bit
// text.
text_class classify_bytes(std::string_view bytes) {
    std::size_t line = 0, high = 0;
    const std::size_t tenth = bytes.size() / 10;
    for (char ch : bytes) {
        if (line > 136 || high > tenth) return text_class::binary;
        auto c = static_cast<unsigned char>(ch);
        if (c >= 128) ++high;
        if (c == '\n') line = 0;
        else ++line;
        if (c < 32 && c != '\n' && c != '\t' && c != '\r' && c != '\f' && c != 7) return text_class::binary;
    }
    return high ? text_class::text_8bit : text_class::text_7bit;
}

// With this answer write_message refuses every record whose encrypt is not 0, before anything is
// written.
bool encryption_available(const outgoing_record&) { return false; }
bool stored_message_available(const outgoing_record& r) { return r.stored_message != nullptr; }

// A forwarded message that was received goes on unchanged whatever the copy. One that was not goes
// unchanged only without flag_mhs, to a copy that is not for the Internet and carries no
// attachments. In the remaining cases write_message composes a new message.
bool resends_unchanged(const outgoing_record& r, bool internet) {
    if (!(r.kind & kind_forwards_stored) || !r.stored_message) return false;
    const bool attachments = r.attachments && !r.attachments->empty();
    return (r.stored_status & flag_received) || (!(r.stored_status & flag_mhs) && !internet && !attachments);
}

// Writes the value of an address header, without its name, for the listed recipients whose flags
// match role_mask. The line end comes even when nobody matches, so callers check any_listed first
// where an empty header is unwanted.
void write_recipient_list(byte_sink& out, const recipient_list* recipients, std::uint32_t role_mask,
                          bool internet) {
    std::string text;
    std::size_t since_break = 0;
    bool first = true;
    const std::string charset = settings().charset;
    if (recipients) {
        recipients->for_each([&](const recipient_entry& e) {
            if (!(e.flags_word & role_mask) || !e.listed()) return;
            if (!first) {
                // Internet copies get one address to a line. Others are folded once more than 55
                // address characters have gone by, separators not counted: after three addresses
                // of 20 characters the fourth starts a new line. The blanks after the line end
                // mark it as a continuation.
                if (internet || since_break > 55) {
                    text += ",\n              ";
                    since_break = 0;
                } else {
                    text += ", ";
                }
            }
            first = false;
            std::string shown = e.typed.empty() ? e.address : e.typed;
            if (internet && !(e.flags_word & role_raw)) {
                if (e.quote) {
                    shown = "\"" + shown + "\"";
                } else if (e.address.find_first_of("@!") == std::string::npos) {
                    if (!identity().domain.empty()) shown = e.address + "@" + identity().domain;
                    else if (e.address.find('/') != std::string::npos) shown = "\"" + e.address + "\"";
                }
            }
            // This comes after the domain has been added, so control characters and 8-bit names
            // are dealt with in the text that is really written.
            shown = header_address(shown, charset);
            text += shown;
            since_break += shown.size();
        });
    }
    text += '\n';
    out.write(text);
}

std::string file_info_line(const attachment_entry& a, std::string_view header) {
    auto quoted = [](std::string_view v) {
        std::string q = "\"";
        for (char c : header_text(v)) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    };
    // The line has a fixed order of fields, for example X-FInfo: DOS, "A.TXT", "", "", 0, "Text".
    // Quotes and backslashes inside a name are escaped so that they cannot end a field early.
    return std::string(header) + " " + (a.platform == 1 ? "Mac" : "DOS") + ", " + quoted(a.send_name) +
           ", \"\", \"\", 0, " + quoted(a.type_text) + "\n";
}

namespace {

// The encoding level of a message carrying one attachment: its encoding,
// or for "the program decides" MIME on Internet copies with MIME on,
// uuencode on other Internet copies, the file as it is otherwise.
int single_level(const attachment_entry& a, bool internet, bool mime) {
    // The numbers of attachment_encoding serve directly as levels: write_message treats 5 and up
    // as MIME and the lower ones as plain content after the headers. Since 0 is resolved here, an
    // Internet copy gets 5 or 3 and any other copy 1.
    int e = static_cast<int>(a.encoding);
    if (e != 0) return e;
    return internet ? (mime ? 5 : 3) : 1;
}

}  // namespace

namespace {

constexpr int item_resent_from = 110, item_resent_to_start = 112, item_resent_date = 115;

// A stored message sent on unchanged: the lines naming who resends it, to
// whom and when, then the message as stored. Its header lines lose their
// control characters (and its X-DMFLAGS lines, the status of the copy
// here); its body goes byte for byte. No line is cut.
bool write_resent(const outgoing_record& r, byte_sink& out, const writer_params& p) {
    const std::string charset = settings().charset;
    header_block h;
    h.item(item_resent_from, "Resent-From:", header_address(p.sender, charset));
    std::string to;
    if (p.recipients) {
        string_sink sink(to);
        write_recipient_list(sink, p.recipients, role_to, p.internet);
    } else {
        to = header_address(r.to, charset) + "\n";
    }
    // to already ends in a line end on both ways, so the start text must not bring one.
    h.text += worded_line(item_resent_to_start, "Resent-To: ", {}, {}, true) + to;
    std::time_t now = std::time(nullptr);
    h.item(item_resent_date, "Resent-Date:", date_text(local_date(now)), zone_offset(now));
    h.line("Resent-Message-ID:", new_message_id());
    if (!out.write(h.text)) return false;

    std::string_view m = *r.stored_message;
    std::size_t pos = 0;
    std::string line;
    while (pos < m.size()) {
        std::size_t nl = m.find('\n', pos);
        // end includes the line end, so l is the line as stored and bare the same without it. A
        // last line without a line end is handled like the others.
        std::size_t end = nl == std::string_view::npos ? m.size() : nl + 1;
        std::string_view l = m.substr(pos, end - pos);
        std::string_view bare = l;
        while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
        pos = end;
        if (bare.empty()) {
            // The end of the header block: the rest is the body as stored.
            return out.write(l) && out.write(m.substr(pos));
        }
        if (bare.size() >= 10 && iequals(bare.substr(0, 10), "X-DMFLAGS:")) continue;
        // A tab folds a line as it did; any other control character (a
        // lone CR among them) could start a line of its own.
        line.assign(bare);
        // A header line holding "Subject: a", a lone CR and "Bcc: b" comes out as one line,
        // "Subject: a Bcc: b".
        for (char& c : line)
            if ((static_cast<unsigned char>(c) < 32 && c != '\t') || c == 0x7F) c = ' ';
        // The original line end is put back as it was, CR LF or LF, because bare had lost it.
        line += l.substr(bare.size());
        if (!out.write(line)) return false;
    }
    return true;
}

}  // namespace

bool write_message(const outgoing_record& r, byte_sink& out, const writer_params& p) {
    // Nothing is written that the program cannot carry out as asked: an
    // encrypted message is never sent in the clear.
    if (r.encrypt != 0 && !encryption_available(r)) return false;
    // Checked before resends_unchanged, which answers false without a stored message; the forward
    // would otherwise be composed as a new message without its content.
    if ((r.kind & kind_forwards_stored) && !stored_message_available(r)) return false;
    if (resends_unchanged(r, p.internet)) return write_resent(r, out, p);

    const settings_record& s = settings();
    const std::string charset = s.charset;
    std::string body_raw;
    if (r.has_body) {
        if (r.body_is_file) {
            // Files read here and in the attachment steps below fail the call before any output
            // has been written.
            if (!read_whole(r.body, body_raw)) return false;
        } else {
            body_raw = r.body;
        }
    }
    std::vector<mime_attachment> parts;
    bool attachments_mime = false;
    const bool have_attachments = r.attachments && !r.attachments->empty();
    // Lines naming attachments that are not MIME parts, and the content of
    // a message that carries one attachment in another form.
    std::string file_headers, single_content;
    int level = -1;
    if (p.single) {
        const attachment_entry& a = *p.single;
        level = single_level(a, p.internet, s.use_mime);
        const std::string name = header_text(announced_name(a));
        string_sink content(single_content);
        // Levels 0 to 4 put the content straight into single_content, with lines naming the file
        // in file_headers except at level 2. From 5 up the attachment becomes a MIME part, and
        // single_content stays empty.
        switch (level) {
            case 0:
            case 1:
                file_headers = worded_line(item_x_file, "X-File: " + name + "\n", name) + file_info_line(a, "X-FInfo:");
                if (!read_whole(a.path, single_content)) return false;
                break;
            case 2:
                if (!read_whole(a.path, single_content)) return false;
                // This level sends the file as text, so its line ends are unified; level 1 leaves
                // the bytes alone.
                single_content = unix_lines(single_content);
                break;
            case 3:
                file_headers = worded_line(item_uuencoded, "X-DMUUE: " + name + "\n", name) + file_info_line(a, "X-FInfo:");
                if (!uuencode_file(content, a.path)) return false;
                break;
            case 4:
                file_headers = worded_line(item_binhex, "X-BINHEX: \n") + file_info_line(a, "X-FInfo:");
                if (!binhex_encode(content, a.path)) return false;
                break;
            default: {
                mime_attachment part;
                if (!attachment_part(a, part, r.eight_bit)) return false;
                parts.push_back(std::move(part));
                attachments_mime = true;
                break;
            }
        }
    } else if (have_attachments && !p.attachments_inside) {
        if (!p.internet)
            r.attachments->for_each([&](const attachment_entry& a) {
                const int e = static_cast<int>(a.encoding);
                // Only attachments sent as they are and stored under a name get these lines. An
                // Internet copy gets none.
                if ((e == 0 || e == 1) && !a.stored_name.empty())
                    file_headers += worded_line(item_x_file, "X-File: " + header_text(a.stored_name) + "\n", header_text(a.stored_name)) +
                                    file_info_line(a, "X-FInfo:");
            });
    } else if (have_attachments) {
        bool ok = true;
        r.attachments->for_each([&](const attachment_entry& a) {
            // for_each has no way to stop early, so after the first failure the remaining entries
            // are skipped here and the call fails below.
            if (!ok) return;
            mime_attachment part;
            ok = attachment_part(a, part, r.eight_bit);
            parts.push_back(std::move(part));
        });
        if (!ok) return false;
        attachments_mime = true;
    }
    // A message carrying one attachment has no text of its own.
    if (p.single) body_raw.clear();
    // Apart from the setting, attachments as parts, an 8-bit or overlong body and an 8-bit subject
    // each call for MIME, as their encodings are declared in its headers. A single attachment is
    // judged by its level alone.
    const bool mime = p.single ? level >= 5
                               : s.use_mime || attachments_mime || has_8bit(body_raw) || has_long_line(body_raw) ||
                                     has_8bit(r.subject);

    header_block h;
    h.item(item_from, "From:", header_address(p.sender, charset));
    if (!s.organisation.empty()) {
        std::string org = header_text(s.organisation), word;
        if (mime && has_8bit(org) && rfc1522_encode(word, org, charset)) org = word;
        h.item(item_organisation, "Organization:", org);
    }
    {
        std::string to;
        string_sink sink(to);
        // The first source that applies wins: the noticeboard's name without its "NB:", then the
        // override, then the recipient list, then the record's own To text. Each leaves to ending
        // in a line end.
        if (r.noticeboard_post) {
            std::string_view nb = r.to;
            if (nb.size() >= 3 && iequals(nb.substr(0, 3), "NB:")) nb.remove_prefix(3);
            to = header_text(nb) + "\n";
        } else if (!r.to_override.empty()) {
            to = header_text(r.to_override) + "\n";
        } else if (p.recipients) {
            write_recipient_list(sink, p.recipients, role_to, p.internet);
        } else {
            to = header_address(r.to, charset) + "\n";
        }
        h.text += worded_line(item_to_start, "To: ", {}, {}, true) + to;
    }
    std::time_t now = std::time(nullptr);
    h.item(item_date, "Date:", date_text(local_date(now)), zone_offset(now));
    h.line("Message-ID:", new_message_id());
    if (mime) h.text += worded_line(item_mime_version, "MIME-Version: 1.0\n");
    h.text += file_headers;
    {
        std::string subject = header_text(r.subject), word;
        // If the encoding fails, the subject goes out with its control characters blanked and its
        // 8-bit characters as they are.
        if (has_8bit(subject) && rfc1522_encode(word, subject, charset)) subject = word;
        h.item(item_subject, "Subject:", subject);
    }
    if (!r.reply_to.empty()) h.item(item_reply_to, "Reply-To:", header_address(r.reply_to, charset));
    // Keeps a Cc or Bcc header from being written with no address in it, since
    // write_recipient_list gives a line end even for an empty list.
    auto any_listed = [&](std::uint32_t role) {
        bool any = false;
        if (p.recipients)
            p.recipients->for_each([&](const recipient_entry& e) { any = any || ((e.flags_word & role) && e.listed()); });
        return any;
    };
    std::string list;
    string_sink list_sink(list);
    if (p.recipients && any_listed(role_cc)) {
        write_recipient_list(list_sink, p.recipients, role_cc, p.internet);
        h.text += worded_line(item_cc_start, "Cc: ", {}, {}, true) + list;
    } else if (!p.recipients && !r.cc.empty()) {
        h.text += worded_line(item_cc_start, "Cc: ", {}, {}, true) + header_address(r.cc, charset) + "\n";
    }
    // list_sink keeps appending to the same string, so without this the Cc addresses would show up
    // again in the Bcc line.
    list.clear();
    // Blind recipients are named only in copies made with bcc_copy; no other copy gets a Bcc line.
    if (p.bcc_copy && p.recipients && any_listed(role_bcc)) {
        write_recipient_list(list_sink, p.recipients, role_bcc, p.internet);
        h.text += worded_line(item_bcc_start, "Bcc: ", {}, {}, true) + list;
    } else if (p.bcc_copy && !p.recipients && !r.bcc.empty()) {
        h.text += worded_line(item_bcc_start, "Bcc: ", {}, {}, true) + header_address(r.bcc, charset) + "\n";
    }
    // substr(5) takes off the weekday with its comma and blank, such as "Fri, ", so the line
    // starts with the day of the month. No zone follows.
    if (r.expiry.year != 0) h.item(item_expiry, "Expiry-Date:", date_text(r.expiry).substr(5));
    // Receipts go where replies would go: to the Reply-To address if there is one, else to the
    // sender.
    const std::string return_address = header_address(r.reply_to.empty() ? p.sender : r.reply_to, charset);
    if (r.confirm_reading) {
        h.line("X-Confirm-Reading-To:", return_address);
        h.text += worded_line(item_reading_request, "X-DMRQC: 1\n");
    }
    if (r.confirm_delivery && p.internet) h.item(item_delivery_request, "Return-Receipt-To:", return_address);
    if (r.urgent) h.text += worded_line(item_urgent, "Priority: urgent\n");
    else if (p.internet) h.text += worded_line(item_normal, "Priority: normal\n");
    if (r.extra_headers) {
        r.extra_headers->for_each([&](const std::string& l) {
            // Trailing line ends are taken off before header_text runs, which would turn them into
            // blanks. Breaks inside an entry do become blanks, so each entry makes exactly one
            // header line.
            std::string_view v = l;
            while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
            if (v.find(':') == std::string_view::npos) return;  // not a header line
            h.text += header_text(v) + "\n";
        });
    }
    if (!r.tag_name.empty()) h.line("X-Tagname:", ascii_upper(header_text(r.tag_name)));
    h.line("X-Mailer:", mailer_name);

    std::string body;
    string_sink body_sink(body);
    if (r.flags_word & role_redirect)
        body += worded_line(item_redirected, header_text(r.to_override) + "\n", header_text(r.to_override));
    // Below level 5 there are no MIME headers: the file's content follows the blank line directly,
    // described only by the lines in file_headers.
    if (p.single && level < 5) {
        h.text += "\n";
        return out.write(h.text) && out.write(body) && out.write(single_content);
    }
    if (!r.no_signature && !p.single) {
        std::string sig;
        string_sink sig_sink(sig);
        append_signature(sig_sink, r, p.internet);
        body_raw += sig;
    }
    encoded_text text = encode_text(body_raw, r.eight_bit);
    if (!mime) {
        h.text += "\n";
        return out.write(h.text) && out.write(body) && out.write(text.body);
    }
    std::string text_headers = "Content-Type: text/plain; charset=" + text.charset +
                               "\nContent-Transfer-Encoding: " + text.encoding + "\n";
    if (parts.empty()) {
        h.text += text_headers + "\n";
        return out.write(h.text) && out.write(body) && out.write(text.body);
    }
    std::string boundary;
    for (;;) {
        // The boundary is drawn again until no text to be written holds it at the start of a line.
        // The part headers are searched along with the content.
        boundary = new_boundary();
        bool clash = boundary_in(body, boundary) || boundary_in(text.body, boundary);
        for (const mime_attachment& part : parts) clash = clash || boundary_in(part.text, boundary);
        if (!clash) break;
    }
    // The quotes are required because the boundary contains "=", which may not stand in an
    // unquoted parameter.
    h.text += "Content-Type: multipart/mixed;\n\tboundary=\"" + boundary + "\"\n\n";
    // Text before the first boundary is ignored by MIME readers and seen only by programs that do
    // not know MIME.
    h.text += "This is a multi-part message in MIME format.\n";
    if (p.single) {
        // The attachment is the message's only part.
        if (!out.write(h.text)) return false;
    } else {
        h.text += "\n--" + boundary + "\n" + text_headers + "\n";
        if (!out.write(h.text) || !out.write(body) || !out.write(text.body)) return false;
    }
    for (const mime_attachment& part : parts) {
        // The line end before "--" belongs to the delimiter and not to the content before it, so
        // the content keeps its own last line end.
        if (!out.write("\n--" + boundary + "\n") || !out.write(part.text)) return false;
        if (!part.base64_path.empty()) {
            if (!write_base64(out, part.base64_path)) return false;
        } else if (!part.text.empty() && part.text.back() != '\n' && !out.write("\n")) {
            return false;
        }
    }
    // The two dashes after the boundary mark the end of the last part; without them a reader would
    // take the message as cut short.
    return out.write("\n--" + boundary + "--\n");
}

}  // namespace dm
