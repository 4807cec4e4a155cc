/*
 * Reads, writes and erases keys in INI text files, using a CRLF sample with a duplicate key and
 * padded values. A read answers an optional, so a missing file, section or key differs from any
 * text. A file that others may write to is refused for reading and writing alike, and the default
 * file is created private below XDG_CONFIG_HOME.
 */
#include "platform/profile.h"

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace dm {
namespace {

const char* const sample =
    "; a comment\r\n"
    "[windows]\r\n"
    "load=\r\n"
    "\r\n"
    "[WinDMail]\r\n"
    "  User = Ann Smith  \r\n"
    "user=second\r\n"
    "\r\n"
    "[extensions]\r\n"
    "txt=notepad ^.txt\r\n";

TEST(Profile, ReadsSectionsAndKeysIgnoringCase) {
    test::temp_dir d;
    auto path = d.write("WIN.INI", sample);
    EXPECT_EQ(profile_read("windmail", "USER", path), "Ann Smith");  // first line wins
    EXPECT_EQ(profile_read("extensions", "txt", path), "notepad ^.txt");
    EXPECT_FALSE(profile_read("WinDMail", "load", path));  // keys stay in their section
    EXPECT_FALSE(profile_read("nosuch", "User", path));
    EXPECT_FALSE(profile_read("WinDMail", "User", d.file("missing.ini")));
    // Both the User and the user line count, so the section listing keeps the duplicate that a
    // lookup by key hides.
    EXPECT_EQ(profile_section("WinDMail", path).size(), 2u);
}

TEST(Profile, WriteReplacesInPlaceAndKeepsOtherLines) {
    test::temp_dir d;
    auto path = d.write("WIN.INI", sample);
    ASSERT_TRUE(profile_write("WINDMAIL", "User", "Bob", path));
    ASSERT_TRUE(profile_write("WinDMail", "Extra", "1", path));
    // A line break kept in the value would start a new line and be read back as a second key; it
    // is stored as a space instead.
    ASSERT_TRUE(profile_write("New", "k", "v\nInjected=1", path));
    EXPECT_EQ(profile_read("WinDMail", "User", path), "Bob");
    EXPECT_EQ(profile_read("WinDMail", "Extra", path), "1");
    EXPECT_EQ(profile_read("extensions", "txt", path), "notepad ^.txt");
    EXPECT_EQ(profile_read("New", "k", path), "v Injected=1");
    EXPECT_FALSE(profile_read("New", "Injected", path));
    // The sample has CRLF line ends while the text looked for below has LF alone, so a write also
    // changes the ends of lines it does not otherwise touch.
    auto text = *read_file(path);
    EXPECT_NE(text.find("; a comment"), std::string::npos);
    // The new key follows the section's last key, before the blank line.
    EXPECT_NE(text.find("user=second\nExtra=1\n\n[extensions]"), std::string::npos) << text;

    ASSERT_TRUE(profile_erase("WinDMail", "Extra", path));
    EXPECT_FALSE(profile_read("WinDMail", "Extra", path));
}

TEST(Profile, CreatedPrivateUnderXdgConfigHome) {
    test::temp_dir d;
    // The environment belongs to the whole test process, so the earlier value is put back at the
    // end. A variable that was set but empty comes back as unset.
    std::string old = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", d.path().c_str(), 1);
    EXPECT_EQ(profile_path(), d.path() + "/dovrel-mail/WIN.INI");
    ASSERT_TRUE(profile_write("WinDMail", "User", "Ann"));
    EXPECT_EQ(profile_read("WinDMail", "User"), "Ann");
    struct stat st {};
    ASSERT_EQ(::stat(profile_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((d.path() + "/dovrel-mail").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (old.empty())
        ::unsetenv("XDG_CONFIG_HOME");
    else
        ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
}

TEST(Profile, WritableByOthersIsIgnoredWithWarning) {
    test::recording_host host;
    test::temp_dir d;
    auto path = d.write("WIN.INI", sample);
    ::chmod(path.c_str(), 0666);
    // The first test finds this key in the same sample, so the empty answer here comes from mode
    // 0666 alone.
    EXPECT_FALSE(profile_read("WinDMail", "User", path));
    EXPECT_TRUE(host.saw("warning", 701));
    EXPECT_FALSE(profile_write("WinDMail", "User", "x", path));
}

}  // namespace
}  // namespace dm
