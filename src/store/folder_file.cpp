/*
 * Converts folder headers to and from their stored bytes, derives the names of a folder's
 * companion files, and creates, retitles, deletes and counts folders. A message-file folder is a
 * pair, message file and index, and the order in which the two appear, move and vanish is what
 * lets an interrupted step be recognised later. The index walkers are layered: blocks feed
 * records, records feed decoded entries, and read_index collects those. The walkers, the counts
 * and deletion first call finish_interrupted_compress, so they work on a settled pair.
 */
#include "store/folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <vector>

#include "parse/text_source.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "store/attachments.h"
#include "store/file_io.h"
#include "store/folder_table.h"
#include "store/store_messages.h"
#include "store/summary.h"

namespace dm {
namespace {

// The path with its extension (from the last '.' of the name) replaced,
// keeping the case of the old extension's first letter.
std::string with_extension(std::string_view path, std::string_view upper_ext) {
    // "in/Work.dmm" with ".DMI" becomes "in/Work.dmi", and "in/WORK.DMM" becomes "in/WORK.DMI". A
    // name without a dot, or with nothing after it, gets the upper-case extension.
    std::string p(path);
    std::string_view name = file_name_part(p);
    auto dot = name.rfind('.');
    bool lower = false;
    if (dot != std::string_view::npos) {
        char first = name.size() > dot + 1 ? name[dot + 1] : 'A';
        lower = first >= 'a' && first <= 'z';
        // dot counts from the start of the name, not of the path, so the cut is measured from the
        // end: for "a.b/X.DMM" the name has 5 characters, dot is 1, and the last 4 characters go.
        p.resize(p.size() - (name.size() - dot));
    }
    std::string ext(upper_ext);
    if (lower)
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return p + ext;
}

// Reads exactly n bytes or fails. pread may deliver less than asked, hence the loop; reaching the
// end of the file early counts as failure, so a file shorter than a header is refused.
bool pread_all(int fd, void* buf, std::size_t n, off_t at) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, at);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        at += r;
    }
    return true;
}

}  // namespace

// Bytes that no field covers are written as 0, so whatever an existing header held there does not
// survive read_header followed by write_header.
void encode(const folder_header& h, std::span<std::uint8_t, folder_header_size> out) {
    std::memset(out.data(), 0, folder_header_size);
    put_text(out, 0, h.title, 50);
    put_u16le(out, 56, h.unread);
    put_u16le(out, 58, h.deleted_count);
    put_u32le(out, 60, h.deleted_bytes);
    for (int i = 0; i < 4; ++i) put_u16le(out, 64 + 2 * i, static_cast<std::uint16_t>(h.window[i]));
}

// A span that is too short leaves h untouched. Window values are signed: encode stores -1 as
// 0xFFFF and get_i16le brings back -1.
bool decode(std::span<const std::uint8_t> in, folder_header& h) {
    if (in.size() < folder_header_size) return false;
    h.title = get_text(in, 0, folder_title_capacity);
    h.unread = get_u16le(in, 56);
    h.deleted_count = get_u16le(in, 58);
    h.deleted_bytes = get_u32le(in, 60);
    for (int i = 0; i < 4; ++i) h.window[i] = get_i16le(in, 64 + 2 * i);
    return true;
}

// Judges by the last four characters of the name and does not look at the disk, so the path need
// not exist.
folder_kind kind_of_folder(std::string_view path) {
    std::string_view name = file_name_part(path);
    if (name.size() < 4) return folder_kind::none;
    std::string_view ext = name.substr(name.size() - 4);
    if (iequals(ext, ".DMM")) return folder_kind::message_file;
    if (iequals(ext, ".MAI")) return folder_kind::directory;
    return folder_kind::none;
}

// Answers a path even when there is no index; callers have to test for the file or handle a failed
// open.
std::string index_path_of(std::string_view message_path) {
    std::string p = with_extension(to_slashes(message_path), ".DMI");
    if (auto found = find_file(p)) return *found;
    return p;
}

std::string title_file_of(std::string_view directory) {
    std::string p = path_join(to_slashes(directory), "DMFOLDER.ID");
    if (auto found = find_file(p)) return *found;
    return p;
}

// retitle_folder joins the name to the folder's directory, so a separator or ".." would move the
// folder elsewhere instead of renaming it.
bool is_plain_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == 0) return false;
    return true;
}

// "in/WORK.DMM" gives "in/.WORK.DMM.compress". The file lies in the same directory as its target,
// so one rename within the file system can replace the old file.
std::string compress_temp_of(std::string_view file_path) {
    std::string p = to_slashes(file_path);
    return path_join(directory_part(p), "." + std::string(file_name_part(p)) + ".compress");
}

