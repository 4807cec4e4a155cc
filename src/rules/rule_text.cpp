/*
 * Translates between the codes of a rule and the text people read or type. Scopes go both ways,
 * while actions and arguments are turned into names and titles for display. The functions keep no
 * state: each works from its parameters and, where needed, from the resource file, the disk or the
 * current identity.
 */
#include "rules/rule_text.h"

#include <cctype>

#include "addressing/distribution_list.h"
#include "mime/oem.h"
#include "platform/fs.h"
#include "rules/rule_actions.h"
#include "rules/rule_engine.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "store/file_io.h"
#include "store/folder_file.h"

namespace dm {

std::string rule_fields_text(const rule_record& r) {
    if (r.is_expression()) return "<Exp>";
    static constexpr struct {
        char letter;
        std::uint16_t bit;
    } letters[] = {{'F', rule_from}, {'C', rule_cc}, {'T', rule_to}, {'S', rule_subject}, {'R', rule_reply_to}};
    std::string out;
    // Sender has no column, so a rule on that field alone gives five blanks. Scope 9 (1 + 8) gives
    // "F", two blanks, "S" and a blank.
    for (const auto& l : letters) out += (r.scope & l.bit) ? l.letter : ' ';
    return out;
}

std::optional<std::uint16_t> rule_scope_of(std::string_view text) {
    if (iequals(text, "headers")) return rule_in_headers;
    if (iequals(text, "body")) return rule_in_body;
    if (iequals(text, "anywhere")) return rule_anywhere;
    if (text.empty()) return std::nullopt;
    std::uint16_t scope = 0;
    // Letters may come in any order and repeat, because their bits are ORed: "fs" gives 1 | 8 = 9.
    // One unknown letter rejects the whole text.
    for (char c : text) {
        switch (std::toupper(static_cast<unsigned char>(c))) {
            case 'F': scope |= rule_from; break;
            case 'C': scope |= rule_cc; break;
            case 'T': scope |= rule_to; break;
            case 'S': scope |= rule_subject; break;
            case 'R': scope |= rule_reply_to; break;
            case 'E': scope |= rule_sender; break;
            default: return std::nullopt;
        }
    }
    return scope;
}

std::string rule_action_name(std::uint16_t action) {
    static const char* const fallback[rule_action_count] = {
        "Copy to folder", "Move to folder",   "Delete",         "Forward",       "Save as text file",
        "Append to text file", "Print",       "Send text file as reply", "Send files as reply",
        "Add sender to list", "Remove sender from list", "Run program", "Set colour", "Mark as expired"};
    // Keeps the index inside the fallback table; the end-of-list code 255 also ends here.
    if (action >= rule_action_count) return "?";
    // A resource list too short for this action falls through to the built-in name.
    if (resources().is_open())
        if (auto names = resources().read_list(list_rule_actions); names && action < names->size())
            return (*names)[action];
    return fallback[action];
}

std::string rule_argument_title(const rule_record& r) {
    if (r.argument.empty()) return {};
    std::string title;
    if (r.action == action_copy || r.action == action_move) {
        if (auto found = find_file(rule_folder_path(r.argument))) title = read_title(*found);
    } else if (r.action == action_add_to_list || r.action == action_remove_from_list) {
        if (auto list = read_list(rule_list_path(r.argument)); list && list->has_title) title = list->title;
    }
    oem_to_ansi(title);
    return title;
}

std::optional<std::string> rule_list_argument(std::string_view list_path) {
    std::string path = to_slashes(list_path);
    if (same_path(directory_part(path), identity().home_dir)) return std::string(file_name_part(path));
    // The 50-byte field needs one byte for its NUL, so a path of 49 characters still fits and one
    // of 50 is refused.
    if (path.size() > rule_argument_max) return std::nullopt;
    return path;
}

}  // namespace dm
