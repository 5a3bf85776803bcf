// The distance tool through the pop-up item and real clicks on the view.
#include "tests/overlays/OverlayTestSupport.h"

#include <QAction>
#include <QMenu>

#include "models/instances/ModelInstance.h"
#include "tests/frames/FrameTestSupport.h"

using namespace overlay_test;
using B = TActiveFormX::ModeButtonType;

namespace {

// Two boxes 30 m apart across the line of sight; the camera looks at one or the other.
class DistanceToolTest : public OverlayTest {
protected:
    // Returning from the base class's SetUp does not end this one, so a skip or fatal failure
    // there has to be checked before the project is used.
    void SetUp() override {
        OverlayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        model = frame_test::BoxModel(-2, -2, -2, 2, 2, 2, 0x0000FF);
        first = &AddBox({130, float(ground + 10), 60});
        // It stands 30 m further along z and 3 m higher, so a distance that included height would
        // differ from the plan distance.
        second = &AddBox({130, float(ground + 13), 90});
    }
    ModelInstanceClass& AddBox(ZvPointType at) {
        auto* instance = new ModelInstanceClass(CurrentProject);
        // Both boxes point to the one model owned by the fixture, so it has to live as long as
        // they are drawn or picked. Model and position are set before the bounds are updated.
        instance->Model = model.get();
        instance->Position = {at.x, at.y, at.z, 1};
        instance->UpdateBounds();
        CurrentProject->ModelInstances.push_back(instance);
        return *instance;
    }
    void LookAt(const ModelInstanceClass& box) {
        Place(B::ButtonLook, mLook, {100, ground + 10, box.Position.z}, {110, ground + 10, box.Position.z});
        // Eye and view point both move to the box's height. This keeps the line of sight level and
        // runs it through the box's centre; changing only one would tilt the view.
        form->View()->Camera()->ViewPoint.y = box.Position.y;
        form->View()->Camera()->Eye.y = box.Position.y;
    }
    void ClickOn(const ModelInstanceClass& box) {
        LookAt(box);
        // Moving the test clock on by a second keeps Qt from joining two clicks in a row into a
        // double click.
        QTest::lastMouseTimestamp += 1000;
        QTest::mouseClick(window, Qt::LeftButton, {},
                          QPoint(form->View()->Width() / 2, form->View()->Height() / 2));
    }
    // A failed assertion in this helper leaves only the helper, not the test that called it.
    void StartFromPopup() {
        QAction* item = form->PopupMenu3D()->findChild<QAction*>("Distance Between");
        ASSERT_NE(item, nullptr);
        item->trigger();
    }

    std::unique_ptr<ThreeDeeStudioClass> model;
    ModelInstanceClass* first = nullptr;
    ModelInstanceClass* second = nullptr;
};

// Follows the step through a whole run: 1 waits for the first object, 2 for the second, 3 shows
// the distance, and a further pick returns it to 0 and clears both objects and the message.
TEST_F(DistanceToolTest, TwoPicksMeasureAndAThirdEndsTheTool) {
    StartFromPopup();
    EXPECT_EQ(form->DistanceStep, 1);
    EXPECT_TRUE(HasMessage("Select First Object..."));

    ClickOn(*first);
    ASSERT_EQ(form->SelectedObject, first);
    EXPECT_EQ(form->DistanceStep, 2);
    EXPECT_EQ(form->DistanceFirst, first);
    EXPECT_FALSE(HasMessage("Select First Object..."));
    EXPECT_TRUE(HasMessage("Select Second Object..."));
    // Replaced in its place: still a single line.
    EXPECT_EQ(form->Messages().Count(), 1);

    ClickOn(*second);
    ASSERT_EQ(form->SelectedObject, second);
    EXPECT_EQ(form->DistanceStep, 3);
    EXPECT_EQ(form->DistanceSecond, second);
    EXPECT_FALSE(HasMessage("Select Second Object..."));
    // The plan distance only: the heights differ by 3 m.
    EXPECT_DOUBLE_EQ(form->DistanceBetween(), 30);
    form->PaintView();
    // The second frame matters: a line added for each paint would give a count of 2.
    form->PaintView();
    EXPECT_TRUE(HasMessage("Horizontal Distance: 30.00m"));
    EXPECT_EQ(form->Messages().Count(), 1) << "each frame replaces the distance line";

    ClickOn(*first);
    EXPECT_EQ(form->DistanceStep, 0);
    EXPECT_EQ(form->DistanceFirst, nullptr);
    EXPECT_EQ(form->DistanceSecond, nullptr);
    EXPECT_EQ(form->Messages().Count(), 0);
}

TEST_F(DistanceToolTest, StartedWithAnObjectSelectedItAsksOnlyForTheSecond) {
    // This pick comes before the tool is started, so it only selects the box. The tool then takes
    // the selection as its first object and begins at step 2.
    ClickOn(*first);
    ASSERT_EQ(form->SelectedObject, first);
    StartFromPopup();
    EXPECT_EQ(form->DistanceStep, 2);
    EXPECT_EQ(form->DistanceFirst, first);
    EXPECT_FALSE(HasMessage("Select First Object..."));
    EXPECT_TRUE(HasMessage("Select Second Object..."));
    ClickOn(*second);
    EXPECT_EQ(form->DistanceStep, 3);
}

TEST_F(DistanceToolTest, PicksOfNothingLeaveTheStepAndRestartingClearsTheMessages) {
    StartFromPopup();
    QTest::lastMouseTimestamp += 1000;
    // The corner of the window shows neither box, so the click picks nothing and the tool keeps
    // waiting for its first object.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(form->DistanceStep, 1);
    ClickOn(*first);
    ClickOn(*second);
    form->PaintView();
    ASSERT_TRUE(HasMessage("Horizontal Distance: 30.00m"));
    // With a box still selected the restart would go directly to step 2, so the selection is
    // cleared to get the first prompt again.
    form->SelectedObject = nullptr;
    StartFromPopup();
    EXPECT_EQ(form->DistanceStep, 1);
    EXPECT_FALSE(HasMessage("Horizontal Distance: 30.00m"));
    EXPECT_TRUE(HasMessage("Select First Object..."));
    EXPECT_EQ(form->Messages().Count(), 1);
    form->StartDistanceTool(false);
    EXPECT_EQ(form->DistanceStep, 0);
    EXPECT_EQ(form->Messages().Count(), 0);
}

TEST_F(DistanceToolTest, OpeningAnotherSceneEndsTheTool) {
    ClickOn(*first);
    // The first box is already selected, so a single further click reaches step 3.
    StartFromPopup();
    ClickOn(*second);
    ASSERT_EQ(form->DistanceStep, 3);
    // Set by hand so that there is a pointer into the old scene to lose. Opening another scene
    // must drop it together with the tool's two objects.
    form->PointedInstance = first;
    form->OpenScene(env.Root() + "/ground.rd");
    EXPECT_EQ(form->DistanceStep, 0);
    EXPECT_EQ(form->DistanceFirst, nullptr);
    EXPECT_EQ(form->PointedInstance, nullptr);
    // Painting once more shows that the new scene's frames do not bring the distance line back.
    form->PaintView();
    EXPECT_FALSE(HasMessage("Horizontal Distance: 30.00m"));
}

} // namespace
