// The frame's passes drawn for real on a headless context and read back.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

#include "FrameTestSupport.h"
#include "foundation/objectmodel/Visible.h"
#include "platform/Bitmap.h"
#include "project/ProjectSnapshot.h"
#include "scenery/SceneryObjects.h"
#include "scenery/ShorelineClass.h"
#include "traffic/CarInstanceClass.h"

using namespace frame_test;

namespace {

// Paints small scenes of boxes, cars, stars and water, and checks both the pixels read back and
// what the frame leaves in the project, such as pick names, the occlusion queue and the collected
// transparent triangles. Most tests place models, paint, change a switch, a position or the eye,
// and paint again, so later checks depend on the frames before them. The light test calls the
// light setup directly, and the last test goes through the snapshot renderer with a camera and
// bitmap of its own. Model colours carry red in the lowest byte.
constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

} // namespace

TEST_F(FrameTest, APlacedModelIsDrawnWithTheFirstPickNameAndHiddenBySwitchOrFrustum) {
    ModelInstanceClass& box = Place(BoxModel(-2, -2, -2, 2, 2, 2, kRed), 0, 0, 0);
    Paint();
    EXPECT_TRUE(Reddish(Centre())) << Centre().r << "," << Centre().g << "," << Centre().b;
    EXPECT_TRUE(Black(At(5, 5))) << "the view's background beside it";
    EXPECT_EQ(box.SelectNumber, project->pickNameBase);
    // One name was handed out, so the next free one is a single step above the base.
    EXPECT_EQ(project->nextPickName, project->pickNameBase + 1);

    // Switched off, the model draws nothing (it keeps the visible mark of the last culling).
    DisplaySwitches[_Models] = false;
    Paint();
    EXPECT_TRUE(Black(Centre()));
    // Behind the eye it is culled: not drawn, and no pick name.
    DisplaySwitches[_Models] = true;
    box.Position.z = 40;
    // The position was written directly, so the bounds are renewed by hand before the next
    // culling.
    box.UpdateBounds();
    Paint();
    EXPECT_TRUE(Black(Centre()));
    EXPECT_FALSE(box.IsVisible);
    EXPECT_EQ(box.SelectNumber, 0) << "an object not drawn has no pick name";
}

TEST_F(FrameTest, TheNearerModelHidesTheFartherOneThroughTheDepthTest) {
    Place(BoxModel(-1, -1, -1, 1, 1, 1, kRed), 0, 0, -10);
    // The blue front face lies at z = 0.5 and the red one at z = -9; the blue box is also the
    // larger, so it covers the red one completely.
    Place(BoxModel(-3, -3, -0.5f, 3, 3, 0.5f, kBlue), 0, 0, 0);
    Paint();
    EXPECT_TRUE(Bluish(Centre()));
}

TEST_F(FrameTest, OcclusionQueueSkipsAModelBehindAWallAndRetestsOnlyAfterTwentyFrames) {
    if (!view->HasARBOcclusionQuery) GTEST_SKIP() << "no occlusion query";
    project->occlusionTesting = true;
    // A box has 12 triangles, which is enough for a minimum of 10.
    project->occlusionMinModelSize = 10;
    ModelInstanceClass& hidden = Place(BoxModel(-1, -1, -1, 1, 1, 1, kRed), 0, 0, -10);
    ModelInstanceClass& wall = Place(BoxModel(-4, -4, -0.5f, 4, 4, 0.5f, kBlue), 0, 0, 0);
    Paint();
    // Queue entries count from 1, so a count of 2 means entries 1 and 2.
    ASSERT_EQ(project->occlusionQueueCount, 2) << "both are large, still and distant";
    EXPECT_EQ(project->occlusionQueue[1], &wall) << "nearest first, whatever the list order";
    EXPECT_TRUE(wall.IsVisible);
    EXPECT_FALSE(hidden.IsVisible) << "the wall hides the model's box from the query";
    EXPECT_EQ(wall.NextOcclusionTestFrame, FrameNumber + 20);
    EXPECT_LE(hidden.NextOcclusionTestFrame, FrameNumber) << "a hidden model is tested again next frame";
    EXPECT_TRUE(Bluish(Centre()));
    // Entry 0 is a placeholder, so a size of 1 means that the model has no transparent triangles.
    EXPECT_EQ(hidden.TransparentPolygons.size(), 1u);

    // The wall passed: for the next 19 frames it is drawn without a test; the model is queued again.
    Paint();
    // Only the model that failed its test comes back. The wall is drawn without waiting, so its
    // depth is there for the model's query to fail against once more.
    ASSERT_EQ(project->occlusionQueueCount, 1);
    EXPECT_EQ(project->occlusionQueue[1], &hidden);
    EXPECT_TRUE(Bluish(Centre()));

    // Without the wall in the way the model's query answers visible and it is drawn.
    wall.Position.y = 50;
    wall.UpdateBounds();
    // The wall's earlier pass would let it go untested for some frames yet; 0 lies behind any
    // frame number and makes a test due again.
    wall.NextOcclusionTestFrame = 0;
    Paint();
    EXPECT_TRUE(hidden.IsVisible);
    EXPECT_TRUE(Reddish(Centre())) << Centre().r << "," << Centre().g << "," << Centre().b;
}

