// Base64 decoding, whole and in pieces; encoding the input and decoding it
// gives it back.
#include "fuzz_split.h"
#include "mime/base64.h"

// Runs the input through one decoder in a single call and a second in small pieces, comparing
// output and finish results, so state carried between calls is exercised. The encoder's output
// then goes through a fresh decoder.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::string whole, pieces;
    dm::base64_decoder a, b;
    a.feed(text, whole);
    bool wa = a.finish(whole);
    fuzz::in_pieces(text, [&](std::string_view p) { b.feed(p, pieces); });
    bool wb = b.finish(pieces);
    fuzz::check(whole == pieces && wa == wb, "same output whole and in pieces");

    dm::base64_encoder e;
    std::string enc, dec;
    e.feed(text, enc);
    e.finish(enc);
    dm::base64_decoder d;
    d.feed(enc, dec);
    // finish is handed dec as well, so it runs before dec is compared.
    fuzz::check(d.finish(dec), "an encoding ends between groups");
    fuzz::check(dec == text, "round trip");
    return 0;
}