void remove_stale_temp_files(std::string_view folder_path) {
    std::string p = to_slashes(folder_path);
    // A running operation's temporary files are not stale.
    if (operations().in_use(p)) return;
    if (is_directory(p) && kind_of_folder(p) != folder_kind::message_file) {
        // A directory folder, or the new-mail directory.
        remove_stale_temporaries(p, "new.");
        return;
    }
    switch (kind_of_folder(p)) {
        case folder_kind::directory: remove_stale_temporaries(p, "new."); break;
        case folder_kind::message_file: {
            std::string dir = directory_part(p);
            // The added dot makes the prefix longer than the folder's own file name, so "WORK.DMM"
            // itself does not begin with "WORK.DMM.".
            remove_stale_temporaries(dir, std::string(file_name_part(p)) + ".");
            remove_stale_temporaries(dir, std::string(file_name_part(index_path_of(p))) + ".");
            break;
        }
        case folder_kind::none: break;
    }
}

// Reports to the user itself, so callers just return after a true answer.
bool folder_busy(std::string_view path) {
    if (!operations().in_use(to_slashes(path))) return false;
    current_host().error(msg_busy_with_folder, path);
    return true;
}

// compress_folder calls put_compressed_in_place directly, because its own running operation would
// make this function turn back.
void finish_interrupted_compress(std::string_view message_path) {
    std::string dmm = to_slashes(message_path);
    // The temporary files of a compression that is running are its own.
    if (operations().in_use(dmm)) return;
    put_compressed_in_place(dmm);
}

// Decides by which files exist. The old index is the marker: while it is there the new files are
// discarded, and once it is gone they are moved into place. Running it again after an interruption
// continues from the state found.
void put_compressed_in_place(std::string_view message_path) {
    std::string dmm = to_slashes(message_path);
    std::string dmi = index_path_of(dmm);
    std::string new_dmm = compress_temp_of(dmm), new_dmi = compress_temp_of(dmi);
    bool have_new_dmi = file_exists(new_dmi);
    if (!have_new_dmi && !file_exists(new_dmm)) return;
    if (file_exists(dmi)) {
        // The old index is still in place: the compression never reached
        // the point where its new files were complete.
        ::unlink(new_dmm.c_str());
        ::unlink(new_dmi.c_str());
        return;
    }
    // A new message file without a new index is not used; the old message file stays as it is.
    if (!have_new_dmi) return;
    // The message file must go first. After a stop between the renames the new index is still
    // waiting, and the next call skips this rename and does the other. In the reverse order the
    // next call would find an index in place, delete the new message file, and leave the new
    // offsets beside the old messages.
    if (file_exists(new_dmm) && ::rename(new_dmm.c_str(), dmm.c_str()) != 0) return;
    // Asks for the first rename to reach the disk before the second, so a power loss does not keep
    // them in the wrong order.
    sync_directory_or_say(directory_part(dmm));
    if (::rename(new_dmi.c_str(), dmi.c_str()) == 0) sync_directory_or_say(directory_part(dmi));
}

bool create_folder(std::string_view path, std::string_view title) {
    std::string dmm = to_slashes(path);
    if (find_file(dmm)) {
        // Lets the caller tell a name already taken from a failed write.
        errno = EEXIST;
        return false;
    }
    std::array<std::uint8_t, folder_header_size> raw{};
    folder_header h;
    h.title = std::string(title.substr(0, folder_title_capacity));
    encode(h, raw);
    std::string bytes(reinterpret_cast<const char*>(raw.data()), raw.size());
    // The index first, so that a message file never exists without one;
    // an index made here goes again when the message file cannot be made.
    std::string dmi = index_path_of(dmm);
    const bool new_index = !file_exists(dmi);
    if (new_index && !write_new_file(dmi, "")) return false;
    if (!write_new_file(dmm, bytes)) {
        if (new_index) remove_temporary(dmi);
        return false;
    }
    return true;
}

// An unreadable title gives the same empty string as an empty one. For a directory folder the text
// is cut to the capacity, then at the first 0x00 byte, then stripped of line ends.
std::string read_title(std::string_view path) {
    std::string p = to_slashes(path);
    if (kind_of_folder(p) == folder_kind::directory) {
        auto text = read_file(title_file_of(p));
        if (!text) return {};
        std::string t = text->substr(0, folder_title_capacity);
        t = t.substr(0, t.find('\0'));
        while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
        return t;
    }
    folder_header h;
    return read_header(p, h) ? h.title : std::string();
}

