// The selector's lists: the files of one kind in the home directory and in
// the kind's shared directory, with their titles, sorted by title; and the
// creation, retitling and deletion of such files.
//
// Kinds and their extensions: 0 folder .DMM, 1 distribution list .DML,
// 2 address book .DMR, 3 draft .DMO, 4 queued Internet message .DMW (and
// .DMX in the home directory), 5 rule set .DMV. These numbers are what
// callers and extension modules pass: never renumber them.
//
// Failures: reported to the user here (error boxes about selector files);
// the caller adds nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/item_record.h"

namespace dm {

enum class selector_type : int {
    folder = 0,
    distribution_list = 1,
    address_book = 2,
    draft = 3,
    queued_message = 4,
    rule_set = 5,
};
constexpr int selector_type_count = 6;

// ".DMM", ".DML", ".DMR", ".DMO", ".DMW", ".DMV".
std::string_view selector_extension(selector_type type);

// The list of the selector: "*<ext>" in the home directory, the same in
// the shared directory (flag item_shared), for queued messages also
// "*.DMX" in the home directory; sorted by title ignoring case.
std::vector<item_record> selector_items(selector_type type);

// The title the selector shows for a file of this kind.
std::string selector_title(selector_type type, std::string_view path);

// Where an item's file lives: the home directory, or the shared directory
// of its kind when it has item_shared.
std::string item_path(selector_type type, const item_record& item);

// Creates a new file of the kind titled title. file_name is the stem of at
// most 8 characters the user gave, or empty for a unique name "%s%04X%s"
// (FOLD, LIST, ADDR, RULE ...; error 223 with the name when ten attempts
// find only taken names). Answers the new file's path, or nullopt (already
// reported). Address books have no file form yet and are refused.
[[nodiscard]] std::optional<std::string> create_selector_file(selector_type type, std::string_view title,
                                                std::string_view file_name);

// Changes the title of an item's file; with a new stem the file (and a
// folder's index) takes the new name. Answers success.
[[nodiscard]] bool retitle_selector_file(selector_type type, const item_record& item, std::string_view title,
                           std::string_view new_stem);

// Deletes an item's file (a folder with its index and attachment files).
[[nodiscard]] bool delete_selector_file(selector_type type, const item_record& item);

}  // namespace dm
