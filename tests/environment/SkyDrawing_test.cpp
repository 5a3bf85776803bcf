// The sky box, clouds, fog and twilight through the project's own frame, read back from a headless
// context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "foundation/helpers/DisplaySwitches.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "tests/environment/SkyTestSupport.h"
#include "tests/frames/FrameTestSupport.h"
#include "view/opengl/Texture.h"

namespace sky_test {
namespace {

using frame_test::Rgb;

bool Near(Rgb c, int r, int g, int b, int tolerance = 3) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

std::string Text(Rgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class SkyDrawing : public frame_test::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        if (IsSkipped()) return;
        savedX = GridSizeX;
        savedZ = GridSizeZ;
        CurrentProject = nullptr;
        project = std::make_unique<FolderProject>(folder.Path());
        CurrentProject = project.get();
        WriteSkySet(folder.Path(), "Box");
        project->sky = std::make_unique<SkyClass>(project.get());
        sky().textureName = "Box";
        DisplaySwitches[_Sky] = true;
        view->Camera()->MaxViewDistance = 500;
    }
    void TearDown() override {
        GridSizeX = savedX;
        GridSizeZ = savedZ;
        FrameTest::TearDown();
    }
    SkyClass& sky() { return *project->sky; }
    void Look(float ex, float ey, float ez, float ax, float ay, float az) {
        view->Camera()->Eye = GLPointClass(ex, ey, ez, 1);
        view->Camera()->ViewPoint = GLPointClass(ax, ay, az, 1);
    }
    void Twilight(double altitude) {
        project->positionSunAndMoon = true;
        project->SunAltitude = altitude;
        project->twilight = SkyClass::InTwilight(altitude);
        project->night = altitude < -2.5;
    }
    // One quad of the layer over (0, 0) to (1500, 1500), a cloud of one colour, the eye below it
    // looking up; the sky box off.
    void OneCloudOverhead(int32_t layer, uint32_t argb) {
        DisplaySwitches[_Sky] = false;
        GridSizeX = GridSizeZ = 21; // 20 cells: one quad of the layer per 1000 m
        (layer == 1 ? sky().density : sky().density2) = 0;
        (layer == 1 ? sky().heightPlusOrMinus : sky().heightPlusOrMinus2) = 0;
        (layer == 1 ? sky().randomness : sky().randomness2) = 0;
        (layer == 1 ? sky().lowerCloudTexture : sky().upperCloudTexture) = SolidTexture(argb);
        Look(750, 2, 750, 750, 100, 749);
        view->Camera()->MaxViewDistance = 2000;
        project->skyNeedsUpdate = true;
    }
    // A one-colour texture uploaded to the view.
    TextureClass* SolidTexture(uint32_t argb) {
        TBitmap picture;
        picture.SetSize(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                picture.SetPixel(x, y, argb);
        textures.push_back(TextureClass::CreateFromBitmap(nullptr, picture));
        TextureClass* t = textures.back().get();
        view->MakeCurrent(true);
        t->MarkUsed(*view);
        t->UploadPlain(*view);
        return t;
    }

    test_support::TempFolder folder;
    std::vector<std::unique_ptr<TextureClass>> textures;
    int32_t savedX = 0, savedZ = 0;
};

TEST_F(SkyDrawing, EachDirectionShowsItsFace) {
    struct Case {
        const char* name;
        float ax, ay, az;
        int r, g, b;
    };
    const Case cases[] = {
        {"-z back", 0, 2, -100, 0, 0, 255},    {"+z front", 0, 2, 100, 255, 0, 0},
        {"-x right", -100, 2, 0, 255, 255, 0}, {"+x left", 100, 2, 0, 0, 255, 0},
        {"up", 0, 100, -1, 255, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Look(30, 2, 40, 30 + c.ax, c.ay, 40 + c.az);
        Paint();
        EXPECT_TRUE(Near(Centre(), c.r, c.g, c.b)) << Text(Centre());
    }
}

TEST_F(SkyDrawing, TheDownFaceNeedsTheTransparentGroundSwitch) {
    Look(0, 2, 0, 0, -100, -1);
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre())) << Text(Centre());
    EXPECT_FALSE(sky().skyTextures[SkyClass::faceDown]);
    DisplaySwitches[_TransparentGround] = true;
    Paint();
    EXPECT_TRUE(Near(Centre(), 0, 255, 255)) << Text(Centre());
}

TEST_F(SkyDrawing, WithoutTheSkySwitchNoBoxIsDrawn) {
    DisplaySwitches[_Sky] = false;
    Look(0, 2, 0, 0, 2, -100);
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre())) << Text(Centre());
}

TEST_F(SkyDrawing, TwilightAndNightDarkenTheBox) {
    Look(0, 2, 0, 0, 2, -100);
    struct Case {
        double altitude;
        double shade;
    };
    for (const Case& c : {Case{0, 0.55}, Case{-4, 0.19}, Case{4, 0.91}, Case{-10, 0.1}, Case{10, 1}}) {
        SCOPED_TRACE(c.altitude);
        Twilight(c.altitude);
        Paint();
        EXPECT_TRUE(Near(Centre(), 0, 0, int(std::lround(255 * c.shade)))) << Text(Centre());
    }
}

