// Frames of the demo scene drawn through the project's passes at 1280 x 720 on a headless context
// (Mesa's software renderer here), as frames per second; and one simulation step of the demo with
// no traffic on the roads.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/archive/Unzip.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/Import.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/support/OffscreenApp.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

std::string DemoPackage() {
    if (const char* path = std::getenv("KAVRO_DEMO")) return path;
    return (std::filesystem::path(__FILE__).parent_path() / ".." / "data" / "demo" / "KavroDemo.zip")
        .string();
}

// The demo unpacked, read and generated as opening it does; nullptr when it cannot be had.
std::unique_ptr<ProjectClass> OpenDemo() {
    OffscreenApp();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kavro-bench-frames";
    std::filesystem::create_directories(folder);
    if (UnzipMatching(DemoPackage(), folder.string(), "*.*", {}, {}, nullptr) < 0) return nullptr;
    HelperUnitStartUp();
    TFileStream stream((folder / "KavroDemo.rd").string(), TFileStream::fmOpenRead);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    if (!ZvAs<ProjectClass>(top.get())) return nullptr;
    std::unique_ptr<ProjectClass> project(static_cast<ProjectClass*>(top.release()));
    CurrentProject = project.get();
    project->AfterLoad();
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        project->GetRoad(i)->RecalculateAlignment();
    ReplaceGlobalVertexTree();
    project->GenerateRoadsAndIntersections(nullptr, 7);
    project->roadsRebuildPending = true;
    return project;
}

void DemoFrames(benchmark::State& state) {
    if (!TEglSurface::Available()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    std::unique_ptr<ProjectClass> project = OpenDemo();
    if (!project) {
        state.SkipWithError("the demo package cannot be read");
        return;
    }
    TManualPump pump;
    TMessagePump::SetCurrent(&pump);
    for (DisplayType d : {_StreetMap, _Road, _RoadSign, _Trees, _Models, _Backdrops, _Shoreline, _Sky, _Moon,
                          _Stars, _Sun, _SunFlare, _SunLight, _EyeLight})
        DisplaySwitches[d] = true;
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
        view.OnPaint = [&](int32_t mode) {
            frame.mode = uint32_t(mode);
            project->DrawFrame(view, frame);
        };
        view.Paint(); // the first frame builds the chunks and uploads the textures
        for (auto _ : state) {
            view.Paint();
            if (view.MakeCurrent(true)) glFinish();
        }
        state.counters["fps"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
    }
    TMessagePump::SetCurrent(nullptr);
    CurrentProject = nullptr;
}
BENCHMARK(DemoFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void DemoSimulationStep(benchmark::State& state) {
    std::unique_ptr<ProjectClass> project = OpenDemo();
    if (!project) {
        state.SkipWithError("the demo package cannot be read");
        return;
    }
    project->ResetTraffic();
    for (auto _ : state)
        project->StepSimulation(200);
    CurrentProject = nullptr;
}
BENCHMARK(DemoSimulationStep)->Unit(benchmark::kMicrosecond);

} // namespace
