#include "mime/qp.h"

#include <array>
#include <cstring>

#include "mime/decoding_source.h"
#include "mime/mime_part.h"
#include "platform/byte_words.h"

namespace dm {
namespace {

// The value of each hexadecimal digit, either case; -1 for other bytes.
constexpr std::array<std::int8_t, 256> hex_values = [] {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::int8_t>(c - 'a' + 10);
    return t;
}();

int hex_digit(char c) { return hex_values[static_cast<unsigned char>(c)]; }

// The bytes of v that are '=' (see byte_words.h): the XOR makes them 0,
// and a 0 byte borrows when 1 is taken from it.
std::uint64_t equals_bytes(std::uint64_t v) {
    const std::uint64_t x = v ^ 0x3D3D3D3D3D3D3D3DULL;
    return (x - 0x0101010101010101ULL) & ~x & byte_word_high;
}

}  // namespace

void qp_decoder::feed(std::string_view in, std::string& out) {
    // What comes out is never longer than what goes in, but for an escape
    // left open by the previous piece ("=", one digit or blanks): the
    // output is written through a pointer into room made once.
    const std::size_t start = out.size();
    out.resize(start + in.size() + blanks_.size() + 2);
    char* o = out.data() + start;
    const char* const begin = in.data();
    const char* const end = begin + in.size();
    const char* p = begin;
    auto put_byte = [&](unsigned char b) {
        if (b >= 0x80 && table_) b = (*table_)[b - 0x80];
        *o++ = static_cast<char>(b);
    };
    while (p < end) {
        if (state_ == state::text) {
            // Eight plain bytes at a time (bytes from 0x80 up are plain
            // only without a table): each word is copied out whole and the
            // output moves on by its plain bytes, up to the first "=" (or
            // byte to translate) that the word holds.
            const std::uint64_t high = table_ ? byte_word_high : 0;
            while (end - p >= 8) {
                const std::uint64_t v = load_byte_word(p);
                std::memcpy(o, &v, 8);
                if (const std::uint64_t stop = equals_bytes(v) | (v & high)) {
                    const std::size_t k = first_marked_byte(stop);
                    o += k;
                    p += k;
                    break;
                }
                o += 8;
                p += 8;
            }
            // Then byte by byte up to the next "=" or eight bytes on.
            const char* stop = end - p > 8 ? p + 8 : end;
            while (p < stop && *p != '=') put_byte(static_cast<unsigned char>(*p++));
            if (p == end || *p != '=') continue;
            // "=XX" and soft line breaks whole in this piece are taken here
            // without the states.
            if (end - p > 2) {
                int hi = hex_digit(p[1]), lo = hex_digit(p[2]);
                if (hi >= 0 && lo >= 0) {
                    put_byte(static_cast<unsigned char>(hi * 16 + lo));
                    p += 3;
                    continue;
                }
                if (p[1] == '\r' && p[2] == '\n') {
                    p += 3;
                    continue;
                }
            }
            if (end - p > 1 && p[1] == '\n') {
                p += 2;
                continue;
            }
            state_ = state::equals;
            ++p;
            continue;
        }
        const char c = *p;
        const std::int64_t at = offset_ + (p - begin);
        ++p;
        switch (state_) {
            case state::text: break;
            case state::equals:
                if (c == '\n') state_ = state::text;
                else if (c == '\r') state_ = state::rest_of_line;
                else if (c == ' ' || c == '\t') {
                    blanks_.assign(1, c);
                    state_ = state::blanks_after_equals;
                } else if (hex_digit(c) >= 0) {
                    first_ = c;
                    state_ = state::first_digit;
                } else {
                    // Not an escape: the "=" is kept, the character is text.
                    note_error(at - 1);
                    *o++ = '=';
                    --p;
                    state_ = state::text;
                }
                break;
            case state::blanks_after_equals:
                if (c == ' ' || c == '\t') {
                    blanks_ += c;
                } else if (c == '\n') {
                    state_ = state::text;
                } else if (c == '\r') {
                    state_ = state::rest_of_line;
                } else {
                    // Not a soft break after all: the "=" and the blanks are
                    // kept as they were written.
                    note_error(at - static_cast<std::int64_t>(blanks_.size()) - 1);
                    *o++ = '=';
                    std::memcpy(o, blanks_.data(), blanks_.size());
                    o += blanks_.size();
                    --p;  // the character is text
                    state_ = state::text;
                }
                break;
            case state::first_digit:
                if (int lo = hex_digit(c); lo >= 0) {
                    put_byte(static_cast<unsigned char>(hex_digit(first_) * 16 + lo));
                } else {
                    // "=" and one digit: kept, and the character is text (a
                    // line end, or the "=" of the next escape).
                    note_error(at - 2);
                    *o++ = '=';
                    *o++ = first_;
                    --p;
                }
                state_ = state::text;
                break;
            case state::rest_of_line:
                if (c == '\n') state_ = state::text;
                break;
        }
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    offset_ += static_cast<std::int64_t>(in.size());
}

void qp_decoder::finish(std::string& out) {
    if (state_ == state::first_digit) {
        note_error(offset_ - 2);
        out += '=';
        put(static_cast<unsigned char>(first_), out);
    }
    state_ = state::text;
}

bool qp_decode(line_reader& in, byte_sink& out, const charset_table* table, std::string_view boundary) {
    lines_until body(in,
                     [](std::string_view line, std::string_view b) {
                         return line.size() >= 2 && line[0] == '-' && mime_boundary_test(b, strip_line_end(line)) != 0;
                     },
                     boundary);
    qp_source decoded(boundary.empty() ? static_cast<byte_source&>(in) : body, table);
    copy_source(decoded, out);
    return true;
}

void put_decoded_byte(unsigned char b, byte_sink& out, const charset_table* table) {
    if (b >= 0x80 && table) b = (*table)[b - 0x80];
    out.put(static_cast<char>(b));
}

int table_code(const charset_table& table, unsigned char local) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] == local) return static_cast<int>(0x80 + i);
    return -1;
}

