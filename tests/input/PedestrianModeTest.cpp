// The "Pedestrian" mode on the demo scene: its instructions dialog, the arrow keys and the walk.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <memory>

#include "control/ActiveFormX.h"
#include "control/FormPedestrian.h"
#include "control/HostArguments.h"
#include "platform/QtGLSurface.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "platform/MessagePump.h"
#include "scenery/CharacterInstance.h"
#include "scenery/MessageClass.h"
#include "scenery/PedestrianClass.h"
#include "traffic/CarInstanceClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/DemoFormSupport.h"
#include "view/controls/ZvRealSpinEdit.h"
#include "view/opengl/ZvOpenGL.h"

using namespace control_test;
using PB = TActiveFormX::ModeButtonType;

namespace {

class PedestrianModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        demo.Open();
        // A failed ASSERT inside Open returns only from Open. Without this check the set-up would
        // go on with a form that may not be there.
        if (HasFatalFailure()) return;
        // Both pointers are borrowed from demo and must not be used once it is closed.
        form = demo.form.get();
        window = demo.window;
    }
    void TearDown() override { demo.Close(); }
    // Clicks "Pedestrian" and, once its dialog shows, lets `fill` work on it.
    void ClickPedestrian(const std::function<void(TFormPedestrian&)>& fill) {
        bool shown = false;
        // Set up before the click, because the dialog has to be worked on while the click is still
        // being handled. The zero delay lets it run as soon as events are processed, and it then
        // waits up to 5 seconds for the dialog.
        QTimer::singleShot(0, form, [&] {
            TFormPedestrian* dialog = form->FormPedestrian();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
            shown = true;
            fill(*dialog);
        });
        QTest::mouseClick(form->ModeButton(PB::ButtonPedestrian), Qt::LeftButton);
        // An ASSERT in the lambda leaves only the lambda, so the flag tells whether the dialog was
        // really reached.
        EXPECT_TRUE(shown);
    }

    ControlEnvironment env;
    DemoForm demo;
    TActiveFormX* form = nullptr;
    QWindow* window = nullptr;
};

// The dialog's values are followed into the walker and from there to the camera, which must stay
// 1.8 m above the road point at the walker's distance and lateral offset.
TEST_F(PedestrianModeTest, TheDialogChoosesTheRoadAndTheArrowsWalkAtEyeHeight) {
    RoadClass& second = *CurrentProject->GetRoad(2);
    const double length = second.GetLength();
    ClickPedestrian([&](TFormPedestrian& d) {
        EXPECT_EQ(d.windowTitle(), "Pedestrian Instructions");
        ASSERT_EQ(d.ComboBoxRoads->count(), 2);
        EXPECT_EQ(d.ComboBoxRoads->currentIndex(), 0) << "the walker's road 1";
        EXPECT_FLOAT_EQ(d.EditPosition->Value(), 100);
        EXPECT_FLOAT_EQ(d.EditHeight->Value(), 1.5f);
        EXPECT_FALSE(d.ButtonHelp->isEnabled());
        // The limit is raised first so that the box accepts a value 500 beyond the second road's
        // length. Choosing that road must then lower both the value and the limit.
        d.EditPosition->SetMaxValue(100000);
        d.EditPosition->SetValue(float(length + 500));
        d.ComboBoxRoads->setCurrentIndex(1);
        EXPECT_FLOAT_EQ(d.EditPosition->Value(), float(length)) << "lowered to the road's length";
        EXPECT_FLOAT_EQ(d.EditPosition->MaxValue(), float(length));
        d.EditPosition->SetValue(40);
        d.EditHeight->SetValue(1.8f);
        QTest::mouseClick(d.ButtonOK, Qt::LeftButton);
    });
    ASSERT_TRUE(form->IsDown(PB::ButtonPedestrian));
    PedestrianClass& walker = form->Pedestrian();
    EXPECT_EQ(walker.roadNumber, 2);
    EXPECT_NEAR(walker.distance, 40, 1e-4);
    // The box holds a float, and 1.8f is not exactly 1.8, hence the small tolerance.
    EXPECT_NEAR(walker.eyeHeight, 1.8, 1e-6);
    // The click's own repaint has placed the walker.
    EXPECT_FALSE(walker.placed);
    EXPECT_DOUBLE_EQ(walker.lateral, second.GetEdgeOffset(true, 40)) << "the left edge in left-hand traffic";
    const ZvPointType foot = second.GetPointAtOffset(40, walker.lateral);
    const GLCameraClass& camera = *form->View()->Camera();
    EXPECT_NEAR(camera.Eye.y - foot.y, 1.8, 0.01);

    // Up walks ahead 0.1 m a frame.
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(window, Qt::Key_Up);
        form->PaintView();
    }
    EXPECT_NEAR(walker.distance, 40.5, 1e-3);
    QTest::keyClick(window, Qt::Key_Down);
    form->PaintView();
    EXPECT_NEAR(walker.distance, 40.4, 1e-3);
    const double lateral = walker.lateral;
    QTest::keyClick(window, Qt::Key_Right);
    form->PaintView();
    // The lateral offset falls towards the right, so a step to the right is a negative one.
    EXPECT_NEAR(walker.lateral, lateral - 0.1, 1e-3);
    // Worked out again from the new distance and offset; the earlier foot point no longer applies.
    const ZvPointType now = second.GetPointAtOffset(walker.distance, walker.lateral);
    EXPECT_NEAR(camera.Eye.x, now.x, 0.01);
    EXPECT_NEAR(camera.Eye.z, now.z, 0.01);
    EXPECT_NEAR(camera.Eye.y - now.y, 1.8, 0.01);

    // Another mode ends the walk; the camera stays free again.
    QTest::mouseClick(form->ModeButton(PB::ButtonLook), Qt::LeftButton);
    EXPECT_FALSE(form->IsDown(PB::ButtonPedestrian));
    const double distance = walker.distance;
    QTest::keyClick(window, Qt::Key_Up);
    form->PaintView();
    // Compared exactly, since a walker that has stopped must not change at all.
    EXPECT_EQ(walker.distance, distance);
}

