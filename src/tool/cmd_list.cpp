// dmtool list FOLDER: one line per message that is not deleted, fields
// separated by tabs: entry number (index order, from 0), status flags in
// hexadecimal, sender, subject, date text, size in bytes.
#include <cstdint>
#include <cstdio>
#include <string>

#include "command.h"
#include "folder_arg.h"
#include "store/folder_file.h"

namespace {

// Lines are made in one buffer and written a megabyte at a time: a folder
// of a million messages lists in about the time its index takes to read.
class list_output {
public:
    list_output() { buffer_.reserve(flush_size + 4096); }
    ~list_output() { flush(); }
    void entry(std::size_t k, const dm::message_summary& s) {
        number(k);
        buffer_ += '\t';
        static constexpr char digits[] = "0123456789ABCDEF";
        for (int shift = 28; shift >= 0; shift -= 4) buffer_ += digits[(s.flags >> shift) & 15];
        buffer_ += '\t';
        dmtool::append_terminal_text(buffer_, s.sender.view());
        buffer_ += '\t';
        dmtool::append_terminal_text(buffer_, s.subject.view());
        buffer_ += '\t';
        dmtool::append_terminal_text(buffer_, s.date_text.view());
        buffer_ += '\t';
        number(s.size);
        buffer_ += '\n';
        if (buffer_.size() >= flush_size) flush();
    }
    bool flush() {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size()) ok_ = false;
        buffer_.clear();
        return ok_;
    }

private:
    static constexpr std::size_t flush_size = 1 << 20;
    void number(std::uint64_t n) {
        char digits[24];
        int at = 0;
        do {
            digits[at++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (at > 0) buffer_ += digits[--at];
    }
    std::string buffer_;
    bool ok_ = true;
};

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
        list_output out;
        bool read = dm::for_each_index_entry(*path, [&](std::size_t k, const dm::message_summary& s) {
            if (!(s.flags & dm::flag_deleted)) out.entry(k, s);
            return true;
        });
        if (!out.flush()) return 1;
        if (!read) return dmtool::fail("cannot read the index of " + *path);
    } else {
        if (!folder.open(*path, error)) return dmtool::fail(error);
        const auto& entries = folder.entries();
        list_output out;
        for (std::size_t k = 0; k < entries.size(); ++k)
            if (!(entries[k].flags & dm::flag_deleted)) out.entry(k, entries[k]);
        if (!out.flush()) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

dmtool::registration reg({"list", "FOLDER", "list a folder's messages (number, flags, sender, subject, date, size)", run});

}  // namespace
