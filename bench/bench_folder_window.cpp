// Speed of a folder window over a folder of 1 000 000 messages, measured
// through the program's own host and main window (offscreen): opening the
// window until it is painted, and sorting its list by each of the six
// orders as the Sort menu does (and the sort of the list alone), each as a
// ratio to the floor measured in the same run: a minimal program that
// reads the folder's index and radix-sorts one key per message.
//
// Three folders are written once into a temporary home directory:
//   normal      messages from 1 000 senders with subjects that repeat, half
//               of them replies ("Re: ..."), dates over two years, some
//               unread, urgent or coloured;
//   no dates    the same without a date (every date key ties);
//   one sender  the same from a single sender.
// DM_BENCH_MESSAGES (default 1000000) sets the size of the folders.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "bench_setup.h"
#include "parse/message_summary.h"
#include "platform/coding.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/folder_sort.h"
#include "store/folder_table.h"
#include "store/summary.h"
#include "ui/folders/folder_commands.h"
#include "ui/folders/folder_list_model.h"
#include "ui/folders/folder_window.h"
#include "ui/frame/frame_window.h"
#include "ui/kit/commands.h"
#include "ui/kit/messages.h"
#include "ui/kit/qt_host.h"

namespace {

using dm::bench::env_size;
const std::size_t message_count = env_size("DM_BENCH_MESSAGES", 1000000);

enum folder_kind_ { normal = 0, no_dates = 1, one_sender = 2 };
const char* const folder_names[] = {"normal", "no dates", "one sender"};

// A folder of message_count messages, written as the program stores one.
std::string write_folder(const std::string& dir, int kind) {
    std::mt19937 rng(2026);
    const char* words[] = {"budget", "meeting", "lunch", "report", "invoice", "holiday", "minutes", "draft",
                           "schedule", "review", "caf\xe9", "update"};
    std::string dmm = dm::path_join(dir, "BIG" + std::to_string(kind) + ".DMM");
    dm::folder_header h;
    h.title = "Benchmark folder";
    std::array<std::uint8_t, dm::folder_header_size> head{};
    encode(h, head);
    std::string text(reinterpret_cast<const char*>(head.data()), head.size());
    std::string index;
    index.reserve(message_count * dm::summary_size);
    for (std::size_t i = 0; i < message_count; ++i) {
        dm::message_summary s;
        s.flags = dm::flag_read;
        if (rng() % 10 == 0) s.flags &= ~dm::flag_read;
        if (rng() % 50 == 0) s.flags |= dm::flag_urgent;
        s.offset = static_cast<std::uint32_t>(text.size());
        s.index = static_cast<std::uint16_t>(i);
        s.file_name.assign("M" + std::to_string(i) + ".CNR");
        const unsigned sender = rng() % 1000;
        s.sender.assign("Sender " + std::to_string(kind == one_sender ? 1 : sender) + " <s@example.org>");
        std::string subject = std::string(rng() % 2 ? "Re: " : "") + words[rng() % 12] + " " +
                              words[rng() % 12] + " " + std::to_string(rng() % 500);
        s.subject.assign(subject);
        const auto date = static_cast<std::int32_t>(rng() % (2 * 365 * 86400));
        if (kind != no_dates) {
            s.date_text.assign(" 3 Feb 26 10:00");
            s.date_value = date;
        }
        s.colour = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 15 : 0);
        std::string body = "From: x\nSubject: " + subject + "\n\nText.\n";
        s.size = static_cast<std::uint32_t>(body.size() + 1);
        text += body;
        text += '\x1a';
        std::array<std::uint8_t, dm::summary_size> rec{};
        encode(s, rec);
        index.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    dm::bench::require(dm::write_file_atomic(dmm, text), "write_file_atomic");
    dm::bench::require(dm::write_file_atomic(dm::index_path_of(dmm), index), "write_file_atomic");
    return dmm;
}

struct workload {
    std::string home;
    std::array<std::string, 3> folders;
};

workload& data() {
    static workload w = [] {
        workload x;
        char tmpl[] = "/tmp/dmbench.XXXXXX";
        x.home = ::mkdtemp(tmpl);
        dm::identity().home_dir = x.home;
        dm::identity().newmail_dir = x.home;
        for (int k = 0; k < 3; ++k) x.folders[static_cast<std::size_t>(k)] = write_folder(x.home, k);
        return x;
    }();
    return w;
}
const std::string& folder(const benchmark::State& state) {
    return data().folders[static_cast<std::size_t>(state.range(0))];
}

// The floor: read the index in one go and radix-sort a key per message
// (its date above its position, least significant byte first).
void BM_floor(benchmark::State& state) {
    const std::string dmi = dm::index_path_of(folder(state));
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> keys, other;
    for (auto _ : state) {
        int fd = ::open(dmi.c_str(), O_RDONLY);
        bytes.resize(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)));
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
        const std::size_t n = got / dm::summary_size;
        keys.resize(n);
        other.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::span<const std::uint8_t> r(bytes.data() + i * dm::summary_size, dm::summary_size);
            const std::uint32_t date = dm::get_u32le(r, 110) ^ 0x80000000u;
            keys[i] = std::uint64_t{date} << 32 | i;
        }
        for (int shift = 32; shift < 64; shift += 8) {
            std::size_t count[257] = {};
            for (std::uint64_t k : keys) ++count[((k >> shift) & 255) + 1];
            for (int d = 1; d <= 256; ++d) count[d] += count[d - 1];
            for (std::uint64_t k : keys) other[count[(k >> shift) & 255]++] = k;
            keys.swap(other);
        }
        benchmark::DoNotOptimize(keys.data());
    }
}

