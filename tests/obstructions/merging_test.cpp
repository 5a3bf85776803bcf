// Cars driven by the driver model through a road with a closed lane.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "ObstructionTestSupport.h"
#include "intersections/DrivingCurveDetails.h"
#include "models/store/ThreeDeeStudio.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

namespace {

using namespace obstruction_test;

// A car 4.5 m long with its reference point 2 m behind the front.
struct TestCar {
    // Declared before the car, which keeps a pointer to it, so the model is destroyed after the
    // car.
    ThreeDeeStudioClass model{nullptr};
    CarInstanceClass car{nullptr};
    // Stays set once the car has been on a merge curve, since by the end of the run it has left
    // that curve again.
    bool merged = false;
    explicit TestCar(int32_t kmh) {
        model.Maximum.z = 2;
        model.Minimum.z = -2.5f;
        car.Model = &model;
        car.InitialSpeed = kmh;
    }
    // Valid only after a driver has been assigned; the constructor does not create one.
    CarDriverClass& D() { return *car.Driver; }
};

class Merging : public ObstructionTest {};

struct MergeCase {
    const char* name;
    std::vector<int> blocked;
    int32_t lane; // the closed lane the cars start in
};

TEST_F(Merging, CarsLeaveTheClosedLaneBeforeTheClosureAndNoneDrivesThroughIt) {
    for (const MergeCase& c : {MergeCase{"outer lane into its neighbour", {1}, 1},
                               MergeCase{"middle lane split both ways", {2}, 2},
                               MergeCase{"two lanes into the third", {1, 2}, 1}}) {
        SCOPED_TRACE(c.name);
        ObstructionSpec spec;
        spec.start = 150;
        spec.end = 200;
        spec.leadIn = 60;
        spec.leadOut = 40;
        spec.left = c.blocked;
        RoadObstructionClass& o = Build({spec});
        ASSERT_TRUE(o.lanesBuilt);
        // The check of positions below takes distance as growing with x, which holds for the left
        // lanes only when traffic drives on the left.
        ASSERT_FALSE(Road().DrivesOnRight()) << "the left lanes run along increasing distance";
        const LaneAt start = Lane(Road(), 1, 1, c.lane);
        ASSERT_EQ(start.distance, 0);
        // The closed lane's centre line across the road (the road runs along +x at z = kNorth).
        ZvPointType closedCentre;
        // 175 m is the middle of the closure from 150 to 200 m.
        Road().GetLanePointAt(c.lane, 0, 175, closedCentre);

        std::vector<std::unique_ptr<TestCar>> cars;
        // A step is 200 ms. The eighth car enters at step 105, and the loop ends once step 900 is
        // done, about three minutes of driving.
        for (int step = 0; step < 5 * 60 * 30 && !(cars.size() == 8 && step > 900); ++step) {
            // A car every 3 s, 8 in all, at 50 km/h.
            if (step % 15 == 0 && cars.size() < 8) {
                cars.push_back(std::make_unique<TestCar>(50));
                TestCar& t = *cars.back();
                t.car.Driver = std::make_unique<CarDriverClass>(&t.car, 0.0f, start.curve);
            }
            // Newest first, as the project's chain walks them.
            for (auto it = cars.rbegin(); it != cars.rend(); ++it)
                (*it)->D().Move(200);
            // Positions are checked after all cars have moved, so they belong to the same moment.
            for (size_t k = 0; k < cars.size(); ++k) {
                CarDriverClass& d = cars[k]->D();
                // A finished car, or one without a current curve, has no place on the road to
                // check.
                if (d.Finished || !d.currentEntry) continue;
                const ZvPointType front = d.GetFrontPoint();
                const double along = front.x - kEast;
                // Merge curves are recognised by their owner: they belong to the obstruction, the
                // ordinary lane curves do not.
                if (auto* curve = dynamic_cast<RoadLaneCurveClass*>(d.currentEntry->Curve))
                    if (curve->Owner() == &o) cars[k]->merged = true;
                if (along > spec.start && along < spec.end) {
                    // 1.75 m is half a lane width, so the front must be outside the closed lane
                    // and not merely off its centre line.
                    EXPECT_GT(std::fabs(front.z - closedCentre.z), 1.75)
                        << "car " << k << " in the closed lane at " << along << " m";
                    // Also compares the curve itself, as a car could be beside the lane while
                    // still assigned to it.
                    EXPECT_NE(d.currentEntry->Curve, static_cast<IZvDrivableCurve*>(start.curve))
                        << "car " << k << " at " << along << " m";
                }
            }
        }
        ASSERT_EQ(cars.size(), 8u);
        for (size_t k = 0; k < cars.size(); ++k) {
            CarDriverClass& d = cars[k]->D();
            EXPECT_TRUE(cars[k]->merged) << "car " << k << " took a merge curve";
            const double along = d.GetFrontPoint().x - kEast;
            // A car that has not reached the road's end must at least be past the lead-out, 200 +
            // 40 = 240 m.
            EXPECT_TRUE(d.Finished || along > spec.end + spec.leadOut)
                << "car " << k << " stands at " << along;
        }
    }
}

TEST_F(Merging, CarsOfAFullyClosedSideStopBeforeTheClosure) {
    ObstructionSpec spec;
    spec.start = 150;
    spec.end = 200;
    spec.leadIn = 60;
    spec.leadOut = 40;
    spec.left = {1, 2, 3};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    const LaneAt start = Lane(Road(), 1, 1, 2);
    TestCar t(50);
    t.car.Driver = std::make_unique<CarDriverClass>(&t.car, 0.0f, start.curve);
    // 600 steps of 200 ms give the car two minutes to come to rest.
    for (int step = 0; step < 600; ++step)
        t.D().Move(200);
    const double along = t.D().GetFrontPoint().x - kEast;
    EXPECT_FALSE(t.D().Finished);
    EXPECT_LT(along, spec.start);
    // Together with the check above this puts the stop between 80 and 150 m: the lead-in starts at
    // 90 m, with 10 m allowed before it.
    EXPECT_GT(along, spec.start - spec.leadIn - 10);
    EXPECT_NEAR(t.D().p_speed, 0, 0.01);
}

} // namespace

