/*
 * Converts between bytes and base64 text piece by piece, so that a body or file need not be in
 * memory whole. The decoder tries its fast loops whenever it stands between groups and falls back
 * to one character at a time for white space, padding, stray characters and groups split across
 * calls. The encoder likewise writes whole lines at once when it stands at a line start. Both
 * carry an unfinished group from one feed() to the next, so finish() must follow the last feed().
 * The functions for bodies and files take their alphabet from the resource file and fail without
 * it.
 */
#include "mime/base64.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/coding.h"
#include "platform/fs.h"
#include "startup/resource_file.h"
#include "mime/decoding_source.h"
#include "mime/mime_part.h"

namespace dm {
namespace {

// A group's shifted values fill bits 0 to 23 only, so bit 31 is free as a flag. It survives the OR
// of four or eight lookups, and one test then covers the whole group.
constexpr std::uint32_t not_alphabet = 0x80000000u;

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

base64_table make_standard() {
    base64_table t;
    t.alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    t.value.fill(-1);
    for (int i = 0; i < 64; ++i) t.value[static_cast<unsigned char>(t.alphabet[i])] = static_cast<std::int16_t>(i);
    return t;
}

#if defined(__x86_64__)
// Sixteen-lane decoding of the standard alphabet with AVX2: 32 characters
// become 24 bytes per step, as long as all 32 are in the alphabet (anything
// else, line ends included, is left to the byte-wise loop). The character
// classes come from two nibble lookups; the lanes are then packed from four
// 6-bit values to three bytes. Writes 8 bytes past the 24 it keeps.
__attribute__((target("avx2"))) void decode_avx2(const unsigned char*& p, const unsigned char* end,
                                                 unsigned char*& o) {
    // A character is in the alphabet exactly when its entries in lut_lo (by low nibble) and lut_hi
    // (by high nibble) share no bit. "A" is 0x41: 0x11 and 0x04 share none, so it passes. Bytes
    // from 0x80 up find 0x10 in both tables and are refused.
    const __m256i lut_lo = _mm256_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x13,
                                            0x1A, 0x1B, 0x1B, 0x1B, 0x1A, 0x15, 0x11, 0x11, 0x11, 0x11, 0x11,
                                            0x11, 0x11, 0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A);
    const __m256i lut_hi = _mm256_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08, 0x10, 0x10, 0x10,
                                            0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x01, 0x02, 0x04, 0x08,
                                            0x04, 0x08, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10);
    // What to add to a character to get its value, chosen by high nibble: "A" 65 - 65 = 0, "a" 97
    // - 71 = 26, "0" 48 + 4 = 52, "+" 43 + 19 = 62.
    const __m256i lut_roll = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                              19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i mask_2f = _mm256_set1_epi8(0x2f);
    const __m256i pack_shuffle = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2,
                                                  1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i pack_lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, -1, -1);
    while (end - p >= 32) {
        __m256i str = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        // The shift works on 32-bit units, so a neighbour's bit can arrive in bit 5 and the mask
        // lets it through. That is harmless: the byte shuffle looks only at bits 0 to 3 and bit 7.
        __m256i hi_nibbles = _mm256_and_si256(_mm256_srli_epi32(str, 4), mask_2f);
        __m256i lo_nibbles = _mm256_and_si256(str, mask_2f);
        __m256i lo = _mm256_shuffle_epi8(lut_lo, lo_nibbles);
        __m256i hi = _mm256_shuffle_epi8(lut_hi, hi_nibbles);
        // Leaves p and o at the start of this block, so the byte-wise code sees all 32 characters
        // again and deals with the odd one.
        if (!_mm256_testz_si256(lo, hi)) break;
        __m256i eq_2f = _mm256_cmpeq_epi8(str, mask_2f);
        // "/" shares high nibble 2 with "+" but needs another offset. The compare gives -1 for it,
        // which moves it to entry 1: 47 + 16 = 63.
        __m256i roll = _mm256_shuffle_epi8(lut_roll, _mm256_add_epi8(eq_2f, hi_nibbles));
        str = _mm256_add_epi8(str, roll);
        // Joins neighbours in two steps: a * 64 + b gives 12 bits, then ab * 4096 + cd gives 24
        // bits in each 32-bit unit. The shuffle puts the three bytes in output order and the
        // permute closes the gap between the two 128-bit lanes.
        __m256i merged = _mm256_maddubs_epi16(str, _mm256_set1_epi32(0x01400140));
        __m256i packed = _mm256_madd_epi16(merged, _mm256_set1_epi32(0x00011000));
        packed = _mm256_shuffle_epi8(packed, pack_shuffle);
        packed = _mm256_permutevar8x32_epi32(packed, pack_lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), packed);
        o += 24;
        p += 32;
    }
}

