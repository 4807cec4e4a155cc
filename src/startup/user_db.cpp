#include "startup/user_db.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/resource_file.h"
#include "startup/system_config.h"
#include "startup/template.h"

namespace dm {
namespace {

// Resource text 108: what stands for a missing personal name.
constexpr int text_no_personal_name = 108;

std::string trim_right(std::string_view s) {
    std::size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return std::string(s.substr(0, e));
}

bool safe_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\") == std::string_view::npos;
}

std::string placeholder_name() {
    auto t = resources().read_item(text_no_personal_name, item_text, 30);
    if (!t) return "-";
    auto nul = t->find('\0');
    return t->substr(0, nul);
}

std::string user_file(std::string_view root) { return path_join(root, user_file_name); }

std::vector<user_record> all_records(std::string_view tmpl) {
    auto root = mailbox_root(tmpl);
    if (!root) return {};
    std::vector<user_record> users;
    if (auto file = find_file(user_file(*root)); file && file_kind(*file) == 1) {
        if (auto text = read_file(*file)) users = parse_user_file(*text);
    } else {
        auto names = list_directory(*root);
        std::sort(names.begin(), names.end());
        for (auto& n : names) {
            if (n.empty() || n[0] == '.' || !is_directory(path_join(*root, n))) continue;
            user_record r;
            r.name = n;
            r.flags = user_administrator;
            users.push_back(std::move(r));
        }
    }
    std::vector<user_record> out;
    for (auto& u : users) {
        u.mailbox_dir = existing_directory(user_mailbox_dir(tmpl, u.name));
        if (is_directory(u.mailbox_dir)) out.push_back(std::move(u));
    }
    return out;
}

}  // namespace

std::optional<std::string> mailbox_root(std::string_view tmpl) {
    auto code = tmpl.find("~8");
    if (code == std::string_view::npos || code == 0) return std::nullopt;
    auto sep = tmpl.find_last_of("/\\", code - 1);
    if (sep == std::string_view::npos) return std::nullopt;
    if (sep == 0) return std::string("/");
    return to_slashes(tmpl.substr(0, sep));
}

std::string user_mailbox_dir(std::string_view tmpl, std::string_view user) {
    template_values v;
    v.user_name = std::string(user);
    return to_slashes(expand_template(tmpl, v));
}

std::vector<user_record> parse_user_file(std::string_view text) {
    std::vector<user_record> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(start, nl - start);
        start = nl + 1;
        if (line.empty() || (line[0] != 'A' && line[0] != 'U')) continue;
        user_record r;
        if (line[0] == 'A') r.flags = user_administrator;
        auto first = line.find(';');
        if (first == std::string_view::npos) continue;
        std::string_view rest = line.substr(first + 1);
        auto semi = rest.find(';');
        r.name = trim_right(trim_right(rest.substr(0, semi)).substr(0, user_name_read_max));
        if (semi != std::string_view::npos)
            r.personal_name = trim_right(
                trim_right(rest.substr(semi + 1).substr(0, rest.find(';', semi + 1) - semi - 1))
                    .substr(0, personal_name_max));
        if (!safe_name(r.name)) continue;
        out.push_back(std::move(r));
    }
    return out;
}

user_enumeration::user_enumeration(std::string_view tmpl) : users_(all_records(tmpl)) {}

bool user_enumeration::next(user_record& out) {
    if (at_ >= users_.size()) return false;
    out = users_[at_++];
    return true;
}

std::vector<user_record> list_users(std::string_view tmpl) { return all_records(tmpl); }

std::optional<user_record> find_user(std::string_view name, std::string_view tmpl) {
    user_enumeration e(tmpl);
    user_record r;
    while (e.next(r))
        if (iequals(r.name, name)) return r;
    return std::nullopt;
}

std::optional<user_record> find_user(std::string_view name) {
    return find_user(name, mailbox_configuration().newmail_template);
}

bool save_users(std::string_view tmpl, const std::vector<user_record>& users) {
    auto root = mailbox_root(tmpl);
    if (!root) return false;
    std::string path = find_file(user_file(*root)).value_or(user_file(*root));
    if (users.empty()) return ::unlink(path.c_str()) == 0 || file_kind(path) == 0;
    std::string none = placeholder_name();
    std::string text;
    for (const auto& u : users) {
        text += u.administrator() ? 'A' : 'U';
        text += ';' + u.name + ';' + (u.personal_name.empty() ? none : u.personal_name) + "\r\n";
    }
    return write_file_atomic(path, text, 0644);
}

