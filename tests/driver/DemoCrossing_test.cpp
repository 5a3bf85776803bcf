#include <map>
#include <cstdio>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "DriverTestSupport.h"
#include "foundation/helpers/ZvRandom.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/TrafficController.h"
#include "project/ProjectClass.h"
#include "project/ProjectSignals.h"
#include "roads/RoadClass.h"
#include "tests/demo/DemoOpening.h"
#include "tests/demo/DemoSuite.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TempFolder.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficGeneratorClass.h"

using namespace drivertest;

namespace {
const std::string kSourceRoot = std::string(KAVRO_TEST_DATA) + "/../..";
constexpr float kFront = 2, kRear = 2.5f;

struct Fleet {
    std::vector<std::unique_ptr<TestCar>> cars;
    int32_t spawned = 0, finished = 0;
};
} // namespace

// The demo's signalled crossing driven for 10 simulated minutes in 200 ms steps, cars put on the four
// entry lanes whenever the last one has moved off: nobody runs a red, no two cars overlap on a lane,
// and every car either left the network or is still on it.
TEST(DemoCrossingTraffic, TenMinutesOfTrafficKeepTheSignalsAndTheGaps) {
    StartProgramOffscreen();
    test_support::TempFolder work;
    const std::string scene = demo_scene::UnpackPackage(demo_scene::DemoPackage(kSourceRoot), work.Path());
    std::unique_ptr<ProjectClass> project = demo_scene::OpenAndGenerate(scene);
    zvrandom::SetRandSeed(31);

    // Every lane of both roads starts at a road end.
    std::vector<IZvDrivableCurve*> entries;
    for (int32_t r = 1; r <= project->GetRoadCount(); ++r)
        for (auto& curve : project->GetRoad(r)->laneCurves)
            entries.push_back(curve.get());
    ASSERT_EQ(entries.size(), 4u);
    std::vector<IntersectionDriveBaseClass*> crossings;
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i)
        if (auto* x = ZvAs<IntersectionDriveBaseClass>(project->GetIntersection(i))) crossings.push_back(x);
    ASSERT_FALSE(crossings.empty());

    Fleet fleet;
    std::map<CarDriverClass*, float> lastFront; // front position on a signalled path, per car
    std::set<IZvDrivableCurve*> signalledPathsUsed;
    int32_t redRuns = 0, overlaps = 0, stoppedAtRed = 0;
    for (int32_t step = 1; step <= 3000; ++step) {
        // One new car per entry every 4 s when the lane's start is clear.
        if (step % 20 == 1)
            for (IZvDrivableCurve* curve : entries) {
                auto* last = static_cast<CarDriverClass*>(curve->FirstDriver());
                if (last && last->DistanceOnCurve(curve) < 20) continue;
                auto car = std::make_unique<TestCar>(50, kFront, kRear);
                car->Drive(*curve);
                fleet.cars.push_back(std::move(car));
                ++fleet.spawned;
            }
        for (auto& car : fleet.cars)
            car->D().Move(200);
        for (IntersectionDriveBaseClass* x : crossings)
            project_signals::AdvanceSignalsOf(*x, 200);

        for (auto it = fleet.cars.begin(); it != fleet.cars.end();) {
            CarDriverClass& d = (*it)->D();
            if (d.Finished) {
                EXPECT_EQ(d.LinkedCurve(0), nullptr);
                lastFront.erase(&d);
                it = fleet.cars.erase(it);
                ++fleet.finished;
                continue;
            }
            IZvDrivableCurve* curve = d.LinkedCurve(0);
            if (CarDriverClass* ahead = d.carAhead[0]) {
                const float gap = ahead->DistanceOnCurve(curve) - d.distanceAlongPath - kRear - kFront;
                if (gap < 0) ++overlaps;
                EXPECT_GE(gap, 0) << "overlap on a lane at step " << step;
            }
            auto* path = ZvQuery<IZvDrivableIntersectionCurve>(curve);
            if (path && path->Priority() == IntersectionDrivePathPriorityType::_ippSignalled) {
                signalledPathsUsed.insert(curve);
                const float front = d.distanceAlongPath + kFront, line = path->StoppingPoint() + kFront;
                auto seen = lastFront.find(&d);
                if (seen != lastFront.end() && seen->second <= line && front > line &&
                    path->SignalState() == 2)
                    ++redRuns;
                if (path->SignalState() == 2 && d.p_speed < 0.01f && front <= line) ++stoppedAtRed;
                lastFront[&d] = front;
            } else
                lastFront.erase(&d);
            ++it;
        }
    }
    const int32_t running = int32_t(fleet.cars.size());
    RecordProperty("spawned", fleet.spawned);
    RecordProperty("finished", fleet.finished);
    RecordProperty("running", running);
    std::printf("demo crossing, 10 min: spawned=%d finished=%d running=%d\n", fleet.spawned, fleet.finished,
                running);
    EXPECT_EQ(redRuns, 0);
    EXPECT_EQ(overlaps, 0);
    EXPECT_EQ(fleet.spawned, fleet.finished + running);
    EXPECT_GT(fleet.finished, 40);
    EXPECT_GE(signalledPathsUsed.size(), 4u);
    EXPECT_GT(stoppedAtRed, 0) << "no car ever waited at a red light";
    for (auto& car : fleet.cars)
        EXPECT_NE(car->D().LinkedCurve(0), nullptr) << "a running car left every lane";
    fleet.cars.clear();
    CurrentProject = nullptr;
}

