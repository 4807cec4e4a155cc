// Opening a reader window, timed from reader_open to the first paint of
// its list or line pane (offscreen), as a ratio to decoding the same
// message the way "dmtool decode" does it (reading the message file,
// mime_parse_tree, mime_decode_body into a file), measured in the same run:
//
//   attachment: a 5 MB message, a text part and a 4 MB base64 attachment
//               (the multipart reader; the baseline decodes the attachment)
//   long_text:  a message of 20 000 lines of text (the plain reader; the
//               baseline decodes its body)
//
// Both messages wait in the new-mail folder of a mailbox made for the run;
// they are opened once before the timing, so that they are read (a first
// opening also saves the message's new status).
// The MIME headers come before Qt's, whose "emit" keyword they would meet.
#include "bench_setup.h"
#include "mime/mime_body.h"
#include "mime/mime_part.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "store/folder_table.h"
#include "store/message_ops.h"
#include "ui/readers/part_reader.h"
#include "ui/readers/reader_open.h"
#include "ui/readers/reader_view.h"
#include "ui/readers/reader_window.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string base64_lines(std::size_t raw_bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(7);
    std::string out;
    out.reserve(raw_bytes * 4 / 3 + raw_bytes / 38);
    std::size_t groups = raw_bytes / 3;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint32_t v = rng() & 0xFFFFFF;
        for (int k = 3; k >= 0; --k) out += alphabet[(v >> (6 * k)) & 63];
        if ((g + 1) % 19 == 0) out += "\r\n";
    }
    out += "\r\n";
    return out;
}

std::string text_lines(std::size_t lines) {
    static const char* words[] = {"the", "message", "arrived", "late", "on", "Tuesday", "and", "was", "read",
                                  "twice", "by", "everyone", "in", "the", "office"};
    std::mt19937 rng(11);
    std::string out;
    for (std::size_t i = 0; i < lines; ++i) {
        std::size_t n = 6 + rng() % 8;
        for (std::size_t w = 0; w < n; ++w) {
            if (w) out += ' ';
            out += words[rng() % 15];
        }
        out += "\r\n";
    }
    return out;
}

struct workload {
    std::string dir;
    int folder = 0;
    std::string attachment_file, text_file;
    dm::message_summary attachment;
};

workload& work() {
    static workload w;
    if (w.folder) return w;
    char tmpl[] = "/tmp/bench_reader.XXXXXX";
    w.dir = ::mkdtemp(tmpl);
    dm::identity().home_dir = w.dir + "/home";
    dm::identity().newmail_dir = w.dir + "/newmail";
    dm::bench::require(dm::make_directories(dm::identity().home_dir), "make_directories");
    dm::bench::require(dm::make_directories(dm::identity().newmail_dir), "make_directories");
    dm::bench::require(dm::ensure_main_folder(), "ensure_main_folder");

    std::string header = "From: Ann Example <ann@example.org>\r\nTo: Bob <bob@example.org>\r\n"
                         "Date: Mon, 4 Mar 2024 10:00:00 +0000\r\nMIME-Version: 1.0\r\n";
    std::string big = header + "Subject: The pictures\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n"
                               "Content-Type: text/plain; charset=us-ascii\r\n\r\n" +
                      text_lines(14000) +
                      "--b\r\nContent-Type: application/octet-stream; name=\"photos.tar\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n\r\n" +
                      base64_lines(3u << 20) + "--b--\r\n";
    std::string text = header + "Subject: The minutes\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\n" +
                       text_lines(20000);
    w.attachment_file = dm::path_join(dm::identity().newmail_dir, "BIG.CNM");
    w.text_file = dm::path_join(dm::identity().newmail_dir, "TEXT.CNM");
    dm::bench::require(dm::write_new_file(w.attachment_file, big), "write_new_file");
    dm::bench::require(dm::write_new_file(w.text_file, text), "write_new_file");

    w.folder = dm::open_folder("");
    auto& list = dm::load_folder_list(w.folder, 0);
    for (auto& s : list)
        if (s.file_name.view() == "BIG.CNM") w.attachment = s;
    return w;
}

double seconds(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// What "dmtool decode MESSAGE N OUT" does, into /dev/null.
double decode_like_dmtool(const std::string& file, int part_index) {
    auto start = clock_type::now();
    auto bytes = dm::read_file(file);
    dm::memory_source msg(*bytes);
    dm::mime_part top;
    dm::mime_parse_tree(msg, top);
    const dm::mime_part& part = top.parts.empty() ? top : top.parts[static_cast<std::size_t>(part_index)];
    int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    {
        dm::body_options options;
        options.convert_charset = false;
        dm::file_sink out(fd);
        dm::mime_decode_body(msg, part, out, options);
        out.flush();
    }
    ::close(fd);
    return seconds(start);
}

// reader_open until the reader's list or line pane has painted once.
double open_until_painted(const dm::message_summary& s, int folder) {
    bool painted = false;
    auto start = clock_type::now();
    dm::ui::handle h = dm::ui::reader_open(s, folder);
    dm::ui::ReaderWindow* r = dm::ui::reader_of(h);
    if (!r) return 0;
    if (r->line_pane()) r->line_pane()->painted = [&] { painted = true; };
    if (r->part_list()) r->part_list()->painted = [&] { painted = true; };
    while (!painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    double t = seconds(start);
    r->close_reader();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

// The folder's entry for a message file (read once it was opened).
const dm::message_summary& entry(const std::string& file) {
    for (const auto& s : dm::folder_at(work().folder)->list)
        if (s.file_name.view() == dm::file_name_part(file)) return s;
    return work().attachment;
}

void run(benchmark::State& state, const std::string& file, int part) {
    auto& w = work();
    open_until_painted(entry(file), w.folder);  // warm the cache and the fonts; the message becomes read
    const dm::message_summary s = entry(file);
    double op_total = 0, base_total = 0;
    for (auto _ : state) {
        double base = decode_like_dmtool(file, part);
        double op = open_until_painted(s, w.folder);
        op_total += op;
        base_total += base;
        state.SetIterationTime(op);
    }
    state.counters["ratio"] = op_total / base_total;
    state.counters["baseline_ms"] = 1000 * base_total / double(state.iterations());
    state.counters["message_MB"] = static_cast<double>(s.size) / (1 << 20);
}

void BM_reader_first_paint_attachment(benchmark::State& state) { run(state, work().attachment_file, 1); }
void BM_reader_first_paint_long_text(benchmark::State& state) { run(state, work().text_file, 0); }

BENCHMARK(BM_reader_first_paint_attachment)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_reader_first_paint_long_text)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dm::program().program_dir = dm::executable_directory();
    dm::open_resources(dm::program().program_dir, "");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& w = work();
    dm::release_folder(w.folder);
    std::error_code ec;
    std::filesystem::remove_all(w.dir, ec);
    return 0;
}
