// The traffic run dialog over the form's open scene: its loop, its labels, "Reset" and "Done".
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <memory>

#include "control/ActiveFormX.h"
#include "control/FormRunTrafficSim.h"
#include "project/ProjectClass.h"
#include "traffic/DriverClass.h"
#include "tests/input/InputTestSupport.h"
#include "tests/worker/WorkerTestSupport.h"

namespace {

// Drives the traffic run dialog through its own modal loop. exec() steps the scene and returns
// only when the dialog is ended, so the tests act from inside it: AfterStep is called after a
// step, watches StepsRun or SimulatedTime, and presses "Reset" or "Done" or closes the window. A
// callback whose end condition is never met leaves exec() running for good. Cars added to the
// project record their moves, and the dialog is torn down before the form it was built on.
class RunTrafficSimTest : public input_test::InputTest {
protected:
    void SetUp() override {
        input_test::InputTest::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so without
        // this check the dialog would be built on a form that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        dialog = std::make_unique<TFormRunTrafficSim>(form.get());
    }
    void TearDown() override {
        dialog.reset();
        input_test::InputTest::TearDown();
    }
    // The project's traffic list takes the car, and "Reset" frees it, so the returned pointer must
    // not be followed after a reset.
    worker_test::RecordingCar* AddCar() {
        auto* car = new worker_test::RecordingCar(CurrentProject);
        CurrentProject->AddMovingObject(car);
        return car;
    }
    std::string ElapsedLabel() const { return dialog->LabelElapsedTime->text().toStdString(); }
    std::string CountLabel() const { return dialog->LabelVehicleCount->text().toStdString(); }

