/*
 * Copies passwd and group records into structs that own their strings, taken from the system's
 * database or from a named file. Users and groups choose their source separately, and an empty
 * file name selects the system. The full scans feed the name lookups through pick(), but with the
 * system as source direct libc lookups are tried before a scan. Nothing is cached, so a scan reads
 * its source anew.
 */
#include "accounts.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace netpasswd {
namespace {

account from(const passwd& p) {
    account a;
    a.name = p.pw_name ? p.pw_name : "";
    std::string gecos = p.pw_gecos ? p.pw_gecos : "";
    // Without a comma, find gives npos and substr keeps the whole text; "Ann Lee,Room 5" gives
    // "Ann Lee".
    a.full_name = gecos.substr(0, gecos.find(','));
    a.home = p.pw_dir ? p.pw_dir : "";
    a.uid = p.pw_uid;
    a.gid = p.pw_gid;
    return a;
}

group_entry from(const ::group& g) {
    group_entry out;
    out.name = g.gr_name ? g.gr_name : "";
    out.gid = g.gr_gid;
    for (char** m = g.gr_mem; m && *m; ++m) out.members.emplace_back(*m);
    return out;
}

// Two passes, so an exact match late in the list beats an earlier one that differs only in case:
// with Bob before bob, asking for bob gives bob.
template <class T, class Pred>
std::optional<T> pick(const std::vector<T>& all, const std::string& name, Pred&& same) {
    for (const auto& x : all)
        if (x.name == name) return x;
    for (const auto& x : all)
        if (same(x.name, name)) return x;
    return std::nullopt;
}

}  // namespace

bool iequal(const std::string& a, const std::string& b) {
    // The sizes must be compared first: std::equal is given no end for b and would read past a
    // shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::vector<account> account_database::accounts() const {
    std::vector<account> out;
    if (!passwd_file_.empty()) {
        // libc may reuse one record for successive reads, so from() copies each entry before the
        // next is fetched.
        FILE* f = std::fopen(passwd_file_.c_str(), "re");
        if (!f) return out;
        while (passwd* p = ::fgetpwent(f)) out.push_back(from(*p));
        std::fclose(f);
        return out;
    }
    ::setpwent();
    while (passwd* p = ::getpwent()) out.push_back(from(*p));
    ::endpwent();
    return out;
}

std::vector<group_entry> account_database::groups() const {
    std::vector<group_entry> out;
    if (!group_file_.empty()) {
        FILE* f = std::fopen(group_file_.c_str(), "re");
        if (!f) return out;
        while (::group* g = ::fgetgrent(f)) out.push_back(from(*g));
        std::fclose(f);
        return out;
    }
    ::setgrent();
    while (::group* g = ::getgrent()) out.push_back(from(*g));
    ::endgrent();
    return out;
}

std::optional<account> account_database::find_account(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    if (passwd_file_.empty()) {
        // Direct lookups first: a large directory service need not be scanned.
        if (passwd* p = ::getpwnam(name.c_str())) return from(*p);
        // The lower-cased try finds ANNA as anna without a scan; names stored in mixed case are
        // left to the scan below.
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (passwd* p = ::getpwnam(lower.c_str())) return from(*p);
    }
    return pick(accounts(), name, iequal);
}

std::optional<account> account_database::find_account(uid_t uid) const {
    if (passwd_file_.empty()) {
        if (passwd* p = ::getpwuid(uid)) return from(*p);
        return std::nullopt;
    }
    for (const auto& a : accounts())
        if (a.uid == uid) return a;
    return std::nullopt;
}

std::optional<group_entry> account_database::find_group(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    if (group_file_.empty()) {
        if (::group* g = ::getgrnam(name.c_str())) return from(*g);
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (::group* g = ::getgrnam(lower.c_str())) return from(*g);
    }
    return pick(groups(), name, iequal);
}

std::vector<std::string> account_database::members(const group_entry& g) const {
    // Listed names come first, in their own order; an account with this primary group is added
    // only when its name is not there yet.
    std::vector<std::string> out = g.members;
    for (const auto& a : accounts())
        if (a.gid == g.gid && std::find(out.begin(), out.end(), a.name) == out.end())
            out.push_back(a.name);
    return out;
}

}  // namespace netpasswd
