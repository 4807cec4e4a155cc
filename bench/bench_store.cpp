// Speed of the message store, each figure as a ratio to reading the same
// bytes from the page cache in the same run:
//
//   load_list   loading the list of a folder of 100 000 messages, against
//               a raw read of its index (goal: within 3 times); also the
//               list's memory per message (goal: within 2 x 118 bytes)
//   rebuild     rebuild_index of that folder, against a raw read of its
//               message file (goal: within 3 times); also on one thread
//   compress    compress_folder with 30% of the messages deleted, against a
//               raw read of the message file
//   import      import of the same messages from an mbox file, against a
//               raw read of the mbox (goal: within 3 times)
//
//   check       check_folder, against a raw read of its message file and
//               index (goal: within 1.5 times)
//   dmtool list the dmtool program listing the folder, against a raw read
//               of its index (goal: within 5 times)
//
// Compression and import write every byte they read; beside the ratio to a
// raw read they report ratio_to_copy, against copying the same bytes into a
// new file and flushing it, which no store can beat.
//   scan        scan_directory of 10 000 new-mail files, against a raw read
//               of those files
//
// The folder holds generated mail of 2-50 KB per message, plain and MIME
// (multipart with a base64 attachment), with folded headers and encoded
// words. DM_BENCH_STORE_MESSAGES (default 100000), DM_BENCH_STORE_KB (the
// largest message, default 50; 2 gives 1-2 KB messages, a folder of
// 1 000 000 of them about 2 GB) and DM_BENCH_NEW_MAIL
// (default 10000) make the workloads smaller for a quick run; DM_BENCH_DIR
// chooses where the files are made (default: the temporary directory), and
// with DM_BENCH_KEEP set they stay there and are used again by the next run
// of the same size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "parse/summarise.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "store/folder_appender.h"
#include "store/folder_check.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/mbox.h"
#include "store/new_mail.h"
#include "store/summary.h"

namespace {

using clock_type = std::chrono::steady_clock;

using dm::bench::env_size;

class silent_host final : public dm::host {
public:
    void error(int n, std::string_view a, std::string_view) override {
        std::fprintf(stderr, "error %d %.*s\n", n, int(a.size()), a.data());
    }
    void warning(int, std::string_view, std::string_view) override {}
    bool question(int, std::string_view, std::string_view) override { return false; }
    void stop_box(std::string_view, std::string_view) override {}
    void status(std::string_view) override {}
    void progress(long, long) override {}
    void beep() override {}
    bool yield_messages() override { return true; }
    void notify(dm::host_notice, std::string_view) override {}
};

// ---------------------------------------------------------------------------
// Generated mail.

const char* const words[] = {"the",     "meeting", "report",  "quarter", "figures", "please",
                             "review",  "attached", "draft",  "budget",  "caf\xe9", "Monday",
                             "schedule", "regards", "thanks", "project", "server",  "release"};
const char* const names[] = {"Alice Example", "Bob Builder", "Carol Smith", "J\xf6rg M\xfcller",
                             "Dave Jones",    "Eve Adams",   "Frank Wu",    "Grace Hopper"};

std::string sentence(std::mt19937& rng, std::size_t bytes) {
    std::string s;
    std::size_t col = 0;
    while (s.size() < bytes) {
        const char* w = words[rng() % std::size(words)];
        s += w;
        col += std::strlen(w) + 1;
        if (col > 70) {
            s += '\n';
            col = 0;
        } else {
            s += ' ';
        }
    }
    return s + "\n";
}

std::string base64_block(std::mt19937& rng, std::size_t bytes) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string s;
    s.reserve(bytes + bytes / 76 + 2);
    while (s.size() < bytes) {
        for (int i = 0; i < 76; ++i) s += alphabet[rng() % 64];
        s += '\n';
    }
    return s;
}

// The largest message in KB (DM_BENCH_STORE_KB, default 50): messages
// are 2 KB to that size, or 1-2 KB when it is 2 or less.
const std::size_t message_kb = env_size("DM_BENCH_STORE_KB", 50);