bool cpu_has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}
#endif

}  // namespace

const base64_table& standard_base64() {
    static const base64_table t = make_standard();
    return t;
}

// The values item is read as 128 little-endian 16-bit numbers, hence the 256 bytes it must have at
// least. An alphabet item longer than 64 characters is cut to the first 64.
std::optional<base64_table> base64_tables() {
    auto& rf = resources();
    if (!rf.is_open()) return std::nullopt;
    auto alphabet = rf.read_item(base64_alphabet_item, item_table);
    auto values = rf.read_item(base64_values_item, item_table);
    if (!alphabet || !values || alphabet->size() < 64 || values->size() < 256) return std::nullopt;
    base64_table t;
    t.alphabet = alphabet->substr(0, 64);
    auto b = as_bytes(*values);
    for (std::size_t i = 0; i < 128; ++i) t.value[i] = get_i16le(b, 2 * i);
    return t;
}

// Builds the four shifted tables that let feed() decode a group with four lookups and an OR. Codes
// from 128 up and values above 63 count as outside the alphabet, so no value can spill into its
// neighbour's bits. The vector loop has the standard alphabet built in, so both the alphabet and
// the values must equal it before standard_ allows that loop.
base64_decoder::base64_decoder(const charset_table* table, const base64_table& alphabet)
    : table_(table), standard_(alphabet.alphabet == standard_base64().alphabet &&
                               alphabet.value == standard_base64().value) {
    for (int c = 0; c < 256; ++c) {
        int v = c < 128 ? alphabet.value[static_cast<std::size_t>(c)] : -1;
        if (v > 63) v = -1;
        value_[c] = static_cast<std::int16_t>(v);
        if (v < 0) {
            d0_[c] = d1_[c] = d2_[c] = d3_[c] = not_alphabet;
        } else {
            auto u = static_cast<std::uint32_t>(v);
            d0_[c] = u << 18;
            d1_[c] = u << 12;
            d2_[c] = u << 6;
            d3_[c] = u;
        }
    }
}

// Works only from the given position on, because out may already hold bytes mapped by an earlier
// call, and those must not be mapped twice.
void base64_decoder::map_output(std::string& out, std::size_t from) const {
    if (!table_) return;
    for (std::size_t i = from; i < out.size(); ++i) {
        auto b = static_cast<unsigned char>(out[i]);
        if (b >= 0x80) out[i] = static_cast<char>((*table_)[b - 0x80]);
    }
}

