// Opening a scene package up to its first drawn frame: unpacking, reading, the set-up after loading, the
// generation of roads, intersections and ground, and one frame drawn headless at the start camera.
// Three packages: the demo scene (two roads, one crossing), the showcase scene (every kind of object the
// program reads, data/showcase) and a grid of 100 roads crossing at 100 signalled intersections, written
// by data/demo/make_demo.py when the benchmark starts.
// The goals on one core are under a second for the grid and under two for the showcase:
// taskset -c 0 build/bench_scene_opening
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchBrief.h"
#include "intersections/IntersectionBase.h"
#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"

namespace {

// Where a newly opened scene puts the eye: GridSize / 200 x 5000 m on both axes, 2.1 m above the ground,
// looking along +x.
ProjectSnapshotOptions StartCamera(const ProjectClass& project) {
    ProjectSnapshotOptions options;
    options.width = 1024;
    options.height = 768;
    const double x = GridSizeX / 200.0 * 5000, z = GridSizeZ / 200.0 * 5000;
    const double y = TerrainHeightAt(*project.terrain, x, z) + 2.1;
    options.eye = ZvPointType{float(x), float(y), float(z), 1};
    options.at = ZvPointType{float(x + 100), float(y), float(z), 1};
    return options;
}

void OpenToFirstFrame(benchmark::State& state, const std::string& package) {
    StartProgramOffscreen();
    int32_t roads = 0, intersections = 0, drawn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto work = std::make_unique<test_support::TempFolder>();
        state.ResumeTiming();
        const std::string scene = demo_scene::UnpackPackage(package, work->Path());
        std::unique_ptr<ProjectClass> project = demo_scene::OpenAndGenerate(scene);
        TBitmap frame;
        RenderProjectSnapshot(*project, StartCamera(*project), frame);
        state.PauseTiming();
        roads = project->GetRoadCount();
        intersections = project->GetIntersectionCount();
        drawn = 0;
        for (int32_t i = 1; i <= intersections; ++i)
            drawn +=
                project->GetIntersection(i)->MakeSucceeded() && !project->GetIntersection(i)->IsIgnored();
        project.reset();
        CurrentProject = nullptr;
        work.reset();
        state.ResumeTiming();
    }
    state.counters["roads"] = roads;
    state.counters["intersections"] = intersections;
    // Made and not left ignored: the crossings the frame draws.
    state.counters["drawn"] = drawn;
}

void BM_OpenDemoPackage(benchmark::State& state) {
    OpenToFirstFrame(state, demo_scene::DemoPackage(KAVRO_SOURCE_ROOT));
}
BENCHMARK(BM_OpenDemoPackage)->Unit(benchmark::kMillisecond)->Iterations(bench_brief::Iterations(5));

void BM_OpenShowcasePackage(benchmark::State& state) {
    OpenToFirstFrame(state, std::string(KAVRO_SOURCE_ROOT) + "/data/showcase/KavroShowcase.zip");
    if (state.counters["roads"] != 6 || state.counters["drawn"] != 3)
        state.SkipWithError("the showcase did not open with its 6 roads and 3 drawn crossings");
}
BENCHMARK(BM_OpenShowcasePackage)->Unit(benchmark::kMillisecond)->Iterations(bench_brief::Iterations(3));

void BM_OpenGridPackage(benchmark::State& state) {
    test_support::TempFolder folder;
    const std::string package = folder.Path() + "/KavroGrid.zip";
    const std::string command =
        "python3 " + std::string(KAVRO_SOURCE_ROOT) + "/data/demo/make_demo.py --grid " + package;
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(package)) {
        state.SkipWithError("the grid package could not be written");
        return;
    }
    OpenToFirstFrame(state, package);
    if (state.counters["roads"] != 100 || state.counters["drawn"] != 100)
        state.SkipWithError("the grid did not open with its 100 roads and 100 drawn crossings");
}
BENCHMARK(BM_OpenGridPackage)->Unit(benchmark::kMillisecond)->Iterations(bench_brief::Iterations(3));

} // namespace
