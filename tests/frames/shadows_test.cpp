// Shadow maps: a pole on flat ground casts its shadow where the sun's direction puts it, through the
// depth-texture path and through the ramp path; the tiles, the map sizes and the settings.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "platform/IniSettings.h"
#include "platform/ZvAssert.h"
#include "project/ShadowClass.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/ShorelineClass.h"

namespace {

using namespace frame_test;

int Brightness(Rgb c) {
    return c.r + c.g + c.b;
}

// A white 80 m square of ground 1 m thick with its top at 0, and on it a pole 3 m square and 10 m tall.
std::unique_ptr<ThreeDeeStudioClass> GroundAndPole() {
    return BoxesModel({{-40, -1, -40, 40, 0, 40}, {-1.5f, 0, -1.5f, 1.5f, 10, 1.5f}}, 0xFFFFFF);
}

// A house of 10 x 8 m standing at (x, z): white walls 5 m high and a red gable roof whose ridge runs along z,
// 3 m above the eaves. Its faces, wound anticlockwise seen from outside; the roof's are the last two.
using Corner = std::array<float, 3>;
std::vector<std::vector<Corner>> HouseFaces(float x, float z) {
    const float x0 = x - 5, x1 = x + 5, z0 = z - 4, z1 = z + 4, eaves = 5, ridge = 8;
    return {
        {{x0, 0, z1}, {x1, 0, z1}, {x1, eaves, z1}, {x0, eaves, z1}},
        {{x1, 0, z0}, {x0, 0, z0}, {x0, eaves, z0}, {x1, eaves, z0}},
        {{x1, 0, z1}, {x1, 0, z0}, {x1, eaves, z0}, {x1, eaves, z1}},
        {{x0, 0, z0}, {x0, 0, z1}, {x0, eaves, z1}, {x0, eaves, z0}},
        {{x0, eaves, z1}, {x1, eaves, z1}, {x, ridge, z1}},
        {{x1, eaves, z0}, {x0, eaves, z0}, {x, ridge, z0}},
        {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}},
        {{x1, eaves, z1}, {x1, eaves, z0}, {x, ridge, z0}, {x, ridge, z1}},
        {{x0, eaves, z0}, {x0, eaves, z1}, {x, ridge, z1}, {x, ridge, z0}},
    };
}

// The walls and the roof, as two models (one group each) to place at the origin.
std::array<std::unique_ptr<ThreeDeeStudioClass>, 2> House(float x, float z) {
    const auto faces = HouseFaces(x, z);
    auto corner = [](const Corner& c) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    };
    // The scene's mesh store is shared: the ground and the pole hold mesh 1, the walls and roof take 2 and 3.
    auto model = [&](int mesh, size_t from, size_t to, uint32_t colour) {
        const std::string m = std::to_string(mesh);
        std::vector<std::string> triangles;
        for (size_t f = from; f < to; ++f)
            for (size_t k = 2; k < faces[f].size(); ++k)
                triangles.push_back("<" + corner(faces[f][0]) + "," + corner(faces[f][k - 1]) + "," +
                                    corner(faces[f][k]) + ">");
        std::string s = " polygonList.size = " + m + "\n polygonList.array.size[" + m +
                        "] = " + std::to_string(triangles.size()) + "\n";
        for (size_t t = 0; t < triangles.size(); ++t)
            s += " polygonList.vertex[" + m + "][" + std::to_string(t + 1) + "] = " + triangles[t] + "\n";
        s += " group.size = 2\n group.polygonIndexOf[1] = " + m +
             "\n group.colour[1] = " + std::to_string(colour) + "\n";
        auto read = modeltest::ReadModel(s, "2.01.00", true);
        read->ComputeNormals();
        read->ComputeBounds();
        read->PolygonCount = int32_t(triangles.size());
        return read;
    };
    return {model(2, 0, faces.size() - 2, 0xE0E8F0), model(3, faces.size() - 2, faces.size(), 0x3040C0)};
}

class ShadowTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (IsSkipped()) return;
        // The sun at 45 degrees over +x: a pole's shadow falls along -x as long as the pole is tall.
        project->positionSunAndMoon = true;
        project->sun->direction = {1000, 1000, 0, 1};
        Place(GroundAndPole(), 0, 0, 0);
        // The sun alone lights the scene, as with the eye light switched off.
        view->Lights()->EyeLight()->IsOn = false;
        GLCameraClass& camera = *view->Camera();
        camera.Eye = GLPointClass(0, 60, 20, 1);
        camera.ViewPoint = GLPointClass(0, 0, 0, 1);
        shadow = std::make_unique<ShadowClass>(
            *view, [this](uint8_t kind, const double* projection, int32_t size, const double* modelView) {
                kinds.push_back(kind);
                if (kind == 1) mapSizes.push_back(size);
                project->DrawShadowPass(*view, kind, projection, modelView);
            });
        // A small shadowed square keeps a texel of the map near a metre, and a short light volume an 8-bit
        // depth step below one.
        shadow->LightRadius = 40;
        shadow->DistanceToSun = 100;
        shadow->DistanceAway = 50;
        state.shadow = shadow.get();
        DisplaySwitches[_Shadows] = true;
    }
    void TearDown() override {
        shadow.reset();
        FrameTest::TearDown();
    }
    // The brightness of the pixel that shows the ground point (x, 0, z).
    int GroundAt(double x, double z) { return Brightness(AtPoint(x, 0, z)); }
    // The pixel that shows the point in the last painted frame.
    Rgb AtPoint(double x, double y, double z) {
        double wx, wy, wz;
        gluProject(x, y, z, view->ModelViewMatrix.data(), view->ProjectionMatrix.data(),
                   view->Viewport.data(), &wx, &wy, &wz);
        const int px = int(wx), py = H - 1 - int(wy);
        EXPECT_TRUE(px >= 0 && px < W && py >= 0 && py < H) << x << "," << y << "," << z;
        return At(std::clamp(px, 0, W - 1), std::clamp(py, 0, H - 1));
    }
    std::unique_ptr<ShadowClass> shadow;
    std::vector<uint8_t> kinds;
    std::vector<int32_t> mapSizes;
};

