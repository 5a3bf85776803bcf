// Along the fly-over tour the frame skips work that cannot reach its pixels: the river and the lake
// mirror only the part of the scene their water in view reads, the mirrored ground and roads come
// from their lists, and intersections out of view are not drawn. The frames are those drawn without
// the savings, pixel for pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "alignment/curves/FlightPath.h"
#include "foundation/objectmodel/Visible.h"
#include "intersections/IntersectionBase.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "project/ViewerSwitches.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/AstronomicalClass.h"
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

// Pixels that differ between two frames of one size.
size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    size_t differ = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        differ += a[i] != b[i];
    return differ;
}

// The reflections' buffers live in the view's context.
void FreeReflections(ProjectClass& project, TZvOpenGL& view) {
    ASSERT_TRUE(view.MakeCurrent(true));
    for (int32_t i = 1; i <= project.shorelines->Count(); ++i)
        project.shorelines->Items(i)->FreeGLResources(view);
}

// The whole tour, a place every 200 m.
std::vector<double> EveryTwoHundredMetres() {
    std::vector<double> places;
    for (double d = 0; d <= 4400; d += 200)
        places.push_back(d);
    return places;
}

// Frames along the tour drawn with a saving on and then off, pixel for pixel. Each frame with it on
// follows one at the previous place, so that what that frame left behind (the water's reflections)
// is in play. `check` runs at each place after the frame with the saving on.
void CompareAlongTour(ProjectClass& project, const std::vector<double>& places, bool& saving,
                      const std::function<void(TZvOpenGL&)>& check = nullptr,
                      const std::function<void()>& setSwitches = nullptr) {
    FlightPath3DClass* tour = tour_view::FindTour(project);
    ASSERT_NE(tour, nullptr);
    // Smaller than the window: the water then reads the image at coarser mipmap levels.
    constexpr int W = 640, H = 360;
    test_support::ManualPump pump;
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    if (setSwitches) setSwitches();
    {
        TZvOpenGL view(HeadlessSurfaceSource(), W, H);
        view.WMCreate();
        ProjectClass::FrameStateType frame;
        tour_view::Prepare(view, project, frame);
        auto paintAt = [&](double d) {
            tour_view::LookAlong(view, *tour, d);
            view.Paint();
            EXPECT_TRUE(view.MakeCurrent(true));
            return view.Surface()->ReadPixels(0, 0, W, H);
        };
        double previous = 100;
        for (double d : places) {
            SCOPED_TRACE(d);
            paintAt(previous);
            const std::vector<uint32_t> saved = paintAt(d);
            if (check) check(view);
            saving = false;
            const std::vector<uint32_t> whole = paintAt(d);
            saving = true;
            EXPECT_EQ(DifferingPixels(saved, whole), 0u);
            previous = d;
        }
        FreeReflections(project, view);
    }
    DisplaySwitches = switches;
}

TEST_F(ShowcaseSuite, NarrowedReflectionsDrawTheFramesOfWholeOnes) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    // The river ahead, the river out of the picture, the lake ahead, both, over the lake's shore.
    CompareAlongTour(*project, {0, 200, 3000, 3150, 3250, 3450}, ShorelineClass::narrowReflections);
}

TEST_F(ShowcaseSuite, IntersectionsOutOfViewAreSkippedAndTheFramesStayTheSame) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    // Every 200 m: intersections come into the frame at its edges and pass behind the eye.
    const std::vector<double> places = EveryTwoHundredMetres();
    size_t skipped = 0, drawn = 0;
    CompareAlongTour(*project, places, ProjectClass::cullIntersections, [&](TZvOpenGL& view) {
        // The frame's own view, not the mirrored one its water left behind.
        ASSERT_TRUE(view.MakeCurrent(true));
        view.ApplyCamera();
        double projection[16], modelView[16];
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
        SetFrustumMatrices(projection, modelView);
        for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i)
            (project->GetIntersection(i)->OutsideView() ? skipped : drawn)++;
    });
    EXPECT_GT(skipped, 0u);
    EXPECT_GT(drawn, 0u);
}

