/*
 * Keeps the open folders in a fixed set of slots and carries each from opening to closing.
 * open_folder finds a free slot, builds a record and answers the slot's position plus one; the
 * other functions take that number and reach the record through folder_to_change. load_folder_list
 * then fills the record's list, from the index for a message file or from a directory scan for the
 * rest. Closing works from that list: read new mail is moved or renamed and the unread count
 * stored before the slot is freed, and compression comes last. Pointers and references to a record
 * or its list end when its slot is freed.
 */
#include "store/folder_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mime/oem.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/huge_pages.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/file_io.h"
#include "store/folder_check.h"
#include "store/folder_file.h"
#include "store/loaded_notice.h"
#include "store/message_ops.h"
#include "store/new_mail.h"
#include "store/store_context.h"
#include "store/store_messages.h"
#include "store/summary.h"
#include "store/texts.h"

namespace dm {
namespace {

// A null pointer marks a free slot. Folder number n lives at position n - 1, so 0 is free to mean
// "no folder".
std::array<std::unique_ptr<folder_record>, max_open_folders>& folders() { return store_state().folders; }

// The dot is looked for in the file name alone, so one in a directory name cuts nothing. For
// "X/A.DMM" the name is "A.DMM" with its dot at 1: 7 - (5 - 1) leaves the 3 characters "X/A".
std::string without_extension(std::string_view path) {
    std::string p = to_slashes(path);
    std::string_view name = file_name_part(p);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) p.resize(p.size() - (name.size() - dot));
    return p;
}

// Converts a field to ANSI; most fields are plain ASCII, which a test of
// eight bytes at a time passes over.
template <std::size_t N>
void field_oem_to_ansi(fixed_text<N>& f) {
    auto convert = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            auto c = static_cast<unsigned char>(f.bytes[i]);
            if (c >= 0x80) f.bytes[i] = static_cast<char>(oem_to_ansi(c));
        }
    };
    // A word with no high bit set is skipped whole; otherwise its eight bytes are converted one by
    // one. The last call handles the N % 8 bytes left over.
    std::size_t i = 0;
    for (; i + 8 <= N; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, f.bytes + i, 8);
        if (w & 0x8080808080808080ULL) convert(i, i + 8);
    }
    convert(i, N);
}

// Whether the sender or the subject of a stored record holds a byte of the
// upper half, which only then needs converting. Tested on the record, not
// on the decoded entry: words read back from fields just written in
// pieces would each wait for those writes.
bool texts_have_upper_half(const std::uint8_t* record) {
    // One pass covers both texts because the subject lies directly behind the sender in the
    // record; the range ends where the date text begins.
    static_assert(summary_subject_at == summary_sender_at + sizeof(message_summary::sender));
    constexpr std::size_t at = summary_sender_at, n = summary_date_text_at - summary_sender_at;
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, record + at + i, 8);
        any |= w;
    }
    // Leftover bytes land in the lowest byte of the word, where the mask tests 0x80 as well.
    for (; i < n; ++i) any |= record[at + i];
    return (any & 0x8080808080808080ULL) != 0;
}

