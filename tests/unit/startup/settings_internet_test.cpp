/*
 * Exercises the loading and saving of the Internet mailer's settings, which share DMAIL.INI with
 * the user's own settings. A load reports where its values came from: an old WINDMPOP.PRO that it
 * converts, the [Internet Mailer] section, or the defaults. The caller passes in the function that
 * scrambles or unscrambles the password, so the tests supply a simple pair of their own. The
 * fixture points the shared identity() at a temporary directory, and both files are placed there.
 */
#include "startup/settings_internet.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "startup/settings_items.h"
#include "temp_dir.h"

namespace dm {
namespace {

// Stand-ins for the Internet mailer's scramble: shift every byte, end with 0xFF.
std::string scramble(std::string_view plain) {
    std::string s;
    for (char c : plain) s += static_cast<char>(c + 0x30);
    return s + '\xff';
}
std::string unscramble(std::string_view stored) {
    std::string s;
    for (char c : stored) {
        // The closing 0xFF ends the text and is not part of it; a zero byte ends it too.
        if (c == '\xff' || c == 0) break;
        s += static_cast<char>(c - 0x30);
    }
    return s;
}

// The fixture beside this source when the test runs without DM_SOURCE_DIR.
std::string fixture_file(std::string_view name) {
    if (std::getenv("DM_SOURCE_DIR")) return test::fixture(name);
    return path_join(directory_part(__FILE__), "../../fixtures/" + std::string(name));
}

class InternetSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(open_resources(test::program_dir(), ""), resource_file::open_result::ok);
        // identity() is shared by the whole program, so it is copied before the paths are changed
        // and put back in TearDown.
        saved_ = identity();
        identity().newmail_dir = dir.path();
        identity().home_dir = dir.file("home");
    }
    void TearDown() override { identity() = saved_; }
    // A missing file reads as empty text, so searches in it simply find nothing.
    std::string ini() const { return read_file(dir.file("DMAIL.INI")).value_or(""); }

    test::temp_dir dir;
    test::recording_host host;
    network_identity saved_;
};

TEST_F(InternetSettingsTest, ConvertsTheOldProfileOnce) {
    auto image = read_file(fixture_file("settings/WINDMPOP.PRO"));
    ASSERT_TRUE(image);
    dir.write("WINDMPOP.PRO", *image);
    dir.write("DMAIL.INI", "[Personal]\nPersonalName=Ann\n");

    tcp_settings t;
    ASSERT_EQ(load_internet_settings(t, unscramble), tcp_settings_origin::converted);
    EXPECT_EQ(t.pop3_host, "pop.example.org");
    EXPECT_EQ(t.smtp_host, "smtp.example.org");
    EXPECT_EQ(t.user_name, "anna");
    EXPECT_EQ(t.password, unscramble("\x91\xa2\xb3\xff"));
    EXPECT_EQ(t.size_limit, 1048576u);
    EXPECT_EQ(t.delete_retrieved, 1);
    EXPECT_EQ(t.option_flags, 5u);
    EXPECT_EQ(t.from_field, "Anna <anna@example.org>");
    EXPECT_EQ(t.timeout, 45);
    EXPECT_EQ(t.pop3_port, 995);
    // Set afresh at every load, whatever the old file said.
    EXPECT_EQ(t.queue_pattern, dir.file("home/*.DMX"));
    EXPECT_EQ(t.newmail_dir, dir.path());
    EXPECT_EQ(t.memory_file, "MEMORY.DM");

    // Conversion removes the old profile, which is why the second load below reports the section
    // as its source.
    EXPECT_FALSE(file_exists(dir.file("WINDMPOP.PRO")));
    std::string text = ini();
    EXPECT_EQ(text.find("[Personal]\r\nPersonalName=Ann\r\n"), 0u) << text;
    // The scrambled bytes are written as signed decimal numbers: 0x91 is 145 - 256 = -111, and the
    // closing 0xFF is -1.
    EXPECT_NE(text.find("Password=-111 -94 -77 -1\r\n"), std::string::npos) << text;

    tcp_settings again;
    ASSERT_EQ(load_internet_settings(again, unscramble), tcp_settings_origin::section);
    EXPECT_EQ(again, t);
}

TEST_F(InternetSettingsTest, SectionRoundTripAndDefaults) {
    tcp_settings t;
    EXPECT_EQ(load_internet_settings(t, unscramble), tcp_settings_origin::defaults);
    EXPECT_EQ(t.timeout, 30);
    EXPECT_EQ(t.delete_retrieved, 1);

    t.pop3_host = "pop.example.org";
    t.user_name = "ann";
    t.password = "s3cret \"x\"";
    t.from_field = "\"Ann Smith\" <ann@example.org>";  // begins with a quote
    // Larger than 2147483647, so the value survives only if it is written and read as unsigned.
    t.size_limit = 4000000000u;
    t.option_flags = tcp_option_unread_only;
    // The default is 1, so getting 0 back shows that the value was really stored.
    t.delete_retrieved = 0;
    t.pop3_port = 0;
    t.pop3_tls = tcp_tls_implicit;
    t.smtp_tls = tcp_tls_offered;
    t.smtp_port = 587;
    t.ca_file = "/home/ann/ca.pem";
    ASSERT_TRUE(save_internet_settings(t, scramble));
    std::string text = ini();
    EXPECT_EQ(text.find("POP3Port"), std::string::npos);  // written only when not 0
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("[Internet Mailer]\r\nPOP3Host=pop.example.org\r\nPOP3User=ann\r\nPassword="), 0u)
        << text;
    EXPECT_NE(text.find("\r\n\r\n"), std::string::npos);  // the section ends with an empty line

    tcp_settings back;
    ASSERT_EQ(load_internet_settings(back, unscramble), tcp_settings_origin::section);
    EXPECT_EQ(back, t);

    // Saving the user's settings keeps the section where it is; saving this
    // section keeps the user's.
    settings_record r;
    load_settings(r);
    r.organisation = "Example";
    ASSERT_TRUE(save_settings(r));
    text = ini();
    EXPECT_EQ(text.find("[Internet Mailer]"), 0u);
    t.pop3_port = 1110;
    ASSERT_TRUE(save_internet_settings(t, scramble));
    // From [Personal] to the end the file must be the same byte for byte, although the section
    // before it has grown by a POP3Port line.
    EXPECT_EQ(ini().substr(ini().find("[Personal]")), text.substr(text.find("[Personal]")));
    ASSERT_EQ(load_internet_settings(back, unscramble), tcp_settings_origin::section);
    EXPECT_EQ(back.pop3_port, 1110);
}

TEST_F(InternetSettingsTest, IgnoredSettingsFileIsNotWrittenOver) {
    std::string planted = "[Internet Mailer]\nPOP3Host=theirs.example\n[Personal]\nPersonalName=Ann\n";
    dir.write("DMAIL.INI", planted);
    ::chmod(dir.file("DMAIL.INI").c_str(), 0666);
    tcp_settings t;
    // Mode 0666 lets others write the file, so the load passes over it and gives defaults, even
    // though the section is there.
    EXPECT_EQ(load_internet_settings(t, unscramble), tcp_settings_origin::defaults);
    EXPECT_TRUE(host.saw("warning", message_untrusted_settings));
    t.pop3_host = "mine.example";
    // t holds defaults plus one change, not what the file says, so writing it out would destroy
    // the contents that were passed over.
    EXPECT_FALSE(save_internet_settings(t, scramble));
    EXPECT_TRUE(host.saw("warning", message_settings_kept_in_memory));
    EXPECT_EQ(ini(), planted);
}

}  // namespace
}  // namespace dm
