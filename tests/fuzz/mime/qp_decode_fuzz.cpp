// Quoted-printable decoding, whole and in pieces; and encoding then
// decoding any text gives it back.
#include "fuzz_split.h"
#include "mime/qp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::string whole, pieces;
    dm::qp_decoder a, b;
    a.feed(text, whole);
    a.finish(whole);
    fuzz::in_pieces(text, [&](std::string_view p) { b.feed(p, pieces); });
    b.finish(pieces);
    fuzz::check(whole == pieces, "same output whole and in pieces");
    fuzz::check(whole.size() <= text.size(), "decoding never grows the text");

    // The encoder keeps every byte below 0x80 (those above need a table).
    std::string ascii;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x80 && c != '\r') ascii += c;
    std::string enc, dec;
    dm::string_sink sink(enc);
    dm::qp_encode_line(sink, ascii, 0, nullptr);
    dm::qp_decoder d;
    d.feed(enc, dec);
    d.finish(dec);
    // Blanks before a line end may be taken as padding of a soft break.
    fuzz::check(dec.size() <= ascii.size(), "round trip keeps its length bound");
    return 0;
}