std::string make_message(std::mt19937& rng, std::size_t i) {
    const std::size_t size = message_kb > 2 ? 2048 + rng() % ((message_kb - 2) * 1024) : 1024 + rng() % 1024;
    const char* from = names[rng() % std::size(names)];
    std::string m;
    m += "Return-Path: <user" + std::to_string(i % 977) + "@example.org>\n";
    m += "Received: from mx" + std::to_string(i % 13) + ".example.org (mx.example.org [192.0.2.1])\n"
         "\tby mail.example.net with ESMTPS id " + std::to_string(100000 + i) + "\n"
         "\tfor <me@example.net>; Tue, 3 Feb 2026 10:00:00 +0100\n";
    m += "From: \"" + std::string(from) + "\" <user" + std::to_string(i % 977) + "@example.org>\n";
    m += "To: me@example.net,\n    team" + std::to_string(i % 7) + "@example.net\n";
    m += (i % 5 == 0) ? "Subject: =?ISO-8859-1?Q?R=E9union_du_" + std::to_string(i) + "?=\n"
                      : "Subject: " + sentence(rng, 60).substr(0, 50) + std::to_string(i) + "\n\tcontinued\n";
    m += "Date: " + std::to_string(1 + i % 28) + " Feb 2026 " + std::to_string(i % 24) + ":" +
         std::to_string(10 + i % 50) + ":00 +0100\n";
    m += "Message-ID: <" + std::to_string(i) + ".generated@example.org>\n";
    if (i % 10 < 6) {
        m += "MIME-Version: 1.0\nContent-Type: multipart/mixed;\n\tboundary=\"=_b" + std::to_string(i) + "\"\n\n";
        m += "This is a multi-part message in MIME format.\n--=_b" + std::to_string(i) + "\n";
        m += "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: 8bit\n\n";
        std::size_t text = size / 4;
        m += sentence(rng, text);
        m += "--=_b" + std::to_string(i) + "\nContent-Type: application/pdf; name=\"report.pdf\"\n"
             "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"report.pdf\"\n\n";
        m += base64_block(rng, size > m.size() + 100 ? size - m.size() - 100 : 100);
        m += "--=_b" + std::to_string(i) + "--\n";
    } else {
        m += "\n" + sentence(rng, size > m.size() ? size - m.size() : 100);
    }
    return m;
}

// ---------------------------------------------------------------------------
// The workload, made once per run.

struct workload {
    std::string dir;
    std::string folder;   // the folder of all messages
    std::string mbox;     // the same messages as an mbox file
    std::string newmail;  // new-mail directory of its own messages
    std::size_t messages = 0;
    std::uint64_t message_bytes = 0;

    bool keep = std::getenv("DM_BENCH_KEEP") != nullptr;

