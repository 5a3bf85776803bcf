// Speed of building a long lane and of the per-frame queries drivers make on it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "alignment/lanes/RoadLaneCurve.h"

namespace {

// A winding lane of n points 2 m apart, 20 km from the origin.
std::unique_ptr<RoadLaneCurveClass> WindingLane(int n) {
    auto lane = std::make_unique<RoadLaneCurveClass>(nullptr);
    for (int i = 0; i < n; ++i) {
        const double t = i * 2.0 / 400.0;
        lane->AddPoint(ZvPointType{float(20000 + 400 * std::sin(t) + i * 0.5), float(0.01 * i),
                                   float(-20000 + 400 * (1 - std::cos(t))), 1},
                       1, 0.02f, 0);
    }
    return lane;
}

void BM_LaneBuild(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(WindingLane(int(state.range(0))));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LaneBuild)->Arg(1000)->Arg(20000);

void BM_LaneQueries(benchmark::State& state) {
    auto lane = WindingLane(int(state.range(0)));
    const float length = lane->Length();
    float d = 0;
    for (auto _ : state) {
        d += 7.31f;
        if (d > length) d -= length;
        ZvPointType p;
        lane->PositionAt(p, d);
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(lane->CurveSpeedAt(d));
        benchmark::DoNotOptimize(lane->CurvatureAt(d));
    }
}
BENCHMARK(BM_LaneQueries)->Arg(1000)->Arg(20000);

} // namespace
