// The channel between a second start of the program and the running one.
#include "platform/instance_channel.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <future>

#include "temp_dir.h"

namespace dm {
namespace {

// A runtime directory of the test's own for the time of one test.
struct runtime_dir {
    test::temp_dir dir;
    std::string old;
    runtime_dir() {
        if (const char* o = std::getenv("XDG_RUNTIME_DIR")) old = o;
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    }
    ~runtime_dir() {
        if (old.empty()) ::unsetenv("XDG_RUNTIME_DIR");
        else ::setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    }
};

TEST(InstanceChannel, ASecondStartHandsItsRequestToTheRunningOne) {
    runtime_dir rt;
    std::string error;
    // Nothing runs yet: the request is not taken.
    EXPECT_FALSE(hand_to_running_instance("mailto:ann@example.org", error));
    EXPECT_FALSE(error.empty());

    instance_listener running;
    ASSERT_TRUE(running.listen(error)) << error;
    struct stat st{};
    ASSERT_EQ(::stat((rt.dir.path() + "/dovrel-mail").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // A third copy cannot take the channel over.
    instance_listener another;
    EXPECT_FALSE(another.listen(error));

    // Requests of any bytes and sizes arrive whole, one per connection.
    for (std::string request : {std::string("mailto:ann@example.org?subject=Hi"), std::string("/tmp/a\nb.eml"),
                                std::string(300000, 'x')}) {
        auto sent = std::async(std::launch::async, [&] {
            std::string e;
            return hand_to_running_instance(request, e);
        });
        std::optional<std::string> got;
        for (int i = 0; i < 200 && !got; ++i) {
            got = running.accept_request();
            if (!got) ::usleep(10000);
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, request);
        EXPECT_TRUE(sent.get());
    }
}

TEST(InstanceChannel, AStaleSocketIsReplacedAndAForeignDirectoryRefused) {
    runtime_dir rt;
    std::string error;
    ASSERT_TRUE(instance_directory(error)) << error;
    // A socket left by a program that was killed: bound, nobody listening.
    std::string path = rt.dir.path() + "/dovrel-mail/instance";
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(s);
    instance_listener l;
    EXPECT_TRUE(l.listen(error)) << error;

    // A directory others may enter is not used.
    runtime_dir open_one;
    ::mkdir((open_one.dir.path() + "/dovrel-mail").c_str(), 0755);
    ::chmod((open_one.dir.path() + "/dovrel-mail").c_str(), 0755);
    EXPECT_FALSE(instance_directory(error));
    instance_listener refused;
    EXPECT_FALSE(refused.listen(error));
    EXPECT_FALSE(hand_to_running_instance("x", error));
}

}  // namespace
}  // namespace dm
