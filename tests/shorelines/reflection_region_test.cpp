// The part of the reflection image that the water in view reads, and the culling frustum narrowed to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "scenery/ReflectionRegion.h"

namespace {

using Matrix = std::array<double, 16>; // column by column, as GL keeps them

constexpr int32_t kSize = 1024;

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k)
                m[size_t(4 * c + r)] += a[size_t(4 * k + r)] * b[size_t(4 * c + k)];
    return m;
}

Matrix Perspective(double fovy, double aspect, double zNear, double zFar) {
    const double f = 1 / std::tan(fovy * M_PI / 360);
    Matrix m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1;
    m[14] = 2 * zFar * zNear / (zNear - zFar);
    return m;
}

// From (0, 10, 0) towards (0, 0, -50), up y.
Matrix LookAhead() {
    const double e[3] = {0, 10, 0}, at[3] = {0, 0, -50};
    double f[3] = {at[0] - e[0], at[1] - e[1], at[2] - e[2]};
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& v : f)
        v /= fl;
    // side = f x up, up' = side x f
    double s[3] = {-f[2], 0, f[0]};
    const double sl = std::sqrt(s[0] * s[0] + s[2] * s[2]);
    s[0] /= sl, s[2] /= sl;
    const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    Matrix m{};
    for (int i = 0; i < 3; ++i) {
        m[size_t(4 * i + 0)] = s[i];
        m[size_t(4 * i + 1)] = u[i];
        m[size_t(4 * i + 2)] = -f[i];
    }
    m[12] = -(s[0] * e[0] + s[1] * e[1] + s[2] * e[2]);
    m[13] = -(u[0] * e[0] + u[1] * e[1] + u[2] * e[2]);
    m[14] = f[0] * e[0] + f[1] * e[1] + f[2] * e[2];
    m[15] = 1;
    return m;
}

const Matrix& Clip() {
    static const Matrix clip = Multiply(Perspective(45, 16.0 / 9, 1, 1000), LookAhead());
    return clip;
}

// The image as the view sees the water itself: half the clip coordinates plus half, at height 0.
Matrix ScreenTexture(const Matrix& clip) {
    Matrix half{};
    half[0] = half[5] = 0.5;
    half[12] = half[13] = 0.5;
    half[15] = 1;
    return Multiply(half, clip);
}

std::vector<ZvPointType> Square(float x0, float z0, float x1, float z1) {
    return {{x0, 0, z0, 1}, {x1, 0, z0, 1}, {x1, 0, z1, 1}, {x0, 0, z1, 1}};
}

// The texel (x, y) where the view shows a point of the water at height 0.
std::array<double, 2> Texel(const Matrix& clip, double x, double z) {
    double c[4];
    for (int r = 0; r < 4; ++r)
        c[r] = clip[size_t(r)] * x + clip[size_t(8 + r)] * z + clip[size_t(12 + r)];
    return {(c[0] / c[3] * 0.5 + 0.5) * kSize, (c[1] / c[3] * 0.5 + 0.5) * kSize};
}

} // namespace

// The view's pixels per texel set how far the filters reach: a texel row of two blocks of the coarsest
// level read (one level above the one the view's scale picks, and one more for the rasteriser).
TEST(ReflectionRegion, OnlyWhatTheWaterInViewReadsWithRoomForTheFilters) {
    const Matrix texture = ScreenTexture(Clip());
    struct View {
        int32_t width, height, block;
    };
    // 1024 / 576 texels a pixel: level 1, so blocks of 4; 1024 / 72 = 14.2: level 4, blocks of 32;
    // a view larger than the image reads level 0 and 1.
    const View views[] = {{1024, 576, 4}, {128, 72, 32}, {2048, 1152, 2}};
    enum Want { kEmpty, kPart };
    struct Case {
        const char* name;
        std::vector<ZvPointType> outline;
        Want want;
        // In-view corners that must lie inside the region.
        std::vector<std::array<double, 2>> inside;
    };
    const Case cases[] = {
        {"a pond ahead", Square(-5, -55, 5, -45), kPart, {{-5, -55}, {5, -55}, {5, -45}, {-5, -45}}},
        {"water behind the eye", Square(-5, 45, 5, 55), kEmpty, {}},
        {"water off to the side", Square(200, -60, 210, -40), kEmpty, {}},
        {"water beyond the far plane", Square(-5, -1500, 5, -1400), kEmpty, {}},
        {"a lake from in front of the eye to behind it",
         Square(-2, -60, 2, 60),
         kPart,
         {{-2, -60}, {2, -60}}},
        {"a bay beyond the right edge", Square(20, -60, 400, -40), kPart, {{20, -60}, {20, -40}}},
    };
    for (const View& view : views)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in a view of " + std::to_string(view.width));
            const ReflectionRegion r = SampledReflectionRegion(c.outline, 0, Clip().data(), texture.data(),
                                                               view.width, view.height, kSize);
            EXPECT_EQ(r.Empty(), c.want == kEmpty);
            EXPECT_FALSE(r.Covers(kSize));
            if (c.want != kPart) continue;
            double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
            for (const auto& p : c.inside) {
                const auto t = Texel(Clip(), p[0], p[1]);
                for (int k = 0; k < 2; ++k)
                    lo[k] = std::min(lo[k], t[size_t(k)]), hi[k] = std::max(hi[k], t[size_t(k)]);
            }
            const int32_t from[2] = {r.x0, r.y0}, to[2] = {r.x1, r.y1};
            for (int k = 0; k < 2; ++k) {
                const double a = std::clamp(lo[k], 0.0, double(kSize)),
                             b = std::clamp(hi[k], 0.0, double(kSize));
                EXPECT_GE(from[k], 0);
                EXPECT_LE(to[k], kSize);
                EXPECT_LE(from[k], std::max(0.0, a - 2 * view.block));
                EXPECT_GE(to[k], std::min(double(kSize), b + 2 * view.block));
                EXPECT_EQ(from[k] % view.block, 0);
                EXPECT_EQ(to[k] % view.block, 0);
            }
        }
    // The pond's region is no wider than its texels, the filters' room and one block of alignment.
    const ReflectionRegion pond =
        SampledReflectionRegion(Square(-5, -55, 5, -45), 0, Clip().data(), texture.data(), 1024, 576, kSize);
    const auto a = Texel(Clip(), -5, -45), b = Texel(Clip(), 5, -45);
    EXPECT_LE(pond.x1 - pond.x0, (b[0] - a[0]) + 2 * (8 + 4) + 2);
    // A sea to the far plane: the image's full width and its lower part, up to the far water and the room.
    const ReflectionRegion sea = SampledReflectionRegion(Square(-3000, -3000, 3000, 3000), 0, Clip().data(),
                                                         texture.data(), 1024, 576, kSize);
    EXPECT_EQ(sea.x0, 0);
    EXPECT_EQ(sea.x1, kSize);
    EXPECT_EQ(sea.y0, 0);
    const double far = Texel(Clip(), 0, -900)[1];
    EXPECT_GE(sea.y1, far + 8);
    EXPECT_LT(sea.y1, kSize);
}

