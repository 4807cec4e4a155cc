/*
 * Looks up short texts by number, first in the resource file and then, for string-table texts, in
 * a built-in table, and answers an empty or generic text instead of failing.
 */
#include "store/texts.h"

#include <map>

#include "startup/resource_file.h"
#include "store/store_messages.h"

namespace dm {
namespace {

// What the program ships with, for a program directory without its table.
const std::map<int, std::string>& shipped() {
    // Built on first use and kept for the program's life.
    static const std::map<int, std::string> t = {
        {str_main_folder, "Main folder"},
        {str_bad_message, "Bad Message"},
        {str_deleted_messages, "Deleted Messages"},
        {str_new_mail_folder, "New mail folder"},
        {str_messages_loaded, "%d messages loaded..."},
        {str_saving_status, "Saving message status,"},
        {str_checking_folder, "Checking folder consistency,"},
    };
    return t;
}

}  // namespace

std::string string_text(int n) {
    if (auto s = string_table_text(n)) return *s;
    auto it = shipped().find(n);
    return it == shipped().end() ? std::string() : it->second;
}

std::string resource_list_entry(int item, int n) {
    auto list = resources().read_list(item);
    if (!list || n < 0 || static_cast<std::size_t>(n) >= list->size()) return {};
    return (*list)[static_cast<std::size_t>(n)];
}

std::string bad_message_reason_text(int reason) {
    // An empty entry for reason 2 becomes "reason 2", so the warning's second place is not left
    // blank.
    std::string text = resource_list_entry(list_bad_message_reasons, reason);
    return text.empty() ? "reason " + std::to_string(reason) : text;
}

}  // namespace dm
