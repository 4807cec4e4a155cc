#include "display/safe_file_name.h"

#include <algorithm>
#include <array>
#include <vector>

#include "mime/charset.h"
#include "platform/fs.h"

namespace dm {
namespace {

// Only this much of a name is looked at; the result keeps far less.
constexpr std::size_t max_considered = 4096;

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Length of a UTF-8 direction mark or embedding at p (U+061C, U+200E,
// U+200F, U+202A-U+202E, U+2066-U+2069), or 0.
std::size_t direction_mark(std::string_view s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    if (i + 1 < s.size() && at(0) == 0xD8 && at(1) == 0x9C) return 2;
    if (i + 2 >= s.size() || at(0) != 0xE2) return 0;
    unsigned b1 = at(1), b2 = at(2);
    if (b1 == 0x80 && (b2 == 0x8E || b2 == 0x8F || (b2 >= 0xAA && b2 <= 0xAE))) return 3;
    if (b1 == 0x81 && b2 >= 0xA6 && b2 <= 0xA9) return 3;
    return 0;
}

bool is_device_name(std::string_view name) {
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

// The characters of a name: its UTF-8 sequences when it was sent in
// UTF-8, else its bytes (a single-byte set).
std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    bool utf8 = is_multibyte_utf8(s);
    for (std::size_t i = 0; i < s.size();) {
        std::size_t n = utf8 ? std::max<std::size_t>(utf8_sequence_at(s, i), 1) : 1;
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

std::string safe_file_name(std::string_view name) {
    auto sep = name.find_last_of("/\\");
    if (sep != std::string_view::npos) name = name.substr(sep + 1);

    // Control characters go first, then the direction marks, again and
    // again, since taking one out may join the bytes around it into another.
    std::string clean;
    for (char ch : name.substr(0, max_considered))
        if (!is_control(static_cast<unsigned char>(ch))) clean += ch;
    for (bool again = true; again;) {
        again = false;
        std::string t;
        for (std::size_t i = 0; i < clean.size();) {
            if (std::size_t n = direction_mark(clean, i)) {
                i += n;
                again = true;
                continue;
            }
            t += clean[i++];
        }
        clean.swap(t);
    }
    // Leading dots would hide the file, leading dashes make it an option.
    std::size_t b = clean.find_first_not_of(".- ");
    clean.erase(0, b == std::string::npos ? clean.size() : b);
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    if (clean.empty()) return "UNNAMED";
    // A device name of DOS would not be a file on a shared DOS disk.
    if (is_device_name(clean)) clean = "_" + clean;

    // Lengths and places count characters: a name sent in UTF-8 is cut
    // between its characters, never inside one.
    std::vector<std::string> chars = characters(clean);
    if (chars.size() > safe_name_length) chars.resize(safe_name_length);
    bool dot_kept = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].size() != 1) continue;
        char& c = chars[i][0];
        switch (c) {
            case '*': case '"': case '|': case ';': case ':': case ',':
            case '<': case '>': case '?': case '\\': case '/':
                c = '_';
                break;
            case '.':
                if (!dot_kept && i < 9)
                    dot_kept = true;
                else
                    c = '_';
                break;
            default: break;
        }
    }
    if (!dot_kept && chars.size() > 8) chars[8].assign(1, '.');
    std::string out;
    for (const auto& c : chars) out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (out.empty()) return "UNNAMED";
    // Cutting may leave a device name ("nul" and blanks before the dot):
    // its first character goes, so that nothing moves.
    if (is_device_name(out)) out[0] = '_';
    return out;
}

}  // namespace dm