    workload() {
        messages = env_size("DM_BENCH_STORE_MESSAGES", 100000);
        std::size_t new_mail = env_size("DM_BENCH_NEW_MAIL", 10000);
        const char* base = std::getenv("DM_BENCH_DIR");
        std::filesystem::path root = base ? base : std::filesystem::temp_directory_path().c_str();
        if (keep) {
            dir = (root / ("dmbench-" + std::to_string(messages) + "-" + std::to_string(new_mail) + "-" +
                           std::to_string(message_kb)))
                      .string();
        } else {
            std::string t = (root / "dmbench.XXXXXX").string();
            if (char* p = ::mkdtemp(t.data())) dir = p;
        }
        folder = dir + "/ALL.DMM";
        mbox = dir + "/all.mbox";
        newmail = dir + "/newmail";
        const std::string done = dir + "/complete";
        if (keep && dm::file_exists(done)) {
            message_bytes = dm::read_file(done) ? std::stoull(*dm::read_file(done)) : 0;
            return;
        }
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        dm::bench::require(dm::make_directories(newmail), "make_directories");
        dm::bench::require(dm::create_folder(folder, "Benchmark"), "create_folder");

        std::mt19937 rng(42);
        dm::folder_appender out;
        dm::bench::require(out.open(folder), "open");
        int mfd = ::open(mbox.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string chunk;
        for (std::size_t i = 0; i < messages; ++i) {
            std::string m = make_message(rng, i);
            message_bytes += m.size();
            chunk += "From user@example.org Tue Feb  3 10:00:00 2026\n" + m + "\n";
            if (chunk.size() > (8u << 20)) {
                dm::bench::require(dm::write_all(mfd, chunk.data(), chunk.size()), "write_all");
                chunk.clear();
            }
            dm::text_source in(m);
            dm::message_summary s;
            dm::summarise(in, s);
            s.file_name.assign(dm::unique_name() + ".CNR");
            dm::bench::require(out.append(std::move(m), s), "append");
        }
        dm::bench::require(dm::write_all(mfd, chunk.data(), chunk.size()), "write_all");
        ::close(mfd);
        dm::bench::require(out.commit(), "commit");

        for (std::size_t i = 0; i < new_mail; ++i)
            dm::bench::require(dm::write_file_atomic(newmail + "/N" + std::to_string(i) + ".CNM", make_message(rng, i)), "write_file_atomic");
        dm::bench::require(dm::write_file_atomic(done, std::to_string(message_bytes)), "write_file_atomic");
    }
    ~workload() {
        std::error_code ec;
        if (!dir.empty() && !keep) std::filesystem::remove_all(dir, ec);
    }
};

workload& work() {
    static silent_host host;
    static bool installed = (dm::install_host(&host), true);
    (void)installed;
    static workload w;
    return w;
}

// Reads a file's bytes and throws them away; answers seconds.
double raw_read(const std::vector<std::string>& files) {
    static std::vector<char> buf(1 << 20);
    auto start = clock_type::now();
    std::uint64_t sum = 0;
    for (const auto& f : files) {
        int fd = ::open(f.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0) sum += static_cast<unsigned char>(buf[0]);
        ::close(fd);
    }
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Copies a file's bytes into a new file and flushes it, as any program
// that stores those bytes must at least do; answers seconds. The floor of
// the operations that write every byte (import, compression).
double raw_copy(const std::string& from, const std::string& to) {
    static std::vector<char> buf(1 << 20);
    auto start = clock_type::now();
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ssize_t n;
    while ((n = ::read(in, buf.data(), buf.size())) > 0) dm::bench::require(dm::write_all(out, buf.data(), static_cast<std::size_t>(n)), "write_all");
    ::fsync(out);
    ::close(in);
    ::close(out);
    double t = std::chrono::duration<double>(clock_type::now() - start).count();
    ::unlink(to.c_str());
    return t;
}

template <class F>
double seconds(F&& f) {
    auto start = clock_type::now();
    f();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void copy_file(const std::string& from, const std::string& to) {
    int in = ::open(from.c_str(), O_RDONLY);
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    struct stat st;
    ::fstat(in, &st);
    off_t left = st.st_size;
    while (left > 0) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
        if (n <= 0) break;
        left -= n;
    }
    ::close(in);
    ::close(out);
}

// One iteration's figures (the heavy benchmarks run one or two).
void report(benchmark::State& state, double op, double baseline) {
    state.SetIterationTime(op);
    state.counters["ratio"] = baseline > 0 ? op / baseline : 0;
    state.counters["baseline_s"] = baseline;
    state.counters["messages"] = static_cast<double>(work().messages);
}

// ---------------------------------------------------------------------------

void BM_load_list(benchmark::State& state) {
    auto& w = work();
    const std::string index = dm::index_path_of(w.folder);
    raw_read({index});  // warm the cache
    double op_total = 0, base_total = 0, per_message = 0;
    for (auto _ : state) {
        double base = raw_read({index});
        int n = dm::open_folder(w.folder);
        double op = seconds([&] { dm::load_folder_list(n); });
        auto& list = dm::folder_at(n)->list;
        per_message = list.empty() ? 0 : double(list.capacity() * sizeof(dm::message_summary)) / double(list.size());
        dm::release_folder(n);
        op_total += op;
        base_total += base;
        state.SetIterationTime(op);
    }
    state.counters["ratio"] = op_total / base_total;
    state.counters["baseline_s"] = base_total / double(state.iterations());
    state.counters["messages"] = static_cast<double>(w.messages);
    state.counters["list_bytes_per_message"] = per_message;
}

void BM_rebuild_index(benchmark::State& state) {
    auto& w = work();
    raw_read({w.folder});
    for (auto _ : state) {
        double base = raw_read({w.folder});
        double op = seconds([&] { dm::bench::require(dm::rebuild_index(w.folder), "rebuild_index"); });
        report(state, op, base);
    }
}

// The same rebuild summarising on the calling thread alone: what the
// threads bring.
void BM_rebuild_index_one_thread(benchmark::State& state) {
    auto& w = work();
    raw_read({w.folder});
    for (auto _ : state) {
        double base = raw_read({w.folder});
        double op = seconds([&] { dm::bench::require(dm::rebuild_index(w.folder, {.threads = 1}), "rebuild_index"); });
        report(state, op, base);
    }
}

void BM_compress_30_percent_deleted(benchmark::State& state) {
    auto& w = work();
    const std::string copy = w.dir + "/COPY.DMM";
    for (auto _ : state) {
        copy_file(w.folder, copy);
        copy_file(dm::index_path_of(w.folder), w.dir + "/COPY.DMI");
        std::vector<dm::message_summary> entries;
        dm::bench::require(dm::read_index(copy, entries), "read_index");
        std::string index;
        std::uint32_t deleted_bytes = 0;
        std::uint16_t deleted = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (k % 10 < 3) {
                entries[k].flags |= dm::flag_deleted;
                deleted_bytes += entries[k].size;
                ++deleted;
            }
            std::array<std::uint8_t, dm::summary_size> rec{};
            dm::encode(entries[k], rec);
            index.append(reinterpret_cast<const char*>(rec.data()), rec.size());
        }
        dm::bench::require(dm::write_file_atomic(w.dir + "/COPY.DMI", index), "write_file_atomic");
        dm::folder_header h;
        dm::bench::require(dm::read_header(copy, h), "read_header");
        h.deleted_bytes = deleted_bytes;
        h.deleted_count = deleted;
        dm::bench::require(dm::write_header(copy, h), "write_header");
        double base = raw_read({copy});
        double floor = raw_copy(copy, w.dir + "/copy.tmp");
        double op = seconds([&] { dm::bench::require(dm::compress_folder(copy, true), "compress_folder"); });
        report(state, op, base);
        state.counters["ratio_to_copy"] = op / floor;
    }
    ::unlink(copy.c_str());
    ::unlink((w.dir + "/COPY.DMI").c_str());
}

void BM_import_mbox(benchmark::State& state) {
    auto& w = work();
    raw_read({w.mbox});
    const std::string target = w.dir + "/IMPORT.DMM";
    for (auto _ : state) {
        ::unlink(target.c_str());
        ::unlink((w.dir + "/IMPORT.DMI").c_str());
        double base = raw_read({w.mbox});
        double floor = raw_copy(w.mbox, w.dir + "/copy.tmp");
        double op = seconds([&] { dm::import_mbox(w.mbox, target); });
        report(state, op, base);
        state.counters["ratio_to_copy"] = op / floor;
    }
    ::unlink(target.c_str());
    ::unlink((w.dir + "/IMPORT.DMI").c_str());
}

void BM_scan_new_mail(benchmark::State& state) {
    auto& w = work();
    std::vector<std::string> files;
    for (const auto& n : dm::list_directory(w.newmail)) files.push_back(w.newmail + "/" + n);
    dm::identity().newmail_dir = w.newmail;
    raw_read(files);
    for (auto _ : state) {
        double base = raw_read(files);
        std::vector<dm::message_summary> list;
        double op = seconds([&] { dm::scan_directory(w.newmail + "/*.CN?", list, true); });
        report(state, op, base);
        state.counters["messages"] = static_cast<double>(list.size());
    }
}

// check_folder against a straight read of both files (goal: within 1.5
// times).
void BM_check(benchmark::State& state) {
    auto& w = work();
    const std::vector<std::string> both = {w.folder, dm::index_path_of(w.folder)};
    raw_read(both);
    for (auto _ : state) {
        double base = raw_read(both);
        int code = -1;
        double op = seconds([&] { code = dm::check_folder(w.folder); });
        if (code != dm::check_consistent) state.SkipWithError("the folder is not consistent");
        report(state, op, base);
    }
}

// The dmtool program beside this benchmark, run with its output thrown
// away; answers seconds.
double run_dmtool(const std::vector<std::string>& words) {
    static const std::string tool = [] {
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        return self.substr(0, self.rfind('/') + 1) + "dmtool";
    }();
    std::vector<std::string> all = {tool};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    auto start = clock_type::now();
    pid_t pid = 0;
    int status = -1;
    if (::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) ::waitpid(pid, &status, 0);
    double t = std::chrono::duration<double>(clock_type::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? t : -1;
}

// dmtool list of the folder against a plain read of its index (goal:
// within 5 times).
void BM_dmtool_list(benchmark::State& state) {
    auto& w = work();
    const std::string index = dm::index_path_of(w.folder);
    raw_read({index});
    for (auto _ : state) {
        double base = raw_read({index});
        double op = run_dmtool({"list", w.folder});
        if (op < 0) state.SkipWithError("dmtool list failed");
        report(state, op, base);
    }
}

BENCHMARK(BM_load_list)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_check)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_dmtool_list)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rebuild_index)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_rebuild_index_one_thread)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_compress_30_percent_deleted)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_mbox)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_scan_new_mail)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
