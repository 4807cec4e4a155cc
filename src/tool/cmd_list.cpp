// dmtool list FOLDER: one line per message that is not deleted, fields
// separated by tabs: entry number (index order, from 0), status flags in
// hexadecimal, sender, subject, date text, size in bytes.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "command.h"
#include "folder_arg.h"
#include "platform/byte_words.h"
#include "platform/coding.h"
#include "store/folder_file.h"
#include "store/summary.h"

namespace {

// How long the listed texts of an index record may be (as decode() reads
// them: up to the first NUL, at most as long as a summary's text holds).
constexpr std::size_t sender_most = dm::fixed_text<30>::capacity, subject_most = dm::fixed_text<36>::capacity,
                      date_most = dm::fixed_text<16>::capacity;

// Lines are made in one buffer and written a megabyte at a time: a folder
// of a million messages lists in a few times the time its index takes to
// read. Each line is written straight into the buffer from the record as
// stored; a text is copied eight bytes at a time while they are printable
// ASCII (most of any list), which also finds its end.
class list_output {
public:
    list_output() : buffer_(new char[flush_size + line_room]) {}
    ~list_output() { flush(); }
    void entry(std::size_t k, const dm::message_summary& s) {
        start_line(k, s.flags);
        text(s.sender.view());
        *at_++ = '\t';
        text(s.subject.view());
        *at_++ = '\t';
        text(s.date_text.view());
        end_line(s.size);
    }
    void record(std::size_t k, const std::uint8_t* r) {
        start_line(k, dm::get_u32le(std::span<const std::uint8_t>(r, dm::summary_size), dm::summary_flags_at));
        stored_text(r + dm::summary_sender_at, sender_most);
        *at_++ = '\t';
        stored_text(r + dm::summary_subject_at, subject_most);
        *at_++ = '\t';
        stored_text(r + dm::summary_date_text_at, date_most);
        end_line(dm::get_u32le(std::span<const std::uint8_t>(r, dm::summary_size), dm::summary_size_at));
    }
    bool flush() {
        if (used() > 0 && std::fwrite(buffer_.get(), 1, used(), stdout) != used()) ok_ = false;
        at_ = buffer_.get();
        return ok_;
    }

private:
    static constexpr std::size_t flush_size = 1 << 20;
    // The longest line: two numbers, the flags, four tabs and a line end,
    // and the three texts at three bytes of UTF-8 for each of their bytes,
    // with the eight bytes a word-wise copy may write past a text.
    static constexpr std::size_t line_room = 2 * 20 + 8 + 5 + 3 * (29 + 35 + 15) + 3 * 8;
    std::size_t used() const { return static_cast<std::size_t>(at_ - buffer_.get()); }

    void start_line(std::size_t k, std::uint32_t flags) {
        number(k);
        *at_++ = '\t';
        // Two hexadecimal digits per byte, the highest first.
        static constexpr auto hex_pairs = [] {
            std::array<std::array<char, 2>, 256> t{};
            constexpr char digits[] = "0123456789ABCDEF";
            for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = {digits[b >> 4], digits[b & 15]};
            return t;
        }();
        for (int shift = 24; shift >= 0; shift -= 8) {
            std::memcpy(at_, hex_pairs[(flags >> shift) & 0xFF].data(), 2);
            at_ += 2;
        }
        *at_++ = '\t';
    }
    void end_line(std::uint32_t size) {
        *at_++ = '\t';
        number(size);
        *at_++ = '\n';
        if (used() >= flush_size) flush();
    }
    void text(std::string_view t) { at_ = dmtool::put_terminal_text(at_, t); }

    // A stored text of at most `most` bytes ending at its first NUL. Words
    // are read from the record past `most` (every field lies at least eight
    // bytes before the record's end) but only the text's bytes are kept.
    void stored_text(const std::uint8_t* p, std::size_t most) {
        std::size_t n = 0;
        for (; n < most; n += 8) {
            const std::uint64_t w = dm::load_byte_word(p + n);
            std::memcpy(at_ + n, &w, 8);
            // The text ends at its NUL, which is no plain ASCII either.
            if (const std::uint64_t odd = dm::not_plain_ascii_bytes(w)) {
                n += dm::first_marked_byte(odd);
                break;
            }
        }
        if (n >= most) {
            at_ += most;
            return;
        }
        at_ += n;
        if (p[n] == 0) return;
        // A character to convert or escape: the rest goes the slow way.
        const char* rest = reinterpret_cast<const char*>(p + n);
        text(std::string_view(rest, ::strnlen(rest, most - n)));
    }

    // Decimal, two digits at a time from the lowest, written straight into
    // the output once the number of digits is known. (Made in a scratch
    // buffer and copied over, each copy waited for the small writes just
    // made: a third of the time of a long list.)
    void number(std::uint64_t n) {
        static constexpr auto decimal_pairs = [] {
            std::array<std::array<char, 2>, 100> t{};
            for (int v = 0; v < 100; ++v)
                t[static_cast<std::size_t>(v)] = {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
            return t;
        }();
        std::size_t digits = 1;
        for (std::uint64_t limit = 10; digits < 20 && n >= limit; limit *= 10) ++digits;
        char* const end = at_ + digits;
        char* p = end;
        while (n >= 100) {
            p -= 2;
            std::memcpy(p, decimal_pairs[n % 100].data(), 2);
            n /= 100;
        }
        if (n >= 10) {
            p -= 2;
            std::memcpy(p, decimal_pairs[n].data(), 2);
        } else {
            *--p = static_cast<char>('0' + n);
        }
        at_ = end;
    }
    std::unique_ptr<char[]> buffer_;
    char* at_ = buffer_.get();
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
        bool read = dm::for_each_index_block(*path, [&](std::size_t first, std::span<const std::uint8_t> records) {
            for (std::size_t i = 0; i < records.size(); i += dm::summary_size)
                if (!(dm::get_u32le(records.subspan(i, dm::summary_size), dm::summary_flags_at) & dm::flag_deleted))
                    out.record(first + i / dm::summary_size, records.data() + i);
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
