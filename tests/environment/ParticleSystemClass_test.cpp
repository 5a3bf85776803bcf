// Rain and snow: the flake count, the wind table, spawning, falling and recycling, and what is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "scenery/ParticleSystemClass.h"
#include "tests/frames/FrameTestSupport.h"
#include "tests/support/ProgramStartEnvironment.h"

namespace weather_test {

using frame_test::FrameTest;

TEST(ParticleSystem, StartsWithTheDefaultRainAroundTheFirstPoint) {
    ParticleSystemClass weather(nullptr);
    EXPECT_EQ(weather.GetFlakeCount(), 6000);
    // Each flake owns two particles, and slot 0 is unused because particles count from 1: 6000
    // flakes give 12000 particles in 12001 slots.
    ASSERT_EQ(weather.particleCount, 12000);
    ASSERT_EQ(weather.particles.size(), 12001u);
    EXPECT_FALSE(weather.snow);
    EXPECT_FALSE(weather.windOn);
    EXPECT_EQ(weather.flakeSize, 4);
    for (int32_t i = 1; i <= weather.particleCount; ++i) {
        const ParticleType& p = weather.particles[size_t(i)];
        // The first box is centred on x = 1, y = 0, z = 0. It reaches 500 m to each side, 100 m
        // down and 200 m up, and the upper bounds are exclusive.
        ASSERT_GE(p.x, 1 - 500.f);
        ASSERT_LT(p.x, 1 + 500.f);
        ASSERT_GE(p.z, -500.f);
        ASSERT_LT(p.z, 500.f);
        ASSERT_GE(p.y, -100.f);
        ASSERT_LT(p.y, 200.f);
        // Rain has no sideways speed of its own. Speeds are in km/h and a positive vy means
        // falling, so 360 is 100 m per second downwards.
        ASSERT_EQ(p.vx, 0);
        ASSERT_GE(p.vy, 350);
        ASSERT_LT(p.vy, 400);
    }
}

TEST(ParticleSystem, FlakeCountSizesTheParticles) {
    ParticleSystemClass weather(nullptr);
    weather.SetFlakeCount(500);
    EXPECT_EQ(weather.particleCount, 1000);
    EXPECT_EQ(weather.particles.size(), 1001u);
    EXPECT_EQ(weather.GetFlakeCount(), 500);
    weather.SetFlakeCount(700);
    // The added ones wait at the origin, still, until they are recycled.
    const ParticleType& added = weather.particles[1400];
    EXPECT_EQ(added.x, 0);
    EXPECT_EQ(added.y, 0);
    EXPECT_EQ(added.vy, 0);
    // A negative count acts as zero, and the unused slot 0 stays.
    weather.SetFlakeCount(-5);
    EXPECT_EQ(weather.particleCount, 0);
    EXPECT_EQ(weather.particles.size(), 1u);
}

TEST(ParticleSystem, WindVectorFollowsTheTable) {
    // Directions go round in steps of 45 degrees, so a diagonal splits a speed of 100 into 70.71
    // on each axis. Numbers beyond 7 give no wind instead of reading past the table.
    struct Case {
        int32_t direction;
        float x, z;
    } cases[] = {{0, 0, 100},  {1, -70.71f, 70.71f}, {2, -100, 0}, {3, -70.71f, -70.71f},
                 {4, 0, -100}, {5, 70.71f, -70.71f}, {6, 100, 0},  {7, 70.71f, 70.71f},
                 {8, 0, 0},    {255, 0, 0}};
    ParticleSystemClass weather(nullptr);
    weather.SetWindSpeed(100);
    weather.SetWindEnabled(true);
    for (const Case& c : cases) {
        weather.SetWindDirection(c.direction);
        EXPECT_NEAR(weather.windX, c.x, 0.01) << c.direction;
        EXPECT_NEAR(weather.windZ, c.z, 0.01) << c.direction;
        EXPECT_EQ(weather.windY, 0);
    }
    // Direction 6 blows along x only. Switching the wind off zeroes the vector, but speed and
    // direction are kept: the 250 set while it is off takes effect once the wind is on again.
    weather.SetWindDirection(6);
    weather.SetWindEnabled(false);
    EXPECT_EQ(weather.windX, 0);
    EXPECT_EQ(weather.windZ, 0);
    weather.SetWindSpeed(250);
    EXPECT_EQ(weather.windX, 0);
    weather.SetWindEnabled(true);
    EXPECT_FLOAT_EQ(weather.windX, 250);
}

TEST(ParticleSystem, SpawnsInTheStartingBandOrJustBelowTheTop) {
    // A fixed seed makes the random spawns, and so the result, the same in each run.
    zvrandom::SetRandSeed(7);
    ParticleSystemClass weather(nullptr);
    weather.SetFlakeCount(1);
    const ZvPointType c{1000, 50, -2000, 1};
    for (bool snow : {false, true}) {
        weather.snow = snow;
        for (int n = 0; n < 2000; ++n) {
            // The third argument keeps spawns away from the centre. The last one chooses the
            // height: true for the whole starting band, false for the top 5 m, where recycled
            // drops re-enter.
            weather.SpawnParticle(c, 1, false, n % 2 == 0);
            const ParticleType& p = weather.particles[1];
            ASSERT_GE(p.x - c.x, -500);
            ASSERT_LT(p.x - c.x, 500);
            ASSERT_GE(p.z - c.z, -500);
            ASSERT_LT(p.z - c.z, 500);
            if (n % 2 == 0) {
                ASSERT_GE(p.y, c.y - 100);
                ASSERT_LT(p.y, c.y + 200);
            } else {
                ASSERT_GT(p.y, c.y + 195);
                ASSERT_LE(p.y, c.y + 200);
            }
            // Snow falls about ten times slower than rain and gets a small sideways drift of its
            // own, up to 10 km/h either way.
            if (snow) {
                ASSERT_GT(p.vx, -10);
                ASSERT_LE(p.vx, 10);
                ASSERT_GE(p.vy, 30);
                ASSERT_LT(p.vy, 40);
                ASSERT_GT(p.vz, -10);
                ASSERT_LE(p.vz, 10);
            } else {
                ASSERT_EQ(p.vx, 0);
                ASSERT_EQ(p.vz, 0);
                ASSERT_GE(p.vy, 350);
                ASSERT_LT(p.vy, 400);
            }
        }
    }
}

TEST(ParticleSystem, AvoidingTheCentrePushesOutOfTheInnerSquare) {
    // A spawn inside the 500 m square is moved 250 m towards +x or +z: the square's quarter towards
    // -x and -z stays empty and half of what fell in the square leaves it.
    ParticleSystemClass weather(nullptr);
    weather.SetFlakeCount(1);
    const ZvPointType c{100, 0, -100, 1};
    // Indexed by the avoid flag. Both runs start from the same seed, so their counts can be
    // compared.
    int inSquare[2] = {0, 0};
    for (bool avoid : {false, true}) {
        zvrandom::SetRandSeed(11);
        int inQuarter = 0;
        for (int n = 0; n < 4000; ++n) {
            weather.SpawnParticle(c, 1, avoid, true);
            const double x = weather.particles[1].x - c.x, z = weather.particles[1].z - c.z;
            // The spawn area is 1000 m square, so this quarter of 250 x 250 m holds a sixteenth of
            // the spawns, about 250 of 4000 when the centre is not avoided. The whole inner square
            // holds a quarter, about 1000. The limits of 150 and 800 leave room for chance.
            if (x > -250 && x < 0 && z > -250 && z < 0) ++inQuarter;
            if (std::fabs(x) < 250 && std::fabs(z) < 250) ++inSquare[avoid];
            // A push of 250 m from inside the square ends below 500, so no spawn leaves the outer
            // area.
            ASSERT_LT(x, 500);
            ASSERT_LT(z, 500);
        }
        if (avoid)
            EXPECT_EQ(inQuarter, 0);
        else
            EXPECT_GT(inQuarter, 150);
    }
    EXPECT_GT(inSquare[0], 800);
    EXPECT_NEAR(inSquare[1], inSquare[0] / 2.0, inSquare[0] / 8.0);
}

TEST(ParticleSystem, PositionAfterTheStepCountsTheWindFiveTimes) {
    struct Case {
        int32_t direction;
        double windX, windZ; // km/h
    };
    for (const Case& c : {Case{6, 72, 0}, Case{0, 0, 72}}) {
        SCOPED_TRACE(c.direction);
        ParticleSystemClass weather(nullptr);
        weather.SetFlakeCount(1);
        // With wind along x, x becomes 10 - (5 x 72 + 36) / 3.6 = -100, y becomes 100 - 100 = 0
        // and z becomes 20 + 72 / 3.6 = 40. Velocities are subtracted on all three axes, so a
        // positive one moves the particle towards minus.
        weather.particles[1] = {10, 100, 20, 36, 360, -72};
        weather.SetWindSpeed(72);
        weather.SetWindDirection(c.direction);
        weather.SetWindEnabled(true);
        // The step is in milliseconds, so this is one second.
        weather.step = 1000;
        const ZvPointType p = weather.GetParticlePosition(1);
        EXPECT_NEAR(p.x, 10 - (5 * c.windX + 36) / 3600.0 * 1000, 1e-3);
        EXPECT_NEAR(p.y, 100 - 360 / 3600.0 * 1000, 1e-3);
        EXPECT_NEAR(p.z, 20 - (5 * c.windZ - 72) / 3600.0 * 1000, 1e-3);
    }
}

class WeatherFrame : public FrameTest {
protected:
    ParticleSystemClass& Weather() { return *project->weather; }
    // Sets the three camera points directly. The eye is the centre of the box that particles must
    // stay in, and the look-at point is where those that leave it sideways come back.
    void Look(float x, float y, float z, float lx, float ly, float lz) {
        view->Camera()->Eye = GLPointClass(x, y, z, 1);
        view->Camera()->ViewPoint = GLPointClass(lx, ly, lz, 1);
        view->Camera()->LookAt = GLPointClass(lx, ly, lz, 1);
    }
};

TEST_F(WeatherFrame, LongPauseRespawnsEveryParticleAroundTheEye) {
    ParticleSystemClass& w = Weather();
    w.SetFlakeCount(200);
    Look(5000, 30, -7000, 5000, 30, -7010);
    // Just over 1000 s counts as a pause: nothing is moved, and all particles are spawned afresh
    // around the eye.
    w.Update(*view, 1000.5);
    for (int32_t i = 1; i <= w.particleCount; ++i) {
        const ParticleType& p = w.particles[size_t(i)];
        ASSERT_LT(std::fabs(p.x - 5000), 500.5);
        ASSERT_LT(std::fabs(p.z + 7000), 500.5);
        ASSERT_GE(p.y, 30 - 100);
        ASSERT_LT(p.y, 30 + 200);
    }
    // Exactly 1000 s is still a step: the drops fall through the box and come back at its top.
    w.RespawnAll({0, 0, 0, 1});
    Look(0, 0, 0, 0, 0, -10);
    // Even the slowest rain, 350 km/h, falls some 97 km in this step, so each drop leaves the box
    // and must re-enter in the top 5 m.
    w.Update(*view, 1000);
    for (int32_t i = 1; i <= w.particleCount; ++i)
        ASSERT_GT(w.particles[size_t(i)].y, 195);
}

TEST_F(WeatherFrame, RecyclesBelowTheBoxAtTheTopAndBesideItAroundTheLookAtPoint) {
    ParticleSystemClass& w = Weather();
    w.SetFlakeCount(1);
    Look(0, 10, 0, 0, 10, -20);
    // The box ends 100 m below the eye, at -90. At 360 km/h the first drop falls 10 m in 0.1 s,
    // from -89 to -99, and is recycled. The second has no speed and stays 0.5 m above the limit.
    w.particles[1] = {0, -89, 0, 0, 360, 0};
    w.particles[2] = {0, -89.5f, 0, 0, 0, 0};
    w.Update(*view, 0.1);
    // The first fell 10 m, below the box; the second, still inside it, stays where it is.
    EXPECT_GT(w.particles[1].y, 10 + 195);
    EXPECT_FLOAT_EQ(w.particles[2].y, -89.5f);
    // One metre outside the box sideways, measured from the eye at x = 0. It returns around the
    // look-at point at z = -20, so its height is checked against the whole band and not just the
    // top strip.
    w.particles[2] = {501, 10, 0, 0, 0, 0};
    w.Update(*view, 0.1);
    const ParticleType& p = w.particles[2];
    EXPECT_NE(p.x, 501);
    EXPECT_LT(std::fabs(p.x), 750);
    EXPECT_LT(std::fabs(p.z + 20), 750);
    EXPECT_GE(p.y, 10 - 100);
    EXPECT_LT(p.y, 10 + 200);
    w.particles[2] = {0, 10, -501, 0, 0, 0};
    w.Update(*view, 0.1);
    EXPECT_GT(w.particles[2].z, -20 - 500);
}

TEST_F(WeatherFrame, StaysBoundedInItsBoxOverTenThousandFrames) {
    ParticleSystemClass& w = Weather();
    w.SetFlakeCount(300);
    w.SetWindSpeed(120);
    w.SetWindDirection(3);
    w.SetWindEnabled(true);
    for (bool snow : {false, true}) {
        w.snow = snow;
        for (int frame = 0; frame < 10000; ++frame) {
            // The camera flies a wide circle and climbs, 40 m/s.
            const double a = frame * 0.0004;
            // Each frame moves the eye 1000 x 0.0004 = 0.4 m along the circle and 0.01 m up. Over
            // 10000 frames that makes 4 radians and a climb of 100 m, far more than the box could
            // cover without recycling.
            const float x = float(1000 * std::cos(a)), z = float(1000 * std::sin(a)), y = float(frame * 0.01);
            // The camera looks 10 m ahead along the tangent of the circle, in the direction of
            // flight.
            Look(x, y, z, x - float(std::sin(a)) * 10, y, z + float(std::cos(a)) * 10);
            w.Update(*view, 0.02);
            ASSERT_EQ(w.particleCount, 600);
            ASSERT_EQ(w.particles.size(), 601u);
            // The sizes are checked in each frame, but the walk over 600 particles only in each
            // 97th, which keeps the test short.
            if (frame % 97 != 0) continue;
            for (int32_t i = 1; i <= w.particleCount; ++i) {
                const ParticleType& p = w.particles[size_t(i)];
                ASSERT_LE(std::fabs(p.x - x), 760) << frame;
                ASSERT_LE(std::fabs(p.z - z), 760) << frame;
                ASSERT_GE(p.y, y - 100) << frame;
                ASSERT_LE(p.y, y + 200) << frame;
            }
        }
    }
}

TEST_F(WeatherFrame, RainFallsAsGreyStreaksInFrontOfTheCamera) {
    DisplaySwitches[_Weather] = true;
    ParticleSystemClass& w = Weather();
    w.SetFlakeCount(2000);
    zvrandom::SetRandSeed(3);
    // A box centred in front of the camera: the streaks cross the whole view.
    w.RespawnAll({0, 0, -250, 1});
    Paint();
    int grey = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const frame_test::Rgb c = At(x, y);
            // Equal red, green and blue in a middle range picks out the streaks and leaves out the
            // black background.
            if (c.r > 100 && c.r < 160 && c.r == c.g && c.g == c.b) ++grey;
        }
    EXPECT_GT(grey, 20);
    // Drawing leaves the step at the streak length.
    EXPECT_EQ(w.step, 40);
    // No rain falls in the tunnel the camera's car is in, nor with the switch off.
    struct Case {
        bool tunnel, weather;
    } cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        project->cameraInTunnel = c.tunnel;
        DisplaySwitches[_Weather] = c.weather;
        Paint();
        // Rain is the only thing visible in this scene, so with it suppressed each pixel must be
        // black.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                ASSERT_TRUE(frame_test::Black(At(x, y))) << "tunnel " << c.tunnel;
    }
    project->cameraInTunnel = false;
}

