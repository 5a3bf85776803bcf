// An intersection's surface drawn for real on a headless context and read back from above.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "tests/intersections/IntersectionTestSupport.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"
#include "tests/support/FlatLitView.h"

namespace {

using namespace isect_test;

constexpr int W = 240, H = 240;

struct Rgb {
    int r, g, b;
};
bool Grey(Rgb c) {
    return c.r > 90 && c.r < 170 && std::abs(c.r - c.g) < 12 && std::abs(c.g - c.b) < 12;
}
bool White(Rgb c) {
    return c.r > 220 && c.g > 220 && c.b > 220;
}
bool Yellow(Rgb c) {
    return c.r > 220 && c.g > 220 && c.b < 40;
}
bool Background(Rgb c) {
    return c.r < 20 && c.g < 20 && c.b > 220;
}

// Carriageways of one 5 m lane each way between sidewalks 3 m wide and 0.15 m high.
road_test::SectionSpec WithSidewalks() {
    road_test::SectionSpec s = road_test::DualCarriageway(1, 5, "with sidewalks");
    s.points = {{-8, 0.15}, {-5, 0, 1}, {0, 0, 1}, {5, 0}, {8, 0.15}};
    return s;
}

class IntersectionRender : public IntersectionTest {
protected:
    void SetUp() override {
        IntersectionTest::SetUp();
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = test_support::MakeFlatLitView(W, H);
    }
    void TearDown() override {
        DisplaySwitches = {};
        CurrentRenderPass = 0;
        if (view) {
            view->MakeCurrent(false);
            view.reset();
        }
        IntersectionTest::TearDown();
    }
    IntersectionClass& Crossing() {
        IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, WithSidewalks());
        EXPECT_TRUE(x.MakeSucceeded()) << LogText(x);
        return x;
    }
    // Looking straight down on the meeting point: pixel column px is x = kEast + (px + 0.5 - W / 2) x
    // pixel, row py (from the top) is z = kNorth + (py + 0.5 - H / 2) x pixel.
    // A camera may be given instead: it sets up both matrices.
    void Frame(const std::function<void()>& draw, const std::function<void()>& camera = {}) {
        ASSERT_TRUE(view->MakeCurrent(true));
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        if (camera) {
            camera();
        } else {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-W / 2 * pixel, W / 2 * pixel, -H / 2 * pixel, H / 2 * pixel, 1, 2000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            gluLookAt(centreX, 500, centreZ, centreX, 0, centreZ, 0, 0, -1);
        }
        view->ApplyLights();
        draw();
        glFinish();
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    // The colour at a plan offset from the meeting point.
    Rgb At(double dx, double dz) const {
        const int px = int(std::floor(dx / pixel + W / 2));
        const int row = int(std::floor(dz / pixel + H / 2));
        EXPECT_TRUE(px >= 0 && px < W && row >= 0 && row < H) << dx << " " << dz << " is outside the frame";
        if (!(px >= 0 && px < W && row >= 0 && row < H)) return {-1, -1, -1};
        const uint32_t p = pixels[size_t(row) * W + size_t(px)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    std::string Text(Rgb c) const {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }

    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
    std::vector<uint32_t> pixels;
    double pixel = 0.25; // metres per pixel
    double centreX = kEast, centreZ = kNorth;
};

TEST_F(IntersectionRender, FromAboveTheRoadwayIsGreyAndTheSidewalksWhite) {
    IntersectionClass& x = Crossing();
    for (int32_t i = 1; i <= x.CarriagewayContours->GetCount(); ++i) {
        x.CarriagewayContours->Item(i)->SetStartHeight(0.15f);
        x.CarriagewayContours->Item(i)->SetEndHeight(0.15f);
    }
    Frame([&] { x.Draw(*view, false); });
    EXPECT_NE(x.DisplayList, 0);
    EXPECT_FALSE(x.DisplayListStale);
    EXPECT_TRUE(Grey(At(0, 0))) << Text(At(0, 0));
    EXPECT_TRUE(Grey(At(2.5, 2.5))) << "the middle polygon";
    EXPECT_TRUE(Grey(At(12, 2.5))) << "a lane of an arm";
    EXPECT_TRUE(Grey(At(-2.5, -12))) << "a lane of the other arm";
    // The sidewalks lie between the carriageway edge at 5 m and the outer edge at 8 m.
    for (const auto& [dx, dz] :
         std::vector<std::pair<double, double>>{{20, 6.5}, {20, -6.5}, {-6.5, 20}, {6.5, -20}})
        EXPECT_TRUE(White(At(dx, dz))) << dx << " " << dz << ": " << Text(At(dx, dz));
    EXPECT_TRUE(Background(At(25, 25))) << "nothing beyond the corner: " << Text(At(25, 25));
    // A later frame calls the compiled list and draws the same.
    const std::vector<uint32_t> first = pixels;
    Frame([&] { x.Draw(*view, false); });
    EXPECT_EQ(pixels, first);
}

// The intersection's list is the main view's: another view draws the surface without it, and an
// intersection that goes while another context is current leaves that context's lists alone.
class IntersectionInTwoViews : public IntersectionRender {
protected:
    void SetUp() override {
        IntersectionRender::SetUp();
        if (!view) return;
        TextureMainView = view.get();
        other = test_support::MakeFlatLitView(W, H);
    }
    void TearDown() override {
        if (other) other->MakeCurrent(false);
        other.reset();
        TextureMainView = nullptr;
        IntersectionRender::TearDown();
    }
    std::unique_ptr<TZvOpenGL> other;
};

TEST_F(IntersectionInTwoViews, AnotherViewDrawsTheSurfaceWithoutTheMainViewsList) {
    IntersectionClass& x = Crossing();
    Frame([&] { x.Draw(*view, false); });
    const int32_t name = x.DisplayList;
    ASSERT_GT(name, 0);
    const std::vector<uint32_t> main = pixels;
    std::swap(view, other);
    Frame([&] { x.Draw(*view, false); });
    std::swap(view, other);
    EXPECT_EQ(pixels, main) << "the other view's context holds no such list";
    EXPECT_TRUE(Grey(At(2.5, 2.5))) << Text(At(2.5, 2.5));
    EXPECT_EQ(x.DisplayList, name);
    EXPECT_EQ(x.ListContext, view->ContextId());
    // The main view still calls its own.
    Frame([&] { x.Draw(*view, false); });
    EXPECT_EQ(pixels, main);
    EXPECT_EQ(x.DisplayList, name);
}

TEST_F(IntersectionInTwoViews, FreedWhileAnotherContextIsCurrentItLeavesThatContextsListsAlone) {
    IntersectionClass& x = Crossing();
    Frame([&] { x.Draw(*view, false); });
    const GLuint name = GLuint(x.DisplayList);
    ASSERT_GT(name, 0u);
    view->MakeCurrent(false);
    // The other context holds lists under the same names, the intersection's among them.
    ASSERT_TRUE(other->MakeCurrent(true));
    const GLsizei count = GLsizei(name) + 3;
    const GLuint first = glGenLists(count);
    ASSERT_NE(first, 0u);
    ASSERT_LE(first, name);
    project->intersections->DeleteIntersectionsOfRoad(&Road(1));
    ASSERT_EQ(project->intersections->GetCount(), 0);
    for (GLuint n = first; n < first + GLuint(count); ++n)
        EXPECT_TRUE(glIsList(n)) << "list " << n << " of the other context";
    glDeleteLists(first, count);
    other->MakeCurrent(false);
}

TEST_F(IntersectionRender, InAShadowPassTheSurfaceIsDrawnDirectlyAndNoListIsMade) {
    IntersectionClass& x = Crossing();
    CurrentRenderPass = 1;
    Frame([&] { x.Draw(*view, false); });
    EXPECT_EQ(x.DisplayList, 0);
    EXPECT_TRUE(x.DisplayListStale);
    EXPECT_TRUE(Grey(At(0, 0))) << Text(At(0, 0));
}

// Drawn at once while its list is up to date, the surface is drawn in full all the same.
TEST_F(IntersectionRender, DrawnAtOnceBesideAnUpToDateListTheSurfaceIsDrawn) {
    IntersectionClass& x = Crossing();
    Frame([&] { x.Draw(*view, false); });
    ASSERT_GT(x.DisplayList, 0);
    ASSERT_FALSE(x.DisplayListStale);
    const std::vector<uint32_t> listed = pixels;
    for (const auto& [what, offscreen, pass] :
         {std::tuple{"off-screen", true, 0}, std::tuple{"a shadow pass", false, 1}}) {
        SCOPED_TRACE(what);
        view->Offscreen = offscreen;
        CurrentRenderPass = pass;
        Frame([&] { x.Draw(*view, false); });
        view->Offscreen = false;
        CurrentRenderPass = 0;
        EXPECT_TRUE(Grey(At(2.5, 2.5))) << Text(At(2.5, 2.5));
        EXPECT_EQ(pixels, listed);
    }
}

TEST_F(IntersectionRender, WireframeDrawsOutlinesOnly) {
    IntersectionClass& x = Crossing();
    DisplaySwitches[_WireFrame] = true;
    Frame([&] { x.Draw(*view, false); });
    EXPECT_TRUE(Background(At(1.1, 1.3))) << "the middle polygon is not filled: " << Text(At(1.1, 1.3));
    EXPECT_TRUE(Background(At(20, 6.6))) << Text(At(20, 6.6));
}

TEST_F(IntersectionRender, SelectedIntersectionGetsItsBoxInYellow) {
    IntersectionClass& x = Crossing();
    pixel = 0.5;
    Frame([&] { x.Draw(*view, true); });
    // The box runs along the bounds' corners; its lines are three pixels wide.
    const double dx = x.MaxCorner.x - kEast - 2, dz = x.MaxCorner.z - kNorth - 0.1;
    EXPECT_TRUE(Yellow(At(dx, dz))) << Text(At(dx, dz));
    const double mx = x.MinCorner.x - kEast + 0.1, mz = x.MinCorner.z - kNorth + 2;
    EXPECT_TRUE(Yellow(At(mx, mz))) << Text(At(mx, mz));
}

} // namespace

namespace {

TEST_F(IntersectionRender, TheProjectsFrameDrawsMadeIntersectionsUnderTheirOwnPickNames) {
    IntersectionClass& x = Crossing();
    Frame([&] { project->DrawScene(*view, {}); });
    EXPECT_GT(x.PickName, 0);
    EXPECT_NE(x.DisplayList, 0);
    EXPECT_TRUE(Grey(At(2.5, 2.5))) << Text(At(2.5, 2.5));
    // An ignored intersection is left out.
    x.SetIgnored(true);
    x.PickName = 0;
    Frame([&] { project->DrawScene(*view, {}); });
    EXPECT_EQ(x.PickName, 0);
}

// Every pixel the surface draws lies in its drawn box: banking and sidewalks reach beyond the
// carriageway's corners, and the box must hold them.
TEST_F(IntersectionRender, TheDrawnBoxHoldsEveryPixelTheSurfaceDraws) {
    IntersectionClass& x = Crossing();
    EXPECT_FALSE(x.OutsideView()) << "not drawn yet: nothing is known of it";
    pixel = 0.5;
    Frame([&] { x.Draw(*view, false); });
    ASSERT_TRUE(x.DrawnBoxValid);
    double loX = 1e9, hiX = -1e9, loZ = 1e9, hiZ = -1e9;
    for (int row = 0; row < H; ++row)
        for (int px = 0; px < W; ++px) {
            const uint32_t p = pixels[size_t(row) * W + size_t(px)];
            if (Background({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)})) continue;
            loX = std::min(loX, centreX + (px - W / 2) * pixel);
            hiX = std::max(hiX, centreX + (px + 1 - W / 2) * pixel);
            loZ = std::min(loZ, centreZ + (row - H / 2) * pixel);
            hiZ = std::max(hiZ, centreZ + (row + 1 - H / 2) * pixel);
        }
    ASSERT_LT(loX, hiX) << "nothing drawn";
    // A pixel is drawn when its centre is covered: the drawn extent lies within half a pixel of the box.
    EXPECT_LE(x.DrawnLow.x, loX + pixel / 2);
    EXPECT_GE(x.DrawnHigh.x, hiX - pixel / 2);
    EXPECT_LE(x.DrawnLow.z, loZ + pixel / 2);
    EXPECT_GE(x.DrawnHigh.z, hiZ - pixel / 2);
    // And the box is no larger than what is drawn.
    EXPECT_GE(x.DrawnLow.x, loX - pixel);
    EXPECT_LE(x.DrawnHigh.x, hiX + pixel);
}

// The frame skips an intersection whose drawn box lies wholly beyond a side of the view, and draws
// one that reaches into it: the banking runs down to the ground well below the carriageway's corners.
TEST_F(IntersectionRender, TheFrameSkipsAnIntersectionOutOfViewButKeepsItsPickName) {
    IntersectionClass& x = Crossing();
    Frame([&] { project->DrawScene(*view, {}); });
    ASSERT_TRUE(x.DrawnBoxValid);
    ASSERT_LT(x.DrawnLow.y + 2, x.MinCorner.y) << "the banking reaches down to the ground";
    auto fromAbove = [&](double west) {
        return [&, west] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(0, W * pixel, -H / 2 * pixel, H / 2 * pixel, 1, 2000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            gluLookAt(west, 500, centreZ, west, 0, centreZ, 0, 0, -1);
        };
    };
    // Looking north from the south, level: the view's top edge stands at `top`.
    auto fromTheSouth = [&](double top) {
        return [&, top] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-W / 2 * pixel, W / 2 * pixel, -H * pixel, 0, 1, 2000);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            gluLookAt(centreX, top, centreZ + 500, centreX, top, centreZ, 0, 1, 0);
        };
    };
    struct Case {
        const char* what;
        std::function<void()> camera;
        bool skipped;
    } cases[] = {
        {"a metre east of the box", fromAbove(x.DrawnHigh.x + 1), true},
        {"half a metre into the box", fromAbove(x.DrawnHigh.x - 0.5), false},
        {"below the carriageway, above the ground", fromTheSouth(x.MinCorner.y - 1), false},
        {"below the ground", fromTheSouth(x.DrawnLow.y - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> culled;
        for (bool cull : {true, false}) {
            ProjectClass::cullIntersections = cull;
            x.PickName = 0;
            Frame([&] { project->DrawScene(*view, {}); }, c.camera);
            EXPECT_GT(x.PickName, 0);
            if (cull) {
                EXPECT_EQ(x.OutsideView(), c.skipped);
                culled = pixels;
            }
        }
        ProjectClass::cullIntersections = true;
        EXPECT_EQ(culled, pixels);
        const bool anyDrawn = std::any_of(pixels.begin(), pixels.end(), [](uint32_t p) {
            return !Background({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
        });
        EXPECT_EQ(anyDrawn, !c.skipped);
    }
}

} // namespace

namespace {

// The view's frame lands in the middle of a plan box: the box's own pixels show the roadway.
TEST_F(IntersectionRender, RenderViewToPaintBoxShowsTheViewsFrameCentredOnTheBox) {
    IntersectionClass& x = Crossing();
    view->SetBackgroundColour(0xFF0000); // blue, as BGR
    view->OnPaint = [&](int32_t) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-30, 30, -20, 20, 1, 2000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(kEast, 500, kNorth, kEast, 0, kNorth, 0, 0, -1);
        view->ApplyLights();
        x.Draw(*view, false);
    };
    auto colour = [](uint32_t p) { return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}; };

    TZvPaintBox box;
    box.SetSize(120, 80);
    box.ClearDrawing(true);
    const uint32_t boxColour = box.ControlSurface().Pixel(2, 2);
    view->SkipPainting = false;
    x.RenderViewToPaintBox(&box, view.get(), true);
    EXPECT_TRUE(view->SkipPainting) << "painting stays suspended";
    ASSERT_EQ(view->OffscreenBitmap->Width(), 120);
    ASSERT_EQ(view->OffscreenBitmap->Height(), 80);
    // Half a metre per pixel: the meeting point in the middle, an arm's lane 12 m east, and the
    // corner between the arms' sidewalks, where nothing is drawn.
    EXPECT_TRUE(Grey(colour(box.ControlSurface().Pixel(60, 40))))
        << Text(colour(box.ControlSurface().Pixel(60, 40)));
    EXPECT_TRUE(Grey(colour(box.ControlSurface().Pixel(84, 35))));
    EXPECT_TRUE(Background(colour(box.ControlSurface().Pixel(110, 5))))
        << Text(colour(box.ControlSurface().Pixel(110, 5)));

    // Without rendering, the last frame is drawn again, centred on a larger box; the flag is set
    // only by rendering.
    TZvPaintBox large;
    large.SetSize(160, 100);
    large.ClearDrawing(true);
    view->SkipPainting = false;
    view->OnPaint = nullptr;
    x.RenderViewToPaintBox(&large, view.get(), false);
    EXPECT_FALSE(view->SkipPainting);
    EXPECT_TRUE(Grey(colour(large.ControlSurface().Pixel(80, 50))));
    EXPECT_TRUE(Background(colour(large.ControlSurface().Pixel(21, 11))))
        << "the frame's corner at (20, 10): " << Text(colour(large.ControlSurface().Pixel(21, 11)));
    EXPECT_EQ(large.ControlSurface().Pixel(18, 50), boxColour) << "left of the frame";
    EXPECT_EQ(large.ControlSurface().Pixel(80, 8), boxColour) << "above the frame";
    EXPECT_EQ(large.ControlSurface().Pixel(141, 91), boxColour) << "beyond the frame's far corner";

    // No view: nothing happens.
    TZvPaintBox untouched;
    untouched.SetSize(20, 20);
    untouched.ClearDrawing(true);
    x.RenderViewToPaintBox(&untouched, nullptr, true);
    EXPECT_EQ(untouched.ControlSurface().Pixel(10, 10), boxColour);
}

} // namespace

namespace {

// The roadway's texture spans the intersection's box once and lies upright in the plan (north, -z, at
// the top): a picture of four coloured quarters shows each quarter on its side of the centre, on the
// arms' bands and on the middle polygon between the medians alike.
TEST_F(IntersectionRender, TheRoadwayTextureLiesUprightInThePlanOverTheBox) {
    road_test::SectionSpec withMedian = road_test::DualCarriageway(1, 5, "with median");
    withMedian.points = {{-9, 0.15}, {-6, 0, 1}, {-1, 0}, {1, 0, 1}, {6, 0}, {9, 0.15}};
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, withMedian);
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    x.TextureRotateInfo.AutoCalculateRotation = false;
    x.TextureRotateInfo.Rotation = 0;
    TBitmap picture;
    picture.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int c = 0; c < 64; ++c)
            picture.SetPixel(
                c, y, y < 32 ? (c < 32 ? 0xFFFF0000u : 0xFF00FF00u) : (c < 32 ? 0xFF0000FFu : 0xFFFFFF00u));
    x.RoadwayTexture = TextureClass::CreateFromBitmap(nullptr, picture);
    auto draw = [&] {
        x.RoadwayTexture->MarkUsed(*view);
        x.RoadwayTexture->UploadPlain(*view);
        x.Draw(*view, false);
    };
    auto key = [](Rgb c) {
        return std::to_string(c.r / 128) + std::to_string(c.g / 128) + std::to_string(c.b / 128);
    };
    struct Quarter {
        int sx, sz;
        const char* colour;
    };
    const Quarter quarters[] = {{-1, -1, "100"}, {1, -1, "010"}, {-1, 1, "001"}, {1, 1, "110"}};
    for (int pass : {0, 6}) {
        SCOPED_TRACE(pass);
        CurrentRenderPass = pass;
        Frame(draw);
        for (const Quarter& q : quarters) {
            SCOPED_TRACE(std::to_string(q.sx) + " " + std::to_string(q.sz));
            EXPECT_EQ(key(At(0.5 * q.sx, 0.5 * q.sz)), q.colour) << "middle polygon";
            EXPECT_EQ(key(At(3.5 * q.sx, 3.5 * q.sz)), q.colour) << "middle of the crossing";
            EXPECT_EQ(key(At(12.0 * q.sx, 3.5 * q.sz)), q.colour) << "a lane of an arm";
        }
    }
    // Shadow passes other than the last draw it untextured, in white.
    CurrentRenderPass = 1;
    Frame(draw);
    EXPECT_TRUE(White(At(3.5, 3.5))) << Text(At(3.5, 3.5));
}

} // namespace

