/*
 * Checks that replacing or creating a file is all or nothing, even when writing fails part way. A
 * write fault is set with a count and an errno value, and is reset with -1 and 0 before the
 * results are looked at. The directory listings then show that no temporary file stays behind.
 */
#include "platform/safe_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(AtomicFile, FailedWriteLeavesOldContents) {
    test::temp_dir t;
    std::string p = t.write("DMAIL.INI", "old contents");
    inject_write_fault(3, ENOSPC);
    EXPECT_FALSE(write_file_atomic(p, "new contents that do not fit"));
    inject_write_fault(-1, 0);
    EXPECT_EQ(*read_file(p), "old contents");
    EXPECT_EQ(list_directory(t.path()).size(), 1u) << "temporary file removed";
    EXPECT_TRUE(write_file_atomic(p, "new", 0600));
    EXPECT_EQ(*read_file(p), "new");
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AtomicFile, AbandonedRewriteKeepsTarget) {
    test::temp_dir t;
    std::string p = t.write("F", "kept");
    {
        // The inner scope ends without the rewrite being completed, so the destructor has to throw
        // the partial text away and leave the target alone.
        atomic_file f;
        ASSERT_TRUE(f.open(p));
        EXPECT_TRUE(f.write("partial"));
    }
    EXPECT_EQ(*read_file(p), "kept");
    EXPECT_EQ(list_directory(t.path()).size(), 1u);
}

TEST(UniqueNames, FollowTheHexRuleAndNeverCollide) {
    std::string n = unique_name();
    EXPECT_GE(n.size(), 5u);
    EXPECT_LE(n.size(), 8u);
    EXPECT_EQ(n.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    test::temp_dir t;
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        unique_fd fd;
        auto p = create_unique(t.path(), ".CNM", fd);
        ASSERT_TRUE(p);
        // insert answers false for a path already in the set, so all fifty paths must differ.
        EXPECT_TRUE(seen.insert(*p).second);
    }
}

TEST(NewFile, IsExclusiveAndWhole) {
    test::temp_dir t;
    std::string p = t.file("A.CNM");
    EXPECT_TRUE(write_new_file(p, "message"));
    EXPECT_FALSE(write_new_file(p, "other")) << "an existing file is never replaced";
    EXPECT_EQ(*read_file(p), "message");
    inject_write_fault(2, ENOSPC);
    EXPECT_FALSE(write_new_file(t.file("B.CNM"), "message"));
    inject_write_fault(-1, 0);
    EXPECT_FALSE(file_exists(t.file("B.CNM"))) << "no half-written file appears";
    // Only A.CNM is left: neither the refused second write nor the failed B.CNM leaves a temporary
    // file.
    EXPECT_EQ(list_directory(t.path()).size(), 1u);
}

}  // namespace
}  // namespace dm
