// The form's frames in the program as it starts: its message pump runs them, with no input.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include <map>
#include <mutex>

#include "control/ActiveFormX.h"
#include "models/instances/MovingObjectInstance.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "tests/control/ControlTestSupport.h"
#include "tests/control/DemoFormSupport.h"

using namespace control_test;

namespace {

// Copies the positions, so two snapshots can be compared after the lock is released. A car's
// address serves only as its key.
std::map<const void*, ZvPointType> CarPositions(const ProjectClass& project) {
    std::map<const void*, ZvPointType> positions;
    std::lock_guard<std::recursive_mutex> guard(project.movingObjectLock);
    for (MovingObjectInstanceClass* car = project.movingObjectHead; car; car = car->Next)
        positions[car] = car->Position;
    return positions;
}

// Compares only cars found in both snapshots: with A at x 5 before, and A at x 5 and B at x 9 now,
// the answer is false, as B is new. A change in y alone does not count.
bool AnyMoved(const std::map<const void*, ZvPointType>& before,
              const std::map<const void*, ZvPointType>& now) {
    for (const auto& [car, position] : now) {
        auto was = before.find(car);
        if (was != before.end() && (was->second.x != position.x || was->second.z != position.z)) return true;
    }
    return false;
}

TEST(FrameLoop, TrafficMovementRunsFramesAndCarsWithoutInput) {
    StartProgram();
    if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
    ControlEnvironment env;
    DemoForm demo;
    demo.Open();
    // A fatal failure inside Open() returns from Open() only, so the test has to stop itself
    // before it uses the form.
    if (::testing::Test::HasFatalFailure()) return;
    TActiveFormX& form = *demo.form;
    QTest::mouseClick(form.ButtonTrafficMovement(), Qt::LeftButton);
    ASSERT_TRUE(form.TrafficMovement);
    const int64_t frames = form.Clock().FrameCounter;
    // From here on nothing but the event loop turns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Clock().FrameCounter >= frames + 10; }, 60000))
        << "frames by themselves: " << form.Clock().FrameCounter - frames;
    std::map<const void*, ZvPointType> before;
    // Each poll overwrites the snapshot, so the one that ends the wait, the first with a car in
    // it, is the base for the next check.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            before = CarPositions(*CurrentProject);
            return !before.empty();
        },
        60000))
        << "a car enters the crossing";
    // The base stays fixed while the polls go on, so even slow movement adds up to a difference.
    EXPECT_TRUE(QTest::qWaitFor([&] { return AnyMoved(before, CarPositions(*CurrentProject)); }, 60000))
        << "the cars move";
    demo.Close();
}

} // namespace
