// Opening a message editor on a 5 MB draft, timed from reading the draft
// file (load_draft) to the first paint of the editor's message text
// (offscreen), as a ratio to reading the same file and building a text
// document of its bytes, measured in the same run. The draft holds 5 MB of
// lines of words.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QTextDocument>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>

#include "compose/draft.h"
#include "platform/fs.h"
#include "platform/safe_file.h"
#include "startup/identity.h"
#include "startup/resource_file.h"
#include "startup/settings.h"
#include "ui/editor/editor_message_text.h"
#include "ui/editor/editor_open.h"
#include "ui/kit/ansi_text.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string text_of_size(std::size_t bytes) {
    static const char* words[] = {"the", "draft", "grew", "longer", "every", "week", "and", "nobody", "sent",
                                  "it", "to", "anyone", "at", "all", "yet"};
    std::mt19937 rng(5);
    std::string out;
    out.reserve(bytes + 100);
    while (out.size() < bytes) {
        std::size_t n = 6 + rng() % 8;
        for (std::size_t w = 0; w < n; ++w) {
            if (w) out += ' ';
            out += words[rng() % 15];
        }
        out += '\n';
    }
    return out;
}

struct workload {
    std::string dir, draft;
};

workload& work() {
    static workload w;
    if (!w.dir.empty()) return w;
    char tmpl[] = "/tmp/bench_editor.XXXXXX";
    w.dir = ::mkdtemp(tmpl);
    dm::identity().home_dir = w.dir;
    dm::identity().newmail_dir = w.dir;
    dm::outgoing_record r;
    r.to = "bob";
    r.subject = "A long draft";
    r.has_body = true;
    r.body = text_of_size(5u << 20);
    w.draft = dm::save_new_draft(r, "A long draft", false).value_or("");
    return w;
}

double seconds(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Reading the file and building a plain-text document of it.
double read_and_build(const std::string& file) {
    auto start = clock_type::now();
    auto bytes = dm::read_file(file);
    QTextDocument doc;
    doc.setDocumentLayout(new QPlainTextDocumentLayout(&doc));
    doc.setPlainText(dm::ui::from_ansi(*bytes));
    double t = seconds(start);
    benchmark::DoNotOptimize(doc.blockCount());
    return t;
}

// load_draft and open_editor until the message text has painted once.
double open_until_painted(const std::string& file) {
    bool painted = false;
    auto start = clock_type::now();
    auto draft = dm::load_draft(file);
    if (!draft) return 0;
    dm::ui::EditorWindow* e = dm::ui::editor_of(dm::ui::open_editor(draft->record, {file, false}));
    if (!e) return 0;
    e->text()->painted = [&] { painted = true; };
    while (!painted) QApplication::processEvents(QEventLoop::AllEvents, 5);
    double t = seconds(start);
    e->text()->painted = nullptr;
    delete e;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return t;
}

void BM_editor_open_5MB_draft(benchmark::State& state) {
    const std::string& file = work().draft;
    if (file.empty()) {
        state.SkipWithError("the draft could not be written");
        return;
    }
    open_until_painted(file);  // warm the cache and the fonts
    double op_total = 0, base_total = 0;
    std::error_code ec;
    for (auto _ : state) {
        double base = read_and_build(file);
        double op = open_until_painted(file);
        op_total += op;
        base_total += base;
        state.SetIterationTime(op);
    }
    state.counters["ratio"] = op_total / base_total;
    state.counters["baseline_ms"] = 1000 * base_total / double(state.iterations());
    state.counters["draft_MB"] = static_cast<double>(std::filesystem::file_size(file, ec)) / (1 << 20);
}

BENCHMARK(BM_editor_open_5MB_draft)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    dm::program().program_dir = dm::executable_directory();
    dm::open_resources(dm::program().program_dir, "");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(work().dir, ec);
    return 0;
}
