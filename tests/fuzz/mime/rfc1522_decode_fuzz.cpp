// Encoded words in a header line: local and UTF-8 output, whole and in
// pieces; and encoding then decoding a name gives it back.
#include "fuzz_split.h"
#include "mime/oem.h"
#include "mime/rfc1522.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    for (auto target : {dm::text_target::ansi, dm::text_target::utf8}) {
        dm::rfc1522_decoder whole(target), pieces(target);
        whole.feed(text);
        whole.finish();
        fuzz::in_pieces(text, [&](std::string_view p) { pieces.feed(p); });
        pieces.finish();
        fuzz::check(whole.text() == pieces.text(), "same text whole and in pieces");
        fuzz::check(whole.decoded() == pieces.decoded(), "same answer whole and in pieces");
    }
    std::string out;
    dm::rfc1522_decode(out, text);
    // A name in OEM characters, encoded and decoded again, comes back.
    std::string name(text.substr(0, 60));
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    std::string enc, back;
    if (dm::rfc1522_encode(enc, name, "UTF-8")) {
        fuzz::check(dm::rfc1522_decode(back, enc), "an encoded name decodes");
        std::string expect = name;
        dm::oem_to_ansi(expect);
        dm::ansi_to_oem(expect);
        fuzz::check(back == expect, "the name comes back");
    }
    return 0;
}
