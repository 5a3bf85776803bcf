// The overlays read back from frames the form renders: the pointing line, the compass, the position map
// and the logo.
#include "tests/overlays/OverlayTestSupport.h"

#include <QLabel>

#include <functional>
#include <sstream>

#include "models/instances/ModelInstance.h"
#include "platform/Bitmap.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"
#include "tests/frames/FrameTestSupport.h"

using namespace overlay_test;
using B = TActiveFormX::ModeButtonType;

namespace {

struct Rgb {
    int r, g, b;
};

class OverlayPixelTest : public OverlayTest {
protected:
    static constexpr int W = 320, H = 240;

    void TearDown() override {
        for (DisplayType d : {_Compass, _PositionMap, _RotatePositionMap, _Cockpit})
            DisplaySwitches[d] = false;
        OverlayTest::TearDown();
    }
    void Render() {
        form->View()->RenderToBitmap(W, H, false);
        ASSERT_NE(form->View()->OffscreenBitmap, nullptr);
        ASSERT_EQ(form->View()->OffscreenBitmap->Width(), W);
    }
    // Column x, row y from the top.
    Rgb At(int x, int y) const {
        const uint32_t p = form->View()->OffscreenBitmap->Pixel(x, y);
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    int Count(const std::function<bool(Rgb)>& match, int x0 = 0, int y0 = 0, int x1 = W, int y1 = H) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += match(At(x, y)) ? 1 : 0;
        return n;
    }
    // Any pixel within two of (x, y from the bottom) matching.
    bool Near(int x, int fromBottom, const std::function<bool(Rgb)>& match) const {
        const int y = H - fromBottom;
        return Count(match, x - 2, y - 2, x + 3, y + 3) > 0;
    }
    static bool Cyan(Rgb c) { return c.r < 60 && c.g > 180 && c.b > 180; }
    static bool Orange(Rgb c) { return c.r > 150 && c.g > 50 && c.g < 170 && c.b < 90 && c.r > c.g + 40; }
    static bool Red(Rgb c) { return c.r > 150 && c.g < 80 && c.b < 80; }
    static bool White(Rgb c) { return c.r > 230 && c.g > 230 && c.b > 230; }
    static bool Magenta(Rgb c) { return c.r > 180 && c.g < 80 && c.b > 180; }
    static bool Green(Rgb c) { return c.g > 150 && c.r < 80 && c.b < 80; }
    static bool Blue(Rgb c) { return c.b > 150 && c.r < 80 && c.g < 80; }
    static bool Yellow(Rgb c) { return c.r > 150 && c.g > 150 && c.b < 80; }

    void Look(input_test::Point eye, input_test::Point viewPoint) {
        Place(B::ButtonLook, mLook, eye, viewPoint);
        form->View()->HeadTurn = 0;
        form->View()->HeadTilt = 0;
    }
};

TEST_F(OverlayPixelTest, ThePointedInstanceGetsALineToTheViewPointAndItsLabel) {
    auto model = frame_test::BoxModel(-1, -1, -1, 1, 1, 1, 0x0000FF);
    auto* box = new ModelInstanceClass(CurrentProject);
    box->Model = model.get();
    box->Position = {130, float(ground + 10), 70, 1};
    box->Description = "Pointed Box";
    box->UpdateBounds();
    CurrentProject->ModelInstances.push_back(box);
    Look({100, ground + 10, 60}, {110, ground + 10, 60});

    Render();
    EXPECT_EQ(Count(Cyan), 0);
    form->PointedInstance = box;
    Render();
    EXPECT_GT(Count(Cyan), 20);
    // The line runs right of the middle, towards the box, which stands at +z.
    EXPECT_GT(Count(Cyan, W / 2 + 4, 0, W, H), 10);
    EXPECT_EQ(Count(Cyan, 0, 0, W / 2 - 4, H), 0);

    form->PaintView();
    QLabel* label = form->PanelPointToText();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->text().toStdString(), "    " + box->GetDescription() + "    ");
    const QWidget* holder = label->parentWidget();
    EXPECT_EQ(label->geometry().right(), holder->width() - 1);
    EXPECT_EQ(label->geometry().bottom(), holder->height() - 1);

