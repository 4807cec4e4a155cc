// Where the four kinds of rule file are applied: the new-mail rules when
// the new-mail folder opens and on each message that arrives while it is
// open, the closing rules when it closes, and a general rule set on demand
// to a folder's list. Each entry point chooses its engine mode.
//
// Failures: as the engine's; a missing rule file changes nothing.
#pragma once

#include <string>
#include <vector>

#include "parse/message_summary.h"
#include "rules/rule_engine.h"

namespace dm {

// The rule files of the home mailbox directory.
std::string new_mail_rules_path();   // WINRULES.DMQ
std::string closing_rules_path();    // WINRULEA.DMQ
std::string copy_self_rules_path();  // WDMCSELF.DMQ

// The new-mail folder's whole list, when it opens and when it closes.
rules_applied apply_new_mail_rules(std::vector<message_summary>& list);
rules_applied apply_closing_rules(std::vector<message_summary>& list);

// While the new-mail folder is open, each message the rescan finds goes
// through the new-mail rules first; one taken by a rule is not listed.
void start_new_mail_rules();
void stop_new_mail_rules();

// The copy-to-self rules, in plain mode, over a copy to self that is in no
// folder yet: the copy is held in a private temporary file while they run,
// so every action works on it as on a stored message. True when a rule
// took it (moved or deleted): it is then not stored in the copy-to-self
// folder. A colour or expiry the rules set is left in summary, for the
// copy stored with it.
bool apply_copy_self_rules(std::string_view text, message_summary& summary);
// Makes every copy to self go through the copy-to-self rules.
void install_copy_self_rules();

// A general rule set over an open folder's list, in plain mode.
rules_applied apply_rule_set(std::vector<message_summary>& list, int folder, const std::string& set_path);

}  // namespace dm
