// The 0x1A re-encoding over arbitrary messages: the result never holds a
// 0x1A byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/end_byte_escape.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    dm::escape_end_bytes(text);
    if (text.find('\x1A') != std::string::npos) __builtin_trap();
    return 0;
}
