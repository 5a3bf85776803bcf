// The form's frames start the traffic steps of the open scene; closing stops them first.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <memory>

#include "control/ActiveFormX.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/worker/WorkerTestSupport.h"

using namespace control_test;

namespace {

class FormTrafficTest : public ::testing::Test {
protected:
    void SetUp() override { StartProgram(); }
    void TearDown() override { form.reset(); }
    TActiveFormX& OpenGround() {
        form = std::make_unique<TActiveFormX>();
        form->ShowMessage = [](const std::string&) {};
        form->resize(320, 240);
        form->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 20000));
        const std::string scene = env.Root() + "/ground.rd";
        std::filesystem::copy_file(Fixture("ground.rd"), scene);
        form->OpenScene(scene);
        EXPECT_NE(CurrentProject, nullptr);
        return *form;
    }
    ControlEnvironment env;
    std::unique_ptr<TActiveFormX> form;
};

TEST_F(FormTrafficTest, AFixedRateFrameShowsItsCompletedStepAndFreesFinishedCars) {
    TActiveFormX& f = OpenGround();
    ASSERT_NE(CurrentProject, nullptr);
    auto* stays = new worker_test::RecordingCar(CurrentProject);
    auto* ends = new worker_test::RecordingCar(CurrentProject,
                                               [](worker_test::RecordingCar& car) { car.Finished = true; });
    CurrentProject->AddMovingObject(stays);
    CurrentProject->AddMovingObject(ends);
    f.Clock().FixedFrameRate = 25;
    f.SetTrafficMovement(true);
    f.PaintView();
    EXPECT_EQ(stays->moves, 1);
    EXPECT_DOUBLE_EQ(stays->lastMs, 40);
    // The finished car was freed after the frame.
    EXPECT_EQ(CurrentProject->removedObjectHead, nullptr);
    EXPECT_EQ(CurrentProject->movingObjectCount, 1);
    // Once the frames the scene opening painted in real time have left the last 30, the status bar
    // shows the fixed rate.
    for (int i = 0; i < 30; ++i)
        f.PaintView();
    EXPECT_EQ(stays->moves, 31);
    EXPECT_EQ(f.StatusPanel(1)->text().toStdString(), "25.0 fps");
    // Without traffic movement a frame starts no step.
    f.SetTrafficMovement(false);
    f.PaintView();
    EXPECT_EQ(stays->moves, 31);
}

TEST_F(FormTrafficTest, ClosingWhileTheWorkerStepsInRealTimeWaitsForIt) {
    TActiveFormX& f = OpenGround();
    ASSERT_NE(CurrentProject, nullptr);
    for (int i = 0; i < 20; ++i)
        CurrentProject->AddMovingObject(new worker_test::RecordingCar(CurrentProject));
    f.SetTrafficMovement(true);
    for (int i = 0; i < 20; ++i)
        f.PaintView();
    f.close();
    EXPECT_FALSE(f.TrafficMovement);
    EXPECT_EQ(CurrentProject, nullptr);
    EXPECT_GT(f.DrivingThread().StepCount(), 0);
}

} // namespace
