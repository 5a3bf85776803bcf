// The "Driver Instructions" dialog on a scene of three roads: the road list in display order, the
// moves up and down, the position bounded by the chosen road, the choices one carriageway allows.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <string>
#include <vector>

#include "control/FormDriverInstructions.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/support/ProgramStart.h"
#include "view/controls/ZvRealSpinEdit.h"

namespace driver_dialog_test {
namespace {

using namespace road_test;

// Runs the real dialog against a generated scene of three roads and checks its widgets together
// with the Instructions record it edits. Open builds the scene, the dialog and a filled-in record;
// a test then calls FormShow, which loads the record into the widgets, works the list, buttons and
// spin edits, and reads back the widgets, the record and the roads' displayOrder. Open must come
// first in a test, since the dialog pointer is empty until then. TearDown destroys the dialog
// before the base fixture takes the scene down.
class DriverDialog : public RoadTest {
protected:
    // Roads "long" (500 m, two carriageways), "single" (300 m, one) and "short" (200 m, two), with the
    // display orders given.
    void Open(int orderLong, int orderSingle, int orderShort) {
        StartProgram();
        // The order is handed over as a text line in the spec's extra field, so the roads carry it
        // from Generate on.
        auto order = [](int n) { return "    displayOrder = " + std::to_string(n) + "\n"; };
        RoadSpec a = Straight(kEast, kNorth, kEast + 500, kNorth, "long");
        a.extra = order(orderLong);
        RoadSpec b = Straight(kEast, kNorth + 100, kEast + 300, kNorth + 100, "single");
        b.things = {ThingSpec{2, 0, 0, 2, ""}};
        b.extra = order(orderSingle);
        RoadSpec c = Straight(kEast, kNorth + 200, kEast + 200, kNorth + 200, "short");
        c.extra = order(orderShort);
        const SectionSpec single{"one lane", {{-4, 0}, {0, 0.5, 1}, {4, 0}}, 1, 1, 4.0, ""};
        Generate(SceneSpec{{DualCarriageway(2), single}, {a, b, c}});
        dialog = std::make_unique<TFormDriverInstructions>();
        // The record starts on "long", which lets a test tell a selection by display order from
        // one that follows this road.
        dialog->Instructions.road = Road(1);
        dialog->Instructions.lane = 1;
        dialog->Instructions.speed = 50;
        dialog->Instructions.height = 1;
    }
    void TearDown() override {
        dialog.reset();
        RoadTest::TearDown();
    }
    // Numbers count from 1 in the order Open hands the specs to Generate: 1 is "long", 2 "single",
    // 3 "short". List rows count from 0 and follow displayOrder instead.
    RoadClass* Road(int i) { return project->GetRoad(i); }
    std::vector<std::string> Listed() {
        std::vector<std::string> names;
        for (int i = 0; i < dialog->ListBoxRoads->count(); ++i)
            names.push_back(dialog->ListBoxRoads->item(i)->text().toStdString());
        return names;
    }
    // No handler is called here, so the dialog has to notice the row change by itself.
    void Select(int row) { dialog->ListBoxRoads->setCurrentRow(row); }

