/*
 * Checks the lists behind the selector dialogs against real files in a temporary home directory.
 * The tests write files of one kind, ask selector_items for them and compare names, titles, flags
 * and order. Others create, retitle or delete a file and then look at what changed on disk, in the
 * tray files and in the quick folder slots. Refusals are read back from the recording host as box
 * numbers.
 */
#include "store/selector_items.h"

#include <gtest/gtest.h>

#include "store/queue_file.h"

#include <cstdlib>

#include "store/quick_folders.h"
#include "store/shared_dirs.h"
#include "store/tray.h"
#include "store_fixture.h"

namespace dm::test {
namespace {

class selector_test : public store_test {
protected:
    void SetUp() override {
        store_test::SetUp();
        // These variables redirect the shared directories, so values from the caller's environment
        // would bring foreign files into the lists. They are named after the file extensions, as
        // MAI and DML are below.
        for (const char* v : {"MAI", "DML", "DMR", "DMO", "DMW", "DMV"}) ::unsetenv(v);
        // Must follow the base SetUp, which sets program_dir to another directory. An empty one is
        // needed because shared_directory falls back to it.
        program().program_dir = tmp.file("program");
        EXPECT_TRUE(make_directories(program().program_dir));
    }
    void TearDown() override {
        // setenv works on the whole process, so a value left here would reach later tests.
        for (const char* v : {"MAI", "DML", "DMW"}) ::unsetenv(v);
        store_test::TearDown();
    }
    // Reduces the items to name and title pairs, so that one comparison checks both content and
    // order.
    std::vector<std::pair<std::string, std::string>> listed(selector_type t) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& i : selector_items(t)) out.emplace_back(i.file_name, i.title);
        return out;
    }
    using P = std::vector<std::pair<std::string, std::string>>;
};

// Backslashes become slashes and one separator is added if there is none. A bare drive such as
// "F:" stays as it is, since "F:/" would name the root of the drive instead of its current
// directory.
TEST_F(selector_test, SharedDirectoryEndsWithASeparator) {
    struct {
        const char* value;
        const char* expected;
    } cases[] = {
        {"/srv/lists", "/srv/lists/"}, {"/srv/lists/", "/srv/lists/"}, {"F:", "F:"},
        {"F:\\LISTS\\", "F:/LISTS/"},  {"", nullptr},
    };
    for (const auto& c : cases) {
        ::setenv("DML", c.value, 1);
        // A null expectation stands for the program directory, whose path is known only at run
        // time.
        std::string expected = c.expected ? c.expected : program().program_dir + "/";
        EXPECT_EQ(shared_directory(".DML"), expected) << c.value;
    }
}

TEST_F(selector_test, ListTitlesComeFromTheirTitleLineInAnyCase) {
    tmp.write("home/LIST1.DML", "\\TITLE Friends\r\nann@example.org\r\n");
    tmp.write("home/LIST2.DML", "\\title  colleagues\nbob@example.org\n");
    tmp.write("home/LIST3.DML", "\\TiTlE\tBand\n");
    // The title stays empty in the result, but the file sorts under its name: LIST4.DML comes
    // after Friends, where an empty key would have put it first.
    tmp.write("home/LIST4.DML", "cy@example.org\n");  // no title: the name stands in
    tmp.write("home/NOTE.TXT", "\\TITLE not a list\n");
    EXPECT_EQ(listed(selector_type::distribution_list),
              (P{{"LIST3.DML", "Band"}, {"LIST2.DML", "colleagues"}, {"LIST1.DML", "Friends"}, {"LIST4.DML", ""}}));
}

// Both directories end up in one sorted list, and case is ignored: a comparison by bytes would put
// Gamma before beta. The shared flag is what lets item_path find TEAM.DMM outside the home
// directory.
TEST_F(selector_test, FoldersFromHomeAndSharedDirectorySortedByTitle) {
    EXPECT_TRUE(create_folder(path_join(home, "B.DMM"), "beta"));
    EXPECT_TRUE(create_folder(path_join(home, "A.DMM"), "Gamma"));
    std::string shared = tmp.file("shared");
    EXPECT_TRUE(make_directories(shared));
    EXPECT_TRUE(create_folder(path_join(shared, "TEAM.DMM"), "Alpha team"));
    ::setenv("MAI", shared.c_str(), 1);
    auto items = selector_items(selector_type::folder);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].file_name, "TEAM.DMM");
    EXPECT_EQ(items[0].flags, item_shared);
    EXPECT_EQ(item_path(selector_type::folder, items[0]), shared + "/TEAM.DMM");
    EXPECT_EQ(items[1].title, "beta");
    EXPECT_EQ(items[2].title, "Gamma");
}

