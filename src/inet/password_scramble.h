// The obscured form of the POP3 password in the settings file. It keeps
// the password from being read at a glance, nothing more: anyone with the
// file and this program can undo it, which the configuration dialog says.
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// The stored form: the password's bytes shifted by a walk over the key
// text, then a 0xFF byte.
std::string scramble_password(std::string_view plain);
// The plain password of a stored form (up to its first NUL or 0xFF).
std::string unscramble_password(std::string_view stored);

}  // namespace dm