// An index that cannot be opened leaves the list empty and reports nothing here.
void load_index(folder_record& f) {
    f.list.clear();
    std::string dmi = index_path_of(f.message_path);
    unique_fd ifd = open_fd(dmi, O_RDONLY);
    if (!ifd.ok()) return;
    std::int64_t length = fd_size(ifd.get());
    if (length > 0) {
        // Deleted entries are skipped later, so this is an upper bound for the length seen.
        // Reserving first also keeps the buffer that gets the huge-page advice from being replaced
        // as entries are added.
        f.list.reserve(static_cast<std::size_t>(length) / summary_size);
        advise_huge_pages(f.list.data(), f.list.capacity() * sizeof(message_summary));
    }
    // Read in blocks, so that the list is the only copy of the index held.
    constexpr std::size_t block_records = 2048;
    std::vector<std::uint8_t> block(block_records * summary_size);
    std::uint64_t at = 0;
    loaded_notice notice;
    message_summary entry;
    for (;;) {
        long got = pread_some(ifd.get(), block.data(), block.size(), at);
        if (got <= 0) break;
        std::size_t whole = static_cast<std::size_t>(got) / summary_size;
        if (whole == 0) break;  // a partial record at the end is no entry
        for (std::size_t i = 0; i < whole; ++i) {
            const std::uint8_t* record = block.data() + i * summary_size;
            notice.entry();
            // The flags are read from the raw record, so a deleted entry costs no decoding, though
            // the notice has already counted it.
            if (get_u32le(std::span<const std::uint8_t>(record, summary_size), summary_flags_at) & flag_deleted) continue;
            // Decoded into one record that is copied in: cheaper than
            // clearing each new element first.
            (void)decode(std::span<const std::uint8_t>(record, summary_size), entry);  // a whole record: it always decodes
            entry.flags &= ~flag_transient;
            if (texts_have_upper_half(record)) {
                field_oem_to_ansi(entry.sender);
                field_oem_to_ansi(entry.subject);
            }
            f.list.push_back(entry);
        }
        // Advances by whole records: if a read ends two and a half records in, two are taken and
        // the third is read again from its start.
        at += whole * summary_size;
    }
    notice.finish();
}

// Read new mail leaves the new-mail folder when it closes: filed into the
// main folder, or renamed with a leading "!" when it is to stay.
void close_new_mail(folder_record& f, int number) {
    const bool leave = settings().leave_read_newmail;
    // The main folder is needed just when some read message will be moved into it.
    if (!leave && std::any_of(f.list.begin(), f.list.end(), [](const message_summary& s) { return s.flags & flag_read; }))
        (void)ensure_main_folder();  // without it each move below reports its failure
    // The loop holds references into the list, so nothing called from it may add or remove
    // elements.
    for (auto& s : f.list) {
        if (!(s.flags & flag_read) || s.is_folder_entry()) continue;
        if (!leave) {
            (void)move_message(s, number, main_folder_path());  // reports its own failure
            continue;
        }
        std::string name(s.file_name.view());
        if (name.empty() || name[0] == '!' || !is_plain_file_name(name)) continue;
        // The "!" replaces the first character, so the name keeps its length: "ABC.CNM" becomes
        // "!BC.CNM". If that is taken, the second character runs from 'A' to 'T': "!AC.CNM",
        // "!BC.CNM" and so on. A one-character name has no second character to vary.
        std::string target_name = "!" + name.substr(1);
        for (int attempt = 0; attempt < 20 && find_file(path_join(f.directory, target_name)); ++attempt) {
            if (target_name.size() < 2) break;
            target_name[1] = static_cast<char>('A' + attempt);
        }
        std::string from = path_join(f.directory, name), to = path_join(f.directory, target_name);
        // The target is looked up again because the loop may end on a name that is taken or not
        // yet tested, and rename would silently replace an existing file.
        if (find_file(to) || ::rename(from.c_str(), to.c_str()) != 0) current_host().error(msg_rename_failed, name);
    }
}

}  // namespace

