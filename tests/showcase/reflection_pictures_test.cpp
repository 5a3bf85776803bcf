// Along the fly-over tour the river and the lake mirror only the part of the scene their water in view
// reads: the frames are those of whole reflections, pixel for pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "alignment/curves/FlightPath.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "project/ViewerSwitches.h"
#include "scenery/SceneryCurves.h"
#include "scenery/ShorelineClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPolygon.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TourView.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

using showcase::ShowcaseSuite;

TEST_F(ShowcaseSuite, NarrowedReflectionsDrawTheFramesOfWholeOnes) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    FlightPath3DClass* tour = tour_view::FindTour(*project);
    ASSERT_NE(tour, nullptr);
    // Smaller than the window: the water then reads the image at coarser mipmap levels.
    constexpr int W = 640, H = 360;
    test_support::ManualPump pump;
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    {
        TZvOpenGL view(HeadlessSurfaceSource(), W, H);
        view.WMCreate();
        ProjectClass::FrameStateType frame;
        tour_view::Prepare(view, *project, frame);
        auto paintAt = [&](double d) {
            tour_view::LookAlong(view, *tour, d);
            view.Paint();
            EXPECT_TRUE(view.MakeCurrent(true));
            return view.Surface()->ReadPixels(0, 0, W, H);
        };
        // Over the river, the river out of the picture, the lake ahead, both, over the lake's shore: each
        // narrowed frame follows one at the previous place, whose reflection is left in the image.
        const double places[] = {0, 300, 2500, 2750, 2850, 3200};
        double previous = 100;
        for (double d : places) {
            SCOPED_TRACE(d);
            paintAt(previous);
            const std::vector<uint32_t> narrowed = paintAt(d);
            ShorelineClass::narrowReflections = false;
            const std::vector<uint32_t> whole = paintAt(d);
            ShorelineClass::narrowReflections = true;
            ASSERT_EQ(narrowed.size(), whole.size());
            size_t differ = 0;
            for (size_t i = 0; i < whole.size(); ++i)
                differ += narrowed[i] != whole[i];
            EXPECT_EQ(differ, 0u);
            previous = d;
        }
        // The reflections' buffers live in the view's context.
        ASSERT_TRUE(view.MakeCurrent(true));
        for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
            project->shorelines->Items(i)->FreeGLResources(view);
    }
    DisplaySwitches = switches;
}

// The water's mirrored pass draws the ground from the ground's lists, as the triangles drew it one by
// one: the lake ahead and the lake below, each reflection whole.
TEST_F(ShowcaseSuite, TheMirroredGroundIsDrawnFromTheListsAsTriangleByTriangle) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    FlightPath3DClass* tour = tour_view::FindTour(*project);
    ASSERT_NE(tour, nullptr);
    TerrainClass& terrain = *project->terrain;
    constexpr int W = 640, H = 360;
    test_support::ManualPump pump;
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    ShorelineClass::narrowReflections = false;
    // A picking name on a triangle keeps its block off the lists: on every triangle, the whole ground.
    std::vector<PolygonClass*> triangles;
    for (int32_t i = 1; i < GridSizeX; ++i)
        for (int32_t j = 1; j < GridSizeZ; ++j)
            if (TerrainGridClass* cell = terrain.Cell(i, j))
                for (PolygonClass* t = cell->baseTriangles; t; t = t->next)
                    triangles.push_back(t);
    std::vector<int32_t> names;
    for (PolygonClass* t : triangles)
        names.push_back(t->pickId);
    auto nameEveryTriangle = [&](bool named) {
        for (size_t k = 0; k < triangles.size(); ++k)
            triangles[k]->pickId = named ? 1 : names[k];
        terrain.NoteGroundChanged();
    };
    {
        TZvOpenGL view(HeadlessSurfaceSource(), W, H);
        view.WMCreate();
        // The program's view, whose context the ground's lists follow, until the test ends.
        struct MainView {
            explicit MainView(TZvOpenGL* v) { TextureMainView = v; }
            ~MainView() { TextureMainView = nullptr; }
        } mainView(&view);
        ProjectClass::FrameStateType frame;
        tour_view::Prepare(view, *project, frame);
        auto paintAt = [&](double d) {
            tour_view::LookAlong(view, *tour, d);
            view.Paint();
            EXPECT_TRUE(view.MakeCurrent(true));
            return view.Surface()->ReadPixels(0, 0, W, H);
        };
        for (double d : {2750.0, 2850.0}) {
            SCOPED_TRACE(d);
            // The water shows the reflection of the frame before: both pictures follow one at the place.
            paintAt(d);
            const std::vector<uint32_t> listed = paintAt(d);
            // Neither the frame nor its mirrored pass sorted a triangle into batches.
            EXPECT_EQ(terrain.BatchCount(), 0);
            nameEveryTriangle(true);
            const std::vector<uint32_t> oneByOne = paintAt(d);
            EXPECT_GT(terrain.BatchCount(), 0);
            nameEveryTriangle(false);
            ASSERT_EQ(listed.size(), oneByOne.size());
            size_t differ = 0;
            for (size_t i = 0; i < listed.size(); ++i)
                differ += listed[i] != oneByOne[i];
            EXPECT_EQ(differ, 0u);
        }
        ASSERT_TRUE(view.MakeCurrent(true));
        for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
            project->shorelines->Items(i)->FreeGLResources(view);
    }
    ShorelineClass::narrowReflections = true;
    DisplaySwitches = switches;
}

} // namespace
