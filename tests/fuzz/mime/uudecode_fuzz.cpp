// Uudecoding, whole and in pieces.
#include "fuzz_split.h"
#include "mime/uuencode.h"

// Compares a decoder fed in one call with one fed in small pieces, on output and finish result,
// then bounds the output by the input's length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::string whole, pieces;
    dm::uudecoder a, b;
    a.feed(text, whole);
    auto ra = a.finish(whole);
    fuzz::in_pieces(text, [&](std::string_view p) { b.feed(p, pieces); });
    auto rb = b.finish(pieces);
    fuzz::check(whole == pieces && ra == rb, "same output whole and in pieces");
    fuzz::check(whole.size() <= text.size(), "at most one byte per character");
    return 0;
}
