// Frames drawn through the project's passes at 1280 x 720 on a headless context (Mesa's software
// renderer here), as frames per second: the demo scene (two roads, one crossing) and the grid of 100
// roads crossing at 100 signalled intersections that data/demo/make_demo.py writes when the benchmark
// starts; the demo with shadows on and off. And one simulation step of the demo with no traffic on the
// roads.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FrameTiming.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "project/ProjectClass.h"
#include "project/ShadowClass.h"
#include "project/ViewerSwitches.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/demo/DemoOpening.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

std::string DemoPackage() {
    if (const char* path = std::getenv("KAVRO_DEMO")) return path;
    return demo_scene::DemoPackage(KAVRO_SOURCE_ROOT);
}

// The package unpacked, read and generated as opening it does; nullptr when it cannot be had.
std::unique_ptr<ProjectClass> OpenPackage(const std::string& package, const std::string& folder) {
    StartProgramOffscreen();
    try {
        return demo_scene::OpenAndGenerate(demo_scene::UnpackPackage(package, folder));
    } catch (const std::exception&) {
        return nullptr;
    }
}

void Frames(benchmark::State& state, ProjectClass* project, bool shadows = false) {
    if (!TEglSurface::Available()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    if (!project) {
        state.SkipWithError("the scene package cannot be read");
        return;
    }
    test_support::ManualPump pump;
    SetViewerStartSwitches();
    {
        TZvOpenGL view(HeadlessSurfaceSource(), 1280, 720);
        view.WMCreate();
        view.SetBackgroundColour(0xE0C0A0);
        // Where opening the scene puts the eye: 2.1 m above the ground, looking along +x.
        const float x = float(GridSizeX) / 200 * 5000, z = float(GridSizeZ) / 200 * 5000;
        const float y = float(TerrainHeightAt(x, z) + 2.1);
        GLCameraClass& camera = *view.Camera();
        camera.Eye = GLPointClass(x, y, z, 1);
        camera.ViewPoint = GLPointClass(x + 100, y, z, 1);
        camera.MinViewDistance = 1;
        camera.MaxViewDistance = 2500;
        camera.ViewAngle = 45;
        ProjectClass::FrameStateType frame;
        ShadowClass shadow(view,
                           [&](uint8_t kind, const double* projection, int32_t, const double* modelView) {
                               project->DrawShadowPass(view, kind, projection, modelView);
                           });
        DisplaySwitches[_Shadows] = shadows;
        if (shadows) frame.shadow = &shadow;
        view.OnPaint = [&](int32_t mode) {
            frame.mode = uint32_t(mode);
            project->DrawFrame(view, frame);
        };
        view.Paint(); // the first frame builds the chunks and uploads the textures
        bench_frames::FrameClock clock;
        for (auto _ : state) {
            view.Paint();
            if (view.MakeCurrent(true)) glFinish();
        }
        clock.Report(state);
        state.counters["roads"] = project->GetRoadCount();
        DisplaySwitches[_Shadows] = false;
    }
}

void DemoFrames(benchmark::State& state) {
    test_support::TempFolder folder;
    std::unique_ptr<ProjectClass> project = OpenPackage(DemoPackage(), folder.Path());
    Frames(state, project.get());
    project.reset();
    CurrentProject = nullptr;
}
BENCHMARK(DemoFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(bench_frames::FrameSeconds());

// Argument 1 draws every frame through the shadow maps, 0 directly.
void DemoShadowFrames(benchmark::State& state) {
    test_support::TempFolder folder;
    std::unique_ptr<ProjectClass> project = OpenPackage(DemoPackage(), folder.Path());
    Frames(state, project.get(), state.range(0) != 0);
    project.reset();
    CurrentProject = nullptr;
}
BENCHMARK(DemoShadowFrames)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(bench_frames::FrameSeconds());

void GridFrames(benchmark::State& state) {
    test_support::TempFolder folder;
    const std::string package = folder.Path() + "/KavroGrid.zip";
    const std::string command =
        "python3 " + std::string(KAVRO_SOURCE_ROOT) + "/data/demo/make_demo.py --grid " + package;
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(package)) {
        state.SkipWithError("the grid package could not be written");
        return;
    }
    std::filesystem::create_directories(folder.Path() + "/scene");
    std::unique_ptr<ProjectClass> project = OpenPackage(package, folder.Path() + "/scene");
    Frames(state, project.get());
    project.reset();
    CurrentProject = nullptr;
}
BENCHMARK(GridFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(bench_frames::FrameSeconds());

void DemoSimulationStep(benchmark::State& state) {
    test_support::TempFolder folder;
    std::unique_ptr<ProjectClass> project = OpenPackage(DemoPackage(), folder.Path());
    if (!project) {
        state.SkipWithError("the demo package cannot be read");
        return;
    }
    project->ResetTraffic();
    for (auto _ : state)
        project->StepSimulation(200);
    project.reset();
    CurrentProject = nullptr;
}
BENCHMARK(DemoSimulationStep)->Unit(benchmark::kMicrosecond);

} // namespace
