#include "store/folder_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "parse/text_source.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/operations.h"
#include "platform/safe_file.h"
#include "store/block_io.h"
#include "store/file_io.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/store_messages.h"
#include "store/summary.h"
#include "store/texts.h"

namespace dm {
namespace {

std::string_view record_view(const std::array<std::uint8_t, summary_size>& r) {
    return {reinterpret_cast<const char*>(r.data()), r.size()};
}

// The byte before a message's offset, 0x00 bytes between messages
// skipped (the rebuild skips them too): 0x1A normally, 0 when only 0x00
// bytes lie between the header and the offset, -1 when unreadable. The
// index lists messages in the order of the file, so the byte is read
// through a buffer that moves forward over the file; only 0x00 bytes, or
// an entry before the buffer, cost reads of their own.
int byte_before_message(block_reader& in, int fd, std::uint64_t offset) {
    if (offset > folder_header_size && in.is_ahead(offset - 1)) {
        int c = in.at(offset - 1);
        if (c > 0) return c;
        if (c == -2) return -1;
    }
    char window[4096];
    std::uint64_t end = offset;
    while (end > folder_header_size) {
        std::uint64_t start = end > folder_header_size + sizeof window ? end - sizeof window : folder_header_size;
        std::size_t n = static_cast<std::size_t>(end - start);
        if (!pread_exact(fd, window, n, start)) return -1;
        for (std::size_t i = n; i > 0; --i)
            if (window[i - 1] != 0) return static_cast<unsigned char>(window[i - 1]);
        end = start;
    }
    return 0;
}

}  // namespace

std::string check_text(int code) {
    return resource_list_entry(list_check_texts, code < 0 ? -code : code);
}

int check_folder(std::string_view path, std::string* text) {
    current_host().status(string_text(str_checking_folder));
    std::string dmm = to_slashes(path);
    finish_interrupted_compress(dmm);
    auto result = [&](int code) {
        if (text) *text = check_text(code);
        current_host().status({});
        return code;
    };
    unique_fd fd = open_fd(dmm, O_RDONLY);
    if (!fd.ok()) return result(check_message_file_unopenable);
    unique_fd ifd = open_fd(index_path_of(dmm), O_RDONLY);
    if (!ifd.ok()) return result(check_index_unopenable);
    const std::int64_t length = fd_size(ifd.get());
    const std::int64_t file_size = fd_size(fd.get());
    if (length < 0 || file_size < 0) return result(check_entry_unreadable);
    if (length % static_cast<std::int64_t>(summary_size) != 0) return result(check_index_length);

    std::vector<std::uint8_t> block(index_block_records * summary_size);
    const std::uint64_t entries = static_cast<std::uint64_t>(length) / summary_size;
    block_reader messages(fd.get());
    // Where the previous entry's bytes end: an entry may not begin inside
    // them, or compression would copy the shared bytes twice.
    std::uint64_t previous_end = folder_header_size;
    for (std::uint64_t first = 0; first < entries; first += index_block_records) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(index_block_records, entries - first));
        if (!pread_exact(ifd.get(), block.data(), n * summary_size, first * summary_size))
            return result(check_entry_unreadable);
        for (std::size_t i = 0; i < n; ++i) {
            message_summary s;
            (void)decode(std::span<const std::uint8_t>(block.data() + i * summary_size, summary_size), s);  // a whole record: it always decodes
            const std::uint64_t position = first + i;
            // The field holds the position in 16 bits.
            if (s.index != static_cast<std::uint16_t>(position)) return result(check_index_field);
            if (s.offset < folder_header_size || s.offset > static_cast<std::uint64_t>(file_size))
                return result(check_offset_range);
            if (position > 0) {
                switch (byte_before_message(messages, fd.get(), s.offset)) {
                    case -1: return result(check_seek_failed);
                    case message_end_byte:
                    case 0: break;  // the header's end, after 0x00 padding
                    default: return result(check_not_after_end_byte);
                }
            }
            // A size of 0 is unknown (compression finds the end byte); any
            // other size must keep within the file and before the next entry.
            const std::uint64_t end = std::uint64_t{s.offset} + s.size;
            if (s.offset < previous_end || end > static_cast<std::uint64_t>(file_size))
                return result(check_offset_range);
            previous_end = s.size > 0 ? end : std::uint64_t{s.offset} + 1;
        }
    }
    return result(check_consistent);
}

