// Backdrops: their keys, the panels cut from the curve by the texture's width, their bounds, scrolling and
// culling, and a panel drawn into a headless view.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Import.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "scenery/SceneryCurves.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/support/FlatLitView.h"
#include "view/opengl/GLCamera.h"

using namespace road_test;

namespace {

// Ground rising 1 m for every 10 m of x, 400 m square.
double Slope(double x, double) {
    return 50 + x / 10;
}

// Gives the backdrop tests sloping ground and one reusable backdrop. The texture is declared
// before the backdrop and so is destroyed after it, because the backdrop holds a raw pointer to
// it.
class BackdropTest : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        Read(SceneSpec{{}, {}, TerrainText(41, 41, 10, 10, Slope)});
        texture = std::make_unique<TextureClass>(nullptr);
    }
    // A straight backdrop along x at z 100 from x0 to x1, its knots high above the ground.
    BackdropClass& Backdrop(double x0, double x1, int imageWidth, int imageHeight, double height = 20) {
        // Each call destroys the backdrop made before it, so a reference from an earlier call must
        // not be used afterwards.
        backdrop = std::make_unique<BackdropClass>(project.get());
        backdrop->AppendVertex(ZvPointType{float(x0), 500, 100, 1}, false);
        backdrop->AppendVertex(ZvPointType{float(x1), 500, 100, 1}, false);
        backdrop->SetUpdatesSuspended(false);
        texture->imageWidth = imageWidth;
        texture->imageHeight = imageHeight;
        // Cleared so that the drawing texture found after BuildChunks is the one it took from
        // sourceTexture.
        backdrop->drawingTexture = nullptr;
        backdrop->sourceTexture = texture.get();
        backdrop->height = height;
        return *backdrop;
    }
    std::unique_ptr<TextureClass> texture;
    std::unique_ptr<BackdropClass> backdrop;
};

// Reads the defaults from a new backdrop and the keys into a second one, so that neither disturbs
// the other.
TEST_F(BackdropTest, KeysAndDefaults) {
    BackdropClass& b = Backdrop(10, 20, 8, 8);
    BackdropClass fresh(project.get());
    EXPECT_EQ(fresh.height, 20.0);
    EXPECT_EQ(fresh.lift, 0);
    EXPECT_TRUE(fresh.repeat);
    EXPECT_FALSE(fresh.textureMovement);
    EXPECT_EQ(fresh.textureSpeed, 1.0);
    EXPECT_EQ(fresh.colour, 0xFF00FFu);
    EXPECT_EQ(fresh.spacing, 1.0f);
    EXPECT_EQ(fresh.drawingTexture, fresh.sourceTexture);
    EXPECT_EQ(fresh.CurveKind(), 6);
    struct Key {
        const char* name;
        long double value;
    } keys[] = {{"TextureIndex", 3}, {"Height", 12.5},       {"Lift", 2.5},
                {"repeatIt", 0},     {"displayAll", 0},      {"displayBefore", 0},
                {"displayAfter", 0}, {"textureMovement", 1}, {"textureSpeed", 30}};
    // Flags arrive as numbers too: 0 clears and 1 sets. The three display keys clear places 0 to 2
    // of DisplayedIn and leave place 3 as it was.
    for (const Key& k : keys) {
        ImportVariantClass value;
        value.SetNumber(k.value);
        EXPECT_TRUE(b.ImportField(k.name, {}, value)) << k.name;
    }
    EXPECT_EQ(b.textureIndex, 3);
    EXPECT_EQ(b.height, 12.5);
    EXPECT_EQ(b.lift, 2.5);
    EXPECT_FALSE(b.repeat);
    EXPECT_FALSE(b.DisplayedIn[0] || b.DisplayedIn[1] || b.DisplayedIn[2]);
    EXPECT_TRUE(b.DisplayedIn[3]);
    EXPECT_TRUE(b.textureMovement);
    EXPECT_EQ(b.textureSpeed, 30);
    int32_t tag = 0, list = 0;
    DBObjectClass* owner = nullptr;
    // The second argument chooses the click list: 0 answers list 65, while 7 answers list 6. The
    // first comes back as the tag.
    b.GetClickInfo(4, 0, tag, owner, list);
    EXPECT_EQ(tag, 4);
    EXPECT_EQ(owner, &b);
    EXPECT_EQ(list, 65);
    b.GetClickInfo(4, 7, tag, owner, list);
    EXPECT_EQ(list, 6);
    auto copy = b.Clone(nullptr, false, nullptr);
    auto* cloned = ZvAs<BackdropClass>(copy.get());
    ASSERT_TRUE(cloned);
    EXPECT_EQ(cloned->height, 12.5);
    EXPECT_EQ(cloned->textureSpeed, 30);
    // The clone points to the same texture object, so that object must outlive both backdrops.
    EXPECT_EQ(cloned->sourceTexture, texture.get());
    EXPECT_EQ(cloned->PanelCount(), 0);
}

