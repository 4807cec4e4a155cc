/*
 * Runs the whole start-up sequence in a private installation and judges it by the exit code, the
 * calls made on the scripted user interface and the message boxes caught by the recording host.
 * The installation comes first, since building it clears the hooks and settings; configuration,
 * mailboxes and hooks follow, and run() goes last. Hooks take the place of folder handling and
 * message delivery, and scripted_network takes that of a network module. Results are also read
 * from the shared identity record and from files left in the mailbox directory. Where blocks share
 * one installation, later ones rely on what earlier ones stored.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/profile.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/trace.h"
#include "startup/user_db.h"
#include "startup_fixture.h"

namespace dm {
namespace {

using test::fake_startup_ui;
using test::installation;

// Help yields 0 even after a complete -T switch, while a malformed line yields 2. Neither shows a
// box or touches the user interface, so the exit code is the sole sign of a refused line.
TEST(Startup, HelpEndsAtOnceAndInvalidLinesStartNothing) {
    struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"-H", "x"}, 0},
        {{"/?"}, 0},
        {{"-T", "ann", "-h", "x"}, 0},
        {{"x", "-T", "ann"}, 2},                                 // first token is no switch
        {{"-T", "ann", "stray"}, 2},
        {{"-T", std::string(max_token_length + 1, 'a')}, 2},    // refused, not cut
    };
    for (const auto& c : cases) {
        // A new installation for each case keeps the state of one command line out of the next.
        installation inst;
        test::recording_host host;
        fake_startup_ui ui;
        EXPECT_EQ(inst.run(c.args, ui), c.code) << c.args[0];
        EXPECT_TRUE(ui.calls.empty()) << c.args[0];
        EXPECT_EQ(host.box_count(), 0u);
    }
}

TEST(Startup, MissingResourceFileStopsBeforeAnyWindow) {
    installation inst;
    ::unlink(path_join(inst.bin(), "WINDMAIL.DAT").c_str());
    test::recording_host host;
    fake_startup_ui ui;
    EXPECT_EQ(inst.run({}, ui), 1);
    // Must be fatal: with no box recorded, boxes[0] below would read past the end of the list.
    ASSERT_EQ(host.box_count(), 1u);
    EXPECT_EQ(host.boxes[0].kind, "stop");
    EXPECT_EQ(host.boxes[0].b, "Cannot find 'WINDMAIL.DAT'.");
    EXPECT_TRUE(ui.calls.empty());
}

TEST(Startup, WithoutConfigurationSetupRunsFirstAndCancelEndsQuietly) {
    installation inst;
    test::recording_host host;
    fake_startup_ui ui;
    EXPECT_EQ(inst.run({}, ui), 0);
    // The splash precedes the registration of window classes, and it is taken down even when setup
    // is cancelled. The fake cancels because no setup callback is set.
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"splash:normal", "register", "setup", "destroy_splash"}));
    EXPECT_EQ(host.box_count(), 0u);
}

TEST(Startup, SetupThenSingleUserRunsTheMainWindowWithoutAskingAName) {
    installation inst;
    test::recording_host host;
    fake_startup_ui ui;
    std::string mail = inst.file("mail");
    // Plays the setup dialog: it makes the mailbox, fills the configuration and writes it to the
    // path start-up passed in. The && keeps a file from being written when the directory was
    // refused. Start-up then reads that file back.
    ui.setup = [&](const std::string& config_path) {
        mailbox_config c;
        return setup_single_user(mail, c) == setup_path_result::ok && write_config(config_path, c);
    };
    // Different from the codes 0, 1 and 2 that start-up uses elsewhere in these tests, so a 7 can
    // only have come from the message loop.
    ui.quit_value = 7;
    // Counted rather than flagged, so closing the folders twice would fail the test as well.
    int closed = 0;
    hooks().close_all_folders = [&] { ++closed; };
    bool main_folder = false;
    hooks().create_main_folder = [&] { main_folder = true; };

    EXPECT_EQ(inst.run({}, ui), 7);
    EXPECT_EQ(ui.calls, (std::vector<std::string>{"splash:normal", "register", "setup", "destroy_splash",
                                                  "main_window", "button_panel", "message_loop"}));
    EXPECT_EQ(identity().user_name, "Single-user mode");
    EXPECT_EQ(identity().home_dir, mail);
    EXPECT_EQ(identity().newmail_dir, mail);
    EXPECT_TRUE(main_folder);
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(file_exists(path_join(mail, "DMAIL.INI")));  // settings saved at exit
    EXPECT_EQ(host.box_count(), 0u);
}

// Cancel gives up without a window, No goes on without the directory, and Yes creates it and goes
// on.
TEST(Startup, MissingHomeDirectoryQuestion) {
    struct {
        yes_no_cancel answer;
        bool window;
        bool created;
    } cases[] = {
        {yes_no_cancel::cancel, false, false},
        {yes_no_cancel::no, true, false},
        {yes_no_cancel::yes, true, true},
    };
    for (const auto& c : cases) {
        installation inst;
        test::recording_host host;
        fake_startup_ui ui;
        // Two levels are missing, so Yes has to create the parent "not" as well as "yet".
        std::string mail = inst.file("not/yet");
        inst.config(mail);
        ui.answers.push_back(c.answer);
        inst.run({}, ui);
        EXPECT_TRUE(ui.saw("question"));
        // The user must be able to see which directory is meant, so the question has to contain
        // its path.
        EXPECT_NE(ui.last_question.find(mail), std::string::npos) << ui.last_question;
        EXPECT_EQ(ui.saw("main_window"), c.window);
        EXPECT_EQ(is_directory(mail), c.created);
        // Going on without the directory is reported by the system checks.
        EXPECT_EQ(host.saw("error", 231), c.window && !c.created);
    }
}

// -T sends and ends: the splash says so, no main window opens, and -L's
// letters reach the message.
TEST(Startup, CommandLineMessageSendsAndEnds) {
    installation inst;
    std::string mail = inst.file("mail");
    EXPECT_TRUE(make_directories(mail));
    inst.config(mail);
    inst.write("body.txt", "Hello");

    {
        test::recording_host host;
        fake_startup_ui ui;
        // No delivery hook is set in this block, so the send fails with 1 and an error box
        // although the command line and the body file are good.
        EXPECT_EQ(inst.run({"-T", "ann", "-S", "Hi", "-F", inst.file("body.txt")}, ui), 1);
        EXPECT_TRUE(host.saw("error", msg_send_not_available));  // no delivery yet: said plainly
        EXPECT_TRUE(ui.saw("splash:sending"));
        EXPECT_FALSE(ui.saw("main_window"));
    }

    // Optional, so that a hook that was not called can be told from one called with an empty
    // message.
    std::optional<command_line_message> sent;
    int copies = 0, closed = 0;
    test::recording_host host;
    fake_startup_ui ui;
    // "Please wait... sending" stays up while the message is sent.
    bool splash_while_sending = false;
    hooks().send_command_line_message = [&](const command_line_message& m) {
        sent = m;
        // Evaluated inside the hook, because after the run both calls are in the list and their
        // order relative to the sending would be lost.
        splash_while_sending = ui.saw("splash:sending") && !ui.saw("destroy_splash");
        // The hook reports success with 0. That makes start-up store the copy to self, and 0 is
        // also the exit code.
        return std::optional<int>(0);
    };
    hooks().store_copy_to_self = [&](const command_line_message&) { ++copies; };
    hooks().close_all_folders = [&] { ++closed; };
    // Switches are taken with a slash and in lower case too: "/t" does the work of "-T".
    EXPECT_EQ(inst.run({"/t", "ann", "-S", "Hi", "-F", inst.file("body.txt"), "-L", "YDN"}, ui), 0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->to, "ann");
    EXPECT_EQ(sent->body_file, inst.file("body.txt"));
    // The second argument is the default used when the letter leaves the choice open. With "YDN",
    // Y gives true over a default of false, D returns whichever default is passed (hence two
    // checks), and N gives false over a default of true.
    EXPECT_TRUE(sent->option(cl_copy_self, false));
    EXPECT_FALSE(sent->option(cl_confirm_reading, false));
    EXPECT_TRUE(sent->option(cl_confirm_reading, true));
    EXPECT_FALSE(sent->option(cl_confirm_delivery, true));
    EXPECT_EQ(copies, 1);
    // The folders are closed on the sending path too, not just after a message loop.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(ui.saw("main_window"));
    EXPECT_TRUE(splash_while_sending);
    EXPECT_TRUE(ui.saw("destroy_splash"));

    // A failed delivery stores no copy to self and does not end as success.
    hooks().send_command_line_message = [&](const command_line_message&) { return std::optional<int>(1); };
    // A new user interface gives this run an empty call list.
    fake_startup_ui again;
    EXPECT_EQ(inst.run({"-T", "ann", "-L", "Y"}, again), 1);
    // Still 1 from the successful run: the letter Y asks for a copy, but the failed delivery comes
    // first.
    EXPECT_EQ(copies, 1);

    // A missing -F file ends start-up before anything is sent.
    sent.reset();
    fake_startup_ui missing;
    // 2 is the code for an unusable command line, distinct from the 1 of a failed delivery above.
    EXPECT_EQ(inst.run({"-T", "ann", "-F", inst.file("nothing.txt")}, missing), 2);
    EXPECT_FALSE(sent);
}

// The four blocks share one installation and depend on their order: the second saves the name ANN
// in the profile, the third starts from it, and the fourth overrides it.
TEST(Startup, MultiUserInstallationChecksTheUserList) {
    installation inst;
    std::string root = inst.file("boxes");
    EXPECT_TRUE(make_directories(path_join(root, "ANN")));
    inst.write("boxes/DMAIL.USR", "A;ANN;Ann\n");
    // The code ~8 stands for the first eight characters of the user name, so ANN gets boxes/ANN,
    // the directory made above. A template with this code makes the installation multi-user.
    inst.config(root + "/~8", config_network);

    {  // Not listed: error 40, nothing more.
        ::setenv("DMUSER", "BOB", 1);
        test::recording_host host;
        fake_startup_ui ui;
        EXPECT_EQ(inst.run({}, ui), 1);  // a refusal is a failure
        EXPECT_TRUE(host.saw("error", msg_not_listed));
        // The refused name is passed to the message, so the box can say who is not listed.
        EXPECT_EQ(host.boxes[0].a, "BOB");
        EXPECT_FALSE(ui.saw("main_window"));
        ::unsetenv("DMUSER");
    }
    {  // Asked by the dialog, saved in WIN.INI when ticked.
        test::recording_host host;
        fake_startup_ui ui;
        // The second field is the tick for saving the name, which the profile check below relies
        // on.
        ui.names.push_back(user_name_answer{"ANN", true});
        inst.run({}, ui);
        EXPECT_TRUE(ui.saw("uname"));
        EXPECT_TRUE(ui.last_name_save_allowed);
        EXPECT_TRUE(ui.saw("main_window"));
        // The per-user template has been expanded with the name from the dialog.
        EXPECT_EQ(identity().newmail_dir, path_join(root, "ANN"));
        EXPECT_EQ(profile_read("WinDMail", "User"), "ANN");
    }
    {  // The next start takes the name from WIN.INI.
        test::recording_host host;
        fake_startup_ui ui;
        // No name is scripted, so a dialog here would be answered with Cancel and the main window
        // would not be reached.
        inst.run({}, ui);
        EXPECT_FALSE(ui.saw("uname"));
        EXPECT_TRUE(ui.saw("main_window"));
    }
    {  // -I names the user on the command line.
        test::recording_host host;
        fake_startup_ui ui;
        // The profile still names ANN from the second block, so this refusal shows that -I takes
        // precedence over it.
        inst.run({"-I", "nobody"}, ui);
        EXPECT_TRUE(host.saw("error", msg_not_listed));
    }
}

// A network module whose groups answer from a script.
class scripted_network : public network_services {
public:
    std::string mail;
    int mailusers_kind = -1, nomail_kind = -1;  // object lookups: 2 when the group exists
    int mailusers_member = 0, nomail_member = 0;  // 0 no, -1 query failed, 1 yes

    // Does by hand what start-up expects of a loaded module: it clears module_less and fills in
    // the user and the new-mail directory. The name ALICE is the one later passed to
    // check_password.
    bool load_module(const module_request&) override {
        program().module_less = false;
        identity().user_name = "ALICE";
        identity().newmail_dir = mail;
        return true;
    }
    void unload_module() override {}
    bool read_user_details() override { return true; }
    int object_lookup(std::string_view name, int) override {
        // A name other than the two groups gets -1, the same answer as a group that does not
        // exist.
        return name == "MAILUSERS" ? mailusers_kind : name == "NOMAIL" ? nomail_kind : -1;
    }
    int group_membership(std::string_view group, std::string_view) override {
        // Group names are not checked beyond MAILUSERS: any other one gets the NOMAIL answer.
        return group == "MAILUSERS" ? mailusers_member : nomail_member;
    }
    std::string password = "Right Horse";
    // Holds "user:typed" for each check, so a test sees both the number of checks and whether the
    // text arrived unchanged.
    std::vector<std::string> checked;
    int check_password(std::string_view user, std::string_view typed) override {
        checked.push_back(std::string(user) + ":" + std::string(typed));
        // 0 means accepted. The comparison is exact, so a change of case is enough for a refusal.
        return typed == password ? 0 : 1;
    }
    bool load_interface_library(std::string_view) override { return true; }
    void unload_interface_library() override {}
    // No name and no directory come from the library, so the identity rests on what load_module
    // set.
    std::optional<std::string> library_user_name() override { return std::nullopt; }
    std::optional<std::string> library_newmail_dir(std::string_view) override { return std::nullopt; }
};

// An existing MAILUSERS admits only its members, and an existing NOMAIL shuts its members out. A
// failed query (-1) refuses in both cases, so it must not be read as "not a member", which would
// let the user in under NOMAIL.
TEST(Startup, MailUserGroupRuleRefusesWithAFailureAndSoDoesAFailedQuery) {
    struct {
        int mailusers_kind, mailusers_member, nomail_kind, nomail_member;
        bool allowed;
    } cases[] = {
        {-1, 0, -1, 0, true},   // neither group
        {2, 1, -1, 0, true},    // a member of MAILUSERS
        {2, 0, -1, 0, false},   // not a member
        {2, -1, -1, 0, false},  // the MAILUSERS query failed
        {-1, 0, 2, 0, true},    // outside NOMAIL
        {-1, 0, 2, 1, false},   // in NOMAIL
        {-1, 0, 2, -1, false},  // the NOMAIL query failed
    };
    for (const auto& c : cases) {
        installation inst;
        scripted_network net;
        net.mail = inst.file("mail");
        EXPECT_TRUE(make_directories(net.mail));
        net.mailusers_kind = c.mailusers_kind;
        net.mailusers_member = c.mailusers_member;
        net.nomail_kind = c.nomail_kind;
        net.nomail_member = c.nomail_member;
        // Set after the installation is built, as its constructor clears the hooks. No DMAIL.CFG
        // is written here: the module supplies the user and the directory.
        hooks().network = &net;
        test::recording_host host;
        fake_startup_ui ui;
        int code = inst.run({}, ui);
        // A refusal ends with 1, so a calling script can tell it from a normal end. The two
        // membership values are printed to identify the failing case.
        EXPECT_EQ(code, c.allowed ? 0 : 1) << c.mailusers_member << " " << c.nomail_member;
        EXPECT_EQ(host.saw("error", msg_not_mail_user), !c.allowed);
        EXPECT_EQ(ui.saw("main_window"), c.allowed);
    }
}

// "Ask for the network password at startup" (AskNetWarePassword in
// DMAIL.INI): the module judges the password as typed; a wrong one or
// Cancel ends the program with a failure before the main window opens.
TEST(Startup, StartupPasswordIsAskedAndJudgedByTheModule) {
    struct {
        bool ask;
        std::optional<std::string> typed;
        bool window;
    } cases[] = {
        {false, std::nullopt, true},           // not asked
        {true, "Right Horse", true},
        {true, "RIGHT HORSE", false},          // case counts
        {true, std::nullopt, false},           // Cancel
    };
    for (const auto& c : cases) {
        installation inst;
        scripted_network net;
        net.mail = inst.file("mail");
        EXPECT_TRUE(make_directories(net.mail));
        // Start-up reads this setting from the user's mailbox, so the file has to be there before
        // the run.
        inst.write("mail/DMAIL.INI", std::string("[Settings]\r\nAskNetWarePassword=") + (c.ask ? "Y" : "N") + "\r\n");
        hooks().network = &net;
        test::recording_host host;
        fake_startup_ui ui;
        // Queued even when no question is expected. In that case it stays unused, and the check on
        // "password" shows that nobody asked.
        ui.passwords.push_back(c.typed);
        int code = inst.run({}, ui);
        EXPECT_EQ(ui.saw("password"), c.ask);
        EXPECT_EQ(ui.saw("main_window"), c.window);
        EXPECT_EQ(code, c.window ? 0 : 1);
        // Only a typed password reaches the module. Cancel ends start-up without a check, and so
        // does not count as a wrong attempt there.
        if (c.ask && c.typed) {
            // Exactly one entry: the module is asked once, with the text in its original case, and
            // a wrong password brings no second try.
            EXPECT_EQ(net.checked, (std::vector<std::string>{"ALICE:" + *c.typed}));
        } else {
            EXPECT_TRUE(net.checked.empty());
        }
    }
    {  // Module-less, the setting means nothing.
        installation inst;
        std::string mail = inst.file("mail");
        EXPECT_TRUE(make_directories(mail));
        inst.config(mail);
        inst.write("mail/DMAIL.INI", "[Settings]\r\nAskNetWarePassword=Y\r\n");
        test::recording_host host;
        fake_startup_ui ui;
        // No password is scripted, so a question would be answered with Cancel and end in a
        // failure instead of 0.
        EXPECT_EQ(inst.run({}, ui), 0);
        EXPECT_FALSE(ui.saw("password"));
    }
}

TEST(Startup, ConfigurationUnreadableAfterSetupIsAFailure) {
    installation inst;
    test::recording_host host;
    fake_startup_ui ui;
    // The contrast is with a cancelled setup, which ends quietly with 0. Once setup reports
    // success, a configuration that cannot be read is an error.
    ui.setup = [](const std::string&) { return true; };  // setup "succeeds" but writes nothing
    EXPECT_EQ(inst.run({}, ui), 1);
    EXPECT_TRUE(host.saw("error", msg_config_unreadable));
    EXPECT_FALSE(ui.saw("main_window"));
}

TEST(Startup, OldInternetMailerProfileIsConvertedAtStartUp) {
    installation inst;
    std::string mail = inst.file("mail");
    EXPECT_TRUE(make_directories(mail));
    inst.config(mail);
    auto image = read_file(test::fixture("settings/WINDMPOP.PRO"));
    // Fatal, because the image is dereferenced on the next line.
    ASSERT_TRUE(image);
    inst.write("mail/WINDMPOP.PRO", *image);
    test::recording_host host;
    fake_startup_ui ui;
    EXPECT_EQ(inst.run({}, ui), 0);
    // The old profile is removed after conversion, so the next start finds nothing left to
    // convert.
    EXPECT_FALSE(file_exists(path_join(mail, "WINDMPOP.PRO")));
    // A missing DMAIL.INI becomes an empty text, so the searches below fail with a message instead
    // of dereferencing nothing.
    std::string ini = read_file(path_join(mail, "DMAIL.INI")).value_or("");
    EXPECT_NE(ini.find("[Internet Mailer]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("pop.example.org"), std::string::npos) << ini;
}

TEST(Startup, TraceFileRecordsFoldersLeftOpen) {
    installation inst;
    std::string mail = inst.file("mail");
    EXPECT_TRUE(make_directories(mail));
    inst.config(mail);
    // Writes from inside the closing step, so the line reaches the file only if tracing is still
    // on when the folders are closed.
    hooks().close_all_folders = [] { trace("Folder %s still open", "MAIN.DMM"); };
    test::recording_host host;
    fake_startup_ui ui;
    inst.run({"-D", inst.file("trace.txt")}, ui);
    auto text = read_file(inst.file("trace.txt"));
    ASSERT_TRUE(text);
    // Checks the order too: the line for entering the closing step stands before what the hook
    // wrote, and lines end in CR LF.
    EXPECT_NE(text->find("Trace follows:\r\n\r\nEntered f_closeall\r\nFolder MAIN.DMM still open\r\n"),
              std::string::npos)
        << *text;
    // Tracing is process-wide, so it is switched off here to keep it out of later tests.
    trace_enable(false);
}

TEST(Startup, DebugFlagsOpenNewMailAndWarnAboutSocketTrace) {
    installation inst;
    std::string mail = inst.file("mail");
    EXPECT_TRUE(make_directories(mail));
    inst.config(mail);
    // With no new mail reported, only the debug flag can be the reason for opening the folder.
    hooks().count_new_mail = [] { return 0; };
    ::setenv("WINDMAIL", "256", 1);  // 0x100: open the new-mail folder even when empty
    {
        test::recording_host host;
        fake_startup_ui ui;
        inst.run({}, ui);
        EXPECT_TRUE(ui.saw("open_new_mail"));
        EXPECT_FALSE(host.saw("warning", msg_socket_trace_on));
    }
    {
        test::recording_host host;
        fake_startup_ui ui;
        // WINDMAIL is still 256 in this run. Were the two words combined, the result would be
        // 0x120 and the folder would open as before; with 0x20 alone it stays closed.
        inst.run({"-Z", "32"}, ui);  // -Z replaces the word: 0x20 only
        EXPECT_FALSE(ui.saw("open_new_mail"));
        EXPECT_TRUE(host.saw("warning", msg_socket_trace_on));
    }
}

}  // namespace
}  // namespace dm
