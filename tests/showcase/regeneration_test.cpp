// Whatever makes the showcase's roads, crossings or road works again while its traffic runs must leave no
// car holding what it freed: the display regeneration of "Reload Textures", a whole generation, a
// variant switch and a plug-in's rebuild of the road works, each while the worker steps the cars.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/helpers/ZvRandom.h"
#include "intersections/DrivingCurveDetails.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "roads/RoadClass.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/RoadObstructionClass.h"
#include "view/controls/ZvProgressState.h"

namespace {

// A scene of its own: these tests make its roads again.
class ShowcaseRegeneration : public showcase::ShowcaseSuite {
protected:
    void SetUp() override {
        ShowcaseSuite::SetUp();
        CurrentViewSet = 0;
        project->ResetTraffic();
        project->FreeRemovedObjects();
        clock.FixedFrameRate = 5;
        worker = std::make_unique<TDrivingThread>(clock, [this] { return project; });
    }
    void TearDown() override {
        worker.reset();
        CurrentViewSet = 0;
        project->RefreshRoadObstructions();
        project->ResetTraffic();
        project->FreeRemovedObjects();
    }

    // Steps of 200 ms on the worker, each followed by what a frame does; every running car is checked
    // after each.
    void Run(double seconds) {
        for (int i = 0; i < int(seconds * 5 + 0.5); ++i) {
            worker->StartStep();
            worker->WaitStepDone();
            project->FreeRemovedObjects();
            project->RunQueuedInstanceCommands();
            ExpectEveryCarInItsQueue();
            if (HasFailure()) return;
        }
    }

    // Every car on its way stands in the queue of the curve its route is on; none is lost to it.
    void ExpectEveryCarInItsQueue() {
        std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
        for (MovingObjectInstanceClass* o = project->movingObjectHead; o; o = o->Next) {
            auto* car = ZvAs<CarInstanceClass>(o);
            if (!car || !car->Driver || car->Driver->Finished) continue;
            CarDriverClass& d = *car->Driver;
            ASSERT_NE(d.currentEntry, nullptr) << d.Name;
            IZvDrivableCurve* curve = d.LinkedCurve(0);
            ASSERT_EQ(curve, d.currentEntry->Curve) << d.Name;
            int n = 0;
            auto* c = static_cast<CarDriverClass*>(curve->FirstDriver());
            for (; c && c != &d && n <= project->movingObjectCount; c = c->NextCarOn(curve))
                ++n;
            ASSERT_EQ(c, &d) << d.Name << " is not in its curve's queue";
        }
    }

    // The cars with a driver: running, in a crossing, and on the road works' own curves: on a merge
    // curve into the open lane, and on a lead-out curve back into the closed one.
    struct Census {
        int running = 0, crossing = 0, merging = 0, leaving = 0;
    };
    Census Count() {
        Census n;
        RoadObstructionClass* works = RoadWorks();
        std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
        for (MovingObjectInstanceClass* o = project->movingObjectHead; o; o = o->Next) {
            auto* car = ZvAs<CarInstanceClass>(o);
            if (!car || !car->Driver || car->Driver->Finished) continue;
            CarDriverClass& d = *car->Driver;
            ++n.running;
            n.crossing += d.IsInIntersection();
            if (!works || !works->IsOwnCurve(d.currentEntry->Curve)) continue;
            if (d.previousEntry && works->IsClosure(d.previousEntry->EndPathfinder))
                ++n.leaving;
            else
                ++n.merging;
        }
        return n;
    }

    // Runs until the census shows what is asked for, at most the given time.
    bool RunUntil(const std::function<bool(const Census&)>& wanted, double seconds) {
        for (double t = 0; t < seconds && !HasFailure(); t += 0.2) {
            if (wanted(Count())) return true;
            Run(0.2);
        }
        return false;
    }

    RoadObstructionClass* RoadWorks() {
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            if (project->GetRoad(i)->GetObstructionCount() > 0) return project->GetRoad(i)->GetObstruction(1);
        return nullptr;
    }

