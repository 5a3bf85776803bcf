// The user-interface thread resets traffic, regenerates and replaces the project while the worker steps
// as fast as frames start it. Run under ThreadSanitizer and AddressSanitizer: without the waits the
// step walks roads, intersections and cars that the other thread rebuilds or frees.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <set>

#include "intersections/IntersectionDrivepath.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "tests/intersections/IntersectionTestSupport.h"
#include "tests/worker/WorkerTestSupport.h"

namespace worker_test {
namespace {

constexpr auto kSignals = IntersectionTrafficControlType::_itcSignals;

// A car that drives along its road and reads the road's surface at every move; it finishes at the end.
class RoadCar : public CarInstanceClass {
public:
    RoadCar(TObject* owner, RoadClass* road, double speed)
        : CarInstanceClass(owner), road_(road), speed_(speed) {}
    void Move(int32_t, const MoveTime& dT) override {
        distance_ += speed_ * dT.CallerUnits() / 1000;
        const ZvPointType p = road_->GetPointAtOffset(distance_, 1.25);
        if (!std::isfinite(p.x) || distance_ >= road_->Length) Finished = true;
    }

private:
    RoadClass* road_;
    double speed_;
    double distance_ = 0;
};

class TrafficWorkerHammer : public isect_test::IntersectionTest {
protected:
    // Two crossing roads with a signalled intersection, made current.
    void Open() {
        // Short roads keep the thousand regenerations quick.
        isect_test::IntersectionTest::Build({{0, 80, 80}, {90, 80, 80}}, road_test::DualCarriageway(1));
        Signal();
    }
    void Signal() {
        for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i)
            if (auto* x = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i)))
                x->SetTypeOfTrafficControl(kSignals);
        project->ResetSignals();
    }
    void AddCars(int round) {
        for (int k = 0; k < 4; ++k)
            project->AddMovingObject(new RoadCar(project.get(), &Road(1 + (round + k) % 2), 10 + 5 * k));
    }
    // What a frame shows of the signals: the drive paths' states and, under the controller's lock, its
    // phases and their lamp commands.
    int ReadSignalStates() {
        int green = 0;
        for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
            auto* x = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i));
            if (!x) continue;
            for (int32_t p = 1; p <= x->DrivepathCount(); ++p)
                green += x->intersectionDrivepaths->Item(p)->SignalState.load() == 0;
            if (TrafficControllerClass* controller = x->SignalController()) {
                std::lock_guard<std::recursive_mutex> lock(controller->Lock());
                for (int32_t k = 1; k <= controller->PhaseCount(); ++k) {
                    TrafficPhaseClass* phase = controller->Phase(k);
                    green += phase->State() == SignalTimeType::_stGreen;
                    for (int32_t s = 1; s <= phase->SettingCount(); ++s)
                        green += phase->Setting(s)->Command(SignalDirectionType::_sdMainLight) ==
                                 SignalCommandType::_scGreenOn;
                }
            }
        }
        return green;
    }
};

TEST_F(TrafficWorkerHammer, ResetRegenerateAndReplaceTheProjectWhileTheWorkerSteps) {
    Open();
    FrameClock clock;
    TDrivingThread worker(clock, [this] { return project.get(); });
    int seen = 0;
    for (int round = 0; round < 1000; ++round) {
        worker.StartStep();
        AddCars(round);
        worker.StartStep();
        seen += ReadSignalStates();
        project->FreeRemovedObjects();
        worker.StartStep();
        if (round % 2 == 0) project->ResetTraffic();
        worker.StartStep();
        // An edit of the roads waits like every edit; then the generation builds them again.
        ProjectClass::WaitStepIdle();
        Road(1 + round % 2).built = false;
        project->GenerateRoadsAndIntersections(nullptr, 7);
        worker.StartStep();
        // The intersection's control is set from its dialog, which waits like every edit.
        ProjectClass::WaitStepIdle();
        Signal();
        worker.StartStep();
        seen += ReadSignalStates();
        if (round % 10 == 9) {
            // Closing: the form waits before it lets go of the project it steps.
            ProjectClass::WaitStepIdle();
            Open();
            AddCars(round);
        }
        // One step a round is waited for, so the worker steps at least once between the edits however
        // slowly it is scheduled; the other starts race the edits.
        worker.StartStep();
        worker.WaitStepDone();
    }
    worker.WaitStepIdle();
    EXPECT_GE(worker.StepCount(), 1000);
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(worker.Ended());
}

// Issue 26: the controllers advance through the worker while frames read the lamps.
TEST_F(TrafficWorkerHammer, SignalsAdvanceOnTheWorkerWhileFramesReadThem) {
    Open();
    auto* x = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(1));
    ASSERT_TRUE(x && x->SignalController());
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    TDrivingThread worker(clock, [this] { return project.get(); });
    TrafficControllerClass& controller = *x->SignalController();
    const double before = controller.StateTimer();
    std::set<SignalTimeType> states;
    for (int frame = 0; frame < 1000; ++frame) {
        counter.ticks += 50;
        worker.StartStep();
        ReadSignalStates();
        {
            std::lock_guard<std::recursive_mutex> lock(controller.Lock());
            states.insert(controller.Phase(1)->State());
        }
        // Each frame's step is done before the next frame, so that every step covers its 50 ms.
        worker.WaitStepDone();
    }
    worker.WaitStepIdle();
    // Fifty seconds of frames run the first phase through green, yellow and red.
    EXPECT_EQ(states.size(), 3u);
    EXPECT_NE(controller.StateTimer(), before);
}

TEST_F(TrafficWorkerHammer, DeletingARoadWaitsForTheStep) {
    Open();
    int calls = 0;
    ProjectClass::SetStepIdleHook(&calls, [&] { ++calls; });
    project->DeleteRoad(&Road(2));
    ProjectClass::ClearStepIdleHook(&calls);
    EXPECT_GE(calls, 1);
    EXPECT_EQ(project->GetRoadCount(), 1);
}

} // namespace
} // namespace worker_test
