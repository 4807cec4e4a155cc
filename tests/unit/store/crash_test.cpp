/*
 * Tests that mail survives a SIGKILL in the middle of store operations. Each round fills new mail
 * with known texts, forks a child that moves them between two folder files and a directory, and
 * kills it after a random delay. The parent then checks the two folder files, rebuilds one that is
 * inconsistent, and gathers every text it can still read. The two processes share only the files,
 * so those alone decide the result.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <filesystem>
#include <set>

#include "store/folder_check.h"
#include "store_fixture.h"

namespace dm {
namespace {

using test::message;

// A child process files, moves, marks, rebuilds and compresses messages
// among two folders, a directory folder and new mail without end, and is
// killed at a random moment. Afterwards every message that existed is
// still readable somewhere: each folder checks consistent (after the next
// operation finishes an interrupted compression), or its rebuild brings
// the messages back.
class Crash : public test::store_test {
protected:
    // Each body has its own letter and length, from 20001 to 97001 bytes, so no message can pass
    // for another.
    std::vector<std::string> originals() {
        std::vector<std::string> out;
        for (int i = 0; i < 12; ++i)
            out.push_back(message("m" + std::to_string(i) + "@x", "message " + std::to_string(i),
                                  std::string(20000 + 7000 * i, static_cast<char>('a' + i)) + "\n"));
        return out;
    }

    // A folder that is empty or does not open is passed over, since the moves in work() can drain
    // one.
    static void move_first(const std::string& from, const std::string& to) {
        int n = open_folder(from);
        if (!n) return;
        auto& list = load_folder_list(n);
        if (!list.empty()) { EXPECT_TRUE(move_message(list.front(), n, to)); }
        release_folder(n);
    }

    static void toggle_status(const std::string& path) {
        int n = open_folder(path);
        if (!n) return;
        auto& list = load_folder_list(n);
        for (auto& s : list) {
            s.flags ^= flag_read;
            EXPECT_TRUE(save_status(s, n));
        }
        release_folder(n);
    }

    [[noreturn]] void work(const std::string& a, const std::string& b, const std::string& d) {
        for (;;) {
            std::vector<message_summary> mail;
            scan_directory(path_join(newmail, "*.CNM"), mail, false);
            // Nothing is moved back to new mail, so once it is drained the later turns only
            // circulate messages among a, b and d.
            for (auto& s : mail) { EXPECT_TRUE(move_message(s, new_mail_directory, a)); }
            move_first(a, b);
            toggle_status(b);
            EXPECT_TRUE(compress_folder(a, true));
            move_first(a, d);
            move_first(b, a);
            EXPECT_TRUE(rebuild_index(b));
            move_first(d, b);
            EXPECT_TRUE(compress_folder(b, true));
            toggle_status(a);
        }
    }

    std::multiset<std::string> readable(const std::vector<std::string>& folders) {
        std::multiset<std::string> out;
        for (const auto& f : folders)
            for (auto& t : texts_of(f)) out.insert(t);
        // Only .CNM names count as mail here, so a leftover under another name cannot hide a loss.
        for (const auto& name : list_directory(newmail)) {
            auto t = read_file(path_join(newmail, name));
            if (t && name.find(".CNM") != std::string::npos) out.insert(*t);
        }
        return out;
    }
};

TEST_F(Crash, KilledAtAnyMomentLosesNoMessage) {
    const auto messages = originals();
    // The fixed seed repeats the same delays on every run, though where a kill lands still depends
    // on scheduling.
    std::mt19937 rng(12345);
    int inconsistent = 0;
    for (int round = 0; round < 24; ++round) {
        const std::string a = path_join(home, "A.DMM"), b = path_join(home, "B.DMM"), d = path_join(home, "D.MAI");
        for (const auto& n : list_directory(home)) std::filesystem::remove_all(path_join(home, n));
        for (const auto& n : list_directory(newmail)) ::unlink(path_join(newmail, n).c_str());
        EXPECT_TRUE(create_folder(a, "A"));
        EXPECT_TRUE(create_folder(b, "B"));
        EXPECT_TRUE(make_directories(d));
        for (std::size_t i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(write_new_file(path_join(newmail, "M" + std::to_string(i) + ".CNM"), messages[i]));

        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) work(a, b, d);
        ::usleep(std::uniform_int_distribution<int>(2000, 250000)(rng));
        ::kill(child, SIGKILL);
        // Waiting for the child's end makes sure nothing writes to the folders while they are
        // checked.
        int status = 0;
        ::waitpid(child, &status, 0);

        for (const auto& f : {a, b}) {
            if (check_folder(f) != check_consistent) {
                ++inconsistent;
                ASSERT_TRUE(rebuild_index(f)) << "round " << round;
            }
            EXPECT_EQ(check_folder(f), check_consistent) << "round " << round;
        }
        auto found = readable({a, b, d});
        // One copy is enough: a kill in the middle of a move may leave the message in both places.
        for (std::size_t i = 0; i < messages.size(); ++i)
            EXPECT_TRUE(found.count(messages[i])) << "round " << round << ": message " << i << " lost";
    }
    // Reported and not asserted, as the number varies with timing.
    RecordProperty("folders_rebuilt", inconsistent);
}

}  // namespace
}  // namespace dm
