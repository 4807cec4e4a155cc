/*
 * Reads and rewrites sectioned text files and converts the value forms they hold. Reader and
 * rewriter both walk a byte string line by line: the reader hands each key and its unquoted value
 * to a handler, while the rewriter asks a writer at each header whether it supplies that section,
 * then saves the result through a temporary file. ini_quote and ini_unquote have to stay a
 * matching pair, since one reads back what the other wrote. read_trusted_file checks owner and
 * mode before it gives out a file's contents.
 */
#include "startup/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/resource_file.h"

namespace dm {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Walks the lines of a file's bytes: each line without its line end (LF or
// CR LF). A last line without a line end counts.
class line_walker {
public:
    explicit line_walker(std::string_view bytes) : rest_(bytes) {}
    bool next(std::string_view& line) {
        if (rest_.empty()) return false;
        std::size_t nl = rest_.find('\n');
        if (nl == std::string_view::npos) {
            line = rest_;
            // Emptying the rest makes the next call answer false. Bytes that end in LF leave
            // nothing over either, so no extra empty line is reported at the end.
            rest_ = {};
        } else {
            line = rest_.substr(0, nl);
            rest_.remove_prefix(nl + 1);
        }
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

private:
    std::string_view rest_;
};

// A line as the reader sees it: its text up to a NUL, at most 255
// characters.
std::string_view reader_line(std::string_view line) {
    std::size_t nul = line.find('\0');
    if (nul != std::string_view::npos) line = line.substr(0, nul);
    if (line.size() > ini_line_limit) line = line.substr(0, ini_line_limit);
    return line;
}

bool is_header(std::string_view line) {
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

std::string unescape(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == s.size()) break;  // a lone backslash at the end
        c = s[i];
        switch (c) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 'e': out += '\x1b'; break;
            case 'f': out += '\f'; break;
            case 'h': out += '\b'; break;
            case 't': out += '\t'; break;
            default:
                if (is_digit(c)) {
                    // All the digits that follow are taken and only the low 8 bits kept: "\300"
                    // goes 3, 30, 300 and ends as 44, a comma.
                    unsigned code = 0;
                    while (i < s.size() && is_digit(s[i])) code = (code * 10 + unsigned(s[i++] - '0')) & 0xFF;
                    // The digit loop stops one past the last digit; stepping back lets the outer
                    // loop's increment land on the next unread character.
                    --i;
                    if (code == 0) return out;  // a NUL ends the text
                    out += static_cast<char>(code);
                } else {
                    out += c;  // backslash, quote or any other character
                }
        }
    }
    return out;
}

std::string to_crlf(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A CR is added only where none stands before the LF, so text that already has CR LF ends
        // is not doubled.
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

bool trusted_owner(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

}  // namespace

bool read_section(std::string_view bytes, std::string_view section, const section_handler& handler) {
    line_walker lines(bytes);
    std::string_view raw;
    bool found = false;
    while (lines.next(raw)) {
        std::string_view line = reader_line(raw);
        if (!found) {
            // Leading blanks are not skipped while searching, so the header has to start in the
            // first column. Once inside the section they are skipped, and an indented "[" ends it.
            found = is_header(line) && iequals(line, section);
            continue;
        }
        while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() == '#' || line.front() == '*' || line.front() == ';') continue;
        if (line.front() == '[') break;
        // Only the first "=" splits the line: "a=b=c" gives the key "a" and the value "b=c".
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = line.substr(0, eq);
        while (!key.empty() && is_blank(key.back())) key.remove_suffix(1);
        std::string_view value = line.substr(eq + 1);
        while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
        // Trimming comes before unquoting, so blanks inside the quotes survive and only those
        // outside them are lost.
        value = trim_right(value);
        handler(key, ini_unquote(value));
    }
    return found;
}

bool read_section_file(std::string_view path, std::string_view section, const section_handler& handler) {
    auto bytes = read_file(path);
    return bytes && read_section(*bytes, section, handler);
}

// The writer is called once for each header found and once more with nullopt, so it has to
// remember which sections it has already written or the last call would add them again. With old
// contents given, a failure to open or write answers 2 and a failed commit 3; without them every
// failure is 1.
int rewrite_sections_from(std::string_view path, std::optional<std::string_view> old,
                          const section_writer& writer, unsigned mode) {
    std::string out;
    std::string piece;
    if (old) {
        line_walker lines(*old);
        std::string_view line;
        bool skipping = false;
        // Lines are taken at full length here, not through reader_line, so text past the reader's
        // limit is kept in the sections that are copied.
        while (lines.next(line)) {
            if (!line.empty() && line.front() == '[') {
                // Any line starting with "[" stops the dropping, even one without "]", which is
                // then copied as plain text. This agrees with read_section, where such a line also
                // ends the section.
                skipping = false;
                if (line.find(']') != std::string_view::npos) {
                    std::string_view header = trim_right(line);
                    piece.clear();
                    // What the writer appends counts only when it answers true; otherwise piece is
                    // thrown away and the old header and its lines are kept.
                    if (writer(piece, header)) {
                        out += to_crlf(piece);
                        skipping = true;
                    } else {
                        out.append(header);
                        out += "\r\n";
                    }
                    continue;
                }
            }
            if (skipping) continue;
            out.append(line);
            out += "\r\n";
        }
    }
    piece.clear();
    writer(piece, std::nullopt);
    out += to_crlf(piece);

    atomic_file f;
    if (!f.open(path, mode)) return old ? 2 : 1;
    if (!f.write(out)) return old ? 2 : 1;
    if (!f.commit()) return old ? 3 : 1;
    return 0;
}

