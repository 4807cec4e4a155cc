// The clients against a scripted server on loopback that does what real
// servers will not: lines of megabytes, sizes that lie, identifiers that
// look like paths, a connection dropped inside a message, a reply injected
// behind the STARTTLS answer, a reply that never ends, no pipelining, and
// a disk that fills while mail is written.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "store/queue_file.h"
#include "inet/mail_run.h"
#include "inet/pop3_client.h"
#include "inet/sasl.h"
#include "inet/tcp_trace.h"
#include "inet/smtp_client.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "recording_host.h"
#include "startup/identity.h"
#include "loopback.h"
#include "temp_dir.h"

namespace {

// One connection, served by a script on a thread of its own.
class scripted_server {
public:
    using script = std::function<void(scripted_server&)>;
    // The socket listens before the thread starts, so port() can be used and a client can connect
    // as soon as the constructor returns. The script is copied into the thread, but what it
    // captures by reference has to outlive this object. The second check of fd_ is needed because
    // the script may have called drop().
    explicit scripted_server(script s) {
        listen_ = dm::test::listen_loopback(port_);
        thread_ = std::thread([this, s] {
            fd_ = accept(listen_, nullptr, nullptr);
            if (fd_ >= 0) s(*this);
            if (fd_ >= 0) close(fd_);
        });
    }
    // Waits for the script to finish, so a test must connect once: without a client, accept()
    // would not return and neither would this join.
    ~scripted_server() {
        thread_.join();
        close(listen_);
    }
    std::uint16_t port() const { return port_; }