namespace {

// Roads 10 m high crossing 200 m into a ground grid that lies 3 m below them: slopes run from the
// sidewalks down to the ground, and the banking follows them.
class IntersectionOverGround : public IntersectionRender {
protected:
    static constexpr double kX = 200, kZ = 200;
    IntersectionClass& Crossing(float kerb) {
        centreX = kX;
        centreZ = kZ;
        std::vector<road_test::RoadSpec> roads{road_test::Straight(kX - 150, kZ, kX + 150, kZ, "road 1"),
                                               road_test::Straight(kX, kZ - 150, kX, kZ + 150, "road 2")};
        for (road_test::RoadSpec& r : roads)
            r.startHeight = 10;
        road_test::SectionSpec section = WithSidewalks();
        section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
        Generate(road_test::SceneSpec{
            {section}, roads, road_test::TerrainText(101, 101, 4, 4, [](double, double) { return 7.0; })});
        auto* x = new IntersectionClass(project->intersections.get());
        project->intersections->SetIntersection(1, x);
        x->intersectionExtent = 50;
        x->InitFromCrossing(nullptr, TPoint2D{kX, kZ}, {{&Road(1), 150, 10}, {&Road(2), 150, 10}});
        x->MarkRoadsForRebuild();
        bool moved = false;
        project->GenerateRoads(nullptr, 7, moved);
        x->Make(nullptr, 1, 1);
        EXPECT_TRUE(x->MakeSucceeded()) << LogText(*x);
        for (int32_t i = 1; i <= x->CarriagewayContours->GetCount(); ++i) {
            x->CarriagewayContours->Item(i)->SetStartHeight(kerb);
            x->CarriagewayContours->Item(i)->SetEndHeight(kerb);
        }
        return *x;
    }
    // Only diffuse light from the direction (x, y, z) toward it.
    void LightFrom(float dx, float dy, float dz) {
        for (uint32_t i = 0; i < 8; ++i)
            if (GLOneLightClass* other = view->Lights()->GetByIndex(GL_LIGHT0 + i)) other->IsOn = i == 1;
        GLOneLightClass& light = *view->Lights()->GetByIndex(GL_LIGHT1);
        light.IsOn = true;
        light.Ambient = GLColourClass(0, 0, 0, 1);
        light.Diffuse = GLColourClass(1, 1, 1, 1);
        light.Position = GLPointClass(dx, dy, dz, 0);
    }
    static int Brightness(Rgb c) { return c.r + c.g + c.b; }
};

TEST_F(IntersectionOverGround, TheBankingFacesUpAndOutward) {
    IntersectionClass& x = Crossing(0.15f);
    auto lit = [&] {
        glDisable(GL_LIGHT0);
        x.Draw(*view, false);
    };
    ASSERT_GE(x.GroundContours->GetCount(), 1);
    // The ground line lies beyond the sidewalks (8 m out), where the slopes meet the ground.
    const ZvPointType foot = x.GroundContours->Item(1)->GetVertex(1);
    ASSERT_LT(foot.y, 7.5) << "the ground line lies on the ground";
    struct Case {
        double dx, dz; // a point of the banking
        float ox, oz;  // the outward direction there
    };
    for (const Case c :
         {Case{20, 9.5, 0, 1}, Case{20, -9.5, 0, -1}, Case{-9.5, 20, -1, 0}, Case{9.5, -20, 1, 0}}) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dz));
        LightFrom(c.ox, 1, c.oz);
        Frame(lit);
        const Rgb outward = At(c.dx, c.dz), road = At(0, 0);
        LightFrom(-c.ox, 1, -c.oz);
        Frame(lit);
        const Rgb inward = At(c.dx, c.dz), roadAgain = At(0, 0);
        EXPECT_FALSE(Background(outward)) << "banking drawn: " << Text(outward);
        EXPECT_GT(Brightness(outward), Brightness(inward) + 60) << Text(outward) << " / " << Text(inward);
        EXPECT_GT(Brightness(inward), 0) << "the slope is lit from above, too";
        EXPECT_GT(Brightness(road), 0) << Text(road);
        EXPECT_NEAR(Brightness(road), Brightness(roadAgain), 6) << "the roadway faces straight up";
    }
}