    form->PointedInstance = nullptr;
    form->PaintView();
    EXPECT_FALSE(label->isVisible());
}

TEST_F(OverlayPixelTest, TheCompassShowsItsLettersAroundTheEyeOnlyWhenSwitchedOn) {
    ASSERT_NE(form->View()->Fonts.ListBase3D, 0u);
    Look({100, ground + 10, 60}, {100, ground + 10, 50});
    Render();
    EXPECT_EQ(Count(Orange), 0);
    DisplaySwitches[_Compass] = true;
    Render();
    // The north letter stands ahead, just above the line of sight.
    EXPECT_GT(Count(Orange, W / 2 - 40, 0, W / 2 + 40, H / 2), 20);
    EXPECT_EQ(Count(Orange, 0, H / 2 + 10, W, H), 0);
    DisplaySwitches[_Compass] = false;
}

// A flat 100 x 100 grid 100 m apart: its map spans 100 pixels, one pixel a hundred metres. With a corner
// height, the north-west 20 x 20 points (x and z below 2000 m) stand at it. Other grids: n x n points
// spacing apart.
std::string WideGround(int cornerHeight = 1000, int n = 100, int spacing = 100) {
    std::ostringstream s;
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n  terrain = TerrainClass\n"
      << "    gridDeltaX = " << spacing << "\n    gridDeltaZ = " << spacing << "\n    GridSizeX = " << n
      << "\n    GridSizeZ = " << n << "\n    viewDistance = 2000\n";
    for (int i = 1; i <= n; ++i) {
        s << "    vertexGrid.point[" << i << "] = <";
        for (int j = 0; j < n; ++j)
            s << (j ? ", " : "") << (i <= 20 && j < 20 ? cornerHeight : 1000);
        s << ">\n";
    }
    s << "  end TerrainClass\nend ProjectClass\n";
    return s.str();
}

TEST_F(OverlayPixelTest, ThePositionMapMarksTheEyeAndTurnsWithTheViewWhenAsked) {
    const std::string scene = env.Root() + "/wide.rd";
    control_test::WriteFile(scene, WideGround());
    form->OpenScene(scene);
    ASSERT_NE(CurrentProject, nullptr);
    ASSERT_EQ(GridSizeX, 100);
    const double g = TerrainHeightAtSearchingNeighbours(3000, 7000);
    // Looking north: an unturned map has the eye at 10 + x / 100 across and 10 + (10000 - z) / 100 up.
    Look({3000, g + 10, 7000}, {3000, g + 10, 6990});
    Render();
    EXPECT_FALSE(Near(40, 40, Red));
    DisplaySwitches[_PositionMap] = true;
    Render();
    EXPECT_TRUE(Near(40, 40, Red));
    // The map's own picture (one height colour) fills the rest of its square.
    const TBitmap& picture = form->MiniPlan().ControlSurface();
    ASSERT_GT(picture.Width(), 0);
    const uint32_t p = picture.Pixel(picture.Width() - 4, 4);
    const Rgb inside = At(100, H - 100);
    EXPECT_NEAR(inside.r, int((p >> 16) & 0xFF), 12);
    EXPECT_NEAR(inside.g, int((p >> 8) & 0xFF), 12);
    EXPECT_NEAR(inside.b, int(p & 0xFF), 12);

    // Looking east the turning map puts the eye a quarter turn round its middle (60, 60).
    Look({3000, g + 10, 7000}, {3010, g + 10, 7000});
    Render();
    EXPECT_TRUE(Near(40, 40, Red)) << "unturned while the switch is off";
    DisplaySwitches[_RotatePositionMap] = true;
    Render();
    EXPECT_TRUE(Near(80, 40, Red));
    EXPECT_FALSE(Near(40, 40, Red));
}