bool read_header(std::string_view path, folder_header& h) {
    std::string p = to_slashes(path);
    unique_fd fd = open_fd(p, O_RDONLY);
    if (!fd) return false;
    std::array<std::uint8_t, folder_header_size> raw{};
    return pread_all(fd.get(), raw.data(), raw.size(), 0) && decode(raw, h);
}

// Overwrites the header bytes in place; the messages behind them are untouched. The host is
// notified after a complete write and close.
bool write_header(std::string_view path, const folder_header& h) {
    std::string p = to_slashes(path);
    unique_fd fd = open_fd(p, O_RDWR);
    if (!fd) return false;
    std::array<std::uint8_t, folder_header_size> raw{};
    encode(h, raw);
    bool ok = ::lseek(fd.get(), 0, SEEK_SET) == 0 && write_all(fd.get(), raw.data(), raw.size());
    // close comes first in the condition so that it runs even after a failed write, and its own
    // failure counts too.
    ok = fd.close() && ok;
    if (ok) current_host().notify(host_notice::folder_header_written, p);
    return ok;
}

// The title is stored before the name is touched, so a failed rename answers false with the new
// title already kept.
bool retitle_folder(std::string_view path, std::optional<std::string_view> new_name,
                    std::string_view title) {
    std::string p = to_slashes(path);
    if (folder_busy(p)) return false;
    if (find_open_folder(p)) {
        current_host().error(msg_folder_is_open, p);
        return false;
    }
    bool directory = kind_of_folder(p) == folder_kind::directory;
    if (directory) {
        if (!write_file_atomic(title_file_of(p), std::string(title.substr(0, folder_title_capacity))))
            return false;
    } else {
        folder_header h;
        if (!read_header(p, h)) return false;
        h.title = std::string(title.substr(0, folder_title_capacity));
        if (!write_header(p, h)) return false;
    }
    // A name that differs from the old one in case alone counts as the same and is not renamed.
    if (!new_name || iequals(file_name_part(p), *new_name)) return true;
    if (!is_plain_file_name(*new_name)) {
        current_host().error(msg_rename_failed, *new_name);
        return false;
    }
    std::string target = path_join(directory_part(p), *new_name);
    if (directory) {
        // The existence test is needed because rename would silently replace an empty directory of
        // that name.
        if (file_exists(target) || ::rename(p.c_str(), target.c_str()) != 0) {
            current_host().error(msg_rename_failed, *new_name);
            return false;
        }
        return true;
    }
    std::string old_index = index_path_of(p), new_index = index_path_of(target);
    // link refuses an existing name by itself, but the rename fallback below would overwrite it.
    if (file_exists(target) || file_exists(new_index)) {
        current_host().error(msg_rename_failed, *new_name);
        return false;
    }
    // Both new names exist before either old one goes, so a crash leaves
    // the folder whole under one name or the other. A file system without
    // hard links gets two renames, index first.
    if (::link(p.c_str(), target.c_str()) != 0) {
        if (::rename(old_index.c_str(), new_index.c_str()) == 0) {
            if (::rename(p.c_str(), target.c_str()) == 0) return true;
            ::rename(new_index.c_str(), old_index.c_str());
        }
        current_host().error(msg_rename_failed, *new_name);
        return false;
    }
    if (::link(old_index.c_str(), new_index.c_str()) != 0) {
        ::unlink(target.c_str());
        current_host().error(msg_rename_failed, *new_name);
        return false;
    }
    // The new names should be on disk before the old ones are removed, or a crash could lose both.
    sync_directory_or_say(directory_part(p));
    ::unlink(p.c_str());
    ::unlink(old_index.c_str());
    return true;
}

bool delete_folder(std::string_view path) {
    std::string p = to_slashes(path);
    if (kind_of_folder(p) != folder_kind::message_file) return false;
    if (folder_busy(p)) return false;
    // Otherwise leftover compression files could outlive the folder, and a later call for the same
    // path would find no index and move them into place, bringing the folder back.
    finish_interrupted_compress(p);
    std::string dmi = index_path_of(p);
    // Attachment files of folder messages lie in the home directory.
    std::string dir = identity().home_dir.empty() ? directory_part(p) : identity().home_dir;
    // The attachment names are read from the message texts, so this must precede the unlink. If
    // either file cannot be read, the folder is still deleted and its attachment files stay.
    if (unique_fd fd = open_fd(p, O_RDONLY)) {
        if (auto index = read_file(dmi)) {
            for (std::size_t at = 0; at + summary_size <= index->size(); at += summary_size) {
                message_summary s;
                (void)decode(as_bytes(std::string_view(*index).substr(at, summary_size)), s);  // a whole record: it always decodes
                if (!(s.flags & flag_attachment_files) || s.offset < folder_header_size) continue;
                text_source in(fd.get(), s.offset);
                delete_attachment_files(x_file_names(in), dir);
            }
        }
    }
    // Success rests on the message file alone; a missing index does not matter.
    bool ok = ::unlink(p.c_str()) == 0;
    ::unlink(dmi.c_str());
    return ok;
}

