// dmtool list FOLDER: one line per message that is not deleted, fields
// separated by tabs: entry number (index order, from 0), status flags in
// hexadecimal, sender, subject, date text, size in bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "command.h"
#include "folder_arg.h"
#include "platform/coding.h"
#include "store/folder_file.h"

namespace {

// Lines are made in one buffer and written a megabyte at a time: a folder
// of a million messages lists in a few times the time its index takes to
// read. Each line is written straight into the buffer, and a text of
// printable ASCII (most of any list) is copied over whole.
class list_output {
public:
    list_output() : buffer_(new char[flush_size + line_room]) {}
    ~list_output() { flush(); }
    void entry(std::size_t k, const dm::message_summary& s) {
        line(k, s.flags, s.sender.view(), s.subject.view(), s.date_text.view(), s.size);
    }
    // An index record as stored, its texts read as decode() reads them (up
    // to the first NUL, at most as long as a summary's text holds).
    void record(std::size_t k, std::span<const std::uint8_t> r) {
        auto field = [&](std::size_t offset, std::size_t most) {
            const char* p = reinterpret_cast<const char*>(r.data() + offset);
            return std::string_view(p, ::strnlen(p, most));
        };
        line(k, dm::get_u32le(r, 0), field(24, dm::fixed_text<30>::capacity), field(54, dm::fixed_text<36>::capacity),
             field(90, dm::fixed_text<16>::capacity), dm::get_u32le(r, 114));
    }
    bool flush() {
        if (used() > 0 && std::fwrite(buffer_.get(), 1, used(), stdout) != used()) ok_ = false;
        at_ = buffer_.get();
        return ok_;
    }

private:
    static constexpr std::size_t flush_size = 1 << 20;
    // The longest line: two numbers, the flags, four tabs and a line end,
    // and the three texts at three bytes of UTF-8 for each of their bytes.
    static constexpr std::size_t line_room = 2 * 20 + 8 + 5 + 3 * (29 + 35 + 15);
    std::size_t used() const { return static_cast<std::size_t>(at_ - buffer_.get()); }
    void line(std::size_t k, std::uint32_t flags, std::string_view sender, std::string_view subject,
              std::string_view date, std::uint32_t size) {
        number(k);
        *at_++ = '\t';
        static constexpr char digits[] = "0123456789ABCDEF";
        for (int shift = 28; shift >= 0; shift -= 4) *at_++ = digits[(flags >> shift) & 15];
        *at_++ = '\t';
        text(sender);
        *at_++ = '\t';
        text(subject);
        *at_++ = '\t';
        text(date);
        *at_++ = '\t';
        number(size);
        *at_++ = '\n';
        if (used() >= flush_size) flush();
    }
    void text(std::string_view t) {
        if (plain_ascii(t)) {
            std::memcpy(at_, t.data(), t.size());
            at_ += t.size();
            return;
        }
        escaped_.clear();
        dmtool::append_terminal_text(escaped_, t);
        std::memcpy(at_, escaped_.data(), escaped_.size());
        at_ += escaped_.size();
    }
    // No byte is a control character or 0x80 and above; eight bytes are
    // tested at a time.
    static bool plain_ascii(std::string_view t) {
        constexpr std::uint64_t high = 0x8080808080808080ULL, blanks = 0x2020202020202020ULL;
        std::size_t i = 0;
        for (; i + 8 <= t.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, t.data() + i, 8);
            // The high bit of a byte of 0x80 and above, or of one below 0x20
            // (which borrows when 0x20 is taken from it).
            if ((w | ((w - blanks) & ~w)) & high) return false;
        }
        for (; i < t.size(); ++i)
            if (static_cast<signed char>(t[i]) < 0x20) return false;
        return true;
    }
    void number(std::uint64_t n) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n > 0);
        while (count > 0) *at_++ = digits[--count];
    }
    std::unique_ptr<char[]> buffer_;
    char* at_ = buffer_.get();
    std::string escaped_;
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
        bool read = dm::for_each_index_record(*path, [&](std::size_t k, std::span<const std::uint8_t> r) {
            if (!(dm::get_u32le(r, 0) & dm::flag_deleted)) out.record(k, r);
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
