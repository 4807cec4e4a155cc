// Speed of the address books, each figure as a ratio to a baseline taken
// in the same run:
//
//   open        loading a book of 65 536 entries (the most its 16-bit
//               index can number) as its window does (header and name
//               index, checked against the entries file), against a raw
//               read of the book's entries file (goal: within 2 times);
//               ratio_to_index compares with a raw read of the index alone
//   lookup/N    alias lookup (binary search of the name index) in an index
//               of N = 10 000, 100 000 and 1 000 000 names, against the same
//               at 10 000: O(log n) keeps the ratio near log N / log 10 000
//   complete/N  the name-prefix range that completion reads, the same way
//   alias       resolve_alias through the books in memory (a 65 536-entry
//               book in the home directory), against one read_entry
//
// DM_BENCH_DIR chooses where the book is made (default: the temporary
// directory).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "addressing/address_book.h"
#include "addressing/book_lookup.h"
#include "platform/fs.h"
#include "platform/host.h"
#include "platform/safe_file.h"
#include "startup/identity.h"

namespace {

using clock_type = std::chrono::steady_clock;

std::string random_name(std::mt19937& rng) {
    static const char* first[] = {"Ann", "Bob", "Cyril", "Dana", "Eve", "Frank", "Gita", "Hal", "Ines", "Jon"};
    std::string n = first[rng() % 10];
    n += ' ';
    for (int i = 0; i < 8; ++i) n += static_cast<char>('a' + rng() % 26);
    n[n.size() - 8] = static_cast<char>('A' + rng() % 26);
    return n;
}

std::vector<dm::index_record> sorted_index(std::size_t n) {
    std::mt19937 rng(7);
    std::vector<dm::index_record> index(n);
    for (std::size_t i = 0; i < n; ++i) {
        index[i].name = random_name(rng);
        index[i].key = index[i].name.substr(0, 3);
        index[i].entry_number = static_cast<std::uint32_t>(i);
    }
    std::sort(index.begin(), index.end(),
              [](const dm::index_record& a, const dm::index_record& b) { return dm::book_compare(a.name, b.name) < 0; });
    return index;
}

struct book_workload {
    std::string dir, path;
    std::vector<std::string> names;
};

const book_workload& book() {
    static book_workload w = [] {
        book_workload b;
        const char* base = std::getenv("DM_BENCH_DIR");
        b.dir = (std::filesystem::path(base ? base : std::filesystem::temp_directory_path().string()) /
                 "dm-bench-addressing")
                    .string();
        std::filesystem::remove_all(b.dir);
        std::filesystem::create_directories(b.dir);
        b.path = b.dir + "/BIG.DMR";
        dm::create_book(b.path, "Everybody");
        std::mt19937 rng(11);
        std::vector<dm::book_entry> entries(dm::book_max_entries);
        for (auto& e : entries) {
            e.name = random_name(rng);
            e.key = e.name.substr(0, 3);
            e.email = e.name.substr(0, 3) + std::to_string(rng() % 100000) + "@example.org";
            e.phone = "0113 496 " + std::to_string(rng() % 10000);
            b.names.push_back(e.name);
        }
        dm::append_entries(b.path, entries);
        return b;
    }();
    return w;
}

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void BM_open(benchmark::State& state) {
    const book_workload& b = book();
    double op_total = 0, base_total = 0, index_total = 0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        auto raw = dm::read_file(b.path);
        benchmark::DoNotOptimize(raw);
        base_total += seconds_since(t0);
        t0 = clock_type::now();
        auto index = dm::read_file(dm::name_index_path(b.path));
        benchmark::DoNotOptimize(index);
        index_total += seconds_since(t0);
        t0 = clock_type::now();
        auto view = dm::load_book(b.path);
        benchmark::DoNotOptimize(view);
        double op = seconds_since(t0);
        op_total += op;
        state.SetIterationTime(op);
        if (!view || view->index.size() != dm::book_max_entries) state.SkipWithError("the book did not load");
    }
    state.counters["ratio"] = op_total / base_total;
    state.counters["ratio_to_index"] = op_total / index_total;
    state.counters["entries"] = static_cast<double>(dm::book_max_entries);
}
BENCHMARK(BM_open)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

double per_lookup(const std::vector<dm::index_record>& index, bool prefix, int rounds) {
    std::mt19937 rng(3);
    auto t0 = clock_type::now();
    std::size_t found = 0;
    for (int i = 0; i < rounds; ++i) {
        const std::string& name = index[rng() % index.size()].name;
        if (prefix) found += dm::prefix_range(index, std::string_view(name).substr(0, 5)).second;
        else found += dm::find_in_index(index, name).has_value();
    }
    benchmark::DoNotOptimize(found);
    return seconds_since(t0) / rounds;
}

void scaling(benchmark::State& state, bool prefix) {
    static const auto small = sorted_index(10000);
    const auto index = sorted_index(static_cast<std::size_t>(state.range(0)));
    constexpr int rounds = 200000;
    double op = 0, base = 0;
    for (auto _ : state) {
        base += per_lookup(small, prefix, rounds);
        double t = per_lookup(index, prefix, rounds);
        op += t;
        state.SetIterationTime(t * rounds);
    }
    state.counters["ns_per_lookup"] = op / state.iterations() * 1e9;
    state.counters["ratio_to_10k"] = op / base;
}
void BM_lookup(benchmark::State& state) { scaling(state, false); }
void BM_complete(benchmark::State& state) { scaling(state, true); }
BENCHMARK(BM_lookup)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(3);
BENCHMARK(BM_complete)->Arg(10000)->Arg(100000)->Arg(1000000)->UseManualTime()->Iterations(3);

void BM_alias(benchmark::State& state) {
    const book_workload& b = book();
    dm::identity().home_dir = b.dir;
    dm::program().program_dir = b.dir;
    dm::forget_books();
    dm::resolve_alias(b.names[0], true);  // the book comes into memory once
    std::mt19937 rng(5);
    double op = 0, base = 0;
    for (auto _ : state) {
        const std::string& name = b.names[rng() % b.names.size()];
        auto t0 = clock_type::now();
        dm::book_entry e;
        dm::read_entry(b.path, 7, e);
        base += seconds_since(t0);
        t0 = clock_type::now();
        std::string a = dm::resolve_alias(name, true);
        double t = seconds_since(t0);
        op += t;
        state.SetIterationTime(t);
        if (a.empty()) state.SkipWithError("an alias was not found");
    }
    state.counters["ratio_to_read_entry"] = op / base;
}
BENCHMARK(BM_alias)->UseManualTime()->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    dm::silent_host quiet;
    dm::install_host(&quiet);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::filesystem::remove_all(book().dir);
    return 0;
}
