#include "rules/rule_text.h"

#include "startup/resource_file.h"

namespace dm {

std::string rule_fields_text(const rule_record& r) {
    if (r.is_expression()) return "<Exp>";
    static constexpr struct {
        char letter;
        std::uint16_t bit;
    } letters[] = {{'F', rule_from}, {'C', rule_cc}, {'T', rule_to}, {'S', rule_subject}, {'R', rule_reply_to}};
    std::string out;
    for (const auto& l : letters) out += (r.scope & l.bit) ? l.letter : ' ';
    return out;
}

std::string rule_action_name(std::uint16_t action) {
    static const char* const fallback[rule_action_count] = {
        "Copy to folder", "Move to folder",   "Delete",         "Forward",       "Save as text file",
        "Append to text file", "Print",       "Send text file as reply", "Send files as reply",
        "Add sender to list", "Remove sender from list", "Run program", "Set colour", "Mark as expired"};
    if (action >= rule_action_count) return "?";
    if (resources().is_open())
        if (auto names = resources().read_list(list_rule_actions); names && action < names->size())
            return (*names)[action];
    return fallback[action];
}

}  // namespace dm
