// A forest of 1,000 procedural trees of three types (a broad-leaved tree, a blossoming one and a palm),
// 32 to a row 8 m apart: growing all of them as placing them does, and drawing them through the
// project's frame at 1280 x 720 on a headless context (Mesa's software renderer here), with branches and
// leaves swaying in a 20 km/h wind.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "FrameTiming.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "project/ProjectClass.h"
#include "project/ViewerSwitches.h"
#include "scenery/PalmTree3D.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DClass.h"
#include "scenery/Tree3DInstance.h"
#include "tests/support/ProgramStart.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

// 1000 trees fill 31 rows of 32 and leave 8 in a last row, so the forest covers 248 m by 248 m.
constexpr int kTrees = 1000, kRow = 32;
constexpr float kSpacing = 8;

std::unique_ptr<TextureClass> Plain(uint32_t argb) {
    TBitmap b;
    b.SetSize(16, 16);
    // Every fifth diagonal is fully transparent, so the textures have holes in them as well as
    // solid colour.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            b.SetPixel(x, y, (x + y) % 5 == 0 ? 0x00000000 : argb);
    return TextureClass::CreateFromBitmap(nullptr, b);
}

// Holds the project and the three tree types; the texture pointers are bare. It sets
// CurrentProject when built and clears it when destroyed, so only one should live at a time.
struct Forest {
    std::unique_ptr<ProjectClass> project;
    TextureClass* bark = nullptr;
    TextureClass* leaves = nullptr;
    TextureClass* blossoms = nullptr;
    std::vector<std::unique_ptr<Tree3DClass>> types;

    Forest() {
        // Seeded before anything is built, so that what draws on this generator repeats from run
        // to run.
        zvrandom::SetRandSeed(2024);
        project = std::make_unique<ProjectClass>(nullptr);
        CurrentProject = project.get();
        project->weather->windSpeed = 20;
        // Place 1 of each tree category, where a type's clone looks its textures up.
        auto place = [&](int category, uint32_t argb) {
            TextureClass* texture = Plain(argb).release();
            texture->indexOf = 1;
            TextureArrayType& textures = project->TextureCategories[size_t(category)].Textures;
            // Place 0 stays empty and the texture lands at index 1, in step with the indexOf set
            // above.
            textures.resize(1);
            textures.push_back(texture);
            return texture;
        };
        bark = place(ProjectClass::TreeBarkTextureCategory, 0xFF705030);
        leaves = place(ProjectClass::TreeLeavesTextureCategory, 0xFF308030);
        blossoms = place(ProjectClass::TreeBlossomTextureCategory, 0xFFF0B0C0);
        types.push_back(std::make_unique<Tree3DClass>(project.get()));
        types.push_back(std::make_unique<Tree3DClass>(project.get()));
        types[1]->height = 8;
        types[1]->defaultShowBlossoms = true;
        types.push_back(std::make_unique<PalmTree3DClass>(project.get()));
        for (auto& type : types) {
            type->barkTexture = bark;
            type->leafTexture = leaves;
            type->blossomTexture = blossoms;
            type->defaultMoveBranches = true;
            type->defaultMoveLeaves = true;
        }
    }
    ~Forest() {
        // Taken down in the reverse order of building: trees before the types they were made from,
        // types before the project they were given. CurrentProject is cleared last, so it is still
        // set while all of these are destroyed.
        Clear();
        types.clear();
        project.reset();
        CurrentProject = nullptr;
    }
    void Plant() {
        for (int i = 0; i < kTrees; ++i) {
            // Types alternate by i % 3, giving 334 broad-leaved trees, 333 blossoming ones and 333
            // palms.
            auto* tree = new Tree3DInstanceclass(types[size_t(i % 3)].get());
            // Columns run along +x and rows along -z: tree 33 stands at (8, 0, -8), the last one,
            // 999, at (56, 0, -248). The bounds are updated only after the position is set.
            tree->Position = {float(i % kRow) * kSpacing, 0, -float(i / kRow) * kSpacing, 1};
            tree->UpdateBounds();
            project->Tree3DInstances.push_back(tree);
        }
    }
    // Each freed tree takes its place out of the list.
    void Clear() {
        // Nothing in the loop itself shortens the list; it ends because the destructor does. Place
        // 0 holds no tree, hence the stop at size 1.
        while (project->Tree3DInstances.size() > 1)
            delete project->Tree3DInstances.back();
    }
    // What a frame sends of the trees in view: bark quads, branch parts under a matrix of their own
    // (rows 0 and 1, then the swung rows), and palm fronds.
    struct Work {
        int64_t visible = 0, barkQuads = 0, branchParts = 0, fronds = 0;
    };
    // Goes by the visibility flags as they stand at the call, so it describes a frame only when
    // called after one has been drawn.
    Work InView() const {
        Work w;
        for (size_t i = 1; i < project->Tree3DInstances.size(); ++i) {
            const auto* instance = static_cast<Tree3DInstanceclass*>(project->Tree3DInstances[i]);
            if (!instance->IsVisible || !instance->tree) continue;
            ++w.visible;
            const TrunkClass& trunk = *instance->tree->trunk;
            auto parts = [&](const BranchClass& b) {
                // A part of 5 rings with 6 sides counts as 30 quads. The trunk goes through the
                // same count as its branches, whose list starts at 1.
                w.barkQuads += int64_t(b.ringCount) * b.sideCount;
                w.branchParts += 2;
            };
            parts(trunk);
            for (int32_t k = 1; k <= trunk.branchCount; ++k)
                parts(*trunk.branches[size_t(k)]);
            // Only palms have fronds, counted as six to a level: 4 levels add 24.
            if (const auto* palm = dynamic_cast<const PalmTree3DClass*>(instance->tree.get()))
                w.fronds += int64_t(palm->FrondLevelCount()) * 6;
        }
        return w;
    }
    int64_t Leaves() const {
        int64_t n = 0;
        for (size_t i = 1; i < project->Tree3DInstances.size(); ++i)
            n += static_cast<Tree3DInstanceclass*>(project->Tree3DInstances[i])->GetLeafCount();
        return n;
    }
};