TEST(ReflectionRegion, TheWholeImageWhereTheReadsCannotBeBounded) {
    const Matrix texture = ScreenTexture(Clip());
    // An image whose fourth coordinate turns negative over the water in view: its corners' images do not
    // bound what lies between them.
    Matrix behind = texture;
    for (int c = 0; c < 4; ++c)
        behind[size_t(4 * c + 3)] = -behind[size_t(4 * c + 3)];
    EXPECT_TRUE(
        SampledReflectionRegion(Square(-5, -55, 5, -45), 0, Clip().data(), behind.data(), 1024, 576, kSize)
            .Covers(kSize));
    // A view so small that a pixel spans half the image: the coarsest levels are read.
    EXPECT_TRUE(
        SampledReflectionRegion(Square(-5, -55, 5, -45), 0, Clip().data(), texture.data(), 4, 2, kSize)
            .Covers(kSize));
    // An image that does not follow the water: every point of it reads the same texel.
    Matrix still{};
    still[15] = 1;
    const ReflectionRegion one =
        SampledReflectionRegion(Square(-5, -55, 5, -45), 0, Clip().data(), still.data(), 1024, 576, kSize);
    EXPECT_FALSE(one.Empty());
    EXPECT_LE(one.x1 - one.x0, 8) << "the first texels and the filters' room";
}

TEST(ReflectionRegion, TheNarrowedProjectionSeesExactlyTheRegion) {
    const Matrix projection = Perspective(45, 16.0 / 9, 1, 1000);
    const ReflectionRegion region{256, 512, 512, 640};
    Matrix narrowed{};
    NarrowedProjection(projection.data(), region, kSize, narrowed.data());
    // Points in eye space at a depth of 50 m, one per corner of the region and one outside it.
    const double depth = -50;
    auto eyePoint = [&](double tx, double ty) {
        // Texel to normalised device coordinates, then back through the projection at that depth.
        const double nx = tx / kSize * 2 - 1, ny = ty / kSize * 2 - 1;
        return std::array<double, 3>{nx * -depth / projection[0], ny * -depth / projection[5], depth};
    };
    auto ndc = [&](const std::array<double, 3>& p) {
        double c[4];
        for (int r = 0; r < 4; ++r)
            c[r] = narrowed[size_t(r)] * p[0] + narrowed[size_t(4 + r)] * p[1] +
                   narrowed[size_t(8 + r)] * p[2] + narrowed[size_t(12 + r)];
        return std::array<double, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    };
    const auto lowCorner = ndc(eyePoint(256, 512)), highCorner = ndc(eyePoint(512, 640));
    EXPECT_NEAR(lowCorner[0], -1, 1e-9);
    EXPECT_NEAR(lowCorner[1], -1, 1e-9);
    EXPECT_NEAR(highCorner[0], 1, 1e-9);
    EXPECT_NEAR(highCorner[1], 1, 1e-9);
    const auto outside = ndc(eyePoint(600, 600));
    EXPECT_GT(outside[0], 1);
    // Depth is left as it was.
    double plainZ = 0, plainW = 0;
    const auto p = eyePoint(300, 600);
    for (int k = 0; k < 3; ++k) {
        plainZ += projection[size_t(4 * k + 2)] * p[size_t(k)];
        plainW += projection[size_t(4 * k + 3)] * p[size_t(k)];
    }
    plainZ += projection[14];
    plainW += projection[15];
    EXPECT_NEAR(ndc(p)[2], plainZ / plainW, 1e-12);
}
