// "Fly Flight Path": the dialog before the flight, the flight frame by frame, its keys and its pause.
#include <QLabel>
#include <QListWidget>
#include <QTimer>

#include "control/FormAutoPilot.h"
#include "scenery/SceneryCurves.h"
#include "tests/input/InputTestSupport.h"
#include "traffic/PilotClass.h"

using namespace input_test;
using B = TActiveFormX::ModeButtonType;

namespace autopilot_flight_test {

// Each test starts with one straight path of two vertices, 300 m apart along +x at z = 60 and 20 m
// above the ground. Progress along it therefore shows as a growing eye x while z stays at 60.
class AutoPilotFlight : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The rest needs the project and the form, so it must not run after a set-up that was
        // skipped or failed.
        if (IsSkipped() || HasFatalFailure()) return;
        auto* path = new FlightPath3DClass(CurrentProject);
        path->AppendVertex(ZvPointType{100, float(ground + 20), 60, 1}, false);
        path->AppendVertex(ZvPointType{400, float(ground + 20), 60, 1}, false);
        path->SetUpdatesSuspended(false);
        path->FriendlyName = "Over The Field";
        CurrentProject->flightPaths3D->Add(path);
        // "Fly Flight Path" is offered only for a scene with flight paths.
        form->UpdateControlStates();
    }
    // Clicks "Fly Flight Path" and answers the dialog it opens: the first path added, then OK or Cancel.
    void FlyWithDialog(bool ok) {
        // The answer has to be queued before the click: the zero timer fires once an event loop
        // runs, which here is the dialog's own while the click is still being handled. A failed
        // ASSERT leaves only the lambda, not the test.
        QTimer::singleShot(0, [this, ok] {
            TFormAutoPilot* dialog = form->FormAutoPilot();
            ASSERT_NE(dialog, nullptr);
            // The double-click handler takes no row, so the current row has to be set first.
            dialog->ListBoxAll->setCurrentRow(0);
            dialog->ListBoxAllDblClick();
            if (ok)
                dialog->ButtonOKClick();
            else
                dialog->ButtonCancelClick();
        });
        Click(B::ButtonFlightPath);
    }
};

} // namespace autopilot_flight_test

using namespace autopilot_flight_test;

TEST_F(AutoPilotFlight, OkStartsTheFlightAndFramesFlyTheCamera) {
    // The camera starts in mMove and 10 m below the path, so mNone and the eye height of ground +
    // 20 show that the flight took over.
    Place(B::ButtonUpDown, mMove, {100, ground + 10, 60}, {110, ground + 10, 60});
    FlyWithDialog(true);
    EXPECT_TRUE(form->FlyingPath);
    EXPECT_TRUE(form->IsDown(B::ButtonFlightPath));
    EXPECT_EQ(Camera().MoveMode(), mNone);
    PilotClass& pilot = *CurrentProject->pilot;
    EXPECT_EQ(pilot.CurrentEntry, 1);
    EXPECT_EQ(pilot.Speed, 250);
    EXPECT_NEAR(Camera().Eye.x, 100, 1e-3) << "the frame painted on OK starts the entry";
    EXPECT_NEAR(Camera().Eye.y, ground + 20, 1e-3);
    form->PaintView();
    form->PaintView();
    EXPECT_GT(Camera().Eye.x, 100);
    EXPECT_NEAR(Camera().Eye.z, 60, 1e-3);
    EXPECT_EQ(form->StatusPanel(4)->text().toStdString(), "Over The Field Speed 250 km/h");
    // A key press changes the speed by 5 km/h: 250 to 255, then two presses down by way of 250 to
    // 245.
    Key(Qt::Key_Up);
    EXPECT_EQ(pilot.Speed, 255);
    EXPECT_TRUE(HasMessage("Speed: 255 km/h"));
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(pilot.Speed, 245);
}

TEST_F(AutoPilotFlight, CancelReturnsToTheModeBefore) {
    // Starting from a mode other than looking about tells a true return from a fall back to
    // ButtonLook.
    Place(B::ButtonUpDown, mMove, {100, ground + 10, 60}, {110, ground + 10, 60});
    FlyWithDialog(false);
    EXPECT_FALSE(form->FlyingPath);
    EXPECT_FALSE(form->IsDown(B::ButtonFlightPath));
    EXPECT_TRUE(form->IsDown(B::ButtonUpDown));
    EXPECT_EQ(Camera().MoveMode(), mMove);
    EXPECT_EQ(CurrentProject->pilot->CurrentEntry, 0);
}

TEST_F(AutoPilotFlight, APausedFlightHoldsTheCamera) {
    FlyWithDialog(true);
    form->PaintView();
    form->PaintView();
    QTest::mouseClick(form->ButtonPause(), Qt::LeftButton);
    // Read after the click, so a movement up to the pause does not count. From here the comparison
    // is exact: a paused frame may not move the eye at all.
    const float x = Camera().Eye.x;
    form->PaintView();
    form->PaintView();
    EXPECT_EQ(Camera().Eye.x, x);
    QTest::mouseClick(form->ButtonPause(), Qt::LeftButton);
    EXPECT_TRUE(form->FlyingPath);
    form->PaintView();
    form->PaintView();
    EXPECT_GT(Camera().Eye.x, x);
}