// A height of 3 is entered and then dropped, so the walker must still have 1.5. The cancelled
// click ends in Look.
TEST_F(PedestrianModeTest, CancelLeavesTheModeAndKeepsTheWalker) {
    ClickPedestrian([](TFormPedestrian& d) {
        d.EditHeight->SetValue(3);
        QTest::mouseClick(d.ButtonCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(form->IsDown(PB::ButtonPedestrian));
    EXPECT_TRUE(form->IsDown(PB::ButtonLook));
    EXPECT_EQ(form->View()->Camera()->MoveMode(), mLook);
    EXPECT_DOUBLE_EQ(form->Pedestrian().eyeHeight, 1.5);
}

// Only a moving car ends the game, and only at less than 2 m: 1.999 does, 2 does not. A standing
// car does nothing even at 1 m.
TEST_F(PedestrianModeTest, AMovingCarAtTheWalkersEyeEndsTheGame) {
    ClickPedestrian([](TFormPedestrian& d) { QTest::mouseClick(d.ButtonOK, Qt::LeftButton); });
    ASSERT_TRUE(form->IsDown(PB::ButtonPedestrian));
    const GLPointClass& eye = form->View()->Camera()->Eye;
    auto* car = new CarInstanceClass(CurrentProject);
    CurrentProject->movingObjects.push_back(car);
    struct Case {
        const char* what;
        float dx;
        int32_t speed;
        bool over;
    } cases[] = {
        {"standing close by", 1, 0, false},           {"moving 3 m away", 3, 30, false},
        {"moving 1.5 m away", 1.5f, 30, true},        {"moving exactly 2 m away", 2, 30, false},
        {"moving just inside 2 m", 1.999f, 30, true},
    };
    for (const Case& c : cases) {
        form->Messages().RemoveMessage("Game Over");
        car->Speed = c.speed;
        // Placed from the current eye in each round, as eye refers to the live camera.
        car->Position = {eye.x + c.dx, eye.y, eye.z, 1};
        // The case at the limit needs a distance of exactly 2 after float rounding, so it allows
        // no tolerance. The others have room for a rounding error.
        ASSERT_NEAR(double(car->Position.x) - eye.x, c.dx, c.dx == 2 ? 0 : 1e-4) << c.what;
        form->PaintView();
        EXPECT_EQ(form->Messages().HasMessage("Game Over"), c.over) << c.what;
    }
}

// The timer must run afterwards when traffic moves. Custom painting needs both traffic and the Fly
// mode, so flying alone leaves it off.
TEST_F(PedestrianModeTest, AProjectilesEndRestoresTheViewTimerAndPainting) {
    // The projectile is given no project or form, so the form to be restored must be the current
    // one.
    ASSERT_EQ(CurrentForm, form);
    struct Case {
        const char* what;
        bool traffic;
        PB mode;
        bool timer, customPaint;
    } cases[] = {
        {"nothing moves", false, PB::ButtonLook, false, false},
        {"traffic moves", true, PB::ButtonLook, true, false},
        {"traffic moves while flying", true, PB::ButtonFly, true, true},
        {"flying alone", false, PB::ButtonFly, false, false},
    };
    for (const Case& c : cases) {
        PhotonTorpedoInstanceClass t(nullptr);
        t.IsVisible = true;
        t.mode = 1;
        // With the distance already below zero, the single Move below ends the flight.
        t.Distance = -1;
        form->TrafficMovement = c.traffic;
        form->SetDown(c.mode, true);
        // Starts at the opposite of the expected value, so that leaving it alone would fail.
        form->View()->Camera()->CustomPaint = !c.customPaint;
        // The timer starts from the state it must leave.
        if (c.timer)
            TMessagePump::Current().KillTimer(form->View(), 1);
        else
            TMessagePump::Current().SetTimer(form->View(), 1, 50);
        t.Move(0, MoveTime{});
        EXPECT_FALSE(t.IsVisible) << c.what;
        // The return value tells whether a timer was running, and the call clears it for the next
        // case.
        EXPECT_EQ(TMessagePump::Current().KillTimer(form->View(), 1), c.timer) << c.what;
        EXPECT_EQ(form->View()->Camera()->CustomPaint, c.customPaint) << c.what;
    }
    form->TrafficMovement = false;
}

} // namespace
