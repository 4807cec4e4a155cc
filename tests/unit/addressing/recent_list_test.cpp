/*
 * Exercises the recent-address file, one address per CRLF line with the newest first, through
 * repeated recording, trimming to a limit and clearing.
 */
#include "addressing/recent_list.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "temp_dir.h"

namespace dm {
namespace {

TEST(RecentList, MovesToTopDropsTheOldestAndIgnoresCase) {
    test::temp_dir dir;
    std::string path = dir.file("WINDMFUA.DM");
    EXPECT_TRUE(read_recent(path).empty());  // no file yet
    for (const char* a : {"c", "b", "a"}) ASSERT_TRUE(record_recent(path, a, 50));
    EXPECT_EQ(read_recent(path), (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_TRUE(record_recent(path, "C", 50));  // third, moved up, in its new case
    EXPECT_EQ(read_recent(path), (std::vector<std::string>{"C", "a", "b"}));
    EXPECT_EQ(*read_file(path), "C\r\na\r\nb\r\n");

    // With C, a and b there are 54 addresses for 50 places, so those three and user0 drop off the
    // end.
    for (int i = 0; i < 51; ++i) ASSERT_TRUE(record_recent(path, "user" + std::to_string(i), 50));
    auto list = read_recent(path);
    ASSERT_EQ(list.size(), 50u);
    EXPECT_EQ(list.front(), "user50");
    EXPECT_EQ(list.back(), "user1");

    // Writing an empty list leaves an empty file behind and does not delete it.
    ASSERT_TRUE(write_recent(path, {}));
    EXPECT_EQ(*read_file(path), "");
    EXPECT_FALSE(record_recent(path, "", 50));
}

}  // namespace
}  // namespace dm
