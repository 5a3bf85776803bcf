// Speed of the path queries that roads, lanes and the camera ask per frame,
// and of recalculating a long alignment after loading.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <type_traits>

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

template <class Shape> static void BM_RecalculatePath(benchmark::State& state) {
    // Clothoid points 1.5 km apart, road vertices 40 m apart.
    const double leg = std::is_same_v<Shape, RoadVertexClass> ? 40 : 1500;
    auto path = WindingPath<Shape>(int(state.range(0)), leg);
    for (auto _ : state)
        path->RecalculateAlignment();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_RecalculatePath, TurningPointTCTClass)->Arg(50);
BENCHMARK_TEMPLATE(BM_RecalculatePath, RoadVertexClass)->Arg(50);

static void BM_QueryAtDistance(benchmark::State& state) {
    auto path = WindingPath<TurningPointTCTClass>(50, 1500);
    const bool direction = state.range(0) == 1;
    double d = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(direction ? path->GetDirectionAt(d) : path->PointAtDistance(d));
        d = std::fmod(d + 137.3, path->Length);
    }
    state.SetLabel(direction ? "direction" : "point");
}
BENCHMARK(BM_QueryAtDistance)->Arg(0)->Arg(1);

// One clothoid point at a tangent angle of range(0) / 10 rad: ordinary transitions
// lie below 1 rad, egg-shaped ones between near-equal radii reach hundreds.
static void BM_ClothoidPoint(benchmark::State& state) {
    const double A = 1650, tau = double(state.range(0)) / 10, L = A * std::sqrt(2 * tau);
    double s = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TurningPointClass::ClothoidPoint(A, L + s));
        s = s < 1 ? s + 0.01 : 0;
    }
}
BENCHMARK(BM_ClothoidPoint)->Arg(5)->Arg(39)->Arg(41)->Arg(340)->Arg(10000);
