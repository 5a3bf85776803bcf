// Flags on poles: their wave, their keys, and how they draw.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "FlagTestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "scenery/ClothFlagClass.h"
#include "scenery/SceneryObjects.h"
#include "tests/instances/InstanceTestScenes.h"
#include "tests/project/SceneText.h"
#include "tests/support/FlatLitView.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

using namespace flag_test;

namespace flag_test {

class FlagTest : public WithProject {
protected:
    // A flag of the project on a 4 m pole, 2 m high and (its picture twice as wide as high) 4 m wide.
    FlagInstanceClass& AddFlag() {
        auto* flag = new FlagInstanceClass(project.get());
        project->FlagInstances.push_back(flag);
        // The texture goes in before the height, because SetFlagHeight works out the width from
        // the picture's proportions: 2 * 16 / 8 = 4. Without a texture the width would be 0.
        flag->Texture = wide.get();
        flag->poleHeight = 4;
        flag->SetFlagHeight(2);
        // Asks the next AnimateWave to lay the strip out afresh; that call clears the mark again.
        flag->rebuild = true;
        return *flag;
    }
    std::unique_ptr<TextureClass> wide = SizedTexture(16, 8);
};

} // namespace flag_test

TEST_F(FlagTest, WaveParametersFollowTheWindSpeed) {
    FlagInstanceClass& flag = AddFlag(); // width / height = 2
    struct Case {
        int32_t w;
        // For this flag the rows fit tilt = 60 - 4w down to 0, speed = 0.05 + w/120 up to 1, count
        // = 0.8 + w/15 up to 2.8, and amplitude = 0.4 - 0.01w down to 0.02. At w = 30 that gives
        // 0, 0.3, 2.8 and 0.1; at 200 all four have reached their limits.
        double tilt, waveSpeed, waveCount, amplitude;
    } cases[] = {
        {0, 60, 0.05, 0.8, 0.4},
        {10, 20, 0.05 + 10 / 120.0, 0.8 + 10 / 15.0, 0.3},
        {15, 0, 0.05 + 15 / 120.0, 1.8, 0.25},
        {30, 0, 0.3, 2.8, 0.1},
        {200, 0, 1.0, 2.8, 0.02}, // the amplitude never falls below a hundredth of the height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        flag.SetWaveParameters(c.w);
        EXPECT_DOUBLE_EQ(flag.tilt, c.tilt);
        EXPECT_NEAR(flag.tiltSin, std::sin(c.tilt * M_PI / 180), 1e-12);
        EXPECT_NEAR(flag.tiltCos, std::cos(c.tilt * M_PI / 180), 1e-12);
        EXPECT_NEAR(flag.waveSpeed, c.waveSpeed, 1e-12);
        EXPECT_NEAR(flag.waveCount, c.waveCount, 1e-12);
        EXPECT_NEAR(flag.amplitude, c.amplitude, 1e-12);
    }
    // A flag of no height keeps an amplitude of 0 rather than dividing by it.
    flag.SetFlagHeight(0);
    flag.SetWaveParameters(10);
    EXPECT_EQ(flag.amplitude, 0);
}

TEST_F(FlagTest, TheFlagTurnsToTheWindDirection) {
    // Each step of direction turns the flag 45 degrees back from 90, wrapped into 0 to 360:
    // direction 3 is 90 - 135 = -45, which is 315.
    const double turns[] = {90, 45, 0, 315, 270, 225, 180, 135};
    for (int32_t d = 0; d < 8; ++d)
        EXPECT_DOUBLE_EQ(FlagInstanceClass::WindRotation(true, d), turns[d]) << d;
    EXPECT_DOUBLE_EQ(FlagInstanceClass::WindRotation(true, 8), 0);
    EXPECT_DOUBLE_EQ(FlagInstanceClass::WindRotation(true, -1), 0);
    // With the wind off the direction does not count: even 9, which is out of range, gives 45
    // rather than 0.
    for (int32_t d : {0, 2, 9})
        EXPECT_DOUBLE_EQ(FlagInstanceClass::WindRotation(false, d), 45) << "no wind";
}

