// The user's profile, what the program's texts call WIN.INI: a small text
// file of "[section]" headers and "key=value" lines, kept at
// $XDG_CONFIG_HOME/dovrel-mail/WIN.INI (default ~/.config/dovrel-mail/).
// Section and key names are compared ignoring case; values are taken from
// after the first "=" with surrounding blanks removed. Lines starting with
// ";" are comments.
//
// The file is created with mode 0600 in a 0700 directory and rewritten
// whole (temporary file and rename), keeping every other line as it was.
// Since the program runs programs named in it, a profile that another user
// could have changed (not owned by the user, or writable by others) is
// not read (warning 701).
//
// Failures: returned; the caller reports them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dm {

// The user's own configuration directory, $XDG_CONFIG_HOME/dovrel-mail
// (~/.config/dovrel-mail), and the profile's path in it (neither created).
std::string user_config_dir();
std::string profile_path();

// The value of key in section, or nullopt when either is missing. path
// empty means profile_path().
[[nodiscard]] std::optional<std::string> profile_read(std::string_view section, std::string_view key,
                                        std::string_view path = {});

// Every key line of a section in file order (later duplicates included).
std::vector<std::pair<std::string, std::string>> profile_section(std::string_view section,
                                                                 std::string_view path = {});

// Sets key in section (adding the section at the end when missing); an
// existing line keeps its place. False when the file cannot be written.
[[nodiscard]] bool profile_write(std::string_view section, std::string_view key, std::string_view value,
                   std::string_view path = {});

// Removes key from section; true when it is gone afterwards.
[[nodiscard]] bool profile_erase(std::string_view section, std::string_view key, std::string_view path = {});

}  // namespace dm
