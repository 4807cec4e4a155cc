// Tokens and parameters of header values: every call moves forward, so a
// value is read in linear time whatever it holds.
#include "fuzz_split.h"
#include "mime/mime_part.h"

// Walks the input twice from offset 0, first by parameters and then by tokens, each call starting
// at the offset the last one returned. A result of zero or less ends a walk.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size);
    // The low three bits of the first byte choose the flags, so 'a' (0x61) gives 1; empty input
    // has no first byte and gives 0.
    int flags = size ? static_cast<unsigned char>(text[0]) & 7 : 0;
    std::string name, value;
    long at = 0;
    for (int first = 1;; first = 0) {
        // Only the first call carries mime_param_first; later ones keep just the low two flag
        // bits.
        long next = dm::mime_param(text, static_cast<std::size_t>(at), name, value, "=", "\r\n;",
                                   first ? (flags | dm::mime_param_first) : (flags & 3));
        if (next <= 0) break;
        fuzz::check(next > at, "a parameter moves forward");
        fuzz::check(static_cast<std::size_t>(next) <= text.size(), "inside the text");
        at = next;
    }
    std::string token;
    for (long pos = 0;;) {
        long next = dm::mime_token(text, " =/;\t", token, static_cast<std::size_t>(pos));
        if (next <= 0) break;
        fuzz::check(next > pos, "a token moves forward");
        pos = next;
    }
    dm::mime_boundary_test(text.substr(0, text.size() / 2), text.substr(text.size() / 2));
    return 0;
}
