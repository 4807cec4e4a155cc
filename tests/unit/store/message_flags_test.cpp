/*
 * Checks that a flag change made through a caller's own copy of a summary also reaches the
 * matching entry in the open folder's list, and that the last argument decides whether the change
 * is kept after the folder is released.
 */
#include "store/message_flags.h"

#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

class MessageFlags : public test::store_test {};

TEST_F(MessageFlags, ReaderCopyAndFolderEntryChangeTogether) {
    std::string f = folder_with("A.DMM", {message("ann@x", "one", "1\n"), message("bob@x", "two", "2\n")});
    int n = open_folder(f);
    ASSERT_NE(n, 0);
    const std::vector<message_summary>& list = load_folder_list(n);
    message_summary copy = list[1];
    ASSERT_FALSE(copy.flags & flag_annotated);
    EXPECT_TRUE(same_message(copy, list[1]));
    EXPECT_FALSE(same_message(copy, list[0]));

    set_message_flags(copy, n, flag_annotated, 0, true);
    EXPECT_TRUE(copy.flags & flag_annotated);
    EXPECT_TRUE(list[1].flags & flag_annotated);
    EXPECT_FALSE(list[0].flags & flag_annotated);
    EXPECT_TRUE(same_message(copy, list[1])) << "flags aside";

    // The third argument sets bits and the fourth clears them; passing false changes only the
    // memory, so the reopened folder still shows the flag.
    set_message_flags(copy, n, 0, flag_annotated, false);
    EXPECT_FALSE(list[1].flags & flag_annotated);
    release_folder(n);

    // Only the stored change outlives the folder's list.
    n = open_folder(f);
    ASSERT_NE(n, 0);
    EXPECT_TRUE(load_folder_list(n)[1].flags & flag_annotated);
}

}  // namespace
}  // namespace dm
