// The account-database network module. It answers the program's network
// entries from the Linux machine's own accounts: the logged-in user is the
// account of the process's user id, other users and groups are accounts
// and groups of the database, each user's new-mail directory comes from
// the template in NETPASSWD.INI (config.h), and the machine itself is the
// one file server.
//
// The attached user's own password is checked through PAM (service
// "dovrel-mail", which falls back to the system's "other" rules); PAM
// checks a user's own password without root.
//
// What a Linux machine does not have is refused plainly: MHS submission,
// network broadcasts, a list of connections and changing delivery details
// answer -1. The program creates the mailbox files of local deliveries
// itself (module flag 0x1).
#include <dlfcn.h>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fnmatch.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounts.h"
#include "config.h"
#include "netmodule/netmodule_abi.h"

// C linkage keeps the entry names unmangled, and default visibility keeps them exported even when
// the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace netpasswd;

// Everything the module remembers between calls. dmnw_initialise creates it, an attach fills in
// the user, and a detach clears only the attached flag.
struct module_state {
    config cfg;
    // Held by pointer because account_database has no default constructor, while the state is
    // created first and given its database afterwards.
    std::unique_ptr<account_database> db;
    std::string server_given;  // attach's arguments, for a re-attach
    std::string user_given;
    // Meaningful only while attached is true.
    account user;              // the attached user
    bool attached = false;
    // Texts the module supplies itself (capacity 0 in the record).
    char file_server[128] = {};
    char domain[128] = {};
};

// Empty until dmnw_initialise has found a usable configuration. Helpers such as newmail_dir() and
// is_this_server() dereference it unchecked, so an entry must pass ready() before it calls them.
std::optional<module_state> state;

// Writes at most size - 1 characters and a terminator: "anna" into a size of 4 gives "ann". A null
// buffer or a size of 0 or less is left alone, so callers may pass outputs they do not want.
void put(char* out, int size, const std::string& text) {
    if (!out || size <= 0) return;
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text.c_str());
}

// Fills a buffer the program supplied. A capacity of 0 is skipped here; do_attach handles that
// case itself for the file server and the domain.
void put_text(dmnw_text& t, const std::string& text) {
    if (t.text && t.capacity > 0) put(t.text, t.capacity, text);
}

