// The user's car on the showcase's roads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "roads/RoadClass.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"

namespace {

using showcase::ShowcaseSuite;

// The Valley Road widens from two lanes to four at 560 m, where two stations stand at one distance: a
// step that ends exactly there keeps the car in its lane, as the steps that end just short of it and
// just past it do (it was drawn on the centre line, 1.75 m across, for that one frame).
TEST_F(ShowcaseSuite, TheOwnCarKeepsItsLaneWhereAStepEndsExactlyOnTheRoadsWidening) {
    RoadClass* valley = nullptr;
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        if (project->GetRoad(i)->FriendlyName == "Valley Road") valley = project->GetRoad(i);
    ASSERT_NE(valley, nullptr);
    int atWidening = 0;
    for (int32_t i = 2; i <= valley->ModelCount(); ++i)
        atWidening += valley->models[size_t(i)].distance == 560 && valley->models[size_t(i - 1)].distance == 560;
    ASSERT_EQ(atWidening, 1) << "two stations at 560 m";
    // Each a step of one metre: 36 km/h for 100 ms.
    for (const float from : {558.99f, 559.0f, 559.01f}) {
        SCOPED_TRACE(from);
        StartPlacementType placement;
        placement.kind = 2;
        placement.road = valley;
        placement.lane = 1;
        placement.speed = 36;
        placement.initialPosition = from;
        placement.positionGiven = true;
        RoadPositionType position;
        CarInstanceClass::PlaceOnRoad(position, placement, true, nullptr);
        DriverClass::MoveOnRoad(position, placement, nullptr, 100);
        ASSERT_NEAR(position.distance, from + 1, 1e-4);
        const ZvPointType centre = valley->PointAtDistance(position.distance);
        const double across =
            std::hypot(position.referencePoint.x - centre.x, position.referencePoint.z - centre.z);
        EXPECT_NEAR(across, 1.77, 0.05) << "the middle of the kerb lane";
        EXPECT_EQ(position.targetLane, std::lround(position.lanePosition)) << "no lane change begun";
    }
}

} // namespace
