// Frames along the showcase's fly-over tour at 1280 x 720, drawn through the project's passes on a headless
// context (Mesa's software renderer here), with the traffic running: the frames per second of each
// 100 m stretch of the tour and of the slowest one. The goal is 30 frames a second or more everywhere:
//     build/bench_showcase_tour
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

#include "BenchBrief.h"
#include "alignment/curves/FlightPath.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "project/ProjectClass.h"
#include "project/ViewerSwitches.h"
#include "scenery/SceneryCurves.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TourView.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

constexpr int kFramesPerStretch = 6;
constexpr double kStretch = 100; // metres of the tour
constexpr double kFrameMs = 1000.0 / 30;

void ShowcaseTour(benchmark::State& state) {
    if (!TEglSurface::Available()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    StartProgramOffscreen();
    test_support::TempFolder folder;
    std::unique_ptr<ProjectClass> project;
    try {
        project = demo_scene::OpenAndGenerate(demo_scene::UnpackPackage(
            std::string(KAVRO_SOURCE_ROOT) + "/data/showcase/KavroShowcase.zip", folder.Path()));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    FlightPath3DClass* tour = tour_view::FindTour(*project);
    if (!tour) {
        state.SkipWithError("the showcase has no tour");
        return;
    }
    // The tour flies over roads with cars on them: a simulated minute fills them first.
    project->ResetTraffic();
    for (int k = 0; k < 300; ++k)
        project->StepSimulation(200);

    test_support::ManualPump pump;
    SetViewerStartSwitches();
    double slowest = 1e9, slowestAt = 0, frames = 0, seconds = 0;
    {
        TZvOpenGL view(HeadlessSurfaceSource(), 1280, 720);
        view.WMCreate();
        ProjectClass::FrameStateType frame;
        tour_view::Prepare(view, *project, frame);
        auto place = [&](double d) { tour_view::LookAlong(view, *tour, d); };
        // Past the last knot: the whole plan length.
        const double length = bench_brief::Brief() ? kStretch : tour->VertexDistance(0);
        place(0);
        view.Paint(); // the first frame builds the chunks and uploads the textures
        for (auto _ : state) {
            for (double d = 0; d + kStretch <= length; d += kStretch) {
                const auto start = std::chrono::steady_clock::now();
                for (int f = 0; f < kFramesPerStretch; ++f) {
                    place(d + kStretch * f / kFramesPerStretch);
                    project->StepSimulation(kFrameMs);
                    view.Paint();
                    if (view.MakeCurrent(true)) glFinish();
                }
                const double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                const double fps = kFramesPerStretch / s;
                if (fps < slowest) slowest = fps, slowestAt = d;
                frames += kFramesPerStretch;
                seconds += s;
            }
        }
        // As the program closes: the project goes before the view whose context its water drew in.
        project.reset();
        CurrentProject = nullptr;
    }
    state.counters["fps"] = frames / seconds;
    state.counters["slowest_fps"] = slowest;
    // Where along the tour (metres of plan) the slowest stretch begins.
    state.counters["slowest_at_m"] = slowestAt;
}
BENCHMARK(ShowcaseTour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