    // Loops because the kernel may take just part of a large message. MSG_NOSIGNAL turns a write
    // to a closed connection into an error instead of a SIGPIPE that would end the test program;
    // the error is passed over, since a client giving up halfway is an expected outcome here.
    void send(std::string_view text) {
        while (!text.empty()) {
            ssize_t n = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // The next command line without CR LF; "" when the client went. Notes
    // whether more bytes had come before the answer (a batch).
    std::string command() {
        std::string line;
        char c;
        while (true) {
            // Bytes are read in blocks and handed out one at a time; what follows the line feed
            // stays in pending_ for the next call.
            if (!pending_.empty()) {
                c = pending_.front();
                pending_.erase(0, 1);
            } else {
                char b[4096];
                ssize_t n = recv(fd_, b, sizeof b, 0);
                // A line cut off by the end of the connection is returned as far as it came, but
                // not added to commands.
                if (n <= 0) return line.empty() ? std::string() : line;
                pending_.append(b, static_cast<std::size_t>(n));
                continue;
            }
            if (c == '\n') break;
            if (c != '\r') line += c;
        }
        // If one recv() brings "STAT\r\nLIST\r\n", the line "STAT" is returned with six bytes left
        // over: the client sent LIST without waiting for the answer to STAT.
        if (!pending_.empty()) batched = true;
        commands.push_back(line);
        return line;
    }
    // Drops the connection at once.
    void drop() {
        // With fd_ at -1 later sends and receives fail, so command() returns "" and a serving loop
        // ends; it also keeps the thread from closing the descriptor twice.
        close(fd_);
        fd_ = -1;
    }

    std::vector<std::string> commands;
    bool batched = false;

private:
    int listen_ = -1, fd_ = -1;
    std::uint16_t port_ = 0;
    std::string pending_;
    std::thread thread_;
};

dm::server_account account(std::uint16_t port, dm::tls_mode tls = dm::tls_mode::none) {
    dm::server_account a;
    a.host = "127.0.0.1";
    a.port = port;
    a.user = "ann";
    a.password = "pw";
    a.tls = tls;
    a.timeout = 5;
    return a;
}

// A POP3 server with the given messages; capa lines as it announces them.
// It answers until QUIT or until the client goes.
void pop3_serve(scripted_server& s, const std::vector<std::string>& messages, const std::string& capa,
                const std::function<bool(scripted_server&, const std::string&)>& special = {}) {
    s.send("+OK ready\r\n");
    for (std::string c = s.command(); !c.empty(); c = s.command()) {
        // The special handler sees each command first. Returning true means it has dealt with the
        // answer itself, even by dropping the connection; false leaves the command to the standard
        // answers below.
        if (special && special(s, c)) continue;
        if (c == "CAPA") s.send("+OK\r\n" + capa + ".\r\n");
        else if (c.rfind("USER", 0) == 0 || c.rfind("PASS", 0) == 0) s.send("+OK\r\n");
        else if (c == "STAT") s.send("+OK " + std::to_string(messages.size()) + " 0\r\n");
        else if (c == "LIST") {
            std::string l = "+OK\r\n";
            for (std::size_t i = 0; i < messages.size(); ++i)
                l += std::to_string(i + 1) + " " + std::to_string(messages[i].size()) + "\r\n";
            s.send(l + ".\r\n");
        } else if (c == "UIDL") {
            std::string l = "+OK\r\n";
            // Messages are numbered from 1 but identifiers from 0, so message 1 is "../uid0".
            for (std::size_t i = 0; i < messages.size(); ++i) l += std::to_string(i + 1) + " ../uid" + std::to_string(i) + "\r\n";
            s.send(l + ".\r\n");
        } else if (c.rfind("RETR ", 0) == 0) {
            // The text goes out as it stands, without doubling leading dots. A message therefore
            // has to end in CR LF for the final dot to stand on a line of its own, and a test
            // wanting a leading dot doubles it itself. "RETR 2" sends messages[1].
            s.send("+OK\r\n" + messages[std::stoul(c.substr(5)) - 1] + ".\r\n");
        } else if (c.rfind("DELE ", 0) == 0) s.send("+OK\r\n");
        else if (c == "QUIT") {
            s.send("+OK bye\r\n");
            return;
        } else s.send("-ERR\r\n");
    }
}

class HostileServer : public ::testing::Test {
protected:
    dm::pop3_options options() {
        dm::pop3_options o;
        o.newmail_dir = out_.path();
        // The memory file shares the directory with the new mail, which is why files() filters by
        // *.CNM.
        o.memory_path = out_.file("MEMORY.DM");
        return o;
    }
    std::vector<std::string> files() {
        std::vector<std::string> f;
        for (auto& n : dm::list_directory(out_.path()))
            if (dm::dos_match("*.CNM", n)) f.push_back(*dm::read_file(out_.file(n)));
        return f;
    }
    dm::test::temp_dir out_;
    dm::test::recording_host host_;
};

// Matches by prefix, so "DELE 1" would also count "DELE 10"; the tests that ask for a message
// number stay below ten messages.
int count(const std::vector<std::string>& v, const std::string& prefix) {
    int n = 0;
    for (auto& c : v) n += c.rfind(prefix, 0) == 0;
    return n;
}

TEST_F(HostileServer, LinesOfMegabytesArriveWholeButNoEndlessLine) {
    std::string big = "Subject: big\r\n\r\n" + std::string(8 << 20, 'x') + "\r\n";
    {
        // The body is a single line of 8,388,608 bytes, which the client has to put together from
        // many reads. The enclosing block ends this server before the directory is emptied.
        scripted_server s([&](scripted_server& s) { pop3_serve(s, {big}, "UIDL\r\n"); });
        auto r = dm::pop3_converse(account(s.port()), options(), dm::pop3_mode::collect);
        ASSERT_TRUE(r.ok) << r.reason;
        auto f = files();
        ASSERT_EQ(f.size(), 1u);
        EXPECT_EQ(f[0], big);
    }
    // Empties the directory so that the check for no files below speaks of the second retrieval
    // alone.
    for (auto& n : dm::list_directory(out_.path())) std::remove(out_.file(n).c_str());
    // A line beyond every limit ends the retrieval; nothing is written or deleted.
    std::string endless = "Subject: x\r\n\r\n" + std::string(dm::max_line_bytes + (1 << 20), 'y');
    // The text passes the limit by 1 MiB without a line break after the header, so the client has
    // to give up while still reading the line.
    scripted_server s([&](scripted_server& s) { pop3_serve(s, {endless}, ""); });
    auto r = dm::pop3_converse(account(s.port()), options(), dm::pop3_mode::collect);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dm::tcp_error::protocol);
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(count(s.commands, "DELE"), 0);
}

TEST_F(HostileServer, SizesThatLieAndIdentifiersLikePaths) {
    // The second message is far longer than LIST says: refused, not deleted.
    std::vector<std::string> m = {"Subject: a\r\n\r\none\r\n", "Subject: b\r\n\r\n" + std::string(3 << 20, 'z') + "\r\n"};
    scripted_server s([&](scripted_server& s) {
        pop3_serve(s, m, "UIDL\r\nPIPELINING\r\n", [&](scripted_server& s, const std::string& c) {
            if (c != "LIST") return false;
            // Message 1 really has 19 bytes, so being listed as 20 is a small error that must be
            // tolerated; message 2 has over 3 MiB against a listed 100.
            s.send("+OK\r\n1 20\r\n2 100\r\n.\r\n");
            return true;
        });
    });
    auto r = dm::pop3_converse(account(s.port()), options(), dm::pop3_mode::collect);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.step, dm::pop3_step::retrieve);
    ASSERT_EQ(files().size(), 1u);
    EXPECT_EQ(count(s.commands, "DELE 2"), 0);
    // The identifier "../uid0" is a line of the memory, nothing else.
    EXPECT_EQ(dm::read_file(out_.file("MEMORY.DM")).value_or(""), "../uid0\r\n");
    // An identifier used as a file name would leave a stray file either here or, through its
    // "../", in the parent directory; both places are checked.
    for (auto& n : dm::list_directory(out_.path())) {
        EXPECT_TRUE(n == "MEMORY.DM" || dm::dos_match("*.CNM", n)) << n;
    }
    EXPECT_FALSE(dm::file_exists(out_.path() + "/../uid0"));
}

TEST_F(HostileServer, DroppedConnectionInsideAMessageLeavesNoFile) {
    scripted_server s([&](scripted_server& s) {
        pop3_serve(s, {"Subject: a\r\n\r\nfine\r\n", "x"}, "", [&](scripted_server& s, const std::string& c) {
            if (c != "RETR 2") return false;
            // The text stops in the middle of a line and without the final dot, so the client
            // can't take it for a complete message.
            s.send("+OK\r\nSubject: cut\r\n\r\nhalf of it");
            s.drop();
            return true;
        });
    });
    auto r = dm::pop3_converse(account(s.port()), options(), dm::pop3_mode::collect);
    EXPECT_FALSE(r.ok);
    auto f = files();
    ASSERT_EQ(f.size(), 1u);  // the message before the break, whole
    EXPECT_EQ(f[0], "Subject: a\r\n\r\nfine\r\n");
    EXPECT_EQ(count(s.commands, "QUIT"), 0);  // no QUIT: nothing is committed on the server
}

TEST_F(HostileServer, ReplyInjectedBehindTheTlsAnswerIsRefused) {
    {
        scripted_server s([&](scripted_server& s) {
            pop3_serve(s, {}, "STLS\r\n", [&](scripted_server& s, const std::string& c) {
                if (c != "STLS") return false;
                // Both lines leave in one send, so the second can already be in the client's
                // buffer when TLS should begin. Kept there, it would pass for the answer to a
                // command sent later under encryption.
                s.send("+OK begin TLS\r\n+OK injected\r\n");
                // Keeps the connection open until the client reacts, so that its error comes from
                // the extra reply and not from a server that hung up.
                s.command();  // whatever comes next
                return true;
            });
        });
        auto r = dm::pop3_converse(account(s.port(), dm::tls_mode::required), options(), dm::pop3_mode::collect);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, dm::tcp_error::protocol) << r.reason;
        EXPECT_EQ(count(s.commands, "PASS"), 0);
    }
    scripted_server s([&](scripted_server& s) {
        s.send("220 hi\r\n");
        for (std::string c = s.command(); !c.empty(); c = s.command()) {
            if (c.rfind("EHLO", 0) == 0) s.send("250-x\r\n250 STARTTLS\r\n");
            else if (c == "STARTTLS") s.send("220 go ahead\r\n250 injected\r\n");
            else s.send("500 ?\r\n");
        }
    });
    dm::test::temp_dir queue;
    dm::queue_file q{"a@b", {{'T', "c@d"}}, "Subject: s\r\n\r\nx\r\n"};
    queue.write("A.DMX", encode(q));
    dm::smtp_options o;
    o.queue_dir = queue.path();
    o.newmail_dir = out_.path();
    auto r = dm::smtp_send_queue(account(s.port(), dm::tls_mode::required), o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, dm::tcp_error::protocol) << r.reason;
    EXPECT_EQ(count(s.commands, "MAIL"), 0);
    // The refused session must leave the queued message in place, so it can still be sent another
    // time.
    EXPECT_EQ(dm::queue_files(queue.path()).size(), 1u);
}

