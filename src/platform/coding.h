// Byte-order work for every stored record. All records are little-endian
// and written field by field at explicit offsets; nothing is memcpy'd from
// a struct. Text fields are NUL-padded to their width and read up to the
// first NUL or the width, whichever comes first.
//
// Failures: decoders answer false for a short field; the caller reports it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace dm {

inline void put_u8(std::span<std::uint8_t> b, std::size_t off, std::uint8_t v) { b[off] = v; }

inline void put_u16le(std::span<std::uint8_t> b, std::size_t off, std::uint16_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Written out byte by byte so that the compiler makes one load or store of
// them.
inline void put_u32le(std::span<std::uint8_t> b, std::size_t off, std::uint32_t v) {
    b[off] = static_cast<std::uint8_t>(v);
    b[off + 1] = static_cast<std::uint8_t>(v >> 8);
    b[off + 2] = static_cast<std::uint8_t>(v >> 16);
    b[off + 3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint8_t get_u8(std::span<const std::uint8_t> b, std::size_t off) { return b[off]; }

inline std::uint16_t get_u16le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

inline std::uint32_t get_u32le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::uint32_t>(b[off]) | static_cast<std::uint32_t>(b[off + 1]) << 8 |
           static_cast<std::uint32_t>(b[off + 2]) << 16 | static_cast<std::uint32_t>(b[off + 3]) << 24;
}

inline std::int16_t get_i16le(std::span<const std::uint8_t> b, std::size_t off) {
    return static_cast<std::int16_t>(get_u16le(b, off));
}

// Writes text into a field of `width` bytes, NUL-padded. Text longer than
// width - 1 is cut so that the field always holds a terminating NUL; callers
// that must not cut check text_fits() first and report.
inline void put_text(std::span<std::uint8_t> b, std::size_t off, std::string_view text,
                     std::size_t width) {
    std::size_t n = text.size() < width ? text.size() : (width ? width - 1 : 0);
    std::memset(b.data() + off, 0, width);
    std::memcpy(b.data() + off, text.data(), n);
}

[[nodiscard]] inline bool text_fits(std::string_view text, std::size_t width) { return text.size() < width; }

// Reads a NUL-padded field: up to the first NUL or the field's width.
inline std::string get_text(std::span<const std::uint8_t> b, std::size_t off, std::size_t width) {
    const auto* p = b.data() + off;
    std::size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

inline std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace dm