// A panel is as long as the texture is wide when its picture is scaled to the backdrop's height:
// 20 * 512 / 128 = 80 m. The step is a tenth of that but at most 1 m, so 80 m gives 1 and 2.5 m
// gives 0.25.
TEST_F(BackdropTest, PanelsAreOneTextureWidthLongAndSampledByATenthOfIt) {
    struct Case {
        int imageWidth, imageHeight;
        double panel, step;
    } cases[] = {{512, 128, 80, 1}, {64, 128, 10, 1}, {16, 128, 2.5, 0.25}};
    for (const Case& c : cases) {
        BackdropClass& b = Backdrop(50, 250, c.imageWidth, c.imageHeight);
        b.BuildChunks();
        EXPECT_EQ(b.drawingTexture, texture.get());
        ASSERT_GE(b.PanelCount(), 2) << c.panel;
        const BackdropChunkClass& first = *b.panels[1];
        EXPECT_EQ(first.textureWidth, c.panel);
        EXPECT_EQ(first.top, 20);
        // Both ends are points, hence the one added: 80 / 1 + 1 = 81, and 2.5 / 0.25 + 1 = 11.
        EXPECT_EQ(first.PointCount(), int32_t(std::lround(c.panel / c.step)) + 1) << c.panel;
        // Points count from 1, so place 2 lies one step along.
        EXPECT_NEAR(first.points[2].distance, c.step, 1e-9);
        EXPECT_NEAR(first.points[size_t(first.PointCount())].distance, c.panel, 1e-6) << c.panel;
        // The next panel restarts the texture where this one ends.
        const BackdropChunkClass& second = *b.panels[2];
        EXPECT_EQ(second.points[1].distance, 0);
        EXPECT_EQ(second.points[1].point.x, first.points[size_t(first.PointCount())].point.x);
        // The count may differ by one, because the curve's end can start a panel of its own: 200 /
        // 80 rounds up to 3.
        EXPECT_NEAR(b.PanelCount(), std::ceil(200 / c.panel), 1) << c.panel;
    }
}

// With repeat off the build stops after one texture width: 80 m from x 50 is x 130, although the
// curve runs on to 250.
TEST_F(BackdropTest, WithoutRepeatOnlyTheFirstTextureWidthIsCovered) {
    BackdropClass& b = Backdrop(50, 250, 512, 128);
    b.repeat = false;
    b.BuildChunks();
    ASSERT_EQ(b.PanelCount(), 1);
    EXPECT_NEAR(b.panels[1]->points.back().distance, 80, 1e-9);
    EXPECT_NEAR(b.panels[1]->points.back().point.x, 50 + 80, 0.5);
}

// The knots are 500 m up, so a height that came from the curve instead of the ground would be far
// off: at x 50 the ground is at 55.
TEST_F(BackdropTest, PanelPointsStandOnTheGround) {
    BackdropClass& b = Backdrop(50, 250, 64, 128);
    b.BuildChunks();
    for (int32_t c = 1; c <= b.PanelCount(); ++c)
        for (int32_t i = 1; i <= b.panels[size_t(c)]->PointCount(); ++i) {
            const ZvPointType& p = b.panels[size_t(c)]->points[size_t(i)].point;
            EXPECT_NEAR(p.y, Slope(p.x, p.z), 1e-3) << p.x;
        }
}

// The texture's width on the ground is height * imageWidth / imageHeight. Zero, negative, infinite
// and not-a-number results must end in no panels rather than a walk that cannot finish.
TEST_F(BackdropTest, AWidthThatIsNotPositiveAndFiniteBuildsNoPanels) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (double height : {0.0, -20.0, nan, inf, -inf}) {
        BackdropClass& b = Backdrop(50, 250, 64, 128, height);
        b.BuildChunks();
        EXPECT_EQ(b.PanelCount(), 0) << height;
    }
    // An image height of 0 would have the width divide by zero.
    BackdropClass& b = Backdrop(50, 250, 64, 0);
    b.BuildChunks();
    EXPECT_EQ(b.PanelCount(), 0);
    // Steps so small that the points would fill the memory, or would not move along the curve at all.
    for (double height : {1e-300, 1e-3}) {
        // At a height of 0.001 the width is 0.0005 m and the step 0.00005 m, so 200 m would need
        // four million points.
        BackdropClass& tiny = Backdrop(50, 250, 64, 128, height);
        tiny.BuildChunks();
        EXPECT_EQ(tiny.PanelCount(), 0) << height;
    }
    // A height of 0.1 is still accepted: panels of 0.05 m, about 4000 of them over 200 m.
    BackdropClass& small = Backdrop(50, 250, 64, 128, 0.1);
    small.BuildChunks();
    EXPECT_GT(small.PanelCount(), 1000);
}

