/*
 * Ties the rule files of the home mailbox directory to the moments they apply and picks the engine
 * mode for each. The list entry points pass straight to apply_rule_file; the hooks installed here
 * load their file anew for each message and skip the engine when it holds only the end marker. The
 * copy-to-self path gives the engine a registered temporary file to work on.
 */
#include "rules/rule_entry.h"

#include <cerrno>
#include <unistd.h>

#include "compose/copy_to_self.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "rules/rule_actions.h"
#include "rules/rule_file.h"
#include "startup/identity.h"
#include "store/message_stream.h"
#include "store/new_mail.h"

namespace dm {

std::string new_mail_rules_path() { return home_path("WINRULES.DMQ"); }
std::string closing_rules_path() { return home_path("WINRULEA.DMQ"); }
std::string copy_self_rules_path() { return home_path("WDMCSELF.DMQ"); }

rules_applied apply_new_mail_rules(std::vector<message_summary>& list) {
    return apply_rule_file(list, new_mail_directory, new_mail_rules_path(), rule_mode::new_mail);
}

// New-mail mode again, so messages already marked read are passed over at closing.
rules_applied apply_closing_rules(std::vector<message_summary>& list) {
    return apply_rule_file(list, new_mail_directory, closing_rules_path(), rule_mode::new_mail);
}

void start_new_mail_rules() {
    set_new_mail_rules([](message_summary& s) {
        rule_list rules = load_rules(new_mail_rules_path());
        if (rules.rules.size() <= 1) return false;
        return apply_rules(s, new_mail_directory, rules.rules, rule_mode::new_mail);
    });
}

void stop_new_mail_rules() { set_new_mail_rules({}); }

bool apply_copy_self_rules(std::string_view text, message_summary& summary) {
    rule_list rules = load_rules(copy_self_rules_path());
    if (rules.rules.size() <= 1) return false;
    std::string path;
    unique_fd fd = rule_temp_file(path);
    // The close is checked too, because a write error can surface only there.
    if (!fd || !write_all(fd.get(), text.data(), text.size()) || !fd.close()) {
        // The copy is then stored as it is: the rules cannot take it, and
        // nothing of it is lost.
        current_host().unshown_failure("hold the copy to self for its rules", path, errno);
        // Done after the report, since unlink may change errno.
        if (!path.empty()) ::unlink(path.c_str());
        return false;
    }
    // The rules work on a duplicate; only colour and flags go back to the caller's summary.
    message_summary held = summary;
    if (!register_file(path, held)) {
        ::unlink(path.c_str());
        return false;
    }
    bool changed = false;
    bool taken = apply_rules_leaving_status(held, home_directory, rules.rules, rule_mode::plain, changed);
    // Asked while held is still registered, so before release_file.
    std::string still = registered_path(held);
    release_file(held);
    // A move or delete has removed the held file; otherwise it goes now.
    if (!taken) ::unlink(still.c_str());
    // A colour rule followed by a move leaves both changed and taken true; the copy is not stored
    // then, so summary stays as it was.
    if (changed && !taken) {
        summary.colour = held.colour;
        summary.flags = held.flags;
    }
    return taken;
}

void install_copy_self_rules() { set_copy_to_self_rules_hook(apply_copy_self_rules); }

rules_applied apply_rule_set(std::vector<message_summary>& list, int folder, const std::string& set_path) {
    return apply_rule_file(list, folder, set_path, rule_mode::plain);
}

}  // namespace dm
