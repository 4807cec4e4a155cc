// The SMTP queue run against a private Postfix (logins through a private
// Dovecot): every protection, both login methods and a wrong password,
// pipelined and unpipelined servers, refused and delayed recipients, and
// messages that must arrive byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "store/queue_file.h"
#include "inet/smtp_client.h"
#include "mail_servers.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "startup/resource_file.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace {

using namespace inet_test;

// The servers and the mail they have delivered last for the whole suite, but queue_ and reports_
// are new for each test. A test fills queue_ with enqueue, runs smtp_send_queue, then looks in
// three places: the server's deliveries, the failure reports, and what is left in the queue.
class SmtpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new server_dir;
        auth_ = new dovecot(*dir_);
        // Postfix is built on both the directory and Dovecot, which checks its logins. So Dovecot
        // is started first, and the tear-down deletes the three in reverse order.
        server_ = new postfix(*dir_, *auth_);
        if (!dir_->make_certificates()) why_ = "openssl cannot make the test certificates";
        else if (!auth_->start()) why_ = auth_->why();
        else if (!server_->start()) why_ = server_->why();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete auth_;
        delete dir_;
    }
    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
        // Deliveries add up over the suite, so each test counts from here: with 12 already there,
        // arrived(1) waits for 13. GTEST_SKIP returns from SetUp, so this is not asked of servers
        // that did not start.
        already_ = server_->delivered().size();
    }
    dm::server_account account(std::uint16_t port, dm::tls_mode tls, bool login = false) {
        dm::server_account a;
        a.host = "localhost";
        a.port = port;
        a.tls = tls;
        a.ca_file = dir_->file("cert.pem");
        a.timeout = 10;
        // Without login the user and password stay unset, for the ports where the test sends
        // without logging in.
        if (login) {
            a.user = "u1";
            a.password = dovecot::password;
        }
        return a;
    }
    dm::smtp_options options() {
        dm::smtp_options o;
        o.queue_dir = queue_.path();
        o.newmail_dir = reports_.path();
        return o;
    }
    // Tests write their messages with LF; the queue file stores them with CRLF. The path is
    // returned so that a test can read the file again after the run and see which recipients are
    // left.
    std::string enqueue(const std::string& name, const std::string& message,
                        std::vector<dm::queue_recipient> to = {{'T', "box@example.test"}}) {
        dm::queue_file q;
        q.sender = "alice@example.test";
        q.recipients = std::move(to);
        q.message = crlf(message);
        return queue_.write(name + ".DMX", encode(q));
    }
    // Every message delivered, once n more than at the test's start are
    // there (each test's subjects are its own).
    std::vector<std::string> arrived(std::size_t n) { return server_->delivered(already_ + n); }
    // The reports come back as stored, without changing line ends, so text looked for in them must
    // have CRLF.
    std::vector<std::string> reports() {
        std::vector<std::string> out;
        for (auto& n : dm::list_directory(reports_.path())) out.push_back(*dm::read_file(reports_.file(n)));
        return out;
    }
    bool delivered_whole(const std::vector<std::string>& got, const std::string& message) {
        // The server puts its own lines in front; the message follows whole.
        return std::any_of(got.begin(), got.end(), [&](const std::string& g) {
            // Compares only the tail: for 900 bytes delivered and a message of 200, from position
            // 700 on. The size test must come first, since the unsigned subtraction would wrap
            // round for a shorter g.
            return g.size() >= message.size() && g.compare(g.size() - message.size(), message.size(), message) == 0;
        });
    }

    static inline server_dir* dir_ = nullptr;
    static inline dovecot* auth_ = nullptr;
    static inline postfix* server_ = nullptr;
    static inline std::string why_;
    std::size_t already_ = 0;
    dm::test::temp_dir queue_, reports_;
    dm::test::recording_host host_;
};

// Date and Message-ID are given here, so the delivered text can be compared with this one to the
// last byte. The subject also forms the Message-ID and tells the messages of one test from those
// of another.
std::string message(const std::string& subject, const std::string& body = "hello\n") {
    return "From: alice@example.test\nTo: box@example.test\nSubject: " + subject +
           "\nDate: Mon, 21 Dec 2026 06:00:00 +0000\nMessage-ID: <" + subject + "@example.test>\n\n" + body;
}