TEST_F(HostileServer, EndlessContinuationLinesAndPlainTextPasswords) {
    {
        scripted_server s([&](scripted_server& s) {
            std::string lines;
            // A hyphen after the code announces a further line, and no closing "220 " line follows
            // these 5000. The connection then stays open, so the client has to stop by its own
            // limit.
            for (int i = 0; i < 5000; ++i) lines += "220-more\r\n";
            s.send(lines);
            s.command();
        });
        dm::test::temp_dir queue;
        queue.write("A.DMX", encode(dm::queue_file{"a@b", {{'T', "c@d"}}, "x\r\n"}));
        dm::smtp_options o;
        o.queue_dir = queue.path();
        o.newmail_dir = out_.path();
        auto r = dm::smtp_send_queue(account(s.port()), o);
        EXPECT_FALSE(r.ok);
        // Looks for part of the reason's wording; a change to that text has to be made here too.
        EXPECT_NE(r.reason.find("does not end"), std::string::npos) << r.reason;
    }
    // "TLS when offered" on a server without STLS: the password stays home.
    scripted_server s([&](scripted_server& s) { pop3_serve(s, {}, "USER\r\n"); });
    auto r = dm::pop3_converse(account(s.port(), dm::tls_mode::offered), options(), dm::pop3_mode::count_only);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.step, dm::pop3_step::auth);
    // Nothing of the login may go out, not even the user name.
    EXPECT_EQ(count(s.commands, "PASS") + count(s.commands, "USER") + count(s.commands, "AUTH"), 0);
}

