// dmtool import-maildir DIR FOLDER: adds the messages of a maildir (cur and
// new) to a folder, which is created when missing. The S and R flags of
// maildir names mark messages read and replied.
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/mbox.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 2) return dmtool::usage("import-maildir");
    dmtool::prepare_store();
    std::string error;
    auto folder = dmtool::resolve_folder(a[1], true, error);
    if (!folder) return dmtool::fail(error);
    auto r = dm::import_maildir(a[0], *folder);
    if (!r.error.empty()) return dmtool::fail(r.error);
    std::printf("%ld messages imported into %s\n", r.messages, dmtool::printable(*folder).c_str());
    return 0;
}

dmtool::registration reg({"import-maildir", "DIR FOLDER", "import a maildir into a folder (created when missing)", run});

}  // namespace
