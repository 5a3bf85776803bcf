// Speed of the helpers that run per frame or per traffic step.
#include <benchmark/benchmark.h>

#include <cmath>

#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/NonLinSolver.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvRandom.h"

// FastTrigStartUp runs before the loop, so its cost stays out of the timing. The angle grows by
// 0.37 degrees per pass and is never wrapped, so long runs also cover angles far beyond 360.
// BM_StdCosDeg takes the same steps, which keeps the two comparable.
static void BM_FastCosDeg(benchmark::State& state) {
    FastTrigStartUp();
    double a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FastCosDeg(a));
        a += 0.37;
    }
}
BENCHMARK(BM_FastCosDeg);

static void BM_StdCosDeg(benchmark::State& state) {
    double a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::cos(a * M_PI / 180));
        a += 0.37;
    }
}
BENCHMARK(BM_StdCosDeg);

static void BM_RandomLocked(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Random(1000));
}
// Run once alone and once with two threads calling Random at the same time; the difference between
// the two results is the price of sharing it.
BENCHMARK(BM_RandomLocked)->Threads(1)->Threads(2);

// One vertex tree the size of a generated scene's ground: n vertices on a jittered grid.
static void BM_VertexTreeAdd(benchmark::State& state) {
    const int64_t n = state.range(0);
    for (auto _ : state) {
        VertexTreeClass tree;
        // Rows of 400 vertices, 2.5 apart both ways: i = 401 lands at (2.5, 2.5). No position
        // repeats, so 10000 vertices fill 25 rows and 160000 fill 400.
        for (int64_t i = 0; i < n; ++i)
            tree.AddVertex({double(i % 400) * 2.5, double(i / 400) * 2.5});
        benchmark::DoNotOptimize(tree.Count());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_VertexTreeAdd)->Arg(10000)->Arg(160000);

// The lane curves' curve-speed solve: one variable, 50 iterations at most.
static void BM_SolveNonLinearOneVariable(benchmark::State& state) {
    TVectorClass tol(1);
    tol.SetValue(1, 1e-9);
    auto residual = [](TVectorClass& x, TVectorClass& f) {
        double v = x.GetValue(1);
        // At the start value 2 the residual is 8 - 4 - 5 = -1; the root lies near 2.0946.
        f.SetValue(1, v * v * v - 2 * v - 5);
    };
    for (auto _ : state) {
        TVectorClass x(1);
        x.SetValue(1, 2);
        benchmark::DoNotOptimize(SolveNonLinear(50, x, tol, tol, residual, nullptr, nullptr));
    }
}
BENCHMARK(BM_SolveNonLinearOneVariable);

static void BM_InvertMatrix4(benchmark::State& state) {
    double m[16] = {1.2, 0, 0, 0, 0, 1.6, 0, 0, 0, 0, -1.002, -0.2002, 0, 0, -1, 0}, inv[16];
    for (auto _ : state) {
        benchmark::DoNotOptimize(InvertMatrix4(inv, m));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_InvertMatrix4);
