// The simulated cloth of a flag: its grid, its step and what keeps it sound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FlagTestSupport.h"
#include "foundation/helpers/ZvRandom.h"
#include "scenery/ClothFlagClass.h"

using namespace flag_test;

namespace {

using ClothTest = WithProject;

std::vector<double> Snapshot(const ClothFlagClass& cloth) {
    std::vector<double> all;
    for (int32_t k = 0; k < cloth.particleCount; ++k)
        all.insert(all.end(), cloth.Position(k), cloth.Position(k) + 4);
    return all;
}

double Distance(const double* a, const double* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

} // namespace

TEST_F(ClothTest, TheGridFollowsThePicturesProportions) {
    struct Case {
        int32_t width, height, fly, constraints;
    } cases[] = {{8, 8, 24, 1633}, {16, 8, 48, 3313}, {3, 2, 36, 2473}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        auto texture = SizedTexture(c.width, c.height);
        ClothFlagClass cloth(texture.get(), 1.5);
        EXPECT_EQ(cloth.hoistCount, 24);
        EXPECT_EQ(cloth.flyCount, c.fly);
        EXPECT_EQ(cloth.particleCount, 24 * c.fly);
        EXPECT_EQ(cloth.constraintCount, c.constraints);
        EXPECT_EQ(cloth.constraints.size(), size_t(c.constraints));
    }
}

TEST_F(ClothTest, ItStartsFlatInThePolePlanePinnedAtTwoCorners) {
    auto texture = SizedTexture(16, 8);
    ClothFlagClass cloth(texture.get(), 1.5); // simulated at 3 m, d = 0.125 m
    EXPECT_DOUBLE_EQ(cloth.size, 3);
    const double d = 0.125;
    for (int32_t f : {0, 7, 47})
        for (int32_t h : {0, 5, 23}) {
            const double* p = cloth.Position(cloth.Particle(f, h));
            EXPECT_DOUBLE_EQ(p[0], 0);
            EXPECT_DOUBLE_EQ(p[1], h * d - 1.5);
            EXPECT_DOUBLE_EQ(p[2], -f * d);
            const bool pinned = f == 0 && (h == 0 || h == 23);
            EXPECT_EQ(p[3], pinned ? 0 : 1) << f << " " << h;
            EXPECT_EQ(cloth.PreviousPosition(cloth.Particle(f, h))[3], p[3]);
        }
    // In order: along the pole, then away from it, then the diagonals.
    const auto& c = cloth.constraints;
    EXPECT_EQ(c[0].a, 0);
    EXPECT_EQ(c[0].b, 1);
    EXPECT_DOUBLE_EQ(c[0].rest, d);
    const size_t along = 48 * 23, away = 47 * 24;
    EXPECT_EQ(c[along].a, 0);
    EXPECT_EQ(c[along].b, 24);
    EXPECT_DOUBLE_EQ(c[along].rest, d);
    EXPECT_EQ(c[along + away].a, 0);
    EXPECT_EQ(c[along + away].b, 25);
    EXPECT_DOUBLE_EQ(c[along + away].rest, std::sqrt(2.0) * d);
    EXPECT_EQ(c.back().a, cloth.Particle(46, 22));
    EXPECT_EQ(c.back().b, cloth.Particle(47, 23));
}

TEST_F(ClothTest, PicturesWithoutTwoFlyRowsAndHeightsThatAreNoSizeMakeAnEmptyCloth) {
    struct Case {
        const char* what;
        int32_t width, height;
        double flagHeight;
        int32_t fly;
    } cases[] = {
        {"narrower than 1/24 of its height", 1, 30, 1, 0},
        {"one fly row", 1, 24, 1, 1},
        {"no picture", 0, 0, 1, 0},
        {"zero height", 8, 8, 0, 24},
        {"negative height", 8, 8, -2, 24},
        {"no number", 8, 8, std::numeric_limits<double>::quiet_NaN(), 24},
        {"endless", 8, 8, std::numeric_limits<double>::infinity(), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto texture = SizedTexture(c.width, c.height);
        ClothFlagClass cloth(texture.get(), c.flagHeight);
        EXPECT_EQ(cloth.flyCount, c.fly);
        EXPECT_TRUE(cloth.IsEmpty());
        EXPECT_EQ(cloth.constraintCount, 0);
        cloth.Step();
        cloth.nextStepTime = 0;
        EXPECT_TRUE(cloth.AdvanceIfDue(true));
    }
    ClothFlagClass none(nullptr, 1);
    EXPECT_TRUE(none.IsEmpty());
    // A picture 100,000 times wider than high would take millions of particles.
    auto strip = SizedTexture(100000, 1);
    ClothFlagClass wide(strip.get(), 1);
    EXPECT_EQ(wide.flyCount, ClothFlagClass::MaxFlyCount);
    EXPECT_FALSE(wide.IsEmpty());
}

TEST_F(ClothTest, NormalsOfTheFlatSheetFaceAwayFromTheWind) {
    auto texture = SizedTexture(8, 8);
    ClothFlagClass cloth(texture.get(), 1);
    cloth.ComputeNormals();
    for (int32_t k : {0, 1, 24, 300, 575}) {
        const double* n = cloth.Normal(k);
        EXPECT_NEAR(n[0], -1, 1e-12) << k;
        EXPECT_NEAR(n[1], 0, 1e-12);
        EXPECT_NEAR(n[2], 0, 1e-12);
    }
    // A sheet folded onto one point has no normal, and keeps none rather than dividing by zero.
    for (int32_t k = 0; k < cloth.particleCount; ++k)
        for (int i = 0; i < 3; ++i)
            cloth.Position(k)[i] = 0;
    cloth.ComputeNormals();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cloth.Normal(7)[i], 0);
}

TEST_F(ClothTest, ForcesAreGravityWindAlongTheNormalAndDragOfTheNormalMovement) {
    auto texture = SizedTexture(8, 8);
    ClothFlagClass cloth(texture.get(), 1);
    cloth.ComputeNormals();  // (-1, 0, 0) everywhere
    cloth.windStrength = 10; // wind (40, 0, 1)
    // The particle moved 0.01 m along its normal since the previous step, which the drag pushes back,
    // and 0.5 m up, which the drag does not see.
    const int32_t k = cloth.Particle(3, 4);
    cloth.Position(k)[0] -= 0.01;
    cloth.Position(k)[1] += 0.5;
    cloth.AccumulateForces();
    EXPECT_DOUBLE_EQ(cloth.wind[0], 40);
    EXPECT_DOUBLE_EQ(cloth.wind[2], 1);
    const double* force = &cloth.forces[size_t(3 * k)];
    EXPECT_NEAR(force[0], 40 + 80 * 0.01, 1e-12);
    EXPECT_NEAR(force[1], -9.8, 1e-12);
    EXPECT_NEAR(force[2], 0, 1e-12);
    const double* still = &cloth.forces[size_t(3 * cloth.Particle(5, 5))];
    EXPECT_NEAR(still[0], 40, 1e-12);

    // A sheet turned into the wind: the drag sees movement along z too.
    const int32_t j = cloth.Particle(2, 2);
    cloth.ComputeNormals();
    double* n = &cloth.normals[size_t(3 * j)];
    n[0] = 0;
    n[2] = 1;
    cloth.Position(j)[2] += 0.01;
    cloth.AccumulateForces();
    EXPECT_NEAR(cloth.forces[size_t(3 * j + 2)], 1 - 80 * 0.01, 1e-12);
}

TEST_F(ClothTest, AVerletStepMovesFreeParticlesAndSwapsTheBuffers) {
    auto texture = SizedTexture(8, 8);
    ClothFlagClass cloth(texture.get(), 1);
    const int32_t k = cloth.Particle(2, 2);
    const double before[3] = {cloth.Position(k)[0], cloth.Position(k)[1], cloth.Position(k)[2]};
    cloth.Position(k)[0] += 0.003; // moving along x by 0.003 m a step
    std::fill(cloth.forces.begin(), cloth.forces.end(), 0.0);
    cloth.forces[size_t(3 * k + 1)] = 50;
    cloth.forces[1] = 50; // the pinned bottom corner feels it too
    cloth.Integrate();
    EXPECT_DOUBLE_EQ(cloth.Position(k)[0], before[0] + 0.006);
    EXPECT_DOUBLE_EQ(cloth.Position(k)[1], before[1] + 50 * 0.0001);
    EXPECT_DOUBLE_EQ(cloth.PreviousPosition(k)[0], before[0] + 0.003) << "the buffers swapped";
    EXPECT_DOUBLE_EQ(cloth.Position(0)[1], -1) << "a pinned particle stays";
}

TEST_F(ClothTest, AConstraintRestoresItsLengthByTheInverseMasses) {
    auto texture = SizedTexture(8, 8);
    ClothFlagClass cloth(texture.get(), 1); // d = 1/12
    const double d = 1.0 / 12;
    struct Case {
        const char* what;
        int32_t a, b;
        double moveB; // along y
        double expectA, expectB;
    } cases[] = {
        {"two free particles share the stretch", 1, 2, 0.1, 0.05, -0.05},
        {"a pinned particle stays", 0, 1, 0.1, 0, -0.1},
        {"a squeezed pair is pushed apart", 1, 2, -0.04, -0.02, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClothFlagClass one(texture.get(), 1);
        one.constraints = {{c.a, c.b, d}};
        const double a0 = one.Position(c.a)[1], b0 = one.Position(c.b)[1];
        one.Position(c.b)[1] += c.moveB;
        one.SatisfyConstraints();
        EXPECT_NEAR(Distance(one.Position(c.a), one.Position(c.b)), d, 1e-12);
        EXPECT_NEAR(one.Position(c.a)[1] - a0, c.expectA, 1e-12);
        EXPECT_NEAR(one.Position(c.b)[1] - (b0 + c.moveB), c.expectB, 1e-12);
    }
    // Two particles in one place cannot be pushed apart: they stay, with no division by zero.
    cloth.constraints = {{1, 2, d}};
    for (int i = 0; i < 3; ++i)
        cloth.Position(2)[i] = cloth.Position(1)[i];
    cloth.SatisfyConstraints();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::isfinite(cloth.Position(1)[i]));
        EXPECT_EQ(cloth.Position(2)[i], cloth.Position(1)[i]);
    }
}

