// The Internet mailer on loopback, side by side with other clients in the
// same run:
//  - retrieving 10,000 messages of 5 KB from a private Dovecot, against
//    mpop on the same mailbox and against a client that asks for every
//    message in one batch and discards what comes (what the server itself
//    costs);
//  - sending 10,000 queued messages of 5 KB to smtp-sink over one
//    connection, against msmtp (one message per run: it sends no more over
//    a connection), per message;
//  - round trips per message for both.
// Needs root and the servers (scripts/setup installs them); without them
// it says why and reports nothing. DM_BENCH_MESSAGES changes the count.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "bench_setup.h"
#include "store/queue_file.h"
#include "inet/pop3_client.h"
#include "inet/smtp_client.h"
#include "mail_servers.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/safe_file.h"

namespace {

using clock_type = std::chrono::steady_clock;

int message_count() {
    const char* n = std::getenv("DM_BENCH_MESSAGES");
    return n ? std::atoi(n) : 10000;
}

std::string message(int i) {
    std::string body;
    while (body.size() < 5000) body += "Line " + std::to_string(body.size()) + " of a message of five kilobytes.\n";
    return "From: a@example.test\nTo: u1@example.test\nSubject: bench " + std::to_string(i) +
           "\nMessage-ID: <b" + std::to_string(i) + "@example.test>\n\n" + body;
}

double discarding_client(std::uint16_t port, int n);

// Writes out what the file system holds in memory, so that no client is
// charged for flushing what the set-up or the client before it wrote.
void settle_disk(const std::string& dir) {
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        syncfs(fd);
        close(fd);
    }
}

struct pop3_setup {
    inet_test::server_dir dir;
    inet_test::dovecot server{dir};
    std::string why;
    pop3_setup() {
        if (!dir.make_certificates()) why = "openssl cannot make certificates";
        else if (!server.start()) why = server.why();
        else {
            for (int i = 0; i < message_count(); ++i) server.deliver("u1", std::to_string(i) + ".m", message(i));
            // The server indexes the mailbox on its first session: that
            // cost is no client's.
            discarding_client(server.pop3_port, message_count());
        }
    }
};

pop3_setup& pop3() {
    static pop3_setup s;
    return s;
}

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// A client that logs in, sends RETR for every message at once and reads
// until each has ended, keeping nothing: the server's own cost.
double discarding_client(std::uint16_t port, int n) {
    auto t = clock_type::now();
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    std::string cmds = "USER u1\r\nPASS secret\r\n";
    for (int i = 1; i <= n; ++i) cmds += "RETR " + std::to_string(i) + "\r\n";
    cmds += "QUIT\r\n";
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < cmds.size()) {
            ssize_t w = send(fd, cmds.data() + done, cmds.size() - done, MSG_NOSIGNAL);
            if (w <= 0) return;
            done += static_cast<std::size_t>(w);
        }
    });
    // Ends when the server closes after QUIT.
    char buf[1 << 16];
    while (recv(fd, buf, sizeof buf, 0) > 0) {
    }
    writer.join();
    close(fd);
    return seconds_since(t);
}

double run_mpop(std::uint16_t port, const std::string& out) {
    dm::bench::require(dm::make_directories(out + "/new"), "make_directories");
    dm::bench::require(dm::make_directories(out + "/cur"), "make_directories");
    dm::bench::require(dm::make_directories(out + "/tmp"), "make_directories");
    std::string conf = pop3().dir.file("mpoprc");
    std::ofstream(conf) << "account bench\nhost 127.0.0.1\nport " << port
                        << "\ntls off\nauth user\nuser u1\npassword secret\nkeep on\nonly_new off\n"
                           "pipelining auto\nreceived_header off\ndelivery maildir "
                        << out << "\nuidls_file " << out << "/uidls\n";
    chmod(conf.c_str(), 0600);
    auto t = clock_type::now();
    dm::spawn_options o;
    o.stdout_file = "/dev/null";
    int rc = dm::run_process({"mpop", "--file=" + conf, "-q", "bench"}, o);
    double s = seconds_since(t);
    return rc == 0 ? s : -1;
}

