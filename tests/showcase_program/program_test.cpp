// The showcase as the host program opens it (the README's command): its first picture, before any key,
// and its dusk drive's rain, played by the control's own script engine.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "control/ActiveFormX.h"
#include "control/ScriptEngineClass.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/GLSurface.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "scenery/ParticleSystemClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/DemoFormSupport.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/ZvOpenGL.h"

namespace showcase_program {
namespace {

using namespace control_test;

class ShowcaseProgram : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        switches = DisplaySwitches;
        showcase.Open(showcase::ShowcasePackage(), 800, 520);
        if (HasFatalFailure()) return;
        form = showcase.form.get();
    }
    void TearDown() override {
        showcase.Close();
        DisplaySwitches = switches;
    }
    GLCameraClass& Camera() { return *form->View()->Camera(); }

    ControlEnvironment env;
    PackageForm showcase;
    TActiveFormX* form = nullptr;
    decltype(DisplaySwitches) switches{};
};

struct Rgb {
    int r, g, b;
};

Rgb At(const std::vector<uint32_t>& pixels, int w, int x, int y) {
    const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

// The share of a part of the picture (fractions of its width and of its height from the top) whose pixels
// pass the test; the pixels are read top row first.
template <class Test>
double Share(const std::vector<uint32_t>& pixels, int w, int h, double x0, double y0, double x1, double y1,
             Test test) {
    int hits = 0, all = 0;
    for (int y = int(y0 * h); y < int(y1 * h); ++y)
        for (int x = int(x0 * w); x < int(x1 * w); ++x, ++all)
            hits += test(At(pixels, w, x, y));
    return all ? double(hits) / all : 0;
}

// The window's first picture of the scene shows it: from the place where the program starts the eye (x
// and z 25 m times the ground's point counts, 2.1 m above the ground, looking along +x) the scene's own
// ground lies ahead, with the Valley Road running away from the eye under a sky and ground either side.
TEST_F(ShowcaseProgram, TheFirstPictureLooksDownTheValleyRoad) {
    const GLCameraClass& c = Camera();
    const double x = 25.0 * GridSizeX, z = 25.0 * GridSizeZ;
    EXPECT_NEAR(c.Eye.x, x, 1e-3);
    EXPECT_NEAR(c.Eye.z, z, 1e-3);
    // On the ground, not beyond its edge, where the height reads 0.
    ASSERT_LT(x, (GridSizeX - 1) * gridDeltaX);
    ASSERT_LT(z, (GridSizeZ - 1) * gridDeltaZ);
    const double ground = TerrainHeightAtSearchingNeighbours(x, z);
    EXPECT_GT(ground, 50);
    EXPECT_NEAR(c.Eye.y, ground + 2.1, 0.01);
    EXPECT_GT(c.ViewPoint.x, c.Eye.x);

    const int64_t before = form->Clock().FrameCounter;
    form->View()->Invalidate();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            form->PaintView();
            return form->Clock().FrameCounter >= before + 2;
        },
        20000));
    TGLSurface* surface = form->View()->Surface();
    ASSERT_TRUE(form->View()->MakeCurrent(true));
    const int w = form->View()->PixelWidth(), h = form->View()->PixelHeight();
    const std::vector<uint32_t> pixels = surface->ReadPixels(0, 0, w, h);
    form->View()->MakeCurrent(false);
    ASSERT_EQ(pixels.size(), size_t(w) * size_t(h));
    auto grey = [](Rgb p) { return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) < 25 && p.r > 40; };
    auto sky = [](Rgb p) { return p.b > p.r + 20 && p.b >= p.g && p.r > 90; };
    auto green = [](Rgb p) { return p.g > p.r + 10 && p.g > p.b + 15; };
    // The road straight ahead, from the eye's feet up towards the horizon.
    EXPECT_GT(Share(pixels, w, h, 0.44, 0.75, 0.56, 0.98, grey), 0.9) << "the road below the eye";
    EXPECT_GT(Share(pixels, w, h, 0.47, 0.56, 0.53, 0.62, grey), 0.6) << "the road further on";
    // Sky above, ground on both sides of the road.
    EXPECT_GT(Share(pixels, w, h, 0.02, 0.02, 0.98, 0.3, sky), 0.95) << "the sky";
    EXPECT_GT(Share(pixels, w, h, 0.02, 0.52, 0.25, 0.56, green), 0.5) << "ground left of the road";
    EXPECT_GT(Share(pixels, w, h, 0.75, 0.52, 0.98, 0.56, green), 0.5) << "ground right of the road";
}

