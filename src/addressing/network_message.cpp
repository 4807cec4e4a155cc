/*
 * Sends short notices to users by leaving small .CNP files in their new mail directories, and
 * collects them again. send_network_message and notify_recipient both find the directory with
 * newmail_dir_of and write with leave_notice; the first serves a typed message, the second is
 * called for a sent one once install_network_notices has set the hook. take_notices is the
 * receiving side and relies on the size limit that leave_notice keeps.
 */
#include "addressing/network_message.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "compose/address.h"
#include "compose/send.h"
#include "netmodule/netmodule.h"
#include "netmodule/netmodule_abi.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/text_format.h"
#include "startup/user_db.h"

namespace dm {

std::string network_message_text(std::string_view sender, int connection, std::string_view text) {
    char prefix[64];
    // The name is cut to 8 characters, so the prefix fits the buffer: "From ANNA (3): ". It counts
    // towards network_message_max.
    std::snprintf(prefix, sizeof prefix, "From %.8s (%d): ", std::string(sender).c_str(), connection);
    std::string out = prefix;
    out += text;
    if (out.size() > network_message_max) out.resize(network_message_max);
    return out;
}

std::string newmail_dir_of(std::string_view user) {
    if (user.empty() || user.find_first_of("/\\") != std::string_view::npos || user == "." || user == "..") return {};
    if (!program().module_less && netmodule().loaded()) {
        // The delivery is prepared only to learn the mailbox directory, so a handle that comes
        // back is given up at once. A negative answer means no directory.
        delivery_preparation p = netmodule().delivery_prepare(DMNW_DELIVER_LOCAL, user, 0);
        if (p.handle) netmodule().delivery_abort(p.handle);
        return p.answer >= 0 ? p.mailbox_dir : std::string();
    }
    auto u = find_user(user);
    return u ? u->mailbox_dir : std::string();
}

bool leave_notice(std::string_view newmail_dir, std::string_view text) {
    // Leaves room for the CR LF added below, so the file does not exceed notice_file_max;
    // take_notices skips larger ones.
    std::string line(text.substr(0, notice_file_max - 2));
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    unique_fd fd;
    // 0640 in a setgid drop box: the recipient reads it through its group.
    auto path = create_unique(newmail_dir, ".CNP", fd, 0640);
    if (!path) return false;
    line += "\r\n";
    bool ok = write_all(fd.get(), line.data(), line.size()) && ::fsync(fd.get()) == 0;
    // Closing and unlinking may change errno, so the value from the write is put back for the
    // caller.
    int e = errno;
    // close() stands first so that it runs even when the write failed.
    ok = fd.close() && ok;
    if (!ok) {
        ::unlink(path->c_str());
        errno = e;
    }
    return ok;
}

bool send_network_message(std::string_view user, std::string_view text) {
    if (!group_permission_check("DMSEND")) {
        current_host().error(msg_may_not_send_messages);
        return false;
    }
    std::string dir = newmail_dir_of(user);
    if (dir.empty() || !is_directory(dir)) {
        errno = ENOENT;
        return false;
    }
    return leave_notice(dir, text);
}

void notify_recipient(const outgoing_record& r, const std::string& recipient) {
    bool receipt = (r.kind & kind_receipt) != 0;
    // A receipt takes its own text even when the message is urgent.
    int item = receipt ? 6 : r.urgent ? 7 : 8;
    auto format = string_table_text(item);
    if (!format) return;
    // A receipt's subject loses its first six characters; one of six or fewer becomes empty.
    std::string subject = receipt ? (r.subject.size() > 6 ? r.subject.substr(6) : std::string()) : r.subject;
    date_record now = now_date();
    format_arg args[] = {identity().user_name, static_cast<long>(now.hour), static_cast<long>(now.minute), subject};
    std::string dir = newmail_dir_of(recipient);
    if (dir.empty() || !leave_notice(dir, format_text(*format, args)))
        current_host().unshown_failure("leave a notice for", recipient, errno ? errno : ENOENT);
}

void install_network_notices() { set_recipient_notice_hook(notify_recipient); }

std::vector<std::string> take_notices(std::string_view newmail_dir) {
    struct found {
        long long time;
        std::string name, text;
    };
    std::vector<found> notices;
    for (const std::string& name : list_directory(newmail_dir)) {
        if (!iequals(extension_of(name), ".CNP")) continue;
        std::string path = path_join(newmail_dir, name);
        struct stat st {};
        // lstat does not follow a symbolic link, so a link is not taken for a regular file.
        // Whatever is skipped here stays in the directory.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(notice_file_max))
            continue;
        auto text = read_regular_file(path);
        if (!text) continue;
        while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
        ::unlink(path.c_str());
        notices.push_back({static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec, name, *text});
    }
    // Oldest first, with the file name deciding between equal times.
    std::sort(notices.begin(), notices.end(), [](const found& a, const found& b) {
        return a.time != b.time ? a.time < b.time : a.name < b.name;
    });
    std::vector<std::string> out;
    for (found& f : notices) out.push_back(std::move(f.text));
    return out;
}

}  // namespace dm
