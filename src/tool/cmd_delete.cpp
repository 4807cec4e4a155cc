// dmtool delete FOLDER:K: deletes message K. In a message file its bytes
// stay until the folder is compressed; a directory folder's file goes.
#include "command.h"
#include "folder_arg.h"
#include "store/message_ops.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("delete");
    dmtool::prepare_store();
    std::string error;
    auto m = dmtool::parse_message_arg(a[0], error);
    if (!m) return dmtool::fail(error);
    dmtool::tool_folder folder;
    auto s = dmtool::open_entry(*m, folder, error);
    if (!s) return dmtool::fail(error);
    if (s->flags & dm::flag_deleted) return 0;
    if (!dm::delete_message(*s, folder.number(), true, true, true))
        return dmtool::fail("message " + std::to_string(m->entry) + " was not deleted");
    return 0;
}

dmtool::registration reg({"delete", "FOLDER:K", "delete message K (compress drops its bytes)", run});

}  // namespace