TEST_F(selector_test, QueuedMessagesIncludeFinalFormsWithTheirRecipient) {
    // The length is given because the text holds a NUL: 13 characters, the NUL and 18 more make
    // 32. The title ends at that NUL.
    tmp.write("home/Q1.DMW", std::string("Waiting reply\0rest of the record", 32));
    queue_file q;
    q.sender = "ann@pop.example.com";
    q.recipients = {{'T', "dora@example.com"}, {'C', "eve@example.com"}};
    q.message = "Subject: x\r\n\r\nbody\r\n";
    tmp.write("home/Q2.DMX", encode(q));
    // There is no envelope to decode here, so the recipient shows as Unknown and the file is still
    // listed.
    tmp.write("home/Q3.DMX", "one line only\r\n");
    EXPECT_EQ(listed(selector_type::queued_message),
              (P{{"Q2.DMX", "(Final form) To: dora@example.com"}, {"Q3.DMX", "(Final form) To: Unknown"},
                 {"Q1.DMW", "Waiting reply"}}));
}

TEST_F(selector_test, NewFilesOfEachKind) {
    auto list = create_selector_file(selector_type::distribution_list, "Friends", "FRIENDS");
    ASSERT_TRUE(list);
    EXPECT_EQ(file_bytes(*list), "\\title Friends\r\n");
    EXPECT_EQ(selector_title(selector_type::distribution_list, *list), "Friends");

    auto rules = create_selector_file(selector_type::rule_set, "Sorting rules", "");
    ASSERT_TRUE(rules);
    // With no name given, one is made up that starts with RULE.
    EXPECT_EQ(file_name_part(*rules).substr(0, 4), "RULE");
    std::string header = file_bytes(*rules);
    ASSERT_EQ(header.size(), 128u);
    EXPECT_EQ(header.substr(0, 14), std::string("Sorting rules\0", 14));
    // The search starts at the NUL after the 13 title characters, so the rest of the 128 bytes
    // must be zero.
    EXPECT_EQ(header.find_first_not_of('\0', 13), std::string::npos);

    // The main tray exists beforehand with its two header lines, so the new folder's line can be
    // seen added after them.
    tmp.write("home/MAIN.DMT", "\r\n\r\n");
    auto folder = create_selector_file(selector_type::folder, "Invoices", "");
    ASSERT_TRUE(folder);
    EXPECT_EQ(read_title(*folder), "Invoices");
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "\r\n\r\n" + std::string(file_name_part(*folder)) + "\r\n");

    EXPECT_FALSE(create_selector_file(selector_type::address_book, "Book", ""));
    EXPECT_FALSE(create_selector_file(selector_type::distribution_list, "Taken", "FRIENDS"));
    EXPECT_TRUE(host.saw("error", 223));
    // Without this the box from the taken name would satisfy the next check as well.
    host.boxes.clear();
    EXPECT_FALSE(create_selector_file(selector_type::distribution_list, "Bad", "../X"));
    EXPECT_TRUE(host.saw("error", 223));
}

// A rename has to reach whatever refers to the folder by name: its DMI file, the tray that lists
// it (here one below the main tray) and the quick folder slot. The new name is given as "new" and
// stored as NEW.DMM.
TEST_F(selector_test, RenamingAFolderFollowsIntoTraysAndQuickFolders) {
    EXPECT_TRUE(create_folder(path_join(home, "OLD.DMM"), "Old title"));
    tmp.write("home/MAIN.DMT", "\r\n\r\nSUB.DMT\r\n");
    tmp.write("home/SUB.DMT", "Sub\r\nMAIN.DMT\r\nOLD.DMM\r\n");
    settings().quick_folders[2].file_name = "OLD.DMM";
    item_record item;
    item.file_name = "OLD.DMM";
    ASSERT_TRUE(retitle_selector_file(selector_type::folder, item, "New title", "new"));
    EXPECT_FALSE(file_exists(path_join(home, "OLD.DMM")));
    EXPECT_EQ(read_title(path_join(home, "NEW.DMM")), "New title");
    EXPECT_TRUE(file_exists(path_join(home, "NEW.DMI")));
    EXPECT_EQ(file_bytes(path_join(home, "SUB.DMT")), "Sub\r\nMAIN.DMT\r\nNEW.DMM\r\n");
    EXPECT_EQ(quick_folder_path(2), path_join(home, "NEW.DMM"));
    EXPECT_EQ(quick_folder_title(2), "New title");
}

TEST_F(selector_test, DeletingRefusesAnOpenFolderAndLeavesTheTrays) {
    std::string path = folder_with("GONE.DMM", {message("ann@x", "hi", "x\n")});
    tmp.write("home/MAIN.DMT", "\r\n\r\nGONE.DMM\r\n");
    item_record item;
    item.file_name = "GONE.DMM";
    // While this reference is held the delete must fail and leave the file; after release_folder
    // the same call succeeds.
    int f = open_folder(path);
    EXPECT_FALSE(delete_selector_file(selector_type::folder, item));
    EXPECT_TRUE(host.saw("error", 45));
    EXPECT_TRUE(file_exists(path));
    release_folder(f);
    ASSERT_TRUE(delete_selector_file(selector_type::folder, item));
    EXPECT_FALSE(file_exists(path));
    EXPECT_FALSE(file_exists(path_join(home, "GONE.DMI")));
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "\r\n\r\n");
}

}  // namespace
}  // namespace dm::test
