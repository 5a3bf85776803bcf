#pragma once
// Roads with obstructions written as scene text and built as opening a scene builds them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "roads/RoadClass.h"
#include "tests/roads/RoadTestSupport.h"
#include "traffic/RoadObstructionClass.h"

namespace obstruction_test {

using namespace road_test;

struct ObstructionSpec {
    std::string name = "works";
    double start = 120, end = 160, leadIn = 30, leadOut = 20;
    std::vector<int> left, right; // blocked lanes
    std::string displayType = "_DisplayNothing";
    std::string extra;
};

inline std::string ObstructionText(const ObstructionSpec& o) {
    std::ostringstream s;
    s.precision(17);
    s << "    obstruction = RoadObstructionClass\n      description = \"" << o.name
      << "\"\n      startObstruction = " << o.start << "\n      endObstruction = " << o.end
      << "\n      leadIn = " << o.leadIn << "\n      leadOut = " << o.leadOut << "\n      displayType = \""
      << o.displayType << "\"\n";
    for (int lane : o.left)
        s << "      blockedLanes.left[" << lane << "] = 1\n";
    for (int lane : o.right)
        s << "      blockedLanes.right[" << lane << "] = 1\n";
    s << o.extra << "    end RoadObstructionClass\n";
    return s.str();
}

inline std::string ObstructionsText(const std::vector<ObstructionSpec>& list) {
    std::string text = "    obstruction.size = " + std::to_string(list.size()) + "\n";
    for (const ObstructionSpec& o : list)
        text += ObstructionText(o);
    return text;
}

// A lane's curve and point at a station; side 1 the left carriageway, 2 the right one.
struct LaneAt {
    RoadLaneCurveClass* curve = nullptr;
    int32_t index = 0;
    float distance = 0;
};

inline LaneAt Lane(const RoadClass& road, int32_t station, size_t side, int32_t lane) {
    const CarriagewayLaneInfoType& r =
        road.models.at(size_t(station)).carriageways[side].lanes.at(size_t(lane));
    return LaneAt{r.laneCurve, r.curvePointIndex,
                  r.laneCurve ? r.laneCurve->PointDistance(r.curvePointIndex) : 0};
}

inline IZvPathfinder* AsInterface(RoadLanePathfinderClass* p) {
    return static_cast<IZvPathfinder*>(p);
}

class ObstructionTest : public RoadTest {
protected:
    // A straight 300 m road of three 3.5 m lanes a side with the obstructions, generated; stations lie
    // every 10 m, station k at (k - 1) x 10 m.
    RoadObstructionClass& Build(const std::vector<ObstructionSpec>& list, int lanes = 3) {
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        road.extra = ObstructionsText(list);
        Generate(SceneSpec{{DualCarriageway(lanes, 3.5)}, {road}});
        EXPECT_EQ(Road().GetObstructionCount(), int32_t(list.size()));
        return *Road().GetObstruction(1);
    }
};

} // namespace obstruction_test
