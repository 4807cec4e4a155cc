// How rules are shown in the rule list and by dmtool: the "Fields" column
// ("FCTSR" with a blank for each bit not set, "<Exp>" for an expression)
// and the action names of resource list 34.
//
// Failures: none; a name missing from the resource file falls back to a
// built-in one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "rules/rule_record.h"

namespace dm {

// Resource items.
constexpr int list_rule_actions = 34;
constexpr int string_end_of_list = 44;
constexpr int string_select_rule_set = 104;
constexpr int string_new_mail_rules = 105;
constexpr int string_copy_self_rules = 106;

std::string rule_fields_text(const rule_record& r);
// The scope a text names, as dmtool takes it: letters of "FCTSR" and "E"
// (Sender) for header fields, or "headers", "body" or "anywhere" for an
// expression; nullopt for anything else.
std::optional<std::uint16_t> rule_scope_of(std::string_view text);
std::string rule_action_name(std::uint16_t action);

// What the rule editor shows beside the argument (ANSI): the long name of
// a copy or move rule's folder, or the title of an add or remove rule's
// list; empty when the argument names none.
std::string rule_argument_title(const rule_record& r);

// The argument of an add or remove rule for a chosen list file: its name
// alone when it lies in the home mailbox directory, else its path;
// nullopt when that path is longer than the argument holds.
std::optional<std::string> rule_list_argument(std::string_view list_path);

}  // namespace dm
