// What the benchmarks share for their set-up.
//
// Failures: a set-up step that fails ends the run: its figures would
// measure nothing.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace dm::bench {

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
}

}  // namespace dm::bench