TEST_F(FrameTest, SmallOrNearModelsAndModelsWithoutOcclusionTestingAreNeverQueued) {
    if (!view->HasARBOcclusionQuery) GTEST_SKIP() << "no occlusion query";
    project->occlusionTesting = true;
    ModelInstanceClass& box = Place(BoxModel(-1, -1, -1, 1, 1, 1, kRed), 0, 0, 0);
    // One more than the box's own count, 13 against 12, makes it just too small for the queue.
    project->occlusionMinModelSize = box.Model->PolygonCount + 1;
    Paint();
    EXPECT_EQ(project->occlusionQueueCount, 0);
    EXPECT_TRUE(Reddish(Centre()));
    // The eye inside a large model's sphere: drawn at once.
    project->occlusionMinModelSize = 1;
    // The box reaches to z = 1 and its corners lie 1.73 from the centre, so an eye at 1.2 is
    // outside the box but inside its sphere.
    view->Camera()->Eye = GLPointClass(0, 0, 1.2f, 1);
    Paint();
    EXPECT_EQ(project->occlusionQueueCount, 0);
    // With occlusion testing off nothing is queued either.
    project->occlusionTesting = false;
    // The eye goes back to a distance and the minimum size is still 1, so only the switch can keep
    // the box out of the queue.
    view->Camera()->Eye = GLPointClass(0, 0, 20, 1);
    Paint();
    EXPECT_EQ(project->occlusionQueueCount, 0);
    EXPECT_TRUE(Reddish(Centre()));
}

TEST_F(FrameTest, TransparentTrianglesOfTwoModelsAreDrawnFarthestFirst) {
    // The near green one is first in the list: only sorting by depth puts the far red one under it.
    Place(BoxModel(-2, -2, -0.1f, 2, 2, 0.1f, kGreen, 50), 0, 0, 0);
    Place(BoxModel(-2, -2, -0.1f, 2, 2, 0.1f, kRed, 50), 0, 0, -5);
    Paint();
    // Two boxes of 12 triangles each and the placeholder at entry 0 make 25.
    ASSERT_EQ(project->frameTransparentPolygons.size(), 1u + 2 * 12);
    EXPECT_EQ(project->frameTransparentPolygons[1].PickName, project->pickNameBase)
        << "a triangle carries its owner's pick name";
    const Rgb c = Centre();
    // The order shows in the mixture: the colour blended last weighs more. Drawn the other way
    // round, red would come out stronger than green.
    EXPECT_GT(c.r, 10) << "the far one shows through";
    EXPECT_GT(c.g, c.r) << "the near one lies on top: " << c.r << "," << c.g << "," << c.b;

    // With models switched off nothing is collected.
    DisplaySwitches[_Models] = false;
    Paint();
    EXPECT_EQ(project->frameTransparentPolygons.size(), 1u);
}

TEST_F(FrameTest, TrafficDrawsCarsButNeverTheDrivenOne) {
    auto* car = new CarInstanceClass(project.get());
    auto* driven = new CarInstanceClass(project.get());
    for (CarInstanceClass* c : {car, driven}) {
        c->Position = {0, 0, 0, 1};
        c->Centre = c->Position;
        c->Radius = 1;
        // The mark is set by hand here; the traffic pass draws cars that carry it and does not
        // clear it.
        c->IsVisible = true;
        project->AddMovingObject(c);
    }
    project->drivenCar = driven;
    state.trafficOn = true;
    Paint();
    EXPECT_GT(car->SelectNumber, 0);
    EXPECT_EQ(driven->SelectNumber, 0);
    EXPECT_TRUE(car->IsVisible) << "left marked for the next frame";
    // 77 is a marker: a pass that named the car or reset its name would overwrite it.
    car->SelectNumber = 77;
    state.trafficOn = false;
    Paint();
    EXPECT_EQ(car->SelectNumber, 77) << "without traffic movement no car is drawn or named";
    project->ResetTraffic();
}

