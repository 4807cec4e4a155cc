// dmtool reindex FOLDER: rebuilds the folder's index from its message file.
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/folder_check.h"
#include "store/folder_file.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("reindex");
    dmtool::prepare_store();
    std::string error;
    auto path = dmtool::resolve_folder(a[0], false, error);
    if (!path) return dmtool::fail(error);
    if (dm::kind_of_folder(*path) != dm::folder_kind::message_file) {
        // A directory folder is listed from its files; it keeps no index.
        std::printf("%s: a directory folder, no index to rebuild\n", dmtool::printable(*path).c_str());
        return 0;
    }
    if (!dm::rebuild_index(*path)) return 1;
    long n = dm::message_count(*path);
    std::printf("%ld messages indexed\n", n);
    return 0;
}

dmtool::registration reg({"reindex", "FOLDER", "rebuild a folder's index from its message file", run});

}  // namespace
