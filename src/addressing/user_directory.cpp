/*
 * Collects user rows from whichever directories are in use and lists current login sessions.
 * search_users turns the typed text into an upper-case pattern, fills one shared vector from the
 * local users or the network module, appends MHS users, and sorts at the end. The row limit
 * applies to that shared vector, so earlier sources use up room for later ones. logged_in_users is
 * independent of this and walks the C library's process-wide login record cursor, so calls to it
 * must not overlap.
 */
#include "addressing/user_directory.h"

#include <algorithm>
#include <cstring>
#include <pwd.h>
#include <utmpx.h>

#include "addressing/mhs_directory.h"
#include "compose/address.h"
#include "netmodule/netmodule.h"
#include "netmodule/netmodule_abi.h"
#include "parse/wildcard.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "startup/user_db.h"

namespace dm {
namespace {

std::string cut(std::string_view s) { return std::string(s.substr(0, user_row_text)); }

// Appends matches of one kind to out. Without filters the module is asked for everything and the
// pattern is applied here, to upper-cased names because the pattern is upper case.
void scan(int kind, const std::string& pattern, bool filters, std::vector<user_row>& out) {
    void* handle = nullptr;
    auto found = netmodule().scan_start(filters ? pattern : "*", kind, handle);
    for (; found && out.size() < user_list_max_rows; found = netmodule().scan_next(handle)) {
        if (!filters && !wildcard_match(pattern, ascii_upper(found->name)) &&
            !wildcard_match(pattern, ascii_upper(found->full_name)))
            continue;
        bool group = kind == DMNW_KIND_GROUP;
        // The "#" is added before the cut, so it counts towards the 46 characters.
        out.push_back({cut((group ? "#" : "") + found->name), cut(found->full_name), group});
    }
    // The loop can stop at the row limit with the scan still open, so it is ended here whenever a
    // handle was given.
    if (handle) netmodule().scan_end(handle);
}

}  // namespace

std::string user_search_pattern(std::string_view typed) {
    std::string t = ascii_upper(typed);
    if (t.empty() || t == "<ALL>") return "*";
    // "smith" becomes "*SMITH*", while "J*" stays anchored at the start.
    if (!is_wildcard_text(t)) return "*" + t + "*";
    return t;
}

std::vector<user_row> search_users(std::string_view typed) {
    std::string pattern = user_search_pattern(typed);
    std::vector<user_row> out;
    const bool mhs = (identity().mhs_flags & mhs_available) != 0;
    // Both flags are needed; this also decides whether the MHS rows below carry their "MHS:"
    // prefix.
    const bool mhs_only = mhs && (identity().mhs_flags & mhs_everything) != 0;
    if (mhs_only) {
        // MHS is the only directory: its users alone.
    } else if (program().module_less || !netmodule().loaded()) {
        for (const user_record& u : list_users(mailbox_configuration().newmail_template)) {
            if (out.size() >= user_list_max_rows) break;
            if (wildcard_match(pattern, ascii_upper(u.name)) || wildcard_match(pattern, ascii_upper(u.personal_name)))
                out.push_back({cut(u.name), cut(u.personal_name), false});
        }
    } else {
        bool filters = (identity().module_flags & 0x2) != 0;
        scan(DMNW_KIND_USER, pattern, filters, out);
        if (group_permission_check("GROUPMAIL")) scan(DMNW_KIND_GROUP, pattern, filters, out);
    }
    if (mhs)
        for (const mhs_user& u : read_mhs_users(mhs_user_table_path())) {
            if (out.size() >= user_list_max_rows) break;
            if (wildcard_match(pattern, ascii_upper(u.name)) || wildcard_match(pattern, ascii_upper(u.description)))
                out.push_back({cut((mhs_only ? "" : "MHS:") + u.name), cut(u.description), false});
        }
    // Sorting comes after the limit, so the limit keeps the rows found first, not those lowest in
    // the alphabet.
    std::sort(out.begin(), out.end(), [](const user_row& a, const user_row& b) { return a.address < b.address; });
    return out;
}

std::vector<login_row> logged_in_users(const char* utmp_file) {
    std::vector<login_row> out;
    if (utmp_file && utmpxname(utmp_file) != 0) return out;
    setutxent();
    std::uint16_t n = 0;
    while (struct utmpx* u = getutxent()) {
        if (u->ut_type != USER_PROCESS) continue;
        login_row r;
        // The record's fields are fixed arrays that need not end in a NUL when full, hence the
        // bounded length.
        r.user.assign(u->ut_user, strnlen(u->ut_user, sizeof u->ut_user));
        r.line.assign(u->ut_line, strnlen(u->ut_line, sizeof u->ut_line));
        if (r.user.empty()) continue;
        if (struct passwd* pw = getpwnam(r.user.c_str()); pw && pw->pw_gecos) {
            std::string gecos = pw->pw_gecos;
            // The full name is the part of the gecos field before the first comma; with no comma
            // the whole field is taken.
            r.full_name = gecos.substr(0, gecos.find(','));
        }
        // Counted only for rows that are kept, so skipped records leave no gaps in the numbers.
        r.connection = ++n;
        out.push_back(std::move(r));
    }
    endutxent();
    // utmpxname changes the file for the whole process, so the system's own is put back.
    if (utmp_file) utmpxname(_PATH_UTMPX);
    return out;
}

}  // namespace dm
