// The traffic worker's hand-shake with the frames, its timing and its waits.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/DebugLog.h"
#include "project/DrivingThread.h"
#include "project/ProjectClass.h"
#include "tests/worker/WorkerTestSupport.h"
#include "traffic/RoadObstructionClass.h"
#include "view/controls/ZvProgressState.h"

namespace worker_test {
namespace {

// The sink lambda captures nothing and reaches the list through this function. The list is static
// and outlives a test, so a test empties it before it installs the sink.
std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
}

// One test project with one recording car, stepped by its own worker.
struct SteppedProject {
    // The worker's callback captures this, so the object must stay where it was built. Tests
    // change FixedFrameRate on their own clock after this constructor and expect the worker to
    // follow, so the clock must outlive the worker.
    explicit SteppedProject(const FrameClock& clock, std::function<void(RecordingCar&)> action = {})
        : car(new RecordingCar(&project, std::move(action))), worker(clock, [this] { return &project; }) {
        project.AddMovingObject(car);
    }
    // One step started and waited for, as a fixed-rate frame does.
    void Step() {
        worker.StartStep();
        worker.WaitStepDone();
    }
    // Members are destroyed in reverse order, so the worker goes first, while the project and car
    // its step walks still exist.
    ProjectClass project{nullptr};
    RecordingCar* car;
    TDrivingThread worker;
};

TEST(TrafficWorkerTiming, EachStepCoversTheTimeSinceTheLastOneAtMost200Ms) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    SteppedProject s(clock);
    struct Case {
        const char* what;
        int64_t now;
        int32_t fixedRate;
        bool resync;
        double ms;
    };
    // The rows build on one another, because each step is measured from the stamp the row before
    // left. 5060 after 5030 gives 30, 15259 after 5259 gives 10000 and is cut to 200, and a rate
    // of 25 gives 1000 / 25 = 40 whatever the counter says. Reordering rows changes the expected
    // values.
    const Case cases[] = {
        {"the first step, from a stamp of 0", 5000, 0, false, 200},
        {"after a resynchronisation", 5030, 0, true, 0},
        {"30 ms later", 5060, 0, false, 30},
        {"199.5 ms later", 5259, 0, false, 199},
        {"a pause of ten seconds", 15259, 0, false, 200},
        {"a fixed rate of 25, whatever the time", 15260, 25, false, 40},
        {"a fixed rate with no time passed", 15260, 25, false, 40},
        {"real time again, measured from the fixed-rate step", 15270, 0, false, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.FixedFrameRate = c.fixedRate;
        counter.ticks = c.now;
        // Called after the counter is set, so the stamp becomes the current time and the step that
        // follows covers 0 ms.
        if (c.resync) s.worker.ResyncClock();
        s.Step();
        EXPECT_DOUBLE_EQ(s.car->lastMs, c.ms);
        // The stamp moves to the current time even when the step was cut to 200 ms or had a fixed
        // length. That is why the last row measures 15270 - 15260 = 10.
        EXPECT_EQ(s.worker.LastStepStamp, c.now);
    }
    EXPECT_EQ(s.car->moves, int(std::size(cases)));
}

TEST(TrafficWorkerFrames, AFixedRateFrameWaitsForItsStepAndARealTimeFrameGoesOn) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    Gate gate;
    bool blocking = false;
    // The flag is a plain bool read on the worker's thread. It is changed after the fixed-rate
    // frame has waited for its step and before the next start, so no step reads it meanwhile.
    SteppedProject s(clock, [&](RecordingCar&) {
        if (blocking) gate.Pass();
    });
    clock.FixedFrameRate = 25;
    s.worker.StartFrameStep();
    EXPECT_EQ(s.car->moves, 1);
    EXPECT_DOUBLE_EQ(s.car->lastMs, 40);

    // In real time the frame returns while its step still runs.
    clock.FixedFrameRate = 0;
    blocking = true;
    s.worker.StartFrameStep();
    // Were the real-time frame to wait for its step, the test would hang before this line, since
    // the gate is opened further down.
    gate.WaitReached();
    EXPECT_EQ(s.car->moves, 2);
    gate.Open();
    s.worker.WaitStepIdle();
}

