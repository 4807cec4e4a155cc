// Attachment names from strangers: whatever the bytes, the proposed name
// is short, plain, visible and not an option.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "display/safe_file_name.h"
#include "mime/charset.h"

namespace {
void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string out = dm::safe_file_name(in);
    // At most 13 characters; a UTF-8 name's characters take up to 4 bytes.
    check(!out.empty() && out.size() <= 4 * dm::safe_name_length, "length");
    check(dm::is_multibyte_utf8(out) || out.size() <= dm::safe_name_length, "length of a byte name");
    check(out.find_first_of("/\\") == std::string::npos, "no directory part");
    check(out[0] != '.' && out[0] != '-' && out[0] != ' ', "no hidden name, no option");
    for (char c : out) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "no control characters");
    check(out.find('.') == out.rfind('.'), "at most one dot");
    check(out != "." && out != "..", "not a directory name");
    check(dm::safe_file_name(out) == out, "a safe name stays as it is");
    return 0;
}
