#pragma once
// Figures beside a drawing benchmark's frame time. Its CPU column counts every thread of the process
// (MeasureProcessCPUTime), Mesa's rasterising threads with it; "draw_cpu_ms" is the drawing thread's
// own share a frame: our code, Mesa's front end and its vertex work. "raster_threads" is how many
// threads Mesa's software renderer started (none: it rasterises on the drawing thread).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchBrief.h"

namespace bench_frames {

// How long each drawing benchmark runs: 3 s, or KAVRO_FRAME_SECONDS (a loaded machine draws few
// frames in 3 s; a profile wants many); one frame when brief.
inline double FrameSeconds() {
    const char* text = std::getenv("KAVRO_FRAME_SECONDS");
    const double seconds = text ? std::atof(text) : 0;
    return bench_brief::MinTime(seconds > 0 ? seconds : 3);
}

inline double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline int RasterThreads() {
    int n = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name.rfind("llvmpipe-", 0) == 0) ++n;
    }
    return n;
}

class FrameClock {
public:
    FrameClock() : start_(ThreadCpuSeconds()) {}
    void Report(benchmark::State& state) const {
        const double frames = double(state.iterations());
        if (frames > 0) state.counters["draw_cpu_ms"] = (ThreadCpuSeconds() - start_) * 1000 / frames;
        state.counters["raster_threads"] = RasterThreads();
        state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    }

private:
    double start_;
};

} // namespace bench_frames