int open_folder(std::string_view path) {
    int slot = -1;
    for (int i = 0; i < max_open_folders; ++i)
        if (!folders()[static_cast<std::size_t>(i)]) {
            slot = i;
            break;
        }
    if (slot < 0) return 0;
    // Opening a folder is the next operation on it after a killed run.
    remove_stale_temp_files(path.empty() ? std::string_view(identity().newmail_dir) : path);
    // The record stays outside the table until it is complete, so the early returns below free it
    // and leave the slot empty.
    auto f = std::make_unique<folder_record>();
    if (path.empty()) {
        f->not_message_file = f->is_new_mail = true;
        f->directory = identity().newmail_dir;
    } else {
        switch (kind_of_folder(path)) {
            case folder_kind::message_file: {
                auto found = find_file(path);
                if (!found || folder_busy(*found)) return 0;
                f->message_path = *found;
                // Comes before the open, so that the descriptor refers to the file as it stands
                // after the repair.
                finish_interrupted_compress(f->message_path);
                f->fd = open_fd(f->message_path, O_RDWR);
                if (!f->fd) {
                    // Remembered so that close_folder leaves the header unwritten.
                    f->read_only = true;
                    f->fd = open_fd(f->message_path, O_RDONLY);
                }
                if (!f->fd) return 0;
                f->path = without_extension(f->message_path);
                f->directory = directory_part(f->message_path);
                break;
            }
            case folder_kind::directory: {
                auto found = find_file(path);
                if (!found || !is_directory(*found) || folder_busy(*found)) return 0;
                f->not_message_file = true;
                f->directory = *found;
                f->path = without_extension(*found);
                break;
            }
            case folder_kind::none: return 0;
        }
    }
    folders()[static_cast<std::size_t>(slot)] = std::move(f);
    return slot + 1;
}

// Answers nullptr both for a number out of range and for a free slot, so callers need one test.
folder_record* folder_to_change(int number) {
    if (number < 1 || number > max_open_folders) return nullptr;
    return folders()[static_cast<std::size_t>(number - 1)].get();
}

const folder_record* folder_at(int number) { return folder_to_change(number); }

std::vector<message_summary>* folder_window_list(int number) {
    folder_record* f = folder_to_change(number);
    return f ? &f->list : nullptr;
}

std::vector<message_summary>& load_folder_list(int number, std::uintptr_t window) {
    folder_record* f = folder_to_change(number);
    if (!f) {
        // The list handed out for a folder that is not open is shared, so it is emptied in case an
        // earlier caller put entries in it.
        store_state().no_list.clear();
        return store_state().no_list;
    }
    f->window = window;
    if (f->not_message_file) {
        f->list.clear();
        scan_directory(path_join(f->directory, "*.CN?"), f->list, true);
    } else {
        load_index(*f);
    }
    return f->list;
}

void close_folder(int number) {
    folder_record* f = folder_to_change(number);
    if (!f) return;
    if (f->is_new_mail) close_new_mail(*f, number);
    // Copied because the record is destroyed before the last uses of the path.
    std::string message_path = f->message_path;
    if (!f->not_message_file && !f->read_only) {
        // Counted from the list in memory, so a list that was not loaded counts as zero unread.
        std::size_t unread = 0;
        for (const auto& s : f->list)
            if (!(s.flags & (flag_read | flag_deleted))) ++unread;
        folder_header h;
        // The header is read afresh and just its unread count replaced, which keeps the other
        // fields as they are on disk.
        if (read_header(message_path, h)) {
            h.unread = saturated_count(static_cast<long long>(unread));
            if (!write_header(message_path, h))
                current_host().unshown_failure("write the counts into the header of", message_path, errno);
        }
    }
    // Closed explicitly to learn the result, and before compression works on the same file. The
    // slot is freed even when the close fails, but compression is then skipped.
    bool closed = f->fd.close();
    folders()[static_cast<std::size_t>(number - 1)].reset();
    if (!closed) {
        current_host().error(msg_folder_close_failed, message_path);
        return;
    }
    if (!message_path.empty()) (void)compress_folder(message_path, false);  // reports its own failure
}

void release_folder(int number) {
    folder_record* f = folder_to_change(number);
    if (!f) return;
    folders()[static_cast<std::size_t>(number - 1)].reset();
}

void close_all_folders() {
    for (int n = 1; n <= max_open_folders; ++n)
        if (folder_to_change(n)) close_folder(n);
}

int find_open_folder(std::string_view path) {
    // Stored paths went through the same function, so both sides have forward slashes and no
    // extension.
    std::string stem = without_extension(path);
    for (int n = 1; n <= max_open_folders; ++n) {
        folder_record* f = folder_to_change(n);
        if (f && !f->not_message_file && iequals(f->path, stem)) return n;
    }
    return 0;
}

}  // namespace dm
