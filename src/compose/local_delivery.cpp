#include "compose/local_delivery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "netmodule/netmodule.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "startup/template.h"
#include "startup/user_db.h"

namespace dm {
namespace {

// A recipient name that a template turns into a path must stay one path
// component: no separator, no "." or "..", no control character.
bool safe_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32) return false;
    return true;
}

}  // namespace

std::optional<std::string> recipient_mailbox_dir(std::string_view recipient) {
    if (!safe_component(recipient)) return std::nullopt;
    std::string dir;
    if (!system_config().mailbox_template.empty()) {
        template_values v = user_template_values();
        v.user_name = std::string(recipient);
        dir = existing_directory(to_slashes(expand_template(system_config().mailbox_template, v)));
    } else if (program().module_less || !netmodule().loaded()) {
        const mailbox_config& c = mailbox_configuration();
        if (c.multi_user()) {
            auto user = find_user(recipient);
            if (!user) return std::nullopt;
            dir = user->mailbox_dir;
        } else if (iequals(recipient, identity().user_name)) {
            dir = identity().newmail_dir;
        }
    }
    if (dir.empty()) return std::nullopt;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    if (dir.size() > mailbox_dir_max) return std::nullopt;
    return dir;
}

std::optional<std::string> deliver_file(std::string_view dir, std::string_view ext, std::string_view bytes) {
    return deliver_file_named(dir, [&] { return unique_name() + std::string(ext); }, bytes);
}

std::optional<std::string> deliver_file_named(std::string_view dir, const std::function<std::string()>& next_name,
                                              std::string_view bytes) {
    // The bytes go once into a hidden temporary file; each try then links it
    // under a new unique name, which fails (EEXIST) instead of replacing a
    // message that another sender has just delivered.
    std::string d = to_slashes(dir);
    unique_fd fd;
    std::string temp;
    for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
        temp = path_join(d, ".new." + unique_name() + ".tmp");
        fd = create_exclusive(temp, delivered_file_mode);
        if (!fd && errno != EEXIST) return std::nullopt;
    }
    if (!fd) return std::nullopt;
    // The umask must not narrow what the recipient needs to read it.
    ::fchmod(fd.get(), delivered_file_mode);
    bool ok = write_all(fd.get(), bytes.data(), bytes.size()) && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    std::optional<std::string> result;
    int e = errno;
    bool linked = false;  // the temporary name still exists beside the final one
    if (ok) {
        for (int attempt = 0; attempt < mailbox_name_tries; ++attempt) {
            std::string name = path_join(d, next_name());
            // Moved under the new name in one step, failing (EEXIST) rather
            // than replacing; a file system without that falls back to a
            // link, which fails the same way.
            if (rename_without_replacing(temp, name, linked)) {
                result = name;
                break;
            }
            e = errno;
            if (e != EEXIST) break;
        }
    }
    if (!result || linked) remove_temporary(temp);
    if (result && !sync_directory(d)) {
        // Another user's drop box cannot be opened for reading, so its entry
        // is made durable by flushing the file system that holds it.
        unique_fd f = errno == EACCES ? open_fd(*result, O_RDONLY) : unique_fd();
        if (!f || ::syncfs(f.get()) != 0) current_host().unshown_failure("flush the directory", d, errno);
    }
    errno = e;
    return result;
}

}  // namespace dm
