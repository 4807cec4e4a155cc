/*
 * Exercises the user list and the mailboxes behind it on real directories below a temporary root.
 * The root comes from a template ending in ~8; DMAIL.USR in that root names the users, and without
 * it the subdirectories themselves are the list. The tests run from parsing and listing through
 * saving and the dialog checks to adding, renaming and deleting, where list, file and directories
 * have to change together. The recording host supplies the Yes and No answers and keeps the
 * warnings and beeps.
 */
#include "startup/user_db.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "startup/resource_file.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace dm {
namespace {

// A mailbox root with per-user directories below it.
struct installation {
    // Has to stay the first member, since the two paths below are built from it.
    test::temp_dir d;
    std::string tmpl = d.file("boxes") + "/~8";
    std::string root = d.file("boxes");
    void mailbox(const std::string& name) { EXPECT_TRUE(make_directories(path_join(root, name))); }
    std::string user_file() const { return path_join(root, "DMAIL.USR"); }
};

std::vector<std::string> names(const std::vector<user_record>& users) {
    std::vector<std::string> out;
    for (const auto& u : users) out.push_back(u.name);
    return out;
}

// The root is what stands before a final "/~8". Backslashes count as separators and come out as
// slashes, "/~8" alone keeps "/", and without a separator before the code there is no root.
TEST(UserDb, MailboxRoot) {
    struct {
        const char* tmpl;
        std::optional<std::string> root;
    } cases[] = {
        {"/var/spool/dovrel/~8", "/var/spool/dovrel"},
        {"C:\\DMAIL\\MAIL\\~8", "C:/DMAIL/MAIL"},
        {"/~8", "/"},
        {"/home/ann/mail", std::nullopt},
        {"~8", std::nullopt},
        {"x~8", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(mailbox_root(c.tmpl), c.root) << c.tmpl;
    // The directory name is cut at eight characters: LONGUSERNAME becomes LONGUSER.
    EXPECT_EQ(user_mailbox_dir("/m/~8", "LONGUSERNAME"), "/m/LONGUSER");
}

TEST(UserDb, FileLinesMalformedAndSkipped) {
    auto users = parse_user_file(
        "A;ann   ;Ann Smith  \r\n"
        "# comment\n"
        "U;bob;\n"
        "Ucarol;Carol\n"           // no separator after the kind: carol is field 1
        "X;eve;Eve\n"
        "\n"
        "A\n"
        "U;;No name\n"
        "U;../..;Escaper\n"
        "U;a/b;Slash\n"
        "U;longername12;" + std::string(80, 'p') + "\n"
        "U;dave;Dave;extra");
    // Names are cut at nine characters and lose trailing blanks. Lines of unknown kind, without a
    // name, or with a name containing a slash are dropped, so an entry cannot lead outside the
    // mailbox root.
    ASSERT_EQ(names(users), (std::vector<std::string>{"ann", "bob", "Carol", "longernam", "dave"}));
    EXPECT_TRUE(users[0].administrator());
    EXPECT_EQ(users[0].personal_name, "Ann Smith");
    EXPECT_FALSE(users[1].administrator());
    EXPECT_EQ(users[1].personal_name, "");
    EXPECT_EQ(users[3].personal_name.size(), personal_name_max);
    EXPECT_EQ(users[4].personal_name, "Dave");  // the third field ends at the next ';'
}

TEST(UserDb, EnumerationFromFileSkipsMissingMailboxes) {
    installation i;
    i.mailbox("ANN");
    i.mailbox("BOB");
    // GONE has no directory, so both the listing and the lookup pass over it although the file
    // names it.
    i.d.write("boxes/DMAIL.USR", "A;ANN;Ann\nU;BOB;Bob\nU;GONE;No mailbox\n");
    EXPECT_EQ(names(list_users(i.tmpl)), (std::vector<std::string>{"ANN", "BOB"}));
    // The lookup ignores case and fills in the mailbox directory, which the file itself does not
    // hold.
    auto bob = find_user("bob", i.tmpl);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->mailbox_dir, path_join(i.root, "BOB"));
    EXPECT_FALSE(find_user("GONE", i.tmpl));
    EXPECT_FALSE(find_user("ann", "/single/user/dir"));  // no mailbox root
}

TEST(UserDb, WithoutFileEverySubdirectoryIsAnAdministrator) {
    installation i;
    i.mailbox("ZED");
    i.mailbox("AMY");
    i.mailbox(".hidden");
    i.d.write("boxes/notadir", "x");
    auto users = list_users(i.tmpl);
    // ZED was created first, so the order shows sorting by name. The hidden directory and the
    // plain file are left out.
    EXPECT_EQ(names(users), (std::vector<std::string>{"AMY", "ZED"}));
    EXPECT_TRUE(users[0].administrator());
}

TEST(UserDb, SaveWritesPlaceholderAndEmptyListRemovesFile) {
    test::recording_host host;
    ASSERT_EQ(open_resources(test::program_dir(), ""), resource_file::open_result::ok);
    installation i;
    i.mailbox("ANN");
    i.mailbox("BOB");
    std::vector<user_record> users(2);
    users[0].name = "ANN";
    users[0].personal_name = "Ann Smith";
    users[0].flags = user_administrator;
    users[1].name = "BOB";
    ASSERT_TRUE(save_users(i.tmpl, users));
    EXPECT_EQ(read_file(i.user_file()), "A;ANN;Ann Smith\r\nU;BOB;(no name)\r\n");
    // Once saved, the placeholder is ordinary text: it reads back as the personal name, not as an
    // empty one.
    EXPECT_EQ(list_users(i.tmpl)[1].personal_name, "(no name)");

    // An empty list counts as a successful save, and the listing then goes back to scanning
    // directories.
    ASSERT_TRUE(save_users(i.tmpl, {}));
    EXPECT_FALSE(file_exists(i.user_file()));
    // The template has no ~8 and hence no root to hold the file.
    EXPECT_FALSE(save_users("/no/root/here", users));
}

// 0 means accepted. Names are limited to eight characters here, though the file parser takes nine;
// a semicolon in the personal name is refused because it separates the fields of DMAIL.USR.
TEST(UserDb, DialogRules) {
    struct {
        std::string name;
        std::string personal;
        int message;
    } cases[] = {
        {"JSMITH", "John Smith", 0},        {"J.SMITH", "", msg_bad_user_name},
        {"ABCDEFGHI", "", msg_bad_user_name}, {"", "", msg_bad_user_name},
        {"A B", "", msg_bad_user_name},     {"A~B", "", msg_bad_user_name},
        {"A/B", "", msg_bad_user_name},     {"A%", "", msg_bad_user_name},
        {"ANN", "Smith; Ann", msg_bad_personal_name},
        {"ANN", std::string(50, 'x'), msg_bad_personal_name},
    };
    for (const auto& c : cases)
        EXPECT_EQ(check_user_details(c.name, c.personal), c.message) << c.name << "/" << c.personal;
}

// Without an administrator the list is refused unless it is empty and the flag is false. With the
// flag true, an empty list or a single plain user gets the message about the first administrator,
// and two plain users get the general one.
TEST(UserDb, ClosingTheList) {
    user_record admin, plain;
    admin.name = "ANN";
    admin.flags = user_administrator;
    plain.name = "BOB";
    EXPECT_EQ(check_user_list({}, true), msg_first_administrator);
    EXPECT_EQ(check_user_list({plain}, true), msg_first_administrator);
    EXPECT_EQ(check_user_list({plain}, false), msg_no_administrator);
    EXPECT_EQ(check_user_list({plain, plain}, true), msg_no_administrator);
    EXPECT_EQ(check_user_list({admin, plain}, true), 0);
    EXPECT_EQ(check_user_list({}, false), 0);
}

TEST(UserDb, MailboxIsADropBox) {
    test::recording_host host;
    installation i;
    std::string dir = path_join(i.root, "NOBODY1");
    // No account of that name: it stays the current user's and a warning says so.
    EXPECT_EQ(make_mailbox_directory(dir, "NOBODY1"), mailbox_made::created_as_current_user);
    EXPECT_TRUE(host.saw("warning", msg_mailbox_not_handed_over));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // 03733 gives the owner full access, while others may create files but not list the directory.
    // The sticky bit keeps them from removing each other's mail, and the set-group-ID bit passes
    // the group on to new files.
    EXPECT_EQ(st.st_mode & 07777, 03733u);
    EXPECT_EQ(make_mailbox_directory(dir, "NOBODY1"), mailbox_made::failed);  // exists

    // The account may have no passwd entry, in which case getpwuid returns null and this part is
    // passed over.
    if (const passwd* me = ::getpwuid(::geteuid())) {  // one's own mailbox is one's own
        // A separate recorder, so the warning caught above does not enter this count.
        test::recording_host quiet;
        std::string own = path_join(i.root, "OWN");
        EXPECT_EQ(make_mailbox_directory(own, me->pw_name), mailbox_made::created);
        EXPECT_EQ(quiet.box_count(), 0u);
    }
    if (::geteuid() == 0) {  // root hands the directory to an existing account
        std::string daemon_dir = path_join(i.root, "daemon");
        // The account is found although its name is given in capitals.
        EXPECT_EQ(make_mailbox_directory(daemon_dir, "DAEMON"), mailbox_made::created);
        ASSERT_EQ(::stat(daemon_dir.c_str(), &st), 0);
        EXPECT_NE(st.st_uid, 0u);
        // Checked again after the change of owner, which must not cost the special bits.
        EXPECT_EQ(st.st_mode & 07777, 03733u);
    }
}

TEST(UserDb, AddRenameDelete) {
    test::recording_host host;
    installation i;
    i.mailbox("ANN");
    std::vector<user_record> users;
    user_record ann;
    ann.name = "ANN";
    ann.flags = user_administrator;
    // A mailbox that is already there is taken over, so an existing user can be entered in a new
    // list.
    EXPECT_EQ(add_user(users, ann, i.tmpl), add_result::added);  // directory exists already
    user_record zed;
    zed.name = "ZED";
    EXPECT_EQ(add_user(users, zed, i.tmpl), add_result::added);
    EXPECT_TRUE(is_directory(path_join(i.root, "ZED")));
    EXPECT_EQ(add_user(users, zed, i.tmpl), add_result::name_taken);
    // A plain file occupies the name, so no directory can be made; the answer is the same as for a
    // listed user.
    i.d.write("boxes/FILE", "x");
    user_record file_user;
    file_user.name = "FILE";
    EXPECT_EQ(add_user(users, file_user, i.tmpl), add_result::name_taken);
    // One beep for each of the two refusals.
    EXPECT_EQ(host.beeps, 2);
    // Read from disk, which shows that add_user saved the list and that the refused entries did
    // not get into it.
    EXPECT_EQ(names(list_users(i.tmpl)), (std::vector<std::string>{"ANN", "ZED"}));

    // Renaming moves the mailbox with its mail.
    i.d.write("boxes/ANN/1.CNM", "mail");
    // A copy, so the list still holds the old name when rename_user needs it to find the directory
    // to move.
    user_record anne = users[0];
    anne.name = "ANNE";
    ASSERT_TRUE(rename_user(users, 0, anne, i.tmpl));
    EXPECT_FALSE(file_exists(path_join(i.root, "ANN")));
    EXPECT_EQ(read_file(path_join(i.root, "ANNE/1.CNM")), "mail");
    EXPECT_EQ(names(list_users(i.tmpl)), (std::vector<std::string>{"ANNE", "ZED"}));

    // Deleting: never oneself; two Yes answers needed.
    EXPECT_FALSE(delete_user(users, 0, "anne", i.tmpl));
    EXPECT_TRUE(host.saw("error", msg_cannot_delete_self));
    // Answers are used up in order: the first Yes alone deletes nothing, so the mailbox and its
    // mail must still be there.
    host.answer(true);
    host.answer(false);
    EXPECT_FALSE(delete_user(users, 0, "ZED", i.tmpl));
    EXPECT_TRUE(is_directory(path_join(i.root, "ANNE")));
    host.answer(true);
    host.answer(true);
    EXPECT_TRUE(delete_user(users, 0, "ZED", i.tmpl));
    EXPECT_FALSE(file_exists(path_join(i.root, "ANNE")));
    // Deleting also rewrites DMAIL.USR, and the listing reads it anew.
    EXPECT_EQ(names(list_users(i.tmpl)), (std::vector<std::string>{"ZED"}));
}

TEST(UserDb, DeletingTheLastUserFallsBackToTheDirectoryScan) {
    test::recording_host host;
    installation i;
    i.mailbox("ANN");
    i.mailbox("ZED");
    std::vector<user_record> users;
    user_record ann;
    ann.name = "ANN";
    ann.flags = user_administrator;
    add_user(users, ann, i.tmpl);
    ASSERT_TRUE(file_exists(i.user_file()));
    // ZED has a mailbox but is not in the file, and while the file exists it alone decides who is
    // a user.
    EXPECT_EQ(names(list_users(i.tmpl)), (std::vector<std::string>{"ANN"}));
    host.answer(true);
    host.answer(true);
    ASSERT_TRUE(delete_user(users, 0, "ZED", i.tmpl));
    EXPECT_FALSE(file_exists(i.user_file()));
    auto scanned = list_users(i.tmpl);
    // The emptied list removed the file, so the scan takes over and finds ZED, now as an
    // administrator. ANN is gone because the mailbox went with the user.
    EXPECT_EQ(names(scanned), (std::vector<std::string>{"ZED"}));
    EXPECT_TRUE(scanned[0].administrator());
}

}  // namespace
}  // namespace dm