int rewrite_sections(std::string_view path, const section_writer& writer, unsigned mode) {
    auto old = read_file(path);
    if (!old && file_exists(path)) return 2;  // there but unreadable: leave it alone
    if (!old) return rewrite_sections_from(path, std::nullopt, writer, mode);
    return rewrite_sections_from(path, std::string_view(*old), writer, mode);
}

std::string ini_unquote(std::string_view value) {
    if (value.empty() || value.front() != '"') return std::string(value);
    value.remove_prefix(1);
    if (!value.empty()) value.remove_suffix(1);
    return unescape(value);
}

std::string ini_quote(std::string_view text, bool force) {
    bool needed = force;
    // These are the cases a plain value would not survive: the reader trims blanks at both ends
    // and takes a leading quote as the start of a quoted value.
    if (!text.empty() &&
        (text.front() == '"' || is_blank(text.front()) || is_space(text.back())))
        needed = true;
    // The cast keeps bytes from 0x80 up out of this test; as a signed char they would be negative
    // and count as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20) needed = true;
    if (!needed) return std::string(text);

    std::string out = "\"";
    bool after_code = false;  // the last escape was "\DIGITS": a digit must not follow bare
    for (char c : text) {
        bool code = false;
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\x1b': out += "\\e"; break;
            case '\f': out += "\\f"; break;
            case '\b': out += "\\h"; break;
            case '\t': out += "\\t"; break;
            default:
                // A digit right after a numeric escape is escaped too, because unescape takes
                // every digit it meets. Character 1 followed by "5" is written "\1\53" and reads
                // back as 1 and 53, the code of "5"; a bare "5" would give "\15", a single
                // character.
                if (static_cast<unsigned char>(c) < 0x20 || (after_code && is_digit(c))) {
                    out += '\\';
                    out += std::to_string(static_cast<unsigned char>(c));
                    code = true;
                } else {
                    out += c;
                }
        }
        after_code = code;
    }
    out += '"';
    return out;
}

std::int32_t ini_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && is_space(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    long long v = 0;
    while (i < s.size() && is_digit(s[i])) {
        // Once v passes 2147483648 further digits are read but not added, so v cannot overflow and
        // is still large enough to be held at the limit. "-2147483648" comes through exactly, as
        // its digits reach that bound without passing it.
        if (v <= 0x80000000LL) v = v * 10 + (s[i] - '0');
        ++i;
    }
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// Numbers fill the result from the left whatever empty fields lie between them: "5,,7" with a
// count of 3 gives 5, 7, 0. A field without leading digits still takes a place, as 0.
std::vector<std::int32_t> ini_numbers(std::string_view s, std::size_t count, std::string_view separators) {
    std::vector<std::int32_t> out(count, 0);
    std::size_t n = 0, i = 0;
    while (n < count && i < s.size()) {
        while (i < s.size() && separators.find(s[i]) != std::string_view::npos) ++i;
        if (i == s.size()) break;
        std::size_t end = i;
        while (end < s.size() && separators.find(s[end]) == std::string_view::npos) ++end;
        out[n++] = ini_number(s.substr(i, end - i));
        i = end;
    }
    return out;
}

std::vector<ini_key> parse_key_table(std::string_view bytes) {
    std::vector<ini_key> out;
    auto b = as_bytes(bytes);
    // A piece at the end shorter than an entry is ignored. An entry with an empty name is passed
    // over and does not end the table.
    for (std::size_t off = 0; off + ini_key_entry_size <= b.size(); off += ini_key_entry_size) {
        ini_key k{get_text(b, off, 50), get_u16le(b, off + 50)};
        if (!k.name.empty()) out.push_back(std::move(k));
    }
    return out;
}

std::optional<std::vector<ini_key>> load_key_table(int item) {
    auto bytes = resources().read_item(item, item_key_table);
    if (!bytes) return std::nullopt;
    return parse_key_table(*bytes);
}

// With duplicate names the first entry in table order wins.
int find_key(const std::vector<ini_key>& table, std::string_view key) {
    for (const auto& k : table)
        if (iequals(k.name, key)) return k.field;
    return -1;
}

// The path is checked first by itself and then again through the opened descriptor. out is changed
// only when the answer is trusted, so callers have to look at the result before using it.
file_trust read_trusted_file(std::string_view path, std::string& out) {
    std::string p(path);
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return errno == ENOENT ? file_trust::missing : file_trust::unreadable;
    if (!trusted_owner(st)) return file_trust::untrusted;
    bool link = S_ISLNK(st.st_mode);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. O_NOFOLLOW is left out
    // only when lstat saw a link, so a link that takes the place of a plain file in between makes
    // the open fail.
    unique_fd fd = open_fd(p, O_RDONLY | O_NONBLOCK | (link ? 0 : O_NOFOLLOW));
    // ENOENT here also covers a link whose target does not exist, which counts as missing.
    if (!fd) return errno == ENOENT ? file_trust::missing : file_trust::unreadable;
    struct stat fs{};
    // fstat describes the file that is really open, whatever the path names by now; for a link
    // this is the target, whose owner and mode are checked here.
    if (::fstat(fd.get(), &fs) != 0 || !S_ISREG(fs.st_mode)) return file_trust::unreadable;
    if (!trusted_owner(fs) || (fs.st_mode & (S_IWGRP | S_IWOTH))) return file_trust::untrusted;
    auto bytes = read_all(fd.get());
    if (!bytes) return file_trust::unreadable;
    out = std::move(*bytes);
    return file_trust::trusted;
}

}  // namespace dm
