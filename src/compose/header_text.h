// Texts that go into header lines. Everything a user typed or pasted, and
// everything taken from a received message, passes through header_text
// before it is written, so that no CR, LF, NUL or other control character
// can end a header line or the header block.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// Whether the text holds a character from 0x80 up.
bool has_8bit(std::string_view text);

// The text with every control character (below 32, and DEL) a blank.
std::string header_text(std::string_view text);

// An address as it stands in a header line: the display name of
// "Name <addr>" or "\"Name\" <addr>" as an encoded word when it holds 8-bit
// characters (names are OEM text); the rest as it is. Control characters
// are blanks.
std::string header_address(std::string_view address, std::string_view charset);

// A parameter of a MIME header: name="value" for ASCII (quotes and
// backslashes escaped), name*=UTF-8''%XX... (RFC 2231) for a value with
// 8-bit characters in the local set.
std::string mime_parameter(std::string_view name, std::string_view value);

}  // namespace dm
