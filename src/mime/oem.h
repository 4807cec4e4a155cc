// The program's two local character sets and the conversions between them.
//
// Texts that users see in lists are stored in the OEM set (code page 437)
// and shown in the ANSI set (Windows-1252); header text is converted from
// ANSI to OEM after decoding and back before encoding. A character that the
// other set lacks becomes its nearest look-alike (an unaccented letter, a
// plain quote, "+" for box-drawing corners), as the Windows conversions do.
// Bytes below 0x80 are the same in both sets.
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace dm {

unsigned char ansi_to_oem(unsigned char c);
unsigned char oem_to_ansi(unsigned char c);
// In place, byte by byte.
void ansi_to_oem(std::string& text);
void oem_to_ansi(std::string& text);

// The Unicode character of a byte of either set (for the windows, which
// show text as Unicode). The five codes Windows-1252 leaves undefined give
// the C1 control of the same number, as Windows does.
char32_t oem_to_unicode(unsigned char c);
char32_t ansi_to_unicode(unsigned char c);
// The ANSI byte of a Unicode character, or -1 when the set lacks it.
int unicode_to_ansi(char32_t c);

// Upper case in the OEM set: ASCII letters, and the accented lower-case
// letters of code page 437 to their capitals (or to the plain capital where
// the code page has no accented one).
unsigned char oem_upper(unsigned char c);
void oem_strupr(std::string& text);
// Position of the first place where pattern matches text after oem_upper of
// both; npos when there is none. An empty pattern matches at 0.
std::size_t oem_stristr(std::string_view text, std::string_view pattern);

}  // namespace dm
