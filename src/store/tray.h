// Trays: named groups of folders and other trays in the home mailbox
// directory, forming the tree that the folder manager shows. The root is
// the main tray MAIN.DMT.
//
// A tray file (.DMT) is text (CR LF written, LF or CR LF read):
//
//   line 1        the tray's title (at most 79 characters read)
//   line 2        the file name of the tray that holds this one (empty for
//                 the main tray)
//   lines 3 ...   one member per line: the file name (at most 12
//                 characters) of a folder (.DMM), a tray (.DMT) or a
//                 directory folder (.MAI) in the home directory
//
// A member that is no plain file name of those kinds (garbage, a path) is
// ignored on reading and dropped at the next rewrite.
//
// Failures: reported to the user here (error and warning boxes about tray
// files); the caller adds nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/item_record.h"

namespace dm {

constexpr const char* main_tray_name = "MAIN.DMT";
constexpr const char* tray_clipboard_name = "TRAYSAVE.DM";
constexpr std::size_t tray_title_read = 79;
constexpr std::size_t member_name_length = 12;

// The copy-to-self folder's file name ("COPYSELF.DMM" from settings field
// 4) and whether a folder file name is one of the two special folders.
std::string copy_self_folder_name();
[[nodiscard]] bool is_special_folder(std::string_view file_name);

// Where an item's file lives: the home directory, or the shared directory
// of directory folders (variable MAI) for a shared item.
std::string item_file_path(const item_record& item);

// Reads one tray file: its title, its second line and an item per member
// (file name set, item_tray for .DMT members; counts not filled). False
// when the file cannot be read.
[[nodiscard]] bool read_tray(std::string_view path, std::vector<item_record>& items, std::string* title = nullptr,
               std::string* second_line = nullptr);

// Rewrites a tray file in one step: the title and second line (the old
// ones when not given), then the members of list that are neither special
// nor shared, or without a list the old members whose files still exist.
// A path that is not a .DMT file gives warning 261 and changes nothing; a
// failed replacement gives error 192.
[[nodiscard]] bool rewrite_tray(std::string_view path, const std::optional<std::string>& title,
                  const std::optional<std::string>& second_line,
                  const std::vector<item_record>* list);

// Appends a member line to a tray file ("\r\n%s").
[[nodiscard]] bool append_to_tray(std::string_view path, std::string_view member);
// Rewrites the tray without the member (compared ignoring case).
[[nodiscard]] bool remove_from_tray(std::string_view path, std::string_view member);

// Creates MAIN.DMT when it is missing: two empty lines and every .DMM of
// the home directory except the special folders; every other .DMT file is
// deleted then (its folders are all in the new main tray).
[[nodiscard]] bool ensure_main_tray();

// The folder manager's list at depth 0: the members of MAIN.DMT whose
// files exist (special folders skipped), then DELETED.DMM and the
// copy-to-self folder when they exist (item_special), then every "*.MAI"
// directory of the shared directory (item_shared); counts filled.
std::vector<item_record> load_main_tray();

// The members of a tray item, one level deeper, counts filled; members
// whose files are missing are left out.
std::vector<item_record> tray_members(const item_record& tray);

// Counts and titles: a folder's count (index entries minus deleted ones),
// unread count and title from its header; a tray's flag and first line;
// a directory folder's DMFOLDER.ID title.
void fill_counts(item_record& item);
void fill_counts(std::vector<item_record>& items);

// A new name "<prefix><4 hex digits><ext>" that no file in dir has (ten
// attempts; error 223 with the last name when all are taken).
[[nodiscard]] std::optional<std::string> new_item_name(std::string_view dir, std::string_view prefix,
                                         std::string_view extension);

// Creates a tray file titled title whose second line is parent (the file
// name of the tray it is made in). Answers its file name.
[[nodiscard]] std::optional<std::string> create_tray(std::string_view title, std::string_view parent,
                                       std::string_view file_name = {});

// Deletes a tray file; its members move into the tray that held it, so
// that no folder drops out of the tree. The main tray is never deleted.
[[nodiscard]] bool delete_tray(const item_record& tray, std::string_view holding_tray_path);

// Every .DMM of the home directory that no tray lists and that is not
// special is appended to MAIN.DMT; warning 184 reports the number, which
// is also the answer.
int add_lost_folders();

// The file name of the tray that lists member (the first found, MAIN.DMT
// first), or empty.
std::string tray_holding(std::string_view member);

// The clipboard between a cut and its paste: one item record in
// TRAYSAVE.DM. cut_item removes the member from the tray that holds it
// and stores the record; an item still waiting from an earlier cut goes
// back to the main tray first, so that no folder drops out of every tray.
// paste_item appends the waiting item to the tray and deletes the file.
[[nodiscard]] bool cut_item(const item_record& item, std::string_view tray_path);
[[nodiscard]] std::optional<item_record> clipboard_item();
[[nodiscard]] bool paste_item(std::string_view tray_path);

}  // namespace dm
