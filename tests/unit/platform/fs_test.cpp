/*
 * Checks DOS name matching, the taking apart of paths, and the helpers that find, move and wipe
 * files. The string functions run on fixed values, the others on real files in a temp_dir. For the
 * flush faults, a test switches an injected error on before a move and off after it, and reads
 * from recording_host what move_file reported.
 */
#include "platform/fs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <gtest/gtest.h>

#include "recording_host.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(DosMatch, FollowsDosMeaning) {
    // A question mark at the end of the name may stand for nothing, so "*.CN?" takes
    // "1234ABCD.CN". Elsewhere it uses up a character: in "AC.TXT" it takes the C, and the
    // pattern's own C then meets the dot. "*." means a name without an extension, while "*.*" also
    // takes a name with no dot.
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
    // A bare drive gets no slash, which would turn a path relative to that drive into one from its
    // root.
    EXPECT_EQ(path_join("C:", "B"), "C:B");
    EXPECT_EQ(file_name_part("C:\\MAIL\\MAIN.DMM"), "MAIN.DMM");
    EXPECT_EQ(file_name_part("/x/y.tar.gz"), "y.tar.gz");
    // The extension starts at the first dot of the file name, and a dot in a directory's name does
    // not count.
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
    // The result carries the name as it is on disk, not as it was asked for.
    EXPECT_EQ(*found, t.file("Main.Dmm"));
    EXPECT_FALSE(find_file(t.file("OTHER.DMM")));
}

TEST(Files, KindsMovesAndWipes) {
    test::temp_dir t;
    // The kinds are 2 for a directory, 1 for a file and 0 when nothing is there.
    EXPECT_EQ(file_kind(t.path()), 2);
    EXPECT_EQ(file_kind(t.file("none")), 0);
    std::string a = t.write("A", "hello");
    EXPECT_EQ(file_kind(a), 1);
    EXPECT_EQ(move_file(a, t.file("B")), 0);
    EXPECT_EQ(file_kind(a), 0);
    t.write("C", "c");
    // Both files exist here, so the move is refused and C keeps its own content.
    EXPECT_EQ(move_file(t.file("B"), t.file("C")), -1) << "never replaces an existing file";
    EXPECT_EQ(*read_file(t.file("C")), "c");
    EXPECT_TRUE(wipe_file(t.file("C")));
    EXPECT_FALSE(file_exists(t.file("C")));
    EXPECT_TRUE(make_directories(t.file("x/y/z")));
    EXPECT_TRUE(is_directory(t.file("x/y/z")));
    EXPECT_GT(free_bytes(t.path()), 0);
}

// A directory that cannot be flushed: a rename is done and said to be not
// durable; a copy across file systems is taken back and its source kept,
// so that a crash cannot lose the message the move was to keep.
TEST(Files, MoveReportsDirectoryFlushFaults) {
    test::temp_dir t;
    test::recording_host host;
    std::string a = t.write("A", "hello");
    inject_directory_sync_fault(EIO);
    EXPECT_EQ(move_file(a, t.file("B")), 0);
    inject_directory_sync_fault(0);
    EXPECT_EQ(*read_file(t.file("B")), "hello");
    // The move returned 0, so this one report, with the error number and the directory, is what
    // tells of the fault.
    ASSERT_EQ(host.unshown.size(), 1u);
    EXPECT_EQ(host.unshown[0].number, EIO);
    EXPECT_EQ(host.unshown[0].b, t.path());

    // The same across file systems, when the machine has a second one.
    char other_template[] = "/dev/shm/dmfs.XXXXXX";
    // mkdtemp writes the final name into its argument, so the template has to be a writable array.
    const char* other = ::mkdtemp(other_template);
    struct stat here{}, there{};
    // Equal device numbers mean a plain rename would do, and the copying move would not be tested.
    if (!other || ::stat(t.path().c_str(), &here) != 0 || ::stat(other, &there) != 0 || here.st_dev == there.st_dev) {
        // GTEST_SKIP returns from the test at once, so the directory has to be removed before it.
        if (other) ::rmdir(other);
        GTEST_SKIP() << "no second file system for the copying move";
    }
    const std::string across = std::string(other) + "/C";
    inject_directory_sync_fault(EIO);
    // The same fault that a rename survives with 0 gives -1 here, because the source may go only
    // once the copy is durable.
    EXPECT_EQ(move_file(t.file("B"), across), -1);
    inject_directory_sync_fault(0);
    EXPECT_EQ(*read_file(t.file("B")), "hello") << "the source stays";
    EXPECT_FALSE(file_exists(across)) << "the copy is taken back";
    EXPECT_EQ(host.unshown.size(), 2u);
    // With the fault off the same move succeeds, which also shows that the failed try left nothing
    // in the way.
    EXPECT_EQ(move_file(t.file("B"), across), 0);
    EXPECT_FALSE(file_exists(t.file("B")));
    ::unlink(across.c_str());
    ::rmdir(other);
}

}  // namespace
}  // namespace dm
