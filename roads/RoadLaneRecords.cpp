// Every station's lane records: lane centre offsets from each carriageway's inner edge, blended
// across transitions so that added or dropped lanes run out of or into a neighbouring lane.
#include <algorithm>
#include <cstdlib>

#include "alignment/sections/Section.h"
#include "roads/RoadClass.h"

namespace road_lane_records {

// Sized count + 1 so that a lane number indexes its record directly and element 0 stays unused. A
// negative count gives just that empty element, and whatever the station held before is dropped.
void InitLaneRecords(CarriagewayLaneInfoArray& lanes, int32_t count) {
    lanes.assign(size_t(std::max(count, 0)) + 1, CarriagewayLaneInfoType{});
}

const SectionDetailType& Details(const SectionClass& section, bool left) {
    return left ? section.leftDetails : section.rightDetails;
}

int32_t LaneCount(const SectionClass& section, bool left) {
    return left ? section.LeftLaneCount() : section.RightLaneCount();
}

CarriagewayLaneInfoArray& Lanes(RoadModelType& station, bool left) {
    return station.carriageways[left ? 1 : 2].lanes;
}

} // namespace road_lane_records

void RoadClass::BuildLaneRecords() {
    // Lanes times stations, checked as a product before any lane is made: the stations, their
    // profiles and their lanes are what the model, its lane curves and its chunks take.
    int64_t points = 0, lanes = 0;
    int32_t widest = 0;
    for (size_t i = 1; i < models.size(); ++i) {
        const RoadModelType& m = models[i];
        points += int64_t(std::max({m.points.size(), m.bridgePoints.size(), m.tunnelPoints.size()}));
        int32_t stationLanes = 0;
        // A transition station may have to carry the lanes of the wider of its sections, so the
        // largest sum of left and right lanes counts. With 2+2 lanes on one side and 3+3 on the
        // other the station counts 6.
        for (const SectionClass* s : {m.section, m.fromSection, m.toSection})
            if (s)
                stationLanes = std::max(stationLanes,
                                        std::max(s->LeftLaneCount(), 0) + std::max(s->RightLaneCount(), 0));
        lanes += stationLanes;
        widest = std::max(widest, stationLanes);
    }
    modelMemory.Set(points * StationPointBytes + lanes * StationLaneBytes,
                    "Road \"" + FriendlyName + "\": " + std::to_string(ModelCount()) + " stations of up to " +
                        std::to_string(widest) + " lanes (\"points.numberOfLanes\")");
    // The test looks one station ahead, so a plain station directly before a transition starts the
    // span. The last station has no successor and is handled after the loop.
    for (int32_t i = 1; i < ModelCount(); ++i) {
        if (models[size_t(i + 1)].flags & _rmTransition) {
            int32_t a, b;
            GetTransitionSpan(i + 1, a, b);
            FillTransitionLanes(a, b, true);
            FillTransitionLanes(a, b, false);
            // The span has filled station b too; the loop's increment moves on to b + 1, so these
            // padded records are not replaced here by b's own section count.
            i = b;
        } else {
            FillStationLanes(i, true);
            FillStationLanes(i, false);
        }
    }
    const int32_t n = ModelCount();
    if (n >= 1 && !(models[size_t(n)].flags & _rmTransition)) {
        FillStationLanes(n, true);
        FillStationLanes(n, false);
    }
}

void RoadClass::FillStationLanes(int32_t station, bool left) {
    using namespace road_lane_records;
    RoadModelType& m = models[size_t(station)];
    const int32_t count = LaneCount(*m.section, left);
    CarriagewayLaneInfoArray& lanes = Lanes(m, left);
    InitLaneRecords(lanes, count);
    for (int32_t l = 1; l <= count; ++l)
        lanes[size_t(l)].offset = static_cast<float>(LaneCentreOffset(Details(*m.section, left), l));
}

// Both end stations and those between them get the larger of the two lane counts, so a lane number
// means the same lane through the whole span. The lanes that the narrower end lacks lie there on
// top of a neighbour.
void RoadClass::FillTransitionLanes(int32_t a, int32_t b, bool left) {
    using namespace road_lane_records;
    RoadModelType& start = models[size_t(a)];
    RoadModelType& end = models[size_t(b)];
    // The merging side is read from the first station inside the span; a span with no inner
    // station counts as not merging right.
    const bool mergeRight = a + 1 < b && (models[size_t(a + 1)].flags & _rmMergeRight);
    const int32_t cA = LaneCount(*start.section, left), cB = LaneCount(*end.section, left);
    const int32_t count = std::max(cA, cB), d = std::abs(cA - cB);
    InitLaneRecords(Lanes(start, left), count);
    InitLaneRecords(Lanes(end, left), count);
    for (int32_t l = 1; l <= count; ++l) {
        int32_t pA = l, pB = l;
        // From 2 to 3 lanes, d is 1: lanes 1, 2, 3 start at the centres of 1, 1, 2, or of 1, 2, 2
        // when merging right.
        if (cB > cA) {
            pA = mergeRight ? std::min(l, cA) : (l > d ? l - d : 1);
        } else if (cA > cB) {
            pB = mergeRight ? std::min(l, cB) : (l > d ? l - d : 1);
        }
        Lanes(start, left)[size_t(l)].offset =
            static_cast<float>(LaneCentreOffset(Details(*start.section, left), pA));
        Lanes(end, left)[size_t(l)].offset =
            static_cast<float>(LaneCentreOffset(Details(*end.section, left), pB));
    }
    // Both end stations must be filled by now, since their offsets are what is blended.
    for (int32_t k = a + 1; k <= b - 1; ++k) {
        RoadModelType& m = models[size_t(k)];
        CarriagewayLaneInfoArray& lanes = Lanes(m, left);
        InitLaneRecords(lanes, count);
        for (int32_t l = 1; l <= count; ++l) {
            const double from = Lanes(start, left)[size_t(l)].offset, to = Lanes(end, left)[size_t(l)].offset;
            // The clamping bound that the blend's sign selects falls on the other side for the left
            // carriageway.
            lanes[size_t(l)].offset = static_cast<float>(left ? -BlendValues(m.leftBlend, true, -from, -to)
                                                              : BlendValues(m.rightBlend, true, from, to));
        }
    }
}