namespace {

using namespace obstruction_test;

// A car of the project's chain that the simulation step drives through its driver model.
class DrivenCar : public CarInstanceClass {
public:
    using CarInstanceClass::CarInstanceClass;
    // The simulation calls this with a pass number, and only pass 0 drives, so the driver advances
    // once a step. Passing on Finished is what lets the step take the car out of the chain at the
    // road's end.
    void Move(int32_t pass, const MoveTime& dT) override {
        if (pass != 0 || !Driver) return;
        Driver->Move(dT.Milliseconds());
        if (Driver->Finished) Finished = true;
    }
};

class Rerouting : public ObstructionTest {
protected:
    // A car of the project at 50 km/h placed distance metres along the curve, its route running on
    // along the curve as chosen before the obstruction closed anything.
    DrivenCar& AddCar(RoadLaneCurveClass* curve, float distance) {
        // The project takes the car over through AddMovingObject. A car taken out of the chain
        // exists until FreeRemovedObjects, so the references held by the tests stay usable until
        // then.
        auto* car = new DrivenCar(project.get());
        car->Model = &model;
        car->InitialSpeed = 50;
        car->Driver = std::make_unique<CarDriverClass>(car, 0.0f, curve);
        CarDriverClass& d = *car->Driver;
        // The driver's constructor has already linked the car at distance 0. It has to be unlinked
        // and linked again at the new distance, or the curve would go on listing it at the start.
        d.UnlinkFromCurve(curve, 0);
        d.distanceAlongPath = distance;
        d.LinkIntoCurve(curve, 0, distance);
        project->AddMovingObject(car);
        return *car;
    }
    // Compares addresses only and never reads through the pointer, so it can be asked about a car
    // that has been removed.
    bool InChain(const MovingObjectInstanceClass* car) const {
        for (MovingObjectInstanceClass* m = project->movingObjectHead; m; m = m->Next)
            if (m == car) return true;
        return false;
    }
    void TearDown() override {
        // Cars point to the fixture's model and belong to the project, so they are cleared and
        // freed before the base class takes the scene down.
        if (project) project->ResetTraffic();
        if (project) project->FreeRemovedObjects({});
        ObstructionTest::TearDown();
    }
    static bool IsOwn(RoadObstructionClass& o, DrivenCar& car) {
        // A car without a current curve counts as not being on one of the obstruction's curves.
        return car.Driver->currentEntry && o.IsOwnCurve(car.Driver->currentEntry->Curve);
    }
    ThreeDeeStudioClass model{nullptr};
    void SetUp() override {
        ObstructionTest::SetUp();
        model.Maximum.z = 2;
        model.Minimum.z = -2.5f;
    }
};

TEST_F(Rerouting, ClosingALaneUnderWayRemovesCarsInsideAndReroutesThoseBefore) {
    ObstructionSpec spec;
    spec.start = 150;
    spec.end = 200;
    spec.leadIn = 60;
    spec.leadOut = 40;
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt) << "nothing closed yet";
    RoadLaneCurveClass* lane1 = Lane(Road(), 1, 1, 1).curve;
    // The lead-in runs from 90 to 150 m, so 120 m is inside it; the next car, at 20 m, still has
    // room to merge.
    DrivenCar& inside = AddCar(lane1, 120); // within the lead-in
    DrivenCar& before = AddCar(lane1, 20);
    // In the open neighbour lane at the same distance, to show that only cars in the closed lane
    // are removed.
    DrivenCar& elsewhere = AddCar(Lane(Road(), 1, 1, 2).curve, 120);
    ASSERT_EQ(before.Driver->currentEntry->EndPathfinder, nullptr) << "runs to the lane's end";

