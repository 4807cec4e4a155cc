// Shared by the MIME fuzz targets: each decoder is fed the input whole and
// again in pieces cut where the input's first byte says; both must give the
// same output, or the target stops the run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Calls feed(piece) over the input in pieces of 1 to 16 bytes, the sizes
// drawn from the input itself.
template <class Feed>
void in_pieces(std::string_view in, Feed feed) {
    std::size_t i = 0, k = 0;
    while (i < in.size()) {
        std::size_t step = 1 + static_cast<unsigned char>(in[k++ % in.size()]) % 16;
        feed(in.substr(i, step));
        i += step;
    }
}

inline void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

}  // namespace fuzz