// Bright pixels' centre and count.
struct Blob {
    double x = 0, y = 0;
    int count = 0;
};

class SnowFrame : public WeatherFrame {
protected:
    void SetUp() override {
        WeatherFrame::SetUp();
        // A skip in the base SetUp returns only from that function, so without this check the code
        // below would go on to use a project that may not have been set up.
        if (IsSkipped()) return;
        DisplaySwitches[_Weather] = true;
        Weather().snow = true;
        Weather().SetFlakeCount(1);
    }
    Blob White() const {
        Blob b;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (At(x, y).r > 100) {
                    // Sums the coordinates first, and the division below turns them into the mean.
                    // With no bright pixel the division is left out, so the centre stays at 0 and
                    // not NaN.
                    b.x += x, b.y += y, ++b.count;
                }
        if (b.count) b.x /= b.count, b.y /= b.count;
        return b;
    }
};

TEST_F(SnowFrame, FlakesShrinkWithDistanceAndOutsideTheViewAreNotDrawn) {
    ParticleSystemClass& w = Weather();
    w.flakeSize = 20;
    // The limits allow for the shape of a point: 20 px across covers 400 pixels as a square and
    // about 314 as a disc, and 2 px across covers at most 4 when aligned to the pixels.
    struct Case {
        float x, y, z;
        int minPixels, maxPixels;
    } cases[] = {
        {0, 0, 10, 200, 400}, // 10 m in front: 20 x 0.98 rounds to 20 px across
        {0, 0, -440, 1, 12},  // 460 m: a tenth of the size, 2 px
        {0, 0, -600, 0, 0},   // beyond the far plane
        {50, 0, 0, 0, 0},     // to the side, outside the view
    };
    for (const Case& c : cases) {
        w.particles[1] = {c.x, c.y, c.z, 0, 0, 0};
        // One flake always brings two particles, so the second is parked 1000 m up, out of view,
        // and the bright pixels belong to the first alone.
        w.particles[2] = {0, 1000, 0, 0, 0, 0};
        Paint();
        const Blob b = White();
        EXPECT_GE(b.count, c.minPixels) << c.z;
        EXPECT_LE(b.count, c.maxPixels) << c.z;
    }
}

