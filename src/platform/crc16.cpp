#include "platform/crc16.h"

#include <array>

namespace dm {
namespace {

// The register's change for each value of its top byte, so that a byte is
// shifted in at once rather than bit by bit (the BinHex coder runs this over
// whole attachments).
constexpr std::array<std::uint16_t, 256> make_table() {
    std::array<std::uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        std::uint16_t crc = static_cast<std::uint16_t>(v << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                 : static_cast<std::uint16_t>(crc << 1);
        t[static_cast<std::size_t>(v)] = crc;
    }
    return t;
}
constexpr auto table = make_table();

}  // namespace

std::uint16_t crc16_update(std::uint16_t crc, const void* data, std::size_t n) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ table[((crc >> 8) ^ p[i]) & 0xFF]);
    return crc;
}

}  // namespace dm
