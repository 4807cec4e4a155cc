// The rule engine: applies a rule list to stored messages and carries out
// the actions of the rules a message triggers, in list order.
//
// New-mail mode leaves alone a message already read (status 0x80) or whose
// file name begins with "!", and marks a message read once an action other
// than "set colour" was taken on it, so it is not filtered again and leaves
// the new-mail folder when that closes. Plain mode changes no read flag.
//
// Action arguments are expanded with the "~" codes of templates, filled
// from the message. Texts taken from the message (sender, subject, file
// name) reach a file path only as safe base names, and a program is
// started with an argument vector, never through a shell.
//
// Failures: a copy or move to a missing folder is reported (message 187,
// unless messages are suppressed) and the rule is skipped; every other
// failed action is skipped quietly and later rules still run.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parse/message_summary.h"
#include "rules/rule_record.h"

namespace dm {

// Message numbers.
constexpr int error_rule_folder_missing = 187;  // a copy or move rule's folder: file name

enum class rule_mode { plain, new_mail };

// What the engine does not do itself: the extension modules' veto of a
// rule event (true = vetoed) and printing a message without asking (the
// windows fill it). Until they are filled no rule is vetoed and a print
// rule prints nothing (as in dmtool, which has no printer).
struct rule_hooks {
    std::function<bool(const rule_record& rule, const message_summary& s, int folder)> veto;
    std::function<void(const message_summary& s, int folder)> print;
};
void set_rule_hooks(rule_hooks hooks);

// Applies the rules to one message of folder (a folder number of
// open_message) and stores the status they changed. True when the message
// was moved or deleted: it is gone from its folder. The rules' triggers
// are upper-cased in place.
bool apply_rules(message_summary& s, int folder, std::vector<rule_record>& rules, rule_mode mode);

// What applying a rule file to a list did.
struct rules_applied {
    int messages = 0;  // messages the rules were applied to
    int matched = 0;   // messages that triggered at least one rule
    int removed = 0;   // messages moved or deleted (taken out of the list)
    std::string damage;  // what of the rule file could not be read
};

// As apply_rules, for a message the caller is about to store elsewhere:
// the status the rules change stays in s (status_changed says whether it
// did) and is not written where the message lies now.
bool apply_rules_leaving_status(message_summary& s, int folder, std::vector<rule_record>& rules, rule_mode mode,
                                bool& status_changed);

// Applies the rules (ending with the end-of-list marker) to every message
// of list and removes from list the messages moved or deleted. The list
// is made ready once, and the statuses the run changed are stored
// together at its end: one rewrite of the folder's index (a crash before
// it loses those marks, never a message).
rules_applied apply_rule_list(std::vector<message_summary>& list, int folder, std::vector<rule_record>& rules,
                              rule_mode mode);

// Loads the rule file, applies it to every message of list and removes
// from list the messages moved or deleted.
rules_applied apply_rule_file(std::vector<message_summary>& list, int folder, std::string_view path,
                              rule_mode mode);

// The folder file a copy or move rule's argument names: its file-name part
// in the home mailbox directory for ".DMM" or no extension ("NAME" is
// "NAME.DMM"); with another extension, in the directory the environment
// variable named by the extension gives, else the shared folder directory.
std::string rule_folder_path(std::string_view argument);

}  // namespace dm