    std::unique_ptr<TFormRunTrafficSim> dialog;
};

TEST(RunTrafficSimTime, TextIsHoursMinutesAndSecondsOfTheMilliseconds) {
    struct Case {
        int64_t ms;
        const char* text;
    };
    // The values sit on both sides of each carry. Part seconds are cut off, not rounded, so 999 ms
    // still reads 0:00:00, and hours are neither padded nor wrapped at one digit.
    const Case cases[] = {{0, "0:00:00"},       {999, "0:00:00"},         {1000, "0:00:01"},
                          {59999, "0:00:59"},   {60000, "0:01:00"},       {3599999, "0:59:59"},
                          {3665000, "1:01:05"}, {36000000 + 61000, "10:01:01"}};
    for (const Case& c : cases)
        EXPECT_EQ(TFormRunTrafficSim::TimeText(c.ms), c.text) << c.ms;
}

TEST_F(RunTrafficSimTest, StepsInTwoHundredMillisecondsUntilDoneAndShowsTheClockAndTheCars) {
    worker_test::RecordingCar* car = AddCar();
    // 61 min 5 s are 18325 steps.
    dialog->AfterStep = [&] {
        // The clock is compared for equality, so the target must be a multiple of 200 or the loop
        // would run past it and never end.
        if (dialog->SimulatedTime == 3665000) QTest::mouseClick(dialog->BtnDone, Qt::LeftButton);
    };
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    EXPECT_EQ(dialog->SimulatedTime, 3665000);
    EXPECT_EQ(dialog->StepsRun, 18325);
    EXPECT_EQ(car->moves, 18325);
    // The car is given the fixed simulated step, not the real time that passed.
    EXPECT_DOUBLE_EQ(car->lastMs, 200);
    EXPECT_EQ(ElapsedLabel(), " 1:01:05");
    EXPECT_EQ(CountLabel(), " 1");
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(RunTrafficSimTest, ResetEmptiesTheTrafficAndRestartsTheClockWhileTheLoopGoesOn) {
    AddCar();
    AddCar();
    // -1 means "Reset" has not been pressed yet and keeps the second condition below from matching
    // early.
    int64_t stepsAtReset = -1;
    std::string elapsedAtReset, countAtReset;
    dialog->AfterStep = [&] {
        if (dialog->StepsRun == 30)
        {
            QTest::mouseClick(dialog->BtnReset, Qt::LeftButton);
            // The labels are read right after the click, before another step, so they show what
            // "Reset" itself wrote. StepsRun is not set back: the run goes on from 30 to 40, while
            // the clock counts only the last 10 steps, 2000 ms.
            stepsAtReset = dialog->StepsRun;
            elapsedAtReset = ElapsedLabel();
            countAtReset = CountLabel();
        }
        if (stepsAtReset >= 0 && dialog->StepsRun == stepsAtReset + 10)
            QTest::mouseClick(dialog->BtnDone, Qt::LeftButton);
    };
    dialog->exec();
    ASSERT_EQ(stepsAtReset, 30);
    EXPECT_EQ(CurrentProject->movingObjectCount, 0);
    EXPECT_EQ(CurrentProject->movingObjectHead, nullptr);
    EXPECT_EQ(elapsedAtReset, " 0:00:00");
    EXPECT_EQ(countAtReset, " 0");
    EXPECT_EQ(dialog->StepsRun, 40);
    EXPECT_EQ(dialog->SimulatedTime, 10 * 200);
    EXPECT_EQ(ElapsedLabel(), " 0:00:02");
}

TEST_F(RunTrafficSimTest, ResetLeavesNoFollowOnAFreedCarButKeepsOtherTargets) {
    worker_test::RecordingCar* car = AddCar();
    form->FollowedInstance = car;
    dialog->AfterStep = [&] {
        if (dialog->StepsRun == 3) QTest::mouseClick(dialog->BtnReset, Qt::LeftButton);
        if (dialog->StepsRun == 6) QTest::mouseClick(dialog->BtnDone, Qt::LeftButton);
    };
    dialog->exec();
    EXPECT_EQ(form->FollowedInstance, nullptr);
    // A target that is no traffic car stays.
    worker_test::RecordingCar standing(CurrentProject);
    // This car was never added to the traffic list, so "Reset" does not free it and has no reason
    // to drop it as the target.
    form->FollowedInstance = &standing;
    AddCar();
    dialog->BtnResetClick();
    EXPECT_EQ(form->FollowedInstance, &standing);
    // The car lives on the stack and dies at the end of this test, before the form does, so the
    // form must let go of it first.
    form->FollowedInstance = nullptr;
}

TEST_F(RunTrafficSimTest, ResetWhileRidingInATrafficCarPutsTheCameraBackInTheOwnCar) {
    ASSERT_NE(form->Driver(), nullptr);
    worker_test::RecordingCar* car = AddCar();
    form->FollowTrafficCar(car);
    ASSERT_TRUE(form->Driver()->IsFollowingOtherCar());
    dialog->AfterStep = [&] {
        if (dialog->StepsRun == 2) QTest::mouseClick(dialog->BtnReset, Qt::LeftButton);
        // The two steps after the reset run with the ridden car already freed, which would show up
        // if the driver still held it.
        if (dialog->StepsRun == 4) QTest::mouseClick(dialog->BtnDone, Qt::LeftButton);
    };
    dialog->exec();
    EXPECT_FALSE(form->Driver()->IsFollowingOtherCar());
    EXPECT_EQ(form->Driver()->DrivenCar(), form->Driver()->OwnCar());
    EXPECT_EQ(CurrentProject->movingObjectHead, nullptr);
    // Stepping the user's car afterwards touches no freed car.
    form->StepDrive(200);
}

TEST_F(RunTrafficSimTest, EachStepFirstWaitsForTheWorkerToBeIdle) {
    std::atomic<int> waits{0};
    // Only the address matters: it identifies who set the hook, and the same address is needed to
    // clear it.
    const int owner = 0;
    ProjectClass::SetStepIdleHook(&owner, [&] { ++waits; });
    int64_t waitsBeforeLastStep = -1;
    dialog->AfterStep = [&] {
        if (dialog->StepsRun == 5) {
            waitsBeforeLastStep = waits;
            QTest::mouseClick(dialog->BtnDone, Qt::LeftButton);
        }
    };
    dialog->exec();
    // The hook is static and captures a local by reference, so it must be gone before this test
    // returns.
    ProjectClass::ClearStepIdleHook(&owner);
    // At least five, one for each step; other callers of the hook may add more.
    EXPECT_GE(waitsBeforeLastStep, 5);
}

TEST_F(RunTrafficSimTest, ClosingTheWindowEndsTheLoopAndAShowingStartsAgainAtZero) {
    dialog->AfterStep = [&] {
        if (dialog->StepsRun == 4) dialog->close();
    };
    dialog->exec();
    EXPECT_EQ(dialog->StepsRun, 4);
    // The second run must count from zero: if StepsRun went on from 4, it would never equal 2 and
    // the loop would not end.
    dialog->AfterStep = [&] {
        if (dialog->StepsRun == 2) QTest::mouseClick(dialog->BtnDone, Qt::LeftButton);
    };
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    EXPECT_EQ(dialog->SimulatedTime, 400);
    EXPECT_FALSE(dialog->ButtonHelp->isEnabled());
}

} // namespace