TEST_F(HostileServer, UnpipelinedServerGetsOneCommandAtATime) {
    std::vector<std::string> m;
    // The two dots are the sent form of a line beginning with one dot, since pop3_serve() doesn't
    // double them.
    for (int i = 0; i < 5; ++i) m.push_back("Subject: " + std::to_string(i) + "\r\n\r\n.." + std::to_string(i) + "\r\n");
    scripted_server s([&](scripted_server& s) { pop3_serve(s, m, "UIDL\r\nUSER\r\n"); });
    auto r = dm::pop3_converse(account(s.port()), options(), dm::pop3_mode::collect);
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(r.count, 5);
    // PIPELINING is missing from the announced capabilities, so each command has to wait for the
    // answer to the one before.
    EXPECT_FALSE(s.batched);
    EXPECT_EQ(count(s.commands, "DELE"), 5);
    EXPECT_EQ(files().size(), 5u);
}

TEST_F(HostileServer, FullDiskStopsRetrievalAndDeletesNothingUnwritten) {
    std::vector<std::string> m;
    for (int i = 0; i < 4; ++i) m.push_back("Subject: " + std::to_string(i) + "\r\n\r\n" + std::string(2000, 'a' + i) + "\r\n");
    scripted_server s([&](scripted_server& s) { pop3_serve(s, m, "UIDL\r\nPIPELINING\r\n"); });
    // Each message has 2016 bytes: two take 4032, and the third would need 6048, so the fault
    // strikes while it is written.
    dm::inject_write_fault(5000, ENOSPC);  // room for two messages
    auto r = dm::pop3_converse(account(s.port()), options(), dm::pop3_mode::collect);
    // Lifts the fault right after the run, so that it can't reach later writes or tests.
    dm::inject_write_fault(-1, 0);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.step, dm::pop3_step::new_mail_file);
    std::size_t written = files().size();
    EXPECT_LT(written, 4u);
    // Only messages whose files are there were deleted.
    for (int i = 1; i <= 4; ++i)
        if (static_cast<std::size_t>(i) > written) {
            // The server announced pipelining, so later messages may have been requested before
            // the write failed. With two files written, DELE 3 and DELE 4 must both be absent.
            EXPECT_EQ(count(s.commands, "DELE " + std::to_string(i)), 0) << i;
        }
}

