// Speed of building the model of a 10 km road that changes its cross-section every kilometre, over no
// ground and over a ground grid that its slopes meet; reported as kept stations and kilometres per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "tests/support/ProgramStart.h"
#include "BenchRoadScenes.h"

namespace {

using bench_roads::ReadScene;

void BM_RoadModelBuild(benchmark::State& state) {
    std::unique_ptr<ProjectClass> project = ReadScene(state.range(0) != 0);
    RoadClass& road = *project->GetRoad(1);
    for (auto _ : state) {
        ReplaceGlobalVertexTree();
        road.BuildModel(nullptr, 1, 1);
    }
    if (road.ModelCount() < 2) state.SkipWithError("the road was not built");
    state.counters["stations"] = road.ModelCount();
    state.counters["km"] = road.Length / 1000;
    state.counters["stations/s"] =
        benchmark::Counter(road.ModelCount(), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["km/s"] =
        benchmark::Counter(road.Length / 1000, benchmark::Counter::kIsIterationInvariantRate);
    CurrentProject = nullptr;
}
BENCHMARK(BM_RoadModelBuild)->ArgName("ground")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 1 km straight road on flat, sloped and hilly ground: the slope probe dominates on flat ground.
void BM_StraightRoadOnGround(benchmark::State& state) {
    std::unique_ptr<ProjectClass> project = bench_roads::ReadSceneText(
        bench_roads::StraightRoadScene(int(state.range(0)), double(state.range(1))));
    RoadClass& road = *project->GetRoad(1);
    for (auto _ : state) {
        ReplaceGlobalVertexTree();
        road.BuildModel(nullptr, 1, 1);
    }
    if (road.ModelCount() < 2) state.SkipWithError("the road was not built");
    state.counters["stations"] = road.ModelCount();
    state.counters["km"] = road.Length / 1000;
    CurrentProject = nullptr;
}
// Ground 0: flat at the road's height; 1: sloped across the road; 2: hilly.
BENCHMARK(BM_StraightRoadOnGround)
    ->ArgNames({"ground", "slope"})
    ->ArgsProduct({{0, 1, 2}, {0, 45}})
    ->Unit(benchmark::kMillisecond);

} // namespace
