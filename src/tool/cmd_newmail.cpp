// dmtool newmail DIR: counts the waiting new mail of a new-mail directory
// ("N new": files of more than 5 bytes) and lists its messages as the
// new-mail folder does, one line each: file name, flags, sender, subject,
// date text, size, separated by tabs. Like the new-mail folder it removes
// aborted deliveries (files under 5 bytes, older than a minute).
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "store/new_mail.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("newmail");
    dmtool::prepare_store();
    if (!dm::is_directory(a[0])) return dmtool::fail(a[0] + " is not a directory");
    dm::identity().newmail_dir = dm::to_slashes(a[0]);
    int waiting = dm::count_new_mail();
    std::vector<dm::message_summary> list;
    dm::scan_directory(dm::path_join(dm::identity().newmail_dir, "*.CN?"), list, true);
    std::printf("%d new\n", waiting);
    for (auto& s : list) {
        std::string sender(s.sender.view()), subject(s.subject.view());
        dm::ansi_to_oem(sender);
        dm::ansi_to_oem(subject);
        std::printf("%s\t%08X\t%s\t%s\t%s\t%u\n", dmtool::printable(s.file_name.view()).c_str(),
                    static_cast<unsigned>(s.flags), dmtool::terminal_text(sender).c_str(),
                    dmtool::terminal_text(subject).c_str(), dmtool::terminal_text(s.date_text.view()).c_str(),
                    static_cast<unsigned>(s.size));
    }
    return 0;
}

dmtool::registration reg({"newmail", "DIR", "count and list the new mail in a new-mail directory", run});

}  // namespace
