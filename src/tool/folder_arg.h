// Folder and message arguments of the dmtool commands:
//
//   F.DMM     a folder's message file (its index F.DMI beside it)
//   F.MAI     a directory folder
//   F         F.DMM, else F.MAI, whichever exists (case ignored); F.DMM
//             when neither does and the command creates folders
//   F.DMM:K   entry K of the folder, counted from 0 in index order (for a
//             directory folder: in the order of its file names)
//
// Failures: returned; the caller reports them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mime/stream.h"
#include "parse/message_summary.h"

namespace dmtool {

// Sets up what the store needs outside the program (its program directory
// for the string table). Every command over folders calls it first.
void prepare_store();

// The folder path an argument names, or nullopt with error set. With
// may_create a missing folder is allowed (F becomes F.DMM).
std::optional<std::string> resolve_folder(const std::string& arg, bool may_create, std::string& error);

struct message_arg {
    std::string folder;  // resolved folder path
    long entry = 0;
};
// Parses "F:K" (the last ':' separates).
std::optional<message_arg> parse_message_arg(const std::string& arg, std::string& error);

// An open folder with its entries in index order, released (never
// written) when it goes out of scope.
class tool_folder {
public:
    tool_folder() = default;
    ~tool_folder();
    tool_folder(const tool_folder&) = delete;
    tool_folder& operator=(const tool_folder&) = delete;

    // Opens the folder; with read_entries false a message file's index is
    // left for the caller to read as it goes.
    bool open(const std::string& path, std::string& error, bool read_entries = true);
    int number() const { return number_; }
    // Entries in index order; deleted ones included for message files.
    const std::vector<dm::message_summary>& entries() const { return entries_; }
    // Entry k in the form the store's operations take (texts in ANSI),
    // or nullopt with error set.
    std::optional<dm::message_summary> entry(long k, std::string& error) const;
    bool is_directory() const { return directory_; }

private:
    int number_ = 0;
    bool directory_ = false;
    std::vector<dm::message_summary> entries_;
};

// Opens m's folder into `folder` and gives its entry, or nullopt with error
// set.
std::optional<dm::message_summary> open_entry(const message_arg& m, tool_folder& folder,
                                              std::string& error);

// The bytes of a message an argument names: a message file, or "F:K",
// entry K of a folder. False with error set.
bool load_message(const std::string& arg, std::string& bytes, std::string& error);

// The message an argument names as a source read where it lies: a message
// file, or entry K of a folder read in place from the folder's message
// file, so that a long message is never held whole. A message in a file of
// its own (new mail, directory folders) is read by the store's rules into
// `bytes` and given from there. nullptr with error set.
std::unique_ptr<dm::message_source> open_message_source(const std::string& arg, std::string& bytes,
                                                        std::string& error);

// A text of the OEM set for a terminal: UTF-8, tabs and line ends as blanks.
std::string terminal_text(std::string_view oem);
// The same appended to out.
void append_terminal_text(std::string& out, std::string_view oem);
// The same written at out, which has room for three bytes per byte of oem;
// answers the end of what was written.
char* put_terminal_text(char* out, std::string_view oem);

}  // namespace dmtool