TEST_F(HostileServer, ProgressStaysOffTheStatusLineWhileTheWindowsSaySo) {
    std::vector<std::string> m = {"Subject: a\r\n\r\nx\r\n", "Subject: b\r\n\r\ny\r\n"};
    bool shown = false;
    // The gate reads shown by reference, so one gate serves both rounds of the loop. It must be
    // taken out again at the end, because it refers to a local variable.
    dm::set_progress_gate([&] { return shown; });
    for (bool gate : {false, true}) {
        shown = gate;
        host_.statuses.clear();
        scripted_server s([&](scripted_server& s) { pop3_serve(s, m, "USER\r\n"); });
        auto r = dm::run_pop3(account(s.port()), options(), dm::pop3_mode::collect, false);
        EXPECT_TRUE(r.ok) << r.reason;
        auto n = std::count(host_.statuses.begin(), host_.statuses.end(), "Message 2 of 2");
        EXPECT_EQ(n, gate ? 1 : 0);
        ASSERT_FALSE(host_.statuses.empty());
        EXPECT_EQ(host_.statuses.back(), "") << "the status line is cleared at the end all the same";
    }
    dm::set_progress_gate({});
}

TEST_F(HostileServer, TraceHoldsNoSecret) {
    // The trace is written to the home directory, so this puts it where the test can read it.
    dm::identity().home_dir = out_.path();
    dm::program().debug_flags = dm::debug_socket_trace;
    for (auto m : {dm::auth_method::user_pass, dm::auth_method::sasl_plain, dm::auth_method::sasl_login}) {
        scripted_server s([&](scripted_server& s) {
            pop3_serve(s, {}, "SASL PLAIN LOGIN\r\n", [&](scripted_server& s, const std::string& c) {
                if (c == "AUTH LOGIN") {
                    s.send("+ VXNlcm5hbWU6\r\n");
                    // The client's two replies are read here; left to pop3_serve(), they would be
                    // answered with -ERR as unknown commands.
                    s.command();
                    s.send("+ UGFzc3dvcmQ6\r\n");
                    s.command();
                    s.send("+OK\r\n");
                    return true;
                }
                if (c.rfind("AUTH PLAIN ", 0) == 0) {
                    s.send("+OK\r\n");
                    return true;
                }
                // USER and PASS, used in the first round, get the standard answers.
                return false;
            });
        });
        auto a = account(s.port());
        a.password = "Sekr1t-pw";
        a.auth = m;
        auto r = dm::pop3_converse(a, options(), dm::pop3_mode::count_only);
        EXPECT_TRUE(r.ok) << r.reason;
    }
    dm::program().debug_flags = 0;
    std::string trace = dm::read_file(out_.file(dm::tcp_trace_file)).value_or("");
    // The masked lines show that the logins were traced at all; with an empty trace the checks
    // below for missing secrets would pass without proving anything.
    EXPECT_NE(trace.find("<< PASS ********"), std::string::npos) << trace;
    EXPECT_NE(trace.find("<< AUTH PLAIN ********"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Sekr1t"), std::string::npos);
    // SASL sends the password in base64, alone for LOGIN and joined with the user name for PLAIN,
    // so a search for the clear text would miss both forms.
    EXPECT_EQ(trace.find(dm::sasl_base64("Sekr1t-pw")), std::string::npos);
    EXPECT_EQ(trace.find(dm::sasl_plain_response("ann", "Sekr1t-pw")), std::string::npos);
    struct stat st;
    ASSERT_EQ(::stat(out_.file(dm::tcp_trace_file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
