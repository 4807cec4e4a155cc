/*
 * Checks that a sent message can be stored as a copy in a folder of the sender's home directory.
 * The fixture prepares settings, identity and a record that asks for a copy, and each test changes
 * one condition before calling write_copy_to_self. The results are read back through the folder's
 * title and index, while the layout of the text is checked on copy_to_self_text directly.
 */
#include "compose/copy_to_self.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "temp_dir.h"

namespace dm {
namespace {

class CopyToSelf : public ::testing::Test {
protected:
    void SetUp() override {
        // The resources stay open for the whole process, so a later test finds them open and must
        // not open them again.
        if (!resources().is_open()) open_resources(test::program_dir(), "");
        settings() = settings_record{};
        settings().copy_self_folder = "COPYSELF";
        identity().user_name = "ANN";
        identity().home_dir = dir.path();
        record.to = "bob";
        record.cc = "carol";
        // The line break would start a header of its own in the stored text. CR and LF each become
        // a blank, hence the two blanks in "Plans  Bcc: everyone" below.
        record.subject = "Plans\r\nBcc: everyone";
        record.has_body = true;
        record.body = "The plan is ready.\n";
        record.copy_self = true;
    }
    test::temp_dir dir;
    outgoing_record record;
};

TEST_F(CopyToSelf, StoredInANewFolderOfItsOwn) {
    test::recording_host host;
    record.attachments = std::make_shared<attachment_list>();
    attachment_entry a;
    a.path = "/home/ann/plan.pdf";
    record.attachments->append(a);
    ASSERT_TRUE(write_copy_to_self(record));
    const std::string folder = dir.path() + "/COPYSELF.DMM";
    EXPECT_EQ(read_title(folder), "Copies to self");
    std::vector<message_summary> entries;
    ASSERT_TRUE(read_index(folder, entries));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].flags & (flag_copy_to_self | flag_read), flag_copy_to_self | flag_read);
    std::string text = copy_to_self_text(record);
    // rfind with position 0 matches at the very start or not at all, so this compares the
    // beginning of the text.
    EXPECT_EQ(text.rfind("X-cs: \r\nFrom:     Self <ANN>\r\nTo: bob\r\nSubject: Plans  Bcc: everyone\r\nCc: carol\r\n", 0), 0u)
        << text;
    EXPECT_NE(text.find("\r\n\r\nThe plan is ready.\r\n"), std::string::npos);
    EXPECT_NE(text.find("Attachments:\r\n  /home/ann/plan.pdf\r\n"), std::string::npos);
    // A second copy joins the same folder.
    ASSERT_TRUE(write_copy_to_self(record));
    // entries still holds one summary here; two and not three afterwards shows that read_index
    // replaces the contents.
    ASSERT_TRUE(read_index(folder, entries));
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(CopyToSelf, NotAskedForNotStored) {
    test::recording_host host;
    record.copy_self = false;
    EXPECT_TRUE(write_copy_to_self(record));
    EXPECT_FALSE(file_exists(dir.path() + "/COPYSELF.DMM"));
    settings().copy_self_ask = true;
    record.copy_self = true;
    // Declining the question counts as success, just like not asking for a copy: the call returns
    // true and no folder is made.
    host.answer(false);
    EXPECT_TRUE(write_copy_to_self(record));
    EXPECT_TRUE(host.saw("question", question_copy_to_self));
    EXPECT_FALSE(file_exists(dir.path() + "/COPYSELF.DMM"));
}

TEST_F(CopyToSelf, AFolderThatCannotBeWrittenIsReported) {
    test::recording_host host;
    identity().home_dir = dir.path() + "/missing/dir";
    EXPECT_FALSE(write_copy_to_self(record));
    EXPECT_TRUE(host.saw("error", error_copy_to_self));
}

}  // namespace
}  // namespace dm