// The width is 10 m and the step 1 m, so on a curve of 0.5 m just the starting point is reached.
// The curve's end adds no point of its own.
TEST_F(BackdropTest, ACurveShorterThanOneStepGivesOnePanelOfOnePoint) {
    BackdropClass& b = Backdrop(50, 50.5, 64, 128);
    b.BuildChunks();
    ASSERT_EQ(b.PanelCount(), 1);
    EXPECT_EQ(b.panels[1]->PointCount(), 1);
}

TEST_F(BackdropTest, BoundsCoverTheRaisedPanel) {
    BackdropChunkClass panel(nullptr);
    // The last three numbers are the texture's width 10, the lift 5 and the height 20.
    panel.Setup(nullptr, false, 1, 10, 5, 20);
    // The y of 0 passed in has no effect on the bounds, which are taken from the ground at that
    // place.
    panel.AddPoint(ZvPointType{100, 0, 100, 1}, 0);
    panel.AddPoint(ZvPointType{110, 0, 100, 1}, 10);
    panel.UpdateBounds();
    // Ground 60 at x 100 and 61 at x 110; the box rises 20 above the highest point, then the lift.
    EXPECT_NEAR(panel.Centre.x, 105, 1e-4);
    EXPECT_NEAR(panel.Centre.y, (60 + 81) / 2.0 + 5, 1e-4);
    EXPECT_NEAR(panel.Centre.z, 100, 1e-4);
    // Half the box is 5 m along x and (81 - 60) / 2 = 10.5 m upwards. The radius reaches from the
    // centre to a corner, and the lift moves the centre without changing it.
    EXPECT_NEAR(panel.Radius, std::sqrt(5 * 5 + 10.5 * 10.5), 1e-4);
    EXPECT_EQ(panel.Centre.w, 1);
}

// Only the offset's fraction shows on a repeating texture; kept within one repeat either way, it stays
// exact in the single-precision texture coordinate however long the scene runs.
TEST_F(BackdropTest, MovingTexturesDriftWithinOneRepeat) {
    BackdropChunkClass panel(nullptr);
    panel.Setup(nullptr, true, 36, 10, 0, 20);
    // 36 km/h is 0.01 m a millisecond: 1 s moves 10 m, one texture width.
    panel.AnimateTexture(true, 250);
    // A positive speed lowers the offset: 250 ms move 2.5 m, a quarter of the width, and 0 - 0.25
    // wraps round to 0.75.
    EXPECT_NEAR(panel.textureOffset, 0.75, 1e-9);
    for (int i = 0; i < 5; ++i)
        panel.AnimateTexture(true, 1000);
    EXPECT_NEAR(panel.textureOffset, 0.75, 1e-9);
    // With false the time passes without moving the texture.
    panel.AnimateTexture(false, 1000);
    EXPECT_NEAR(panel.textureOffset, 0.75, 1e-9);
    // Ten hours of frames of 40 ms: 36,000 widths later the fraction is where it started.
    for (int i = 0; i < 900000; ++i)
        panel.AnimateTexture(true, 40);
    EXPECT_GE(panel.textureOffset, 0);
    EXPECT_LE(panel.textureOffset, 1);
    // The tolerance is wider here, since 900,000 additions gather rounding errors.
    EXPECT_NEAR(panel.textureOffset, 0.75, 1e-6);
    // Backwards it wraps to at most one repeat.
    panel.speed = -36;
    panel.textureOffset = 0.5;
    // 1700 ms at 36 km/h are 17 m or 1.7 widths, so 0.5 + 1.7 = 2.2 wraps to 0.2.
    panel.AnimateTexture(true, 1700);
    EXPECT_NEAR(panel.textureOffset, 0.2, 1e-9);
    BackdropChunkClass still(nullptr);
    // Movement is off in Setup, so even an update that asks for motion leaves the offset at 0.
    still.Setup(nullptr, false, 36, 10, 0, 20);
    still.AnimateTexture(true, 1000);
    EXPECT_EQ(still.textureOffset, 0);
}