void ForestGeneration(benchmark::State& state) {
    Forest forest;
    for (auto _ : state) {
        forest.Plant();
        // Freeing the trees is kept out of the time, so only the growing is measured.
        state.PauseTiming();
        forest.Clear();
        state.ResumeTiming();
    }
    // The last round left the list empty, so the forest is planted once more, untimed, to have
    // something to count.
    forest.Plant();
    state.counters["trees"] = double(forest.project->Tree3DInstances.size() - 1);
    state.counters["leaves"] = double(forest.Leaves());
}
BENCHMARK(ForestGeneration)->Unit(benchmark::kMillisecond)->UseRealTime();

void ForestFrames(benchmark::State& state) {
    if (!TEglSurface::Available()) {
        state.SkipWithError("no headless OpenGL");
        return;
    }
    StartProgramOffscreen(); // the frame's text needs fonts
    // Declared outside the inner block so that it outlives the view and the forest.
    test_support::ManualPump pump;
    SetViewerStartSwitches();
    DisplaySwitches[_Trees] = true;
    {
        // Declared before the view, so it is destroyed after it.
        Forest forest;
        forest.Plant();
        TZvOpenGL view(HeadlessSurfaceSource(), 1280, 720);
        view.WMCreate();
        TextureMainView = &view;
        view.SetBackgroundColour(0xE0C0A0);
        // From beside the first row, across the forest at eye height.
        GLCameraClass& camera = *view.Camera();
        camera.Eye = GLPointClass(-20, 6, 20, 1);
        // Looks at the middle of the forest, (128, 3, -128). The far corner is about 380 m from
        // the eye, well inside the 2500 m limit, so distance hides no tree.
        camera.ViewPoint = GLPointClass(kRow * kSpacing / 2, 3, -kRow * kSpacing / 2, 1);
        camera.MinViewDistance = 1;
        camera.MaxViewDistance = 2500;
        camera.ViewAngle = 45;
        ProjectClass::FrameStateType frame;
        frame.environmentOn = true;
        view.OnPaint = [&](int32_t mode) {
            frame.mode = uint32_t(mode);
            // Updating happens inside the paint, so its cost is part of the frame time. The step
            // is a fixed 0.04 rather than the time elapsed, so the frames advance alike on a slow
            // machine and a fast one.
            forest.project->UpdateFrame(false, true, view, 0.04);
            forest.project->DrawFrame(view, frame);
        };
        view.Paint(); // the first frame uploads the textures
        // Started after the first paint, which keeps the texture uploads out of draw_cpu_ms.
        bench_frames::FrameClock clock;
        for (auto _ : state) {
            view.Paint();
            // OpenGL may queue its work; glFinish waits until the frame is really drawn, so its
            // cost falls in the iteration that caused it.
            if (view.MakeCurrent(true)) glFinish();
        }
        // Reported before the counting below, whose CPU time would otherwise be added to the
        // frames.
        clock.Report(state);
        state.counters["trees"] = double(forest.project->Tree3DInstances.size() - 1);
        state.counters["leaves"] = double(forest.Leaves());
        const Forest::Work work = forest.InView();
        state.counters["in_view"] = double(work.visible);
        state.counters["bark_quads"] = double(work.barkQuads);
        state.counters["branch_parts"] = double(work.branchParts);
        state.counters["fronds"] = double(work.fronds);
        // The view is a local of this block, so the global must let go of it before the block
        // ends.
        TextureMainView = nullptr;
    }
}
// FrameSeconds is read when the benchmark is registered, before main runs, so its environment
// variables must be set before the program starts.
BENCHMARK(ForestFrames)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(bench_frames::FrameSeconds());

} // namespace