std::string module_directory() {
    Dl_info info{};
    // The address of put, a function inside this module, makes dladdr name the shared object
    // rather than the program that loaded it.
    if (!dladdr(reinterpret_cast<void*>(&put), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    auto slash = path.rfind('/');
    // A name without a slash stands for a file in the current directory.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool is_directory(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a directory counts as one.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string newmail_dir(const account& a) {
    return expand(state->cfg.newmail_template, a.name, a.home);
}

// An empty name means no particular server was asked for and is accepted; otherwise the configured
// name or localhost must match, ignoring case.
bool is_this_server(const std::string& name) {
    return name.empty() || iequal(name, state->cfg.server) || iequal(name, "localhost");
}

// Shared by dmnw_attach and dmnw_reattach, and works from the names saved in the state. All
// refusals come before the first write, so a failed attach leaves the record and the attached user
// as they were.
int16_t do_attach(dmnw_identity* id) {
    const std::string& server = state->server_given;
    const std::string& wanted = state->user_given;
    if (!is_this_server(server)) return DMNW_UNKNOWN_HOST;
    std::optional<account> a;
    if (!wanted.empty()) {
        a = state->db->find_account(wanted);
        if (!a) return DMNW_NO_SUCH_USER;
        // Only the administrator may act as another user.
        if (a->uid != ::getuid() && ::getuid() != 0) return DMNW_NOT_AUTHORISED;
    } else {
        // With no name given, the account is the one of the process's real user id.
        a = state->db->find_account(::getuid());
        if (!a) return DMNW_NO_SUCH_USER;
    }
    // The account is copied with the database's spelling of the name, which the password check and
    // the address entries use later.
    state->user = *a;
    state->attached = true;
    put_text(id->user_name, a->name);
    put_text(id->user_name2, a->name);
    put_text(id->newmail_dir, newmail_dir(*a));
    put_text(id->home_dir, expand(state->cfg.home_template, a->name, a->home));
    put_text(id->organisation, state->cfg.organisation);
    put(state->file_server, sizeof state->file_server, state->cfg.server);
    put(state->domain, sizeof state->domain, state->cfg.domain);
    // With capacity 0 the program has no buffer of its own, so the record is pointed at the array
    // in the state. That array must outlive this call, which is why the text is not kept in a
    // local.
    if (id->file_server.capacity == 0) id->file_server.text = state->file_server;
    else put_text(id->file_server, state->cfg.server);
    if (id->domain.capacity == 0) id->domain.text = state->domain;
    else put_text(id->domain, state->cfg.domain);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // Gives the numeric offset from UTC, such as +0100 for one hour east.
    std::strftime(id->time_zone, sizeof id->time_zone, "%z", &tm);
    return 0;
}

// One result of a lookup or scan. Groups, servers and group members carry an empty full name.
struct object {
    int16_t kind;
    std::string name;
    std::string full_name;
};

// The list is built in full when a scan starts, so later changes to the accounts do not disturb
// it. The program holds it as an opaque handle and must pass it to the matching end entry to free
// it.
struct scan {
    std::vector<object> objects;
    // Index of the next object to hand out; the start entries set it to 1 because they deliver
    // object 0 themselves.
    std::size_t at = 0;
};

bool matches(const std::string& pattern, const std::string& text) {
    // "*.*" is taken as everything because fnmatch would demand a dot, which login names such as
    // "anna" lack.
    if (pattern.empty() || pattern == "*" || pattern == "*.*") return true;
    return ::fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
}

// The kind doubles as the success value of the lookup and scan entries, where -1 means nothing was
// found.
int16_t give(const object& o, char* name, int16_t name_size, char* full, int16_t full_size) {
    put(name, name_size, o.name);
    put(full, full_size, o.full_name);
    return o.kind;
}

bool ready() { return state && state->db; }

}  // namespace

EXPORT int16_t dmnw_initialise(int16_t argument, dmnw_identity* id) {
    // The version is compared before anything else in the record is used, since another version
    // may lay it out differently.
    if (!id || id->interface_version != DMNW_INTERFACE_VERSION) return 0;
    auto cfg = read_config(module_directory());
    if (!cfg) return 0;  // not configured here: the program runs module-less
    // The state is created only once the configuration has been read; until then ready() is false
    // and the entries that test it refuse.
    state.emplace();
    state->cfg = *cfg;
    state->db = std::make_unique<account_database>(cfg->passwd_file, cfg->group_file);
    id->module_flags = DMNW_PROGRAM_CREATES_FILES | DMNW_MODULE_FILTERS | DMNW_NO_CONNECTIONS;
    return 1;
}

EXPORT int16_t dmnw_attach(dmnw_identity* id, const char* server, const char* user) {
    if (!ready() || !id) return -1;
    // The names are saved before the attempt so that dmnw_reattach can repeat it. Null becomes
    // empty, which do_attach reads as this server and the process's own user.
    state->server_given = server ? server : "";
    state->user_given = user ? user : "";
    return do_attach(id);
}

EXPORT int16_t dmnw_detach(dmnw_identity*) {
    // The configuration, the database and the saved names stay, so a re-attach works without a new
    // dmnw_initialise.
    if (state) state->attached = false;
    return 0;
}

EXPORT int16_t dmnw_object_lookup(const char* name, int16_t kind, char* name_out, int16_t name_size,
                                  char* full_out, int16_t full_size) {
    if (!ready() || !name) return -1;
    // Kind 0 tries users and then groups, so a name that is both comes back as the user. A server
    // is found only when its kind is asked for. The name returned is the database's spelling, not
    // the caller's.
    if (kind == DMNW_KIND_USER || kind == 0) {
        if (auto a = state->db->find_account(name))
            return give({DMNW_KIND_USER, a->name, a->full_name}, name_out, name_size, full_out, full_size);
    }
    if (kind == DMNW_KIND_GROUP || kind == 0) {
        if (auto g = state->db->find_group(name))
            return give({DMNW_KIND_GROUP, g->name, ""}, name_out, name_size, full_out, full_size);
    }
    if (kind == DMNW_KIND_SERVER && is_this_server(name))
        return give({DMNW_KIND_SERVER, state->cfg.server, ""}, name_out, name_size, full_out, full_size);
    return -1;
}

EXPORT int16_t dmnw_scan_start(const char* pattern, int16_t kind, void** handle, char* name,
                               int16_t name_size, char* full, int16_t full_size) {
    if (!ready() || !handle) return -1;
    *handle = nullptr;
    std::string p = pattern ? pattern : "";
    auto s = std::make_unique<scan>();
    if (kind == DMNW_KIND_USER) {
        // The pattern may fit either name: "a*" finds login "bob" if the full name is "Alan Reed".
        for (const auto& a : state->db->accounts())
            if (matches(p, a.name) || matches(p, a.full_name))
                s->objects.push_back({DMNW_KIND_USER, a.name, a.full_name});
    } else if (kind == DMNW_KIND_GROUP) {
        for (const auto& g : state->db->groups())
            if (matches(p, g.name)) s->objects.push_back({DMNW_KIND_GROUP, g.name, ""});
    } else if (kind == DMNW_KIND_SERVER) {
        // The one server is listed whatever the pattern says.
        s->objects.push_back({DMNW_KIND_SERVER, state->cfg.server, ""});
    }
    // The handle is still null here, so a scan without results leaves nothing to end.
    if (s->objects.empty()) return -1;
    int16_t r = give(s->objects[0], name, name_size, full, full_size);
    s->at = 1;
    *handle = s.release();
    return r;
}

EXPORT int16_t dmnw_scan_next(void* handle, char* name, int16_t name_size, char* full,
                              int16_t full_size) {
    auto* s = static_cast<scan*>(handle);
    // Once the list is used up, further calls keep returning -1 and the position does not move.
    if (!s || s->at >= s->objects.size()) return -1;
    return give(s->objects[s->at++], name, name_size, full, full_size);
}

EXPORT int16_t dmnw_scan_end(void* handle) {
    delete static_cast<scan*>(handle);
    return 0;
}

EXPORT int16_t dmnw_user_details(const char* user, dmnw_details* details, int16_t set) {
    if (!ready() || !user || !details) return -1;
    if (set) return -1;  // delivery details are not kept by this module
    auto a = state->db->find_account(user);
    if (!a) return -1;
    // The record is cleared first, so fields this module has no data for read as zero rather than
    // as old contents.
    std::memset(details, 0, sizeof *details);
    put(details->full_name, sizeof details->full_name, a->full_name);
    return 0;
}

// Returns 1 with the first member, 0 for a group without members and -1 when there is no scan at
// all. This differs from dmnw_scan_start, which answers -1 for an empty result.
EXPORT int16_t dmnw_member_scan_start(const char* group, void** handle, char* member,
                                      int16_t member_size) {
    if (!ready() || !group || !handle) return -1;
    *handle = nullptr;
    auto g = state->db->find_group(group);
    if (!g) return -1;
    auto s = std::make_unique<scan>();
    for (const auto& m : state->db->members(*g)) s->objects.push_back({DMNW_KIND_USER, m, ""});
    // An empty group still gets a live handle, which dmnw_member_scan_end must free.
    if (s->objects.empty()) {
        *handle = s.release();
        return 0;
    }
    put(member, member_size, s->objects[0].name);
    s->at = 1;
    *handle = s.release();
    return 1;
}

EXPORT int16_t dmnw_member_scan_next(void* handle, char* member, int16_t member_size) {
    auto* s = static_cast<scan*>(handle);
    // The end of the list is 0 here, not the -1 of dmnw_scan_next.
    if (!s || s->at >= s->objects.size()) return 0;
    put(member, member_size, s->objects[s->at++].name);
    return 1;
}

EXPORT int16_t dmnw_member_scan_end(void* handle) {
    delete static_cast<scan*>(handle);
    return 0;
}

// Tests the primary group and then the member list, which reaches the same members as database
// members() without scanning the accounts.
EXPORT int16_t dmnw_group_membership(const char* group, const char* user) {
    if (!ready() || !group || !user) return -1;
    auto g = state->db->find_group(group);
    if (!g) return -1;
    auto a = state->db->find_account(user);
    // The stored spelling is used because the list is compared exactly: "ANNA" becomes "anna" and
    // then matches. A name without an account is compared as given, since a group may list it all
    // the same.
    std::string name = a ? a->name : user;
    if (a && a->gid == g->gid) return 1;
    for (const auto& m : g->members)
        if (m == name) return 1;
    return 0;
}

EXPORT int16_t dmnw_delivery_prepare(int16_t mode, const char* address, int32_t, void** handle,
                                     char* mailbox_dir, int16_t dir_size, char* redirect,
                                     int16_t redirect_size) {
    // The outputs are reset before any test, so they hold defined values on the refusals too.
    if (handle) *handle = nullptr;
    put(redirect, redirect_size, "");
    if (!ready() || !address || mode != DMNW_DELIVER_LOCAL) return -1;
    auto a = state->db->find_account(address);
    if (!a) return DMNW_NO_SUCH_USER;
    std::string dir = newmail_dir(*a);
    if (!is_directory(dir)) return DMNW_NO_MAILBOX;
    // The path and its terminator must fit, since put() would cut it and so name a different
    // directory. A path of 20 characters needs a dir_size of 21; a size of 0 or less counts as 0
    // and is refused.
    if (dir.size() + 1 > static_cast<std::size_t>(dir_size > 0 ? dir_size : 0)) return -1;
    put(mailbox_dir, dir_size, dir);
    return 0;
}

// The program creates the files itself (module flag 0x1).
EXPORT int16_t dmnw_delivery_create_file(void*, char*, int16_t) { return -1; }
EXPORT int16_t dmnw_delivery_add_recipient(void*, const char*) { return -1; }
// dmnw_delivery_prepare hands out no handle, so there is nothing to complete or undo and both
// closing entries just report 1.
EXPORT int16_t dmnw_delivery_finish(void*) { return 1; }
EXPORT int16_t dmnw_delivery_abort(void*) { return 1; }

EXPORT int16_t dmnw_send_message(const char*, const char*) { return -1; }

// PAM's questions: every prompt for a secret gets the typed password;
// anything else (a notice) gets no answer.
int answer_with_password(int count, const pam_message** messages, pam_response** responses, void* data) {
    if (count <= 0) return PAM_CONV_ERR;
    // PAM takes over the array and its strings and releases them with free, hence calloc and
    // strdup. The zeroed entries also give skipped messages a null answer.
    auto* replies = static_cast<pam_response*>(std::calloc(static_cast<std::size_t>(count), sizeof(pam_response)));
    if (!replies) return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF && messages[i]->msg_style != PAM_PROMPT_ECHO_ON)
            continue;
        replies[i].resp = ::strdup(static_cast<const char*>(data));
        if (!replies[i].resp) {
            // Entries before i hold either a copy or null, and free accepts both.
            for (int k = 0; k < i; ++k) std::free(replies[k].resp);
            std::free(replies);
            return PAM_BUF_ERR;
        }
    }
    *responses = replies;
    // The array is handed over only on success; on the error paths it has already been freed here
    // or was never allocated.
    return PAM_SUCCESS;
}

