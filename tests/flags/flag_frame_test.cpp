// Flags drawn by the project's own frame: the scenery pass picks them and hands them the environment's
// movement.
#include <gtest/gtest.h>

#include "scenery/ClothFlagClass.h"
#include "scenery/SceneryObjects.h"
#include "tests/frames/FrameTestSupport.h"
#include "tests/support/FlatLitView.h"

using namespace frame_test;

TEST_F(FrameTest, TheSceneryPassDrawsEachShownFlagUnderItsOwnPickName) {
    ASSERT_TRUE(view->MakeCurrent(true));
    auto red = test_support::SolidTexture(0xFFFF0000);
    red->UploadPlain(*view);
    auto* waving = new FlagInstanceClass(project.get());
    auto* away = new FlagInstanceClass(project.get());
    for (FlagInstanceClass* flag : {waving, away}) {
        flag->Texture = red.get();
        flag->poleHeight = 3;
        flag->SetFlagHeight(3);
        flag->rebuild = true;
        flag->Position = {-1, -1.5f, 0, 1};
        flag->UpdateBounds();
        project->FlagInstances.push_back(flag);
    }
    away->Position.x = 1000;
    away->UpdateBounds();
    away->SetSelectNumber(77);
    Paint();
    int red_pixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            red_pixels += Reddish(At(x, y));
    EXPECT_GT(red_pixels, 100) << "the flag shows";
    EXPECT_GE(waving->SelectNumber, project->pickNameBase);
    EXPECT_EQ(away->SelectNumber, 0) << "a flag out of sight answers no pick";

    // In cloth mode the flag steps only while the environment moves.
    waving->cloth = true;
    Paint();
    ASSERT_TRUE(waving->clothFlag);
    ClothFlagClass& cloth = *waving->clothFlag;
    const double y = cloth.Position(cloth.Particle(10, 10))[1];
    cloth.nextStepTime = 0;
    Paint();
    EXPECT_EQ(cloth.Position(cloth.Particle(10, 10))[1], y);
    state.environmentOn = true;
    cloth.nextStepTime = 0;
    Paint();
    EXPECT_NE(cloth.Position(cloth.Particle(10, 10))[1], y);
}
