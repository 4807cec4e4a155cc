/*
 * Runs identification on scratch installations and checks where the user's name, the configuration
 * and the mail directories come from, and what is reported when one is unusable. The name is
 * settled first, because directory templates are filled in from it. recording_host collects the
 * message boxes, while fake_startup_ui gives scripted answers and remembers which dialogs were
 * shown. Results are read from program-wide state such as identity() and settings(), so each test,
 * and each round of a table, builds its own installation.
 */
#include "startup/identify.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/profile.h"
#include "recording_host.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup_fixture.h"

namespace dm {
namespace {

using test::fake_startup_ui;
using test::installation;

// Start-up's view of an interface library, scripted.
class fake_library : public network_services {
public:
    // Left empty, these make the library offer nothing, so the next source gets its turn. They are
    // all a case can set; the module, lookup and password calls below just answer false or -1.
    std::optional<std::string> user, newmail;
    bool load_module(const module_request&) override { return false; }
    void unload_module() override {}
    bool read_user_details() override { return false; }
    int object_lookup(std::string_view, int) override { return -1; }
    int group_membership(std::string_view, std::string_view) override { return -1; }
    int check_password(std::string_view, std::string_view) override { return -1; }
    bool load_interface_library(std::string_view) override { return true; }
    void unload_interface_library() override {}
    std::optional<std::string> library_user_name() override { return user; }
    std::optional<std::string> library_newmail_dir(std::string_view) override { return newmail; }
};

// An installation ready for identify_user(): resources open, module-less.
struct identifying : installation {
    // EXPECT is used because a fatal ASSERT returns from its function, which a constructor does
    // not allow. program_dir must point at bin(), where DMAIL.CFG is looked for first.
    identifying() {
        EXPECT_EQ(open_resources(bin(), ""), resource_file::open_result::ok);
        program().program_dir = bin();
        program().module_less = true;
    }
};

// Each row takes away the best remaining source: library, then DMUSER, then the profile, then the
// dialog. The dialog may appear only when the first three are silent.
TEST(Identify, UserNameSourcesInOrder) {
    struct {
        // A null pointer in this or the next three fields means that the source gives no name.
        const char* library;
        const char* env;
        const char* profile;
        const char* typed;
        const char* expected;  // nullptr: identification stops
        bool asked;
    } cases[] = {
        {"LIB", "ENV", "INI", nullptr, "LIB", false},
        {nullptr, "ENV", "INI", nullptr, "ENV", false},
        {nullptr, nullptr, "INI", nullptr, "INI", false},
        {nullptr, nullptr, nullptr, "TYPED", "TYPED", true},
        {nullptr, nullptr, nullptr, nullptr, nullptr, true},  // the dialog is cancelled
    };
    for (const auto& c : cases) {
        identifying inst;
        std::string root = inst.file("boxes");
        // All four mailboxes exist, so a wrong choice of source shows as a wrong name and not as a
        // missing directory.
        for (const char* u : {"LIB", "ENV", "INI", "TYPED"}) { EXPECT_TRUE(make_directories(path_join(root, u))); }
        inst.config(root + "/~8");
        fake_library lib;
        if (c.library) lib.user = c.library;
        // The hook is given the address of a local object, so lib must live until
        // read_system_configuration() has returned.
        hooks().network = &lib;
        if (c.env) ::setenv("DMUSER", c.env, 1);
        if (c.profile) { EXPECT_TRUE(profile_write("WinDMail", "User", c.profile)); }
        test::recording_host host;
        fake_startup_ui ui;
        if (c.typed) ui.names.push_back(user_name_answer{c.typed, false});

        identify_result r = read_system_configuration(ui);
        // With no name from any source the dialog has no answer queued, which counts as
        // cancelling, and identification stops there.
        EXPECT_EQ(r, c.expected ? identify_result::ok : identify_result::cancelled);
        if (c.expected) { EXPECT_EQ(identity().user_name, c.expected); }
        EXPECT_EQ(ui.saw("uname"), c.asked);
        EXPECT_EQ(host.box_count(), 0u);  // a cancelled dialog ends quietly
        EXPECT_FALSE(ui.last_name_save_allowed);  // only network installations may save
    }
}

TEST(Identify, ConfigurationOfTheProgramDirectoryElseTheUsersOwn) {
    // An installed program's directory holds no DMAIL.CFG: a single user's
    // own, in their configuration directory, is read.
    identifying inst;
    // Two different mailboxes, so that the template read back tells which of the two files was
    // used.
    std::string own_box = inst.file("own"), program_box = inst.file("shared");
    EXPECT_TRUE(make_directories(own_box));
    EXPECT_TRUE(make_directories(program_box));
    mailbox_config own;
    own.newmail_template = own.home_template = own_box;
    ASSERT_TRUE(make_directories(user_config_dir(), 0700));
    ASSERT_TRUE(write_config(path_join(user_config_dir(), "DMAIL.CFG"), own));
    test::recording_host host;
    fake_startup_ui ui;
    EXPECT_EQ(config_path(), path_join(user_config_dir(), "DMAIL.CFG"));
    EXPECT_EQ(read_system_configuration(ui), identify_result::ok);
    EXPECT_EQ(mailbox_configuration().newmail_template, own_box);
    // Finding the user's own file is enough; the setup dialog is not shown.
    EXPECT_FALSE(ui.saw("setup"));
    // The installation's file comes first.
    inst.config(program_box);
    // The path is worked out afresh at each call: a file that appears in the program directory
    // takes over within the same run, though the user's own still exists.
    EXPECT_EQ(config_path(), path_join(inst.bin(), "DMAIL.CFG"));
    EXPECT_EQ(read_system_configuration(ui), identify_result::ok);
    EXPECT_EQ(mailbox_configuration().newmail_template, program_box);
}

TEST(Identify, PerUserNamesGetUnderscoresAndTheirOwnMailbox) {
    identifying inst;
    std::string root = inst.file("boxes");
    // A decoy spelled with the blank. If the directory were looked up before the blank became an
    // underscore, this one would be found and no question asked.
    EXPECT_TRUE(make_directories(path_join(root, "ann smit")));
    inst.write("boxes/DMAIL.USR", "A;ann smith;Ann\n");
    // ~8 stands for the first eight characters of the user name: ann_smith has nine, which gives
    // ann_smit.
    inst.config(root + "/~8");
    ::setenv("DMUSER", "ann smith", 1);
    test::recording_host host;
    fake_startup_ui ui;
    // Agrees to the creation of the missing mailbox directory; the answer has to be queued before
    // identify_user() asks.
    ui.answers.push_back(yes_no_cancel::yes);
    ASSERT_EQ(identify_user(true, ui), identify_result::ok);
    EXPECT_EQ(identity().user_name, "ann_smith");
    // The directories follow the name with its underscores: that one did not
    // exist, so the user was asked and it was made.
    EXPECT_EQ(identity().home_dir, path_join(root, "ann_smit"));
    EXPECT_EQ(identity().newmail_dir, path_join(root, "ann_smit"));
    EXPECT_TRUE(ui.saw("question"));
    EXPECT_TRUE(is_directory(path_join(root, "ann_smit")));
}

TEST(Identify, ListedUserGoesOnUnderTheStoredNameAndFindsTheMailboxInAnyCase) {
    struct {
        const char* listed;   // DMAIL.USR's spelling, nullptr: no file (directory scan)
        const char* dir;      // the mailbox directory as it was made
        const char* typed;    // DMUSER
        const char* name;     // the name the program goes on with
    } cases[] = {
        {"ALICE", "ALICE", "alice", "ALICE"},
        {"ADMIN1", "ADMIN1", "admin1", "ADMIN1"},
        {"bob", "BOB", "BOB", "bob"},       // listed in lower case, made in upper case
        {nullptr, "CAROL", "carol", "CAROL"},
    };
    for (const auto& c : cases) {
        identifying inst;
        std::string root = inst.file("boxes");
        std::string box = path_join(root, c.dir);
        EXPECT_TRUE(make_directories(box));
        // The box already holds mail, so going on with a second directory would leave this message
        // out of sight.
        inst.write(std::string("boxes/") + c.dir + "/00000001.CNM", "From: x\r\n\r\nhello\r\n");
        if (c.listed) inst.write("boxes/DMAIL.USR", std::string("A;") + c.listed + ";Someone\n");
        inst.config(root + "/~8");
        ::setenv("DMUSER", c.typed, 1);
        test::recording_host host;
        fake_startup_ui ui;
        ASSERT_EQ(identify_user(true, ui), identify_result::ok) << c.typed;
        // The name takes the list's spelling, or the directory's when there is no list, while the
        // path keeps the spelling on disk: the third user goes on as bob but uses the directory
        // BOB.
        EXPECT_EQ(identity().user_name, c.name);
        EXPECT_EQ(identity().newmail_dir, box);
        EXPECT_EQ(identity().home_dir, box);
        EXPECT_FALSE(ui.saw("question")) << "no second, empty mailbox is offered";
        // One mailbox, plus DMAIL.USR where it was written. A further entry would be a mailbox
        // made in another case.
        EXPECT_EQ(list_directory(root).size(), c.listed ? 2u : 1u);
    }
}

TEST(Identify, NewMailDirectoryFromSystemSettingsThenLibraryThenConfiguration) {
    struct {
        bool system_template;
        const char* library;
        const char* expected;  // below the installation
    } cases[] = {
        {true, "lib/dir", "sys/Single-user mode"},
        {false, "lib/dir", "lib/dir"},
        {false, nullptr, "mail"},
    };
    // The first row offers all three sources and the system settings win; the second drops them
    // and the library wins; the third leaves only the configuration.
    for (const auto& c : cases) {
        identifying inst;
        EXPECT_TRUE(make_directories(inst.file("mail")));
        inst.config(inst.file("mail"));
        fake_library lib;
        if (c.library) lib.newmail = inst.file(c.library);
        hooks().network = &lib;
        // ~N is filled in as "Single-user mode" here, which becomes the last part of the expected
        // path.
        if (c.system_template) system_config().newmail_template = inst.file("sys/~N");
        test::recording_host host;
        fake_startup_ui ui;
        ASSERT_EQ(identify_user(true, ui), identify_result::ok);
        EXPECT_EQ(identity().newmail_dir, inst.file(c.expected));
        // The home directory comes from the configuration in all three rows; the other two sources
        // move only new mail.
        EXPECT_EQ(identity().home_dir, inst.file("mail"));
    }
}

TEST(Identify, ConfigurationOthersCouldChangeIsRefused) {
    identifying inst;
    EXPECT_TRUE(make_directories(inst.file("mail")));
    inst.config(inst.file("mail"));
    ::chmod(path_join(inst.bin(), "DMAIL.CFG").c_str(), 0666);
    test::recording_host host;
    fake_startup_ui ui;
    EXPECT_EQ(identify_user(true, ui), identify_result::refused);
    EXPECT_TRUE(host.saw("warning", 701));
    // A refused file must not be treated like an absent one, or the user would be led into setup
    // although a configuration exists.
    EXPECT_FALSE(ui.saw("setup"));
}

TEST(Identify, MissingMhsMailboxSwitchesMhsOff) {
    identifying inst;
    std::string mail = inst.file("mail");
    EXPECT_TRUE(make_directories(mail));
    mailbox_config c;
    c.newmail_template = c.home_template = mail;
    // encode_config() covers only the general settings, so the MHS block is put together by hand
    // and appended. Both parts may hold zero bytes, hence strings built with an explicit length.
    auto block = encode_config(c);
    std::string bytes(reinterpret_cast<const char*>(block.data()), block.size());
    std::string mhs(120, '\0');
    mhs[0] = 1;  // MHS in use
    inst.write("bin/DMAIL.CFG", bytes + mhs);
    ::setenv("MV", inst.file("mhs").c_str(), 1);

    test::recording_host host;
    fake_startup_ui ui;
    ASSERT_EQ(identify_user(true, ui), identify_result::ok);
    // The base is the value of MV with a slash added.
    EXPECT_EQ(identity().mhs_base, inst.file("mhs") + "/");
    EXPECT_TRUE(host.saw("warning", msg_mhs_mailbox_missing));
    // A missing MHS mailbox costs only MHS: identification still answers ok, and this flag records
    // that MHS is out of use.
    EXPECT_TRUE(settings().state_flags & state_mhs_unavailable);

    // The test never sets mhs_user_name itself, so the path is built after the first
    // identification, using the name found in the settings by then.
    EXPECT_TRUE(make_directories(inst.file("mhs/MHS/MAIL/USERS/" + settings().mhs_user_name)));
    // A second host starts with no boxes, so the earlier warning cannot be mistaken for a new one.
    test::recording_host again;
    ASSERT_EQ(identify_user(false, ui), identify_result::ok);
    EXPECT_FALSE(again.saw("warning", msg_mhs_mailbox_missing));
}

TEST(Identify, SystemChecksReportWhatIsNotADirectory) {
    identifying inst;
    identity().home_dir = inst.file("no-home");
    // A plain file where a directory belongs counts the same as a missing path.
    identity().newmail_dir = inst.write("a-file", "x");
    ::setenv("TEMP", inst.file("no-temp").c_str(), 1);
    // Default settings, so that values from an earlier test have no say in which temporary
    // directory is checked.
    settings() = settings_record{};
    test::recording_host host;
    std::uint32_t flags = run_system_checks(0);
    // The checks do not stop at the first problem: the three bits are joined in one answer and
    // each has its own box.
    EXPECT_EQ(flags, check_home_not_directory | check_newmail_not_directory | check_temp_not_directory);
    EXPECT_TRUE(host.saw("error", msg_temp_not_directory));
    EXPECT_TRUE(host.saw("error", msg_home_not_directory));
    EXPECT_TRUE(host.saw("error", msg_newmail_not_directory));

    EXPECT_TRUE(make_directories(inst.file("no-home")));
    EXPECT_TRUE(make_directories(inst.file("no-temp")));
    // Home and new mail may share one directory.
    identity().newmail_dir = inst.file("no-home");
    test::recording_host fine;
    // Passing the old flags does not keep them alive: once the directories exist the answer is 0.
    EXPECT_EQ(run_system_checks(flags), 0u);
    EXPECT_EQ(fine.box_count(), 0u);
}

// A nearly full disk: a tiny file system mounted for the test (root only).
TEST(Identify, LowSpaceIsReportedOncePerRun) {
    identifying inst;
    std::string small = inst.file("small");
    EXPECT_TRUE(make_directories(small));
    // Without the right to mount, the test is skipped here, before anything that would need
    // unmounting.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here";
    identity().home_dir = identity().newmail_dir = small;
    ::setenv("TEMP", small.c_str(), 1);
    settings() = settings_record{};
    {
        test::recording_host host;
        std::uint32_t flags = run_system_checks(0);
        // New mail lies on the same full disk, but only home and temp are reported as low.
        EXPECT_EQ(flags, check_home_low_space | check_temp_low_space);
        EXPECT_TRUE(host.saw("error", msg_home_low_space));
        EXPECT_TRUE(host.saw("error", msg_temp_low_space));
        test::recording_host again;
        // The argument carries what was told before. The bits stay set while space is low, so
        // passing each answer to the next call keeps the boxes from returning.
        EXPECT_EQ(run_system_checks(flags), flags);  // still low, not told again
        EXPECT_EQ(again.box_count(), 0u);
    }
    ::umount(small.c_str());
}

}  // namespace
}  // namespace dm
