#pragma once
// Roads made of hand-laid stations, so a test says exactly where lanes begin, end and change.
#include <memory>
#include <string>
#include <vector>

#include "alignment/sections/Section.h"
#include "roads/RoadClass.h"
#include "traffic/NavigationHelperClass.h"

namespace car_test {

// A section with a left and a right carriageway of the lane counts given (0 leaves that one out).
inline std::unique_ptr<SectionClass> LaneSection(int left, int right) {
    auto s = std::make_unique<SectionClass>(nullptr);
    s->points.assign(1, SectionBitType{});
    auto add = [&](double x, bool carriageway, bool isLeft, int lanes) {
        SectionBitType p;
        p.x = x;
        p.designation = carriageway ? 1 : 0;
        p.left = isLeft;
        p.numberOfLanes = lanes;
        s->points.push_back(p);
    };
    if (left > 0) add(-3.5 * left, true, true, left);
    if (right > 0) add(0, true, false, right);
    add(right > 0 ? 3.5 * right : 0, false, false, 0);
    return s;
}

struct StationSpec {
    double distance;
    int left, right;
    RoadModelFlagsType flags = 0;
};

// A road whose model is the stations given; no project, so traffic keeps left and a car driving
// toward the road's end uses the left carriageway.
class StationRoad {
public:
    explicit StationRoad(const std::vector<StationSpec>& stations, const std::string& name = "road") {
        road = std::make_unique<RoadClass>(nullptr);
        road->FriendlyName = name;
        for (const StationSpec& s : stations) {
            sections.push_back(LaneSection(s.left, s.right));
            RoadModelType m;
            m.section = sections.back().get();
            m.distance = s.distance;
            m.flags = s.flags;
            road->models.push_back(m);
        }
        road->Length = stations.empty() ? 0 : stations.back().distance;
    }
    RoadClass* operator->() { return road.get(); }
    RoadClass* get() { return road.get(); }
    RoadModelType& Station(int i) { return road->models.at(size_t(i)); }

    std::unique_ptr<RoadClass> road;
    std::vector<std::unique_ptr<SectionClass>> sections;
};

inline RoadPositionType PositionOn(RoadClass* road, float distance, float lane, bool forward = true) {
    RoadPositionType p;
    p.road = road;
    p.distance = distance;
    p.lanePosition = lane;
    p.targetLane = int32_t(lane);
    p.direction = forward;
    return p;
}

inline StartPlacementType PlacementOn(RoadClass* road, float initial, int lane, uint8_t endBehaviour,
                                      bool forward = true) {
    StartPlacementType s;
    s.road = road;
    s.initialPosition = initial;
    s.positionGiven = true;
    s.lane = lane;
    s.endBehaviour = endBehaviour;
    s.direction = forward;
    s.speed = 36;
    return s;
}

} // namespace car_test
