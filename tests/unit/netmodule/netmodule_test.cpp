/*
 * Drives the account-database module and the interface library through their real shared objects.
 * Most tests build a network_installation, which gives the module its own passwd, group and
 * NETPASSWD.INI, then load the module, attach as a user and only after that put their queries. The
 * start-up tests go through inst.run instead and judge by the boxes and windows that were
 * recorded. netmodule(), identity() and program() are shared by the tests, so the fixture unloads
 * the module when it goes.
 */
#include "netmodule/netmodule.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../startup/startup_fixture.h"
#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"

namespace dm {
namespace {

using test::fake_startup_ui;
using test::installation;

// An installation whose program directory holds the account-database
// module, configured with its own passwd and group files:
//   alice  member of MAILUSERS        bob  in no group
//   carol  in NOMAIL                  dave has no new-mail directory
//   erin   in MAILUSERS through her primary group (gid 3000)
struct network_installation : installation {
    // Initialised after the installation base, so file() can be used here, and before the
    // constructor body, which writes this path into NETPASSWD.INI.
    std::string spool = file("spool");

    // Without configured no NETPASSWD.INI is written; without with_mailusers the group file lacks
    // MAILUSERS and erin's gid 3000 names no group. The checks are EXPECT_ ones because the
    // ASSERT_ macros return from the function, which a constructor does not allow.
    explicit network_installation(bool configured = true, bool with_mailusers = true) {
        auto module = read_file(path_join(test::program_dir(), "W32NW4.so"));
        EXPECT_TRUE(module);
        std::string so = write("bin/W32NW4.so", module.value_or(""));
        ::chmod(so.c_str(), 0755);
        // Alice's full name is followed by a comma and a room, so that a lookup has to cut it
        // there to answer "Alice Adams".
        write("etc/passwd",
              "alice:x:1001:1001:Alice Adams,Room 1:/home/alice:/bin/sh\n"
              "bob:x:1002:1002:Bob Brown:/home/bob:/bin/sh\n"
              "carol:x:1003:1003::/home/carol:/bin/sh\n"
              "dave:x:1004:1004:Dave:/home/dave:/bin/sh\n"
              "erin:x:1005:3000:Erin:/home/erin:/bin/sh\n"
              "root:x:0:0:root:/root:/bin/sh\n");
        write("etc/group", std::string(with_mailusers ? "MAILUSERS:x:3000:alice\n" : "") +
                               "NOMAIL:x:3001:carol\nstaff:x:1001:\n");
        // dave is left out on purpose: he has an account, and a lookup or a delivery for him must
        // answer DMNW_NO_MAILBOX.
        for (const char* u : {"alice", "bob", "carol", "erin", "root"}) { EXPECT_TRUE(make_directories(path_join(spool, u))); }
        // The ~N in newmail is replaced by the user's name: for alice the directory becomes spool
        // + "/alice".
        if (configured)
            write("bin/NETPASSWD.INI",
                  "# test installation\n"
                  "newmail = " + spool + "/~N\n"
                  "organisation = Example Works\n"
                  "domain = example.test\n"
                  "server = mailhost\n"
                  "passwd = " + file("etc/passwd") + "\n"
                  "group = " + file("etc/group") + "\n");
        EXPECT_EQ(open_resources(bin(), ""), resource_file::open_result::ok);
        program().program_dir = bin();
    }
    // This body runs before the base's destructor, so the module is gone before the installation
    // is. Some tests arrive here with nothing loaded, so unload must accept that.
    ~network_installation() { netmodule().unload(); }
    std::string module() const { return path_join(bin(), "W32NW4.so"); }
};

TEST(NetModule, SearchOrderOfModuleFiles) {
    // The file for the language comes before the plain one, and both W32NW4 names before the
    // W32NW3 ones.
    EXPECT_EQ(module_search_names("ger", false),
              (std::vector<std::string>{"W32NW4GER.DLL", "W32NW4.DLL", "W32NW3GER.DLL", "W32NW3.DLL"}));
    EXPECT_EQ(module_search_names("", true), (std::vector<std::string>{"W32NW3.DLL"}));
}

TEST(NetModule, WithoutModuleEveryEntryAnswersMinusOne) {
    // A separate object that is never loaded, so the answers do not depend on what netmodule()
    // holds.
    network_module m;
    std::uint8_t date[7];
    std::string s;
    void* h = nullptr;
    EXPECT_EQ(m.object_lookup("MAILUSERS", DMNW_KIND_GROUP), -1);
    EXPECT_EQ(m.group_membership("MAILUSERS", "alice"), -1);
    EXPECT_EQ(m.user_lookup("alice"), -1);
    EXPECT_EQ(m.date_time(date), -1);
    EXPECT_EQ(m.user_address(std::nullopt, s), -1);
    EXPECT_EQ(m.delivery_prepare(DMNW_DELIVER_LOCAL, "alice", 100).answer, -1);
    EXPECT_FALSE(m.scan_start("*", DMNW_KIND_USER, h));
    EXPECT_EQ(m.reattach(), -1);
    EXPECT_EQ(m.module_info(), "");
}

TEST(NetModule, UnconfiguredModuleStaysInactive) {
    // The module file is there and only its configuration is missing, so it is load itself that
    // has to answer false.
    network_installation inst(false);
    EXPECT_FALSE(netmodule().load(inst.module()));
    EXPECT_FALSE(netmodule().loaded());
}

TEST(NetModule, AttachFillsTheIdentityOrRefuses) {
    network_installation inst;
    ASSERT_TRUE(netmodule().load(inst.module()));
    // The empty server name is accepted and leaves the configured one, mailhost, in the identity.
    ASSERT_EQ(netmodule().attach("", "ALICE"), 0);  // root may act as anyone; case ignored
    const network_identity& id = identity();
    // The spelling comes from the passwd file, not from the caller's "ALICE".
    EXPECT_EQ(id.user_name, "alice");
    EXPECT_EQ(id.user_name2, "alice");
    EXPECT_EQ(id.newmail_dir, inst.spool + "/alice");
    EXPECT_EQ(id.organisation, "Example Works");
    EXPECT_EQ(id.file_server, "mailhost");
    EXPECT_EQ(id.domain, "example.test");
    // Masked before comparing, because the module may set other flags as well.
    EXPECT_EQ(id.module_flags & DMNW_PROGRAM_CREATES_FILES, DMNW_PROGRAM_CREATES_FILES);
    dmnw_details d{};
    EXPECT_EQ(netmodule().user_details("alice", d, false), 0);
    EXPECT_STREQ(d.full_name, "Alice Adams");

    // "MAILHOST" matches the configured mailhost with case ignored, so the second row passes the
    // host check and fails on the user.
    struct {
        const char* server;
        const char* user;
        int answer;
        const char* title;
        const char* text;
    } refusals[] = {
        {"elsewhere", "alice", DMNW_UNKNOWN_HOST, "elsewhere", "Unknown Host."},
        {"MAILHOST", "nosuch", DMNW_NO_SUCH_USER, "nosuch", "No such user."},
    };
    for (const auto& r : refusals) {
        test::recording_host host;
        // Each refusal unloads the module, so every row has to load it again.
        ASSERT_TRUE(netmodule().load(inst.module()));
        EXPECT_EQ(netmodule().attach(r.server, r.user), r.answer);
        EXPECT_FALSE(netmodule().loaded());  // a refused attach unloads the module
        ASSERT_EQ(host.box_count(), 1u);
        EXPECT_EQ(host.boxes[0].a, r.title);
        EXPECT_EQ(host.boxes[0].b, r.text);
    }
}

TEST(NetModule, OrdinaryUserCannotBecomeAnother) {
    // Only root can take on another user's id.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to run a child as another user";
    network_installation inst;
    // The child, running as nobody, must reach the files.
    for (const auto& p : {inst.file(""), inst.bin(), inst.file("etc")}) ::chmod(p.c_str(), 0755);
    for (const auto& p : {inst.file("etc/passwd"), inst.file("etc/group"), path_join(inst.bin(), "NETPASSWD.INI")})
        ::chmod(p.c_str(), 0644);
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group goes first: once the user id is dropped, the process may no longer change its
        // group. The exit codes tell the failures apart: 100 for the ids, 101 for the load, 102
        // for a wrong answer or box count. _exit runs no destructors, so the child does not tear
        // down the parent's fixture.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
        test::recording_host host;
        if (!netmodule().load(inst.module())) ::_exit(101);
        int r = netmodule().attach("", "alice");
        ::_exit(r == DMNW_NOT_AUTHORISED && host.box_count() == 1 ? 0 : 102);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status to compare.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(NetModule, UsersGroupsAndDeliveries) {
    network_installation inst;
    ASSERT_TRUE(netmodule().load(inst.module()));
    ASSERT_EQ(netmodule().attach("", "alice"), 0);
    network_module& m = netmodule();

    std::string canonical;
    EXPECT_EQ(m.user_lookup("BOB", &canonical), 0);
    EXPECT_EQ(canonical, "bob");
    EXPECT_EQ(m.user_lookup("nosuch"), DMNW_NO_SUCH_USER);
    // dave is in passwd, so the answer differs from that for an unknown name.
    EXPECT_EQ(m.user_lookup("dave"), DMNW_NO_MAILBOX);

    EXPECT_EQ(m.object_lookup("mailusers", DMNW_KIND_GROUP), DMNW_KIND_GROUP);
    // The name exists but as a user: the kind asked for has to match too.
    EXPECT_EQ(m.object_lookup("alice", DMNW_KIND_GROUP), -1);
    found_object o;
    EXPECT_EQ(m.object_lookup("alice", DMNW_KIND_USER, &o), DMNW_KIND_USER);
    EXPECT_EQ(o.full_name, "Alice Adams");

    // Three answers are told apart: 1 for a member, 0 for a non-member and -1 for a group that
    // does not exist.
    EXPECT_EQ(m.group_membership("MAILUSERS", "alice"), 1);
    EXPECT_EQ(m.group_membership("MAILUSERS", "ERIN"), 1);  // primary group
    EXPECT_EQ(m.group_membership("MAILUSERS", "bob"), 0);
    EXPECT_EQ(m.group_membership("GROUPMAIL", "alice"), -1);  // no such group

    // One handle serves both scans, so the first is ended before the second starts.
    void* h = nullptr;
    std::vector<std::string> members;
    for (auto n = m.member_scan_start("MAILUSERS", h); n; n = m.member_scan_next(h)) members.push_back(*n);
    m.member_scan_end(h);
    // erin is not on the group's own line; the scan adds her for her primary gid and places her
    // after the listed alice.
    EXPECT_EQ(members, (std::vector<std::string>{"alice", "erin"}));

    std::vector<std::string> users;
    for (auto u = m.scan_start("*a*", DMNW_KIND_USER, h); u; u = m.scan_next(h)) users.push_back(u->name);
    m.scan_end(h);
    // bob, erin and root have no "a" in their names. dave is listed although he has no mailbox, so
    // a scan does not look at directories.
    EXPECT_EQ(users, (std::vector<std::string>{"alice", "carol", "dave"}));

    auto d = m.delivery_prepare(DMNW_DELIVER_LOCAL, "BOB", 1000);
    EXPECT_EQ(d.answer, 0);
    EXPECT_EQ(d.mailbox_dir, inst.spool + "/bob");
    EXPECT_EQ(m.delivery_prepare(DMNW_DELIVER_LOCAL, "dave", 1000).answer, DMNW_NO_MAILBOX);
    // bob has a mailbox, so the -1 comes from the kind of delivery.
    EXPECT_EQ(m.delivery_prepare(DMNW_DELIVER_MHS, "bob", 1000).answer, -1);

    std::string address;
    // Without a name the question is about the attached user.
    EXPECT_EQ(m.user_address(std::nullopt, address), 0);
    EXPECT_EQ(address, "alice");
    std::uint8_t date[7] = {};
    // Success is 1 here, not 0. The array starts as zeros, so the next check shows that it was
    // filled.
    EXPECT_EQ(m.date_time(date), 1);
    EXPECT_GE(date[1], 1);
    EXPECT_NE(m.module_info().find(inst.spool), std::string::npos);
    // The attached user's password goes to PAM, which knows no such
    // password (nor, here, the test's account): wrong, never right. Another
    // user's name is not judged at all.
    EXPECT_EQ(m.check_password("ALICE", "SECRET"), 1);
    EXPECT_EQ(m.check_password("bob", "SECRET"), -1);
}

// Start-up in network mode with the real module: the mail-user groups.
TEST(NetModule, StartupAppliesTheMailUserGroups) {
    struct {
        bool with_mailusers;
        const char* user;
        bool allowed;
    } cases[] = {
        {true, "alice", true},
        {true, "bob", false},   // MAILUSERS exists and bob is not in it
        {false, "bob", true},   // no MAILUSERS: only NOMAIL keeps users out
        {false, "carol", false},
    };
    for (const auto& c : cases) {
        network_installation inst(true, c.with_mailusers);
        install_network_module();
        test::recording_host host;
        fake_startup_ui ui;
        inst.run({"-U", c.user}, ui);
        // The module stays in use in all four cases, so a refusal comes from the groups and not
        // from a failed attach.
        EXPECT_FALSE(program().module_less) << c.user;
        EXPECT_EQ(host.saw("error", msg_not_mail_user), !c.allowed) << c.user;
        EXPECT_EQ(ui.saw("main_window"), c.allowed) << c.user;
        EXPECT_FALSE(netmodule().loaded());  // unloaded at the end either way
        if (c.allowed) { EXPECT_EQ(identity().home_dir, inst.spool + "/" + c.user); }
    }
}

TEST(NetModule, AttachRefusalLeavesTheProgramModuleLess) {
    network_installation inst;
    install_network_module();
    test::recording_host host;
    fake_startup_ui ui;
    inst.run({"-U", "nosuch"}, ui);
    EXPECT_TRUE(program().module_less);
    EXPECT_TRUE(ui.saw("setup"));  // no DMAIL.CFG: module-less start-up goes to setup
    ASSERT_GE(host.box_count(), 1u);
    EXPECT_EQ(host.boxes[0].b, "No such user.");

    fake_startup_ui skip;
    // alice would be accepted, so only -A can leave the program module-less here.
    inst.run({"-A", "-U", "alice"}, skip);  // -A: no module at all
    EXPECT_TRUE(program().module_less);
}

}  // namespace
}  // namespace dm

namespace dm {
namespace {

TEST(InterfaceLibrary, EntriesByNameAndTheDefaultFileName) {
    installation inst;
    ASSERT_EQ(open_resources(inst.bin(), ""), resource_file::open_result::ok);
    auto bytes = read_file(TEST_WINDMIF);
    ASSERT_TRUE(bytes);
    std::string lib_dir = inst.file("lib");
    ::chmod(inst.write("lib/WINDMIF.so", *bytes).c_str(), 0755);

    interface_library lib;
    ASSERT_TRUE(lib.load(lib_dir, inst.bin()));  // a directory names WINDMIF in it
    EXPECT_EQ(lib.user_name(), "LIBUSER");
    EXPECT_EQ(lib.newmail_dir("ann"), "/var/mail/drops/ann");
    // The library returns 1 without writing to the buffer, so the result is empty rather than an
    // empty string.
    EXPECT_FALSE(lib.mailbox_dir("ann"));  // answered 1: not given
    dmnw_details d{};
    EXPECT_EQ(lib.user_details("ann", d, false), -1);  // not exported
    lib.unload();

    // The file on disk is WINDMIF.so, so both the letter case and the .dll ending are adapted when
    // it is looked for.
    ASSERT_TRUE(lib.load("../lib/windmif.dll", inst.bin()));  // relative to the program directory
    EXPECT_EQ(lib.user_name(), "LIBUSER");
    // A failed load also drops the library loaded before, so the next call finds no user name.
    EXPECT_FALSE(lib.load(inst.file("nowhere"), inst.bin()));
    EXPECT_FALSE(lib.user_name());
}

}  // namespace
}  // namespace dm