TEST_F(SmtpTest, SendsTheQueueOverEveryProtectionAndLogin) {
    // Each row pairs a port with the protection and login tried there. With auth_method::automatic
    // the test leaves the choice of method to the client.
    struct {
        const char* what;
        std::uint16_t port;
        dm::tls_mode tls;
        bool login;
        dm::auth_method auth;
    } cases[] = {
        {"plain, pipelined", server_->smtp_port, dm::tls_mode::none, false, dm::auth_method::automatic},
        {"plain, unpipelined", server_->plain_port, dm::tls_mode::offered, false, dm::auth_method::automatic},
        {"STARTTLS", server_->smtp_port, dm::tls_mode::required, false, dm::auth_method::automatic},
        {"submission, AUTH PLAIN", server_->submission_port, dm::tls_mode::required, true, dm::auth_method::sasl_plain},
        {"submission, AUTH LOGIN", server_->submission_port, dm::tls_mode::required, true, dm::auth_method::sasl_login},
        {"implicit TLS, AUTH", server_->smtps_port, dm::tls_mode::implicit, true, dm::auth_method::automatic},
    };
    int n = 0;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The pass number in the subjects (a0, b0 up to a5, b5) keeps a message of an earlier pass
        // from satisfying a later check. The second body begins its lines with dots, which SMTP
        // doubles on the way and the receiver must undo.
        std::string a = message("a" + std::to_string(n)), b = message("b" + std::to_string(n), ".dot\n..two\n");
        enqueue("A" + std::to_string(n), a);
        enqueue("B" + std::to_string(n), b);
        auto acc = account(c.port, c.tls, c.login);
        acc.auth = c.auth;
        auto r = dm::smtp_send_queue(acc, options());
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(r.sent, 2);
        // The queue must be empty not only as a result but for the next pass, which again expects
        // exactly two messages sent.
        EXPECT_TRUE(dm::queue_files(queue_.path()).empty());
        // The starting count is not taken anew within the loop, so the number waited for grows: 2
        // in the first pass, 12 in the sixth.
        auto got = arrived(2 * (n + 1));
        EXPECT_TRUE(delivered_whole(got, a));
        EXPECT_TRUE(delivered_whole(got, b));
        ++n;
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(SmtpTest, StatusLineFollowsTheRunWithTheResourceTexts) {
    ASSERT_EQ(dm::open_resources(dm::test::program_dir(), ""), dm::resource_file::open_result::ok);
    enqueue("S1", message("s1"));
    enqueue("S2", message("s2"));
    std::vector<std::string> shown;
    dm::inet_status status = [&](const std::string& t) { shown.push_back(t); };
    auto r = dm::smtp_send_queue(account(server_->smtp_port, dm::tls_mode::required), options(), status);
    ASSERT_TRUE(r.ok) << r.reason;
    std::vector<std::string> expected = {"SMTP: Sending queued mail", "SMTP: Connecting", "SMTP: Connected",
                                         "Message 1 of 2", "Message 2 of 2", "Message 2 of 2",
                                         "SMTP: Closing the connection"};
    std::vector<std::string> stages;
    for (auto& t : shown)
        if (t.find('%') == std::string::npos) stages.push_back(t);  // the percentages come as time allows
    // Comparing whole lists checks the order, the repeats and that nothing else was shown;
    // "Message 2 of 2" has to come twice.
    EXPECT_EQ(stages, expected);
    // Waits for both messages to be delivered. One that came in later would otherwise be counted
    // among the next test's arrivals.
    arrived(2);
}

// dmtool send --now: the sending code queues the message for the Internet
// address, then the queue goes with the queue run's code; a message the
// server does not take for every recipient makes the exit status say so.
TEST_F(SmtpTest, CommandLineSendNowQueuesThenSendsTheQueue) {
    // Builds a small installation of its own: prog holds the program's data files and
    // configuration, boxes/ANN is the user's directory. The real dmtool then runs against it as a
    // separate process.
    dm::test::temp_dir inst;
    std::string prog = inst.path() + "/prog", box = inst.path() + "/boxes/ANN";
    ASSERT_TRUE(dm::make_directories(prog) && dm::make_directories(box));
    // Links the data files instead of copying them, so that the test's own DMAIL.CFG can lie
    // beside them in a directory the test may write.
    for (const char* f : {"WINDMAIL.DAT", "WINDMSTR.DAT"})
        ASSERT_EQ(::symlink((dm::test::program_dir() + "/" + f).c_str(), (prog + "/" + f).c_str()), 0);
    // Home and new mail in boxes/<user>; the user's Internet account names
    // the sender, the options the server.
    std::string t = inst.path() + "/boxes/~8", cfg(512, '\0');
    // The same path goes in at offsets 0 and 66 of a 512-byte block of zeros. It has to be shorter
    // than 66 bytes, or the second copy would overwrite the end of the first.
    cfg.replace(0, t.size(), t);
    cfg.replace(66, t.size(), t);
    inst.write("prog/DMAIL.CFG", cfg);
    inst.write("boxes/DMAIL.USR", "U;ANN;Ann Example\r\n");
    inst.write("boxes/ANN/DMAIL.INI", "[Internet Mailer]\r\nPOP3Host=example.test\r\nPOP3User=ann\r\n\r\n");
    auto send = [&](const std::string& to, const std::string& subject) {
        // The shell is there to join stderr to stdout, so that out.log gets both. The second "sh"
        // becomes $0, which makes "$@" start at env; exec replaces the shell, so the exit status
        // is that of the command itself.
        std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" 2>&1", "sh", "env", "DM_PROGRAM_DIR=" + prog, "DMUSER=ANN",
                                         "XDG_CONFIG_HOME=" + box + "/.config", dm::test::program_dir() + "/dmtool",
                                         "send", "-t", to, "-s", subject, "--now", "--host", "localhost", "--port",
                                         std::to_string(server_->smtp_port), "--tls", "required", "--ca-file",
                                         dir_->file("cert.pem"), "Sent from the command line."};
        dm::spawn_options o;
        o.stdout_file = inst.file("out.log");
        return dm::run_process(argv, o);
    };
    auto in_box = [&](const char* pattern) {
        int n = 0;
        // dos_match gives a bool, which adds 1 for each file that fits the pattern.
        for (auto& f : dm::list_directory(box)) n += dm::dos_match(pattern, f);
        return n;
    };
    ASSERT_EQ(send("box@example.test", "Sent now"), 0) << dm::read_file(inst.file("out.log")).value_or("");
    auto got = arrived(1);
    // Here dmtool writes the headers, so the test cannot know the whole text and looks for the
    // subject and the body instead of using delivered_whole.
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& m) {
        return m.find("Subject: Sent now") != std::string::npos && m.find("Sent from the command line.") != std::string::npos;
    }));
    EXPECT_EQ(in_box("*.DMX"), 0);

    // A refusal for good ends with exit status 1, yet the queue file is gone: the failure report
    // takes its place, in the same directory, because home and new mail are one here.
    EXPECT_EQ(send("refused@example.test", "Refused now"), 1);
    std::string out = dm::read_file(inst.file("out.log")).value_or("");
    EXPECT_NE(out.find("did not take every message"), std::string::npos) << out;
    EXPECT_EQ(in_box("*.DMX"), 0);
    EXPECT_EQ(in_box("*.CNM"), 1) << "the failure report";
}

