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

// count roads with two bends each, laid out on a grid of 1.5 km squares, one section along them;
// with ground, a 401 x 401 grid 30 m apart under them.
std::string Network(int count, bool ground) {
    std::ostringstream s;
    s.precision(17);
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n";
    if (ground) s << Ground();
    s << "  sectionList.size = 1\n" << Section(1, 2, 3.5) << "  road.size = " << count << "\n";
    const int side = int(std::ceil(std::sqrt(double(count))));
    for (int r = 0; r < count; ++r) {
        const double x0 = 500 + 1500.0 * (r % side), z0 = 500 + 1500.0 * (r / side);
        const double xs[] = {x0, x0 + 400, x0 + 800, x0 + 1200}, zs[] = {z0, z0 + 300, z0 - 100, z0 + 200};
        s << "  road = RoadClass\n    name = \"r" << r + 1 << "\"\n    turningPoint.size = 4\n";
        for (int i = 0; i < 4; ++i)
            s << "    turningPoint[" << i + 1 << "] = TurningPointTCTClass\n      p_number = " << i + 1
              << "\n      p_point[1] = " << xs[i] << "\n      p_point[2] = " << zs[i]
              << "\n      p_R0 = 300\n      p_Lr = 80\n    end TurningPointTCTClass\n";
        s << "    verticalCurve = VerticalCurveClass\n      name = \"v\"\n"
             "      point = VCTurningPointClass\n        point.x = 0\n        point.y = 100\n        index = "
             "1\n"
             "        totalNumber = 2\n      end VCTurningPointClass\n"
             "      point = VCTurningPointClass\n        point.x = 2000\n        point.y = 104\n"
             "        index = 2\n        totalNumber = 2\n      end VCTurningPointClass\n"
             "    end VerticalCurveClass\n    thing.size = 1\n    thing.what[1] = 2\n"
             "    thing.sectionIndex[1] = 1\n  end RoadClass\n";
    }
    s << "end ProjectClass\n";
    return s.str();
}

std::unique_ptr<ProjectClass> BuiltRoads(const std::string& text) {
    std::unique_ptr<ProjectClass> project = ReadSceneText(text);
    ReplaceGlobalVertexTree();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    return project;
}

void SweepChunks(benchmark::State& state, ProjectClass& project) {
    int64_t triangles = 0;
    double km = 0;
    for (auto _ : state)
        for (int32_t i = 1; i <= project.GetRoadCount(); ++i)
            project.GetRoad(i)->BuildChunks();
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i) {
        const RoadClass& road = *project.GetRoad(i);
        if (road.ModelCount() < 2) state.SkipWithError("a road was not built");
        km += road.Length / 1000;
        for (int32_t c = 1; c <= road.ChunkCount(); ++c)
            triangles += ChunkTriangleCount(*road.chunks[size_t(c)]);
    }
    state.counters["triangles"] = double(triangles);
    state.counters["km"] = km;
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
    std::unique_ptr<ProjectClass> project = BuiltRoads(Network(100, false));
    SweepChunks(state, *project);
}
BENCHMARK(BM_ChunksNetwork)->Unit(benchmark::kMillisecond);

void BM_DrawGroundAndRoads(benchmark::State& state) {
    if (!TEglSurface::Available()) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    std::unique_ptr<ProjectClass> project = BuiltRoads(Network(20, true));
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->BuildChunks();
    DisplaySwitches[_Road] = true;
    test_support::ManualPump pump;
    {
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
        bench_frames::FrameClock clock;
        for (auto _ : state) {
            view.Paint();
            if (view.MakeCurrent(true)) glFinish();
        }
        clock.Report(state);
    }
    DisplaySwitches = {};
    CurrentProject = nullptr;
}
BENCHMARK(BM_DrawGroundAndRoads)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench_frames::FrameSeconds())
    ->UseRealTime()
    ->MeasureProcessCPUTime();

} // namespace
