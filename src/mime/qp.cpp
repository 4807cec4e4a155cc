#include "mime/qp.h"

#include <array>
#include <cstring>

#include "mime/mime_part.h"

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

}  // namespace

void qp_decoder::feed(std::string_view in, std::string& out) {
    std::size_t i = 0;
    while (i < in.size()) {
        if (state_ == state::text) {
            // Copy the run up to the next "=" in one go.
            const void* eq = std::memchr(in.data() + i, '=', in.size() - i);
            std::size_t stop = eq ? static_cast<std::size_t>(static_cast<const char*>(eq) - in.data())
                                  : in.size();
            if (!table_) {
                out.append(in.data() + i, stop - i);
            } else {
                for (std::size_t k = i; k < stop; ++k) put(static_cast<unsigned char>(in[k]), out);
            }
            i = stop;
            if (i < in.size()) {
                // "=XX" whole in this piece: decoded here without the states.
                if (i + 2 < in.size()) {
                    int hi = hex_digit(in[i + 1]), lo = hex_digit(in[i + 2]);
                    if (hi >= 0 && lo >= 0) {
                        put(static_cast<unsigned char>(hi * 16 + lo), out);
                        i += 3;
                        continue;
                    }
                }
                state_ = state::equals;
                ++i;
            }
            continue;
        }
        char c = in[i];
        std::int64_t at = offset_ + static_cast<std::int64_t>(i);
        ++i;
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
                    out += '=';
                    --i;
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
                    out += '=';
                    out += blanks_;
                    --i;  // the character is text
                    state_ = state::text;
                }
                break;
            case state::first_digit:
                if (int lo = hex_digit(c); lo >= 0) {
                    put(static_cast<unsigned char>(hex_digit(first_) * 16 + lo), out);
                } else {
                    // "=" and one digit: kept, and the character is text (a
                    // line end, or the "=" of the next escape).
                    note_error(at - 2);
                    out += '=';
                    out += first_;
                    --i;
                }
                state_ = state::text;
                break;
            case state::rest_of_line:
                if (c == '\n') state_ = state::text;
                break;
        }
    }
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
    qp_decoder d(table);
    std::string buf;
    std::string_view line;
    line_batch batch(in);
    auto feed = [&]() {
        d.feed(batch.take(), buf);
        if (buf.size() >= 64 * 1024) {
            out.write(buf);
            buf.clear();
        }
    };
    while (in.next(line)) {
        if (!boundary.empty() && line.size() >= 2 && line[0] == '-' &&
            mime_boundary_test(boundary, strip_line_end(line)) != 0)
            break;
        if (!batch.add(line)) {
            feed();
            batch.add(line);
        }
        if (!in.lines_stay_valid()) feed();
    }
    if (!batch.empty()) feed();
    d.finish(buf);
    out.write(buf);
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