TEST_F(ClothTest, TheWindStrengthIsTheWeathersSpeedOrTenWithAJitterOfHalfAUnit) {
    auto texture = SizedTexture(8, 8);
    ClothFlagClass cloth(texture.get(), 1);
    struct Case {
        bool on;
        int32_t speed;
        double strength;
    } cases[] = {{false, 40, 10}, {true, 40, 40}, {true, 0, 0}};
    for (const Case& c : cases) {
        SetWind(c.on, c.speed);
        double low = 1e9, high = -1e9;
        for (int i = 0; i < 200; ++i) {
            cloth.Step();
            low = std::min(low, cloth.windStrength);
            high = std::max(high, cloth.windStrength);
        }
        EXPECT_GE(low, c.strength - 0.5) << c.on << " " << c.speed;
        EXPECT_LT(high, c.strength + 0.5);
        EXPECT_GT(high - low, 0.5) << "the jitter varies";
    }
    // The jitter is the standard generator's next draw.
    SetWind(true, 20);
    zvrandom::SetRandSeed(77);
    const double next = Random();
    zvrandom::SetRandSeed(77);
    cloth.Step();
    EXPECT_DOUBLE_EQ(cloth.windStrength, 20 + next - 0.5);
}

TEST_F(ClothTest, InStrongWindTheClothStaysFiniteAndBoundedAndFliesDownwind) {
    // 10,000 steps are 100 s of simulated time. The sheet stretches far under strong wind (three passes of
    // constraints hold it only loosely), but it must neither blow up nor leave the pole.
    struct Case {
        bool on;
        int32_t speed;
        bool downwind;
    } cases[] = {{true, 0, false}, {false, 0, true}, {true, 60, true}, {true, 150, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.on << " " << c.speed);
        SetWind(c.on, c.speed);
        zvrandom::SetRandSeed(2024);
        auto texture = SizedTexture(8, 8);
        ClothFlagClass cloth(texture.get(), 1.5);
        const std::vector<double> start = Snapshot(cloth);
        const double reach = std::hypot(cloth.size, 23 * cloth.size / 24);
        double farEdgeX = 0;
        int checks = 0;
        for (int step = 1; step <= 10000; ++step) {
            cloth.Step();
            if (step % 250 != 0) continue;
            for (int32_t k = 0; k < cloth.particleCount; ++k) {
                const double* p = cloth.Position(k);
                ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
                    << "step " << step << " particle " << k;
                ASSERT_LT(Distance(p, &start[0]), 4 * reach) << "step " << step << " particle " << k;
            }
            for (int32_t h = 0; h < 24; ++h)
                farEdgeX += cloth.Position(cloth.Particle(23, h))[0] / 24;
            ++checks;
        }
        for (int32_t pin : {0, 23})
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(cloth.Position(pin)[i], start[size_t(4 * pin + i)]) << "pins never move";
        // The wind blows along +x: on average the far edge stands out to that side of the pole; in a calm
        // it hangs below it.
        farEdgeX /= checks;
        if (c.downwind)
            EXPECT_GT(farEdgeX, 0.5 * cloth.size);
        else
            EXPECT_LT(std::fabs(farEdgeX), 0.1 * cloth.size);
    }
}