    std::unique_ptr<TFormDriverInstructions> dialog;
};

TEST_F(DriverDialog, CaptionsAndSpinEdits) {
    Open(1, 2, 3);
    dialog->FormShow();
    EXPECT_EQ(dialog->windowTitle(), "Driver Instructions");
    EXPECT_EQ(dialog->RadioButtonSF->text(), "Drive from Start of road to End of road.");
    EXPECT_EQ(dialog->RadioButtonFS->text(), "Drive from End of road to Start of road.");
    EXPECT_EQ(dialog->RadioButtonLoop->text(), "Drive in a Loop.");
    auto* group = dialog->findChild<QGroupBox*>("RadioGroupInstructions");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), " Instructions ");
    std::vector<std::string> labels;
    // The search is recursive and returns labels in child order, so a label added anywhere in the
    // dialog, or created in another place, breaks the comparison below.
    for (QLabel* label : dialog->findChildren<QLabel*>())
        labels.push_back(label->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"Initial Speed", "Lane", "Height", "Initial Position"}));
    EXPECT_EQ(dialog->ButtonOK->text(), "OK");
    EXPECT_TRUE(dialog->ButtonOK->isDefault());
    EXPECT_EQ(dialog->ButtonCancel->text(), "Cancel");
    EXPECT_EQ(dialog->ButtonHelp->text(), "Help");
    EXPECT_FALSE(dialog->ButtonHelp->isEnabled());
    // The position's maximum of 500 is the length of "long", which FormShow selects because the
    // orders 1, 2, 3 put it first. The other limits do not depend on the road.
    struct Spin {
        TZvRealSpinEdit* edit;
        float min, max, step;
        int32_t decimals;
        const char* tail;
    } spins[] = {{dialog->SpinEditSpeed, 0, 1000, 5, 0, " km/h"},
                 {dialog->SpinEditLane, 1, 12, 1, 0, ""},
                 {dialog->SpinEditHeight, 0.2f, 10, 0.1f, 2, " m"},
                 {dialog->SpinEditPosition, 0, 500, 1, 0, " m"}};
    for (const Spin& s : spins) {
        SCOPED_TRACE(s.edit->objectName().toStdString());
        EXPECT_FLOAT_EQ(s.edit->MinValue(), s.min);
        // The tolerance leaves room for the position's maximum, which is a road length and not a
        // constant.
        EXPECT_NEAR(s.edit->MaxValue(), s.max, 1e-3);
        EXPECT_FLOAT_EQ(s.edit->Increment(), s.step);
        EXPECT_EQ(s.edit->DecimalPlaces(), s.decimals);
        EXPECT_EQ(s.edit->Tail(), s.tail);
    }
}

TEST_F(DriverDialog, TheFirstShowingSelectsTheFirstRoadInDisplayOrderAndLaterOnesKeepTheChoice) {
    // The orders 3, 1, 2 put "long" last while the record still names it, so row 0 can only come
    // from the display order.
    Open(3, 1, 2);
    dialog->Instructions.lane = 0;
    dialog->FormShow();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"single", "short", "long"}));
    EXPECT_EQ(dialog->ListBoxRoads->currentRow(), 0) << "whatever road the car was on";
    EXPECT_EQ(dialog->SelectedRoad, Road(2));
    EXPECT_EQ(dialog->Instructions.lane, 1u) << "a lane of 0 becomes 1";
    EXPECT_FALSE(dialog->ButtonUp->isEnabled());
    EXPECT_TRUE(dialog->ButtonDown->isEnabled());

    Select(2);
    EXPECT_EQ(dialog->SelectedRoad, Road(1));
    EXPECT_TRUE(dialog->ButtonUp->isEnabled());
    EXPECT_FALSE(dialog->ButtonDown->isEnabled());
    // Were the selection made anew as on the first showing, this would go back to row 0.
    dialog->FormShow();
    EXPECT_EQ(dialog->ListBoxRoads->currentRow(), 2);
    EXPECT_EQ(dialog->SelectedRoad, Road(1));
}

TEST_F(DriverDialog, EqualDisplayOrdersKeepTheExchangeSortsOrder) {
    // The exchange sort swaps "short" to the front past both, which leaves "single" before "long".
    Open(2, 2, 1);
    dialog->FormShow();
    // A stable sort would list "long" before "single" here, so exchanging the algorithm changes
    // the order the user sees.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"short", "single", "long"}));
}

TEST_F(DriverDialog, UpAndDownMoveTheSelectedRoad) {
    Open(1, 2, 3);
    dialog->FormShow();
    Select(2);
    // A move swaps displayOrder with the neighbour: "short" goes from 3 to 2 and "single" from 2
    // to 3. The roads change at the click, without OK, and the selection stays on the moved road
    // so that further clicks carry it on.
    dialog->ButtonUp->click();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"long", "short", "single"}));
    EXPECT_EQ(dialog->ListBoxRoads->currentRow(), 1);
    EXPECT_EQ(dialog->SelectedRoad, Road(3));
    EXPECT_EQ(Road(3)->displayOrder, 2);
    EXPECT_EQ(Road(2)->displayOrder, 3);
    dialog->ButtonUp->click();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"short", "long", "single"}));
    EXPECT_FALSE(dialog->ButtonUp->isEnabled());
    // Two moves down undo the two moves up: "short" passes "long" and then "single", and ends on
    // the last row, where "Down" is disabled.
    dialog->ButtonDown->click();
    dialog->ButtonDown->click();
    EXPECT_EQ(Listed(), (std::vector<std::string>{"long", "single", "short"}));
    EXPECT_EQ(dialog->ListBoxRoads->currentRow(), 2);
    EXPECT_FALSE(dialog->ButtonDown->isEnabled());
}

