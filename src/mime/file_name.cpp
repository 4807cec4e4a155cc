/*
 * Keeps the last component of a stored path, drops control bytes, trims the ends and then limits
 * the length.
 */
#include "mime/file_name.h"

namespace dm {

std::string plain_base_name(std::string_view stored) {
    auto sep = stored.find_last_of("/\\:");
    if (sep != std::string_view::npos) stored = stored.substr(sep + 1);
    std::string out;
    for (char c : stored) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        out += c;
    }
    std::size_t b = out.find_first_not_of(" .");
    // Names such as ".." or "" have nothing left after trimming.
    if (b == std::string::npos) return unnamed_file;
    std::size_t e = out.find_last_not_of(" .");
    out = out.substr(b, e - b + 1);
    if (out.size() > max_stored_name) out.resize(max_stored_name);
    return out;
}

}  // namespace dm