TEST_F(SnowFrame, FlakesDriftWithTheWind) {
    ParticleSystemClass& w = Weather();
    w.flakeSize = 6;
    w.particles[1] = {0, 0, 0, 0, 0, 0};
    w.particles[2] = {0, 1000, 0, 0, 0, 0};
    Paint();
    const Blob before = White();
    ASSERT_GT(before.count, 0);
    EXPECT_NEAR(before.x, W / 2.0, 2);
    // An east wind of 36 km/h carries a flake 50 m/s x 0.1 s = 5 m towards +x, to the right here.
    w.SetWindSpeed(36);
    // Direction 2 makes windX negative, and since velocities are subtracted the flake moves
    // towards plus: 0 + 5 x 36 / 3600 x 100 ms = 5 m.
    w.SetWindDirection(2);
    w.SetWindEnabled(true);
    view->Camera()->LookAt = view->Camera()->ViewPoint;
    w.Update(*view, 0.1);
    EXPECT_NEAR(w.particles[1].x, 5, 1e-3);
    Paint();
    const Blob after = White();
    ASSERT_GT(after.count, 0);
    EXPECT_GT(after.x, before.x + 10);
    // The flake has no speed of its own and the wind has no vertical part, so its height on the
    // screen must not change.
    EXPECT_NEAR(after.y, before.y, 1);
}

} // namespace weather_test