TEST_F(SkyDrawing, TheBackgroundFadesFromDayToNightColourInTwilight) {
    DisplaySwitches[_Sky] = false;
    sky().colour = 0xC08040;      // red 64, green 128, blue 192
    sky().nightColour = 0x201008; // red 8, green 16, blue 32
    Look(0, 2, 0, 0, 2, -100);
    struct Case {
        double altitude;
        bool positioned;
        int r, g, b;
    };
    // f = (5 - a) / 10 of the way from the day to the night colour; at -5 and below the night.
    for (const Case& c : {Case{0, true, 36, 72, 112}, Case{4, true, 58, 117, 176}, Case{-5, true, 8, 16, 32},
                          Case{-20, true, 8, 16, 32}, Case{10, true, 0, 0, 0}, Case{0, false, 0, 0, 0}}) {
        SCOPED_TRACE(c.altitude);
        Twilight(c.altitude);
        project->positionSunAndMoon = c.positioned;
        Paint();
        EXPECT_TRUE(Near(Centre(), c.r, c.g, c.b)) << Text(Centre());
    }
}

TEST_F(SkyDrawing, FogCoversTheFarSceneInItsColour) {
    DisplaySwitches[_Sky] = false;
    sky().fogMode = 2;
    sky().fogStart = 30;
    sky().fogEnd = 300;
    sky().fogColour = 0x0000FF; // red
    // Distant instances wait for their occlusion test: these frames are about fog only.
    project->occlusionTesting = false;
    // A wall near the far plane (500 m), seen from afar and from close by.
    Place(frame_test::BoxModel(-150, -100, -431, 150, 100, -429, 0xFF0000), 0, 0, 0);
    auto wall = [&](float eyeZ) {
        Look(0, 0, eyeZ, 0, 0, eyeZ - 100);
        Paint();
        return Centre();
    };
    EXPECT_TRUE(frame_test::Bluish(wall(20))) << Text(wall(20));
    DisplaySwitches[_Fog] = true;
    EXPECT_TRUE(Near(wall(20), 255, 0, 0)) << Text(wall(20));
    EXPECT_TRUE(frame_test::Bluish(wall(-405))) << Text(wall(-405));
    // Halfway between start and end, half of each.
    const Rgb half = wall(-429 + 165);
    EXPECT_NEAR(half.r, 128, 8);
    // Exponential fog at this density leaves almost nothing of the wall either.
    sky().fogMode = 0;
    sky().fogDensity = 0.05;
    EXPECT_TRUE(Near(wall(20), 255, 0, 0)) << Text(wall(20));
    // At night the fog is a dark grey, whatever the sky's fog colour.
    sky().fogMode = 2;
    Twilight(-20);
    EXPECT_TRUE(Near(wall(20), 26, 26, 26)) << Text(wall(20));
}

TEST_F(SkyDrawing, CloudsAreDrawnOverheadWhenSwitchedOn) {
    OneCloudOverhead(1, 0xFFFFFFFF);
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre())) << Text(Centre());
    DisplaySwitches[_Clouds] = true;
    Paint();
    EXPECT_TRUE(Near(Centre(), 255, 255, 255)) << Text(Centre());
    // Beside the quad there is no cloud.
    Look(3000, 2, 3000, 3000, 100, 2999);
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre())) << Text(Centre());
}

TEST_F(SkyDrawing, TheUpperLayerShowsOnlyWithTwoLayers) {
    OneCloudOverhead(2, 0xFFFF0000);
    DisplaySwitches[_Clouds] = true;
    Paint();
    EXPECT_TRUE(frame_test::Black(Centre())) << Text(Centre());
    sky().twoCloudLayers = true;
    Paint();
    EXPECT_TRUE(Near(Centre(), 255, 0, 0)) << Text(Centre());
}

TEST_F(SkyDrawing, TwilightTintsTheCloudsWhenTheyAreRebuilt) {
    OneCloudOverhead(1, 0xFFFFFFFF);
    DisplaySwitches[_Clouds] = true;
    sky().nightColour = 0;
    sky().colour = 0;
    // The twilight clear marks the clouds for rebuilding in every twilight frame.
    Twilight(0);
    Paint();
    EXPECT_TRUE(Near(Centre(), 153, 153, 153)) << Text(Centre());
    Twilight(-20);
    project->skyNeedsUpdate = true;
    Paint();
    EXPECT_TRUE(Near(Centre(), 51, 51, 51)) << Text(Centre());
}

