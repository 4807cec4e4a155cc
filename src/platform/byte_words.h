// Tests of eight bytes at a time, for the loops that pass over runs of
// ordinary text (header lines, list texts) much faster than byte by byte.
// Each answers a mask with the high bit set in the bytes that stop the
// run; the lowest such byte is exactly the first one that stops it (a
// borrow only runs upward), so __builtin_ctzll(mask) / 8 is its position.
//
// Failures: none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dm {

constexpr std::uint64_t byte_word_high = 0x8080808080808080ULL;
constexpr std::uint64_t byte_word_blanks = 0x2020202020202020ULL;

// Eight bytes from p (which must be readable), in memory order.
inline std::uint64_t load_byte_word(const void* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Bytes below 0x20: control characters, line ends and NUL.
inline std::uint64_t below_blank_bytes(std::uint64_t w) { return (w - byte_word_blanks) & ~w & byte_word_high; }

// Bytes below 0x20 or from 0x80 up: anything but printable ASCII (and DEL).
inline std::uint64_t not_plain_ascii_bytes(std::uint64_t w) {
    return (w | ((w - byte_word_blanks) & ~w)) & byte_word_high;
}

// Position of the first byte a non-zero mask marks.
inline std::size_t first_marked_byte(std::uint64_t mask) {
    return static_cast<std::size_t>(__builtin_ctzll(mask)) / 8;
}

// The first byte c among the n bytes at p, or nullptr: memchr for the
// short runs of a line (a message's first body lines are looked at one by
// one), without the cost of a call for each; sixteen bytes at a time where
// the processor has SSE2, as every x86-64 does.
inline const char* find_byte_in_line(const char* p, std::size_t n, char c) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        if (const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)))
            return p + i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
    }
#endif
    for (; i < n; ++i)
        if (p[i] == c) return p + i;
    return nullptr;
}

}  // namespace dm
