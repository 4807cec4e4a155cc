// The file name proposed for an attachment. The name comes from the
// message, that is from a stranger, so whatever it says ("../../.bashrc",
// "/etc/passwd", "C:\x", control or right-to-left characters, a name of
// 4 KB, a device name) the result is one short, plain base name that
// cannot leave the directory it is joined to, hide itself or pass for an
// option.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// Longest name proposed (an 8.3 name with one spare character).
constexpr std::size_t safe_name_length = 13;

// Reduces name to the part after its last "/" or "\", drops control
// characters (and the Unicode direction marks when the bytes are UTF-8),
// strips leading dots, dashes and blanks and trailing blanks, then keeps
// at most 13 characters in which each of * " | ; : , < > ? \ / becomes
// "_"; the first dot stays only within the first nine characters, every
// other dot becomes "_", and a name without a dot that is longer than
// eight characters gets a dot as its ninth character. A device name of
// DOS (CON, NUL, COM1 ...) gets a "_" in front; a name that reduces to
// nothing becomes "UNNAMED". Lengths and places count characters: a name
// in UTF-8 (as MIME gives long names) stays UTF-8 and is cut between its
// characters; any other name is taken byte by byte (the ANSI set).
std::string safe_file_name(std::string_view name);

}  // namespace dm
