// The menu help table of the resource file (item 189, kind 91): entries
// of 82 bytes, a 16-bit command number and an 80-byte NUL-padded text,
// ended by a number of 65535.
//
// Failures: returned; the caller reports them.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace dm {

constexpr int menu_help_item = 189;

// The table's texts by command number; a piece too short for an entry is
// no entry.
std::map<int, std::string> parse_menu_help(std::string_view table);
// The help text of command id (empty when it has none); the table is read
// from the resource file the first time.
std::string menu_help_text(int id);

}  // namespace dm