void BM_Pop3Retrieve(benchmark::State& state) {
    auto& p = pop3();
    if (!p.why.empty()) {
        state.SkipWithError(p.why.c_str());
        return;
    }
    int n = message_count();
    for (auto _ : state) {
        const dm::server_account a{.host = "127.0.0.1",
                                   .port = p.server.pop3_port,
                                   .user = "u1",
                                   .password = inet_test::dovecot::password,
                                   .tls = dm::tls_mode::none,
                                   .ca_file = {},
                                   .timeout = 60,
                                   .auth = dm::auth_method::automatic};
        std::string out = p.dir.file("ours" + std::to_string(state.iterations()));
        dm::bench::require(dm::make_directories(out), "make_directories");
        dm::pop3_options o;
        o.newmail_dir = out;
        o.delete_retrieved = false;
        settle_disk(out);
        auto t = clock_type::now();
        auto r = dm::pop3_converse(a, o, dm::pop3_mode::collect);
        double ours = seconds_since(t);
        if (!r.ok || r.count != n) {
            state.SkipWithError(("retrieval failed: " + r.reason).c_str());
            return;
        }
        settle_disk(out);
        double mpop = run_mpop(p.server.pop3_port, p.dir.file("mpop" + std::to_string(state.iterations())));
        settle_disk(out);
        double discard = discarding_client(p.server.pop3_port, n);
        state.SetIterationTime(ours);
        state.counters["ours_s"] = ours;
        state.counters["mpop_s"] = mpop;
        state.counters["discard_s"] = discard;
        state.counters["vs_mpop"] = mpop > 0 ? ours / mpop : 0;
        state.counters["vs_discard"] = discard > 0 ? ours / discard : 0;
        state.counters["round_trips_per_msg"] = static_cast<double>(r.round_trips) / n;
        dm::run_process({"rm", "-rf", out});
    }
}
BENCHMARK(BM_Pop3Retrieve)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

struct sink_setup {
    inet_test::server_dir dir;
    std::uint16_t port = inet_test::free_port();
    pid_t pid = -1;
    std::string why;
    sink_setup() {
        if (access("/usr/sbin/smtp-sink", X_OK) != 0) {
            why = "smtp-sink is not installed (postfix; scripts/setup installs it)";
            return;
        }
        dm::spawn_options o;
        o.stdout_file = dir.file("sink.log");
        pid = dm::start_process({"/usr/sbin/smtp-sink", "-u", "postfix", "127.0.0.1:" + std::to_string(port), "256"}, o);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ~sink_setup() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void BM_SmtpQueueRun(benchmark::State& state) {
    static sink_setup sink;
    if (!sink.why.empty()) {
        state.SkipWithError(sink.why.c_str());
        return;
    }
    int n = message_count();
    int msmtp_n = std::max(1, n / 10);  // one process each: a sample is enough
    for (auto _ : state) {
        std::string queue = sink.dir.file("queue");
        dm::bench::require(dm::make_directories(queue), "make_directories");
        for (int i = 0; i < n; ++i) {
            dm::queue_file q{"a@example.test", {{'T', "box@example.test"}}, inet_test::crlf(message(i))};
            dm::bench::require(dm::write_file_atomic(queue + "/" + std::to_string(100000 + i) + ".DMX", encode(q)), "write_file_atomic");
        }
        dm::server_account a;
        a.host = "127.0.0.1";
        a.port = sink.port;
        a.tls = dm::tls_mode::none;
        a.timeout = 60;
        dm::smtp_options o;
        o.queue_dir = queue;
        o.newmail_dir = queue;
        auto t = clock_type::now();
        auto r = dm::smtp_send_queue(a, o);
        double ours = seconds_since(t);
        if (!r.ok || r.sent != n) {
            state.SkipWithError(("queue run failed: " + r.reason).c_str());
            return;
        }
        std::string m = sink.dir.file("one.eml");
        dm::bench::require(dm::write_file_atomic(m, inet_test::crlf(message(0))), "write_file_atomic");
        dm::spawn_options so;
        so.stdin_file = m;
        so.stdout_file = "/dev/null";
        auto t2 = clock_type::now();
        for (int i = 0; i < msmtp_n; ++i)
            dm::run_process({"msmtp", "--host=127.0.0.1", "--port=" + std::to_string(sink.port), "--tls=off", "--auth=off",
                             "--from=a@example.test", "box@example.test"},
                            so);
        double msmtp_per = seconds_since(t2) / msmtp_n;
        state.SetIterationTime(ours);
        state.counters["ours_s"] = ours;
        state.counters["ours_per_msg_ms"] = ours / n * 1000;
        state.counters["msmtp_per_msg_ms"] = msmtp_per * 1000;
        state.counters["vs_msmtp"] = ours / n / msmtp_per;
        state.counters["round_trips_per_msg"] = static_cast<double>(r.round_trips) / n;
    }
}
BENCHMARK(BM_SmtpQueueRun)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
