// What the benchmarks share for their set-up.
//
// Failures: a set-up step that fails ends the run: its figures would
// measure nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace dm::bench {

inline void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "benchmark set-up failed: %s\n", what);
    std::abort();
}

// The number in environment variable name, or fallback when it is unset
// or empty: lets a run scale a workload without rebuilding.
inline std::size_t env_size(const char* name, std::size_t fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : fallback;
}

// n bytes of seeded noise (the same for the same seed); a tail shorter
// than eight bytes stays zero.
inline std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        std::uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

}  // namespace dm::bench
