// Tests of eight bytes at a time, for the loops that pass over runs of
// ordinary text (header lines, list texts) much faster than byte by byte.
// Each answers a mask with the high bit set in the bytes that stop the
// run; the lowest such byte is exactly the first one that stops it (a
// borrow only runs upward), so __builtin_ctzll(mask) / 8 is its position.
//
// Failures: none.
#pragma once

#include <cstdint>
#include <cstring>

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

}  // namespace dm
