/*
 * Checks the small helpers for trimming text, completing network paths and finding a user's file,
 * setting the global identity and program paths they read and putting them back afterwards.
 */
#include "compose/utilities.h"

#include <gtest/gtest.h>

#include "startup/identity.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(Utilities, TextTidying) {
    EXPECT_EQ(trim_right("abc \t\r\n \n"), "abc");
    EXPECT_EQ(without_line_ends("abc \r\n\n"), "abc ");
    EXPECT_EQ(unquote("\"a b\""), "a b");
    EXPECT_EQ(unquote("\"a"), "\"a");
    // A single quote mark must not count as both the opening and the closing one.
    EXPECT_EQ(unquote("\""), "\"");
}

TEST(Utilities, NetworkPathOnlyWithModule) {
    program().module_less = true;
    EXPECT_EQ(network_path("SYS:MAIL/X"), "SYS:MAIL/X");
    program().module_less = false;
    identity().file_server = "FS1";
    EXPECT_EQ(network_path("SYS:MAIL/X"), "FS1/SYS:MAIL/X");
    // A drive letter has a colon too, but is not a volume and gets no server.
    EXPECT_EQ(network_path("C:\\MAIL"), "C:\\MAIL");
    EXPECT_EQ(network_path("\\\\FS2\\SYS"), "\\\\FS2\\SYS");
    EXPECT_EQ(network_path("NOSEPARATOR"), "NOSEPARATOR");
    identity().file_server = "FS1/";
    EXPECT_EQ(network_path("SYS:X"), "FS1/SYS:X");
    program().module_less = true;
    identity().file_server.clear();
}

TEST(Utilities, UserFileOverridesProgramFile) {
    test::temp_dir home, prog;
    identity().home_dir = home.path();
    program().program_dir = prog.path();
    prog.write("WDM-CHAR.RSC", "site");
    std::string path;
    EXPECT_TRUE(locate_user_file("WDM-CHAR.RSC", path));
    EXPECT_EQ(path, prog.file("WDM-CHAR.RSC"));
    home.write("wdm-char.rsc", "mine");
    // The name is matched without regard to case, and path returns the spelling found on disk.
    EXPECT_TRUE(locate_user_file("WDM-CHAR.RSC", path));
    EXPECT_EQ(path, home.file("wdm-char.rsc"));
    EXPECT_FALSE(locate_user_file("NONE.RSC", path));
    // Even on failure path is filled, with the place in the program directory.
    EXPECT_EQ(path, prog.file("NONE.RSC"));
    identity().home_dir.clear();
    program().program_dir.clear();
}

}  // namespace
}  // namespace dm