// Looking level along the ground from the road's centre at a kerb, or from outside at a sidewalk's
// outer face: each face is lit by a light on the viewer's side and dark by one behind it.
TEST_F(IntersectionOverGround, KerbsFaceTheRoadwayAndSidewalkEdgesFaceOutward) {
    IntersectionClass& x = Crossing(1);
    auto lit = [&] {
        glDisable(GL_LIGHT0);
        x.Draw(*view, false);
    };
    struct Case {
        const char* face;
        double eyeX; // offset from the meeting point along x: each arm's two corners have their own kerb
        double eyeZ, lookZ; // offsets from the meeting point along z; the eye 10.5 m up
    };
    for (const Case c :
         {Case{"north-east kerb", 20, 0, 1}, Case{"south-east kerb", 20, 0, -1},
          Case{"north-east sidewalk edge", 20, 30, -1}, Case{"south-east sidewalk edge", 20, -30, 1},
          Case{"north-west kerb", -20, 0, 1}, Case{"south-west kerb", -20, 0, -1},
          Case{"north-west sidewalk edge", -20, 30, -1}, Case{"south-west sidewalk edge", -20, -30, 1}}) {
        SCOPED_TRACE(c.face);
        auto camera = [&] {
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glOrtho(-W / 2 * pixel, W / 2 * pixel, -H / 2 * pixel, H / 2 * pixel, 0.01, 100);
            glMatrixMode(GL_MODELVIEW);
            glLoadIdentity();
            gluLookAt(kX + c.eyeX, 10.6, kZ + c.eyeZ, kX + c.eyeX, 10.6, kZ + c.eyeZ + c.lookZ, 0, 1, 0);
        };
        auto centre = [&] {
            const uint32_t p = pixels[size_t(H / 2) * W + size_t(W / 2)];
            return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
        };
        LightFrom(0, 0, float(-c.lookZ));
        Frame(lit, camera);
        const Rgb front = centre();
        LightFrom(0, 0, float(c.lookZ));
        Frame(lit, camera);
        const Rgb behind = centre();
        EXPECT_FALSE(Background(front)) << "the face is in view: " << Text(front);
        EXPECT_GT(Brightness(front), Brightness(behind) + 150) << Text(front) << " / " << Text(behind);
    }
}

} // namespace