// Grids under 100 points a side, as the demo's 51 x 51 at 50 m: the map is 25.5 pixels across at 100 m a
// pixel, and the eye's cross stands where the eye stands on it.
TEST_F(OverlayPixelTest, ThePositionMapOfASmallGridMarksTheEyeOnIt) {
    const std::string scene = env.Root() + "/small.rd";
    control_test::WriteFile(scene, WideGround(1000, 51, 50));
    form->OpenScene(scene);
    ASSERT_NE(CurrentProject, nullptr);
    ASSERT_EQ(GridSizeX, 51);
    DisplaySwitches[_PositionMap] = true;
    // The map's square runs from 10 to 35.5 pixels across and up.
    const struct {
        double x, z;
        int across, up;
    } cases[] = {{1275, 1275, 23, 23}, {510, 2040, 15, 15}, {2040, 510, 30, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        const double g = TerrainHeightAtSearchingNeighbours(c.x, c.z);
        Look({c.x, g + 10, c.z}, {c.x, g + 10, c.z - 10});
        Render();
        EXPECT_TRUE(Near(c.across, c.up, Red));
    }
}

TEST_F(OverlayPixelTest, ThePositionMapShowsNorthUpAndWestLeftOrTheViewAhead) {
    const std::string scene = env.Root() + "/corner.rd";
    // Heights are stored in tenths of a metre: 600 m is in the blue band, the rest (100 m) in the green.
    control_test::WriteFile(scene, WideGround(6000));
    form->OpenScene(scene);
    ASSERT_NE(CurrentProject, nullptr);
    const double g = TerrainHeightAtSearchingNeighbours(5000, 5000);
    DisplaySwitches[_PositionMap] = true;
    // The map's square: 10 to 110 pixels across and up; sample points 8 pixels in from its corners.
    struct Corner {
        const char* name;
        int x, y;
    } const corners[] = {{"top left", 18, H - 102}, {"top right", 102, H - 102},
                         {"bottom left", 18, H - 18}, {"bottom right", 102, H - 18}};
    const struct {
        const char* name;
        input_test::Point ahead;
        bool rotate;
        int blueCorner;
    } cases[] = {
        {"unturned", {0, 0, -10}, false, 0},
        {"unturned, looking east", {10, 0, 0}, false, 0},
        {"turned, looking north", {0, 0, -10}, true, 0},
        {"turned, looking east", {10, 0, 0}, true, 2},
        {"turned, looking south", {0, 0, 10}, true, 3},
        {"turned, looking west", {-10, 0, 0}, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DisplaySwitches[_RotatePositionMap] = c.rotate;
        Look({5000, g + 10, 5000}, {5000 + c.ahead.x, g + 10, 5000 + c.ahead.z});
        Render();
        for (int k = 0; k < 4; ++k) {
            const Rgb p = At(corners[k].x, corners[k].y);
            EXPECT_EQ(Blue(p), k == c.blueCorner) << corners[k].name << ": " << p.r << ", " << p.g << ", " << p.b;
            if (k != c.blueCorner) {
                EXPECT_NEAR(p.g, 0x93, 12) << corners[k].name;
            }
        }
    }
}

TEST_F(OverlayPixelTest, ThePositionMapAndTheLogoStandOverTheCockpit) {
    const std::string scene = env.Root() + "/wide.rd";
    control_test::WriteFile(scene, WideGround());
    form->OpenScene(scene);
    ASSERT_NE(CurrentProject, nullptr);
    const double g = TerrainHeightAtSearchingNeighbours(5000, 5000);
    input_test::CockpitPictures pictures(0xFFFF0000u, 0xFFFF0000u);
    Look({5000, g + 10, 5000}, {5000, g + 10, 4990});
    form->SetDown(B::ButtonFly, true);
    CurrentProject->creditString = "LOGO";
    DisplaySwitches[_Cockpit] = true;
    DisplaySwitches[_PositionMap] = true;
    Render();
    DisplaySwitches[_Cockpit] = false;
    CurrentProject->creditString.clear();
    EXPECT_TRUE(Red(At(W / 2, H / 2))) << "the cockpit covers the scene";
    // The map's green (100 m) ground, away from its eye marker and view lines.
    const Rgb map = At(25, H - 95);
    EXPECT_NEAR(map.g, 0x93, 12) << map.r << ", " << map.g << ", " << map.b;
    EXPECT_GT(Count(White, W / 2, 0, W, 40), 10) << "the logo text";
    form->SetDown(B::ButtonLook, true);
}

TEST_F(OverlayPixelTest, TheLogoTextStandsInTheTopRightCorner) {
    Look({100, ground + 10, 60}, {110, ground + 10, 60});
    CurrentProject->creditString = "   ";
    Render();
    const int blank = Count(White, W / 2, 0, W, 40);
    CurrentProject->creditString = "  LOGO  ";
    Render();
    EXPECT_GT(Count(White, W / 2, 0, W, 40), blank + 10);
    EXPECT_EQ(Count(White, 0, 0, W / 2, 40), Count(White, 0, 0, W / 2, 40));
    // Right-aligned four pixels in: the last columns stay clear.
    EXPECT_EQ(Count(White, W - 3, 0, W, 40), 0);
}

TEST_F(OverlayPixelTest, TheLogoPictureFillsTheTopRightQuarterTheRightWayUp) {
    Look({100, ground + 10, 60}, {110, ground + 10, 60});
    // 64 x 32 in four colours: red, green above; blue, yellow below.
    TBitmap picture;
    picture.SetSize(64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.SetPixel(x, y, y < 16 ? (x < 32 ? 0xFFFF0000u : 0xFF00FF00u) : (x < 32 ? 0xFF0000FFu : 0xFFFFFF00u));
    CurrentProject->creditTexture = std::make_unique<TextureClass>(nullptr);
    CurrentProject->creditTexture->SetBitmap(picture);
    Render();
    // From x = 240 to 316 and y = 4 to 4 + 32 / 64 x 76 = 42.
    EXPECT_TRUE(Red(At(259, 13)));
    EXPECT_TRUE(Green(At(297, 13)));
    EXPECT_TRUE(Blue(At(259, 32)));
    EXPECT_TRUE(Yellow(At(297, 32)));
    for (int y : {2, 45})
        EXPECT_EQ(Count([](Rgb c) { return Red(c) || Green(c) || Blue(c) || Yellow(c); }, 240, y, 316, y + 1), 0)
            << y;
    EXPECT_EQ(Count(Green, 317, 0, W, 42), 0);
    EXPECT_EQ(Count(Red, 200, 0, 238, 42), 0);
    CurrentProject->creditTexture.reset();
}

TEST_F(OverlayPixelTest, TheDistanceLineRisesAboveTheHigherObjectBetweenTheTwo) {
    auto model = frame_test::BoxModel(-1, -1, -1, 1, 1, 1, 0x0000FF);
    auto add = [&](float z) {
        auto* box = new ModelInstanceClass(CurrentProject);
        box->Model = model.get();
        box->Position = {140, float(ground + 3), z, 1};
        box->UpdateBounds();
        CurrentProject->ModelInstances.push_back(box);
        return box;
    };
    ModelInstanceClass* a = add(52);
    ModelInstanceClass* b = add(68);
    Look({100, ground + 3, 60}, {110, ground + 3, 60});
    form->DistanceFirst = a;
    form->DistanceSecond = b;
    form->DistanceStep = 2;
    Render();
    EXPECT_EQ(Count(Magenta), 0) << "no line before both are chosen";
    form->DistanceStep = 3;
    Render();
    // Left, top and right of the line: the top runs above the middle, across it.
    EXPECT_GT(Count(Magenta, 0, 0, W / 2 - 20, H), 5);
    EXPECT_GT(Count(Magenta, W / 2 + 20, 0, W, H), 5);
    EXPECT_GT(Count(Magenta, W / 2 - 5, 0, W / 2 + 5, H / 2), 3);
    EXPECT_EQ(Count(Magenta, W / 2 - 5, H / 2 + 5, W / 2 + 5, H), 0);
}

} // namespace