int qp_encode_line(byte_sink& out, std::string_view text, int column, const charset_table* table) {
    std::string buf;
    buf.reserve(text.size() + text.size() / 8 + 16);
    // The table's code of each local character, looked up once.
    std::array<std::int16_t, 128> code;
    code.fill(-1);
    if (table)
        for (std::size_t i = table->size(); i-- > 0;)
            if ((*table)[i] >= 0x80) code[(*table)[i] - 0x80] = static_cast<std::int16_t>(0x80 + i);
    std::size_t k = 0;
    while (k < text.size()) {
        // A run of plain characters up to column 74 goes in one piece.
        std::size_t run = k;
        while (run < text.size() && column + static_cast<int>(run - k) < 74) {
            auto c = static_cast<unsigned char>(text[run]);
            if (c >= 0x80 || c == '=' || c == '\n') break;
            ++run;
        }
        if (run > k) {
            buf.append(text.data() + k, run - k);
            column += static_cast<int>(run - k);
            k = run;
            continue;
        }
        char ch = text[k++];
        auto c = static_cast<unsigned char>(ch);
        if (column >= 74 && c != '\n') {
            buf += "=\n";
            column = 0;
        }
        if (c < 0x80) {
            if (c == '=') {
                buf += "=3D";
                column += 3;
            } else {
                buf += ch;
                column = c == '\n' ? 0 : column + 1;
            }
            continue;
        }
        int found = code[c - 0x80];
        if (found >= 0) {
            static constexpr char digits[] = "0123456789ABCDEF";
            buf += '=';
            buf += digits[(found >> 4) & 15];
            buf += digits[found & 15];
            column += 3;
        } else {
            auto r = char_replacement(c);
            buf += r;
            column += static_cast<int>(r.size());
        }
    }
    out.write(buf);
    return column;
}

int eightbit_encode_line(byte_sink& out, std::string_view text, int column, const charset_table* table) {
    std::string buf;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            buf += ch;
            continue;
        }
        int code = table ? table_code(*table, c) : -1;
        if (code >= 0) buf += static_cast<char>(code);
        else buf += char_replacement(c);
    }
    out.write(buf);
    return 0;
}

}  // namespace dm
