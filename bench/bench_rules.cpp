// Speed of the rule engine: applying 20 rules (header-field rules,
// expressions on headers and on bodies; a few match and colour or expire
// their message) to every message of a folder of 100 000 messages, as a
// ratio to reading the same messages' headers and bodies once, line by
// line, through the same message streams (goal: within 3 times). The
// rules run as a folder window's "apply rule set" runs them: over the
// whole list at once, with their status changes stored together.
//
// DM_BENCH_RULES_MESSAGES (default 100000) makes the folder smaller for a
// quick run; DM_BENCH_DIR chooses where it is made (default: the
// temporary directory).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_setup.h"
#include "parse/header.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "rules/rule_engine.h"
#include "startup/identity.h"
#include "store/folder_appender.h"
#include "store/folder_file.h"
#include "store/folder_table.h"
#include "store/message_stream.h"
#include "store/store_context.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct workload {
    std::string dir, folder;
    std::size_t messages = 0;
};

std::string message_text(std::size_t i) {
    std::string m = "From: Person " + std::to_string(i % 97) + " <p" + std::to_string(i % 97) + "@example.com>\n";
    m += "To: team@example.org,\n  another@example.org\n";
    m += "Subject: " + std::string(i % 50 == 0 ? "URGENT " : "") + "report number " + std::to_string(i) + "\n";
    m += "Date: Tue, 3 Feb 2026 10:00:00 +0100\nMessage-ID: <" + std::to_string(i) + "@example.com>\n\n";
    for (int l = 0; l < 30; ++l)
        m += "Line " + std::to_string(l) + " of the body of a message that says something quite ordinary.\n";
    if (i % 40 == 0) m += "To unsubscribe write to the list owner.\n";
    return m;
}

const workload& work() {
    static workload w = [] {
        workload w;
        const char* n = std::getenv("DM_BENCH_RULES_MESSAGES");
        w.messages = n && *n ? std::strtoul(n, nullptr, 10) : 100000;
        const char* base = std::getenv("DM_BENCH_DIR");
        w.dir = (base && *base ? std::string(base) : std::filesystem::temp_directory_path().string()) +
                "/dm_bench_rules_" + std::to_string(::getpid());
        std::filesystem::create_directories(w.dir);
        dm::identity().home_dir = w.dir;
        w.folder = w.dir + "/BIG.DMM";
        dm::bench::require(dm::create_folder(w.folder, "Big"), "create_folder");
        dm::folder_appender out;
        dm::bench::require(out.open(w.folder), "open");
        for (std::size_t i = 0; i < w.messages; ++i) {
            dm::message_summary s;
            s.sender.assign("p@example.com");
            s.subject.assign("report");
            dm::bench::require(out.append(message_text(i), s), "append");
        }
        dm::bench::require(out.commit(), "commit");
        // The exit handler runs after this static is destroyed, so it keeps
        // a copy of the directory's name that outlives it.
        static const std::string* made = new std::string(w.dir);
        std::atexit([] { std::filesystem::remove_all(*made); });
        return w;
    }();
    return w;
}

std::vector<dm::rule_record> twenty_rules() {
    using namespace dm;
    std::vector<rule_record> r = {
        make_rule(rule_subject, action_colour, "URGENT", "4"),
        make_rule(rule_in_body, action_expire, "*UNSUBSCRIBE*"),
        make_rule(rule_from, action_copy, "^nobody@example.com", "NONE"),
        make_rule(rule_to | rule_cc, action_copy, "BOSS@", "NONE"),
        make_rule(rule_in_headers, action_copy, "X-SPAM-FLAG: YES*", "NONE"),
    };
    for (int i = 0; r.size() < 19; ++i) {
        r.push_back(make_rule(i % 2 ? rule_subject : rule_from, action_copy, "KEYWORD" + std::to_string(i), "NONE"));
    }
    r.push_back(make_rule(rule_anywhere, action_copy, "*[0-9]+ LOTTERY*", "NONE"));
    r.push_back(end_of_list_marker());
    return r;
}

double read_all_once(int folder, std::vector<dm::message_summary>& list) {
    auto t0 = clock_type::now();
    std::string line;
    std::size_t bytes = 0;
    for (const auto& s : list) {
        int stream = dm::open_message(s, folder);
        if (!stream) continue;
        dm::text_source* in = dm::stream_source(stream);
        for (bool more = true; more;) {
            more = dm::read_header_line(*in, line, 1040) >= 0;
            bytes += line.size();
            if (line.empty()) break;
        }
        while (dm::read_line(stream, line, 1040)) bytes += line.size();
        dm::close_message(stream);
    }
    benchmark::DoNotOptimize(bytes);
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

void BM_apply_20_rules(benchmark::State& state) {
    static dm::silent_host host;
    static bool installed = (dm::install_host(&host), true);
    (void)installed;
    const workload& w = work();
    dm::store_scope scope;
    dm::identity().home_dir = w.dir;
    int folder = dm::open_folder(w.folder);
    std::vector<dm::message_summary> list = dm::load_folder_list(folder);
    double base_total = 0, op_total = 0;
    for (auto _ : state) {
        base_total += read_all_once(folder, list);
        auto rules = twenty_rules();
        auto t0 = clock_type::now();
        (void)dm::apply_rule_list(list, folder, rules, dm::rule_mode::plain);
        double op = std::chrono::duration<double>(clock_type::now() - t0).count();
        op_total += op;
        state.SetIterationTime(op);
    }
    dm::release_folder(folder);
    state.counters["ratio"] = op_total / base_total;
    state.counters["baseline_s"] = base_total / double(state.iterations());
    state.counters["messages"] = static_cast<double>(w.messages);
}

}  // namespace

BENCHMARK(BM_apply_20_rules)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
