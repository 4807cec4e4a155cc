#include "rules/rule_entry.h"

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

rules_applied apply_rule_set(std::vector<message_summary>& list, int folder, const std::string& set_path) {
    return apply_rule_file(list, folder, set_path, rule_mode::plain);
}

}  // namespace dm