TEST_F(SmtpTest, WrongPasswordOrNoTlsKeepsTheQueue) {
    enqueue("A", message("kept"));
    auto acc = account(server_->submission_port, dm::tls_mode::required, true);
    acc.password = "wrong";
    auto r = dm::smtp_send_queue(acc, options());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("login"), std::string::npos) << r.reason;
    // The unpipelined port offers no TLS: "required" sends nothing there.
    r = dm::smtp_send_queue(account(server_->plain_port, dm::tls_mode::required), options());
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("TLS"), std::string::npos) << r.reason;
    // Both runs failed before the message could be sent, so its one queue file is still there. Nor
    // is there a report, since no recipient was refused.
    EXPECT_EQ(dm::queue_files(queue_.path()).size(), 1u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(SmtpTest, RefusedAndDelayedRecipients) {
    // The same mixture goes once to the pipelined and once to the unpipelined port, because the
    // replies for the recipients must be matched to the right addresses either way.
    for (auto port : {server_->smtp_port, server_->plain_port}) {
        SCOPED_TRACE(port);
        std::string m = message("several" + std::to_string(port));
        // One recipient is taken, one refused for good and one put off. The refused one stands in
        // the middle, so a reply credited to its neighbour would show in the report or in the
        // queue.
        std::string path = enqueue("S", m, {{'T', "box@example.test"}, {'C', "refused@example.test"}, {'B', "later@example.test"}});
        auto r = dm::smtp_send_queue(account(port, dm::tls_mode::none), options());
        // Refused or delayed recipients do not make the run fail; ok speaks of the run as a whole.
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_TRUE(delivered_whole(arrived(1), m));
        // The report tells of the refusal and carries the message.
        auto rep = reports();
        ASSERT_EQ(rep.size(), 1u);
        EXPECT_NE(rep[0].find("refused@example.test"), std::string::npos) << rep[0];
        EXPECT_NE(rep[0].find(crlf(m)), std::string::npos);
        // Only the delayed recipient is left in the queue.
        dm::queue_file q;
        ASSERT_EQ(decode(dm::read_file(path).value_or(""), q), dm::queue_decode::ok);
        ASSERT_EQ(q.recipients.size(), 1u);
        EXPECT_EQ(q.recipients[0].address, "later@example.test");
        // Clears what this pass left behind, since the next one expects a single report and its
        // own queue file only. The count of deliveries is taken anew too; otherwise arrived(1)
        // would be content with the message of the first pass.
        std::remove(path.c_str());
        std::remove(reports_.file(dm::list_directory(reports_.path())[0]).c_str());
        already_ = server_->delivered().size();
    }
}

TEST_F(SmtpTest, AllRecipientsRefusedDeletesAfterTheReport) {
    enqueue("R", message("nobody"), {{'T', "refused@example.test"}});
    auto r = dm::smtp_send_queue(account(server_->smtp_port, dm::tls_mode::none), options());
    ASSERT_TRUE(r.ok) << r.reason;
    // With its only recipient refused, nobody is left to try again for. The file therefore leaves
    // the queue, and the report is what remains of the message.
    EXPECT_EQ(r.refused, 1);
    EXPECT_TRUE(dm::queue_files(queue_.path()).empty());
    ASSERT_EQ(reports().size(), 1u);
}

TEST_F(SmtpTest, EightBitLongLinesAndTooLargeMessages) {
    // The line of 100,000 characters is far beyond the 998 that the mail standards allow, and the
    // lone dot would end the message if it were not doubled.
    std::string body = "caf\xc3\xa9 \xe9t\xe9\n" + std::string(100000, 'L') + "\n.\n";
    std::string m = message("bytes", body);
    enqueue("E", m);
    // 3 << 20 makes a body of 3,145,728 bytes, more than this server accepts.
    std::string big = message("big", std::string(3 << 20, 'x') + "\n");
    enqueue("F", big);
    // A queue file that cannot be read (here: a directory) is reported and kept.
    mkdir(queue_.file("G.DMX").c_str(), 0700);
    auto r = dm::smtp_send_queue(account(server_->smtp_port, dm::tls_mode::required), options());
    // Only G.DMX makes the run fail. E is still sent and F still refused, so one unreadable file
    // does not hold up the others.
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find("G.DMX"), std::string::npos) << r.reason;
    EXPECT_EQ(r.sent, 1);
    EXPECT_EQ(r.refused, 1);  // beyond the server's size limit
    EXPECT_TRUE(delivered_whole(arrived(1), m));
    // The entry left is G.DMX: E went out, and F was removed after its refusal was reported.
    EXPECT_EQ(dm::queue_files(queue_.path()).size(), 1u);
    ASSERT_EQ(reports().size(), 1u);
    // 552 is the SMTP reply for a message over the size limit; the report must pass on the
    // server's answer.
    EXPECT_NE(reports()[0].find("552"), std::string::npos);
}

}  // namespace
