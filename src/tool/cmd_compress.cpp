// dmtool compress FOLDER: removes the bytes of deleted messages now.
#include <sys/stat.h>

#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/folder_check.h"
#include "store/folder_file.h"

namespace {

// Compresses a message-file folder and prints its size after and before. The run function resolves
// the argument, answers directory folders without changing them, and measures with size_of on both
// sides of compress_folder. A size of -1 means that stat failed, which does not stop the command.
long long size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("compress");
    dmtool::prepare_store();
    std::string error;
    auto path = dmtool::resolve_folder(a[0], false, error);
    if (!path) return dmtool::fail(error);
    if (dm::kind_of_folder(*path) != dm::folder_kind::message_file) {
        // A directory folder's deleted messages are gone already.
        std::printf("%s: a directory folder, nothing to compress\n", dmtool::printable(*path).c_str());
        return 0;
    }
    // Has to be taken now, as the old size cannot be found once the folder is compressed.
    long long before = size_of(*path);
    if (!dm::compress_folder(*path, true)) return 1;
    std::printf("%s: %lld bytes, %lld before\n", dmtool::printable(*path).c_str(), size_of(*path), before);
    return 0;
}

dmtool::registration reg({"compress", "FOLDER", "compress a folder (drop deleted messages)", run});

}  // namespace