// 0 when the password is the attached user's, 1 when it is not, -1 when it
// cannot be judged (not attached, or another user's password asked for:
// the entry is no way to try other accounts' passwords).
EXPORT int16_t dmnw_check_password(const char* user, const char* password) {
    if (!ready() || !state->attached || !user || !password) return -1;
    // Case is ignored because the program may pass the name in upper case; PAM is then given the
    // stored spelling.
    if (!iequal(user, state->user.name)) return -1;
    // The password travels as the conversation's data pointer. The cast only satisfies its
    // non-const type, as the callback copies the text and does not change it.
    pam_conv conv{answer_with_password, const_cast<char*>(password)};
    pam_handle_t* pam = nullptr;
    if (::pam_start("dovrel-mail", state->user.name.c_str(), &conv, &pam) != PAM_SUCCESS) return -1;
    // The flag makes PAM refuse an account that has an empty password.
    int rc = ::pam_authenticate(pam, PAM_DISALLOW_NULL_AUTHTOK);
    // A correct password is not enough: the account rules, such as expiry, must accept the user
    // too. pam_end then gets the last result, whichever step it came from.
    if (rc == PAM_SUCCESS) rc = ::pam_acct_mgmt(pam, PAM_DISALLOW_NULL_AUTHTOK);
    ::pam_end(pam, rc);
    return rc == PAM_SUCCESS ? 0 : 1;
}

