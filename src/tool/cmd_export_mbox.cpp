// dmtool export-mbox FOLDER MBOX: writes the folder's messages (deleted
// ones left out) to a new mbox file with mboxrd quoting. An existing file
// is not overwritten.
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/mbox.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 2) return dmtool::usage("export-mbox");
    dmtool::prepare_store();
    std::string error;
    auto folder = dmtool::resolve_folder(a[0], false, error);
    if (!folder) return dmtool::fail(error);
    auto r = dm::export_mbox(*folder, a[1]);
    if (!r.error.empty()) return dmtool::fail(r.error);
    std::printf("%ld messages exported to %s\n", r.messages, dmtool::printable(a[1]).c_str());
    return 0;
}

dmtool::registration reg({"export-mbox", "FOLDER MBOX", "export a folder to a new mbox file", run});

}  // namespace
