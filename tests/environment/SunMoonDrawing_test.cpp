// The sun's sprite and the moon's sphere, read back from a headless view.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "models/store/MeshStore.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/ParticleSystemClass.h"
#include "tests/frames/FrameTestSupport.h"
#include "tests/support/ProgramStartEnvironment.h"

namespace sky_bodies_test {

constexpr double kRad = 3.14159265358979323846 / 180;

class SkyBodiesFrame : public frame_test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (IsSkipped()) return;
        project->positionSunAndMoon = true;
        project->twilight = false;
        project->night = false;
    }
    // Where a direction from the eye lands in the window (column, row from the top), by the view's
    // perspective: 45 degrees high, looking along -z.
    static void Expected(double dx, double dy, double dz, double& col, double& row) {
        const double t = std::tan(22.5 * kRad), aspect = double(W) / H;
        // Pixel i covers window coordinates i to i + 1.
        col = W / 2.0 + (dx / -dz) / (t * aspect) * W / 2.0 - 0.5;
        row = H / 2.0 - (dy / -dz) / t * H / 2.0 - 0.5;
    }
    struct Blob {
        double x = 0, y = 0;
        int count = 0;
    };
    Blob Bright(int threshold) const {
        Blob b;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const frame_test::Rgb c = At(x, y);
                if (c.r > threshold && c.g > threshold && c.b > threshold) b.x += x, b.y += y, ++b.count;
            }
        if (b.count) b.x /= b.count, b.y /= b.count;
        return b;
    }
    void SunAt(double x, double y, double z) {
        const double n = std::sqrt(x * x + y * y + z * z);
        project->sun->direction = {float(x / n * SunClass::Distance), float(y / n * SunClass::Distance),
                                   float(z / n * SunClass::Distance), 1};
    }
};

TEST_F(SkyBodiesFrame, SunIsDrawnWhereItsDirectionSays) {
    DisplaySwitches[_Sun] = true;
    struct Case {
        double x, y, z;
    } cases[] = {{0, 0, -1}, {0.25, 0.1, -1}, {-0.3, -0.2, -1}};
    for (const Case& c : cases) {
        SunAt(c.x, c.y, c.z);
        Paint();
        const Blob b = Bright(240);
        double col = 0, row = 0;
        Expected(c.x, c.y, c.z, col, row);
        ASSERT_GT(b.count, 20) << c.x;
        EXPECT_NEAR(b.x, col, 1.5) << c.x;
        EXPECT_NEAR(b.y, row, 1.5) << c.y;
        // The sprite is 5/12 of the smaller side across: its glow reaches about 25 px from the centre.
        const Blob glow = Bright(8);
        EXPECT_GT(glow.count, 800) << c.x;
        EXPECT_LT(glow.count, 2500) << c.x;
    }
    DisplaySwitches[_Sun] = false;
    Paint();
    EXPECT_EQ(Bright(8).count, 0);
}

TEST_F(SkyBodiesFrame, SunAtOrBeyondARightAngleFromTheViewIsNotDrawn) {
    DisplaySwitches[_Sun] = true;
    // Exactly sideways would project at infinity; just inside it is drawn, off the window.
    for (const auto& d : {std::array<double, 3>{1, 0, 0}, std::array<double, 3>{0, 1, 0},
                          std::array<double, 3>{0.2, 0.1, 1}}) {
        SunAt(d[0], d[1], d[2]);
        Paint();
        EXPECT_EQ(Bright(8).count, 0) << d[0] << " " << d[1] << " " << d[2];
    }
}

