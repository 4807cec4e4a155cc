// BinHex decoding, whole and in pieces, with the header-only decoder
// agreeing on the header.
#include "fuzz_split.h"
#include "mime/binhex.h"

// Three decoders read the same input: one whole, one in pieces and one built header-only, whose
// output string must stay empty. The results of the first two finish calls must match as well as
// their output.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::string whole, pieces, none;
    dm::binhex_decoder a, b, h(true);
    a.feed(text, whole);
    auto ra = a.finish();
    fuzz::in_pieces(text, [&](std::string_view p) { b.feed(p, pieces); });
    auto rb = b.finish();
    fuzz::check(whole == pieces && ra == rb, "same output whole and in pieces");
    h.feed(text, none);
    h.finish();
    fuzz::check(none.empty(), "the header-only decoder writes nothing");
    if (a.have_header()) fuzz::check(h.header().name == a.header().name, "same header");
    // Checked even when no header was found, so data_length has to bound the output then too.
    fuzz::check(whole.size() <= a.header().data_length, "never more than the data fork");
    return 0;
}