TEST_F(FlagTest, TheStripDroopsByTheTiltAndWavesWithThePoleEdgeKeptStill) {
    FlagInstanceClass& flag = AddFlag();
    flag.SetWaveParameters(10); // droops 20 degrees
    // No time passes, so the phase stays 0, but the strip is still laid out because AddFlag set
    // rebuild.
    flag.AnimateWave(0);
    EXPECT_FALSE(flag.rebuild);
    const double c = std::cos(20 * M_PI / 180), s = std::sin(20 * M_PI / 180);
    for (int i : {1, 32, 64}) {
        // Distance from the pole along the 4 m cloth. Column 32 is 2 m out, so its top lies at x =
        // 2 cos 20 = 1.879 and y = 2 - 2 sin 20 = 1.316.
        const double d = i / 64.0 * 4;
        EXPECT_NEAR(flag.top[size_t(i)].x, d * c, 1e-5) << i;
        EXPECT_NEAR(flag.top[size_t(i)].y, 2 - d * s, 1e-5);
        EXPECT_NEAR(flag.bottom[size_t(i)].x, d * c, 1e-5);
        EXPECT_NEAR(flag.bottom[size_t(i)].y, -d * s, 1e-5);
        EXPECT_DOUBLE_EQ(flag.topTexture[size_t(i)][0], i / 64.0);
        EXPECT_DOUBLE_EQ(flag.topTexture[size_t(i)][1], 1);
        EXPECT_DOUBLE_EQ(flag.bottomTexture[size_t(i)][1], 0);
    }
    // The wave: sine along the top, cosine along the bottom, less their values at the pole column.
    auto expectWave = [&](double phase) {
        // The angle at column 1, the first one used, which is taken off every other column. At
        // phase 0 with a wave count of 1.4667 it is 0.0625 / 4 * 528 = 8.25 degrees, while column
        // 64 is at 528, so the top there has z = (0.208 - 0.143) * 0.3 = 0.019.
        const double u1 = (phase + 4 / 64.0) / 4 * flag.waveCount * 360;
        for (int i : {2, 17, 40, 64}) {
            const double u = (phase + i / 64.0 * 4) / 4 * flag.waveCount * 360;
            const double degree = M_PI / 180;
            EXPECT_NEAR(flag.top[size_t(i)].z,
                        (std::sin(u * degree) - std::sin(u1 * degree)) * flag.amplitude, 2e-3)
                << i;
            EXPECT_NEAR(flag.bottom[size_t(i)].z,
                        (std::cos(u * degree) - std::cos(u1 * degree)) * flag.amplitude, 2e-3);
        }
    };
    expectWave(0);
    double phase = 0;
    // Uneven steps, one of them very long, show that the phase moves in proportion to the time and
    // is not limited per call. At wave speed 0.1333 the 40 step takes 0.0533 off it.
    for (double dT : {40.0, 16.0, 1000.0, 3.0}) {
        flag.AnimateWave(dT);
        phase -= dT / 100 * flag.waveSpeed;
        EXPECT_DOUBLE_EQ(flag.phase, phase);
        EXPECT_EQ(flag.top[1].z, 0) << "the pole-side column stays in its plane";
        EXPECT_EQ(flag.bottom[1].z, 0);
    }
    expectWave(phase);
    EXPECT_NE(flag.top[40].z, 0);
    // Each column's normals come from the strip's triangles; the last repeats the one before.
    for (size_t j : {size_t(1), size_t(30), size_t(63)}) {
        const ZvPointType n = flag.topNormals[j];
        EXPECT_NEAR(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z), 1, 1e-4) << j;
        EXPECT_GT(std::fabs(n.z), 0.5) << "the strip faces along z";
        // Each normal stands on its own column's edge towards the next one.
        for (const auto& [normal, from, to] :
             {std::tuple{n, flag.top[j], flag.top[j + 1]},
              std::tuple{flag.bottomNormals[j], flag.bottom[j + 1], flag.bottom[j]}}) {
            // The dot product over the edge's length is the cosine of the angle between normal and
            // edge, so 0 means they are perpendicular.
            const double ex = to.x - from.x, ey = to.y - from.y, ez = to.z - from.z;
            const double e = std::sqrt(ex * ex + ey * ey + ez * ez);
            EXPECT_NEAR((normal.x * ex + normal.y * ey + normal.z * ez) / e, 0, 1e-3) << j;
        }
    }
    EXPECT_EQ(flag.topNormals[64].x, flag.topNormals[63].x);
    EXPECT_EQ(flag.bottomNormals[64].z, flag.bottomNormals[63].z);

    // A cloth flag has no strip to wave.
    flag.cloth = true;
    // The phase is a good witness here, since a call that did run the wave for 100 would have
    // moved it.
    const double before = flag.phase;
    flag.AnimateWave(100);
    EXPECT_EQ(flag.phase, before);
}