    o.SetBlockedLane(true, 1, true);
    // Setting the flag alone does not alter the lanes; the rebuild makes the curves, reroutes the
    // cars and runs a simulation step.
    o.Rebuild();
    ASSERT_TRUE(o.lanesBuilt);
    EXPECT_FALSE(InChain(&inside)) << "removed by the step the rebuild runs";
    EXPECT_TRUE(InChain(&before));
    EXPECT_TRUE(InChain(&elsewhere));
    // The route now ends at the lead-in of side 1, lane 1, with nothing after it, so the driver
    // has to choose there between going on and merging.
    EXPECT_EQ(before.Driver->currentEntry->EndPathfinder, AsInterface(o.leadInPathfinders[1][1]))
        << "chooses again at the lead-in";
    EXPECT_EQ(before.Driver->currentEntry->Next, nullptr);

    // Driven on, it merges and never drives in the closed stretch of its lane.
    ZvPointType closedCentre;
    Road().GetLanePointAt(1, 0, 175, closedCentre);
    for (int step = 0; step < 300 && InChain(&before); ++step) {
        project->StepSimulation(200);
        // The step may have taken the car out at the road's end, so the chain is asked again
        // before the driver is used.
        if (!InChain(&before)) break;
        const ZvPointType front = before.Driver->GetFrontPoint();
        const double along = front.x - kEast;
        if (along > spec.start && along < spec.end) {
            EXPECT_GT(std::fabs(front.z - closedCentre.z), 1.75) << along;
        }
    }
    project->FreeRemovedObjects({});
}

TEST_F(Rerouting, ACarWithoutADriverModelIsLeftAlone) {
    ObstructionSpec spec;
    spec.start = 150;
    spec.end = 200;
    spec.leadIn = 60;
    spec.leadOut = 40;
    RoadObstructionClass& o = Build({spec});
    // Has a model but no driver, so the rebuild must pass over it and still remove the car in the
    // lead-in.
    auto* roadCar = new DrivenCar(project.get());
    roadCar->Model = &model;
    project->AddMovingObject(roadCar);
    DrivenCar& inside = AddCar(Lane(Road(), 1, 1, 1).curve, 120);
    o.SetBlockedLane(true, 1, true);
    o.Rebuild();
    EXPECT_TRUE(InChain(roadCar));
    EXPECT_FALSE(InChain(&inside));
    project->FreeRemovedObjects({});
}

TEST_F(Rerouting, OpeningTheLaneAgainLetsCarsOnTheMergeDriveOn) {
    ObstructionSpec spec;
    spec.start = 150;
    spec.end = 200;
    spec.leadIn = 60;
    spec.leadOut = 40;
    spec.left = {1};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    // Starts at the beginning of the closed lane, so its route must lead over a merge curve.
    DrivenCar& car = AddCar(Lane(Road(), 1, 1, 1).curve, 0);
    // Onto the merge curve.
    for (int step = 0; step < 200 && !IsOwn(o, car); ++step)
        project->StepSimulation(200);
    ASSERT_TRUE(IsOwn(o, car)) << "on a merge curve";
    o.SetBlockedLane(true, 1, false);
    o.Rebuild();
    // The merge curves are gone, so a car still pointing to one would be left with a dangling
    // curve.
    EXPECT_EQ(o.laneCurves->Count(), 0);
    ASSERT_TRUE(InChain(&car));
    CarDriverClass& d = *car.Driver;
    EXPECT_FALSE(IsOwn(o, car)) << "moved onto a lane of the road";
    // The whole planned route is walked, because a later entry could still end at a pathfinder of
    // the removed closure.
    for (DrivingCurveDetailsClass* e = d.currentEntry; e; e = e->Next)
        EXPECT_FALSE(o.IsLeadIn(e->EndPathfinder) || o.IsClosure(e->EndPathfinder));
    for (int step = 0; step < 300 && InChain(&car); ++step)
        project->StepSimulation(200);
    EXPECT_FALSE(InChain(&car)) << "drove to the road's end";
    project->FreeRemovedObjects({});
}

} // namespace
