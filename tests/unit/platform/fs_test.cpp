#include "platform/fs.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace dm {
namespace {

TEST(DosMatch, FollowsDosMeaning) {
    struct {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.CN?", "1234ABCD.CNM", true}, {"*.CN?", "1234ABCD.CN", true},
        {"*.CN?", "1234.CNMX", false},   {"*.cnm", "A.CNM", true},
        {"*.", "README", true},          {"*.", "A.TXT", false},
        {"*.*", "README", true},         {"*.*", "A.B", true},
        {"*", "ANY.THING", true},        {"A?C.TXT", "ABC.TXT", true},
        {"A?C.TXT", "AC.TXT", false},    {"MAIN.DMM", "main.dmm", true},
        {"*.DMM", "X.DMI", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}

TEST(Paths, JoinAndParts) {
    EXPECT_EQ(path_join("/a", "B"), "/a/B");
    EXPECT_EQ(path_join("/a/", "B"), "/a/B");
    EXPECT_EQ(path_join("", "B"), "B");
    EXPECT_EQ(path_join("C:", "B"), "C:B");
    EXPECT_EQ(file_name_part("C:\\MAIL\\MAIN.DMM"), "MAIN.DMM");
    EXPECT_EQ(file_name_part("/x/y.tar.gz"), "y.tar.gz");
    EXPECT_EQ(extension_of("/x/y.tar.gz"), ".tar.gz");
    EXPECT_EQ(extension_of("/x.d/y"), "");
    EXPECT_EQ(directory_part("/x/y"), "/x");
    EXPECT_EQ(to_slashes("A\\B\\C"), "A/B/C");
}

TEST(Paths, FindFileIgnoresCaseAfterExactName) {
    test::temp_dir t;
    t.write("Main.Dmm", "x");
    auto found = find_file(t.file("MAIN.DMM"));
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, t.file("Main.Dmm"));
    EXPECT_FALSE(find_file(t.file("OTHER.DMM")));
}

TEST(Files, KindsMovesAndWipes) {
    test::temp_dir t;
    EXPECT_EQ(file_kind(t.path()), 2);
    EXPECT_EQ(file_kind(t.file("none")), 0);
    std::string a = t.write("A", "hello");
    EXPECT_EQ(file_kind(a), 1);
    EXPECT_EQ(move_file(a, t.file("B")), 0);
    EXPECT_EQ(file_kind(a), 0);
    t.write("C", "c");
    EXPECT_EQ(move_file(t.file("B"), t.file("C")), -1) << "never replaces an existing file";
    EXPECT_EQ(*read_file(t.file("C")), "c");
    EXPECT_TRUE(wipe_file(t.file("C")));
    EXPECT_FALSE(file_exists(t.file("C")));
    EXPECT_TRUE(make_directories(t.file("x/y/z")));
    EXPECT_TRUE(is_directory(t.file("x/y/z")));
    EXPECT_GT(free_bytes(t.path()), 0);
}

}  // namespace
}  // namespace dm