// The sky drawn behind the finished opaque scene fills the pixels the sky drawn first left showing: by
// day, at night with the moon and the stars, in twilight, in fog and under clouds.
TEST_F(ShowcaseSuite, TheSkyDrawnBehindTheSceneGivesTheFramesOfTheSkyDrawnFirst) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    const std::vector<double> everywhere = EveryTwoHundredMetres();
    const std::vector<double> some{0, 1000, 2200, 3250, 4000};
    struct Sky {
        const char* name;
        bool positioned, night, twilight;
        double sunAltitude;
        DisplayType extra;
    };
    const Sky skies[] = {
        {"day", false, false, false, 45, _Sky},
        {"night with the moon and the stars", true, true, false, -30, _Sky},
        {"twilight", true, false, true, -2, _Sky},
        {"fog", false, false, false, 45, _Fog},
        {"clouds", false, false, false, 45, _Clouds},
    };
    const bool positioned = project->positionSunAndMoon, night = project->night, twilight = project->twilight;
    const double altitude = project->SunAltitude;
    const bool moonVisible = project->moon->visible;
    for (const Sky& sky : skies) {
        SCOPED_TRACE(sky.name);
        project->positionSunAndMoon = sky.positioned;
        project->night = sky.night;
        project->twilight = sky.twilight;
        project->SunAltitude = sky.sunAltitude;
        project->moon->visible = sky.night;
        CompareAlongTour(*project, &sky == &skies[0] ? everywhere : some, ProjectClass::skyBehindScene,
                         nullptr, [&] { DisplaySwitches[sky.extra] = true; });
    }
    project->positionSunAndMoon = positioned;
    project->night = night;
    project->twilight = twilight;
    project->SunAltitude = altitude;
    project->moon->visible = moonVisible;
}

// The ground is drawn from its lists as the triangles drew it one by one, in the frame and in the water's
// mirrored pass: the river at the start (its chunks draw over the ground, whose last texture must not
// show through them), the lake ahead and the lake below, each reflection whole.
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
        for (double d : {0.0, 3150.0, 3250.0}) {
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
            EXPECT_EQ(DifferingPixels(listed, oneByOne), 0u);
        }
        FreeReflections(*project, view);
    }
    ShorelineClass::narrowReflections = true;
    DisplaySwitches = switches;
}

// The mirrored pass calls the roads' lists, which the frame's pass compiled, as the chunks drew
// themselves quad by quad: over the river with its bridge and over the lake.
TEST_F(ShowcaseSuite, TheMirroredRoadsAreDrawnFromTheirListsAsQuadByQuad) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    FlightPath3DClass* tour = tour_view::FindTour(*project);
    ASSERT_NE(tour, nullptr);
    constexpr int W = 640, H = 360;
    test_support::ManualPump pump;
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    // A chunk with moving textures draws without its list in every pass.
    std::vector<RoadChunkClass*> chunks;
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        for (int32_t c = 1; c <= project->GetRoad(i)->ChunkCount(); ++c)
            if (!project->GetRoad(i)->chunks[size_t(c)]->hasMovingTextures)
                chunks.push_back(project->GetRoad(i)->chunks[size_t(c)].get());
    ASSERT_FALSE(chunks.empty());
    auto listsOff = [&](bool off) {
        for (RoadChunkClass* chunk : chunks)
            chunk->hasMovingTextures = off;
    };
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
        for (double d : {0.0, 100.0, 200.0, 3150.0, 3250.0}) {
            SCOPED_TRACE(d);
            // The water shows the reflection of the frame before: both pictures follow one at the place.
            paintAt(d);
            const std::vector<uint32_t> listed = paintAt(d);
            listsOff(true);
            const std::vector<uint32_t> quadByQuad = paintAt(d);
            listsOff(false);
            EXPECT_EQ(DifferingPixels(listed, quadByQuad), 0u);
        }
        FreeReflections(*project, view);
    }
    DisplaySwitches = switches;
}

} // namespace
