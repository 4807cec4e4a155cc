// A mail run killed (SIGKILL) at random moments loses nothing and fetches
// or sends again at most what it had in flight (a retrieval: the few
// new-mail files it was putting in place; a queue run: the message it was
// on): dmtool fetch against Dovecot and dmtool queue send against Postfix,
// killed over and over, then run to the end; afterwards both sides are
// compared.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "store/queue_file.h"
#include "inet/pop3_client.h"
#include "inet/smtp_client.h"
#include "mail_servers.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "temp_dir.h"

namespace {

using namespace inet_test;

constexpr int messages = 60;
// A retrieval lands its files in batches, fast: enough mail that the kills
// fall inside it.
constexpr int retrieved = 600;
// Upper limit on interrupted runs per test. The loops stop earlier once a run ends with success;
// if none of the 25 does, one more run goes through undisturbed.
constexpr int kills = 25;

// LF text that can be rebuilt from i alone, so what arrives can be compared byte for byte. Message
// 27 has a body of 5000 times 'b' (27 % 26 = 1); message 1 shares that letter, but subject and
// Message-ID still tell them apart.
std::string message(int i) {
    return "From: a@example.test\nTo: box@example.test\nSubject: kill " + std::to_string(i) + "\nMessage-ID: <k" +
           std::to_string(i) + "@example.test>\n\n" + std::string(5000, static_cast<char>('a' + i % 26)) + "\n";
}

// How often each "Subject: kill N" occurs in the texts.
std::map<int, int> subjects(const std::vector<std::string>& texts) {
    std::map<int, int> seen;
    for (auto& t : texts) {
        auto p = t.find("Subject: kill ");
        // 14 is the length of "Subject: kill ", and atoi stops at the line end, so "Subject: kill
        // 42" counts under 42. A text without that subject is left out here but still counts in
        // the size of the caller's list.
        if (p != std::string::npos) ++seen[std::atoi(t.c_str() + p + 14)];
    }
    return seen;
}

dm::spawn_options logged(const std::string& log) {
    dm::spawn_options o;
    o.stdout_file = log;
    return o;
}

// Runs argv, killing it after a random pause unless it ends first; answers
// whether it ran to its end with success.
bool run_or_kill(const std::vector<std::string>& argv, std::mt19937& random, int& killed, const std::string& log,
                 int longest_pause_ms = 120) {
    pid_t pid = dm::start_process(argv, logged(log));
    if (pid < 0) return false;
    std::uniform_int_distribution<int> pause_ms(5, longest_pause_ms);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause_ms(random));
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        // A child found here is already reaped, so the function must return before kill could
        // reach a pid that is no longer its own. A run that ends by itself with an error gives
        // false without raising killed, which keeps the allowance for duplicates tight.
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // SIGKILL cannot be caught, so the child gets no chance to tidy up. It may have finished since
    // the last poll, yet its pid stays reserved until the waitpid below, which also makes sure it
    // is gone before the next run works on the same files.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ++killed;
    return false;
}

// Both tests share one pair of servers through the static members, while work_ is new for each
// test. The first start-up step that fails leaves its reason in why_, and SetUp then skips the
// test.
class KillTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new server_dir;
        dovecot_ = new dovecot(*dir_);
        postfix_ = new postfix(*dir_, *dovecot_);
        if (!dir_->make_certificates()) why_ = "openssl cannot make the test certificates";
        else if (!dovecot_->start()) why_ = dovecot_->why();
        else if (!postfix_->start()) why_ = postfix_->why();
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: postfix_ refers to the other two, and both stop commands read
        // their configuration from dir_.
        delete postfix_;
        delete dovecot_;
        delete dir_;
    }
    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
        password_ = work_.write("pw", dovecot::password);
    }
    std::string dmtool() const { return dm::test::program_dir() + "/dmtool"; }

    static inline server_dir* dir_ = nullptr;
    static inline dovecot* dovecot_ = nullptr;
    static inline postfix* postfix_ = nullptr;
    static inline std::string why_;
    dm::test::temp_dir work_;
    std::string password_;
};

