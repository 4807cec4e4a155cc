// POP3 retrieval against a private Dovecot: every protection and login
// method, the seen-message memory across runs, mail left on the server,
// the size limit, and messages that must arrive byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "inet/pop3_client.h"
#include "mail_servers.h"
#include "platform/fs.h"
#include "startup/resource_file.h"
#include "recording_host.h"
#include "temp_dir.h"

namespace {

using namespace inet_test;

// One Dovecot and one set of certificates serve the whole suite, while each test gets its own out_
// directory for the new-mail files and the memory file. A test puts mail into the server with
// deliver, runs pop3_converse against it, then compares what fetched finds on disk with what
// maildir still holds.
class Pop3Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The server is built on the directory, so the directory is made first and
        // TearDownTestSuite deletes it last. A failed step is only noted in why_, so that SetUp
        // can skip the tests with that reason instead of failing them.
        dir_ = new server_dir;
        server_ = new dovecot(*dir_);
        if (!dir_->make_certificates()) why_ = "openssl cannot make the test certificates";
        else if (!server_->start()) why_ = server_->why();
    }
    static void TearDownTestSuite() {
        delete server_;
        delete dir_;
    }
    void SetUp() override {
        if (!why_.empty()) GTEST_SKIP() << why_;
    }
    // A user of its own for each test, so that mailboxes do not meet.
    std::string user() {
        // The counter lives as long as the process, so names run u1, u2, u3 and so on across tests
        // and loop passes. A repeated name would find the mail of an earlier pass and upset the
        // counts.
        static int next = 0;
        return "u" + std::to_string(++next);
    }
    // The mode chooses the port: implicit TLS starts with the handshake and needs the POP3S port,
    // the other modes begin in clear text on the POP3 port. The host must be a name the
    // certificate carries, and ca_file makes that certificate its own authority.
    dm::server_account account(const std::string& u, dm::tls_mode tls = dm::tls_mode::required) {
        dm::server_account a;
        a.host = "localhost";
        a.port = tls == dm::tls_mode::implicit ? server_->pop3s_port : server_->pop3_port;
        a.user = u;
        a.password = dovecot::password;
        a.tls = tls;
        a.ca_file = dir_->file("cert.pem");
        a.timeout = 10;
        return a;
    }
    // The memory file lies in out_, so it lasts over several runs within one test and goes away
    // with it. Its name does not match *.CNM, so fetched does not take it for a message.
    dm::pop3_options options(bool keep = false) {
        dm::pop3_options o;
        o.newmail_dir = out_.path();
        o.memory_path = out_.file("MEMORY.DM");
        o.delete_retrieved = !keep;
        return o;
    }
    // The new-mail files written, LF line ends, sorted.
    std::vector<std::string> fetched() {
        std::vector<std::string> out;
        for (auto& n : dm::list_directory(out_.path()))
            if (dm::dos_match("*.CNM", n)) out.push_back(lf(*dm::read_file(out_.file(n))));
        // Sorting by content makes the order independent of the file names the client chose. Two
        // texts from message() first differ in the Subject line, so "one" comes before "two".
        std::sort(out.begin(), out.end());
        return out;
    }

    static inline server_dir* dir_ = nullptr;
    static inline dovecot* server_ = nullptr;
    static inline std::string why_;
    dm::test::temp_dir out_;
    dm::test::recording_host host_;
};

std::string message(const std::string& subject, const std::string& body = "hello\n") {
    return "From: sender@example.test\nTo: u@example.test\nSubject: " + subject + "\nMessage-ID: <" + subject +
           "@example.test>\n\n" + body;
}

TEST_F(Pop3Test, RetrievesAndDeletesOverEveryProtection) {
    for (auto tls : {dm::tls_mode::none, dm::tls_mode::offered, dm::tls_mode::required, dm::tls_mode::implicit}) {
        SCOPED_TRACE(dm::tls_mode_name(tls));
        std::string u = user();
        server_->deliver(u, "1.a", message("one"));
        // POP3 puts an extra dot before a line that begins with one, so ".leading dot" travels as
        // "..leading dot" and the client must take exactly one dot off again.
        server_->deliver(u, "2.a", message("two", ".leading dot\n..two dots\n"));
        auto r = dm::pop3_converse(account(u, tls), options(), dm::pop3_mode::collect);
        ASSERT_TRUE(r.ok) << r.reason << " " << r.server_reply;
        EXPECT_EQ(r.count, 2);
        auto got = fetched();
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0], message("one"));
        EXPECT_EQ(got[1], message("two", ".leading dot\n..two dots\n"));
        EXPECT_TRUE(server_->maildir(u).empty());
        // All four passes share out_. Without this clearing, the second pass would find four
        // messages where it expects two; the memory file goes as well, so each pass starts fresh.
        for (auto& n : dm::list_directory(out_.path())) std::remove(out_.file(n).c_str());
    }
}