// Local time, one value per byte; 1 means the array was filled and 0 that it was not.
EXPORT int16_t dmnw_date_time(uint8_t date[7]) {
    if (!date) return 0;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (!::localtime_r(&now, &tm)) return 0;
    // tm_year counts from 1900, so 2025 is 125 and is stored as 25.
    date[0] = static_cast<uint8_t>(tm.tm_year % 100);
    // tm_mon starts at 0 for January, hence the added 1.
    date[1] = static_cast<uint8_t>(tm.tm_mon + 1);
    date[2] = static_cast<uint8_t>(tm.tm_mday);
    date[3] = static_cast<uint8_t>(tm.tm_hour);
    date[4] = static_cast<uint8_t>(tm.tm_min);
    date[5] = static_cast<uint8_t>(tm.tm_sec);
    // Sunday is 0 and Saturday 6.
    date[6] = static_cast<uint8_t>(tm.tm_wday);
    return 1;
}

// Makes the same account and directory tests as dmnw_delivery_prepare, so an unknown user and a
// user without a new-mail directory are told apart in the same way.
EXPORT int16_t dmnw_user_lookup(const char* name, char* out, int16_t out_size, int16_t) {
    if (!ready() || !name) return -1;
    auto a = state->db->find_account(name);
    if (!a) return DMNW_NO_SUCH_USER;
    if (!is_directory(newmail_dir(*a))) return DMNW_NO_MAILBOX;
    put(out, out_size, a->name);
    return 0;
}