// The car park is a ground patch that the town map paints: its cells' display lists bind the map's
// texture, which "Reload Textures" gives a new name. Seen from above, before and after the reload, the
// patch shows the map's asphalt and lawn, never the bare white of a texture that is gone.
TEST_F(ShowcaseProgram, TheCarParkKeepsTheTownMapThroughReloadTextures) {
    const ZvPointType middle = showcase::OnGround(790, 100, 505);
    auto whiteShare = [&] {
        Camera().Eye = GLPointClass(middle.x, middle.y + 250, middle.z + 1, 1);
        Camera().ViewPoint = GLPointClass(middle.x, middle.y, middle.z, 1);
        const int64_t before = form->Clock().FrameCounter;
        form->View()->Invalidate();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                form->PaintView();
                return form->Clock().FrameCounter >= before + 2;
            },
            20000));
        EXPECT_TRUE(form->View()->MakeCurrent(true));
        const int w = form->View()->PixelWidth(), h = form->View()->PixelHeight();
        const std::vector<uint32_t> pixels = form->View()->Surface()->ReadPixels(0, 0, w, h);
        form->View()->MakeCurrent(false);
        // The middle of the picture: the car park and its lawn round it.
        return Share(pixels, w, h, 0.35, 0.35, 0.65, 0.65, [](Rgb p) { return std::min({p.r, p.g, p.b}) > 225; });
    };
    EXPECT_LT(whiteShare(), 0.2) << "before the reload";
    QAction* reload = nullptr;
    for (QAction* a : form->MenuOptions()->actions())
        if (a->text() == "&Reload Textures") reload = a;
    ASSERT_NE(reload, nullptr);
    reload->trigger();
    EXPECT_LT(whiteShare(), 0.2) << "after the reload";
}

// While the dusk drive crosses the river on the Valley Road, its rain falls round the eye and moves.
TEST_F(ShowcaseProgram, TheDuskDrivesRainFallsRoundTheCarOnTheValleyRoad) {
    ScriptClass* drive = nullptr;
    for (size_t i = 1; i < CurrentProject->scriptList.size(); ++i)
        if (auto* s = ZvAs<ScriptClass>(CurrentProject->scriptList[i]); s && s->GetName() == "Dusk drive")
            drive = s;
    ASSERT_NE(drive, nullptr);
    // Where the car is put on the Valley Road, and when.
    double jump = -1;
    for (int32_t i = 1; i <= drive->GetActionCount(); ++i) {
        ScriptRecord a;
        drive->GetAction(i, a);
        if (a.action == _saDriveRoad && a.intArg == 1) jump = a.time;
    }
    ASSERT_GT(jump, 0) << "the drive never moves to the Valley Road";
    constexpr int32_t kRate = 25;
    form->Clock().FixedFrameRate = kRate;
    form->StartScriptRun(drive, false, kRate);
    ASSERT_NE(form->ScriptEngine(), nullptr);
    auto frames = [&](double until) {
        for (int guard = 0; form->ScriptEngine() && form->ScriptEngine()->Elapsed() < until && guard < 5000;
             ++guard)
            form->OpenGLSetupCamera();
    };
    ParticleSystemClass& weather = *CurrentProject->weather;
    // The share of the drops within the given distance of the eye along x and z, from 100 m below it to
    // 200 m above (with room for the road going down into the valley meanwhile). The rain falls in a box
    // 500 m about the eye; drops that fall out of it are put back round the eye, and those it leaves
    // behind ahead of it, but not close in front of it.
    auto nearShare = [&](double within) {
        const GLPointClass& eye = Camera().Eye;
        int near = 0;
        for (int32_t i = 1; i <= weather.particleCount; ++i) {
            const ZvPointType p = weather.GetParticlePosition(i);
            near += std::fabs(p.x - eye.x) <= within && std::fabs(p.z - eye.z) <= within &&
                    p.y > eye.y - 120 && p.y < eye.y + 230;
        }
        return double(near) / weather.particleCount;
    };
    frames(jump + 1.5);
    ASSERT_NE(form->ScriptEngine(), nullptr) << "the drive ended early";
    ASSERT_TRUE(DisplaySwitches[_Weather]) << "no rain on the Valley Road";
    EXPECT_FALSE(weather.snow);
    EXPECT_GT(weather.particleCount, 0);
    const GLPointClass onValleyRoad = Camera().Eye;
    // The eye left the hill for the Valley Road (the bridge lies ahead of it).
    EXPECT_LT(onValleyRoad.x, showcase::OnGround(300, 0, 0).x);
    EXPECT_GT(nearShare(520), 0.9) << "the rain fell elsewhere than round the car";
    EXPECT_GT(nearShare(250), 0.15) << "no rain close to the car";
    // Ten seconds on, over the bridge, the rain still falls round the car, drop by drop.
    std::vector<ZvPointType> first;
    for (int32_t i = 1; i <= weather.particleCount; ++i)
        first.push_back(weather.GetParticlePosition(i));
    frames(jump + 1.6);
    int moved = 0;
    for (int32_t i = 1; i <= weather.particleCount; ++i)
        moved += weather.GetParticlePosition(i).y < first[size_t(i - 1)].y - 1;
    EXPECT_GT(moved, weather.particleCount * 9 / 10) << "the drops stand still";
    frames(jump + 11.5);
    ASSERT_NE(form->ScriptEngine(), nullptr) << "the drive ended early";
    EXPECT_GT(Camera().Eye.x - onValleyRoad.x, 150) << "the car did not drive on";
    EXPECT_TRUE(DisplaySwitches[_Weather]);
    EXPECT_GT(nearShare(520), 0.6) << "the rain stayed behind";
    EXPECT_GT(nearShare(250), 0.15) << "no rain close to the car";
    form->ButtonScriptStopClick();
}

} // namespace
} // namespace showcase_program
