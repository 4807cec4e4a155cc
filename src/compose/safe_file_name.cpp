/*
 * Reduces a file name from elsewhere to a short name with one dot, no path, and no control
 * characters or direction marks. The order of the steps matters: the path goes first, unwanted
 * characters are dropped before the length is cut, and the device name check comes last because
 * the earlier steps can themselves produce such a name.
 */
#include "compose/safe_file_name.h"

#include <array>

#include "platform/fs.h"

namespace dm {
namespace {

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Length of a UTF-8 direction mark or embedding at p (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069), or 0.
std::size_t direction_mark(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // Each length test stands before the bytes it covers are read. A sequence cut off by the end
    // of the name gives 0 and is treated as ordinary characters.
    if (i + 1 < s.size() && at(0) == 0xD8 && at(1) == 0x9C) return 2;
    if (i + 2 >= s.size() || at(0) != 0xE2) return 0;
    unsigned b1 = at(1), b2 = at(2);
    if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return 3;
    if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 3;
    return 0;
}

bool is_device_name(std::string_view name) {
    // Only the part before the first dot counts, so "con.txt" and "NUL .txt" are both device
    // names.
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    static constexpr std::array<const char*, 4> fixed = {"CON", "PRN", "AUX", "NUL"};
    for (const char* f : fixed)
        if (iequals(base, f)) return true;
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9' &&
        (iequals(base.substr(0, 3), "COM") || iequals(base.substr(0, 3), "LPT")))
        return true;
    return false;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
    auto sep = name.find_last_of("/\\");
    if (sep != std::string_view::npos) name = name.substr(sep + 1);

    std::string clean;
    // The bound on clean limits the work on a very long name, while leaving more than the final
    // cut needs.
    for (std::size_t i = 0; i < name.size() && clean.size() < 4 * safe_name_length;) {
        if (std::size_t n = direction_mark(name, i)) {
            i += n;
            continue;
        }
        auto c = static_cast<unsigned char>(name[i++]);
        if (is_control(c)) continue;
        // Leading dots would hide the file, leading dashes make it an option.
        if (clean.empty() && (c == '.' || c == '-' || c == ' ')) continue;
        clean += static_cast<char>(c);
    }
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();

    std::string out = clean.substr(0, safe_name_length);
    bool dot_kept = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        char& c = out[i];
        switch (c) {
            case '*': case '"': case '|': case ';': case ':': case ',':
            case '<': case '>': case '?': case '\\': case '/':
                c = '_';
                break;
            case '.':
                // Only the first dot among the first nine characters stays: "a.b.c" becomes
                // "a.b_c".
                if (!dot_kept && i < 9)
                    dot_kept = true;
                else
                    c = '_';
                break;
            default: break;
        }
    }
    // The ninth character is overwritten, not moved along: "abcdefghij" becomes "abcdefgh.j".
    if (!dot_kept && out.size() > 8) out[8] = '.';
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // Reached by names such as "..." or "dir/", of which nothing is left.
    if (out.empty()) return "UNNAMED";
    if (is_device_name(out)) {
        // "con.txt" becomes "_con.txt"; the cut afterwards keeps the added character from
        // exceeding the limit.
        out.insert(out.begin(), '_');
        if (out.size() > safe_name_length) out.resize(safe_name_length);
    }
    return out;
}

}  // namespace dm