TEST_F(SkyDrawing, AnOffscreenFrameDrawsTheSkyBox) {
    Look(30, 2, 40, 30, 2, -60);
    view->RenderToBitmap(W, H, false);
    ASSERT_TRUE(view->OffscreenBitmap);
    const uint32_t p = view->OffscreenBitmap->Pixel(W / 2, H / 2);
    EXPECT_TRUE(Near({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}, 0, 0, 255));
}

// A scene's own sky pictures, read with the scene, exist nowhere on disk: letting the textures go (as
// "Reload Textures" and every off-screen frame do) must keep them.
TEST_F(SkyDrawing, TheScenesOwnSkyBoxOutlivesReleasedTextures) {
    sky().textureName = "NotOnDisk";
    const std::function<void()> releases[] = {[&] { project->ReleaseTextures(); },
                                              [&] { view->RenderToBitmap(W, H, false); }};
    for (const auto& release : releases) {
        for (int32_t i = SkyClass::faceFront; i <= SkyClass::faceUp; ++i) {
            TBitmap picture;
            picture.SetSize(4, 4);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    picture.SetPixel(x, y, 0xFF20C040);
            sky().skyTextures[size_t(i)] = TextureClass::CreateFromBitmap(&sky(), picture);
        }
        Look(30, 2, 40, 30, 2, -60);
        Paint();
        ASSERT_TRUE(Near(Centre(), 0x20, 0xC0, 0x40)) << Text(Centre());
        release();
        Paint();
        EXPECT_TRUE(Near(Centre(), 0x20, 0xC0, 0x40)) << Text(Centre());
        EXPECT_TRUE(sky().skyTextures[SkyClass::faceBack]);
    }
}

// Each face's picture in four quadrants of colours of its own (red tells the face, green the quadrant),
// so a read-back tells which face and which corner of its picture stands where on the screen.
enum Quadrant { TL, TR, BL, BR };
void WriteQuadrantPicture(const std::string& path, int face) {
    TBitmap picture;
    picture.SetSize(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const int q = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
            picture.SetPixel(
                x, y, 0xFF000000u | uint32_t(40 * (face + 1)) << 16 | uint32_t(60 * (q + 1)) << 8 | 100u);
        }
    std::ofstream(path, std::ios::binary) << picture.SaveToBytes(".bmp");
}

struct Seen {
    int face; // SkyClass face number
    int quadrant;
    bool operator==(const Seen&) const = default;
};

TEST_F(SkyDrawing, EachFaceStandsUprightAndTurnedAsItsPlaceSays) {
    const char* suffixes[] = {"FT", "LF", "BK", "RT", "UP", "DN"};
    for (int f = 0; f < 6; ++f)
        WriteQuadrantPicture(folder.Path() + "/Textures/Sky/Quad" + suffixes[f] + ".bmp", f);
    sky().textureName = "Quad";
    DisplaySwitches[_TransparentGround] = true;
    const auto seenAt = [&](int x, int y) {
        const Rgb c = At(x, y);
        return Seen{int(std::lround(c.r / 40.0)), int(std::lround(c.g / 60.0)) - 1};
    };
    struct Case {
        const char* name;
        float ax, ay, az;
        // The screen's upper left, upper right, lower left and lower right.
        Seen expected[4];
    };
    using S = SkyClass;
    // Seen from inside, the box's quads put a picture's left column (texture s = 0) on the viewer's
    // right on every side face and on the down face; the up face shows its picture's top towards the
    // back face.
    const Case cases[] = {
        {"+z front",
         0,
         2,
         100,
         {{S::faceFront, TR}, {S::faceFront, TL}, {S::faceFront, BR}, {S::faceFront, BL}}},
        {"-z back", 0, 2, -100, {{S::faceBack, TR}, {S::faceBack, TL}, {S::faceBack, BR}, {S::faceBack, BL}}},
        {"+x left", 100, 2, 0, {{S::faceLeft, TR}, {S::faceLeft, TL}, {S::faceLeft, BR}, {S::faceLeft, BL}}},
        {"-x right",
         -100,
         2,
         0,
         {{S::faceRight, TR}, {S::faceRight, TL}, {S::faceRight, BR}, {S::faceRight, BL}}},
        // Looking up with the screen's top towards +z, down with it towards -z.
        {"up", 0, 100, -1, {{S::faceUp, BL}, {S::faceUp, BR}, {S::faceUp, TL}, {S::faceUp, TR}}},
        {"down", 0, -100, -1, {{S::faceDown, TR}, {S::faceDown, TL}, {S::faceDown, BR}, {S::faceDown, BL}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Look(30, 2, 40, 30 + c.ax, c.ay, 40 + c.az);
        Paint();
        const Seen seen[4] = {seenAt(W / 4, H / 4), seenAt(3 * W / 4, H / 4), seenAt(W / 4, 3 * H / 4),
                              seenAt(3 * W / 4, 3 * H / 4)};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(seen[i], c.expected[i])
                << "screen corner " << i << ": face " << seen[i].face << " quadrant " << seen[i].quadrant;
    }
}

} // namespace
} // namespace sky_test
