// Generators of the demo scene starting cars on its roads' entry lanes.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/helpers/ZvRandom.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "tests/demo/DemoSuite.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"

namespace {

// Each test starts from a scene emptied of traffic. The helpers reach `project` from static
// methods, so it is not the property of one fixture object, and tests that change a generator's
// rate, speed or profile put the old values back at their end.
class DemoGenerators : public demo_scene::DemoSuite {
protected:
    // Tests also call this in the middle of their body, once per road or case, so that Cars()
    // counts only what the current round has spawned. Car pointers from an earlier round must not
    // be used after it.
    void SetUp() override {
        DemoSuite::SetUp();
        project->ResetTraffic();
        project->FreeRemovedObjects();
    }
    static std::vector<CarInstanceClass*> Cars() {
        std::vector<CarInstanceClass*> cars;
        // The lock is held while the Next links are followed and released on return. The caller
        // gets a snapshot of borrowed pointers, not ownership.
        std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
        for (auto* c = project->movingObjectHead; c; c = c->Next)
            cars.push_back(ZvAs<CarInstanceClass>(c));
        return cars;
    }
    // Nothing is checked before the dereference, so the road number must exist. Numbers run from 1
    // to GetRoadCount().
    static TrafficGeneratorClass& Start(int32_t road) {
        return *project->GetRoad(road)->trafficGeneratorStart;
    }
    static TrafficGeneratorClass& Finish(int32_t road) {
        return *project->GetRoad(road)->trafficGeneratorFinish;
    }
};

TEST_F(DemoGenerators, TheDemoGeneratorsAreActiveSources) {
    for (int32_t r = 1; r <= project->GetRoadCount(); ++r)
        for (TrafficGeneratorClass* g : {&Start(r), &Finish(r)}) {
            EXPECT_TRUE(g->enabled && g->IsActive()) << r;
            EXPECT_EQ(g->rate, 300);
            EXPECT_EQ(g->initialSpeed, 40);
            EXPECT_EQ(g->profile, project->GetTrafficProfile(1));
        }
    EXPECT_TRUE(Start(1).usable && Start(2).usable);
}

TEST_F(DemoGenerators, ASpawnedCarStartsOnTheEntryLaneWithItsDriver) {
    for (int32_t r : {1, 2}) {
        const bool atEnd = false;
        RoadClass* road = project->GetRoad(r);
        // The car of the previous road has to go first, or the count of exactly one car below
        // would fail in the second round.
        SetUp();
        TrafficGeneratorClass& g = Start(r);
        // The count is compared with its value before the step, so the test does not depend on
        // where it stands after a reset.
        const int64_t before = g.spawnedCount;
        // Asks for one car from the next step. The step uses the request up, as the last check of
        // this loop body shows.
        g.spawnNow = true;
        g.Step(200);
        const std::vector<CarInstanceClass*> cars = Cars();
        ASSERT_EQ(cars.size(), 1u) << atEnd;
        CarInstanceClass& car = *cars[0];
        EXPECT_EQ(g.spawnedCount, before + 1);
        ASSERT_TRUE(car.Driver);
        EXPECT_EQ(car.Driver->Name.size(), 4u);
        EXPECT_EQ(car.AttachedCurve, road);
        EXPECT_EQ(car.Direction, atEnd ? 1 : 0);
        EXPECT_EQ(car.InitialSpeed, 40);
        EXPECT_EQ(car.Speed, 40);
        EXPECT_DOUBLE_EQ(car.InitialPosition, 0);
        EXPECT_TRUE(car.InitialPositionAllLaps);
        EXPECT_EQ(car.Model, project->GetTrafficProfile(1)->GetOption(1)->model);
        // The car is the rearmost of one of the entry lanes.
        int32_t onLanes = 0;
        for (int32_t lane = 1; lane <= road->GetLaneCount(true, 0); ++lane) {
            // Both outputs start with values the lane lookup must overwrite: a null curve or a
            // start of -1 left in place fails the checks below.
            IZvDrivableCurve* entry = nullptr;
            float start = -1;
            road->GetEndLaneCurve(true, lane, entry, start);
            ASSERT_TRUE(entry);
            EXPECT_EQ(start, 0);
            // Counting all matches instead of stopping at the first also catches a car entered on
            // two lanes.
            if (entry->FirstDriver() == car.Driver.get()) ++onLanes;
        }
        EXPECT_EQ(onLanes, 1);
        EXPECT_FALSE(g.spawnNow);
    }
}

TEST_F(DemoGenerators, ALaneTakesTheNextCarOnlyOnceItsRearmostCarIsClear) {
    TrafficGeneratorClass& g = Start(2);
    const int32_t lanes = project->GetRoad(2)->GetLaneCount(true, 0);
    ASSERT_GE(lanes, 1);
    // One car on every entry lane, then every lane is refused.
    for (int32_t i = 0; i < lanes; ++i) {
        g.spawnNow = true;
        g.Step(200);
    }
    std::vector<CarInstanceClass*> cars = Cars();
    ASSERT_EQ(int32_t(cars.size()), lanes);
    // With the single entry lane that the demo roads have, this is the car that blocks the lane,
    // and moving it by hand replaces driving it.
    CarDriverClass& first = *cars.back()->Driver;
    // 40 km/h needs more than 1.2 x 11.11^2 / 40 = 3.70 m.
    const double room = TrafficGeneratorClass::MinimumFreeSpace(40);
    EXPECT_NEAR(room, 3.704, 0.001);
    // Takes chance out of the test: whether a due check starts a car now depends on the free
    // space.
    g.spawnProbability = 1;
    // A check falls due at every step below.
    const double nextCheck = g.nextCheckTime = g.elapsedTime;
    // Both a car at the very start and one exactly at the limit still block the lane. The space
    // must be greater than the limit, which is why the accepted case further down adds 1 cm.
    for (float at : {0.0f, float(room)}) {
        first.distanceAlongPath = at;
        g.Step(200);
        EXPECT_EQ(int32_t(Cars().size()), lanes) << at;
        EXPECT_DOUBLE_EQ(g.nextCheckTime, nextCheck) << "a refused car is tried again at the next step";
    }
    first.distanceAlongPath = float(room) + 0.01f;
    g.Step(200);
    EXPECT_EQ(int32_t(Cars().size()), lanes + 1);
    // The check time moves on only now that a car has started, by one interval counted from the
    // old check time and not from the elapsed time.
    EXPECT_DOUBLE_EQ(g.nextCheckTime, nextCheck + g.checkInterval);
}

// Switched on, a generator that its own activity test calls inactive still checks, but starts no car:
// no rate (or one below 0), no speed to start its cars at, no profile to draw them from.
TEST_F(DemoGenerators, AnInactiveGeneratorStartsNoCar) {
    // The first row is the control with one car expected. Every other row changes a single value
    // of it, so a count of 0 can be put down to that value.
    struct Case {
        const char* what;
        int32_t rate, speed;
        bool profile;
        size_t cars;
    } cases[] = {{"active", 300, 40, true, 1},         {"rate below 0", -5, 40, true, 0},
                 {"rate 0", 0, 40, true, 0},           {"speed 0", 300, 0, true, 0},
                 {"speed below 0", 300, -10, true, 0}, {"no profile", 300, 40, false, 0}};
    TrafficGeneratorClass& g = Start(1);
    // Kept before the first round, because the last case sets the generator's profile to null.
    TrafficProfileClass* const profile = g.profile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g.SetRate(c.rate);
        g.initialSpeed = c.speed;
        g.profile = c.profile ? profile : nullptr;
        // Set after SetRate, so that the value 1 stands whatever the rate would give.
        g.spawnProbability = 1;
        g.nextCheckTime = g.elapsedTime;
        // Both switches must be on, otherwise a missing car would say nothing about rate, speed or
        // profile.
        ASSERT_TRUE(g.enabled && g.usable);
        // A changed seed shows that a random number was drawn even where no car starts, so
        // inactive generators still advance the random sequence.
        const uint32_t seed = zvrandom::RandSeed();
        g.Step(200);
        EXPECT_NE(zvrandom::RandSeed(), seed) << "the check draws as before";
        EXPECT_EQ(Cars().size(), c.cars);
    }
    // SetUp in this fixture does not itself set these fields, so the values that the first test
    // expects are put back here.
    g.SetRate(300);
    g.initialSpeed = 40;
    g.profile = profile;
}

