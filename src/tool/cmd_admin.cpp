// dmtool admin init: prepares a mailbox root for several users of one
// installation without the window: the root, a drop box for each user
// (owned by the user when run as root: others may put mail in, not read or
// remove it), the user list DMAIL.USR and the configuration file DMAIL.CFG
// that points the program at them.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "platform/fs.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "startup/user_db.h"

namespace dmtool {
namespace {

// Sets up an installation for several users; run accepts only the word init as the start of the
// arguments. User names and the need for an administrator are checked before the first directory
// is made. Then come the configuration's directory, the mailbox root, which also fills cfg, and
// the users, whose mailbox paths derive from cfg.newmail_template. The configuration is written
// last, so a failure in an earlier step leaves none behind to block another run.
int init(const args& a) {
    std::string root, config;
    std::vector<dm::user_record> wanted;
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::string& w = a[i];
        // An option counts only when a word follows it. A trailing "--user" matches no branch,
        // since it begins with a hyphen, and ends in the usage text.
        if ((w == "--admin" || w == "--user") && i + 1 < a.size()) {
            // NAME or NAME:Personal Name
            std::string v = a[++i];
            dm::user_record u;
            // Splits at the first colon: "ann:Ann Example" gives the name "ann" and the rest as
            // personal name. Without a colon, substr up to npos takes the whole word.
            auto colon = v.find(':');
            u.name = v.substr(0, colon);
            if (colon != std::string::npos) u.personal_name = v.substr(colon + 1);
            if (w == "--admin") u.flags |= dm::user_administrator;
            if (int m = dm::check_user_details(u.name, u.personal_name); m != 0)
                return fail("'" + v + "': " + (m == dm::msg_bad_user_name
                                                    ? "a user name has 1-8 characters and none of ?*% ~<>,./\\;"
                                                    : "a personal name has at most 49 characters and no ;"));
            wanted.push_back(u);
        } else if (w == "--config" && i + 1 < a.size()) {
            config = a[++i];
        } else if (root.empty() && !w.empty() && w[0] != '-') {
            root = w;
        } else {
            return usage("admin");
        }
    }
    if (root.empty()) return usage("admin");
    // Judges the whole list, so it waits until all options are read; --admin may come after
    // --user.
    if (dm::check_user_list(wanted, true) != 0) return fail("name at least one administrator (--admin NAME)");
    if (config.empty()) {
        std::string dir = dm::install_config_dir();
        if (dir.empty()) return fail("this build has no configuration directory: give --config FILE");
        config = dm::path_join(dir, dm::default_config_name);
    }
    // A bare file name has no directory part, and then there is nothing to create.
    if (std::string dir = dm::directory_part(config); !dir.empty() && !dm::make_directories(dir, 0755))
        return fail("cannot create " + dir);
    // Must precede the setup below, so that an existing installation's root and users are left
    // alone.
    if (dm::file_kind(config) != 0) return fail(config + " exists already: the installation is set up");

    dm::mailbox_config cfg;
    switch (dm::setup_several_users(root, false, cfg)) {
        case dm::setup_path_result::ok: break;
        case dm::setup_path_result::too_long:
            return fail("the mailbox root may have at most " + std::to_string(dm::setup_root_path_max) +
                        " characters");
        case dm::setup_path_result::empty: return usage("admin");
        case dm::setup_path_result::cannot_create: return fail("cannot create " + root);
    }
    std::vector<dm::user_record> users;
    for (const auto& u : wanted) {
        // Any result but added ends the run; what was done for earlier users stays in place.
        if (dm::add_user(users, u, cfg.newmail_template) != dm::add_result::added)
            return fail("cannot add the user " + u.name);
        std::printf("%s\t%s\n", printable(u.name).c_str(),
                    printable(dm::user_mailbox_dir(cfg.newmail_template, u.name)).c_str());
    }
    if (!dm::write_config(config, cfg)) return fail("cannot write " + config);
    std::printf("configuration: %s\n", printable(config).c_str());
    return 0;
}

int run(const args& a) {
    if (!a.empty() && a[0] == "init") return init(a);
    return usage("admin");
}

dmtool::registration reg({"admin", "init ROOT --admin NAME[:FULL NAME] [--user NAME[:FULL NAME]]... [--config FILE]",
                          "set up a mailbox root for several users: drop boxes, the user list DMAIL.USR and "
                          "DMAIL.CFG (in /etc/dovrel-mail unless --config names another)",
                          run});

}  // namespace
}  // namespace dmtool