namespace {

// Three roads whose centre lines cross in three points leave a middle polygon between the medians.
// It takes the roadway texture as the bands do: a picture whose top half is red and bottom half blue
// shows red north of the centre (-z) and blue south of it, on the polygon as on the arms.
TEST_F(IntersectionRender, TheMiddlePolygonsTextureRunsAsTheBandsDo) {
    IntersectionClass& x = Build({{0, 150, 150, 3}, {60, 150, 150, -3}, {120, 150, 150, 3}},
                                 road_test::DualCarriageway(1, 5, "wide lanes"));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    std::unique_ptr<PiecewiseBezierCurveClass> middle =
        IntersectionMedianContourClass::CreateCombined(nullptr, 0, *x.MedianContours);
    ASSERT_TRUE(middle && middle->HasDrawpoints()) << "the centre lines leave a middle polygon";
    x.TextureRotateInfo.AutoCalculateRotation = false;
    x.TextureRotateInfo.Rotation = 0;
    TBitmap picture;
    picture.SetSize(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int c = 0; c < 64; ++c)
            picture.SetPixel(c, y, y < 32 ? 0xFFFF0000u : 0xFF0000FFu);
    x.RoadwayTexture = TextureClass::CreateFromBitmap(nullptr, picture);
    Frame([&] {
        x.RoadwayTexture->MarkUsed(*view);
        x.RoadwayTexture->UploadPlain(*view);
        x.Draw(*view, false);
    });
    auto red = [](Rgb c) { return c.r > 200 && c.b < 60; };
    auto blue = [](Rgb c) { return c.b > 200 && c.r < 60; };
    // The polygon's own points, 1 m in from its centroid toward two of its corners north and south.
    GLPointArray points;
    middle->GetDrawpointsAsGLPoints(points);
    double cx = 0, cz = 0;
    for (const ZvPointType& p : points)
        cx += p.x, cz += p.z;
    cx = cx / double(points.size()) - kEast;
    cz = cz / double(points.size()) - kNorth;
    ASSERT_LT(std::hypot(cx, cz), 1.5) << "the polygon lies round the meeting point";
    EXPECT_TRUE(red(At(cx, cz - 1))) << "north in the polygon: " << Text(At(cx, cz - 1));
    EXPECT_TRUE(blue(At(cx, cz + 1))) << "south in the polygon: " << Text(At(cx, cz + 1));
    // The 60 degree arm, 20 m either side of the meeting point.
    EXPECT_TRUE(red(At(-7.4, -18.8))) << "north on an arm: " << Text(At(-7.4, -18.8));
    EXPECT_TRUE(blue(At(12.6, 15.8))) << "south on an arm: " << Text(At(12.6, 15.8));
}

} // namespace
