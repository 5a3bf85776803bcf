// Terrain patches, the position map and the street-map overlay drawn for real on a headless
// context and read back pixel by pixel.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "TerrainTestSupport.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "platform/ZvAssert.h"
#include "terrain/StreetMapGSI.h"
#include "terrain/TerrainDrawing.h"
#include "terrain/TerrainPatch.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"
#include "tests/support/FlatLitView.h"

namespace {

using namespace terrain_test;

constexpr int W = 200, H = 150;

struct Rgb {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& os, Rgb c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}
bool Near(Rgb c, int r, int g, int b, int tolerance = 40) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}
bool Red(Rgb c) {
    return c.r > 150 && c.g < 60 && c.b < 60;
}
bool Yellow(Rgb c) {
    return c.r > 150 && c.g > 150 && c.b < 60;
}
bool Green(Rgb c) {
    return c.g > 100 && c.r < 60 && c.b < 60;
}
bool Grey(Rgb c) {
    return c.r > 40 && c.r < 150 && std::abs(c.r - c.g) < 15 && std::abs(c.g - c.b) < 15;
}
bool Lime(Rgb c) {
    return c.g > 150 && c.r < 60 && c.b < 60;
}

class TerrainRender : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = test_support::MakeFlatLitView(W, H);
        green = test_support::SolidTexture(0xFF00B000);
        grey = test_support::SolidTexture(0xFF606060);
    }
    void TearDown() override {
        DisplaySwitches = {};
        SelectedPatchId = SelectedPatchPoint = 0;
        if (view) {
            view->MakeCurrent(false);
            project.reset();
            view.reset();
        }
        TerrainTest::TearDown();
    }
    // A flat 250 m square of 10 m cells (26 vertices a side) with the patches, prepared as a scene opening
    // prepares them; base triangles green, patch triangles grey.
    void LoadGround(const std::vector<std::string>& patches) {
        project = ReadFlatGround(26, 26, patches);
        ASSERT_TRUE(project && project->terrain);
        CurrentProject = project.get();
        project->PrepareTerrainPatches(nullptr);
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                for (PolygonClass* t = project->terrain->Cell(i, j)->baseTriangles; t; t = t->next)
                    t->texture = green.get();
        if (project->groundPatchs)
            for (int32_t p = 1; p <= project->groundPatchs->PatchCount(); ++p)
                for (auto& t : project->groundPatchs->Patch(p)->triangles)
                    if (t) t->texture = grey.get();
        project->terrain->InvalidateAllCells();
    }
    // Looking straight down on (cx, cz) at scale metres a pixel; row 0 of the read-back is the
    // smallest z.
    void Frame(double cx, double cz, double scale, const std::function<void()>& draw) {
        ASSERT_TRUE(view->MakeCurrent(true));
        centreX = cx;
        centreZ = cz;
        metresPerPixel = scale;
        test_support::DrawOrthographic(
            *view, W, H, scale, 1, [&] { gluLookAt(cx, 500, cz, cx, 0, cz, 0, 0, -1); }, draw);
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    Rgb At(double x, double z) const {
        const int px = int(std::floor((x - centreX) / metresPerPixel + W / 2));
        const int row = int(std::floor((z - centreZ) / metresPerPixel + H / 2));
        return Pixel(px, row);
    }
    Rgb Pixel(int px, int row) const {
        const uint32_t p = pixels[size_t(row) * W + size_t(px)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // Window coordinates from the bottom-left, as the position map's 2D projection counts.
    Rgb AtWindow(int x, int y) const { return Pixel(x, H - 1 - y); }
    void DrawProject() {
        Frame(125, 125, 1.5, [&] { project->DrawScene(*view, {}); });
    }

    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
    std::unique_ptr<TextureClass> green, grey;
    std::vector<uint32_t> pixels;
    double centreX = 0, centreZ = 0, metresPerPixel = 1;
};

// Offscreen frames cannot call the cells' display lists: the patch must draw itself, and only then.
TEST_F(TerrainRender, PatchShowsInOnscreenAndOffscreenFramesAlike) {
    LoadGround({PatchText(kSquare, 4)});
    for (bool offscreen : {false, true}) {
        view->Offscreen = offscreen;
        DrawProject();
        EXPECT_TRUE(Grey(At(100, 100))) << offscreen << At(100, 100);
        EXPECT_TRUE(Grey(At(60, 140))) << offscreen << At(60, 140);
        EXPECT_TRUE(Green(At(30, 100))) << offscreen << At(30, 100);
        EXPECT_TRUE(Green(At(200, 200))) << offscreen << At(200, 200);
    }
    view->Offscreen = false;
    ASSERT_TRUE(view->MakeCurrent(true));
    EXPECT_THROW(project->groundPatchs->Patch(1)->DrawTriangles(*view), EAssertionFailed);
}

TEST_F(TerrainRender, SelectedPatchShowsItsOuterBoxInYellow) {
    LoadGround({PatchText(kSquare, 4), PatchText({{180, 5, 180}, {220, 5, 180}, {220, 5, 220}}, 3)});
    DelaunayClass& first = *project->groundPatchs->Patch(1);
    DrawProject();
    EXPECT_FALSE(Yellow(At(50.5, 100)));
    SelectedPatchId = first.id;
    DrawProject();
    for (auto [x, z] : {std::pair{50.5, 100.0}, {149.5, 100}, {100, 50.5}, {100, 149.5}})
        EXPECT_TRUE(Yellow(At(x, z))) << x << "," << z << At(x, z);
    EXPECT_TRUE(Grey(At(80, 120))) << At(80, 120);
    // The other patch's box is not drawn.
    EXPECT_TRUE(Green(At(180.5, 200))) << At(180.5, 200);
}

// A point is a sphere, or a cube when it carries a marker; a corner of the cube lies outside the sphere.
TEST_F(TerrainRender, InnerPointsShowAsMarkersInTheirSelectionColour) {
    struct Case {
        int selection, selectedPoint, marker;
        bool yellow, cube;
    };
    const Case cases[] = {
        {0, 0, 0, false, false},
        {1, 0, 0, true, false},
        {0, 5, 0, true, false},
        {0, 4, 1, false, true}, // point 4 is an edge point: selecting it colours nothing
    };
    std::vector<P> points = kSquare;
    DelaunayClass patch(nullptr);
    for (const Case& c : cases) {
        patch.SetPointCount(5);
        patch.numberOfPoints = 5;
        patch.edgePoints = 4;
        for (size_t k = 0; k < points.size(); ++k)
            patch.points[k + 1].position =
                ZvPointType{float(points[k].x), float(points[k].y), float(points[k].z), 1};
        patch.points[5].selection = c.selection;
        patch.points[5].marker = uint8_t(c.marker);
        Frame(100, 100, 0.02, [&] { patch.DrawPoints(*view, c.selectedPoint); });
        const Rgb centre = At(100, 100), corner = At(100.7, 100.7);
        EXPECT_TRUE(c.yellow ? Yellow(centre) : Red(centre)) << centre;
        if (c.cube)
            EXPECT_TRUE(Red(corner)) << corner;
        else
            EXPECT_TRUE(Near(corner, 0, 0, 255, 10)) << corner;
        // Edge points are never drawn.
        Frame(50, 50, 0.02, [&] { patch.DrawPoints(*view, c.selectedPoint); });
        EXPECT_TRUE(Near(At(50, 50), 0, 0, 255, 10));
    }
}

TEST_F(TerrainRender, PatchOfMoreThan2000PointsShowsNoMarkers) {
    for (int n : {2000, 2001}) {
        DelaunayClass patch(nullptr);
        patch.SetPointCount(n);
        patch.numberOfPoints = n;
        patch.edgePoints = 1;
        for (int k = 1; k <= n; ++k)
            patch.points[size_t(k)].position = ZvPointType{float(k % 50), 0, float(k / 50 + 200), 1};
        patch.points[2].position = ZvPointType{100, 0, 100, 1};
        Frame(100, 100, 0.02, [&] { patch.DrawPoints(*view, 0); });
        EXPECT_EQ(Red(At(100, 100)), n == 2000) << n;
    }
}

// A tile's map: a block over survey x 0..100, y 100..200 on the grey background of the tile.
void AddBlockMap(ProjectClass& project) {
    auto map = std::make_unique<StreetMapGSIClass>(&project);
    map->lists[StreetMapGSIClass::lBlocks].push_back(
        PointListType{{{0, 100}, {100, 100}, {100, 200}, {0, 200}}});
    MapGridType tile;
    tile.maxX = tile.maxY = 250;
    tile.map = map.get();
    project.MapGridArray = {MapGridType(), tile};
    project.streetMaps.resize(2);
    project.streetMaps[1] = std::move(map);
}

// The plan's z runs against the survey's y: the block lies at z 60..160 (the plan is 260 m deep).
TEST_F(TerrainRender, StreetMapLiesOnTheGroundInBothForms) {
    for (bool quality : {false, true}) {
        LoadGround({PatchText(kSquare, 4)});
        AddBlockMap(*project);
        project->useQualityStreetMap = quality;
        project->streetMapTileResolution = 3;
        TZvPaintBox box;
        project->BuildStreetMapTexture(box, nullptr);
        DisplaySwitches[_StreetMap] = true;
        DrawProject();
        for (auto [x, z] : {std::pair{30.0, 110.0}, {75, 110}, {70, 70}})
            EXPECT_TRUE(Lime(At(x, z))) << quality << " " << x << "," << z << At(x, z);
        for (auto [x, z] : {std::pair{30.0, 30.0}, {125, 110}, {200, 110}, {30, 200}})
            EXPECT_TRUE(Grey(At(x, z))) << quality << " " << x << "," << z << At(x, z);
        // The host marks the display lists for rebuilding when the switch changes.
        DisplaySwitches[_StreetMap] = false;
        project->terrain->InvalidateAllCells();
        DrawProject();
        EXPECT_TRUE(Green(At(30, 110))) << At(30, 110);
        EXPECT_TRUE(Grey(At(75, 110))) << "the patch's own texture" << At(75, 110);
        project.reset();
        CurrentProject = nullptr;
    }
}

// Seen from above, the ground shows the map point for point as its plan drawing does, in both forms: an
// L-shaped block and a square that cross the tiles' edges, so a tile laid in the wrong place or turned
// shows.
TEST_F(TerrainRender, StreetMapOnTheGroundMatchesThePlanDrawingOfTheSameMap) {
    for (bool quality : {false, true}) {
        SCOPED_TRACE(quality ? "tiles" : "standard");
        LoadGround({});
        auto map = std::make_unique<StreetMapGSIClass>(project.get());
        map->lists[StreetMapGSIClass::lBlocks].push_back(
            PointListType{{{15, 35}, {135, 35}, {135, 75}, {55, 75}, {55, 205}, {15, 205}}});
        map->lists[StreetMapGSIClass::lBlocks].push_back(
            PointListType{{{175, 155}, {235, 155}, {235, 195}, {175, 195}}});
        MapGridType tile;
        tile.maxX = tile.maxY = 250;
        tile.map = map.get();
        project->MapGridArray = {MapGridType(), tile};
        project->streetMaps.resize(2);
        project->streetMaps[1] = std::move(map);
        project->useQualityStreetMap = quality;
        project->streetMapTileResolution = 3;
        TZvPaintBox box;
        project->BuildStreetMapTexture(box, nullptr);
        ASSERT_EQ(project->streetMapTexture != nullptr, !quality);
        // The plan drawing: one pixel a metre over the survey square.
        TZvPaintBox plan;
        plan.SetSize(250, 250);
        plan.SetWorldWindow(WorldWindowType{250, 0, 0, 250});
        plan.Color = project->StreetmapBackgroundColour();
        plan.ClearDrawing(true);
        plan.GetCanvas().Brush.Color = clWhite;
        project->DrawStreetMaps(plan);
        plan.FlushBuffer();
        DisplaySwitches[_StreetMap] = true;
        DrawProject();
        int blocks = 0;
        for (int x = 30; x <= 230; x += 10)
            for (int y = 30; y <= 230; y += 10) {
                int32_t px, py;
                plan.WorldToPixel(x, y, px, py);
                const uint32_t p = plan.ControlSurface().Pixel(px, py);
                const Rgb inPlan{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
                const Rgb ground = At(x, TerrainPlanDepth - y);
                blocks += Lime(inPlan);
                EXPECT_TRUE(Near(ground, inPlan.r, inPlan.g, inPlan.b))
                    << x << "," << y << " " << ground << inPlan;
            }
        EXPECT_GT(blocks, 60);
        project.reset();
        CurrentProject = nullptr;
    }
}

class PositionMapRender : public TerrainRender {
protected:
    // A 200 x 200 grid of 50 m cells: the left half (x below 5000 m) at 150 m, the rest at 0.
    void LoadHalfHigh() {
        Load(GridKeys(200, 200, 50, 50, [](int i, int) { return i <= 100 ? 1500 : 0; }));
        project->terrain->viewDistance = 2000;
    }
    void DrawOverlay(bool rotate) {
        ASSERT_TRUE(view->MakeCurrent(true));
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        project->terrain->DrawMiniPlanOverlay(box, *view, rotate);
        glFinish();
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    void Look(double eyeX, double eyeZ, double dx, double dz) {
        GLCameraClass& camera = *view->Camera();
        camera.Eye.x = eyeX;
        camera.Eye.y = 100;
        camera.Eye.z = eyeZ;
        camera.ViewPoint.x = eyeX + dx;
        camera.ViewPoint.y = 100;
        camera.ViewPoint.z = eyeZ + dz;
    }
    bool RedNear(int x, int y) const {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (Red(AtWindow(x + dx, y + dy))) return true;
        return false;
    }
    TZvPaintBox box;
};

const Rgb High{150, 180, 150}, Sea{0, 0, 0x80};

// The map is a square of 100 pixels centred at (60, 60); turned by the heading + 90 degrees, a
// view along +x turns the map's left half to the bottom.
TEST_F(PositionMapRender, OverlayShowsTheHeightsAndTurnsWithTheHeadingOutsideSatelliteMode) {
    LoadHalfHigh();
    project->terrain->PaintMiniPlan(box, 128);
    Look(5000, 5000, 1000, 0);
    struct Case {
        bool rotate;
        MoveModeType mode;
        bool turned;
    };
    for (const Case c : {Case{false, mNone, false}, Case{true, mNone, true}, Case{true, mSatellite, false}}) {
        view->Camera()->SetMoveMode(c.mode);
        DrawOverlay(c.rotate);
        const Rgb left = AtWindow(30, 75), right = AtWindow(90, 75), bottom = AtWindow(75, 30),
                  top = AtWindow(75, 90);
        if (c.turned) {
            EXPECT_TRUE(Near(bottom, High.r, High.g, High.b)) << bottom;
            EXPECT_TRUE(Near(top, Sea.r, Sea.g, Sea.b)) << top;
        } else {
            EXPECT_TRUE(Near(left, High.r, High.g, High.b)) << left;
            EXPECT_TRUE(Near(right, Sea.r, Sea.g, Sea.b)) << right;
        }
        // Outside the map the frame is untouched.
        EXPECT_TRUE(Near(AtWindow(150, 140), 0, 0, 0, 5));
    }
}

// The eye at (2500, 7500) is a quarter in from the left and three quarters down the plan's z.
TEST_F(PositionMapRender, EyeMarkerSitsAtTheEyesMapPosition) {
    LoadHalfHigh();
    project->terrain->PaintMiniPlan(box, 128);
    Look(2500, 7500, 0, -1000);
    DrawOverlay(false);
    EXPECT_TRUE(RedNear(35, 35));
    EXPECT_FALSE(RedNear(85, 85));
    // The field of view: a yellow line runs from the eye towards -z, which the map shows upwards.
    bool yellow = false;
    for (int y = 45; y < 60; ++y)
        for (int x = 25; x < 46; ++x)
            yellow = yellow || Yellow(AtWindow(x, y));
    EXPECT_TRUE(yellow);
}

TEST_F(PositionMapRender, RepaintedPictureReachesTheNextOverlayFrame) {
    LoadHalfHigh();
    project->terrain->PaintMiniPlan(box, 128);
    Look(5000, 5000, 1000, 0);
    DrawOverlay(false);
    ASSERT_TRUE(Near(AtWindow(30, 75), High.r, High.g, High.b));
    for (int i = 1; i <= 200; ++i)
        for (int j = 1; j <= 200; ++j)
            project->terrain->Vertex(i, j).position.y = 0;
    DrawOverlay(false);
    EXPECT_TRUE(Near(AtWindow(30, 75), High.r, High.g, High.b)) << "the texture is kept until a repaint";
    const uint32_t name = project->terrain->positionMapTexture->GetGLName(*view);
    ASSERT_NE(name, 0u);
    project->terrain->PaintMiniPlan(box, 128, view.get());
    EXPECT_EQ(project->terrain->positionMapTexture, nullptr);
    EXPECT_FALSE(glIsTexture(name)) << "the old picture's name goes back to the view";
    DrawOverlay(false);
    EXPECT_TRUE(Near(AtWindow(30, 75), Sea.r, Sea.g, Sea.b)) << AtWindow(30, 75);
}

// Fewer than 100 vertices a side would divide by zero: the map still shows the eye.
TEST_F(PositionMapRender, SmallGridStillShowsTheEye) {
    Load(GridKeys(26, 26, 10, 10, [](int, int) { return 0; }));
    project->terrain->PaintMiniPlan(box, 128);
    Look(130, 130, 0, -100);
    DrawOverlay(false);
    bool red = false;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            red = red || Red(AtWindow(x, y));
    EXPECT_TRUE(red);
}

} // namespace
