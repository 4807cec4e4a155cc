// dmtool mkfolder FOLDER [TITLE]: creates an empty folder: a message file
// with its index (F.DMM, the default) or a directory folder (F.MAI).
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "command.h"
#include "folder_arg.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "store/folder_file.h"

namespace {

int run(const dmtool::args& a) {
    if (a.empty() || a.size() > 2) return dmtool::usage("mkfolder");
    dmtool::prepare_store();
    std::string error;
    // The true lets a folder that does not exist yet resolve, as import-maildir needs too; an
    // existing one is turned away below.
    auto path = dmtool::resolve_folder(a[0], true, error);
    if (!path) return dmtool::fail(error);
    if (dm::file_exists(*path)) return dmtool::fail(*path + " exists");
    // A default title passes the same length check as a given one, so a long file name alone can
    // make the command fail.
    std::string title = a.size() > 1 ? a[1] : std::string(dm::file_name_part(*path));
    if (title.size() > dm::folder_title_capacity) return dmtool::fail("the title is longer than 49 characters");
    if (dm::kind_of_folder(*path) == dm::folder_kind::directory) {
        // The directory is made first, with access for its owner only, and the title is written
        // only if that worked. Either failure ends in the same message.
        if (!dm::make_directories(*path, 0700) || !dm::write_file_atomic(dm::title_file_of(*path), title))
            return dmtool::fail("cannot create " + *path + ": " + std::strerror(errno));
    } else if (!dm::create_folder(*path, title)) {
        return dmtool::fail("cannot create " + *path + ": " + std::strerror(errno));
    }
    std::printf("%s\n", dmtool::printable(*path).c_str());
    return 0;
}

dmtool::registration reg({"mkfolder", "FOLDER [TITLE]", "create an empty folder (.DMM, or .MAI directory)", run});

}  // namespace