TEST_F(Pop3Test, StatusLineFollowsTheRunWithTheResourceTexts) {
    ASSERT_EQ(dm::open_resources(dm::test::program_dir(), ""), dm::resource_file::open_result::ok);
    std::string u = user();
    for (int i = 0; i < 3; ++i) server_->deliver(u, std::to_string(i) + ".a", message("s" + std::to_string(i)));
    std::vector<std::string> shown;
    // The callback holds shown by reference and appends each text as it comes, so positions in
    // shown give the order of the run.
    dm::inet_status status = [&](const std::string& t) { shown.push_back(t); };
    auto r = dm::pop3_converse(account(u), options(), dm::pop3_mode::collect, status);
    ASSERT_TRUE(r.ok) << r.reason;
    // Gives the position of the first match, or shown.size() when the text never came. A missing
    // text on the left of EXPECT_LT therefore fails the check.
    auto at = [&](const std::string& t) { return std::find(shown.begin(), shown.end(), t) - shown.begin(); };
    auto n = static_cast<long>(shown.size());
    EXPECT_LT(at("POP3: Connecting"), at("POP3: Logged in"));
    EXPECT_LT(at("POP3: Logged in"), at("POP3: Retrieving mail"));
    EXPECT_LT(at("POP3: Retrieving mail"), at("Message 1 of 3"));
    EXPECT_LT(at("Message 1 of 3"), at("Message 3 of 3"));
    EXPECT_LT(at("Message 3 of 3"), at("POP3: Deleting retrieved mail"));
    // The first match being the last entry proves two things: the text came at the very end, and
    // it came only once.
    EXPECT_EQ(at("POP3: Closing the connection"), n - 1);
    auto login = dm::pop3_converse(account(u), options(), dm::pop3_mode::login_only, status);
    EXPECT_TRUE(login.ok);
    EXPECT_LT(at("POP3: Logging in"), static_cast<long>(shown.size()));
}

TEST_F(Pop3Test, EachLoginMethodAndAWrongPassword) {
    for (auto m : {dm::auth_method::user_pass, dm::auth_method::apop, dm::auth_method::sasl_plain,
                   dm::auth_method::sasl_login}) {
        std::string u = user();
        SCOPED_TRACE(u);
        server_->deliver(u, "1.a", message("m" + u));
        auto a = account(u);
        a.auth = m;
        // Counting must leave the message where it is: the mailbox check below still expects one
        // message after this run and the refused one.
        auto count = dm::pop3_converse(a, options(), dm::pop3_mode::count_only);
        ASSERT_TRUE(count.ok) << count.reason << " " << count.server_reply;
        EXPECT_EQ(count.count, 1);
        // Only the password changes from the run that has just worked, so the refusal can have no
        // other cause in the account.
        a.password = "wrong";
        auto refused = dm::pop3_converse(a, options(), dm::pop3_mode::collect);
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.step == dm::pop3_step::pass || refused.step == dm::pop3_step::user) << refused.reason;
        EXPECT_EQ(server_->maildir(u).size(), 1u);
    }
    EXPECT_TRUE(fetched().empty());
}

TEST_F(Pop3Test, RefusesACertificateForAnotherHostOrAuthority) {
    std::string u = user();
    server_->deliver(u, "1.a", message("cert"));
    auto a = account(u, dm::tls_mode::implicit);
    a.host = "127.0.0.2";  // the certificate names localhost and 127.0.0.1
    auto r = dm::pop3_converse(a, options(), dm::pop3_mode::collect);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dm::tcp_error::tls);
    EXPECT_NE(r.reason.find("certificate"), std::string::npos) << r.reason;
    // The second half turns the case round: the right host with the wrong authority, and TLS begun
    // within the session instead of at connection. Both checks are thus tried, each with another
    // way of starting TLS.
    a = account(u, dm::tls_mode::required);
    a.ca_file = dir_->file("other.pem");  // not the authority of the server's certificate
    r = dm::pop3_converse(a, options(), dm::pop3_mode::collect);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dm::tcp_error::tls);
    EXPECT_EQ(server_->maildir(u).size(), 1u);
    EXPECT_TRUE(fetched().empty());
}