TEST_F(SkyBodiesFrame, NightShowsTheMoonLitFromTheSunsSide) {
    DisplaySwitches[_Moon] = true;
    DisplaySwitches[_Sun] = true;
    project->night = true;
    project->moon->visible = true;
    // 4 degrees east of north, 3 degrees up; the view looks north (-z).
    MoonClass& moon = *project->moon;
    moon.azimuth = 4;
    moon.elevation = 3;
    const double el = 3 * kRad, az = 4 * kRad;
    const double dx = std::cos(el) * std::sin(az), dy = std::sin(el), dz = -std::cos(el) * std::cos(az);
    moon.direction = {float(dx * MoonClass::Distance), float(dy * MoonClass::Distance),
                      float(dz * MoonClass::Distance), 1};
    // Full: the sun behind the eye.
    SunAt(0, 0, 1);
    Paint();
    const Blob full = Bright(60);
    double col = 0, row = 0;
    Expected(dx, dy, dz, col, row);
    ASSERT_GT(full.count, 30);
    EXPECT_NEAR(full.x, col, 1.5);
    EXPECT_NEAR(full.y, row, 1.5);
    // The sun is not drawn at night, and the moon's draw turns the sun into a directional light.
    EXPECT_EQ(project->sun->direction.w, 0);
    // New: the sun behind the moon lights its far side only.
    SunAt(dx, dy, dz);
    Paint();
    EXPECT_LT(Bright(60).count, full.count / 10);
    // A half moon: lit from the east, its bright pixels lie right of its centre.
    SunAt(1, 0, 0);
    Paint();
    const Blob half = Bright(60);
    ASSERT_GT(half.count, 5);
    EXPECT_LT(half.count, full.count);
    EXPECT_GT(half.x, col + 1);
    // Not visible, or the switch off: no moon.
    project->moon->visible = false;
    Paint();
    EXPECT_EQ(Bright(60).count, 0);
    project->moon->visible = true;
    DisplaySwitches[_Moon] = false;
    Paint();
    EXPECT_EQ(Bright(60).count, 0);
}

TEST_F(SkyBodiesFrame, TheMoonsListIsRebuiltWhenAsked) {
    DisplaySwitches[_Moon] = true;
    project->night = true;
    project->moon->visible = true;
    project->moon->direction = {0, 0, float(-MoonClass::Distance), 1};
    SunAt(0, 0, 1);
    Paint();
    const uint32_t list = project->moon->sphereList;
    EXPECT_NE(list, 0u);
    project->moon->rebuild = true;
    Paint();
    EXPECT_FALSE(project->moon->rebuild);
    EXPECT_EQ(project->moon->sphereList, list);
    EXPECT_GT(Bright(60).count, 30);
}

TEST_F(SkyBodiesFrame, DayLightsFromTheSunAndNightFromTheMoon) {
    ASSERT_TRUE(view->MakeCurrent(true));
    GLOneLightClass& sunLight = *view->Lights()->GetByIndex(GL_LIGHT1);
    GLOneLightClass& moonLight = *view->Lights()->GetByIndex(GL_LIGHT5);
    DisplaySwitches[_SunLight] = true;
    SunAt(0.3, 0.5, -1);
    project->moon->direction = {1e8f, 2e8f, -3e8f, 1};
    project->moon->phase = 0.8;
    project->ClearAndSetLights(*view);
    EXPECT_TRUE(sunLight.IsOn);
    EXPECT_FALSE(moonLight.IsOn);
    EXPECT_FLOAT_EQ(sunLight.Position.x, project->sun->direction.x);
    EXPECT_FLOAT_EQ(sunLight.Position.y, project->sun->direction.y);
    EXPECT_FLOAT_EQ(sunLight.Position.z, project->sun->direction.z);
    EXPECT_FLOAT_EQ(sunLight.Diffuse.Red, 0.9f);

    project->night = true;
    project->SunAltitude = -20;
    for (bool visible : {true, false}) {
        project->moon->visible = visible;
        project->ClearAndSetLights(*view);
        EXPECT_FALSE(sunLight.IsOn);
        EXPECT_TRUE(moonLight.IsOn);
        EXPECT_FLOAT_EQ(moonLight.Position.x, 1e8f);
        EXPECT_FLOAT_EQ(moonLight.Position.y, 2e8f);
        EXPECT_FLOAT_EQ(moonLight.Position.z, -3e8f);
        EXPECT_FLOAT_EQ(moonLight.Diffuse.Red, visible ? 0.08f : 0.01f) << visible;
    }
}

