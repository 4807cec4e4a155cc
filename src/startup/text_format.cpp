/*
 * Formats text from a printf-style pattern whose arguments carry their own types. format_text
 * splits each conversion into flags, width, precision and letter, takes the next argument in
 * order, and passes it to put_text or put_number. The caller's pattern never reaches the C library
 * whole, and an argument of the other type is converted instead of being misread. Length modifiers
 * are skipped, because the argument already knows its type.
 */
#include "startup/text_format.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "startup/ini_file.h"

namespace dm {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One conversion as the format writes it.
struct conversion {
    // May hold repeated flags, in the order written; -1 in the two counts below means not given,
    // which differs from a given 0.
    std::string flags;
    int width = -1;
    int precision = -1;
    char letter = 0;
};

// Reads the digits at fmt[i], held at the width limit; -1 when there are none.
int read_count(std::string_view fmt, std::size_t& i) {
    // Leaves i where it was, so the caller goes on with the same character.
    if (i >= fmt.size() || !is_digit(fmt[i])) return -1;
    // The limit is applied at each digit, so a long run of digits can't overflow v.
    int v = 0;
    while (i < fmt.size() && is_digit(fmt[i])) v = std::min(format_width_limit, v * 10 + (fmt[i++] - '0'));
    return v;
}

std::string text_of(const format_arg& a) {
    return std::holds_alternative<long>(a) ? std::to_string(std::get<long>(a)) : std::get<std::string>(a);
}

// Text given to a numeric conversion is read as a number by ini_number.
long number_of(const format_arg& a) {
    return std::holds_alternative<long>(a) ? std::get<long>(a) : long(ini_number(std::get<std::string>(a)));
}

// Precision cuts before width pads: "%-6.3s" with "folder" gives "fol" and three blanks. Both
// count bytes, and of the flags only "-" matters here.
void put_text(const conversion& c, std::string text, std::string& out) {
    if (c.precision >= 0 && text.size() > std::size_t(c.precision)) text.resize(std::size_t(c.precision));
    std::size_t pad = c.width > 0 && text.size() < std::size_t(c.width) ? std::size_t(c.width) - text.size() : 0;
    if (c.flags.find('-') != std::string::npos) {
        out += text;
        out.append(pad, ' ');
    } else {
        out.append(pad, ' ');
        out += text;
    }
}

// A number through the C library with a pattern rebuilt here from checked
// parts, into a buffer sized by a first, measuring call.
template <class T>
void put_number(const conversion& c, const char* size, T value, std::string& out) {
    // "%5i" is rebuilt as "%5ld". The size text must match the type of value, since snprintf can't
    // check it.
    std::string pattern = "%" + c.flags;
    if (c.width >= 0) pattern += std::to_string(c.width);
    if (c.precision >= 0) pattern += "." + std::to_string(c.precision);
    pattern += size;
    pattern += c.letter == 'i' ? 'd' : c.letter;
    int n = std::snprintf(nullptr, 0, pattern.c_str(), value);
    // Zero is a proper result, as for "%.0d" with the value 0, and adds nothing.
    if (n <= 0) return;
    std::size_t at = out.size();
    // The extra byte takes the NUL that snprintf writes; the last resize removes it again.
    out.resize(at + std::size_t(n) + 1);
    std::snprintf(out.data() + at, std::size_t(n) + 1, pattern.c_str(), value);
    out.resize(at + std::size_t(n));
}

}  // namespace

std::string format_text(std::string_view fmt, std::span<const format_arg> args) {
    std::string out;
    // Moves on only when a conversion takes an argument; "%%" and unknown letters leave it alone.
    std::size_t next = 0;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        std::size_t start = i++;
        if (i < fmt.size() && fmt[i] == '%') {
            out += '%';
            continue;
        }
        conversion c;
        while (i < fmt.size() && std::string_view("-+ #0").find(fmt[i]) != std::string_view::npos)
            c.flags += fmt[i++];
        c.width = read_count(fmt, i);
        if (i < fmt.size() && fmt[i] == '.') {
            ++i;
            // A dot without digits means precision 0, so "%.s" prints no text.
            c.precision = std::max(0, read_count(fmt, i));
        }
        while (i < fmt.size() && std::string_view("hlLqjzt").find(fmt[i]) != std::string_view::npos) ++i;
        // The pattern ended inside a conversion; it is copied from its "%", so "50%" stays whole.
        if (i == fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        c.letter = fmt[i];
        // Unsupported conversions are copied as written. "*" is among them, so a width can't come
        // from an argument.
        if (std::string_view("sdiuxXoc").find(c.letter) == std::string_view::npos) {
            out.append(fmt.substr(start, i - start + 1));
            continue;
        }
        if (next >= args.size()) continue;  // nothing left to put there
        const format_arg& a = args[next++];
        switch (c.letter) {
            case 's': put_text(c, text_of(a), out); break;
            case 'c':
                // Text gives its first byte, empty text nothing; width and flags have no effect on
                // this letter.
                if (std::holds_alternative<std::string>(a)) {
                    const std::string& t = std::get<std::string>(a);
                    if (!t.empty()) out += t[0];
                } else {
                    out += static_cast<char>(std::get<long>(a));
                }
                break;
            case 'd':
            // Values are held to 32 bits whatever the size of long: 4294967295 prints as -1 here,
            // and -1 prints as ffffffff with "%x" below.
            case 'i': put_number(c, "l", long(static_cast<std::int32_t>(number_of(a))), out); break;
            default:
                put_number(c, "l", static_cast<unsigned long>(static_cast<std::uint32_t>(number_of(a))), out);
                break;
        }
    }
    return out;
}

}  // namespace dm
