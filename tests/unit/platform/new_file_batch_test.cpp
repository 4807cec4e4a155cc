#include "platform/new_file_batch.h"

#include <sys/stat.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "platform/safe_file.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(NewFileBatch, NothingAppearsUntilPublishedThenAllInOrder) {
    test::temp_dir t;
    t.write("A0", "taken");
    new_file_batch b(t.path());
    ASSERT_TRUE(b.add("first"));
    ASSERT_TRUE(b.add("second"));
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(b.bytes(), 11u);
    // Only hidden temporary files so far.
    for (auto& n : list_directory(t.path())) EXPECT_TRUE(n == "A0" || n[0] == '.') << n;
    int file = 0;
    // Each file's first name is "A<file>" with the attempt after it; "A0"
    // is taken, so the first file goes to the second attempt's name.
    auto name = [&](int attempt) {
        if (attempt == 0) ++file;
        return t.file("A" + std::to_string(file - 1) + (attempt ? std::to_string(attempt) : ""));
    };
    EXPECT_EQ(b.publish(name, 3), 2u);
    EXPECT_EQ(*read_file(t.file("A0")), "taken");
    EXPECT_EQ(*read_file(t.file("A01")), "first");
    EXPECT_EQ(*read_file(t.file("A1")), "second");
    EXPECT_EQ(list_directory(t.path()).size(), 3u) << "no temporary file left";
    struct stat st;
    ASSERT_EQ(::stat(t.file("A1").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(NewFileBatch, FailuresLeaveNoHalfFileAndDropTheRest) {
    test::temp_dir t;
    {
        new_file_batch b(t.path());
        ASSERT_TRUE(b.add("kept back"));
        inject_write_fault(3, ENOSPC);
        EXPECT_FALSE(b.add("does not fit"));
        inject_write_fault(-1, 0);
        EXPECT_EQ(b.size(), 1u);
    }
    EXPECT_TRUE(list_directory(t.path()).empty()) << "an unpublished batch leaves nothing";

    // Every name taken: nothing is published and nothing is left over.
    t.write("X", "old");
    new_file_batch b(t.path());
    ASSERT_TRUE(b.add("one"));
    ASSERT_TRUE(b.add("two"));
    EXPECT_EQ(b.publish([&](int) { return t.file("X"); }, 2), 0u);
    EXPECT_EQ(b.error(), EEXIST);
    b.drop();
    EXPECT_EQ(list_directory(t.path()).size(), 1u);
    EXPECT_EQ(*read_file(t.file("X")), "old");
}

}  // namespace
}  // namespace dm
