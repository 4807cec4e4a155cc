// dmtool show FOLDER:K: the stored text of entry K (counted from 0 in index
// order), byte for byte, on standard output.
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/message_ops.h"

namespace {

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("show");
    dmtool::prepare_store();
    std::string error;
    auto m = dmtool::parse_message_arg(a[0], error);
    if (!m) return dmtool::fail(error);
    dmtool::tool_folder folder;
    auto s = dmtool::open_entry(*m, folder, error);
    if (!s) return dmtool::fail(error);
    auto text = dm::message_text(*s, folder.number());
    if (!text) return dmtool::fail("cannot read entry " + std::to_string(m->entry) + " of " + m->folder);
    if (std::fwrite(text->data(), 1, text->size(), stdout) != text->size() || std::fflush(stdout) != 0)
        return dmtool::fail("cannot write the message");
    return 0;
}

dmtool::registration reg({"show", "FOLDER:K", "print the stored text of message K", run});

}  // namespace
