/*
 * Checks the tray files, which arrange folders into a tree. A tray is a text file: the first line
 * is its title, the second names the tray above it, and the lines after that are its members. The
 * tests write such files by hand, run one operation and compare the resulting bytes, since both
 * the order of lines and the CR LF ends count. Cut and paste pass an item through TRAYSAVE.DM in
 * the home directory.
 */
#include "store/tray.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "store/item_record.h"
#include "store/summary.h"
#include "store_fixture.h"

namespace dm::test {
namespace {

class tray_test : public store_test {
protected:
    void SetUp() override {
        store_test::SetUp();
        // Must follow the base SetUp, which resets the settings. The name has no extension, yet it
        // is COPYSELF.DMM that the tests expect to be treated as special.
        settings().copy_self_folder = "COPYSELF";
        ::unsetenv("MAI");
        program().program_dir = tmp.file("program");
        EXPECT_TRUE(make_directories(program().program_dir));
    }
    std::string folder(std::string_view name, std::string_view title = "A folder") {
        std::string p = path_join(home, name);
        EXPECT_TRUE(create_folder(p, title));
        return p;
    }
    std::vector<std::string> names(const std::vector<item_record>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.file_name);
        return out;
    }
    using V = std::vector<std::string>;
};

// WORK.DMM was in the old tray, which is deleted, so the folder now stands directly in the main
// tray. The two special folders are added to the loaded list with their flag but are not written
// to the file.
TEST_F(tray_test, MissingMainTrayIsRebuiltFromTheFoldersAndOtherTraysGo) {
    folder("WORK.DMM", "Work");
    folder("ARCHIVE.DMM", "Archive");
    folder("DELETED.DMM", "Deleted Messages");
    folder("COPYSELF.DMM", "Copies to self");
    tmp.write("home/OLD1.DMT", "Old tray\r\nMAIN.DMT\r\nWORK.DMM\r\n");
    auto list = load_main_tray();
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "\r\n\r\nARCHIVE.DMM\r\nWORK.DMM\r\n");
    EXPECT_FALSE(file_exists(path_join(home, "OLD1.DMT")));
    EXPECT_EQ(names(list), (V{"ARCHIVE.DMM", "WORK.DMM", "DELETED.DMM", "COPYSELF.DMM"}));
    EXPECT_EQ(list[0].title, "Archive");
    EXPECT_EQ(list[2].flags, item_special);
    EXPECT_EQ(list[3].flags, item_special);
}

TEST_F(tray_test, GarbageAndMissingMembersAreSkippedAndDroppedAtTheNextRewrite) {
    folder("WORK.DMM");
    std::string garbage("\x01\x02\xff\r\n", 5);
    // Only WORK.DMM is usable. The other lines are a path leading out of the directory, a folder
    // that does not exist, control bytes, a wrong extension, an overlong line and a closing 0x1A.
    tmp.write("home/MAIN.DMT", "\r\n\r\nWORK.DMM\r\n../../etc/PASSWD.DMM\nGONE.DMM\r\n" + garbage +
                                   "NOTES.TXT\r\n" + std::string(5000, 'x') + "\r\n\x1a");
    auto list = load_main_tray();
    EXPECT_EQ(names(list), (V{"WORK.DMM"}));
    std::vector<item_record> members;
    std::string title, second;
    // read_tray goes by the text alone and still returns GONE.DMM; load_main_tray above has also
    // dropped what is not on disk.
    ASSERT_TRUE(read_tray(path_join(home, "MAIN.DMT"), members, &title, &second));
    EXPECT_EQ(names(members), (V{"WORK.DMM", "GONE.DMM"}));  // what the file lists that a tray may hold
    // A null list keeps the members already in the file, apart from those that no longer exist,
    // and nullopt keeps the second line.
    ASSERT_TRUE(rewrite_tray(path_join(home, "MAIN.DMT"), std::string("Main"), std::nullopt, nullptr));
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "Main\r\n\r\nWORK.DMM\r\n");
}

