// Speed of sweeping built roads into chunks (one thread): a winding 10 km road with section
// transitions, and a network of 100 roads of about 2 km; reported as triangles and km of road per
// second. And drawing a 401 x 401 ground with 20 roads at 1280 x 720 on a headless context, as frames
// per second.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "BenchRoadScenes.h"
#include "FrameTiming.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

using namespace bench_roads;

// Reads the scene and generates its roads over a fresh vertex tree, so vertices from an earlier
// benchmark are not carried along. Chunks are left to the callers: two of them time that step, the
// drawing benchmark does it beforehand. The caller owns the project and must clear CurrentProject
// before letting it go.
std::unique_ptr<ProjectClass> BuiltRoads(const std::string& text) {
    std::unique_ptr<ProjectClass> project = ReadSceneText(text);
    ReplaceGlobalVertexTree();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    return project;
}

// Only the first loop is timed; it rebuilds the chunks of all roads in each pass. The sums are
// taken afterwards from what the last pass left, so they describe one pass, not the whole run.
void SweepChunks(benchmark::State& state, ProjectClass& project) {
    int64_t triangles = 0;
    double km = 0;
    for (auto _ : state)
        for (int32_t i = 1; i <= project.GetRoadCount(); ++i)
            project.GetRoad(i)->BuildChunks();
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i) {
        const RoadClass& road = *project.GetRoad(i);
        // Sweeping needs a stretch between two stations, so a road with fewer would give a
        // meaningless speed.
        if (road.ModelCount() < 2) state.SkipWithError("a road was not built");
        km += road.Length / 1000;
        for (int32_t c = 1; c <= road.ChunkCount(); ++c)
            triangles += ChunkTriangleCount(*road.chunks[size_t(c)]);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["km"] = km;
    // This flag multiplies the one-pass figure by the number of passes before dividing by the
    // time: 10 km swept 5 times in 2 s reports 25 km/s.
    state.counters["triangles/s"] =
        benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["km/s"] = benchmark::Counter(km, benchmark::Counter::kIsIterationInvariantRate);
    CurrentProject = nullptr;
}

void BM_ChunksLongRoad(benchmark::State& state) {
    std::unique_ptr<ProjectClass> project = BuiltRoads(Scene(false));
    SweepChunks(state, *project);
}
BENCHMARK(BM_ChunksLongRoad)->Unit(benchmark::kMillisecond);

void BM_ChunksNetwork(benchmark::State& state) {
    std::unique_ptr<ProjectClass> project = BuiltRoads(NetworkScene(100, false));
    SweepChunks(state, *project);
}
BENCHMARK(BM_ChunksNetwork)->Unit(benchmark::kMillisecond);

void BM_DrawGroundAndRoads(benchmark::State& state) {
    if (!TEglSurface::Available()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    std::unique_ptr<ProjectClass> project = BuiltRoads(NetworkScene(20, true));
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->BuildChunks();
    DisplaySwitches[_Road] = true;
    test_support::ManualPump pump;
    {
        // The inner block ends the view's life before the project's. OnPaint holds references to
        // both, so the project must outlive the view.
        TZvOpenGL view(HeadlessSurfaceSource(), 1280, 720);
        view.WMCreate();
        // Over the middle of the ground, looking across it at 45 degrees.
        GLCameraClass& camera = *view.Camera();
        camera.Eye = GLPointClass(6000, 3000, 9000, 1);
        camera.ViewPoint = GLPointClass(6000, 0, 6000, 1);
        camera.MinViewDistance = 1;
        camera.MaxViewDistance = 20000;
        camera.ViewAngle = 45;
        view.Lights()->GetByIndex(GL_LIGHT1)->IsOn = true;
        view.OnPaint = [&](int32_t) { project->DrawFrame(view, {}); };
        view.Paint(); // the first frame builds the ground's lists
        // Started after the first paint, so building the ground's lists does not count as a frame.
        bench_frames::FrameClock clock;
        for (auto _ : state) {
            view.Paint();
            // glFinish waits until the frame is really drawn; without it a pass could end with
            // commands still queued. It acts on the current context, hence MakeCurrent first.
            if (view.MakeCurrent(true)) glFinish();
        }
        clock.Report(state);
    }
    DisplaySwitches = {};
    CurrentProject = nullptr;
}
// Wall time decides how long the run lasts, while the CPU time covers all threads of the process,
// including those a software renderer may start.
BENCHMARK(BM_DrawGroundAndRoads)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_frames::FrameSeconds())
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
