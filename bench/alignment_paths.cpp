// Speed of the path queries that roads, lanes and the camera ask per frame,
// and of recalculating a long alignment after loading.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "alignment/curves/FlightPath.h"
#include "alignment/curves/RoadVertex.h"
#include "alignment/curves/TurningPointTCT.h"

namespace {

// A winding alignment of n turning points, 20 km from the origin.
template <class Shape> std::unique_ptr<FlightPathClass> WindingPath(int n, double leg) {
    auto path = std::make_unique<FlightPathClass>(nullptr);
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<Shape>(path.get());
        p->p_number = i + 1;
        p->position = {20000 + i * leg, -20000 + (i % 2 ? leg / 2 : 0)};
        path->turningPoints.emplace_back(std::move(p));
    }
    for (int32_t i = 1; i <= n; ++i) {
        path->TurningPoints(i)->SetPrevious(i > 1 ? path->TurningPoints(i - 1) : nullptr);
        path->TurningPoints(i)->SetNext(i < n ? path->TurningPoints(i + 1) : nullptr);
    }
    path->RecalculateAlignment();
    path->EnsureVerticalCurve();
    return path;
}

} // namespace

static void BM_RecalculateClothoidPath(benchmark::State& state) {
    auto path = WindingPath<TurningPointTCTClass>(int(state.range(0)), 1500);
    for (auto _ : state)
        path->RecalculateAlignment();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecalculateClothoidPath)->Arg(50);

static void BM_RecalculateRoadVertexPath(benchmark::State& state) {
    auto path = WindingPath<RoadVertexClass>(int(state.range(0)), 40);
    for (auto _ : state)
        path->RecalculateAlignment();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RecalculateRoadVertexPath)->Arg(50);

static void BM_PointAtDistance(benchmark::State& state) {
    auto path = WindingPath<TurningPointTCTClass>(50, 1500);
    double d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path->PointAtDistance(d));
        d = std::fmod(d + 137.3, path->Length);
    }
}
BENCHMARK(BM_PointAtDistance);

static void BM_DirectionAtDistance(benchmark::State& state) {
    auto path = WindingPath<TurningPointTCTClass>(50, 1500);
    double d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(path->GetDirectionAt(d));
        d = std::fmod(d + 137.3, path->Length);
    }
}
BENCHMARK(BM_DirectionAtDistance);
