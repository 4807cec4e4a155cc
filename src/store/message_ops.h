// Operations on one stored message: copy into a folder, delete, move, save
// its status, extract its text, find one of its header fields.
//
// Messages are copied byte for byte: a folder entry by its offset and size,
// a file of its own whole. The destination is written and flushed before
// anything is taken away from the source, and a failed write leaves the
// destination as it was.
//
// Failures: add_message, move_message and the status saves report to the
// user here (a box, or a beep for a refused copy); the caller adds nothing.
// The others return theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"

namespace dm {

// The stored text of a message, without the 0x1A that ends it in a folder
// (nullopt when it cannot be read).
[[nodiscard]] std::optional<std::string> message_text(const message_summary& s, int folder);

// The path of a message that is a file of its own (new mail, directory
// folders), or an empty text for a folder entry.
std::string message_file_path(const message_summary& s, int folder);

// Where the text of a folder entry lies in its folder's message file (its
// closing 0x1A left out), so that a long message can be read as a stream;
// nullopt for a message in a file of its own, or an entry that cannot be
// read.
struct entry_bytes {
    std::string path;
    std::uint64_t offset = 0, size = 0;
};
[[nodiscard]] std::optional<entry_bytes> folder_entry_bytes(const message_summary& s, int folder);

// Copies the message into the folder at dest_path (.DMM or .MAI). A copy
// into the folder it comes from, or to a path that is no folder, is refused
// with a beep. From the new-mail folder its attachment files are copied
// into the home directory too; the names of those copied are added to
// copied_attachments when given. Every failure has been reported when it
// answers false.
[[nodiscard]] bool add_message(const message_summary& s, int source_folder, std::string_view dest_path,
                 std::vector<std::string>* copied_attachments = nullptr);

// Deletes the message: a folder entry is marked deleted (its bytes stay
// until compression), a file of its own is removed. With keep_copy and the
// setting "Preserve deleted messages until exit", a copy goes to
// DELETED.DMM first.
[[nodiscard]] bool delete_message(message_summary& s, int folder, bool delete_attachments, bool keep_copy,
                    bool delete_note);

// Copy, then delete. When the copy landed but the original could not be
// removed, message 274 says so and copied_only (when given) is set: the
// message is then in both folders.
[[nodiscard]] bool move_message(message_summary& s, int folder, std::string_view dest_path, bool* copied_only = nullptr);

// Stores the status of the message: a folder entry's index record is
// rewritten in place, a file of its own gets an X-DMFLAGS header (and a
// "!" file that is unread a new name, which s receives).
[[nodiscard]] bool save_status(message_summary& s, int folder);
// Stores the status of several messages of one folder as one command: the
// index records of folder entries with one write per stretch of the index
// and one sync (all of them or, after a failure, none), files of their own
// one by one; a long batch shows its progress. saved[i] tells whether
// messages[i] was stored.
std::vector<bool> save_statuses(std::span<message_summary* const> messages, int folder);

// Writes the message's text (decrypted when possible) to a file, appended
// when asked. When the message cannot be opened the file is removed.
[[nodiscard]] bool extract_message(const message_summary& s, int folder, std::string_view path, bool append);

// The value of the first header field whose line begins with name
// (ignoring case), RFC 1522 words decoded, at most size - 1 characters.
[[nodiscard]] std::optional<std::string> find_header(const message_summary& s, int folder, std::string_view name,
                                       std::size_t size = 512);

// The home directory's special folders.
std::string main_folder_path();
std::string deleted_folder_path();
// Creates MAIN.DMM when it is missing (start-up).
[[nodiscard]] bool ensure_main_folder();

}  // namespace dm