void sort_users(std::vector<user_record>& users) {
    std::stable_sort(users.begin(), users.end(), [](const user_record& a, const user_record& b) {
        return ascii_upper(a.name) < ascii_upper(b.name);
    });
}

int check_user_details(std::string_view name, std::string_view personal_name) {
    if (name.empty() || name.size() > user_name_max ||
        name.find_first_of("?*% \t~<>,./\\;") != std::string_view::npos)
        return msg_bad_user_name;
    if (personal_name.size() > personal_name_max || personal_name.find(';') != std::string_view::npos)
        return msg_bad_personal_name;
    return 0;
}

int check_user_list(const std::vector<user_record>& users, bool first_run) {
    if (first_run && (users.empty() || (users.size() == 1 && !users[0].administrator())))
        return msg_first_administrator;
    if (!users.empty() &&
        std::none_of(users.begin(), users.end(), [](const user_record& u) { return u.administrator(); }))
        return msg_no_administrator;
    return 0;
}

mailbox_made make_mailbox_directory(std::string_view path, std::string_view user) {
    std::string p = to_slashes(path);
    std::string parent = directory_part(p);
    if (!parent.empty() && !is_directory(parent) && !make_directories(parent, 0755))
        return mailbox_made::failed;
    if (::mkdir(p.c_str(), 0700) != 0) return mailbox_made::failed;
    // The user's account: its own name, or the name in lower case (user
    // lists hold names in upper case).
    std::string name(user);
    const passwd* pw = ::getpwnam(name.c_str());
    if (!pw) {
        std::string lower = name;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        pw = ::getpwnam(lower.c_str());
    }
    // Already the user's when the user makes it; otherwise only root can
    // hand it over.
    bool handed_over = pw && (pw->pw_uid == ::geteuid() || ::geteuid() == 0) &&
                       ::chown(p.c_str(), pw->pw_uid, pw->pw_gid) == 0;
    if (::chmod(p.c_str(), 03733) != 0) return mailbox_made::failed;
    if (handed_over) return mailbox_made::created;
    current_host().warning(msg_mailbox_not_handed_over, p, user);
    return mailbox_made::created_as_current_user;
}

add_result add_user(std::vector<user_record>& users, user_record r, std::string_view tmpl) {
    r.mailbox_dir = user_mailbox_dir(tmpl, r.name);
    bool taken = std::any_of(users.begin(), users.end(),
                             [&](const user_record& u) { return iequals(u.name, r.name); });
    int kind = file_kind(r.mailbox_dir);
    if (taken || kind == 1) {
        current_host().beep();
        return add_result::name_taken;
    }
    add_result result = add_result::added;
    if (kind == 0 && make_mailbox_directory(r.mailbox_dir, r.name) == mailbox_made::failed) {
        current_host().beep();
        result = add_result::directory_failed;
    }
    users.push_back(std::move(r));
    sort_users(users);
    save_users(tmpl, users);
    return result;
}

bool rename_user(std::vector<user_record>& users, std::size_t index, user_record r,
                 std::string_view tmpl) {
    if (index >= users.size()) return false;
    r.mailbox_dir = user_mailbox_dir(tmpl, r.name);
    const user_record& old = users[index];
    if (old.name != r.name && old.mailbox_dir != r.mailbox_dir) {
        if (file_kind(r.mailbox_dir) != 0 || ::rename(old.mailbox_dir.c_str(), r.mailbox_dir.c_str()) != 0)
            current_host().beep();
    }
    users[index] = std::move(r);
    sort_users(users);
    save_users(tmpl, users);
    return true;
}

bool delete_user(std::vector<user_record>& users, std::size_t index, std::string_view current_user,
                 std::string_view tmpl) {
    if (index >= users.size()) return false;
    if (iequals(users[index].name, current_user)) {
        current_host().error(msg_cannot_delete_self);
        return false;
    }
    if (!current_host().question(msg_delete_user_1) || !current_host().question(msg_delete_user_2))
        return false;
    const std::string dir = users[index].mailbox_dir;
    if (is_directory(dir)) {
        for (const auto& name : list_directory(dir)) ::unlink(path_join(dir, name).c_str());
        ::rmdir(dir.c_str());
    }
    users.erase(users.begin() + static_cast<long>(index));
    save_users(tmpl, users);
    return true;
}

}  // namespace dm
