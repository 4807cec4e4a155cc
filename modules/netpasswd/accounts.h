// Users and groups of the account database: the system's (getpwnam,
// getgrnam and their scans, so NSS sources such as LDAP count) or those
// of passwd and group files named by the configuration (fgetpwent,
// fgetgrent). Names are looked up exactly first, then ignoring case, since
// the program hands over upper-cased names.
#pragma once

#include <sys/types.h>

#include <utility>

#include <optional>
#include <string>
#include <vector>

namespace netpasswd {

struct account {
    std::string name;
    std::string full_name;  // first field of the GECOS text
    std::string home;
    uid_t uid = 0;
    gid_t gid = 0;
};

struct group_entry {
    std::string name;
    gid_t gid = 0;
    std::vector<std::string> members;
};

class account_database {
public:
    // Empty file names mean the system's database.
    account_database(std::string passwd_file, std::string group_file)
        : passwd_file_(std::move(passwd_file)), group_file_(std::move(group_file)) {}

    std::vector<account> accounts() const;
    std::vector<group_entry> groups() const;
    std::optional<account> find_account(const std::string& name) const;
    std::optional<account> find_account(uid_t uid) const;
    std::optional<group_entry> find_group(const std::string& name) const;
    // The group's members: its member list and the accounts whose primary
    // group it is.
    std::vector<std::string> members(const group_entry& g) const;

private:
    std::string passwd_file_;
    std::string group_file_;
};

bool iequal(const std::string& a, const std::string& b);

}  // namespace netpasswd