    // Once the cars have left, no lane or crossing keeps a queue, and the finished cars hold no route.
    void ExpectTrafficOffTheLanes() {
        {
            std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
            for (MovingObjectInstanceClass* o = project->movingObjectHead; o; o = o->Next)
                if (auto* car = ZvAs<CarInstanceClass>(o)) {
                    EXPECT_FALSE(car->Driver) << "a car still drives";
                }
        }
        std::lock_guard<std::recursive_mutex> guard(project->removedObjectLock);
        int finished = 0;
        for (MovingObjectInstanceClass* o = project->removedObjectHead; o; o = o->Next)
            if (auto* car = ZvAs<CarInstanceClass>(o); car && car->Driver) {
                ++finished;
                EXPECT_EQ(car->Driver->currentEntry, nullptr) << car->Driver->Name;
                EXPECT_EQ(car->Driver->LinkedCurve(0), nullptr) << car->Driver->Name;
                EXPECT_EQ(car->Driver->LinkedCurve(1), nullptr) << car->Driver->Name;
            }
        EXPECT_GT(finished, 0) << "the cars go as finished cars, freed after the next frame";
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            for (const auto& lane : project->GetRoad(i)->laneCurves)
                EXPECT_EQ(lane->FirstDriver(), nullptr);
    }

    FrameClock clock;
    std::unique_ptr<TDrivingThread> worker;
};

// Each regeneration with cars everywhere, one of them started on the worker just before it (the
// command waits for that step): the cars leave, the generators start new ones, and the traffic runs on.
TEST_F(ShowcaseRegeneration, RegeneratingTakesTheCarsOffAndTheTrafficStartsAgain) {
    struct Case {
        const char* what;
        std::function<void(ProjectClass&)> regenerate;
    };
    const Case cases[] = {
        {"the display regeneration of Reload Textures",
         [](ProjectClass& p) {
             TZvProgressRecorder progress;
             p.Generate(_gfDisplay, &progress);
         }},
        {"the whole generation",
         [](ProjectClass& p) {
             TZvProgressRecorder progress;
             p.Generate(_gfModels | _gfGround | _gfDisplay, &progress);
         }},
        {"the roads and crossings alone",
         [](ProjectClass& p) { p.GenerateRoadsAndIntersections(nullptr, 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zvrandom::SetRandSeed(3);
        project->ResetTraffic();
        Run(60);
        const Census before = Count();
        ASSERT_GT(before.crossing, 0);
        // One car finishes in a step and waits among the finished cars for the next frame, holding its
        // route until then unless the regeneration takes it.
        {
            std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
            static_cast<CarInstanceClass*>(project->movingObjectHead)->Driver->Finished = 1;
        }
        worker->StartStep();
        worker->WaitStepDone();
        worker->StartStep();
        c.regenerate(*project);
        ExpectTrafficOffTheLanes();
        project->FreeRemovedObjects();
        Run(60);
        EXPECT_GT(Count().running, before.running / 2);
    }
}

// The road works come and go with the variants while cars drive through them, on their merge and
// lead-out curves too: those take up their lane or go, the rest choose again; none holds a freed curve.
TEST_F(ShowcaseRegeneration, VariantSwitchesRerouteTheCarsAtTheRoadWorks) {
    zvrandom::SetRandSeed(1);
    for (int round = 1; round <= 8 && !HasFailure(); ++round) {
        // Alternately with a car merging and with one leaving the works.
        const bool leaving = round % 2 == 0;
        ASSERT_TRUE(RunUntil([&](const Census& n) { return (leaving ? n.leaving : n.merging) > 0; }, 300))
            << "round " << round;
        for (int32_t set : {1, 2, 0}) {
            CurrentViewSet = set;
            worker->StartStep();
            project->RefreshRoadObstructions();
            ExpectEveryCarInItsQueue();
            Run(3);
        }
    }
}

// A plug-in that changes which lanes the road works close and rebuilds them does so between steps, with
// cars on the works' curves.
TEST_F(ShowcaseRegeneration, APlugInsRebuildOfTheRoadWorksWaitsForTheStepAndKeepsTheCars) {
    RoadObstructionClass* works = RoadWorks();
    ASSERT_NE(works, nullptr);
    IZvRoadObstruction* plugIn = works;
    zvrandom::SetRandSeed(5);
    for (int round = 1; round <= 6 && !HasFailure(); ++round) {
        ASSERT_TRUE(RunUntil([](const Census& n) { return n.merging + n.leaving > 0; }, 300)) << round;
        // The other lane of the side closed instead.
        plugIn->SetBlockedLane(true, 1, round % 2 == 0);
        plugIn->SetBlockedLane(true, 2, round % 2 == 1);
        worker->StartStep();
        plugIn->RebuildObstruction();
        ExpectEveryCarInItsQueue();
        Run(3);
    }
    plugIn->SetBlockedLane(true, 1, true);
    plugIn->SetBlockedLane(true, 2, false);
    plugIn->RebuildObstruction();
}

} // namespace
