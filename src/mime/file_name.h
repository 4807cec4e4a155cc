// File names that come from mail (a uuencode "begin" line, a BinHex header,
// a MIME name parameter) are reduced to a plain base name before any file
// is created from them, so that no message can write outside the directory
// chosen for it.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// Longest name kept (bytes).
constexpr std::size_t max_stored_name = 255;
// What a name that reduces to nothing becomes.
constexpr const char* unnamed_file = "UNNAMED";

// The part after the last "/", "\" or ":", without control characters and
// without leading or trailing blanks and dots; "UNNAMED" when nothing is left.
std::string plain_base_name(std::string_view stored);

}  // namespace dm
