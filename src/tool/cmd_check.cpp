// dmtool check FOLDER: the folder's consistency code and its text; the exit
// status is 0 only when the folder is consistent.
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/folder_check.h"
#include "store/folder_file.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("check");
    dmtool::prepare_store();
    std::string error;
    auto path = dmtool::resolve_folder(a[0], false, error);
    if (!path) return dmtool::fail(error);
    std::string text;
    int code = dm::check_consistent;
    // A directory folder has no index to disagree with its messages.
    if (dm::kind_of_folder(*path) == dm::folder_kind::message_file) code = dm::check_folder(*path, &text);
    else text = dm::check_text(code);
    std::printf("%d %s\n", code, text.c_str());
    return code == dm::check_consistent ? 0 : 1;
}

dmtool::registration reg({"check", "FOLDER", "check a folder's consistency (exit 0 when consistent)", run});

}  // namespace
