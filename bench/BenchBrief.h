#pragma once
// KAVRO_BENCH_BRIEF set (the test suite sets it): every benchmark runs once, on its smallest stretch of
// work, so that one that fails its own checks fails the suite without costing it minutes.
#include <cstdint>
#include <cstdlib>

namespace bench_brief {

inline bool Brief() {
    const char* text = std::getenv("KAVRO_BENCH_BRIEF");
    return text && *text && *text != '0';
}

// A fixed number of runs, one when brief.
inline int64_t Iterations(int64_t n) {
    return Brief() ? 1 : n;
}

// A least running time, the least the library takes when brief (one run).
inline double MinTime(double seconds) {
    return Brief() ? 1e-9 : seconds;
}

} // namespace bench_brief