TEST_F(KillTest, KilledRetrievalsLoseNothing) {
    for (int i = 0; i < retrieved; ++i) dovecot_->deliver("u1", std::to_string(i) + ".m", message(i));
    std::string out = work_.path() + "/out";
    EXPECT_TRUE(dm::make_directories(out));
    // Each run gets the same output directory and memory file, so it starts from whatever the
    // killed one before it left there.
    std::vector<std::string> argv = {dmtool(), "fetch", "--host", "localhost", "--port", std::to_string(dovecot_->pop3_port),
                                     "--user", "u1", "--password-file", password_, "--tls", "required", "--ca-file",
                                     dir_->file("cert.pem"), "--to", out, "--memory", work_.file("MEMORY.DM")};
    std::mt19937 random(12345);
    int killed = 0;
    bool done = false;
    for (int i = 0; i < kills && !done; ++i) done = run_or_kill(argv, random, killed, work_.file("fetch.log"), 60);
    if (!done) {
        ASSERT_EQ(dm::run_process(argv, logged(work_.file("fetch.log"))), 0);
    }
    EXPECT_TRUE(dovecot_->maildir("u1").empty());
    std::vector<std::string> fetched;
    for (auto& n : dm::list_directory(out)) {
        EXPECT_TRUE(dm::dos_match("*.CNM", n)) << "left behind: " << n;
        if (dm::dos_match("*.CNM", n)) fetched.push_back(*dm::read_file(out + "/" + n));
    }
    auto seen = subjects(fetched);
    // seen holds distinct numbers, so a lost message makes it smaller than 600 while a duplicate
    // does not change it. 603 files with 600 numbers give extra = 3.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(retrieved));
    int extra = static_cast<int>(fetched.size()) - retrieved;
    EXPECT_LE(extra, killed * static_cast<int>(dm::pop3_refetch_at_most)) << "killed " << killed;
    for (auto& f : fetched) EXPECT_EQ(f, crlf(message(std::atoi(f.c_str() + f.find("Subject: kill ") + 14))));  // none cut short
    std::printf("retrieval: %d kills, %d fetched again\n", killed, extra);
}

TEST_F(KillTest, KilledQueueRunsLoseNothing) {
    std::string queue = work_.path() + "/queue", reports = work_.path() + "/reports";
    EXPECT_TRUE(dm::make_directories(queue));
    EXPECT_TRUE(dm::make_directories(reports));
    for (int i = 0; i < messages; ++i) {
        dm::queue_file q{"a@example.test", {{'T', "box@example.test"}}, crlf(message(i))};
        work_.write("queue/" + std::to_string(1000 + i) + ".DMX", encode(q));
    }
    // The mailbox belongs to the shared server and is never emptied here, so the counts below are
    // taken relative to this size.
    std::size_t before = postfix_->delivered().size();
    std::vector<std::string> argv = {dmtool(), "queue", "send", "--queue", queue, "--reports", reports, "--host", "localhost",
                                     "--port", std::to_string(postfix_->smtp_port), "--tls", "required", "--ca-file",
                                     dir_->file("cert.pem")};
    std::mt19937 random(54321);
    int killed = 0;
    bool done = false;
    for (int i = 0; i < kills && !done; ++i) done = run_or_kill(argv, random, killed, work_.file("send.log"));
    if (!done) {
        ASSERT_EQ(dm::run_process(argv, logged(work_.file("send.log"))), 0);
    }
    EXPECT_TRUE(dm::queue_files(queue).empty());
    auto got = postfix_->delivered(before + messages);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The first call returns as soon as 60 new messages are there, which a late duplicate could
    // still follow. The pause and second reading let such a duplicate count in extra.
    got = postfix_->delivered(before + messages);
    auto seen = subjects(got);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(messages));
    int extra = static_cast<int>(got.size() - before) - messages;
    EXPECT_LE(extra, killed) << "killed " << killed;
    EXPECT_TRUE(dm::list_directory(reports).empty());
    std::printf("queue run: %d kills, %d sent again\n", killed, extra);
}

}  // namespace