// A null user asks for the attached user's own address and is the only case that needs an attach.
// A leading "#" marks a group: "#STAFF" comes back as "#staff" if that is how the group is stored.
EXPORT int16_t dmnw_user_address(const char* user, char* out, int16_t out_size) {
    if (!ready()) return -1;
    if (!user) {
        if (!state->attached) return -1;
        put(out, out_size, state->user.name);
        return 0;
    }
    if (user[0] == '#') {
        auto g = state->db->find_group(user + 1);
        if (!g) return -1;
        put(out, out_size, "#" + g->name);
        return 0;
    }
    auto a = state->db->find_account(user);
    if (!a) return -1;
    put(out, out_size, a->name);
    return 0;
}

EXPORT int16_t dmnw_module_info(char* out, int16_t out_size, const char* separator) {
    if (!ready()) return -1;
    // The separator goes between the lines and not after the last; a null one becomes a newline.
    std::string sep = separator ? separator : "\n";
    const config& c = state->cfg;
    std::string text = "Account-database network module" + sep;
    text += "Configuration: " + c.path + sep;
    text += "Users: " + (c.passwd_file.empty() ? std::string("system account database") : c.passwd_file) + sep;
    text += "Groups: " + (c.group_file.empty() ? std::string("system group database") : c.group_file) + sep;
    text += "New-mail directories: " + c.newmail_template + sep;
    text += "Server: " + c.server;
    put(out, out_size, text);
    return 1;
}

EXPORT int16_t dmnw_user_rights(const char* user, int16_t) {
    if (!ready() || !user) return -1;
    auto a = state->db->find_account(user);
    // Rights are judged by user id 0, not by the name root. An unknown user gets 0, the same as an
    // ordinary one.
    return a && a->uid == 0 ? 1 : 0;
}

EXPORT int16_t dmnw_file_owner(const char* path, char* name_out, int16_t size) {
    if (!ready() || !path) return -1;
    struct stat st {};
    if (::stat(path, &st) != 0) return -1;
    // The owner's id may have no account, for instance after the user was removed; that is
    // reported as -1.
    auto a = state->db->find_account(st.st_uid);
    if (!a) return -1;
    put(name_out, size, a->name);
    return 0;
}

EXPORT int16_t dmnw_internet_name(char* out, int16_t size) {
    if (!ready() || !state->attached) return -1;
    // This is the login name alone; the domain goes out separately, in the identity record.
    put(out, size, state->user.name);
    return 1;
}

EXPORT int16_t dmnw_user_list_texts(char* label, int16_t label_size, char* server,
                                    int16_t server_size) {
    if (!ready()) return -1;
    put(label, label_size, "Host:");
    put(server, server_size, state->cfg.server);
    return 1;
}

// A process keeps its user: the identity never changes under it.
EXPORT int16_t dmnw_identity_changed(char*, int16_t) { return 0; }

EXPORT int16_t dmnw_reattach(char*, dmnw_identity* id) {
    if (!ready() || !id) return -1;
    // Uses the names saved by the last dmnw_attach and looks the account up again, so changes to
    // it since then are picked up.
    return do_attach(id);
}

EXPORT int16_t dmnw_reserved_1(void) { return -1; }
EXPORT int16_t dmnw_reserved_2(void) { return -1; }