TEST_F(Pop3Test, MemoryKeepsMailLeftOnTheServerFromComingTwice) {
    std::string u = user();
    server_->deliver(u, "1.a", message("first"));
    server_->deliver(u, "2.a", message("second"));
    auto o = options(true);
    o.unread_only = true;
    auto r = dm::pop3_converse(account(u), o, dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.count, 2);
    server_->deliver(u, "3.a", message("third"));
    // The mailbox now holds three messages, two of them remembered from the first run, so only
    // "third" is fetched and the count is 1.
    r = dm::pop3_converse(account(u), o, dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(fetched().size(), 3u);
    EXPECT_EQ(server_->maildir(u).size(), 3u);
    auto memory = dm::read_file(o.memory_path);
    ASSERT_TRUE(memory);
    // The memory holds one line for each message still on the server, hence three line ends after
    // two runs.
    EXPECT_EQ(std::count(memory->begin(), memory->end(), '\n'), 3);
    // Deleting now removes them all and leaves the memory empty.
    o.delete_retrieved = true;
    // Even with unread_only off, the memory decides what is fetched: remembered messages are
    // deleted on the server without coming a second time.
    o.unread_only = false;
    r = dm::pop3_converse(account(u), o, dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.count, 0);  // all seen: deleted without fetching again
    EXPECT_TRUE(server_->maildir(u).empty());
    EXPECT_EQ(fetched().size(), 3u);
    // The "?" stands in when the file cannot be read, so a missing memory file does not pass for
    // an empty one.
    EXPECT_EQ(dm::read_file(o.memory_path).value_or("?"), "");
}

TEST_F(Pop3Test, SizeLimitLeavesLargeMailOnTheServer) {
    std::string u = user();
    server_->deliver(u, "1.a", message("small"));
    server_->deliver(u, "2.a", message("large", std::string(5000, 'x') + "\n"));
    auto o = options();
    // The limit falls between the two messages: "small" is about 100 bytes with its headers,
    // "large" has a body line of 5000.
    o.size_limit = 1000;
    auto r = dm::pop3_converse(account(u), o, dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.count, 1);
    ASSERT_EQ(server_->maildir(u).size(), 1u);
    EXPECT_NE(server_->maildir(u)[0].find("Subject: large"), std::string::npos);
    // Raised, the limit lets it come.
    o.size_limit = 0;
    // A size_limit of 0 means no limit. The small message was deleted in the first run, so the
    // count of 1 is the large one.
    r = dm::pop3_converse(account(u), o, dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.count, 1);
}

TEST_F(Pop3Test, EightBitAndLongLinesArriveByteExact) {
    std::string u = user();
    // Mixes UTF-8, single high bytes that are not valid UTF-8, a line of 1,048,576 characters, and
    // a line with a lone dot, which would end the message early if its added dot were mishandled.
    std::string body = "caf\xc3\xa9 \xe9t\xe9 \x80\xff\n" + std::string(1 << 20, 'L') + "\n.\n.x\nend\n";
    server_->deliver(u, "1.a", message("bytes", body));
    // The first line is an mbox separator, not a header, and is expected to be gone from the
    // fetched text. The body line "From here" looks similar but must stay.
    server_->deliver(u, "2.a", "From someone Tue Jan  1 00:00:00 2030\n" + message("sep", "From here\n"));
    auto r = dm::pop3_converse(account(u), options(), dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    auto got = fetched();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0] == message("bytes", body) || got[1] == message("bytes", body));
    EXPECT_TRUE(got[0] == message("sep", "From here\n") || got[1] == message("sep", "From here\n"));
}

TEST_F(Pop3Test, TrustedHeadersFromOutsideAreRenamed) {
    std::string u = user();
    server_->deliver(u, "1.a", "From: a@example.test\nX-DMFLAGS: 4 0\nX-File: ../../.bashrc\nSubject: s\n\nbody\n");
    auto r = dm::pop3_converse(account(u), options(), dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    auto got = fetched();
    ASSERT_EQ(got.size(), 1u);
    // Only the two header names gain the X-Outside- prefix; their values, their places and the
    // other lines stay as sent.
    EXPECT_EQ(got[0], "From: a@example.test\nX-Outside-X-DMFLAGS: 4 0\nX-Outside-X-File: ../../.bashrc\nSubject: s\n\nbody\n");
}

}  // namespace