TEST_F(FrameTest, WithoutSunPositionTheSunStandsSouthEastAt20DegreesAndFollowsItsSwitch) {
    project->positionSunAndMoon = false;
    // Both rounds expect the same position, colour and altitude, so the switch may change nothing
    // but whether the light is on.
    for (bool on : {true, false}) {
        DisplaySwitches[_SunLight] = on;
        ASSERT_TRUE(view->MakeCurrent(true));
        project->ClearAndSetLights(*view);
        const GLOneLightClass& sun = *view->Lights()->GetByIndex(GL_LIGHT1);
        EXPECT_EQ(sun.IsOn, on);
        EXPECT_FALSE(view->Lights()->GetByIndex(GL_LIGHT5)->IsOn);
        const double r =
            std::sqrt(double(sun.Position.x) * sun.Position.x + double(sun.Position.y) * sun.Position.y +
                      double(sun.Position.z) * sun.Position.z);
        // The height above the horizon is the arcsine of y over the distance, as y points up.
        EXPECT_NEAR(std::asin(sun.Position.y / r) * 180 / M_PI, 20, 1e-3);
        // The bearing is measured from +x towards +z; 150 degrees puts the sun at negative x and
        // positive z.
        EXPECT_NEAR(std::atan2(sun.Position.z, sun.Position.x) * 180 / M_PI, 150, 1e-3);
        // The coordinates are single precision and thousands of units apart at this size, hence
        // the wide tolerance.
        EXPECT_NEAR(r, 1.5e11, 1e6);
        EXPECT_FLOAT_EQ(sun.Diffuse.Red, 0.9f);
        EXPECT_DOUBLE_EQ(project->SunAltitude, 20);
    }
}

TEST_F(FrameTest, StarsAreMadeAnewWhenTheirNumberChangesAndShowAtNight) {
    project->positionSunAndMoon = true;
    project->night = true;
    DisplaySwitches[_Stars] = true;
    project->numberOfStars = 3;
    Paint();
    ASSERT_EQ(project->stars.size(), 3u);
    // Kept as a copy, to be compared exactly after the next frame: stars made anew could differ,
    // while an unchanged number must leave the field alone.
    const double first = project->stars[0].x;
    Paint();
    EXPECT_EQ(project->stars[0].x, first) << "the same field every frame";
    project->numberOfStars = 2000;
    Paint();
    ASSERT_EQ(project->stars.size(), 2000u);
    for (const auto& s : project->stars) {
        ASSERT_GE(s.size, 1);
        ASSERT_LE(s.size, 5);
        ASSERT_GE(s.x, -500000);
        ASSERT_LT(s.x, 500000);
    }
    int lit = 0;
    // The mask drops the top byte, which holds no colour, so that only red, green and blue decide
    // whether a pixel is lit.
    for (uint32_t p : pixels)
        lit += (p & 0xFFFFFF) != 0;
    EXPECT_GT(lit, 0) << "some of 2000 stars lie in front of the eye";
    DisplaySwitches[_Stars] = false;
    Paint();
    // No model was placed, so with the stars off the whole picture must be black, which also shows
    // that the lit pixels above were stars.
    for (uint32_t p : pixels)
        ASSERT_EQ(p & 0xFFFFFF, 0u);
}

// Every snapshot draws in a context of its own: what the last one compiled or made there means nothing in
// the next, whose models must still be drawn, and the water's render targets go with their context.
TEST_F(FrameTest, EverySnapshotOfAProjectDrawsItsModelsAndLeavesNoTargetsBehind) {
    Place(BoxModel(-2, -2, -2, 2, 2, 2, kRed), 0, 0, 0);
    auto* sea = new ShorelineClass(project.get());
    sea->SetDefaultDrawStyle();
    // The water lies at y = -3, below the box's underside at -2, and behind it as seen from the
    // eye at z = 20, so it cannot cover the middle of the picture.
    for (auto [x, z] : {std::pair{-30.0f, -30.0f}, {30.0f, -30.0f}, {30.0f, -10.0f}, {-30.0f, -10.0f}})
        sea->AppendVertex(ZvPointType{x, -3, z, 1}, false);
    sea->SetClosed(true);
    // Updates are let through last, when all four corners are in and the outline is closed.
    sea->SetUpdatesSuspended(false);
    project->shorelines->Add(sea);
    DisplaySwitches[_Shoreline] = true;
    ProjectSnapshotOptions options;
    options.width = W;
    options.height = H;
    options.eye = ZvPointType{0, 0, 20, 1};
    options.at = ZvPointType{0, 0, 0, 1};
    // The second round is the real test: a display list or texture name kept from the first
    // context would be used in one where it was never made.
    for (int snapshot = 1; snapshot <= 2; ++snapshot) {
        SCOPED_TRACE(snapshot);
        TBitmap picture;
        RenderProjectSnapshot(*project, options, picture);
        const uint32_t p = picture.Pixel(W / 2, H / 2);
        // The bitmap keeps red in bits 16 to 23 and blue in the lowest byte, the reverse of the
        // model colours, so the channels are taken apart here.
        EXPECT_TRUE(Reddish(Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)}))
            << std::hex << p;
        // A list number of 0 stands for no list, so the next snapshot has to compile the water
        // again in its own context.
        EXPECT_EQ(sea->displayList, 0) << "the water's list went with the snapshot's context";
        EXPECT_FALSE(sea->reflectionBuffer);
    }
}
