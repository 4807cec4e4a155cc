// Speed of a folder window over a folder of 100 000 messages (offscreen):
// opening the window, and sorting its list by each of the six orders as
// the Sort menu does (and the sort of the list alone), each as a ratio to
// loading the folder's list alone (opening the folder and reading its
// index), measured in the same run.
//
// The folder is written once into a temporary home directory: messages
// from 1 000 senders with subjects that repeat, half of them replies
// ("Re: ..."), dates over two years, some unread, urgent or coloured.
// DM_BENCH_MESSAGES (default 100000) sets the size of the folder.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "parse/message_summary.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/settings.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/summary.h"
#include "ui/kit/commands.h"
#include "ui/folders/folder_list_model.h"
#include "store/folder_sort.h"
#include "ui/folders/folder_window.h"
#include "ui/kit/messages.h"

namespace {

std::size_t env_size(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}
const std::size_t message_count = env_size("DM_BENCH_MESSAGES", 100000);

struct workload {
    std::string home;
    std::string folder;
};

// A folder of message_count messages, written as the program stores one.
std::string write_folder(const std::string& dir) {
    std::mt19937 rng(2026);
    const char* words[] = {"budget", "meeting", "lunch", "report", "invoice", "holiday", "minutes", "draft",
                           "schedule", "review", "caf\xe9", "update"};
    std::string dmm = dm::path_join(dir, "BIG.DMM");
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
        s.sender.assign("Sender " + std::to_string(rng() % 1000) + " <s@example.org>");
        std::string subject = std::string(rng() % 2 ? "Re: " : "") + words[rng() % 12] + " " +
                              words[rng() % 12] + " " + std::to_string(rng() % 500);
        s.subject.assign(subject);
        s.date_text.assign(" 3 Feb 26 10:00");
        s.date_value = static_cast<std::int32_t>(rng() % (2 * 365 * 86400));
        s.colour = static_cast<std::uint8_t>(rng() % 4 == 0 ? rng() % 15 : 0);
        std::string body = "From: x\nSubject: " + subject + "\n\nText.\n";
        s.size = static_cast<std::uint32_t>(body.size() + 1);
        text += body;
        text += '\x1a';
        std::array<std::uint8_t, dm::summary_size> rec{};
        encode(s, rec);
        index.append(reinterpret_cast<const char*>(rec.data()), rec.size());
    }
    dm::write_file_atomic(dmm, text);
    dm::write_file_atomic(dm::index_path_of(dmm), index);
    return dmm;
}

workload& data() {
    static workload w = [] {
        workload x;
        char tmpl[] = "/tmp/dmbench.XXXXXX";
        x.home = ::mkdtemp(tmpl);
        dm::identity().home_dir = x.home;
        dm::identity().newmail_dir = x.home;
        x.folder = write_folder(x.home);
        return x;
    }();
    return w;
}

void BM_load_list(benchmark::State& state) {
    for (auto _ : state) {
        int f = dm::open_folder(data().folder);
        auto& list = dm::load_folder_list(f);
        benchmark::DoNotOptimize(list.data());
        dm::release_folder(f);
    }
}

void BM_open_window(benchmark::State& state) {
    dm::settings().folder_display = 0;
    for (auto _ : state) {
        auto* w = new dm::ui::FolderWindow(data().folder);
        benchmark::DoNotOptimize(w->model()->rowCount());
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
}

// The Sort menu's command for an order, on a window whose list is in the
// order of the folder's index at the start of every iteration.
void BM_sort(benchmark::State& state) {
    const int order = static_cast<int>(state.range(0));
    dm::settings().folder_display = order == 0 ? 1 : 0;
    auto* w = new dm::ui::FolderWindow(data().folder);
    dm::folder_record* f = dm::folder_at(w->folder());
    int f_index = dm::open_folder(data().folder);
    const std::vector<dm::message_summary> in_index_order = dm::load_folder_list(f_index);
    dm::release_folder(f_index);
    for (auto _ : state) {
        state.PauseTiming();
        f->list = in_index_order;
        state.ResumeTiming();
        dm::ui::send_message(w->window(), dm::ui::msg_command, static_cast<dm::ui::wparam>(dm::ui::cmd_sort_first + order));
    }
    delete w;
}

// The sort of the list alone, without the window's redrawing.
void BM_sort_core(benchmark::State& state) {
    int f_index = dm::open_folder(data().folder);
    const std::vector<dm::message_summary> in_index_order = dm::load_folder_list(f_index);
    dm::release_folder(f_index);
    std::vector<dm::message_summary> l;
    for (auto _ : state) {
        state.PauseTiming();
        l = in_index_order;
        state.ResumeTiming();
        dm::sort_summaries(l, static_cast<int>(state.range(0)), false);
    }
}

// Keeps each benchmark's time per iteration (the median when the run is
// repeated) for the ratios printed at the end.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                times[r.run_name.str()] = r.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

BENCHMARK(BM_load_list)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_open_window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_core)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dm::silent_host host;
    dm::install_host(&host);
    benchmark::Initialize(&argc, argv);
    data();  // write the folder before timing anything
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    static const char* names[] = {"date", "reverse date", "subject/reverse date", "sender", "subject/date", "colour"};
    auto& t = reporter.times;
    if (t.count("BM_load_list")) {
        double base = t["BM_load_list"];
        std::printf("\n%-34s %8s   (time / loading the list of %zu messages, %.1f ms)\n", "", "ratio", message_count,
                    base);
        if (t.count("BM_open_window")) std::printf("%-34s %8.2f\n", "open the folder window", t["BM_open_window"] / base);
        std::printf("%-34s %8s %10s\n", "", "command", "sort alone");
        for (int order = 0; order < 6; ++order) {
            std::string key = "BM_sort/" + std::to_string(order), core = "BM_sort_core/" + std::to_string(order);
            if (!t.count(key)) continue;
            std::printf("sort by %-26s %8.2f %10.2f\n", names[order], t[key] / base,
                        t.count(core) ? t[core] / base : 0.0);
        }
    }
    for (const auto& name : dm::list_directory(data().home)) ::unlink(dm::path_join(data().home, name).c_str());
    ::rmdir(data().home.c_str());
    dm::install_host(nullptr);
    benchmark::Shutdown();
    return 0;
}