TEST_F(tray_test, RewriteKeepsOldLinesWhenNoneAreGivenAndRefusesOtherFiles) {
    folder("A.DMM");
    folder("B.DMM");
    tmp.write("home/TRAY1.DMT", "Projects\nMAIN.DMT\nA.DMM\n");
    std::vector<item_record> list(2);
    list[0].file_name = "B.DMM";
    list[1].file_name = "DELETED.DMM";
    list[1].flags = item_special;
    // With both header lines left as nullopt the old ones stay, now with CR LF ends. The given
    // list replaces A.DMM, and its special entry is not written.
    ASSERT_TRUE(rewrite_tray(path_join(home, "TRAY1.DMT"), std::nullopt, std::nullopt, &list));
    EXPECT_EQ(file_bytes(path_join(home, "TRAY1.DMT")), "Projects\r\nMAIN.DMT\r\nB.DMM\r\n");

    std::string before = file_bytes(path_join(home, "A.DMM"));
    // The path names a folder, and writing tray text there would destroy its messages. The call
    // must warn and leave the bytes alone.
    EXPECT_FALSE(rewrite_tray(path_join(home, "A.DMM"), std::string("x"), std::nullopt, &list));
    EXPECT_TRUE(host.saw("warning", 261));
    EXPECT_EQ(file_bytes(path_join(home, "A.DMM")), before);
}

TEST_F(tray_test, CountsTitlesAndTrayMembers) {
    std::string work = folder_with("WORK.DMM", {message("ann@x", "one", "1\n"), message("bob@x", "two", "2\n"),
                                                message("cy@x", "three", "3\n")});
    int f = open_folder(work);
    auto& l = load_folder_list(f);
    ASSERT_EQ(l.size(), 3u);
    ASSERT_TRUE(delete_message(l[0], f, false, false, false));
    release_folder(f);
    tmp.write("home/TRAY1.DMT", "Projects\r\nMAIN.DMT\r\nWORK.DMM\r\nMISSING.DMM\r\n");
    tmp.write("home/MAIN.DMT", "\r\n\r\nTRAY1.DMT\r\n");
    auto list = load_main_tray();
    ASSERT_EQ(names(list), (V{"TRAY1.DMT"}));
    EXPECT_TRUE(list[0].is_tray());
    EXPECT_EQ(list[0].title, "Projects");
    auto inner = tray_members(list[0]);
    ASSERT_EQ(names(inner), (V{"WORK.DMM"}));
    // Depth counts from the main tray: TRAY1.DMT stands in it, so its members are at 1.
    EXPECT_EQ(inner[0].depth, 1);
    EXPECT_EQ(inner[0].title, "Test folder");
    // Three messages were filed and one deleted, which leaves two.
    EXPECT_EQ(inner[0].count, 2);
    EXPECT_EQ(inner[0].unread, 2);  // three filed unread, one since deleted unread
}

TEST_F(tray_test, LostFoldersGoToTheMainTray) {
    for (const char* n : {"A.DMM", "B.DMM", "C.DMM", "DELETED.DMM", "COPYSELF.DMM"}) folder(n);
    tmp.write("home/MAIN.DMT", "\r\n\r\nTRAY1.DMT\r\n");
    tmp.write("home/TRAY1.DMT", "Sub\r\nMAIN.DMT\r\nB.DMM\r\n");
    // A and C are in no tray. B is found through TRAY1.DMT, and the two special folders do not
    // count as lost, so the result is 2.
    EXPECT_EQ(add_lost_folders(), 2);
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.back().number, 184);
    EXPECT_EQ(host.boxes.back().a, "2");
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "\r\n\r\nTRAY1.DMT\r\nA.DMM\r\nC.DMM\r\n");
    // The first call wrote both folders into the main tray, so nothing is left to add.
    EXPECT_EQ(add_lost_folders(), 0);
}

TEST_F(tray_test, CutAndPasteMoveAnItemBetweenTrays) {
    folder("A.DMM", "Alpha");
    tmp.write("home/MAIN.DMT", "\r\n\r\nTRAY1.DMT\r\nA.DMM\r\n");
    tmp.write("home/TRAY1.DMT", "Sub\r\nMAIN.DMT\r\n");
    item_record a;
    a.file_name = "A.DMM";
    a.title = "Alpha";
    ASSERT_TRUE(cut_item(a, path_join(home, "MAIN.DMT")));
    EXPECT_EQ(file_bytes(path_join(home, "TRAYSAVE.DM")).size(), item_record_size);
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "\r\n\r\nTRAY1.DMT\r\n");
    // A.DMM is in no tray at this point. If it were added back here, the paste below would leave
    // it in two trays.
    EXPECT_EQ(add_lost_folders(), 0);  // waiting on the clipboard is not lost
    auto waiting = clipboard_item();
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->title, "Alpha");
    ASSERT_TRUE(paste_item(path_join(home, "TRAY1.DMT")));
    EXPECT_EQ(file_bytes(path_join(home, "TRAY1.DMT")), "Sub\r\nMAIN.DMT\r\nA.DMM\r\n");
    EXPECT_FALSE(file_exists(path_join(home, "TRAYSAVE.DM")));
    // The paste before this one removed TRAYSAVE.DM, so there is nothing left to paste.
    EXPECT_FALSE(paste_item(path_join(home, "MAIN.DMT")));
}