TEST(TrafficWorkerFrames, AThrowingStepIsLoggedAndEndsThatStepOnly) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    clock.FixedFrameRate = 25;
    // The car's count has already gone up when the action runs, so the first step sees 1 and
    // throws, and the second sees 2 and passes.
    SteppedProject s(clock, [](RecordingCar& car) {
        if (car.moves == 1) throw std::runtime_error("wheel came off");
    });
    Lines().clear();
    platform::SetDebugSink([](const std::string& line) { Lines().push_back(line); });
    // The frame that waits for the failing step is not left hanging.
    s.worker.StartFrameStep();
    platform::SetDebugSink(nullptr);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_NE(Lines()[0].find("Traffic step failed: wheel came off"), std::string::npos) << Lines()[0];
    // The car chain's lock was left, and the worker goes on stepping.
    std::thread other([&] {
        // A recursive mutex lets its holder lock it again, so the attempt is made on a fresh
        // thread that cannot be the holder. Trying instead of blocking turns a lock left behind
        // into a failure, not a hang.
        std::unique_lock<std::recursive_mutex> lock(s.project.movingObjectLock, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    });
    other.join();
    EXPECT_FALSE(s.worker.Ended());
    s.worker.StartFrameStep();
    EXPECT_EQ(s.car->moves, 2);
    // The step that threw is counted too.
    EXPECT_EQ(s.worker.StepCount(), 2);
}

TEST(TrafficWorkerWaits, WaitStepIdleWaitsWhileTheWorkerIsInsideAStep) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    Gate gate;
    SteppedProject s(clock, [&](RecordingCar&) { gate.Pass(); });
    s.worker.StartStep();
    gate.WaitReached();
    std::atomic<bool> returned{false};
    std::thread ui([&] {
        s.worker.WaitStepIdle();
        returned = true;
    });
    // Gives a wait that wrongly ignores the running step time to return and set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned);
    gate.Open();
    ui.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(s.worker.StepCount(), 1);
}

TEST(TrafficWorkerWaits, WaitStepIdleCancelsAStartTheWorkerHasNotTakenUp) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    Gate gate;
    // The gate holds the first step alone. A second step taken up by mistake would run straight
    // through and show in the counts.
    SteppedProject s(clock, [&](RecordingCar& car) {
        if (car.moves == 1) gate.Pass();
    });
    s.worker.StartStep();
    gate.WaitReached();
    // A second frame signals a start while the first step runs; the wait drops it.
    s.worker.StartStep();
    // The gate opens late so that the main thread is already inside WaitStepIdle. Opened earlier,
    // the worker could finish the first step and take up the second start before the wait cancels
    // it.
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        gate.Open();
    });
    s.worker.WaitStepIdle();
    opener.join();
    // Leaves the worker time to take up a start that was not dropped, before the counts are read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.worker.StepCount(), 1);
    EXPECT_EQ(s.car->moves, 1);
    // The next frame's start is taken up as usual.
    s.Step();
    EXPECT_EQ(s.car->moves, 2);
}

TEST(TrafficWorkerWaits, AnEndedWorkerIsNeverWaitedFor) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    SteppedProject s(clock);
    s.worker.Terminate();
    // Terminate does not promise that the thread has ended on return, so the test spins until it
    // has.
    while (!s.worker.Ended())
        std::this_thread::yield();
    // A fixed-rate frame after the end returns, and so do the waits.
    clock.FixedFrameRate = 25;
    s.worker.StartFrameStep();
    s.worker.WaitStepDone();
    s.worker.WaitStepIdle();
    EXPECT_EQ(s.car->moves, 0);
}

TEST(TrafficWorkerWaits, AStepThatReachesTheProjectsWaitDoesNotWaitForItself) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    // The wait runs on the worker's own thread here. Waiting for the current step to end would
    // block that step for good, and Step below would not return.
    SteppedProject s(clock, [](RecordingCar&) { ProjectClass::WaitStepIdle(); });
    s.Step();
    EXPECT_EQ(s.car->moves, 1);
}