// Appends to out. It is first enlarged to the most this piece can yield, written through o, and
// cut to the real length at the end. The extra group in that size covers one begun in an earlier
// call: three characters held and one new one already give three bytes.
void base64_decoder::feed(std::string_view in, std::string& out) {
    if (state_ == state::padded) {
        offset_ += static_cast<std::int64_t>(in.size());
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* end = p + in.size();
    const auto* begin = p;
    std::size_t start = out.size();
    out.resize(start + (in.size() / 4 + 1) * 3 + 8);  // the vector loop writes 8 bytes ahead
    auto* o = reinterpret_cast<unsigned char*>(out.data()) + start;
    while (p < end) {
        // The fast loops start only between groups, since they know nothing of acc_ and count_.
        // After a line end or stray character the byte-wise code brings the group to its end, and
        // the next round comes back here.
        if (count_ == 0) {
#if defined(__x86_64__)
            if (standard_ && cpu_has_avx2()) decode_avx2(p, end, o);
#endif
            // Whole groups of alphabet characters, the common case; two at a
            // time while there is room.
            while (end - p >= 8) {
                std::uint32_t v = d0_[p[0]] | d1_[p[1]] | d2_[p[2]] | d3_[p[3]];
                std::uint32_t w = d0_[p[4]] | d1_[p[5]] | d2_[p[6]] | d3_[p[7]];
                if ((v | w) & not_alphabet) break;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o[3] = static_cast<unsigned char>(w >> 16);
                o[4] = static_cast<unsigned char>(w >> 8);
                o[5] = static_cast<unsigned char>(w);
                o += 6;
                p += 8;
            }
            while (end - p >= 4) {
                std::uint32_t v = d0_[p[0]] | d1_[p[1]] | d2_[p[2]] | d3_[p[3]];
                if (v & not_alphabet) break;
                o[0] = static_cast<unsigned char>(v >> 16);
                o[1] = static_cast<unsigned char>(v >> 8);
                o[2] = static_cast<unsigned char>(v);
                o += 3;
                p += 4;
            }
            if (p == end) break;
        }
        unsigned char c = *p++;
        if (is_space(c)) continue;
        // acc_ holds 6 bits per character: two make 12, so shifting by 4 leaves the first byte;
        // three make 18, so shifts of 10 and 2 give both. The rest of the piece is not looked at,
        // though offset_ still counts it.
        if (c == '=') {
            // "=" as the third character leaves one byte, as the fourth two.
            if (count_ == 2) {
                *o++ = static_cast<unsigned char>(acc_ >> 4);
            } else if (count_ == 3) {
                *o++ = static_cast<unsigned char>(acc_ >> 10);
                *o++ = static_cast<unsigned char>(acc_ >> 2);
            }
            count_ = 0;
            acc_ = 0;
            state_ = state::padded;
            break;
        }
        int v = value_[c];
        if (v < 0) {
            // p has already moved past the character, hence the - 1. The offset counts from the
            // start of the whole data, not of this piece.
            if (error_offset_ < 0) error_offset_ = offset_ + (p - 1 - begin);
            continue;
        }
        acc_ = (acc_ << 6) | static_cast<std::uint32_t>(v);
        if (++count_ == 4) {
            o[0] = static_cast<unsigned char>(acc_ >> 16);
            o[1] = static_cast<unsigned char>(acc_ >> 8);
            o[2] = static_cast<unsigned char>(acc_);
            o += 3;
            count_ = 0;
            acc_ = 0;
        }
    }
    out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
    map_output(out, start);
    offset_ += static_cast<std::int64_t>(in.size());
}

// A group left open is reported at the offset where the data ended, unless an earlier stray
// character already holds the error. After an "=" count_ is 0, so padded data counts as whole.
bool base64_decoder::finish(std::string& out) {
    bool whole = count_ == 0;
    if (!whole && error_offset_ < 0) error_offset_ = offset_;
    // The whole bytes a last, incomplete group holds are kept.
    std::size_t from = out.size();
    if (count_ == 2) {
        out += static_cast<char>(acc_ >> 4);
    } else if (count_ == 3) {
        out += static_cast<char>(acc_ >> 10);
        out += static_cast<char>(acc_ >> 2);
    }
    map_output(out, from);
    count_ = 0;
    acc_ = 0;
    return whole;
}

// With a boundary, input is read through body, which stops at a line starting with "-", a
// character the standard alphabet lacks. If such a line came, the answer depends on that line
// alone; if the input ran out first, it is the decoder's result.
bool base64_decode(line_reader& in, byte_sink& out, const charset_table* table, std::string_view boundary) {
    auto tables = base64_tables();
    if (!tables) return false;
    // With a boundary, the data ends at the first line that begins with "-".
    lines_until body(in, [](std::string_view line, std::string_view) { return !line.empty() && line[0] == '-'; },
                     boundary);
    base64_source decoded(boundary.empty() ? static_cast<byte_source&>(in) : body, table, *tables);
    copy_source(decoded, out);
    if (body.closed()) return mime_boundary_test(boundary, strip_line_end(body.closing_line())) != 0;
    return decoded.result();
}

base64_encoder::base64_encoder(const base64_table& alphabet) : alphabet_(alphabet.alphabet) {}

void base64_encoder::put(char c, std::string& out) {
    out += c;
    if (++column_ == base64_line_length) {
        out += '\n';
        column_ = 0;
    }
}

void base64_encoder::feed(std::string_view in, std::string& out) {
    out.reserve(out.size() + in.size() * 4 / 3 + in.size() / 54 + 8);
    std::size_t i = 0;
    // Whole lines at once: 54 bytes make 72 characters and a line feed.
    if (pending_count_ == 0 && column_ == 0 && in.size() >= 54) {
        std::size_t lines = in.size() / 54;
        std::size_t at = out.size();
        out.resize(at + lines * 73);
        char* o = out.data() + at;
        const auto* p = reinterpret_cast<const unsigned char*>(in.data());
        const char* a = alphabet_.data();
        for (std::size_t l = 0; l < lines; ++l) {
            for (int g = 0; g < 18; ++g) {
                std::uint32_t v = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
                o[0] = a[v >> 18];
                o[1] = a[(v >> 12) & 63];
                o[2] = a[(v >> 6) & 63];
                o[3] = a[v & 63];
                o += 4;
                p += 3;
            }
            *o++ = '\n';
        }
        i = lines * 54;
    }
    for (char ch : in.substr(i)) {
        pending_[pending_count_++] = static_cast<std::uint8_t>(ch);
        if (pending_count_ < 3) continue;
        std::uint32_t v = (std::uint32_t(pending_[0]) << 16) | (std::uint32_t(pending_[1]) << 8) | pending_[2];
        put(alphabet_[(v >> 18) & 63], out);
        put(alphabet_[(v >> 12) & 63], out);
        put(alphabet_[(v >> 6) & 63], out);
        put(alphabet_[v & 63], out);
        pending_count_ = 0;
    }
}

// One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ==",
// "Ma" becomes "TWE=". If the padding fills the line, put() has already ended it and column_ is 0,
// so no empty line follows. Empty input gives no output.
void base64_encoder::finish(std::string& out) {
    if (pending_count_ > 0) {
        std::uint32_t v = std::uint32_t(pending_[0]) << 16;
        if (pending_count_ > 1) v |= std::uint32_t(pending_[1]) << 8;
        put(alphabet_[(v >> 18) & 63], out);
        put(alphabet_[(v >> 12) & 63], out);
        put(pending_count_ > 1 ? alphabet_[(v >> 6) & 63] : '=', out);
        put('=', out);
        pending_count_ = 0;
    }
    if (column_ > 0) {
        out += '\n';
        column_ = 0;
    }
}

bool base64_encode_file(std::string_view input_path, byte_sink& out) {
    auto tables = base64_tables();
    if (!tables) return false;
    file_range in;
    if (!in.open(input_path)) return false;
    base64_encoder e(*tables);
    std::string enc;
    bool ok = encode_source(in, enc, out, [&](std::string_view piece, std::string& text) { e.feed(piece, text); });
    e.finish(enc);
    if (ok && !out.write(enc)) ok = false;
    // flush() stands before ok so that it runs even after an earlier failure.
    if (auto* f = dynamic_cast<file_sink*>(&out)) ok = f->flush() && ok;
    return ok;
}

}  // namespace dm
