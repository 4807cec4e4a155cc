#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace dm {
namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(UniqueFd, ClosesWhatItHoldsOnceAndMovesOwnership) {
    int raw = -1;
    {
        unique_fd a = open_fd("/dev/null", O_RDONLY);
        ASSERT_TRUE(a);
        raw = a.get();
        EXPECT_NE(::fcntl(raw, F_GETFD) & FD_CLOEXEC, 0);
        unique_fd b = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), raw);
        unique_fd c = open_fd("/dev/null", O_RDONLY);
        int other = c.get();
        c = std::move(b);  // the descriptor c held is closed, b's taken over
        EXPECT_FALSE(is_open(other));
        EXPECT_EQ(c.get(), raw);
        EXPECT_TRUE(is_open(raw));
    }
    EXPECT_FALSE(is_open(raw));
}

TEST(UniqueFd, CloseAnswersAndLeavesNothingOpen) {
    unique_fd fd = open_fd("/dev/null", O_WRONLY);
    int raw = fd.get();
    EXPECT_TRUE(fd.close());
    EXPECT_FALSE(fd);
    EXPECT_FALSE(is_open(raw));
    EXPECT_TRUE(fd.close());  // nothing held: nothing to fail

    // A descriptor closed behind its owner's back makes close() say so.
    unique_fd stale(::dup(1));
    ASSERT_TRUE(stale);
    ::close(stale.get());
    EXPECT_FALSE(stale.close());

    EXPECT_FALSE(open_fd("/nonexistent/dir/file", O_RDONLY));
}

}  // namespace
}  // namespace dm