// The shadow of the pole's top lands 10 m along -x; points on that line are darker than the ground
// beside it and on the sun's side, in both ways of comparing depths.
TEST_F(ShadowTest, APoleCastsItsShadowAwayFromTheSun) {
    struct Case {
        const char* name;
        int precision; // -1 keeps the path the extensions chose
        bool copyDepth;
        std::vector<uint8_t> kinds;
    };
    const Case cases[] = {{"depth texture", -1, true, {1, 2, 3, 4, 6}},
                          {"depth read back", -1, false, {1, 2, 3, 4, 6}},
                          {"ramp", 2, true, {1, 2, 3, 4, 6}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shadow->CopyDepth = c.copyDepth;
        if (c.precision < 0) {
            ASSERT_TRUE(shadow->HardwareSupported) << "Mesa offers depth textures with a compare mode";
        } else {
            shadow->SetDepthPrecision(c.precision);
            ASSERT_FALSE(shadow->Hardware);
        }
        kinds.clear();
        Paint();
        EXPECT_EQ(kinds, c.kinds);
        for (double along : {4.0, 6.0, 8.5}) {
            const int shadowed = GroundAt(-along, 0);
            EXPECT_LT(shadowed + 60, GroundAt(-along, 7)) << "beside, " << along << " m along";
            EXPECT_LT(shadowed + 60, GroundAt(-along, -7)) << "other side, " << along << " m along";
            EXPECT_LT(shadowed + 60, GroundAt(along, 0)) << "sun's side, " << along << " m along";
        }
        // Beyond the tip the ground is lit again.
        EXPECT_GT(GroundAt(-14, 0) + 30, GroundAt(-14, 7));
    }
}

// A house in the high sun of the showcase's morning (70 degrees up), seen from the side away from the sun
// and from the sun's side: each wall and each roof slope in view comes out in one even shade, in the
// depth-texture path and in the ramp path. Texels of 1.25 m, an eighth of the house, once broke its walls
// into streaks and its roof into blobs. Its shadow falls on the ground beside it.
TEST_F(ShadowTest, AHouseInTheSunKeepsItsWallsAndRoofEven) {
    const float hx = 0, hz = 25;
    for (auto& part : House(hx, hz))
        Place(std::move(part), 0, 0, 0);
    project->sun->direction = {280, 940, 190, 1};
    struct Look {
        const char* name;
        double x, y, z;
    };
    const Look looks[] = {{"away from the sun", -16, 9, 12}, {"on the sun's side", 16, 9, 38}};
    for (int precision : {-1, 2}) {
        if (precision >= 0) shadow->SetDepthPrecision(precision);
        for (const Look& look : looks) {
            SCOPED_TRACE(std::string(look.name) + (precision < 0 ? ", depth texture" : ", ramp"));
            view->Camera()->Eye = GLPointClass(look.x, look.y, look.z, 1);
            view->Camera()->ViewPoint = GLPointClass(hx, 3, hz, 1);
            Paint();
            int facesSeen = 0;
            for (const auto& face : HouseFaces(hx, hz)) {
                // The outward normal, and whether the face turns towards the eye.
                const double ux = face[1][0] - face[0][0], uy = face[1][1] - face[0][1],
                             uz = face[1][2] - face[0][2];
                const double vx = face[2][0] - face[0][0], vy = face[2][1] - face[0][1],
                             vz = face[2][2] - face[0][2];
                const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
                if (nx * (look.x - face[0][0]) + ny * (look.y - face[0][1]) + nz * (look.z - face[0][2]) <=
                    0.2 * std::hypot(nx, ny, nz))
                    continue;
                ++facesSeen;
                // Points well inside the face.
                int lo = 1000, hi = 0;
                for (double a : {0.2, 0.35, 0.5, 0.65, 0.8})
                    for (double b : {0.2, 0.35, 0.5, 0.65, 0.8}) {
                        std::array<double, 3> p{};
                        for (int c = 0; c < 3; ++c)
                            p[size_t(c)] =
                                face.size() == 4
                                    ? face[0][size_t(c)] + a * (face[1][size_t(c)] - face[0][size_t(c)]) +
                                          b * (face[3][size_t(c)] - face[0][size_t(c)])
                                    : face[0][size_t(c)] * (1 - a) * (1 - b) +
                                          face[1][size_t(c)] * a * (1 - b) + face[2][size_t(c)] * b;
                        const int v = Brightness(AtPoint(p[0], p[1], p[2]));
                        lo = std::min(lo, v);
                        hi = std::max(hi, v);
                    }
                EXPECT_LE(hi - lo, 24) << "face from (" << face[0][0] << ", " << face[0][1] << ", "
                                       << face[0][2] << "): " << lo << " to " << hi;
            }
            EXPECT_EQ(facesSeen, 4) << "two walls, a gable and a roof slope in view";
            // The house's shadow lies on the ground beyond its wall away from the sun; farther out it is lit.
            if (look.x < 0) EXPECT_LT(GroundAt(hx - 5.6, hz) + 60, GroundAt(hx - 5.6, hz - 8));
        }
    }
}

// The depth bias moves where a shadow begins, in the depth-texture path. The sun at 45 degrees reaches
// the ground 0.5 m beyond the pole's foot through 0.7 m of air under the pole, its far part through 7.8 m.
// The bias counts 16-bit steps of the 150 m light volume: 8 and 64 (1.8 and 15 cm) leave the whole
// shadow, 512 (1.2 m) lifts its first metre.
TEST_F(ShadowTest, TheDepthBiasMovesWhereAShadowBegins) {
    shadow->LightRadius = 10;
    view->Camera()->Eye = GLPointClass(-4, 14, 10, 1);
    view->Camera()->ViewPoint = GLPointClass(-4, 0, 0, 1);
    ASSERT_TRUE(shadow->Hardware);
    std::vector<int> nearFoot;
    for (double bias : {8.0, 64.0, 512.0}) {
        SCOPED_TRACE(bias);
        shadow->SetDepthBias(bias);
        Paint();
        nearFoot.push_back(GroundAt(-2.0, 0));
        EXPECT_LT(GroundAt(-7, 0) + 60, GroundAt(-7, 4)) << "the far part of the shadow stays";
    }
    EXPECT_LT(nearFoot[0] + 60, GroundAt(-2.0, 4)) << "in shadow with a bias of 8";
    EXPECT_LT(nearFoot[1] + 60, GroundAt(-2.0, 4)) << "in shadow with a bias of 64 (15 cm)";
    EXPECT_NEAR(nearFoot[2], GroundAt(-2.0, 4), 30) << "lit with 512";
}

TEST_F(ShadowTest, WithoutTheSwitchesOrAtNightTheFrameIsDrawnDirectlyAndTheLineStaysLit) {
    Paint();
    const int shadowed = GroundAt(-6, 0);
    struct Case {
        const char* name;
        DisplayType off;
        bool night;
    };
    const Case cases[] = {
        {"shadows off", _Shadows, false}, {"sun light off", _SunLight, false}, {"night", _Shadows, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.night)
            project->night = true;
        else
            DisplaySwitches[c.off] = false;
        kinds.clear();
        Paint();
        EXPECT_TRUE(kinds.empty());
        if (c.off == _Shadows && !c.night) {
            EXPECT_GT(GroundAt(-6, 0), shadowed + 60);
            EXPECT_NEAR(GroundAt(-6, 0), GroundAt(-6, 7), 12);
        }
        DisplaySwitches[c.off] = true;
        project->night = false;
    }
    // No shadow renderer: the direct frame.
    state.shadow = nullptr;
    kinds.clear();
    Paint();
    EXPECT_TRUE(kinds.empty());
    EXPECT_NEAR(GroundAt(-6, 0), GroundAt(-6, 7), 12);
}

// The ramp path without its renderer switched on draws the whole frame once, unshadowed.
TEST_F(ShadowTest, ADisabledRampRendererDrawsOnePlainPass) {
    shadow->SetDepthPrecision(2);
    shadow->Enabled = false;
    Paint();
    EXPECT_EQ(kinds, std::vector<uint8_t>{0});
    EXPECT_NEAR(GroundAt(-6, 0), GroundAt(-6, 7), 12);
}

// Outside the tiles the ramp maps' border decides: lit with light outside on, shadowed with it off.
TEST_F(ShadowTest, GroundBeyondTheTilesFollowsLightOutside) {
    shadow->SetDepthPrecision(2);
    shadow->LightRadius = 10;
    for (bool outside : {true, false}) {
        SCOPED_TRACE(outside ? "light outside" : "dark outside");
        shadow->LightOutside = outside;
        shadow->PlaceLights(1);
        Paint();
        const int beyond = GroundAt(20, 10), inside = GroundAt(5, 5);
        if (outside)
            EXPECT_NEAR(beyond, inside, 30);
        else
            EXPECT_LT(beyond + 60, inside);
    }
}

TEST_F(ShadowTest, MapsAreThePowerOfTwoThatFitsTheSmallerViewEdge) {
    Paint();
    // 160 x 120 gives 64 against the default cap of 1024; a cap of 32 gives 32.
    EXPECT_EQ(mapSizes, std::vector<int32_t>{64});
    shadow->SetMaxMapSize(48);
    mapSizes.clear();
    Paint();
    EXPECT_EQ(mapSizes, std::vector<int32_t>{32});
    EXPECT_EQ(ShadowClass::PowerOfTwoBelow(1), 1);
    EXPECT_EQ(ShadowClass::PowerOfTwoBelow(1024), 1024);
    EXPECT_EQ(ShadowClass::PowerOfTwoBelow(1023), 512);
}

// With always update off a new camera keeps the tiles of the last placement until they are placed anew.
TEST_F(ShadowTest, WithoutAlwaysUpdateTheTilesStayWhereTheyWere) {
    Paint();
    const auto first = shadow->Tiles[1].target;
    EXPECT_DOUBLE_EQ(first[0], 0);
    shadow->AlwaysUpdate = false;
    view->Camera()->ViewPoint = GLPointClass(20, 0, 0, 1);
    view->Camera()->Eye = GLPointClass(20, 60, 20, 1);
    mapSizes.clear();
    Paint();
    EXPECT_EQ(shadow->Tiles[1].target, first);
    EXPECT_TRUE(mapSizes.empty()) << "the maps of the last placement stay in use";
    // "Recast Shadows" repaints with always update set once.
    shadow->AlwaysUpdate = true;
    Paint();
    EXPECT_DOUBLE_EQ(shadow->Tiles[1].target[0], 20);
    EXPECT_EQ(mapSizes.size(), 1u);
}

// A grid of k x k tiles: neighbours overlap by two texels, inner sides carry border 0 and outer sides the
// light-outside value.
TEST_F(ShadowTest, TileGridsOverlapByTwoTexelsWithBordersOnlyOutside) {
    view->MakeCurrent(true);
    shadow->LightOutside = true;
    for (int n : {9, 25, 49}) {
        SCOPED_TRACE(n);
        shadow->PlaceLights(n);
        EXPECT_EQ(shadow->LightCount, n);
        const int k = n == 9 ? 3 : n == 25 ? 5 : 7;
        const double w = shadow->LightRadius / k;
        // The light pass draws into maps of 64 texels in this view.
        EXPECT_DOUBLE_EQ(shadow->Tiles[1].halfWidth, w + 2 * w / 64);
        // Corners have two outer sides, the rest of the rim one, the inner tiles none; the outer sides of a
        // rim tile face away from the centre tile in its map.
        int outerSides = 0;
        const ShadowClass::TileType& centre = shadow->Tiles[size_t(n / 2 + 1)];
        for (int t = 1; t <= n; ++t) {
            const ShadowClass::TileType& tile = shadow->Tiles[size_t(t)];
            EXPECT_DOUBLE_EQ(tile.farDistance, 150);
            std::array<double, 3> away{};
            for (int c = 0; c < 3; ++c)
                away[size_t(c)] = tile.target[size_t(c)] - centre.target[size_t(c)];
            const double x = away[0] * tile.view[0] + away[1] * tile.view[4] + away[2] * tile.view[8];
            const double y = away[0] * tile.view[1] + away[1] * tile.view[5] + away[2] * tile.view[9];
            const double rim = (k - 1) * w;
            EXPECT_EQ(tile.border[0], x < -rim + 1e-6 ? 255 : 0) << t;
            EXPECT_EQ(tile.border[1], x > rim - 1e-6 ? 255 : 0) << t;
            EXPECT_EQ(tile.border[2], y < -rim + 1e-6 ? 255 : 0) << t;
            EXPECT_EQ(tile.border[3], y > rim - 1e-6 ? 255 : 0) << t;
            for (uint8_t b : tile.border)
                outerSides += b == 255;
        }
        EXPECT_EQ(outerSides, 4 * k);
        for (uint8_t b : centre.border)
            EXPECT_EQ(b, 0);
        // Neighbouring tiles stand 2 w apart, across the sun's direction.
        const auto& a = shadow->Tiles[1].target;
        const auto& b = shadow->Tiles[2].target;
        const auto& c = shadow->Tiles[size_t(k + 1)].target;
        auto distance = [](const std::array<double, 4>& p, const std::array<double, 4>& q) {
            return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
        };
        EXPECT_NEAR(distance(a, b), 2 * w, 1e-9);
        EXPECT_NEAR(distance(a, c), 2 * w, 1e-9);
        const auto& light = shadow->Tiles[1].lightPosition;
        EXPECT_NEAR(distance(a, light), shadow->DistanceToSun, 1e-6);
    }
    shadow->LightOutside = false;
    shadow->PlaceLights(1);
    EXPECT_EQ(shadow->Tiles[1].border, (std::array<uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(shadow->Tiles[1].halfWidth, shadow->LightRadius);
    // A sun light at a position: the tile lies toward it as seen from the point the camera looks at.
    view->Camera()->ViewPoint = GLPointClass(10, 0, 30, 1);
    GLPointClass& sun = view->Lights()->GetByIndex(GL_LIGHT1)->Position;
    sun = GLPointClass(1000, 1000, 0, 1);
    shadow->PlaceLights(1);
    const std::array<double, 3> toSun{sun.x - 10.0, sun.y - 0.0, sun.z - 30.0};
    const double length = std::hypot(toSun[0], toSun[1], toSun[2]);
    const ShadowClass::TileType& one = shadow->Tiles[1];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(one.lightPosition[size_t(c)] - one.target[size_t(c)],
                    toSun[size_t(c)] / length * shadow->DistanceToSun, 1e-6)
            << c;
    for (int bad : {-1, 2, 4, 50})
        EXPECT_THROW(shadow->PlaceLights(bad), EAssertionFailed) << bad;
}

// The light's view looks from the light at the target; its projection maps the far distance to depth 1.
TEST_F(ShadowTest, TileMatricesPutTheTargetAtTheCentreOfTheMap) {
    ShadowClass::TileType tile;
    tile.lightPosition = {100, 200, 300, 1};
    tile.target = {100, 0, 300.5, 1};
    tile.halfWidth = 50;
    tile.farDistance = 400;
    shadow->ComputeTileMatrices(tile);
    auto apply = [](const std::array<double, 16>& m, std::array<double, 4> p) {
        std::array<double, 4> r{};
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[size_t(row)] += m[size_t(k * 4 + row)] * p[size_t(k)];
        return r;
    };
    const auto eyeTarget = apply(tile.view, tile.target);
    EXPECT_NEAR(eyeTarget[0], 0, 1e-9);
    EXPECT_NEAR(eyeTarget[1], 0, 1e-9);
    EXPECT_NEAR(eyeTarget[2], -std::hypot(200.0, 0.5), 1e-9);
    // 50 m aside either way is the map's edge.
    for (std::array<double, 4> aside : {std::array<double, 4>{150, 0, 300.5, 1}, {100, 0, 350.5, 1}}) {
        const auto clip = apply(tile.projection, apply(tile.view, aside));
        EXPECT_NEAR(std::max(std::abs(clip[0]), std::abs(clip[1])), 1, 1e-3) << aside[0];
    }
    EXPECT_NEAR(apply(tile.projection, {0, 0, -400, 1})[2], 1, 1e-12);
    EXPECT_NEAR(apply(tile.projection, {0, 0, 0, 1})[2], -1, 1e-12);
    // Straight down from above: the matrices stay finite.
    tile.target = {100, 0, 300, 1};
    shadow->ComputeTileMatrices(tile);
    for (double v : tile.view)
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(ShadowTest, SettingsAndRefusedPrecisionChoices) {
    // Mesa has no register combiners: every choice that needs them is refused and changes nothing.
    ASSERT_FALSE(shadow->NVCombiners);
    ASSERT_TRUE(shadow->Hardware);
    struct Case {
        int mode;
        const char* message;
    };
    const Case refusals[] = {{0, "Requires GL_NV_register_combiners"},
                             {1, "Rrequires GL_NV_register_combiners"},
                             {3, "Rrequires GL_NV_register_combiners"}};
    for (const Case& c : refusals) {
        shadow->LastMessage.clear();
        shadow->SetDepthPrecision(c.mode);
        EXPECT_EQ(shadow->LastMessage, c.message) << c.mode;
        EXPECT_TRUE(shadow->Hardware) << c.mode;
        EXPECT_EQ(shadow->RampFormat, ShadowClass::dfRamp8) << c.mode;
    }
    EXPECT_THROW(shadow->SetDepthPrecision(4), EAssertionFailed);
    EXPECT_THROW(shadow->SetDepthPrecision(-1), EAssertionFailed);

    // The bias belongs to the current format and is scaled by that format's depth resolution.
    EXPECT_EQ(shadow->GetDepthBias(), 8);
    shadow->SetDepthBias(3);
    EXPECT_EQ(shadow->GetDepthBias(), 3);
    EXPECT_DOUBLE_EQ(shadow->PendingUnits, 3 * shadow->DepthScale[ShadowClass::dfHardware24]);
    EXPECT_TRUE(shadow->MapsDirty);
    shadow->LastMessage.clear();
    shadow->SetDepthPrecision(2);
    EXPECT_EQ(shadow->LastMessage, "") << "an 8-bit ramp needs no register combiners";
    EXPECT_EQ(shadow->GetDepthBias(), 2);
    EXPECT_DOUBLE_EQ(shadow->PendingUnits, 2 * shadow->DepthScale[ShadowClass::dfRamp8]);
    // The depth-texture formats count the bias in 16-bit steps of the light volume.
    EXPECT_DOUBLE_EQ(shadow->DepthScale[ShadowClass::dfRamp8] / shadow->DepthScale[ShadowClass::dfHardware24],
                     256);

    shadow->SetPolygonOffset(-3);
    EXPECT_EQ(shadow->PolygonOffsetFactor, 0);
    EXPECT_EQ(shadow->PendingFactor, 0);
    shadow->SetPolygonOffset(2.5);
    EXPECT_EQ(shadow->PendingFactor, 2.5);
    EXPECT_DOUBLE_EQ(shadow->PendingUnits, 2 * shadow->DepthScale[ShadowClass::dfRamp8]);

    shadow->PlaceLights(9);
    shadow->SetMaxMapSize(256);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(shadow->Tiles[size_t(i)].requestedSize, 256);
}

// Where the driver has register combiners every precision choice is taken.
TEST_F(ShadowTest, PrecisionChoicesWithRegisterCombiners) {
    ASSERT_TRUE(shadow->HardwareSupported);
    shadow->NVCombiners = true;
    struct Case {
        int mode;
        bool hardware;
        ShadowClass::DepthFormatType ramp;
    };
    const Case cases[] = {{0, false, ShadowClass::dfRamp8},
                          {1, false, ShadowClass::dfRamp16},
                          {3, true, ShadowClass::dfRamp16}};
    for (const Case& c : cases) {
        shadow->UseNVCombiners = false;
        shadow->LastMessage.clear();
        shadow->SetDepthPrecision(c.mode);
        EXPECT_EQ(shadow->LastMessage, "") << c.mode;
        EXPECT_TRUE(shadow->UseNVCombiners) << c.mode;
        EXPECT_EQ(shadow->Hardware, c.hardware) << c.mode;
        EXPECT_EQ(shadow->RampFormat, c.ramp) << c.mode;
    }
    EXPECT_EQ(shadow->HardwareFormat, ShadowClass::dfHardware24);
}

TEST_F(ShadowTest, SettingsFileGivesTheMapSizeAndTheBias) {
    {
        platform::TIniSettings settings;
        settings.WriteInteger("Display", "ShadowMaxMapSize", 512);
        settings.WriteString("Display", "ShadowBias", "5.5");
    }
    ShadowClass fromSettings(*view, {});
    EXPECT_EQ(fromSettings.MaxMapSize, 512);
    EXPECT_EQ(fromSettings.GetDepthBias(), 5.5);
    EXPECT_DOUBLE_EQ(fromSettings.PendingUnits, 5.5 * fromSettings.DepthScale[fromSettings.CurrentFormat()]);
}

// The camera pass clears to the view's background colour, channel by channel.
TEST_F(ShadowTest, TheCameraPassClearsToTheBackground) {
    view->SetBackgroundColour(0xC08040); // red 0x40, green 0x80, blue 0xC0
    view->Camera()->Eye = GLPointClass(0, 300, 0.1, 1);
    view->Camera()->ViewPoint = GLPointClass(0, 300, -100, 1); // level, high over the ground: no scene
    Paint();
    const Rgb c = At(W / 2, 5);
    EXPECT_NEAR(c.r, 0x40, 2);
    EXPECT_NEAR(c.g, 0x80, 2);
    EXPECT_NEAR(c.b, 0xC0, 2);
}

// Light and camera passes come in order: a scene pass straight after a light pass, or a ramp frame without
// its tiles placed, is an internal error.
TEST_F(ShadowTest, AScenePassRightAfterALightPassIsAnAssertion) {
    DisplaySwitches[_Shadows] = true;
    bool broken = false;
    int afterLight = -1; // a scene pass handed on straight after the light pass
    ShadowClass faulty(*view, [&](uint8_t kind, const double* p, int32_t, const double* m) {
        if (kind == 2 && broken) return; // skips the camera pass
        project->DrawShadowPass(*view, kind, p, m);
        if (kind == 1 && afterLight >= 0) project->DrawShadowPass(*view, uint8_t(afterLight), p, m);
    });
    state.shadow = &faulty;
    ASSERT_TRUE(view->MakeCurrent(true));
    broken = true;
    EXPECT_THROW(project->DrawFrame(*view, state), EAssertionFailed);
    broken = false;
    for (int kind : {0, 3, 4, 5, 6}) {
        afterLight = kind;
        try {
            project->DrawFrame(*view, state);
            ADD_FAILURE() << "no assertion for pass " << kind;
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.Message(),
                      "shadow pass " + std::to_string(kind) + " without a camera pass after the light");
        }
    }
    afterLight = -1;
    EXPECT_NO_THROW(project->DrawFrame(*view, state));
    EXPECT_EQ(project->shadowFrame, nullptr);
    EXPECT_EQ(CurrentRenderPass, 0);
    // The ramp path draws only over tiles placed for this frame.
    faulty.SetDepthPrecision(2);
    faulty.PlaceLights(0);
    EXPECT_NO_THROW(faulty.Render());
    EXPECT_THROW(faulty.Render(), EAssertionFailed);
}

// The unshadowed pass stands in for the whole frame: the ground and pole, large and still, wait in the
// occlusion queue and the water lies in the shoreline pass, and both must be drawn there as in a direct
// frame.
TEST_F(ShadowTest, TheUnshadowedPassDrawsTheOcclusionQueueAndTheWater) {
    if (!view->HasARBOcclusionQuery) GTEST_SKIP() << "no occlusion query";
    shadow->SetDepthPrecision(2);
    shadow->Enabled = false;
    project->occlusionTesting = true;
    project->occlusionMinModelSize = 1;
    // Far enough that the eye stands outside the model's sphere.
    view->Camera()->Eye = GLPointClass(0, 90, 30, 1);
    auto* sea = new ShorelineClass(project.get());
    sea->SetDefaultDrawStyle();
    for (auto [x, z] : {std::pair{-30.0f, -30.0f}, {-10.0f, -30.0f}, {-10.0f, -10.0f}, {-30.0f, -10.0f}})
        sea->AppendVertex(ZvPointType{x, 0.5f, z, 1}, false);
    sea->SetClosed(true);
    sea->SetUpdatesSuspended(false);
    project->shorelines->Add(sea);
    view->PBufferSupport = false;
    DisplaySwitches[_Shoreline] = true;
    for (bool shadowed : {false, true}) {
        SCOPED_TRACE(shadowed ? "unshadowed pass" : "direct frame");
        state.shadow = shadowed ? shadow.get() : nullptr;
        // Seen in the last frame, the ground would skip its test for twenty frames.
        static_cast<ModelInstanceClass*>(project->ModelInstances.at(1))->NextOcclusionTestFrame = 0;
        kinds.clear();
        Paint();
        EXPECT_EQ(kinds, shadowed ? std::vector<uint8_t>{0} : std::vector<uint8_t>{});
        EXPECT_EQ(project->occlusionQueueCount, 1) << "the ground waits for its test";
        EXPECT_GT(GroundAt(20, 20), 150) << "the white ground";
        const Rgb water = AtPoint(-20, 0.5, -20);
        EXPECT_GT(water.b, water.r + 20)
            << "the blue sea over the white ground: " << water.r << "," << water.g << "," << water.b;
    }
    ASSERT_TRUE(view->MakeCurrent(true));
    sea->FreeGLResources(*view);
}

} // namespace
