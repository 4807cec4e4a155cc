// Small path and text helpers the program uses to place its files and tidy
// its texts (those that need no identity live in platform/fs.h:
// path_join, file_name_part, extension_of, file_kind, move_file,
// same_file, wipe_file).
//
// Failures: returned; the caller reports them.
#pragma once

#include <string>
#include <string_view>

namespace dm {

// A file users may override: the name in the home mailbox directory when
// a file of that name exists there, otherwise in the program directory.
// path receives the place chosen; answers whether a file exists there.
bool locate_user_file(std::string_view name, std::string& path);

// With a network module, a path that has no drive letter, does not start
// with "\\" and holds "\", "/" or ":" gets the file server's name and "/"
// in front (no "/" when the name already ends with "\" or "/"), giving
// SERVER/VOLUME:PATH. Module-less, paths stay as they are.
std::string network_path(std::string_view path);

// Removes trailing line feeds, carriage returns, blanks and tabs.
std::string trim_right(std::string_view text);
// Removes trailing line feeds and carriage returns only.
std::string without_line_ends(std::string_view text);
// Removes one pair of enclosing double quotes.
std::string unquote(std::string_view text);
// The text as a text-mode file holds it: every line end CR LF.
std::string text_mode(std::string_view text);

}  // namespace dm