namespace {

struct CrossingRun {
    int64_t spawned = 0, finished = 0, running = 0;
    int32_t overlaps = 0, redRuns = 0, lost = 0;
    // Cars that left the network in the last ten simulated minutes.
    int64_t finishedLately = 0;
};

int64_t SpawnedSoFar(ProjectClass& project) {
    int64_t n = 0;
    for (int32_t r = 1; r <= project.GetRoadCount(); ++r)
        n += project.GetRoad(r)->trafficGeneratorStart->spawnedCount +
             project.GetRoad(r)->trafficGeneratorFinish->spawnedCount;
    return n;
}

// The demo scene's own generators and signal controller, stepped as a frame does: 200 ms steps, the
// finished cars freed between them.
CrossingRun RunTheCrossing(ProjectClass& project, uint32_t seed, int32_t seconds) {
    zvrandom::SetRandSeed(seed);
    project.ResetTraffic();
    project.FreeRemovedObjects();
    project.ResetSignals();
    CrossingRun run;
    // The generators count from the scene's opening, not from a reset.
    const int64_t spawnedBefore = SpawnedSoFar(project);
    std::map<CarDriverClass*, float> lastFront; // front past the start of a signalled path, per car
    const int32_t steps = seconds * 5;
    for (int32_t step = 1; step <= steps; ++step) {
        project.StepSimulation(200);
        const int32_t freed = project.FreeRemovedObjects([&](MovingObjectInstanceClass& object) {
            if (auto* car = ZvAs<CarInstanceClass>(&object); car && car->Driver)
                lastFront.erase(car->Driver.get());
        });
        run.finished += freed;
        if (step > steps - 3000) run.finishedLately += freed;
        std::lock_guard<std::recursive_mutex> guard(project.movingObjectLock);
        for (auto* object = project.movingObjectHead; object; object = object->Next) {
            auto* car = ZvAs<CarInstanceClass>(object);
            if (!car || !car->Driver || car->Driver->Finished) continue;
            CarDriverClass& d = *car->Driver;
            IZvDrivableCurve* curve = d.LinkedCurve(0);
            if (!curve) {
                ++run.lost;
                continue;
            }
            if (CarDriverClass* ahead = d.carAhead[0]; ahead && !ahead->Finished) {
                const float gap = ahead->DistanceOnCurve(curve) - d.distanceAlongPath -
                                  ahead->Car->GetRearExtent() - car->GetFrontExtent();
                if (gap < 0) ++run.overlaps;
            }
            auto* path = ZvQuery<IZvDrivableIntersectionCurve>(curve);
            if (path && path->Priority() == IntersectionDrivePathPriorityType::_ippSignalled) {
                const float front = d.distanceAlongPath + car->GetFrontExtent();
                const float line = path->StoppingPoint() + car->GetFrontExtent();
                auto seen = lastFront.find(&d);
                if (seen != lastFront.end() && seen->second <= line && front > line &&
                    path->SignalState() == 2)
                    ++run.redRuns;
                lastFront[&d] = front;
            } else
                lastFront.erase(&d);
        }
    }
    run.spawned = SpawnedSoFar(project) - spawnedBefore;
    {
        std::lock_guard<std::recursive_mutex> guard(project.movingObjectLock);
        run.running = project.movingObjectCount;
    }
    project.ResetTraffic();
    project.FreeRemovedObjects();
    return run;
}

using DemoCrossingGenerators = demo_scene::DemoSuite;

// Ten simulated minutes of the demo's generators at both ends of both roads, through the project's
// simulation step: the signals hold, no two cars overlap on a lane, and no car is lost.
TEST_F(DemoCrossingGenerators, TenMinutesThroughTheSimulationStep) {
    const CrossingRun run = RunTheCrossing(*project, 1, 600);
    RecordProperty("spawned", int(run.spawned));
    RecordProperty("finished", int(run.finished));
    RecordProperty("running", int(run.running));
    std::printf("demo crossing with its generators, 10 min: spawned=%lld finished=%lld running=%lld\n",
                (long long)run.spawned, (long long)run.finished, (long long)run.running);
    EXPECT_EQ(run.redRuns, 0);
    EXPECT_EQ(run.overlaps, 0);
    EXPECT_EQ(run.lost, 0);
    EXPECT_EQ(run.spawned, run.finished + run.running);
    // Four entries feed the crossing: far more than a handful of cars get through.
    EXPECT_GT(run.finished, 100);
}

// A car at rest with its nose over the line once drove off into the red, and the crossing stood still
// within the hour. Seed 4 once locked the box for good: two cars turning across the median waited in
// it on green, each with a car behind it (in the start both paths of a lane share) standing in the
// other's way.
TEST_F(DemoCrossingGenerators, AnHourLaterTheCrossingStillFlows) {
    // The lock came after 23 minutes: half an hour shows it.
    const struct {
        uint32_t seed;
        int32_t seconds;
    } runs[] = {{1, 3600}, {2, 1800}, {3, 1800}, {4, 1800}, {5, 1800}};
    for (const auto& each : runs) {
        SCOPED_TRACE(each.seed);
        const CrossingRun run = RunTheCrossing(*project, each.seed, each.seconds);
        std::printf("demo crossing with its generators, seed %u, %d min: spawned=%lld finished=%lld "
                    "running=%lld\n",
                    each.seed, each.seconds / 60, (long long)run.spawned, (long long)run.finished,
                    (long long)run.running);
        EXPECT_EQ(run.redRuns, 0);
        EXPECT_EQ(run.overlaps, 0);
        EXPECT_EQ(run.lost, 0);
        EXPECT_EQ(run.spawned, run.finished + run.running);
        EXPECT_GT(run.finishedLately, 100);
    }
}

} // namespace
