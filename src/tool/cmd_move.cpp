// dmtool move FOLDER:K DEST: moves message K into the folder DEST (written
// and flushed there before it leaves FOLDER).
#include "command.h"
#include "folder_arg.h"
#include "store/message_ops.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 2) return dmtool::usage("move");
    dmtool::prepare_store();
    std::string error;
    auto m = dmtool::parse_message_arg(a[0], error);
    if (!m) return dmtool::fail(error);
    // With false the destination must already exist: a mistyped DEST fails here, before the source
    // folder is opened, and no folder is created.
    auto dest = dmtool::resolve_folder(a[1], false, error);
    if (!dest) return dmtool::fail(error + " (dmtool mkfolder creates one)");
    dmtool::tool_folder folder;
    auto s = dmtool::open_entry(*m, folder, error);
    if (!s) return dmtool::fail(error);
    // Entry numbers count deleted messages, though list leaves them out: if entry 1 of three is
    // deleted, list shows 0 and 2, and K = 1 stops here.
    if (s->flags & dm::flag_deleted) return dmtool::fail("message " + std::to_string(m->entry) + " is deleted");
    // Tells the two failures apart: after a copy without removal the message is in both folders,
    // so running the command again could add a second copy.
    bool copied_only = false;
    if (!dm::move_message(*s, folder.number(), *dest, &copied_only))
        return dmtool::fail("message " + std::to_string(m->entry) +
                            (copied_only ? " was copied to " + *dest + "; the original could not be removed"
                                         : " was not moved to " + *dest));
    return 0;
}

dmtool::registration reg({"move", "FOLDER:K DEST", "move message K into the folder DEST", run});

}  // namespace
