// The traffic step's walk of the intersections, the reset of their traffic, and how waypoints hand the
// lane and the look-at-me switch on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alignment/curves/CurveBasics.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficController.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"

namespace project_sim2_test {

constexpr auto kSignalled = IntersectionTrafficControlType::_itcSignals;
constexpr auto kUnsignalled = IntersectionTrafficControlType::_itcNoSignals;

// Three intersections: the first and the last signalled, the middle one keeping the controller it had
// before its signals were switched off. Each has one drive path with a car on its lane.
struct ThreeIntersections {
    ProjectClass project{nullptr};
    std::vector<IntersectionClass*> x;
    int driver = 0;
    ThreeIntersections() {
        for (int32_t i = 1; i <= 3; ++i) {
            auto* one = new IntersectionClass(project.intersections.get());
            project.intersections->SetIntersection(i, one);
            one->SetTypeOfTrafficControl(kSignalled);
            one->ResetSignals();
            one->intersectionDrivepaths->SetCount(1);
            IntersectionDrivepathClass* path = one->intersectionDrivepaths->Item(1);
            path->LaneCurve = std::make_unique<IntersectionRoadLaneCurveClass>(path);
            path->LaneCurve->SetFirstDriver(&driver);
            x.push_back(one);
        }
        x[1]->SetTypeOfTrafficControl(kUnsignalled);
    }
};

TEST(ProjectStep2, OnlyTheControllersOfSignalledIntersectionsAdvanceTheFirstAndTheLastToo) {
    ThreeIntersections scene;
    ASSERT_EQ(scene.project.GetIntersectionCount(), 3);
    std::vector<double> before;
    for (IntersectionClass* one : scene.x) {
        ASSERT_TRUE(one->trafficController);
        before.push_back(one->trafficController->StateTimer());
    }
    scene.project.StepSimulation(150);
    const bool advances[] = {true, false, true};
    for (size_t k = 0; k < scene.x.size(); ++k) {
        const double now = scene.x[k]->trafficController->StateTimer();
        if (advances[k])
            EXPECT_NE(now, before[k]) << "intersection " << k + 1;
        else
            EXPECT_EQ(now, before[k]) << "intersection " << k + 1 << " is not signalled";
    }
}

TEST(ProjectStep2, ResettingTrafficEmptiesTheDrivePathsOfEveryIntersection) {
    ThreeIntersections scene;
    scene.project.ResetTraffic();
    for (size_t k = 0; k < scene.x.size(); ++k)
        EXPECT_EQ(scene.x[k]->intersectionDrivepaths->Item(1)->LaneCurve->FirstDriver(), nullptr)
            << "intersection " << k + 1;
}

class LaneWaypoint : public WaypointClass {
public:
    using WaypointClass::WaypointClass;
    void ExecuteCommands(bool, int32_t laneGiven, bool includeLookAt, ISupportWaypointCommands*) override {
        lane = laneGiven;
        lookAt = includeLookAt;
        ++calls;
    }
    int32_t lane = -1;
    bool lookAt = true;
    int calls = 0;
};

// The lane is rounded as the rest of the program rounds: halves to the even number.
TEST(ProjectWaypoints2, TheLaneIsRoundedHalfToEvenAndTheLookAtSwitchIsPassedOn) {
    ProjectClass p(nullptr);
    auto* road = new RoadClass(&p);
    p.roads.Add(road);
    auto* w = new LaneWaypoint(&p);
    w->road = road;
    w->distance = 50;
    p.waypoints.push_back(w);
    struct Case {
        double lane;
        bool lookAt;
        int32_t expected;
    } cases[] = {{2.5, false, 2}, {3.5, true, 4}, {-0.5, false, 0}, {1.49, true, 1}};
    for (const Case& c : cases) {
        w->calls = 0;
        p.FireWaypoints(road, c.lane, 50, 0, true, static_cast<IZvInstance*>(nullptr), c.lookAt);
        ASSERT_EQ(w->calls, 1) << c.lane;
        EXPECT_EQ(w->lane, c.expected) << c.lane;
        EXPECT_EQ(w->lookAt, c.lookAt) << c.lane;
    }
}

// The automatic flight fires the waypoints of the flight path it follows: a waypoint finds its curve by
// family and number, as a scene gives it, and a flight path is no road.
TEST(ProjectWaypoints2, WaypointsOnAFlightPathFireForThatPathOnly) {
    ProjectClass p(nullptr);
    CurveBasicsClass* flown = p.AddCurve(3);
    CurveBasicsClass* other = p.AddCurve(3);
    auto* road = new RoadClass(&p);
    p.roads.Add(road);
    auto* w = new LaneWaypoint(&p);
    w->attachedTo = 3;
    w->pathNumber = 1;
    w->distance = 20;
    p.waypoints.push_back(w);
    w->AfterLoad();
    ASSERT_EQ(w->path, flown);
    struct Case {
        CurveBasicsClass* curve;
        int calls;
    } cases[] = {{flown, 1}, {other, 0}, {road, 0}, {nullptr, 0}};
    for (const Case& c : cases) {
        w->calls = 0;
        p.FireWaypoints(c.curve, 0, 25, 10, true, static_cast<IZvInstance*>(nullptr), false);
        EXPECT_EQ(w->calls, c.calls) << (c.curve ? c.curve->FriendlyName : std::string("no curve"));
    }
}

// Every other profile holds its name against a rename, the last one too.
TEST(ProjectProfiles2, TheLastProfileHoldsItsNameToo) {
    ProjectClass p(nullptr);
    TrafficProfileClass* profiles[3];
    const char* names[] = {"Morning", "Noon", "Evening"};
    for (int k = 0; k < 3; ++k) {
        profiles[k] = new TrafficProfileClass(&p);
        profiles[k]->name = names[k];
        p.trafficProfiles->Add(profiles[k]);
    }
    for (int k = 0; k < 3; ++k)
        for (int other = 0; other < 3; ++other)
            EXPECT_EQ(p.IsTrafficProfileNameFree(names[k], profiles[other]), k == other)
                << names[k] << " for " << names[other];
}

} // namespace project_sim2_test
