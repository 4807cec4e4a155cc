// Folder files: a folder keeps its messages in a message file (.DMM) and
// one 118-byte summary per message in an index file (.DMI) of the same
// name. A folder may also be a directory (.MAI) whose messages are files
// of their own (.CNM, .CNR) and whose title is in DMFOLDER.ID.
//
// Message file header (128 bytes, little-endian):
//
//   offset  width   field
//   0       50      folder title, NUL-terminated, at most 49 characters
//   50      6       zero
//   56      2       number of unread messages
//   58      2       number of deleted messages not yet compressed away
//   60      4       number of bytes held by deleted messages
//   64      4 x 2   saved window rectangle (left, top, right, bottom); all
//                   zero = none saved
//   72      56      zero
//   128     ...     the messages, each its text followed by one 0x1A byte
//
// Other copies of the program read these files: the layout never changes.
//
// Failures: a folder under a long operation is refused with error 953
// (folder_busy), a folder to retitle that is open with error 45 and a
// failed rename with error 192, reported here; the rest return theirs for
// the caller to report.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"

namespace dm {

constexpr std::size_t folder_header_size = 128;
constexpr std::size_t folder_title_capacity = 49;

struct folder_header {
    std::string title;
    std::uint16_t unread = 0;
    std::uint16_t deleted_count = 0;
    std::uint32_t deleted_bytes = 0;
    std::array<std::int16_t, 4> window{};
    bool operator==(const folder_header&) const = default;
};

// The header's 16-bit counts cannot hold more than this: a larger count is
// stored as this value, which then means "this many or more", and what is
// shown is counted from the index instead.
constexpr std::uint16_t header_count_limit = 0xFFFF;
constexpr std::uint16_t saturated_count(long long n) {
    return static_cast<std::uint16_t>(n < 0 ? 0 : n > header_count_limit ? header_count_limit : n);
}

void encode(const folder_header& h, std::span<std::uint8_t, folder_header_size> out);
[[nodiscard]] bool decode(std::span<const std::uint8_t> in, folder_header& h);

enum class folder_kind { none, message_file, directory };
// By the path's extension: .DMM a message file, .MAI a directory folder
// (case ignored); anything else is no folder.
folder_kind kind_of_folder(std::string_view path);

// The index file of a message file: the same name with .DMI (an existing
// file of that name in another case is found).
std::string index_path_of(std::string_view message_path);
// The title file of a directory folder.
std::string title_file_of(std::string_view directory);

// A name that may be used as a file in a mailbox directory: not empty, no
// directory part, not "." or "..".
[[nodiscard]] bool is_plain_file_name(std::string_view name);

// Creates the message file with its header and an empty index. Fails when
// the message file exists or cannot be created (errno tells why); nothing
// of the folder is left then.
[[nodiscard]] bool create_folder(std::string_view path, std::string_view title);

// The folder's title: the header's for .DMM, DMFOLDER.ID's for .MAI.
std::string read_title(std::string_view path);

// Rewrites the title; with a new file name that differs (ignoring case)
// both files are renamed. An open folder gives message 45, a failed rename
// message 192.
[[nodiscard]] bool retitle_folder(std::string_view path, std::optional<std::string_view> new_name,
                    std::string_view title);

// Deletes the attachment files of the folder's entries, then its files.
[[nodiscard]] bool delete_folder(std::string_view path);

// The header of a message file. Writing tells the folder manager.
[[nodiscard]] bool read_header(std::string_view path, folder_header& h);
[[nodiscard]] bool write_header(std::string_view path, const folder_header& h);

// Every entry of a folder's index in index order (texts as stored, in the
// OEM set). A partial record at the end is left out. False when the index
// cannot be read.
[[nodiscard]] bool read_index(std::string_view path, std::vector<message_summary>& entries);
// The same entries handed one at a time to take (with the entry's position
// in the index), read in blocks, so that a long index is never held whole;
// take answers false to stop. False when the index cannot be read.
[[nodiscard]] bool for_each_index_entry(std::string_view path,
                          const std::function<bool(std::size_t, const message_summary&)>& take);
// The same with each entry's stored record of summary_size bytes as it
// lies in the index, undecoded (for a caller that needs a few fields of a
// million entries).
bool for_each_index_record(std::string_view path,
                           const std::function<bool(std::size_t, std::span<const std::uint8_t>)>& take);
// The same a block of whole records at a time: `records` holds a multiple
// of summary_size bytes, at most index_block_records records, the first of
// them entry `first`. Saves a call per entry where a million are listed.
constexpr std::size_t index_block_records = 4096;
bool for_each_index_block(std::string_view path,
                          const std::function<bool(std::size_t first, std::span<const std::uint8_t> records)>& take);

// Index entries minus the header's deleted count (-1 when unreadable).
// A saturated deleted count is replaced by the index's own count.
long message_count(std::string_view path);

// The messages of a folder that are not deleted, and how many of them are
// unread: from the header, or counted in the index where a header field is
// saturated. Nullopt when the files cannot be read.
struct message_counts {
    long messages = 0;
    long unread = 0;
};
[[nodiscard]] std::optional<message_counts> count_messages(std::string_view path);

// True, after error 953 has named the folder, when a long operation works
// on it: opening, filing into, deleting from, retitling, deleting,
// compressing and rebuilding it are refused until the operation is over.
[[nodiscard]] bool folder_busy(std::string_view path);

// A compression that was interrupted after its new files were complete is
// finished; one that was interrupted before leaves the old files, and its
// temporary files are removed. Every operation on a message file calls
// this first; it leaves alone a folder that an operation (a compression
// that is running) works on.
void finish_interrupted_compress(std::string_view message_path);
// Removes the temporary files that a killed run left of this folder: a
// message file's and its index's rewrites beside them, a directory
// folder's new message files inside it.
void remove_stale_temp_files(std::string_view folder_path);

// The same for the compression that is running: its last step.
void put_compressed_in_place(std::string_view message_path);
// The temporary files of a compression of message_path.
std::string compress_temp_of(std::string_view file_path);

}  // namespace dm
