// Finding the other users of the installation: the user list (local users
// of DMAIL.USR, or with a network module its users and groups) and who is
// logged in now (the system's login records).
//
// Failures: returned; the caller reports them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dm {

constexpr std::size_t user_list_max_rows = 1000;
constexpr std::size_t user_row_text = 46;

struct user_row {
    std::string address;      // what pasting gives; groups begin with "#"
    std::string description;  // full name, OEM
    bool group = false;
};

// The wildcard expression a typed search text means: upper-cased; empty
// or "<All>" is everything, a text without "*" or "?" is looked for
// anywhere ("*%s*").
std::string user_search_pattern(std::string_view typed);

// The users (and groups the user may mail) whose name or full name
// matches, then the MHS users whose name or description does ("MHS:NAME",
// or the bare name when MHS is the only directory), sorted by address, at
// most 1000.
std::vector<user_row> search_users(std::string_view typed);

struct login_row {
    std::string user;       // login name
    std::string full_name;  // OEM
    std::string line;       // the terminal or display
    std::uint16_t connection = 0;  // 1, 2, ... in the order of the login records
};

// The users logged in now, one row per login session; those of
// utmp_file (nullptr: the system's records).
std::vector<login_row> logged_in_users(const char* utmp_file = nullptr);

}  // namespace dm
