// NETPASSWD.INI, the module's configuration, read from the directory that
// holds the module itself. Lines "key = value"; "#" and ";" start
// comments; keys are compared ignoring case.
//
//   newmail       template of each user's new-mail directory (required)
//   home          template of the home mailbox directory (default: newmail)
//   organisation  the organisation text of the identity record
//   domain        the mail domain of the identity record
//   server        the name the module answers to as file server
//                 (default: the machine's host name)
//   passwd        read users from this file (passwd(5) format) instead of
//                 the system's account database
//   group         read groups from this file (group(5) format) instead
//
// Template codes: ~N the user's login name, ~8 (and ~U) its first 8
// characters, ~H the account's home directory, ~~ a tilde.
//
// The file, and any passwd or group file it names, must belong to root or
// to the user running the program and be writable by no one else;
// otherwise the module stays inactive.
#pragma once

#include <optional>
#include <string>

namespace netpasswd {

struct config {
    std::string newmail_template;
    std::string home_template;
    std::string organisation;
    std::string domain;
    std::string server;
    std::string passwd_file;
    std::string group_file;
    std::string path;  // where it was read from
};

// The file may be trusted: owned by root or the user, writable only by
// its owner.
bool trusted_file(const std::string& path);

// Reads the configuration in dir; nullopt when it is missing, untrusted or
// names no new-mail template.
std::optional<config> read_config(const std::string& dir);

std::string expand(const std::string& tmpl, const std::string& user, const std::string& home);

}  // namespace netpasswd