TEST_F(BackdropTest, WithThePerformanceSwitchADistantPanelIsNotMarked) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    test_support::ManualPump pump;
    auto view = test_support::MakeFlatLitView(32, 32);
    // With the eye at the origin, the length of the panel's centre is its distance from the eye.
    view->Camera()->Eye.x = 0;
    view->Camera()->Eye.y = 0;
    view->Camera()->Eye.z = 0;
    BackdropChunkClass panel(nullptr);
    panel.Setup(nullptr, false, 1, 10, 0, 20);
    project->performance = true;
    project->performanceValue = 0.01;
    struct Case {
        double distance;
        bool marked;
    } cases[] = {{500, true}, {1500, false}};
    for (const Case& c : cases) {
        // Cleared for each case, so that a mark left by the case before cannot pass for a new one.
        panel.IsVisible = false;
        // The factors 0.6 and 0.8 keep the length, as 0.36 + 0.64 = 1: a distance of 500 puts the
        // centre at (300, 0, 400).
        panel.Centre = ZvPointType{float(0.6 * c.distance), 0, float(0.8 * c.distance), 1};
        panel.MarkVisible(view.get());
        EXPECT_EQ(panel.IsVisible, c.marked) << c.distance;
    }
    // The panel is still 1500 m away and unmarked, so it is the switch alone that lets it be
    // marked now.
    project->performance = false;
    panel.MarkVisible(view.get());
    EXPECT_TRUE(panel.IsVisible);
    // The context is released while the view that owns it still exists.
    view->MakeCurrent(false);
    view.reset();
}

TEST_F(BackdropTest, APanelDrawsItsTexture) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    test_support::ManualPump pump;
    constexpr int W = 64, H = 64;
    auto view = test_support::MakeFlatLitView(W, H);
    auto red = test_support::SolidTexture(0xFFFF0000);
    // No ground: the panel stands at height 0.
    CurrentProject = nullptr;
    BackdropClass& b = Backdrop(-10, 10, 8, 8);
    // The red texture must be in place before BuildChunks, which picks the texture to draw.
    b.sourceTexture = red.get();
    b.BuildChunks();
    // A panel of 20 m, and the curve's end starting a second panel of one point, which draws nothing.
    ASSERT_EQ(b.PanelCount(), 2);
    ASSERT_EQ(b.panels[2]->PointCount(), 1);
    ASSERT_TRUE(view->MakeCurrent(true));
    for (bool wire : {false, true}) {
        DisplaySwitches[_WireFrame] = wire;
        // The eye looks along negative z at the middle of the panel, which spans x -10 to 10 and y
        // 0 to 20. At one pixel a metre it fills about 20 pixels round the centre, so pixel 5 of a
        // row shows the background.
        test_support::DrawOrthographic(
            *view, W, H, 1, 1, [] { gluLookAt(0, 10, 150, 0, 10, 100, 0, 1, 0); },
            [&] {
                b.panels[1]->Draw(*view);
                b.panels[2]->Draw(*view);
            });
        const std::vector<uint32_t> pixels = view->Surface()->ReadPixels(0, 0, W, H);
        auto rgb = [&](int x, int y) { return pixels[size_t(y) * W + size_t(x)] & 0xFFFFFF; };
        EXPECT_EQ(rgb(5, H / 2), 0x0000FFu) << "beside the panel";
        if (!wire) {
            EXPECT_EQ(rgb(W / 2, H / 2), 0xFF0000u);
            // 8 m to the side and 4 m up or down is still inside the panel's 10 m half extents.
            EXPECT_EQ(rgb(W / 2 + 8, H / 2 + 4), 0xFF0000u);
        }
    }
    // The switches are global and wire frame is still on from the last round, so later tests would
    // draw lines without this.
    DisplaySwitches = {};
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    view->MakeCurrent(false);
    view.reset();
}

TEST_F(BackdropTest, TheScenesTextureReplacesTheCreationDefault) {
    std::string text = SceneText(SceneSpec{{}, {}, TerrainText(11, 11, 10, 10, Slope)});
    // The last closing line is the project's own, so inserting before it puts the backdrop inside
    // the project's block.
    text.insert(text.rfind("end ProjectClass"),
                "  backdrop.size = 1\n  backdrop = BackdropClass\n"
                "    FirstVertex = PiecewiseHermiteCurveKnotClass\n      Position0 = 10\n"
                "      DownstreamVertex = PiecewiseHermiteCurveKnotClass\n        Position0 = 60\n"
                "      end PiecewiseHermiteCurveKnotClass\n    end PiecewiseHermiteCurveKnotClass\n"
                "  end BackdropClass\n");
    ProjectClass& p = Read(text);
    ASSERT_EQ(p.backdrops->Count(), 1);
    BackdropClass& b = *p.backdrops->Items(1);
    // A backdrop made in code starts with a drawing texture equal to its source. Reading one
    // leaves it null until BuildBackdrops fills it.
    EXPECT_EQ(b.drawingTexture, nullptr);
    p.BuildBackdrops();
    EXPECT_EQ(b.drawingTexture, b.sourceTexture);
}

} // namespace
