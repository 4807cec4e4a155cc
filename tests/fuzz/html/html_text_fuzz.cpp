// HTML shown as text, whole and in pieces: both give the same text, which
// has no line ending in a blank or a tab, no empty first line, never two empty lines
// in a row, and stays valid UTF-8 when the document was.
#include <string>

#include "fuzz_split.h"
#include "mime/html_text.h"

namespace {

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    std::string whole, pieces;
    dm::html_text a, b;
    a.feed(text, whole);
    a.finish(whole);
    fuzz::in_pieces(text, [&](std::string_view p) { b.feed(p, pieces); });
    b.finish(pieces);
    fuzz::check(whole == pieces, "same text whole and in pieces");
    fuzz::check(a.links().size() <= dm::max_html_links, "links within their limit");

    fuzz::check(whole.empty() || whole.back() == '\n', "every line ended");
    fuzz::check(whole.empty() || whole[0] != '\n', "no empty first line");
    fuzz::check(whole.find("\n\n\n") == std::string::npos, "never two empty lines in a row");
    fuzz::check(whole.find(" \n") == std::string::npos && whole.find("\t\n") == std::string::npos,
                "no line ends with a blank or a tab");
    if (valid_utf8(text)) fuzz::check(valid_utf8(whole), "valid UTF-8 stays valid");
    return 0;
}