TEST_F(DemoGenerators, GeneratorsSpawnIndependentlyInTheSameStep) {
    for (int32_t r : {1, 2})
        Start(r).spawnNow = true;
    // Both requests are already pending here. One car from each step shows that the first
    // generator does not use up the request of the second.
    Start(1).Step(200);
    Start(2).Step(200);
    const std::vector<CarInstanceClass*> cars = Cars();
    ASSERT_EQ(cars.size(), 2u);
    EXPECT_NE(cars[0]->AttachedCurve, cars[1]->AttachedCurve);
}

TEST_F(DemoGenerators, BothEndsOfEveryRoadSpawnIntoTheirOwnDirection) {
    // Each demo road has a carriageway each way, so each end has one lane leading in.
    for (int32_t r : {1, 2}) {
        RoadClass* road = project->GetRoad(r);
        EXPECT_EQ(road->GetLaneCount(true, 0), 1) << r;
        EXPECT_EQ(road->GetLaneCount(false, float(road->Length)), 1) << r;
        for (bool atStart : {true, false}) {
            SetUp();
            TrafficGeneratorClass& g = atStart ? Start(r) : Finish(r);
            g.spawnNow = true;
            g.Step(200);
            const std::vector<CarInstanceClass*> cars = Cars();
            ASSERT_EQ(cars.size(), 1u) << r << " " << atStart;
            CarDriverClass& d = *cars[0]->Driver;
            EXPECT_EQ(d.IsForward(), atStart) << r;
            // The distance is measured from the road's start for both directions, so a car from
            // the finish generator stands within 1 m of the road's length, not near 0.
            EXPECT_NEAR(d.GetRoadDistance(), atStart ? 0 : road->Length, 1) << r;
        }
    }
}

TEST_F(DemoGenerators, WithoutAProfileNoCarIsDrawnAndTheCheckPasses) {
    TrafficGeneratorClass& g = Start(1);
    TrafficProfileClass* profile = g.profile;
    g.profile = nullptr;
    g.spawnProbability = 1;
    const double nextCheck = g.nextCheckTime;
    // A step far longer than the 200 used elsewhere makes the pending check fall due without
    // touching its time. Even so, the check time advances by just one interval.
    g.Step(100000);
    g.profile = profile;
    EXPECT_TRUE(Cars().empty());
    EXPECT_DOUBLE_EQ(g.nextCheckTime, nextCheck + g.checkInterval);
}

} // namespace