// After a failed read, entries may hold the records delivered before it.
bool read_index(std::string_view path, std::vector<message_summary>& entries) {
    entries.clear();
    return for_each_index_entry(path, [&](std::size_t, const message_summary& s) {
        entries.push_back(s);
        return true;
    });
}

bool for_each_index_entry(std::string_view path,
                          const std::function<bool(std::size_t, const message_summary&)>& take) {
    // One summary is reused for every call, so take must copy what it wants to keep.
    message_summary s;
    return for_each_index_record(path, [&](std::size_t k, std::span<const std::uint8_t> record) {
        (void)decode(record, s);  // a whole record: it always decodes
        return take(k, s);
    });
}

bool for_each_index_record(std::string_view path,
                           const std::function<bool(std::size_t, std::span<const std::uint8_t>)>& take) {
    return for_each_index_block(path, [&](std::size_t first, std::span<const std::uint8_t> records) {
        for (std::size_t i = 0; i < records.size(); i += summary_size)
            if (!take(first + i / summary_size, records.subspan(i, summary_size))) return false;
        return true;
    });
}

// take returns false to stop early, which still answers true; false means the index could not be
// opened or read. The span points into a buffer that the next read overwrites.
bool for_each_index_block(std::string_view path,
                          const std::function<bool(std::size_t, std::span<const std::uint8_t>)>& take) {
    std::string p = to_slashes(path);
    finish_interrupted_compress(p);
    unique_fd fd = open_fd(index_path_of(p), O_RDONLY);
    if (!fd.ok()) return false;
    std::vector<std::uint8_t> block(index_block_records * summary_size);
    std::uint64_t at = 0;
    std::size_t k = 0;
    for (;;) {
        long got = pread_some(fd.get(), block.data(), block.size(), at);
        if (got < 0) return false;
        // A read may end inside a record. Three and a half records deliver three, and the next
        // read starts at the fourth, since at advances by whole records.
        std::size_t whole = static_cast<std::size_t>(got) / summary_size;
        if (whole == 0) return true;  // the end, or a partial record there
        if (!take(k, std::span<const std::uint8_t>(block.data(), whole * summary_size))) return true;
        k += whole;
        at += whole * summary_size;
    }
}

namespace {

// Counts the index's entries that are not deleted, and the unread ones.
std::optional<message_counts> count_in_index(const std::string& dmi) {
    unique_fd fd = open_fd(dmi, O_RDONLY);
    if (!fd.ok()) return std::nullopt;
    message_counts c;
    std::vector<std::uint8_t> block(index_block_records * summary_size);
    std::uint64_t at = 0;
    for (;;) {
        long n = pread_some(fd.get(), block.data(), block.size(), at);
        if (n < 0) return std::nullopt;
        std::size_t whole = static_cast<std::size_t>(n) / summary_size * summary_size;
        for (std::size_t i = 0; i < whole; i += summary_size) {
            // Picks out the flags alone, which spares decoding the texts of each record.
            std::uint32_t flags = get_u32le(std::span<const std::uint8_t>(block.data() + i, summary_size), summary_flags_at);
            if (flags & flag_deleted) continue;
            ++c.messages;
            if (!(flags & flag_read)) ++c.unread;
        }
        if (whole == 0) break;
        at += whole;
    }
    return c;
}

}  // namespace

std::optional<message_counts> count_messages(std::string_view path) {
    std::string p = to_slashes(path);
    finish_interrupted_compress(p);
    folder_header h;
    struct stat st;
    const std::string dmi = index_path_of(p);
    if (!read_header(p, h) || ::stat(dmi.c_str(), &st) != 0) return std::nullopt;
    // The header's counts are 16-bit and saturate, so a count at the limit may stand for a larger
    // one and the index has to be counted.
    if (h.unread == header_count_limit || h.deleted_count == header_count_limit) return count_in_index(dmi);
    message_counts c;
    // With 10 records, 3 deleted and 9 unread in the header, this gives 7 messages and 7 unread.
    // The bounds keep a stale header from yielding a negative count or more unread than messages.
    c.messages = std::max<long>(0, static_cast<long>(st.st_size / static_cast<off_t>(summary_size)) - h.deleted_count);
    c.unread = std::min<long>(h.unread, c.messages);
    return c;
}

// -1 keeps a failure apart from an empty folder, which answers 0.
long message_count(std::string_view path) {
    auto c = count_messages(path);
    return c ? c->messages : -1;
}

}  // namespace dm