TEST_F(FlagTest, AFlagWithoutWidthOrHeightKeepsAFlatStripOfNumbers) {
    struct Case {
        const char* what;
        int32_t width, height;
        double flagHeight;
    } cases[] = {{"no height", 16, 8, 0}, {"negative height", 16, 8, -1}, {"picture of no size", 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = SizedTexture(c.width, c.height);
        // Declared after its picture, so it is destroyed first and its texture pointer stays valid
        // for its whole life.
        FlagInstanceClass flag(project.get());
        flag.Texture = picture.get();
        flag.SetFlagHeight(c.flagHeight);
        EXPECT_FALSE(flag.HasFlag());
        flag.SetWaveParameters(10);
        flag.rebuild = true;
        flag.AnimateWave(50);
        // A division by a width or height of 0 would show up here as a NaN or an infinity. The
        // columns run from 1 to 64.
        for (int i = 1; i <= 64; ++i)
            EXPECT_TRUE(std::isfinite(flag.top[size_t(i)].z) && std::isfinite(flag.bottom[size_t(i)].y)) << i;
    }
    FlagInstanceClass bare(project.get());
    bare.SetFlagHeight(3);
    EXPECT_EQ(bare.flagWidth, 0) << "no texture, no width";
}

TEST_F(FlagTest, KeysCloneBoundsAndDescription) {
    auto flag = instancetest::ReadInstance<FlagInstanceClass>(
        "  flagHeight = 1.5\n  poleHeight = 6\n  poleType = 2\n  cloth = 1\n  description = \"  \"\n"
        "  position[1] = 10\n  position[2] = 2\n  position[3] = 30\n  dy = 0.5\n  scale = 2\n");
    ASSERT_TRUE(flag);
    EXPECT_DOUBLE_EQ(flag->flagHeight, 1.5);
    EXPECT_DOUBLE_EQ(flag->poleHeight, 6);
    EXPECT_EQ(flag->poleType, 2);
    EXPECT_TRUE(flag->cloth);
    EXPECT_TRUE(flag->rebuild) << "its end marks it for rebuilding";
    EXPECT_EQ(flag->cachedWindSpeed, -1);
    EXPECT_DOUBLE_EQ(flag->Scale, 2) << "other keys go to the placed-object base";

    auto picture = SizedTexture(30, 20);
    picture->fileName = "Flags/Harbour.bmp";
    flag->Texture = picture.get();
    flag->SetFlagHeight(flag->flagHeight);
    // The width follows the picture: 1.5 * 30 / 20 = 2.25.
    EXPECT_DOUBLE_EQ(flag->flagWidth, 2.25);
    flag->UpdateBounds();
    // Pole height plus flag width, times the scale, halved: 8.25. The centre is then raised by
    // that same radius above the position's y plus dy, to 2 + 0.5 + 8.25 = 10.75.
    EXPECT_DOUBLE_EQ(flag->Radius, (6 + 2.25) * 2 / 2);
    EXPECT_FLOAT_EQ(flag->Centre.y, float(2 + 0.5 + 8.25));
    EXPECT_FLOAT_EQ(flag->Centre.x, 10);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Harbour At (10.00, %0.2f)", TerrainPlanDepth - 30);
    // The description read from the keys is only blanks, so the text is made up from the picture's
    // file name, without folder or extension, and the place in the plan, whose second number is
    // the depth less z.
    EXPECT_EQ(flag->GetDescription(), expected);
    flag->Description = "Harbour flag";
    EXPECT_EQ(flag->GetDescription(), "Harbour flag");

    flag->rebuild = false;
    flag->cachedWindSpeed = 12;
    auto copied = flag->Clone(nullptr, false, nullptr);
    auto* copy = ZvAs<FlagInstanceClass>(copied.get());
    ASSERT_TRUE(copy);
    EXPECT_DOUBLE_EQ(copy->flagHeight, 1.5);
    EXPECT_DOUBLE_EQ(copy->flagWidth, 2.25);
    EXPECT_DOUBLE_EQ(copy->poleHeight, 6);
    EXPECT_EQ(copy->poleType, 2);
    EXPECT_TRUE(copy->cloth);
    // Cloning marks the source as well as the copy: both lose their cached wind speed and have to
    // be rebuilt, although only the source had been set to look up to date.
    for (FlagInstanceClass* f : {copy, flag.get()}) {
        EXPECT_TRUE(f->rebuild);
        EXPECT_EQ(f->cachedWindSpeed, -1);
    }
}

TEST_F(FlagTest, InThePlanAFlagIsARoundMarkWithAClickRectangle) {
    // A 200 x 200 plan of the world square 0..100, two pixels a metre.
    TZvPaintBox box;
    box.SetSize(200, 200);
    box.SetWorldWindow({100, 0, 0, 100});
    TerrainPlanDepth = 100;
    FlagInstanceClass& flag = AddFlag();
    // In pixels the mark is centred at x = 30 * 2 = 60. Its plan y is 100 - 60 = 40, and counted
    // down from the top that is (100 - 40) * 2 = 120, so the rectangle reaches about 2 pixels to
    // each side.
    flag.Position = {30, 0, 60, 1};
    flag.SetSelectNumber(8);
    for (int32_t kind : {0, 7}) {
        SCOPED_TRACE(kind);
        box.ClearClickRegions();
        flag.DrawPlan(&box, kind == 7, kind);
        // Kind 0 files the click in the flag's default list; any other kind tried here names the
        // list itself. The regions were cleared first, so click 1 comes from this pass.
        auto* list = box.ClickList(kind == 0 ? FlagInstanceClass::DefaultClickList : kind);
        ASSERT_TRUE(list);
        auto* rect = ZvAs<ClickRectClass>(list->GetClick(1));
        ASSERT_TRUE(rect);
        EXPECT_EQ(rect->Tag, 8);
        EXPECT_NEAR(rect->Left, 58, 1);
        EXPECT_NEAR(rect->Right, 62, 1);
        EXPECT_NEAR(rect->Top, 118, 1) << "plan y is the depth less z, upwards";
        EXPECT_NEAR(rect->Bottom, 122, 1);
        EXPECT_EQ(box.GetCanvas().Pen.Color, clBlack);
    }
    // The depth is a global that other plan code reads, so it does not stay at this test's value.
    TerrainPlanDepth = 0;
}

TEST_F(FlagTest, AFreedFlagLeavesTheProjectsFlags) {
    FlagInstanceClass& first = AddFlag();
    FlagInstanceClass& second = AddFlag();
    delete &first;
    // The list keeps its length: the later flag moves down a place and a null fills the end. Slot
    // 0 is not a flag of this test, so the two flags started at 1 and 2.
    ASSERT_EQ(project->FlagInstances.size(), 3u);
    EXPECT_EQ(project->FlagInstances[1], &second);
    EXPECT_EQ(project->FlagInstances[2], nullptr);
}

TEST_F(FlagTest, TheProjectsSetUpGivesAFlagItsWidth) {
    // Read as a scene: the flag's texture is place 1 of the Flag category, a square picture.
    auto scene = project_test::ReadProject(
        project_test::kTerrain +
        "  textureList.setup = 1\n  textureList.list = 4\n  textureList.start = 1\n  textureList.size = 1\n"
        "  textureList[1] = " +
        project_test::TextureWithImage("square.bmp") +
        "  flag.size = 1\n  flag[1] = FlagInstanceClass\n    texture.indexOf = 1\n    flagHeight = 3\n"
        "    poleHeight = 5\n  end FlagInstanceClass\n");
    ASSERT_TRUE(scene);
    CurrentProject = scene.get();
    auto* flag = ZvAs<FlagInstanceClass>(scene->FlagInstances[1]);
    ASSERT_TRUE(flag && flag->Texture);
    // No one calls SetFlagHeight here; reading the scene has to do it once the texture is known. A
    // square picture gives a width of 3, and the radius is (5 + 3) / 2 = 4.
    EXPECT_DOUBLE_EQ(flag->flagWidth, 3);
    EXPECT_DOUBLE_EQ(flag->Radius, 4) << "its bounds follow";
    scene.reset();
    // The scene that was current is gone, so the fixture's own project takes its place again.
    CurrentProject = project.get();
}

namespace flag_test {

struct Colour {
    int r = 0, g = 0, b = 0;
};
// Shaded red still counts while it is above 100 and clearly leads: with r = 150, g and b must both
// be under 50. White and yellow therefore fail.
bool RedPixel(Colour c) {
    return c.r > 100 && c.g < c.r / 3 && c.b < c.r / 3;
}
bool YellowPixel(Colour c) {
    return c.r > 150 && c.g > 150 && c.b < 60;
}

// Flags drawn on a 96 x 96 view, 0.1 m a pixel, looking along -z at the flag's foot, lit so that
// surfaces show their texture's colour.
class FlagDrawing : public FlagTest {
protected:
    static constexpr int W = 96, H = 96;

    void SetUp() override {
        FlagTest::SetUp();
        // A skip returns from here before the view exists, yet TearDown still runs, which is why
        // it tests the view pointer.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        // The switches are global. All are turned off and only models turned on, so nothing set by
        // an earlier test affects the picture.
        DisplaySwitches.fill(false);
        DisplaySwitches[_Models] = true;
        CurrentRenderPass = 0;
        CurrentViewSet = 0;
        view = test_support::MakeFlatLitView(W, H);
        // The upload below needs the view's context to be current.
        ASSERT_TRUE(view->MakeCurrent(true));
        red = test_support::SolidTexture(0xFFFF0000);
        red->UploadPlain(*view);
    }
    void TearDown() override {
        DisplaySwitches.fill(false);
        // The texture goes while the view it was uploaded to is still current; then the context is
        // released, the view destroyed and the base torn down last.
        red.reset();
        if (view) view->MakeCurrent(false);
        view.reset();
        FlagTest::TearDown();
    }
    // A flag at the origin on a 4 m pole; its picture is square, so it is 2 m by 2 m.
    FlagInstanceClass& RedFlag() {
        FlagInstanceClass& flag = AddFlag();
        flag.Texture = red.get();
        // Set again although AddFlag already did, because the picture has changed: the width of 4
        // worked out from the wide picture must become 2.
        flag.SetFlagHeight(2);
        flag.SetSelectNumber(5);
        return flag;
    }
    // Metres a pixel and the height at the middle of the view.
    void Draw(const std::function<void()>& draw, double scale = 0.1, double middle = 2) {
        // Kept for At(), which turns metres back into pixels, so At() reads the picture of the
        // latest Draw at its scale.
        pixelSize = scale;
        centreY = middle;
        test_support::DrawOrthographic(
            *view, W, H, scale, 1, [&] { glTranslated(0, -middle, -100); }, draw);
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    // The pixel showing (x, y) of the flag's vertical plane, y up from its foot.
    Colour At(double x, double y) const {
        // Rows count downwards from the top. At 0.1 m a pixel with the middle at 2, the point (-1,
        // 3) is column -10 + 48 = 38 and row 48 - 10 = 38. The point must lie inside the view.
        const int col = int(std::floor(x / pixelSize + W / 2.0));
        const int row = int(std::floor(H / 2.0 - (y - centreY) / pixelSize));
        // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
        const uint32_t p = pixels.at(size_t(row) * W + size_t(col));
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    int Count(bool (*test)(Colour)) const {
        int n = 0;
        for (uint32_t p : pixels)
            n += test({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
        return n;
    }

    std::unique_ptr<TZvOpenGL> view;
    std::unique_ptr<TextureClass> red;
    std::vector<uint32_t> pixels;
    double pixelSize = 0.1, centreY = 2;
};

} // namespace flag_test

TEST_F(FlagDrawing, AWavingFlagFliesFromItsPoleAndTurnsAwayFromTheCalm) {
    FlagInstanceClass& flag = RedFlag();
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    // No wind: it droops 20 degrees and is turned 45 degrees about the pole, to the right of the pole in
    // this view. Halfway out its middle is at x = cos 20 cos 45, y = 3 - sin 20.
    const double x = std::cos(20 * M_PI / 180) * std::cos(M_PI / 4), y = 3 - std::sin(20 * M_PI / 180);
    // The flag hangs from 2 to 4 m, so its middle is at 3 beside the pole. Here x is 0.664 and y
    // is 2.658, which is column 54 and row 41.
    EXPECT_TRUE(RedPixel(At(x, y))) << At(x, y).r << " " << At(x, y).g << " " << At(x, y).b;
    EXPECT_FALSE(RedPixel(At(-x, y))) << "nothing on the other side of the pole";
    EXPECT_FALSE(RedPixel(At(x, 4.4))) << "nothing above the pole";
    EXPECT_DOUBLE_EQ(flag.tilt, 20) << "the first draw made the calm's wave";
    EXPECT_EQ(flag.cachedWindSpeed, project->weather->windSpeed);
    // The draw also has to leave GL in a known state for whatever is drawn next: lighting and
    // culling on, texturing and alpha test off.
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));

    // With wind from the West (direction 6) it is turned by 180 degrees and points the other way.
    SetWind(true, 20, 6);
    // DrawFlag notices the new wind by itself. Direction 6 gives 90 - 270 = -180, that is 180
    // degrees, and the tilt of 60 - 80 stops at 0.
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    EXPECT_DOUBLE_EQ(flag.tilt, 0) << "20 km/h stands it out";
    EXPECT_TRUE(RedPixel(At(-1, 3)));
    EXPECT_FALSE(RedPixel(At(1, 3)));
}

TEST_F(FlagDrawing, AClothFlagHangsAsItsSheetAndStepsOnlyWhenAnimated) {
    FlagInstanceClass& flag = RedFlag();
    flag.cloth = true;
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    ASSERT_TRUE(flag.clothFlag) << "made on the first draw";
    // The sheet starts flat, flying along its -z, which the calm's 45 degrees turn to the left here;
    // it hangs from the top of the pole down by its height.
    EXPECT_TRUE(RedPixel(At(-0.7, 3))) << At(-0.7, 3).r << " " << At(-0.7, 3).g << " " << At(-0.7, 3).b;
    EXPECT_FALSE(RedPixel(At(-0.7, 1.7)));
    EXPECT_FALSE(RedPixel(At(0.7, 3)));
    const double* p = flag.clothFlag->Position(flag.clothFlag->Particle(10, 10));
    const double before[3] = {p[0], p[1], p[2]};
    // Makes a step due at once, so that if the cloth keeps still it is the last argument, false,
    // that holds it and not the clock.
    flag.clothFlag->nextStepTime = 0;
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    EXPECT_EQ(p[1], before[1]) << "the environment stands still";
    flag.clothFlag->nextStepTime = 0;
    Draw([&] { flag.DrawFlag(view.get(), false, true); });
    EXPECT_NE(flag.clothFlag->Position(flag.clothFlag->Particle(10, 10))[1], before[1]);
}

TEST_F(FlagDrawing, WhatIsNotShownDrawsNothing) {
    struct Case {
        const char* what;
        std::function<void(FlagInstanceClass&)> change;
    } cases[] = {
        {"models switched off", [](FlagInstanceClass&) { DisplaySwitches[_Models] = false; }},
        {"not in this display variant", [](FlagInstanceClass& f) { f.DisplayedIn[0] = false; }},
        {"no height", [](FlagInstanceClass& f) { f.SetFlagHeight(0); }},
        {"cloth of no height",
         [](FlagInstanceClass& f) {
             f.cloth = true;
             f.SetFlagHeight(-1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first case switches models off for everyone, so they come back on before each case.
        // Flags of earlier cases stay in the project but are not drawn, since Draw only runs what
        // it is given.
        DisplaySwitches[_Models] = true;
        FlagInstanceClass& flag = RedFlag();
        c.change(flag);
        Draw([&] { flag.DrawFlag(view.get(), false, false); });
        EXPECT_EQ(Count(RedPixel), 0);
    }
}

TEST_F(FlagDrawing, PolesByTheirType) {
    // The flag's picture is transparent, so that only the pole shows against the blue background.
    auto clear = test_support::SolidTexture(0x00000000);
    clear->UploadTransparent(*view);
    // Anything but the background within 10 cm of the pole's line, at height y: seen at 1 cm a pixel
    // around the middle of the pole and around its top.
    auto shown = [&](double y) {
        // One sample for each pixel column, as the poles are drawn at 1 cm a pixel; a single pixel
        // that is not background is enough.
        for (double x = -0.1; x <= 0.1; x += 0.01) {
            const Colour c = At(x, y);
            if (!(c.b > 200 && c.r < 60 && c.g < 60)) return true;
        }
        return false;
    };
    struct Case {
        int32_t type;
        bool pole;
    } cases[] = {{0, false}, {1, true}, {2, true}, {3, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        FlagInstanceClass& flag = RedFlag();
        flag.Texture = clear.get();
        flag.poleType = c.type;
        // At this scale the 96 rows cover only 0.96 m, so the pole takes two pictures: one of 1.52
        // to 2.48 m and one of 3.52 to 4.48 m.
        Draw([&] { flag.DrawFlag(view.get(), false, false); }, 0.01, 2);
        EXPECT_EQ(shown(2), c.pole);
        Draw([&] { flag.DrawFlag(view.get(), false, false); }, 0.01, 4);
        EXPECT_EQ(shown(3.9), c.pole);
        // The pole ends at 4 m. Only type 2 shows anything 6 cm above that, and by 20 cm the ball
        // has ended too.
        EXPECT_EQ(shown(4.06), c.type == 2) << "the ball on top";
        EXPECT_FALSE(shown(4.2));
    }
}

TEST_F(FlagDrawing, AHighlightedFlagShowsItsBoxExceptInTheLightPass) {
    FlagInstanceClass& flag = RedFlag();
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    EXPECT_EQ(Count(YellowPixel), 0);
    Draw([&] { flag.DrawFlag(view.get(), true, false); });
    EXPECT_GT(Count(YellowPixel), 40);
    CurrentRenderPass = 1;
    Draw([&] { flag.DrawFlag(view.get(), true, false); });
    // The pass is a global, so it goes back to 0 as soon as the picture is taken.
    CurrentRenderPass = 0;
    EXPECT_EQ(Count(YellowPixel), 0);
}

TEST_F(FlagDrawing, WaveParametersAreMadeAgainOnlyWhenTheWindOrHeightChanges) {
    FlagInstanceClass& flag = RedFlag();
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    EXPECT_FALSE(flag.WindSettingsChanged());
    flag.amplitude = 0.123; // a mark the next derivation would overwrite
    Draw([&] { flag.DrawFlag(view.get(), false, false); });
    EXPECT_EQ(flag.amplitude, 0.123) << "same wind, same parameters";
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"wind on", [&] { project->weather->SetWindEnabled(true); }},
        {"direction", [&] { project->weather->SetWindDirection(3); }},
        {"speed", [&] { project->weather->SetWindSpeed(25); }},
        {"height", [&] { flag.SetFlagHeight(2.5); }},
    };
    // The changes add up on one flag: direction and speed change while the wind from the first
    // case is still on, so the order of the cases matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        // The check covers the flag's height as well as the wind. It stays true until a draw
        // derives the parameters and records what they were made from.
        EXPECT_TRUE(flag.WindSettingsChanged());
        flag.amplitude = 0.123;
        Draw([&] { flag.DrawFlag(view.get(), false, false); });
        EXPECT_NE(flag.amplitude, 0.123);
        EXPECT_FALSE(flag.WindSettingsChanged());
    }
}
