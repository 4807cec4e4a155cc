// Speed of writing and delivering outgoing mail, each as a ratio to a
// baseline measured in the same run:
//
//   writer:   a message with one 50 MB attachment written by the message
//             writer, against base64-encoding the same bytes alone
//   delivery: 10 000 messages of 5 KB delivered into one drop box by
//             send_message (addresses split, classified, checked against
//             the user list, written, flushed and linked under unique
//             names), against writing, flushing and renaming the same
//             number of 5 KB files into a directory of its own
//
// DM_BENCH_MB (default 50) and DM_BENCH_MESSAGES (default 10000) make the
// workloads smaller for a quick run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench_setup.h"
#include "compose/message_writer.h"
#include "compose/send.h"
#include "mime/base64.h"
#include "mime/stream.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "startup/system_config.h"

namespace {

using clock_type = std::chrono::steady_clock;

using dm::bench::env_size;
using dm::bench::random_bytes;

// A scratch directory removed at exit.
struct scratch {
    scratch() {
        char t[] = "/tmp/dm-bench-delivery-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~scratch() {
        std::string cmd = "rm -rf '" + path + "'";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", path.c_str());
    }
    std::string path;
};

scratch& work() {
    static scratch s;
    return s;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void BM_WriteLargeAttachment(benchmark::State& state) {
    dm::silent_host quiet;
    dm::install_host(&quiet);
    const std::size_t size = env_size("DM_BENCH_MB", 50) << 20;
    const std::string file = work().path + "/big.bin";
    static const bool made = dm::write_file_atomic(file, random_bytes(size, 7));
    if (!made) {
        state.SkipWithError("cannot write the attachment file");
        return;
    }
    dm::settings().use_mime = true;
    dm::outgoing_record r;
    r.to = "bob@example.org";
    r.subject = "The data";
    r.has_body = true;
    r.body = "The file is attached.\n";
    r.attachments = std::make_shared<dm::attachment_list>();
    dm::attachment_entry a;
    a.path = file;
    r.attachments->append(a);
    dm::writer_params p;
    p.internet = true;
    p.sender = "ann@example.org";
    double op_total = 0, base_total = 0;
    for (auto _ : state) {
        // Baseline: the bytes as the program holds them, base64 alone.
        auto bytes = dm::read_file(file);
        auto start = clock_type::now();
        std::string encoded;
        encoded.reserve(size / 3 * 4 + size / 54 + 8);
        dm::base64_encoder enc;
        enc.feed(*bytes, encoded);
        enc.finish(encoded);
        base_total += seconds_since(start);
        benchmark::DoNotOptimize(encoded.data());
        encoded = std::string();
        bytes.reset();

        // The message's room is reserved from the size estimate, as delivery
        // does, and the baseline's the same way.
        start = clock_type::now();
        std::string out;
        out.reserve(size / 3 * 4 + size / 54 + 65536);
        dm::string_sink sink(out);
        if (!dm::write_message(r, sink, p)) state.SkipWithError("the writer failed");
        double op = seconds_since(start);
        op_total += op;
        state.SetIterationTime(op);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = op_total / base_total;
    state.counters["baseline_s"] = base_total / double(state.iterations());
    state.counters["MB"] = double(size >> 20);
}

void BM_LocalDelivery(benchmark::State& state) {
    dm::silent_host quiet;
    dm::install_host(&quiet);
    const std::size_t count = env_size("DM_BENCH_MESSAGES", 10000);
    const std::string root = work().path + "/boxes";
    dm::bench::require(dm::make_directories(root + "/ANN"), "make_directories");
    dm::bench::require(dm::write_file_atomic(root + "/DMAIL.USR", "A;ANN;Ann\r\nU;BOB;Bob\r\n"), "write_file_atomic");
    dm::mailbox_configuration().newmail_template = root + "/~8";
    dm::mailbox_configuration().flags = dm::config_per_user;
    dm::program().module_less = true;
    dm::identity().user_name = "ANN";
    dm::identity().home_dir = root + "/ANN";
    dm::identity().newmail_dir = root + "/ANN";
    dm::settings() = dm::settings_record{};
    std::string body;
    while (body.size() < 4500) body += "A line of the message text, as people write it in mail.\n";
    double op_total = 0, base_total = 0;
    int round = 0;
    for (auto _ : state) {
        const std::string bob = root + "/BOB";
        const std::string plain = work().path + "/plain" + std::to_string(round++);
        dm::bench::require(dm::make_directories(bob), "make_directories");
        dm::bench::require(dm::make_directories(plain), "make_directories");
        // Baseline: the same number of files of the same size, each written
        // under a temporary name, flushed and renamed into place.
        const std::string text(5120, 'x');
        auto start = clock_type::now();
        for (std::size_t i = 0; i < count; ++i) {
            std::string temp = plain + "/.t" + std::to_string(i);
            int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
            if (fd < 0 || !dm::write_all(fd, text.data(), text.size()) || ::fsync(fd) != 0) {
                state.SkipWithError("baseline write failed");
                return;
            }
            ::close(fd);
            std::string name = plain + "/" + std::to_string(i) + ".CNM";
            if (::rename(temp.c_str(), name.c_str()) != 0) {
                state.SkipWithError("baseline rename failed");
                return;
            }
        }
        dm::bench::require(dm::sync_directory(plain), "sync_directory");
        base_total += seconds_since(start);

        start = clock_type::now();
        for (std::size_t i = 0; i < count; ++i) {
            dm::outgoing_record r;
            r.to = "bob";
            r.subject = "Message " + std::to_string(i);
            r.has_body = true;
            r.body = body;
            if (!dm::send_message(r).all_sent()) {
                state.SkipWithError("delivery failed");
                return;
            }
        }
        double op = seconds_since(start);
        op_total += op;
        state.SetIterationTime(op);
        std::string cmd = "rm -rf '" + bob + "' '" + plain + "'";
        if (std::system(cmd.c_str()) != 0) state.SkipWithError("cannot clear the boxes");
    }
    state.counters["ratio"] = op_total / base_total;
    state.counters["baseline_s"] = base_total / double(state.iterations());
    state.counters["messages"] = double(count);
}

}  // namespace

BENCHMARK(BM_WriteLargeAttachment)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LocalDelivery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
