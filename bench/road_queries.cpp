// Speed of what cars ask a road per frame: the surface height and the lane point at a distance, on a
// 10 km road at random distances and offsets, beside a bare loop that interpolates the same station
// arrays (bisection on the station distances, then linear across the station's height profile).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "BenchRoadScenes.h"
#include "foundation/helpers/VertexTree.h"
#include "roads/RoadClass.h"

namespace {

// Must stay a power of two: the benchmarks wrap their index with & (QueryCount - 1), so pass 4096
// gives 4096 & 4095 = 0 and starts over.
constexpr size_t QueryCount = 4096;

struct Query {
    float distance;
    double offset;
    int32_t lane, side;
};

// Builds the road model once and draws all queries beforehand, so neither is timed. The fixed seed
// gives each benchmark the same queries. road points into project and is valid only as long as the
// fixture lives.
struct Fixture {
    std::unique_ptr<ProjectClass> project;
    RoadClass* road = nullptr;
    std::vector<Query> queries;

    Fixture() {
        project = bench_roads::ReadScene(false);
        road = project->GetRoad(1);
        ReplaceGlobalVertexTree();
        road->BuildModel(nullptr, 1, 1);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> along(0, road->Length), across(-9, 9);
        for (size_t i = 0; i < QueryCount; ++i)
            queries.push_back(Query{float(along(random)), across(random), int32_t(1 + random() % 2),
                                    int32_t(random() % 2)});
    }
    // Runs before the members are destroyed, so CurrentProject is already cleared when the project
    // goes.
    ~Fixture() { CurrentProject = nullptr; }
};

// One pass is one query, so the iteration count over time is the query rate.
void Report(benchmark::State& state, const RoadClass& road) {
    if (road.ModelCount() < 2) state.SkipWithError("the road was not built");
    state.counters["stations"] = road.ModelCount();
    state.counters["queries/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SurfaceHeight(benchmark::State& state) {
    Fixture f;
    size_t i = 0;
    for (auto _ : state) {
        const Query& q = f.queries[i++ & (QueryCount - 1)];
        benchmark::DoNotOptimize(f.road->GetSurfaceHeight(q.distance, q.offset));
    }
    Report(state, *f.road);
}
BENCHMARK(BM_SurfaceHeight);

void BM_LanePoint(benchmark::State& state) {
    Fixture f;
    size_t i = 0;
    ZvPointType p;
    for (auto _ : state) {
        const Query& q = f.queries[i++ & (QueryCount - 1)];
        f.road->GetLanePointAt(q.lane, q.side, q.distance, p);
        benchmark::DoNotOptimize(p);
    }
    Report(state, *f.road);
}
BENCHMARK(BM_LanePoint);

// Copies station distances and profile pointers into plain vectors before timing. Stations count
// from 1 in the road but from 0 here. The pointers hold only while the model is not rebuilt.
void BM_BareStationInterpolation(benchmark::State& state) {
    Fixture f;
    std::vector<double> distances;
    std::vector<const SectionSummaryPointsArray*> profiles;
    for (int32_t k = 1; k <= f.road->ModelCount(); ++k) {
        distances.push_back(f.road->models[size_t(k)].distance);
        profiles.push_back(&f.road->models[size_t(k)].section->heightProfilePoints);
    }
    size_t i = 0;
    for (auto _ : state) {
        const Query& q = f.queries[i++ & (QueryCount - 1)];
        // Finds the first station at or beyond the distance, leaving the first and last out of the
        // search so the result stays within 1 and size - 1. With stations at 0, 10, 20 and 30, a
        // query at 12 gives index 2 and one at 25 gives index 3.
        const size_t k =
            std::min(size_t(std::lower_bound(distances.begin() + 1, distances.end() - 1, double(q.distance)) -
                            distances.begin()),
                     distances.size() - 1);
        const SectionSummaryPointsArray& hp = *profiles[k];
        // Offsets and profile x run in opposite directions, hence the sign. Profile points are
        // read from index 1. Beyond either end the height of the outermost point holds; the last
        // one is the preset value.
        const double x = -q.offset;
        double h = hp.back().y;
        if (x <= hp[1].x) {
            h = hp[1].y;
        } else {
            for (size_t j = 2; j < hp.size(); ++j)
                if (hp[j].x >= x) {
                    // The previous point lies strictly below x and this one at or above it, so the
                    // divisor is positive even where points share an x. Between (2, 100) and (4,
                    // 100.4), x = 3 gives 100.2.
                    h = hp[j - 1].y + (hp[j].y - hp[j - 1].y) * (x - hp[j - 1].x) / (hp[j].x - hp[j - 1].x);
                    break;
                }
        }
        benchmark::DoNotOptimize(h);
    }
    Report(state, *f.road);
}
BENCHMARK(BM_BareStationInterpolation);

} // namespace