// Pasting OUTER into itself or into INNER, which it holds, would cut both off from the main tray.
TEST_F(tray_test, ATrayIsNotPastedIntoATrayItHolds) {
    tmp.write("home/MAIN.DMT", "\r\n\r\nOUTER.DMT\r\n");
    tmp.write("home/OUTER.DMT", "Outer\r\nMAIN.DMT\r\nINNER.DMT\r\n");
    // The second line names the tray above and the third lists OUTER as a member. A search from
    // OUTER thus comes back to OUTER, and it must still end.
    tmp.write("home/INNER.DMT", "Inner\r\nOUTER.DMT\r\nOUTER.DMT\r\n");  // a loop too
    item_record outer;
    outer.file_name = "OUTER.DMT";
    outer.flags = item_tray;
    ASSERT_TRUE(cut_item(outer, path_join(home, "MAIN.DMT")));
    EXPECT_FALSE(paste_item(path_join(home, "INNER.DMT")));
    EXPECT_FALSE(paste_item(path_join(home, "OUTER.DMT")));
    // A refused paste keeps the item waiting, so it can still go back to the main tray.
    EXPECT_TRUE(file_exists(path_join(home, "TRAYSAVE.DM")));
    EXPECT_TRUE(paste_item(path_join(home, "MAIN.DMT")));
}

TEST_F(tray_test, DeletingATrayMovesItsMembersUp) {
    folder("A.DMM");
    folder("B.DMM");
    tmp.write("home/MAIN.DMT", "\r\n\r\nA.DMM\r\nSUB.DMT\r\n");
    tmp.write("home/SUB.DMT", "Sub\r\nMAIN.DMT\r\nA.DMM\r\nB.DMM\r\n");
    item_record sub;
    sub.file_name = "SUB.DMT";
    sub.flags = item_tray;
    ASSERT_TRUE(delete_tray(sub, path_join(home, "MAIN.DMT")));
    EXPECT_FALSE(file_exists(path_join(home, "SUB.DMT")));
    // A.DMM was in both trays and appears once; B.DMM moves up, and the line for SUB.DMT is gone.
    EXPECT_EQ(file_bytes(path_join(home, "MAIN.DMT")), "\r\n\r\nA.DMM\r\nB.DMM\r\n");
    item_record main_tray;
    main_tray.file_name = "MAIN.DMT";
    main_tray.flags = item_tray;
    // The main tray has no tray above it to take its members, so deleting it is refused.
    EXPECT_FALSE(delete_tray(main_tray, path_join(home, "MAIN.DMT")));
}

TEST_F(tray_test, SharedDirectoryComesFromTheVariableNamedByTheExtension) {
    std::string shared = tmp.file("shared");
    // A shared folder can be a directory: TEAM.MAI is listed under the text of its DMFOLDER.ID,
    // while NOTAFOLDER, without that extension or file, is passed over.
    EXPECT_TRUE(make_directories(path_join(shared, "TEAM.MAI")));
    tmp.write("shared/TEAM.MAI/DMFOLDER.ID", "Team mail");
    EXPECT_TRUE(make_directories(path_join(shared, "NOTAFOLDER")));
    ::setenv("MAI", shared.c_str(), 1);
    // The file lists no members, so TEAM.MAI can only come from the shared directory.
    tmp.write("home/MAIN.DMT", "\r\n\r\n");
    auto list = load_main_tray();
    ASSERT_EQ(names(list), (V{"TEAM.MAI"}));
    EXPECT_EQ(list[0].flags, item_shared);
    EXPECT_EQ(list[0].title, "Team mail");
    EXPECT_EQ(item_file_path(list[0]), shared + "/TEAM.MAI");
    ::unsetenv("MAI");
}

}  // namespace
}  // namespace dm::test