TEST_F(DriverDialog, ThePositionNeverExceedsTheSelectedRoadsLength) {
    Open(1, 2, 3);
    // 800 lies beyond the 500 m of "long", so the showing must clip both the spin edit and the
    // record.
    dialog->Instructions.position = 800;
    dialog->FormShow();
    EXPECT_FLOAT_EQ(dialog->SpinEditPosition->Value(), 500);
    EXPECT_DOUBLE_EQ(dialog->Instructions.position, 500);
    // 450 fits "long" but not the 200 m of "short" selected next.
    dialog->SpinEditPosition->SetValue(450);
    Select(2);
    EXPECT_FLOAT_EQ(dialog->SpinEditPosition->MaxValue(), 200);
    EXPECT_FLOAT_EQ(dialog->SpinEditPosition->Value(), 200) << "a shorter road clips it";
    EXPECT_DOUBLE_EQ(dialog->Instructions.position, 200);
    // Going back to the longer road raises the limit again but does not bring back the 450.
    Select(0);
    EXPECT_FLOAT_EQ(dialog->SpinEditPosition->Value(), 200);
}

TEST_F(DriverDialog, TheChoicesComeBackOnOkAndOneCarriagewayDropsTheLoop) {
    struct Case {
        const char* name;
        int row;
        // A pointer to member lets the table name a button before Open has created the dialog.
        QRadioButton* TFormDriverInstructions::*radio;
        bool direction, loop;
    } cases[] = {
        {"loop on two carriageways", 0, &TFormDriverInstructions::RadioButtonLoop, true, true},
        {"end to start on two carriageways", 0, &TFormDriverInstructions::RadioButtonFS, false, false},
        {"loop on one carriageway", 1, &TFormDriverInstructions::RadioButtonLoop, true, false},
        {"end to start on one carriageway", 1, &TFormDriverInstructions::RadioButtonFS, true, false}};
    Open(1, 2, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialog->FormShow();
        Select(c.row);
        (dialog.get()->*c.radio)->click();
        dialog->SpinEditSpeed->SetValue(65);
        dialog->SpinEditLane->SetValue(2);
        dialog->SpinEditHeight->SetValue(1.75f);
        dialog->SpinEditPosition->SetValue(40);
        // The dialog is never executed here, so the handler is called directly and result() tells
        // how it ended.
        dialog->ButtonOKClick();
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        const DriverInstructionsType& r = dialog->Instructions;
        // Row and road number differ by exactly one only because the orders 1, 2, 3 list the roads
        // in the order they were generated.
        EXPECT_EQ(r.road, Road(c.row + 1));
        EXPECT_EQ(r.direction, c.direction);
        EXPECT_EQ(r.loop, c.loop);
        EXPECT_EQ(r.speed, 65u);
        EXPECT_EQ(r.lane, 2u);
        EXPECT_NEAR(r.height, 1.75, 1e-6);
        EXPECT_DOUBLE_EQ(r.position, 40);
    }
    // A record with a loop shows the loop; one without shows its direction.
    dialog->Instructions.loop = true;
    // A loop with direction false is a mixed record; the showing settles it by setting the
    // direction to true.
    dialog->Instructions.direction = false;
    dialog->FormShow();
    EXPECT_TRUE(dialog->RadioButtonLoop->isChecked());
    EXPECT_TRUE(dialog->Instructions.direction);
    dialog->Instructions.loop = false;
    dialog->Instructions.direction = false;
    dialog->FormShow();
    EXPECT_TRUE(dialog->RadioButtonFS->isChecked());
    dialog->ButtonCancelClick();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

} // namespace
} // namespace driver_dialog_test
