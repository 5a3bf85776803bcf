// The demo scene drawn by kavro-inspect render, through the same passes as the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/Bitmap.h"
#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"

namespace {

struct DemoRgb {
    int r, g, b;
};

// Row 0 is the top of the picture. The pixel word has red in bits 16 to 23, green in 8 to 15 and
// blue in 0 to 7.
DemoRgb PixelOf(const TBitmap& picture, int x, int y) {
    const uint32_t p = picture.ScanLine(y)[x];
    return DemoRgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

std::string Describe(DemoRgb c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// The default sky box's blue, grass, and grey roadway.
bool Sky(DemoRgb c) {
    // 120, 160, 200 passes: blue is above 150, more than 40 over red and no less than green.
    return c.b > 150 && c.b > c.r + 40 && c.b >= c.g;
}
bool Grass(DemoRgb c) {
    return c.g > c.r + 10 && c.g > c.b + 10;
}
bool Grey(DemoRgb c) {
    // Red and green, and green and blue, may differ by up to 15. The limits on red keep near-black
    // and near-white from passing as road.
    return std::abs(c.r - c.g) < 16 && std::abs(c.g - c.b) < 16 && c.r > 30 && c.r < 250;
}

} // namespace

// Each test unpacks the demo into its own folder, runs the render command on it and checks the
// picture file that comes out.
class DemoRender : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string package = std::string(KAVRO_TEST_DATA) + "/../../data/demo/KavroDemo.zip";
        const auto unzip = test_support::RunInspect("unzip " + package + " " + folder.Path());
        ASSERT_EQ(unzip.status, 0) << unzip.out;
        scene = folder.Path() + "/KavroDemo.rd";
    }
    // Renders 160 x 90 from the eye towards the point and reads the picture back.
    void Render(const std::string& eye, const std::string& at) {
        const std::string out = folder.Path() + "/frame.png";
        const auto r = test_support::RunInspect("render " + scene + " " + out + " --size 160x90 --eye " +
                                                eye + " --at " + at);
        // Comes before the status check, so that a machine without headless OpenGL skips the test
        // and does not fail it.
        if (r.out.find("no headless OpenGL") != std::string::npos) GTEST_SKIP() << r.out;
        ASSERT_EQ(r.status, 0) << r.out;
        picture.LoadFromFile(out);
        // The tests pick pixels up to x = 156 and y = 85, which is only meaningful at this size.
        ASSERT_EQ(picture.Width(), 160);
        ASSERT_EQ(picture.Height(), 90);
    }
    test_support::TempFolder folder;
    std::string scene;
    TBitmap picture;
};

TEST_F(DemoRender, FromTheOpeningEyeSkyIsAboveTheHorizonAndGroundAndRoadBelow) {
    // Where opening the scene puts the eye: on the east road, 2.1 m up, looking along it.
    Render("1275,102.1,1275", "1500,101,1275");
    for (int x : {5, 80, 155})
        EXPECT_TRUE(Sky(PixelOf(picture, x, 5))) << x << ": " << Describe(PixelOf(picture, x, 5));
    // Row 85 is close to the bottom edge, where the ground nearest to the eye appears.
    EXPECT_TRUE(Grey(PixelOf(picture, 80, 85))) << "the road ahead: " << Describe(PixelOf(picture, 80, 85));
    for (int x : {3, 156})
        EXPECT_TRUE(Grass(PixelOf(picture, x, 55))) << x << ": " << Describe(PixelOf(picture, x, 55));
}

TEST_F(DemoRender, FromAboveTheCrossingShowsTheIntersectionAmidTheGrass) {
    // The eye is 160 above its target and only 1 aside in z, so the view is almost straight down
    // without being exactly vertical. The crossing lands on the centre pixel (80, 45).
    Render("1500,260,1276", "1500,100,1275");
    EXPECT_TRUE(Grey(PixelOf(picture, 80, 45))) << "the crossing: " << Describe(PixelOf(picture, 80, 45));
    for (int x : {10, 150})
        for (int y : {10, 80})
            EXPECT_TRUE(Grass(PixelOf(picture, x, y)))
                << x << "," << y << ": " << Describe(PixelOf(picture, x, y));
}