// Drawing the moon lights its sphere with a light of its own: the ground and the models must still get
// the moonlight and the eye light, whether the moon is drawn or not. The sky is drawn behind the opaque
// scene, so what the moon would take away shows on what follows it: transparent parts (and water).
TEST_F(SkyBodiesFrame, TheMoonLeavesTheNightsLightsToTheScene) {
    project->night = true;
    project->SunAltitude = -30;
    project->moon->visible = true;
    project->moon->phase = 1;
    // Behind the eye, lighting the box's face: the moon itself stays out of the picture (its sphere is
    // drawn where its azimuth and elevation put it, its light comes from its direction).
    project->moon->direction = {0, float(0.3 * MoonClass::Distance), float(MoonClass::Distance), 1};
    project->moon->azimuth = 180;
    project->moon->elevation = 17;
    SunAt(0, -1, 0.2);
    for (int transparentness : {0, 40}) {
        SCOPED_TRACE(transparentness ? "a transparent box" : "an opaque box");
        // One model at a time holds the scene's mesh store.
        ResetMeshStores();
        ModelInstanceClass& box =
            Place(frame_test::BoxModel(-3, -3, -1, 3, 3, 1, 0x00C000, transparentness), 0, 0, 0);
        struct Case {
            const char* name;
            bool eyeLight;
        } cases[] = {{"moon and eye light", true}, {"moonlight alone", false}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            view->Lights()->EyeLight()->IsOn = c.eyeLight;
            DisplaySwitches[_Moon] = false;
            Paint();
            const frame_test::Rgb without = Centre();
            ASSERT_GT(without.g, 3) << "the lights reach the box";
            DisplaySwitches[_Moon] = true;
            Paint();
            const frame_test::Rgb with = Centre();
            EXPECT_NEAR(with.g, without.g, 1) << "moon drawn: " << with.g << ", not drawn: " << without.g;
            EXPECT_NEAR(with.r, without.r, 1);
        }
        delete &box;
    }
}

// A scene that opens in twilight has had no daylight frame: its sun is still drawn where it stands.
TEST_F(SkyBodiesFrame, TheTwilightSunIsDrawnWhereItStands) {
    DisplaySwitches[_Sun] = true;
    project->twilight = true;
    project->SunAltitude = 2;
    for (const auto& d : {std::array<double, 3>{0.25, 0.1, -1}, std::array<double, 3>{-0.3, 0.05, -1}}) {
        SunAt(d[0], d[1], d[2]);
        Paint();
        const Blob b = Bright(240);
        double col = 0, row = 0;
        Expected(d[0], d[1], d[2], col, row);
        ASSERT_GT(b.count, 20) << d[0];
        EXPECT_NEAR(b.x, col, 1.5) << d[0];
        EXPECT_NEAR(b.y, row, 1.5) << d[0];
    }
}

TEST_F(SkyBodiesFrame, WeatherMovesOnlyWithItsSwitchAndEnvironmentMovement) {
    ParticleSystemClass& w = *project->weather;
    w.SetFlakeCount(1);
    w.particles[1] = {0, 10, 0, 0, 360, 0};
    w.particles[2] = {0, 10, 0, 0, 360, 0};
    struct Case {
        bool weather, environment, moves;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
    for (const Case& c : cases) {
        DisplaySwitches[_Weather] = c.weather;
        const float before = w.particles[1].y;
        project->UpdateFrame(false, c.environment, *view, 0.01);
        EXPECT_EQ(w.particles[1].y < before, c.moves) << c.weather << c.environment;
    }
}

} // namespace sky_bodies_test
