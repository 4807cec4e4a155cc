/*
 * Blanks control characters in a text bound for a header line, then picks the form by whether
 * 8-bit characters are left. header_address and mime_parameter both begin with header_text and ask
 * has_8bit, so ASCII text takes a short way out. An 8-bit address goes through rfc1522_encode, an
 * 8-bit parameter through UTF-8 and percent escapes. No state is kept between calls.
 */
#include "compose/header_text.h"

#include "mime/oem.h"
#include "mime/rfc1522.h"
#include "mime/text_decoder.h"

namespace dm {

std::string header_text(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Where char is signed, a byte such as 0xE9 is negative and would pass the test below 32;
        // the cast keeps 8-bit letters from being blanked.
        auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 127) c = ' ';
    }
    return out;
}

bool has_8bit(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

namespace {

// An 8-bit phrase as an encoded word, else quoted as it stands.
std::string phrase(std::string_view name, std::string_view charset) {
    std::string word;
    if (has_8bit(name) && rfc1522_encode(word, name, charset)) return word;
    std::string q = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

}  // namespace

std::string header_address(std::string_view address, std::string_view charset) {
    std::string a = header_text(address);
    if (!has_8bit(a)) return a;
    // The last "<" starts the address, so an earlier one stays part of the display name. Without a
    // ">" after it, the whole text is encoded as one piece.
    std::size_t lt = a.rfind('<');
    if (lt == std::string::npos || a.find('>', lt) == std::string::npos) {
        std::string word;
        return rfc1522_encode(word, a, charset) ? word : a;
    }
    std::string_view name = std::string_view(a).substr(0, lt);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    // phrase adds quotes of its own when it does not encode, so the pair round the name comes off
    // first. The size test keeps a lone quote from counting as both ends.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    return phrase(name, charset) + " " + a.substr(lt);
}

std::string mime_parameter(std::string_view name, std::string_view value) {
    std::string v = header_text(value);
    if (!has_8bit(v)) {
        std::string out = std::string(name) + "=\"";
        for (char c : v) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }
    std::string utf8;
    text_decoder d("windows-1252", text_target::utf8);
    d.feed(v, utf8);
    d.finish(utf8);
    std::string out = std::string(name) + "*=UTF-8''";
    static constexpr char hex[] = "0123456789ABCDEF";
    // Each UTF-8 byte outside letters, digits, ".", "-" and "_" is escaped by itself: 0xE9 in
    // windows-1252 becomes the bytes C3 A9 and is written as %C3%A9.
    for (char c : utf8) {
        auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
            c == '.' || c == '-' || c == '_') {
            out += c;
        } else {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    return out;
}

}  // namespace dm
