// dmtool list FOLDER: one line per message that is not deleted, fields
// separated by tabs: entry number (index order, from 0), status flags in
// hexadecimal, sender, subject, date text, size in bytes.
#include <cstdio>

#include "command.h"
#include "folder_arg.h"
#include "store/folder_file.h"

namespace {

void print_entry(std::size_t k, const dm::message_summary& s) {
    std::printf("%zu\t%08X\t%s\t%s\t%s\t%u\n", k, static_cast<unsigned>(s.flags),
                dmtool::terminal_text(s.sender.view()).c_str(), dmtool::terminal_text(s.subject.view()).c_str(),
                dmtool::terminal_text(s.date_text.view()).c_str(), static_cast<unsigned>(s.size));
}

int run(const dmtool::args& a) {
    if (a.size() != 1) return dmtool::usage("list");
    dmtool::prepare_store();
    std::string error;
    auto path = dmtool::resolve_folder(a[0], false, error);
    if (!path) return dmtool::fail(error);
    dmtool::tool_folder folder;
    if (dm::kind_of_folder(*path) == dm::folder_kind::message_file) {
        // The index is read as it is printed: a folder of a million
        // messages is never held in memory.
        if (!folder.open(*path, error, false)) return dmtool::fail(error);
        bool read = dm::for_each_index_entry(*path, [](std::size_t k, const dm::message_summary& s) {
            if (!(s.flags & dm::flag_deleted)) print_entry(k, s);
            return true;
        });
        if (!read) return dmtool::fail("cannot read the index of " + *path);
    } else {
        if (!folder.open(*path, error)) return dmtool::fail(error);
        const auto& entries = folder.entries();
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (!(entries[k].flags & dm::flag_deleted)) print_entry(k, entries[k]);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

dmtool::registration reg({"list", "FOLDER", "list a folder's messages (number, flags, sender, subject, date, size)", run});

}  // namespace
