// The 16-bit CRC of BinHex 4.0 (CCITT polynomial 0x1021, no reflection),
// used by the BinHex coder and by the settings change detector.
//
// Failures: none; nothing here reads, writes or fails.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dm {

// Continues a CRC over `n` bytes; start with 0.
std::uint16_t crc16_update(std::uint16_t crc, const void* data, std::size_t n);

}  // namespace dm
