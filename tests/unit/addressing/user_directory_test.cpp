/*
 * Checks user search, short network messages and the listing of login records against files built
 * in a temporary directory. The Users fixture writes a three-line user list, makes a directory for
 * each user and points the new-mail template into the same tree. A notice goes from
 * send_network_message or notify_recipient into the recipient's directory and comes back through
 * take_notices, which hands it out once. The login test stands apart and fills its own record file
 * through the C library.
 */
#include "addressing/user_directory.h"

#include <gtest/gtest.h>
#include <cstring>
#include <sys/stat.h>
#include <utmpx.h>

#include "addressing/network_message.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/system_config.h"
#include "temp_dir.h"

namespace dm {
namespace {

class Users : public ::testing::Test {
protected:
    void SetUp() override {
        program().module_less = true;
        mailbox_configuration().newmail_template = root.path() + "/~8";
        root.write("DMAIL.USR", "A;JONES;Jim Jones\r\nU;MAJOR;Mary Major\r\nU;SMITH;Joan Smith\r\n");
        for (const char* u : {"JONES", "MAJOR", "SMITH"}) ::mkdir(root.file(u).c_str(), 0700);
    }
    std::vector<std::string> found(const char* typed) {
        std::vector<std::string> names;
        for (const user_row& r : search_users(typed)) names.push_back(r.address);
        return names;
    }
    test::temp_dir root;
};

TEST_F(Users, SearchMatchesNamesAndFullNames) {
    // Plain text is upper-cased and wrapped in stars, so "jo" becomes *JO* and also hits the
    // middle of MAJOR; a star typed by the user leaves the start of the name anchored.
    EXPECT_EQ(found("jo"), (std::vector<std::string>{"JONES", "MAJOR", "SMITH"}));  // "Joan"
    EXPECT_EQ(found("jo*"), (std::vector<std::string>{"JONES", "SMITH"}));  // Joan, not MAJOR
    EXPECT_EQ(found(""), (std::vector<std::string>{"JONES", "MAJOR", "SMITH"}));
    EXPECT_EQ(found("<All>").size(), 3u);
    EXPECT_EQ(search_users("maj")[0].description, "Mary Major");
    EXPECT_EQ(user_search_pattern("jo"), "*JO*");
}

TEST_F(Users, NetworkMessagesReachTheRecipientsNewMailDirectoryOnce) {
    // The sender is cut to eight characters, which makes the header 5 + 8 + 6 = 19 long, and the
    // 60 x are cut so that the whole text ends at network_message_max.
    std::string text = network_message_text("VERYLONGNAME", 3, std::string(60, 'x'));
    EXPECT_EQ(text.size(), network_message_max);
    EXPECT_EQ(text.substr(0, 19), "From VERYLONG (3): ");
    ASSERT_TRUE(send_network_message("smith", "Lunch?\nnow"));
    ASSERT_TRUE(send_network_message("SMITH", "second"));
    EXPECT_FALSE(send_network_message("nobody", "x"));
    EXPECT_FALSE(send_network_message("../SMITH", "x"));
    auto notices = take_notices(root.file("SMITH"));
    EXPECT_EQ(notices, (std::vector<std::string>{"Lunch? now", "second"}));
    EXPECT_TRUE(take_notices(root.file("SMITH")).empty());
    // Local delivery's notice to its recipient.
    program().program_dir = test::program_dir();
    identity().user_name = "JONES";
    outgoing_record r;
    r.subject = "Quarterly figures";
    r.urgent = true;
    notify_recipient(r, "SMITH");
    notices = take_notices(root.file("SMITH"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].substr(0, 22), "URGENT mail from JONES");
    EXPECT_NE(notices[0].find(": \"Quarterly figures\""), std::string::npos);
    // A FIFO left in the directory is neither read nor blocks.
    ASSERT_EQ(::mkfifo(root.file("SMITH/X.CNP").c_str(), 0600), 0);
    EXPECT_TRUE(take_notices(root.file("SMITH")).empty());
}

TEST(LoggedIn, UsersOfTheLoginRecords) {
    test::temp_dir dir;
    std::string file = dir.file("utmp");
    // The file has to exist before the first record is put, because pututxline does not create it.
    ASSERT_TRUE(dm::write_file_atomic(file, ""));
    ASSERT_EQ(utmpxname(file.c_str()), 0);
    setutxent();
    auto put = [](short type, const char* user, const char* line) {
        struct utmpx u {};
        u.ut_type = type;
        std::strncpy(u.ut_user, user, sizeof u.ut_user);
        std::strncpy(u.ut_line, line, sizeof u.ut_line);
        // pututxline picks the record to overwrite by ut_id, so the last two characters of the
        // line ("/1", "y1", "/2") keep the three entries apart. A line shorter than two characters
        // would read before its start.
        std::strncpy(u.ut_id, line + std::strlen(line) - 2, sizeof u.ut_id);
        return pututxline(&u) != nullptr;
    };
    ASSERT_TRUE(put(USER_PROCESS, "root", "pts/1"));
    ASSERT_TRUE(put(LOGIN_PROCESS, "LOGIN", "tty1"));
    ASSERT_TRUE(put(USER_PROCESS, "root", "pts/2"));
    endutxent();
    auto rows = logged_in_users(file.c_str());
    // The LOGIN_PROCESS entry is left out, so pts/2 moves up to index 1.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].user, "root");
    EXPECT_EQ(rows[1].line, "pts/2");
    EXPECT_EQ(rows[1].connection, 2);
}

}  // namespace
}  // namespace dm