TEST(TrafficWorkerWaits, TheProjectWaitsThroughTheHookOfTheLiveWorkerOnly) {
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    Gate gate;
    // Held by pointer so that the worker can be destroyed halfway through the test.
    auto s = std::make_unique<SteppedProject>(clock, [&](RecordingCar&) { gate.Pass(); });
    s->worker.StartStep();
    gate.WaitReached();
    std::atomic<bool> reset{false};
    std::thread ui([&] {
        s->project.ResetTraffic();
        reset = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(reset);
    gate.Open();
    ui.join();
    EXPECT_EQ(s->project.movingObjectHead, nullptr);
    // A clear by another owner leaves the hook; the worker's end removes it.
    int calls = 0;
    // The address of calls serves as an owner key. It differs from the key the worker registered
    // with, so this clear has no effect.
    ProjectClass::ClearStepIdleHook(&calls);
    s.reset();
    ProjectClass::WaitStepIdle();
    ProjectClass::SetStepIdleHook(&calls, [&] { ++calls; });
    // A null owner does not match the key either, so the hook stays and the next wait raises calls
    // to 1.
    ProjectClass::ClearStepIdleHook(nullptr);
    ProjectClass::WaitStepIdle();
    EXPECT_EQ(calls, 1);
    ProjectClass::ClearStepIdleHook(&calls);
    ProjectClass::WaitStepIdle();
    EXPECT_EQ(calls, 1);
}

// Each change of what a step walks waits first.
TEST(TrafficWorkerWaits, ProjectChangesWaitForTheStepFirst) {
    struct Case {
        const char* what;
        // The pointer is passed by reference so that the last case can free the project itself.
        std::function<void(std::unique_ptr<ProjectClass>&)> change;
    };
    const Case cases[] = {
        {"resetting traffic", [](auto& p) { p->ResetTraffic(); }},
        {"generating roads and intersections", [](auto& p) { p->GenerateRoadsAndIntersections(nullptr, 7); }},
        {"rebuilding obstructions", [](auto& p) { p->RefreshRoadObstructions(); }},
        {"a plug-in's rebuild of an obstruction",
         [](auto& p) {
             RoadObstructionClass works(p.get());
             // Called through the interface, the way a plug-in reaches it.
             static_cast<IZvRoadObstruction&>(works).RebuildObstruction();
         }},
        {"the scene generation",
         [](auto& p) {
             TZvProgressRecorder progress;
             p->Generate(0, &progress);
         }},
        {"freeing the project", [](auto& p) { p.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto project = std::make_unique<ProjectClass>(nullptr);
        int calls = 0;
        ProjectClass::SetStepIdleHook(&calls, [&] { ++calls; });
        c.change(project);
        // The hook refers to this round's calls, so it must be removed before that variable goes
        // out of scope.
        ProjectClass::ClearStepIdleHook(&calls);
        // A change may wait more than once on its way, so the count has a lower bound only.
        EXPECT_GE(calls, 1);
    }
}

TEST(FinishedCars, EachIsSeenBeforeItIsFreedAndIsFreedEvenWhenThatThrows) {
    ProjectClass p(nullptr);
    std::atomic<int> alive{0};
    struct CountedCar : RecordingCar {
        CountedCar(TObject* owner, std::atomic<int>& alive) : RecordingCar(owner), alive_(alive) { ++alive_; }
        ~CountedCar() override { --alive_; }
        std::atomic<int>& alive_;
    };
    auto* first = new CountedCar(&p, alive);
    auto* second = new CountedCar(&p, alive);
    p.AddMovingObject(first);
    p.AddMovingObject(second);
    // Removed cars are put at the head of their chain, so second, removed last, is seen and freed
    // first.
    p.RemoveMovingObject(first);
    p.RemoveMovingObject(second);
    std::vector<MovingObjectInstanceClass*> seen;
    // The form ends drive mode when the user drives the car; that may fail.
    auto stopDriving = [&](MovingObjectInstanceClass& car) {
        // The car being shown still counts as alive: 2 - 0 = 2 on the first call and 2 - 1 = 1 on
        // the second.
        EXPECT_EQ(alive, 2 - int(seen.size()));
        seen.push_back(&car);
        if (seen.size() == 1) throw std::runtime_error("drive mode would not end");
    };
    EXPECT_THROW(p.FreeRemovedObjects(stopDriving), std::runtime_error);
    EXPECT_EQ(seen, std::vector<MovingObjectInstanceClass*>{second});
    // The exception reaches the caller, yet the car it was thrown for is gone. The other car stays
    // in the chain for the next call.
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(p.removedObjectHead, first);
    std::thread other([&] {
        std::unique_lock<std::recursive_mutex> lock(p.removedObjectLock, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    });
    other.join();
    // The return value is the number of cars freed. By now seen grows to 2, so the callback does
    // not throw again.
    EXPECT_EQ(p.FreeRemovedObjects(stopDriving), 1);
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(p.removedObjectHead, nullptr);
}

} // namespace
} // namespace worker_test
