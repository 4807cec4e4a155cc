// dmtool rules apply [--home DIR] RULESET FOLDER: applies a general rule
// set (RULE*.DMV) or a .DMQ rule file to every message of a folder, as the
// folder window's "apply general rule set" does (plain mode: no read flags
// change). Folders named by copy and move rules, and lists, are looked for
// in the home mailbox directory: DIR, else the folder's own directory.
// Prints how many messages were tested, matched and taken out.
//
// dmtool rules list FILE: one line per rule: the fields ("FCTSR" with
// blanks for bits not set, or "<Exp>"), the trigger text, the action code
// and name, and its argument, separated by tabs; a rule set's title first,
// after "# ". A damaged file lists what is readable and exits 1.
//
// dmtool rules add FILE WHERE TRIGGER ACTION [ARGUMENT]: appends a rule to
// a .DMQ file (made when missing) or to an existing rule set. WHERE is
// the header fields as letters of FCTSR and E (Sender), or "headers",
// "body" or "anywhere" for an expression; ACTION the action code 0-13.
#include <cstdio>
#include <cstdlib>

#include "command.h"
#include "folder_arg.h"
#include "platform/fs.h"
#include "rules/rule_engine.h"
#include "rules/rule_file.h"
#include "rules/rule_text.h"
#include "startup/identity.h"
#include "store/folder_table.h"

namespace {

int list(const std::string& path) {
    if (!dm::file_exists(path)) return dmtool::fail("no rule file " + path);
    dm::rule_list rules = dm::load_rules(path);
    if (rules.missing) return dmtool::fail("cannot read " + path);
    if (!dm::is_plain_rule_file(path)) std::printf("# %s\n", dmtool::printable(dm::rule_set_title(path)).c_str());
    for (const auto& r : rules.rules) {
        if (r.is_end_of_list()) continue;
        std::printf("%s\t%s\t%u %s\t%s\n", dm::rule_fields_text(r).c_str(), dmtool::printable(r.trigger).c_str(),
                    r.action, dm::rule_action_name(r.action).c_str(), dmtool::printable(r.argument).c_str());
    }
    if (!rules.damage.empty()) return dmtool::fail(path + " is damaged: " + rules.damage);
    return 0;
}

int apply(const std::string& home, const std::string& set, const std::string& folder_arg) {
    dmtool::prepare_store();
    std::string error;
    auto folder = dmtool::resolve_folder(folder_arg, false, error);
    if (!folder) return dmtool::fail(error);
    if (!dm::file_exists(set)) return dmtool::fail("no rule file " + set);
    dm::identity().home_dir = home.empty() ? dm::directory_part(*folder) : home;
    if (dm::identity().home_dir.empty()) dm::identity().home_dir = ".";
    dm::rule_list rules = dm::load_rules(set);
    if (rules.missing) return dmtool::fail("cannot read " + set);
    if (!rules.damage.empty()) return dmtool::fail(set + " is damaged: " + rules.damage);
    int n = dm::open_folder(*folder);
    if (!n) return dmtool::fail("cannot open folder " + *folder);
    std::vector<dm::message_summary> messages;
    for (const auto& s : dm::load_folder_list(n))
        if (!(s.flags & dm::flag_deleted)) messages.push_back(s);
    dm::rules_applied done = dm::apply_rule_list(messages, n, rules.rules, dm::rule_mode::plain);
    dm::release_folder(n);
    std::printf("%d messages, %d matched, %d moved or deleted\n", done.messages, done.matched, done.removed);
    return 0;
}

int add(const dmtool::args& a) {
    const std::string& path = a[1];
    auto scope = dm::rule_scope_of(a[2]);
    if (!scope) return dmtool::fail("'" + a[2] + "' names no header fields (FCTSRE) or scope (headers, body, anywhere)");
    char* end = nullptr;
    long action = std::strtol(a[4].c_str(), &end, 10);
    if (a[4].empty() || *end || action < 0 || action >= dm::rule_action_count)
        return dmtool::fail("the action is a number from 0 to 13, not '" + a[4] + "'");
    if (a[3].size() > dm::rule_trigger_max) return dmtool::fail("the text to look for is longer than 38 characters");
    std::string argument = a.size() > 5 ? a[5] : std::string();
    if (argument.size() > dm::rule_argument_max) return dmtool::fail("the argument is longer than 49 characters");
    if (!dm::is_plain_rule_file(path) && !dm::file_exists(path)) return dmtool::fail("no rule set " + path);
    dm::rule_list rules = dm::load_rules(path);
    if (!rules.damage.empty()) return dmtool::fail(path + " is damaged: " + rules.damage);
    rules.rules.insert(rules.rules.end() - 1, dm::make_rule(*scope, static_cast<std::uint16_t>(action), a[3], argument));
    if (!dm::save_rules(rules.rules, path)) return dmtool::fail("cannot write " + path);
    return 0;
}

int run(const dmtool::args& a) {
    if (a.size() == 2 && a[0] == "list") return list(a[1]);
    if ((a.size() == 5 || a.size() == 6) && a[0] == "add") return add(a);
    if (!a.empty() && a[0] == "apply") {
        std::string home;
        std::vector<std::string> rest;
        for (std::size_t i = 1; i < a.size(); ++i) {
            if (a[i] == "--home" && i + 1 < a.size())
                home = a[++i];
            else
                rest.push_back(a[i]);
        }
        if (rest.size() == 2) return apply(home, rest[0], rest[1]);
    }
    return dmtool::usage("rules");
}

dmtool::registration reg({"rules", "list FILE | add FILE WHERE TRIGGER ACTION [ARGUMENT] | apply [--home DIR] RULESET FOLDER",
                          "list a rule file, add a rule to it, or apply its rules to a folder", run});

}  // namespace
