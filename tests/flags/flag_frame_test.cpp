// Flags drawn by the project's own frame: the scenery pass picks them and hands them the environment's
// movement.
#include <gtest/gtest.h>

#include "scenery/ClothFlagClass.h"
#include "scenery/SceneryObjects.h"
#include "tests/flags/FlagTestSupport.h"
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

namespace flag_frames {

FlagInstanceClass& PlaceFlag(ProjectClass& project, TextureClass* texture) {
    auto* flag = new FlagInstanceClass(&project);
    flag->Texture = texture;
    flag->poleHeight = 3;
    flag->SetFlagHeight(3);
    flag->rebuild = true;
    flag->Position = {-1, -1.5f, 0, 1};
    flag->UpdateBounds();
    project.FlagInstances.push_back(flag);
    return *flag;
}

class FlagFrameTest : public FrameTest {
protected:
    int Count(bool (*kind)(Rgb)) const {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                n += kind(At(x, y));
        return n;
    }
};

} // namespace flag_frames

using namespace flag_frames;

// Nothing had the flag's picture uploaded before the flag came into view: it shows in that very frame.
TEST_F(FlagFrameTest, AFlagShowsItsPictureInTheFrameItFirstComesIntoView) {
    auto red = test_support::SolidTexture(0xFFFF0000);
    ASSERT_FALSE(red->IsUsedIn(*view));
    PlaceFlag(*project, red.get());
    Paint();
    EXPECT_GT(Count(Reddish), 100);
    EXPECT_TRUE(red->IsUploadedTo(*view));
}

// A flag left without a texture name (here: its texture taken away after it got its width) is drawn
// plain, whatever texture name 0 holds from earlier drawing.
TEST_F(FlagFrameTest, AFlagWithoutATextureNameIsDrawnPlainNotWithNameZero) {
    ASSERT_TRUE(view->MakeCurrent(true));
    const uint8_t red[4] = {255, 0, 0, 255};
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
    auto picture = flag_test::SizedTexture(2, 1);
    PlaceFlag(*project, picture.get()).Texture = nullptr;
    Paint();
    EXPECT_EQ(Count(Reddish), 0);
    EXPECT_GT(Count([](Rgb c) { return c.r > 100 && c.g > 100 && c.b > 100; }), 100)
        << "the flag shows, plain";
}

// A line pole is drawn unlit in white, whatever colour earlier drawing left current.
TEST_F(FlagFrameTest, ALinePoleIsWhiteWhateverColourWasLeftCurrent) {
    auto blue = test_support::SolidTexture(0xFF0000FF);
    FlagInstanceClass& flag = PlaceFlag(*project, blue.get());
    flag.poleType = 1;
    ASSERT_TRUE(view->MakeCurrent(true));
    glColor3f(1, 0, 0);
    Paint();
    EXPECT_EQ(Count(Reddish), 0);
    EXPECT_GT(Count([](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; }), 5) << "the pole shows";
}
