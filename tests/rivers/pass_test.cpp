// Rivers and backdrops in the project's frame: the visibility pass builds pending river chunks, the
// terrain pass draws the water over the hidden ground, the scenery pass the panels, and the frame update
// scrolls them.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <functional>
#include <memory>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "scenery/SceneryCurves.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPolygon.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/support/FlatLitView.h"
#include "view/controls/ZvProgressState.h"

using namespace road_test;

namespace {

// Draws a small project with one river, and in one test a backdrop, into a headless view and
// judges the frame by single pixels. The fixture reads and generates the scene, then drops the
// river's chunks and raises riversNeedMaking, so the first DrawScene has to build them again. Each
// surface has its own plain colour, which tells water, ground, backdrop and background apart. The
// tests then change display switches, draw again and compare. They depend on global switches,
// which are set up and cleared around each test.
constexpr int W = 100, H = 100;

class RiverPass : public RoadTest {
protected:
    void SetUp() override {
        RoadTest::SetUp();
        // A skip here still runs TearDown, which is why that checks whether there is a view.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = test_support::MakeFlatLitView(W, H);
        red = test_support::SolidTexture(0xFFFF0000);
        green = test_support::SolidTexture(0xFF00B000);
        yellow = test_support::SolidTexture(0xFFFFFF00);
        for (DisplayType on : {_Road, _Backdrops})
            DisplaySwitches[on] = true;
        // Flat ground at 0, 200 m square, a river 20 m wide along z 100 from x 20 to 180.
        std::string text =
            SceneText(SceneSpec{{}, {}, TerrainText(26, 26, 8, 8, [](double, double) { return 0.0; })});
        text.insert(
            text.rfind("end ProjectClass"),
            "  river.size = 1\n  river = RiverClass\n    turningPoint.size = 2\n"
            "    turningPoint[1] = TurningPointTCTClass\n      p_point[1] = 20\n      p_point[2] = 100\n"
            "    end TurningPointTCTClass\n    turningPoint[2] = TurningPointTCTClass\n"
            "      p_point[1] = 180\n      p_point[2] = 100\n    end TurningPointTCTClass\n"
            "    width = 20\n  end RiverClass\n");
        ProjectClass& p = Read(text);
        // Cells and their triangles are walked from 1, and the triangles form a linked list. They
        // get the green before Generate cuts the river into them.
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                for (PolygonClass* t = p.terrain->Cell(i, j)->baseTriangles; t; t = t->next)
                    t->texture = green.get();
        river = p.rivers->Items(1);
        river->texture = red.get();
        TZvProgressRecorder progress;
        p.Generate(_gfModels | _gfGround | _gfDisplay, &progress);
        // The visibility pass is to build the chunks again.
        river->chunks.resize(1);
        p.riversNeedMaking = true;
    }
    void TearDown() override {
        DisplaySwitches = {};
        if (view) {
            // The context is let go before the view is destroyed, and both before the base class
            // clears up.
            view->MakeCurrent(false);
            view.reset();
        }
        RoadTest::TearDown();
    }
    std::vector<uint32_t> Draw(const std::function<void()>& look) {
        EXPECT_TRUE(view->MakeCurrent(true));
        // The textures are uploaded with the view's context current, before the scene that uses
        // them is drawn.
        red->UploadCompressed(*view);
        green->UploadCompressed(*view);
        test_support::DrawOrthographic(*view, W, H, 1, 1, look, [&] { project->DrawScene(*view, {}); });
        return view->Surface()->ReadPixels(0, 0, W, H);
    }
    std::vector<uint32_t> FromAbove() {
        // With negative z as the up direction, x runs to the right and z down the rows, as Above
        // expects.
        return Draw([] { gluLookAt(100, 500, 100, 100, 0, 100, 0, 0, -1); });
    }
    // The pixel over plan point (x, z) seen from above (100, 100).
    static uint32_t Above(const std::vector<uint32_t>& all, double x, double z) {
        // One pixel covers one metre and (100, 100) is the middle: plan point (100, 125) is column
        // 50, row 75.
        return all[size_t(z - 100 + H / 2) * W + size_t(x - 100 + W / 2)] & 0xFFFFFF;
    }
    // The ground's green, as its compressed texture gives it back.
    static bool Green(uint32_t c) { return (c >> 16) < 40 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 40; }
    // Adds a yellow backdrop 80 m long at z 60 and builds it. The project takes ownership, so the
    // reference returned is good as long as the project keeps the backdrop.
    BackdropClass& AddBackdrop() {
        auto b = std::make_unique<BackdropClass>(project.get());
        b->AppendVertex(ZvPointType{60, 0, 60, 1}, false);
        b->AppendVertex(ZvPointType{140, 0, 60, 1}, false);
        b->SetUpdatesSuspended(false);
        b->drawingTexture = nullptr;
        b->sourceTexture = yellow.get();
        // Movement must be set before BuildBackdrops, which then gives the backdrop its own copy
        // of the texture.
        b->textureMovement = true;
        BackdropClass& backdrop = *b;
        project->backdrops->Add(b.release());
        project->BuildBackdrops();
        return backdrop;
    }
    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
    std::unique_ptr<TextureClass> red, green, yellow;
    RiverClass* river = nullptr;
};

TEST_F(RiverPass, TheWaterIsDrawnWithRoadsOnAndTheGroundWithout) {
    std::vector<uint32_t> above = FromAbove();
    EXPECT_FALSE(project->riversNeedMaking);
    EXPECT_GE(river->ChunkCount(), 1);
    EXPECT_EQ(Above(above, 100, 100), 0xFF0000u) << "water on the river";
    // The river is 20 m wide round z 100, so z 96 is inside it and z 125 is 15 m beyond its edge.
    EXPECT_EQ(Above(above, 100, 96), 0xFF0000u);
    EXPECT_TRUE(Green(Above(above, 100, 125))) << "ground beside it";
    // The road switch governs both the water and the hiding of the ground under it, so turning it
    // off must leave no hole.
    DisplaySwitches[_Road] = false;
    above = FromAbove();
    EXPECT_TRUE(Green(Above(above, 100, 100))) << "without roads the ground is whole and no water";
}

TEST_F(RiverPass, BackdropsStandInTheSceneryPassAndScrollWithTheEnvironment) {
    BackdropClass& b = AddBackdrop();
    ASSERT_GE(b.PanelCount(), 1);
    // The moving texture is a copy of the chosen one, kept by the project.
    ASSERT_NE(b.drawingTexture, yellow.get());
    EXPECT_EQ(b.drawingTexture, project->sceneryTextures.back().get());
    // Looking level at height 10 puts the middle of the picture halfway up a panel of the default
    // height of 20.
    auto look = [] { gluLookAt(100, 10, -100, 100, 10, 60, 0, 1, 0); };
    std::vector<uint32_t> side = Draw(look);
    const uint32_t middle = side[size_t(H / 2) * W + W / 2] & 0xFFFFFF;
    EXPECT_EQ(middle, 0xFFFF00u);
    DisplaySwitches[_Backdrops] = false;
    side = Draw(look);
    EXPECT_EQ(side[size_t(H / 2) * W + W / 2] & 0xFFFFFF, 0x0000FFu);
    DisplaySwitches[_Backdrops] = true;
    // The backdrops are switched on again, so it is this backdrop's own flag for the current view
    // set that hides it.
    b.DisplayedIn[size_t(CurrentViewSet)] = false;
    side = Draw(look);
    EXPECT_EQ(side[size_t(H / 2) * W + W / 2] & 0xFFFFFF, 0x0000FFu);

    project->UpdateFrame(false, true, *view, 0.5);
    const double offset = b.panels[1]->textureOffset;
    EXPECT_GT(offset, 0) << "moved, and kept within one repeat";
    EXPECT_LT(offset, 1);
    // The second argument allows the movement: with false the same time leaves the offset exactly
    // as it was.
    project->UpdateFrame(false, false, *view, 0.5);
    EXPECT_EQ(b.panels[1]->textureOffset, offset);
}

} // namespace