TEST_F(ClothTest, TheClothStepsOnlyWhileAnimatedAndNoMoreOftenThanEveryTenMilliseconds) {
    SetWind(true, 50);
    auto texture = SizedTexture(8, 8);
    ClothFlagClass cloth(texture.get(), 1);
    cloth.nextStepTime = 0;
    const std::vector<double> start = Snapshot(cloth);
    EXPECT_FALSE(cloth.AdvanceIfDue(false)) << "the environment stands still";
    EXPECT_EQ(Snapshot(cloth), start);
    // The step reads the clock once; bracket it so a loaded machine cannot fail this.
    const double before = ClothFlagClass::Now();
    EXPECT_TRUE(cloth.AdvanceIfDue(true));
    const double after = ClothFlagClass::Now();
    EXPECT_NE(Snapshot(cloth), start);
    EXPECT_GE(cloth.nextStepTime, before + 0.01);
    EXPECT_LE(cloth.nextStepTime, after + 0.01);
    const std::vector<double> once = Snapshot(cloth);
    // Until that time a call steps nothing. Put an hour ahead: under a sanitizer on a loaded machine,
    // the snapshot above alone can take the 10 ms.
    cloth.nextStepTime = ClothFlagClass::Now() + 3600;
    EXPECT_FALSE(cloth.AdvanceIfDue(true)) << "the next step is not due";
    EXPECT_EQ(Snapshot(cloth), once);
}
