/*
 * Covers the two stages of cleaning up viewing files: releasing the temporary list empties it and
 * deletes the plain file at once, while a file given to the desktop's opener stays on disk until
 * delete_viewing_files().
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "display/viewer_defs.h"
#include "platform/fs.h"
#include "startup/settings.h"

namespace dm {
namespace {

TEST(ViewingFiles, TheListIsReleasedAsOne) {
    // Settings are global, so the test starts from default ones.
    settings() = settings_record{};
    unique_fd fd;
    auto now = create_viewing_file(".png", fd);
    ASSERT_TRUE(now);
    auto kept = create_viewing_file(".pdf", fd);
    ASSERT_TRUE(kept);
    add_temporary_viewing_file(*now);
    add_temporary_viewing_file(*kept, -1, true);  // handed to the desktop's opener
    EXPECT_EQ(temporary_viewing_files(), (std::vector<std::string>{*now, *kept}));

    delete_temporary_viewing_files();
    EXPECT_TRUE(temporary_viewing_files().empty());
    EXPECT_FALSE(file_exists(*now));
    EXPECT_TRUE(file_exists(*kept)) << "the opener's file waits for the end of the program";
    delete_viewing_files();
    EXPECT_FALSE(file_exists(*kept));
}

}  // namespace
}  // namespace dm
