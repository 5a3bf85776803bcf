/*
 * Steps a project by hand and checks the effect on moving cars, waypoints, road generators, lanes
 * and profile names. Cars hang in a linked chain from movingObjectHead; a step moves them, and a
 * car that sets Finished passes to a second chain at removedObjectHead, where it stays allocated
 * until FreeRemovedObjects or the project's destructor deletes it. The derived car and waypoint
 * record the calls they receive, and the tests read those records. movingObjectLock guards the
 * chain and its count while a worker steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "alignment/curves/FlightPath.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"

namespace project_test {

// A car that records its moves, finishes after a number of them and reports its end.
class StepCar : public CarInstanceClass {
public:
    // The counter is optional. When given it must outlive the car, whose destructor writes to it,
    // so tests declare it before the project that deletes the cars.
    StepCar(TObject* owner, int movesUntilFinished, std::atomic<int>* freed = nullptr)
        : CarInstanceClass(owner), left(movesUntilFinished), freedCount(freed) {}
    ~StepCar() override {
        if (freedCount) ++*freedCount;
    }
    // Counts down before testing: a car built with 1 finishes on its first move. Setting Finished
    // neither unlinks nor deletes the car; StepSimulation acts on the flag in the same step.
    void Move(int32_t pass, const MoveTime& dT) override {
        EXPECT_EQ(pass, 0);
        lastMs = dT.CallerUnits();
        ++moves;
        if (--left <= 0) Finished = true;
    }
    int left;
    int moves = 0;
    double lastMs = -1;
    std::atomic<int>* freedCount;
};

// Follows Next without taking the lock, so call it while no other thread steps. Previous needs its
// own checks.
std::vector<MovingObjectInstanceClass*> Chain(const ProjectClass& p) {
    std::vector<MovingObjectInstanceClass*> cars;
    for (auto* car = p.movingObjectHead; car; car = car->Next)
        cars.push_back(car);
    return cars;
}

TEST(ProjectChain, AddingPutsTheNewestFirstAndRemovingRelinks) {
    ProjectClass p(nullptr);
    auto* a = new StepCar(&p, 10);
    auto* b = new StepCar(&p, 10);
    auto* c = new StepCar(&p, 10);
    for (auto* car : {a, b, c})
        p.AddMovingObject(car);
    EXPECT_EQ(Chain(p), (std::vector<MovingObjectInstanceClass*>{c, b, a}));
    EXPECT_EQ(p.movingObjectCount, 3);
    // The head's next car becomes the head.
    p.RemoveMovingObject(c);
    EXPECT_EQ(Chain(p), (std::vector<MovingObjectInstanceClass*>{b, a}));
    EXPECT_EQ(b->Previous, nullptr);
    p.RemoveMovingObject(a);
    EXPECT_EQ(Chain(p), (std::vector<MovingObjectInstanceClass*>{b}));
    EXPECT_EQ(b->Next, nullptr);
    p.RemoveMovingObject(b);
    EXPECT_EQ(p.movingObjectHead, nullptr);
    EXPECT_EQ(p.movingObjectCount, 0);
    // The removed cars wait in their own chain, newest first, until a frame frees them.
    EXPECT_EQ(p.removedObjectHead, b);
    EXPECT_EQ(p.FreeRemovedObjects(), 3);
    EXPECT_EQ(p.removedObjectHead, nullptr);
    EXPECT_THROW(p.AddMovingObject(nullptr), EAssertionFailed);
    EXPECT_THROW(p.RemoveMovingObject(nullptr), EAssertionFailed);
}

TEST(ProjectChain, AnObjectOutsideTheChainIsAnAssertionAndTheLockIsFree) {
    ProjectClass p(nullptr);
    p.AddMovingObject(new StepCar(&p, 10));
    // Lives on the stack, so the refusal must come before it is linked into the removed chain, or
    // the project would later delete an object not made with new.
    StepCar stranger(&p, 10);
    EXPECT_THROW(p.RemoveMovingObject(&stranger), EAssertionFailed);
    // The probe needs a second thread because the mutex is recursive: this thread could lock it
    // again even if the failed removal had left it held. try_to_lock turns a held lock into a
    // failed expectation instead of a hang.
    std::thread other([&] {
        std::unique_lock<std::recursive_mutex> lock(p.movingObjectLock, std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    });
    other.join();
}

TEST(ProjectStep, AFinishingCarIsMovedUnlinkedAndFreedOnlyAfterTheFrame) {
    std::atomic<int> freed{0};
    ProjectClass p(nullptr);
    auto* stays = new StepCar(&p, 10, &freed);
    auto* ends = new StepCar(&p, 1, &freed);
    p.AddMovingObject(stays);
    p.AddMovingObject(ends);
    p.StepSimulation(150);
    // Reading ends is still valid here, as a finished car is unlinked but not deleted. After
    // FreeRemovedObjects below the pointer dangles.
    EXPECT_EQ(ends->moves, 1);
    EXPECT_DOUBLE_EQ(ends->lastMs, 150);
    EXPECT_EQ(stays->moves, 1);
    EXPECT_EQ(Chain(p), (std::vector<MovingObjectInstanceClass*>{stays}));
    EXPECT_EQ(p.movingObjectCount, 1);
    EXPECT_EQ(freed, 0);
    EXPECT_EQ(p.FreeRemovedObjects(), 1);
    EXPECT_EQ(freed, 1);
    // A step of 0 ms still walks every car.
    p.StepSimulation(0);
    EXPECT_EQ(stays->moves, 2);
    p.ResetTraffic();
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(p.movingObjectHead, nullptr);
    EXPECT_EQ(p.movingObjectCount, 0);
    // With no cars the reset still runs.
    EXPECT_NO_THROW(p.ResetTraffic());
}

TEST(ProjectStep, TheProjectFreesTheCarsOfBothChains) {
    std::atomic<int> freed{0};
    {
        // After one step the first car has 9 moves left in the moving chain and the second waits
        // in the removed chain, so a count of 2 needs the destructor to empty both.
        ProjectClass p(nullptr);
        p.AddMovingObject(new StepCar(&p, 10, &freed));
        p.AddMovingObject(new StepCar(&p, 1, &freed));
        p.StepSimulation(10);
    }
    EXPECT_EQ(freed, 2);
}

// The worker steps while the user-interface thread walks the chain and frees finished cars.
TEST(ProjectStep, AWorkerStepsWhileTheInterfaceThreadReadsAndFrees) {
    std::atomic<int> freed{0};
    ProjectClass p(nullptr);
    // The cars need 1 to 7 moves, so they finish spread over the first seven steps and ten steps
    // end all 200.
    for (int i = 0; i < 200; ++i)
        p.AddMovingObject(new StepCar(&p, 1 + i % 7, &freed));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int step = 0; step < 10; ++step)
            p.StepSimulation(200);
        done = true;
    });
    int walks = 0;
    // The short circuit matters: removedObjectHead is read without the lock, but not before done
    // is true and the worker has made its last step. If the worker ends before the first test, the
    // waiting cars still let the loop run once, which keeps walks above 0.
    while (!done || p.removedObjectHead) {
        {
            std::lock_guard<std::recursive_mutex> guard(p.movingObjectLock);
            int n = 0;
            for (auto* car = p.movingObjectHead; car; car = car->Next)
                ++n;
            EXPECT_EQ(n, p.movingObjectCount);
        }
        p.FreeRemovedObjects();
        ++walks;
        if (done) break;
    }
    worker.join();
    // The worker may finish more cars between the loop's last free and its check of done, so one
    // more call after the join is needed to reach 200.
    p.FreeRemovedObjects();
    EXPECT_EQ(freed, 200);
    EXPECT_EQ(p.movingObjectCount, 0);
    EXPECT_GT(walks, 0);
}

class RecordingWaypoint : public WaypointClass {
public:
    using WaypointClass::WaypointClass;
    void ExecuteCommands(bool forward, int32_t lane, bool includeLookAt, ISupportWaypointCommands*) override {
        calls.push_back({forward, lane, includeLookAt});
    }
    struct Call {
        bool forward;
        int32_t lane;
        bool lookAt;
    };
    std::vector<Call> calls;
};

TEST(ProjectWaypoints, FireBetweenThePreviousAndTheNewPositionBothEndsIncluded) {
    ProjectClass p(nullptr);
    RoadClass* road = new RoadClass(&p);
    p.roads.Add(road);
    RoadClass* other = new RoadClass(&p);
    p.roads.Add(other);
    auto add = [&](RoadClass* on, double d) {
        auto* w = new RecordingWaypoint(&p);
        w->road = on;
        w->distance = d;
        p.waypoints.push_back(w);
        return w;
    };
    auto* at90 = add(road, 90);
    auto* at100 = add(road, 100);
    auto* at101 = add(road, 101);
    // At 95 it lies inside the first case's interval, so the road comparison alone keeps it
    // silent.
    auto* elsewhere = add(other, 95);
    // Forwards the interval runs from position - step to position: 100 with 10 gives 90 to 100 and
    // leaves out 101. A step of 0 shrinks it to the point 100, which still fires.
    struct Case {
        double position, step;
        bool forward;
        std::vector<RecordingWaypoint*> fired;
    } cases[] = {
        {100, 10, true, {at90, at100}},
        {100, 0, true, {at100}},
        // Backwards the interval runs from the position to position + step.
        {100, 1, false, {at100, at101}},
    };
    for (const Case& c : cases) {
        for (auto* w : {at90, at100, at101, elsewhere})
            w->calls.clear();
        p.FireWaypoints(road, 1.6, c.position, c.step, c.forward, static_cast<IZvInstance*>(nullptr), true);
        for (auto* w : {at90, at100, at101, elsewhere}) {
            const bool expected = std::find(c.fired.begin(), c.fired.end(), w) != c.fired.end();
            // Must stop the test on a mismatch, because calls[0] is read next.
            ASSERT_EQ(w->calls.size(), expected ? 1u : 0u)
                << c.position << " " << c.step << " " << w->distance;
            if (expected) {
                EXPECT_EQ(w->calls[0].forward, c.forward);
                EXPECT_EQ(w->calls[0].lane, 2);
                EXPECT_TRUE(w->calls[0].lookAt);
            }
        }
    }
}

// Every road's two generators take the step, the first road's and the last one's too.
TEST(ProjectStep, TheGeneratorsAtBothEndsOfEveryRoadStep) {
    ProjectClass p(nullptr);
    std::vector<TrafficGeneratorClass*> generators;
    for (int i = 0; i < 3; ++i) {
        auto* road = new RoadClass(&p);
        p.roads.Add(road);
        for (TrafficGeneratorClass* g :
             {road->trafficGeneratorStart.get(), road->trafficGeneratorFinish.get()}) {
            g->enabled = true;
            g->usable = true;
            // No check falls due: the step only advances the generator's clock.
            g->nextCheckTime = 1e12;
            generators.push_back(g);
        }
    }
    p.StepSimulation(200);
    p.StepSimulation(200);
    // Generators were stored in pairs: k = 5 gives road 5 / 2 + 1 = 3 and, being odd, its finish.
    for (size_t k = 0; k < generators.size(); ++k)
        EXPECT_EQ(generators[k]->elapsedTime, 400) << "road " << k / 2 + 1 << (k % 2 ? " finish" : " start");
}

TEST(ProjectStep, ResettingTrafficFreesTheLanesOfEveryRoad) {
    ProjectClass p(nullptr);
    int driver = 0;
    std::vector<RoadLaneCurveClass*> lanes;
    for (int i = 0; i < 3; ++i) {
        auto* road = new RoadClass(&p);
        p.roads.Add(road);
        road->laneCurves.push_back(std::make_unique<RoadLaneCurveClass>(road));
        road->laneCurves.back()->SetFirstDriver(&driver);
        // A borrowed pointer: the reset has to clear the driver but keep the lane object, which is
        // read afterwards.
        lanes.push_back(road->laneCurves.back().get());
    }
    p.ResetTraffic();
    for (size_t k = 0; k < lanes.size(); ++k)
        EXPECT_EQ(lanes[k]->FirstDriver(), nullptr) << "road " << k + 1;
}

TEST(ProjectProfiles, NamesAreFreeUnlessAnotherProfileHasThem) {
    ProjectClass p(nullptr);
    auto* rush = new TrafficProfileClass(&p);
    rush->name = "Rush";
    auto* quiet = new TrafficProfileClass(&p);
    quiet->name = "Quiet";
    p.trafficProfiles->Add(rush);
    p.trafficProfiles->Add(quiet);
    EXPECT_EQ(p.GetTrafficProfileCount(), 2);
    EXPECT_EQ(p.GetTrafficProfile(2), quiet);
    // The profile passed in is left out of the comparison, so it may keep its own name. Case
    // counts: rush differs from Rush and is free.
    EXPECT_TRUE(p.IsTrafficProfileNameFree("Rush", rush));
    EXPECT_FALSE(p.IsTrafficProfileNameFree("Rush", quiet));
    EXPECT_TRUE(p.IsTrafficProfileNameFree("rush", quiet));
    EXPECT_THROW(p.GetTrafficProfile(3), std::exception);
}

} // namespace project_test