bool compress_folder(std::string_view path, bool force) {
    std::string dmm = to_slashes(path);
    if (folder_busy(dmm)) return false;
    if (find_open_folder(dmm)) {
        current_host().error(msg_compress_while_open, dmm);
        return false;
    }
    finish_interrupted_compress(dmm);
    remove_stale_temp_files(dmm);
    // From here on the folder is refused to everything else, and its
    // temporary files are left to this compression, while it lets events
    // run.
    long_operation op(dmm, operation_kind::compress_folder);
    folder_header header;
    if (!read_header(dmm, header)) {
        current_host().error(msg_compress_file_open, dmm);
        return false;
    }
    if (!force && header.deleted_bytes < compress_threshold) return true;
    std::string why;
    if (int code = check_folder(dmm, &why); code != check_consistent) {
        current_host().error(msg_folder_inconsistent, why);
        return false;
    }
    if (struct stat st; ::stat(dmm.c_str(), &st) == 0 &&
                        static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        // The index's 32-bit offsets cannot reach what lies past 4 GB, so
        // a compression would drop it without a word.
        current_host().error(msg_folder_too_large, dmm);
        return false;
    }

    const std::string dmi = index_path_of(dmm);
    const std::string new_dmm = compress_temp_of(dmm), new_dmi = compress_temp_of(dmi);
    ::unlink(new_dmm.c_str());
    ::unlink(new_dmi.c_str());
    unique_fd fd = open_fd(dmm, O_RDONLY);
    unique_fd out_fd = create_exclusive(new_dmm, file_mode(dmm, 0600));
    if (!fd.ok() || !out_fd.ok()) {
        ::unlink(new_dmm.c_str());
        current_host().error(msg_compress_file_open, dmm);
        return false;
    }
    unique_fd ifd = open_fd(dmi, O_RDONLY);
    unique_fd out_ifd = create_exclusive(new_dmi, file_mode(dmi, 0600));
    auto give_up = [&](int message, const std::string& name) {
        ::unlink(new_dmm.c_str());
        ::unlink(new_dmi.c_str());
        current_host().progress(0, 0);
        if (message) current_host().error(message, name);
        return false;
    };
    if (!ifd.ok() || !out_ifd.ok()) return give_up(msg_compress_index_open, dmi);

    header.deleted_count = 0;
    header.deleted_bytes = 0;
    std::array<std::uint8_t, folder_header_size> raw{};
    encode(header, raw);
    buffered_writer messages(out_fd.get());
    buffered_writer entries(out_ifd.get());
    if (!messages.put(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size())))
        return give_up(msg_compress_file_open, dmm);

    const std::int64_t file_size = fd_size(fd.get());
    const std::uint64_t total = static_cast<std::uint64_t>(fd_size(ifd.get())) / summary_size;
    block_reader scan(fd.get());
    std::vector<std::uint8_t> block(index_block_records * summary_size);
    std::string copy(copy_block, '\0');
    std::uint64_t write_pos = folder_header_size;
    std::uint32_t kept = 0;
    long kept_unread = 0;
    std::array<std::uint8_t, summary_size> record{};
    for (std::uint64_t first = 0; first < total; first += index_block_records) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(index_block_records, total - first));
        if (!pread_exact(ifd.get(), block.data(), n * summary_size, first * summary_size))
            return give_up(msg_compress_index_open, dmi);
        for (std::size_t i = 0; i < n; ++i) {
            message_summary s;
            (void)decode(std::span<const std::uint8_t>(block.data() + i * summary_size, summary_size), s);  // a whole record: it always decodes
            if (s.flags & flag_deleted) continue;
            // The message's bytes by offset and size; a size that runs past
            // the end of the file is cut there, a missing size found again.
            std::uint64_t end = s.size > 0 ? std::uint64_t{s.offset} + s.size : scan.after_end_byte(s.offset);
            end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(file_size));
            std::uint64_t at = s.offset, written = 0;
            char last = 0;
            while (at < end) {
                std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(copy.size(), end - at));
                if (!pread_exact(fd.get(), copy.data(), want, at)) return give_up(msg_compress_file_open, dmm);
                if (!messages.put(std::string_view(copy.data(), want))) return give_up(msg_compress_file_open, dmm);
                last = copy[want - 1];
                at += want;
                written += want;
            }
            if (written == 0 || last != message_end_byte) {
                if (!messages.put(std::string_view(&message_end_byte, 1)))
                    return give_up(msg_compress_file_open, dmm);
                ++written;
            }
            if (write_pos + written > std::numeric_limits<std::uint32_t>::max())
                return give_up(msg_compress_file_open, dmm);
            s.offset = static_cast<std::uint32_t>(write_pos);
            s.size = static_cast<std::uint32_t>(written);
            s.index = static_cast<std::uint16_t>(kept++);
            if (!(s.flags & flag_read)) ++kept_unread;
            write_pos += written;
            encode(s, record);
            if (!entries.put(record_view(record))) return give_up(msg_compress_index_open, dmi);
        }
        current_host().progress(static_cast<long>(first + n), static_cast<long>(total));
        if (!op.keep_going()) return give_up(0, {});
    }
    // The unread count of what was kept: the old one still counted the
    // unread messages that were deleted.
    header.unread = saturated_count(kept_unread);
    encode(header, raw);
    if (!messages.flush() ||
        !write_at(out_fd.get(), std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), 0) ||
        ::fsync(out_fd.get()) != 0 || !out_fd.close())
        return give_up(msg_compress_file_open, dmm);
    if (!entries.flush() || ::fsync(out_ifd.get()) != 0 || !out_ifd.close())
        return give_up(msg_compress_index_open, dmi);
    // The old files were only read from: their close loses nothing.
    fd.reset();
    ifd.reset();
    current_host().progress(0, 0);

    // Both new files are complete: the missing index now marks the folder
    // as being put in place, which finish_interrupted_compress completes.
    const std::string dir = directory_part(dmm);
    sync_directory_or_say(dir);
    if (::unlink(dmi.c_str()) != 0) return give_up(msg_compress_index_open, dmi);
    sync_directory_or_say(dir);
    put_compressed_in_place(dmm);
    if (!file_exists(dmi)) {
        current_host().error(msg_compress_file_open, dmm);
        return false;
    }
    current_host().notify(host_notice::folder_header_written, dmm);
    return true;
}

}  // namespace dm