void BM_load_list(benchmark::State& state) {
    for (auto _ : state) {
        int f = dm::open_folder(folder(state));
        auto& list = dm::load_folder_list(f);
        benchmark::DoNotOptimize(list.data());
        dm::release_folder(f);
    }
}

void close_window(dm::ui::FolderWindow* w) {
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(p)) {
            sub->close();
            break;
        }
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Opening the window from its folder's path, as the folder manager does,
// until the main window has painted it.
void BM_open_window(benchmark::State& state) {
    dm::settings().folder_display = 0;
    for (auto _ : state) {
        dm::ui::handle h = dm::ui::open_folder_window(folder(state));
        auto* w = dm::ui::folder_window_of(h);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w->model()->rowCount());
        state.PauseTiming();
        close_window(w);
        state.ResumeTiming();
    }
}

// The Sort menu's command for an order, on a window whose list is in the
// order of the folder's index at the start of every iteration.
void BM_sort(benchmark::State& state) {
    const int order = static_cast<int>(state.range(1));
    dm::settings().folder_display = order == 0 ? 1 : 0;
    auto* w = dm::ui::folder_window_of(dm::ui::open_folder_window(folder(state)));
    QApplication::processEvents();
    std::vector<dm::message_summary>* list = dm::folder_window_list(w->folder());
    int f_index = dm::open_folder(folder(state));
    const std::vector<dm::message_summary> in_index_order = dm::load_folder_list(f_index);
    dm::release_folder(f_index);
    for (auto _ : state) {
        state.PauseTiming();
        *list = in_index_order;
        state.ResumeTiming();
        dm::ui::send_message(w->window(), dm::ui::msg_command, static_cast<dm::ui::wparam>(dm::ui::cmd_sort_first + order));
        QApplication::processEvents();
    }
    close_window(w);
}

// The sort of the list alone, without the window's redrawing.
void BM_sort_core(benchmark::State& state) {
    int f_index = dm::open_folder(folder(state));
    const std::vector<dm::message_summary> in_index_order = dm::load_folder_list(f_index);
    dm::release_folder(f_index);
    std::vector<dm::message_summary> l;
    for (auto _ : state) {
        state.PauseTiming();
        l = in_index_order;
        state.ResumeTiming();
        dm::sort_summaries(l, static_cast<int>(state.range(1)), false);
    }
    dm::release_sort_buffers();
}

// Keeps each benchmark's CPU time per iteration (the median when the run
// is repeated) for the ratios printed at the end: CPU time, so that other
// work on a shared machine does not count.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            // Named by function and arguments only: the warm-up setting
            // is part of the full name.
            const std::string name =
                r.run_name.function_name + (r.run_name.args.empty() ? "" : "/" + r.run_name.args);
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median") times[name] = r.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};

void folders_and_orders(benchmark::internal::Benchmark* b) {
    for (int k = 0; k < 3; ++k)
        for (int order = 0; order < dm::sort_order_count; ++order) b->Args({k, order});
}

}  // namespace

// Each runs a while untimed first: the first open of a folder also reads
// its files into the page cache, and the floor reads them from there.
constexpr double warm_up_seconds = 0.3;
BENCHMARK(BM_floor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinWarmUpTime(warm_up_seconds);
BENCHMARK(BM_load_list)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinWarmUpTime(warm_up_seconds);
BENCHMARK(BM_open_window)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->MinWarmUpTime(warm_up_seconds);
BENCHMARK(BM_sort)->Apply(folders_and_orders)->Unit(benchmark::kMillisecond)->MinWarmUpTime(warm_up_seconds);
BENCHMARK(BM_sort_core)->Apply(folders_and_orders)->Unit(benchmark::kMillisecond)->MinWarmUpTime(warm_up_seconds);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dm::ui::QtHost host;
    data();  // write the folders before timing anything
    dm::ui::FrameWindow* frame = new dm::ui::FrameWindow;
    frame->resize(1024, 768);
    frame->show();
    QApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    static const char* names[] = {"date", "reverse date", "subject/reverse date", "sender", "subject/date", "colour"};
    auto& t = reporter.times;
    for (int k = 0; k < 3; ++k) {
        const std::string arg = "/" + std::to_string(k);
        if (!t.count("BM_floor" + arg)) continue;
        double base = t["BM_floor" + arg];
        std::printf("\n%s folder: %-22s %8s   (time / the floor for %zu messages, %.1f ms)\n", folder_names[k], "",
                    "ratio", message_count, base);
        if (t.count("BM_load_list" + arg)) std::printf("%-34s %8.2f\n", "load the list", t["BM_load_list" + arg] / base);
        if (t.count("BM_open_window" + arg))
            std::printf("%-34s %8.2f\n", "open the folder window", t["BM_open_window" + arg] / base);
        std::printf("%-34s %8s %10s\n", "", "command", "sort alone");
        for (int order = 0; order < 6; ++order) {
            std::string key = "BM_sort" + arg + "/" + std::to_string(order),
                        core = "BM_sort_core" + arg + "/" + std::to_string(order);
            if (!t.count(key) && !t.count(core)) continue;
            std::printf("sort by %-26s %8.2f %10.2f\n", names[order], t.count(key) ? t[key] / base : 0.0,
                        t.count(core) ? t[core] / base : 0.0);
        }
    }
    delete frame;
    for (const auto& name : dm::list_directory(data().home)) ::unlink(dm::path_join(data().home, name).c_str());
    ::rmdir(data().home.c_str());
    benchmark::Shutdown();
    return 0;
}
