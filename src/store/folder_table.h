// The table of open folders (at most 20, numbered 1-20). An open folder
// holds its list of summaries in memory, the window that shows it, the
// open message file and where it lives. The new-mail folder and directory
// folders (.MAI) are open folders without a message file.
//
// Failures: closing a folder reports its own (errors 12 and 192; header
// counts through unshown_failure); opening and loading return theirs for
// the caller to report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"
#include "platform/unique_fd.h"

namespace dm {

constexpr int max_open_folders = 20;

// What the store knows of an open folder. Windows read it (folder_at gives
// it const); only the store's own code changes it (folder_to_change), and a
// folder window orders, selects and drops the entries of the list it shows
// through folder_window_list.
struct folder_record {
    std::vector<message_summary> list;
    std::uintptr_t window = 0;  // the window that shows the list, 0 = none
    unique_fd fd;               // the message file, read and write (else read only)
    bool read_only = false;
    std::string path;           // without extension
    std::string message_path;   // the .DMM file; empty for directory folders
    std::string directory;      // where the folder's own message files lie
    bool not_message_file = false;
    bool is_new_mail = false;
};

// Opens a folder: an empty path the new-mail folder, a .DMM path a message
// file, a .MAI path a directory folder. Answers its number (1-20) or 0.
int open_folder(std::string_view path);
// The record of an open folder, or nullptr.
const folder_record* folder_at(int number);
// The same record to change: for the store's own code.
folder_record* folder_to_change(int number);
// The list of an open folder as the window showing it works on it (its
// order, the selection flags, entries taken out after a move or delete);
// nullptr when the folder is not open. What is stored about a message
// changes through save_status and the message operations.
std::vector<message_summary>* folder_window_list(int number);

// Fills the open folder's list: the index entries that are not deleted
// (sender and subject converted to ANSI, the transient flag cleared), or
// for the new-mail folder and directory folders the scan of their
// directory. Answers the list.
std::vector<message_summary>& load_folder_list(int number, std::uintptr_t window = 0);

// Closes an open folder: read new mail is filed (or kept under "!" names),
// the unread count is stored, the file closed and the folder compressed
// when enough bytes are held by deleted messages.
void close_folder(int number);
void close_all_folders();
// Frees an open folder's record without storing anything or compressing
// (for readers that only looked, such as the tools).
void release_folder(int number);

// The open message-file folder with this path, ignoring case and the
// extension (0 when none); new-mail and directory folders are not found.
int find_open_folder(std::string_view path);

}  // namespace dm
