/*
 * Tests when a message file's owner is reported as a foreign sender: the file's account is
 * compared with the running one and with the From address in the message text.
 */
#include "display/local_sender.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "temp_dir.h"

namespace dm {
namespace {

TEST(LocalSender, OwnFilesNeedNoNote) {
    test::temp_dir dir;
    // The test process creates this file, so its owner is the running account and the From address
    // does not matter.
    std::string path = dir.write("A.CNM", "From: Boss <boss@example.org>\r\n\r\nhi\r\n");
    EXPECT_FALSE(foreign_sender_login(path, "From: Boss <boss@example.org>\r\n\r\nhi\r\n"));
}

// A file another account delivered: its login shows unless the From
// address is that login.
TEST(LocalSender, AnotherAccountPosingAsSomeoneElseIsNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another account";
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no nobody account";
    test::temp_dir dir;
    // An address matches the login in any case and with or without a host part, and a message with
    // no From header is named too.
    struct row {
        std::string message;
        bool named;
    } rows[] = {
        {"From: Boss <boss@example.org>\r\nSubject: pay rise\r\n\r\nyes\r\n", true},
        {"From: \"Nobody Example\" <NOBODY>\r\n\r\nhi\r\n", false},
        {"From: nobody@host.example\r\n\r\nhi\r\n", false},
        {"From:\r\n  \"Folded\" <chief>\r\n\r\nhi\r\n", true},
        {"Subject: no sender at all\r\n\r\nhi\r\n", true},
        {"Subject: x\r\n\r\nFrom: nobody\r\n", true},  // a From line in the body does not count
    };
    for (const row& r : rows) {
        std::string path = dir.write("M.CNM", r.message);
        // Ownership is what the function judges by, so the file is given away before the call.
        ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        auto login = foreign_sender_login(path, r.message);
        EXPECT_EQ(login.has_value(), r.named) << r.message;
        if (login) {
            EXPECT_EQ(*login, "nobody");
        }
    }
}

}  // namespace
}  // namespace dm
