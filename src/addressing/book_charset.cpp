/*
 * Converts book texts between OEM and UTF-8, reaching OEM in two steps, through ANSI, so a
 * character has to pass both sets, while the way back maps each high byte directly to Unicode.
 */
#include "addressing/book_charset.h"

#include "mime/charset.h"
#include "mime/oem.h"

namespace dm {

std::string oem_from_utf8(std::string_view s) {
    std::string ansi;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        std::size_t n = utf8_sequence_at(s, i);
        if (n == 0) {
            // An ASCII byte, or a stray one: taken as ANSI.
            ansi += static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte's payload comes first, then six bits from each following byte: C3 A9 gives
        // 3, then 0xE9.
        char32_t c = n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        append_unicode_as_ansi(c, ansi);
        i += n;
    }
    ansi_to_oem(ansi);
    return ansi;
}

std::string oem_from_ansi_or_utf8(std::string_view text) {
    bool high = false;
    for (char c : text) high |= static_cast<unsigned char>(c) >= 0x80;
    // Pure ASCII takes the UTF-8 path too, where each byte is handled singly.
    if (!high || is_multibyte_utf8(text)) return oem_from_utf8(text);
    std::string s(text);
    ansi_to_oem(s);
    return s;
}

std::string utf8_from_oem(std::string_view oem) {
    std::string out;
    for (char c : oem) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) out += c;
        else append_utf8(oem_to_unicode(b), out);
    }
    return out;
}

}  // namespace dm
