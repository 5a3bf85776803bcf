// Ramps: the end of a road pulled onto the carriageway edge of its parent where the parent's lanes end
// (off-ramp) or begin (on-ramp), and the parent's station marked for lane linking and the plan view.
#include <cmath>
#include <cstdint>
#include <string>

#include "alignment/curves/TurningPoint.h"
#include "alignment/curves/VerticalCurve.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
// Sections are numbers in the project's list.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace road_ramps {

// The section of a thing, or nullptr when its number names none.
SectionClass* ThingSection(const RoadClass& road, const RoadThingType& thing) {
    // A missing project, a negative number and a number past the list's end are caught here, but
    // the slot itself may be empty, so callers still test the result.
    const ProjectClass* project = road.OwningProject();
    if (!project || thing.sectionIndex < 0 || size_t(thing.sectionIndex) >= project->sectionList.size())
        return nullptr;
    return project->sectionList[size_t(thing.sectionIndex)].get();
}

// The station is used as an index without a check, so it must be one of the road's stations; a
// station without a section gives nullptr.
const std::string* StationSectionName(const RoadClass& road, int32_t station) {
    const SectionClass* section = road.models[size_t(station)].section;
    return section ? &section->name : nullptr;
}

} // namespace road_ramps

// Reads thing 1 and passes over element 0, which is why two elements are needed; on false the edge
// is left as it was.
bool RoadClass::StartSectionOuterEdge(TPoint2D& edge) const {
    if (things.size() < 2) return false;
    const SectionClass* section = road_ramps::ThingSection(*this, things[1]);
    if (!section) return false;
    edge = section->CarriagewayOuterEdge(!DrivesOnRight());
    return true;
}

// Picks the last thing of kind 2 short of the road's end. With Length 100 and such things at 40,
// 90 and 100, the one at 90 wins, since position < Length shuts out the last. Thing 1 stands in
// when none qualifies.
bool RoadClass::EndSectionOuterEdge(TPoint2D& edge) const {
    if (things.size() < 2) return false;
    int32_t best = 1;
    double bestPosition = 0;
    // Among things at the same greatest position the last in the list wins.
    for (size_t k = 2; k < things.size(); ++k)
        if (things[k].what == 2 && things[k].position < Length && things[k].position >= bestPosition) {
            best = int32_t(k);
            bestPosition = things[k].position;
        }
    const SectionClass* section = road_ramps::ThingSection(*this, things[size_t(best)]);
    if (!section) return false;
    edge = section->CarriagewayOuterEdge(!DrivesOnRight());
    return true;
}

// Goes the ramp's edge offset from leftStart towards leftEnd, or from rightEnd towards rightStart.
// With leftStart (0,0), leftEnd (8,0) and an offset of 3 the point is (3,0) and the width 8.
void RoadClass::RampAttachPoint(bool leftSide, const TPoint2D& edge, const RoadClass& parent, int32_t station,
                                TPoint2D& point, double& width, double& heightDifference) const {
    double leftStartHeight, leftEndHeight, rightStartHeight, rightEndHeight;
    parent.GetCarriagewayEdgeHeights(station, leftStartHeight, leftEndHeight, rightStartHeight,
                                     rightEndHeight);
    TPoint2D leftStart, leftEnd, rightStart, rightEnd;
    parent.GetCarriagewayEdges2D(station, leftStart, leftEnd, rightStart, rightEnd);
    // The edge was asked for with !DrivesOnRight(), so its x changes sign with the driving side:
    // -3 when driving on the left gives an offset of 3.
    const double s = DrivesOnRight() ? edge.x : -edge.x;
    const TPoint2D from = leftSide ? leftStart : rightEnd;
    const TPoint2D across =
        leftSide ? VectorSubtract2D(leftEnd, leftStart) : VectorSubtract2D(rightStart, rightEnd);
    width = VectorLength2D(across);
    point = VectorAdd2D(from, VectorScale2D(VectorNormalise2D(across), s));
    // A parent edge height of -0.1 and a ramp edge at -0.2 give 0.1, which AttachRampEnd adds to
    // the parent's elevation so that both edges lie level.
    heightDifference = (leftSide ? leftStartHeight : rightEndHeight) - edge.y;
}

// The first name is held against the station itself, the second against its neighbour: the station
// before it when reversed, otherwise the one after.
bool RoadClass::RampSectionsMatch(const std::string& first, const std::string& second, bool reversed,
                                  const RoadClass& parent, int32_t station, int32_t count) const {
    using road_ramps::StationSectionName;
    const std::string* here = StationSectionName(parent, station);
    if (!here || *here != first) return false;
    // The last station in that direction has no neighbour, so the first name alone decides; going
    // on would ask for station 0 or count + 1.
    if (station == (reversed ? 1 : count)) return true;
    const std::string* beside = StationSectionName(parent, reversed ? station - 1 : station + 1);
    return beside && *beside == second;
}

bool RoadClass::OffRampSectionsMatch(bool reversed, int32_t station, int32_t count) const {
    return offRampRoad && RampSectionsMatch(offRampFindSection1, offRampFindSection2, reversed, *offRampRoad,
                                            station, count);
}

bool RoadClass::OnRampSectionsMatch(bool reversed, int32_t station, int32_t count) const {
    return onRampRoad &&
           RampSectionsMatch(onRampFindSection1, onRampFindSection2, reversed, *onRampRoad, station, count);
}

void RoadClass::RegisterAsOffRamp(bool left) {
    if (!offRampRoad) return;
    (left ? offRampRoad->leftOffRamp : offRampRoad->rightOffRamp) = true;
    (left ? offRampRoad->leftOffRampRoad : offRampRoad->rightOffRampRoad) = this;
}

void RoadClass::RegisterAsOnRamp(bool left) {
    if (!onRampRoad) return;
    (left ? onRampRoad->leftOnRamp : onRampRoad->rightOnRamp) = true;
    (left ? onRampRoad->leftOnRampRoad : onRampRoad->rightOnRampRoad) = this;
}

// Returns whether the ramp's end moved by more than 0.1, not whether it was attached: a ramp
// already in place is marked on the parent again and still gives false.
bool RoadClass::AttachRampEnd(bool offEnd) {
    RoadClass* parent = offEnd ? offRampRoad : onRampRoad;
    int32_t& attachStation = offEnd ? offRampAttachStation : onRampAttachStation;
    const int32_t n = parent ? parent->ModelCount() : 0;
    TPoint2D edge;
    const bool haveEdge = offEnd ? StartSectionOuterEdge(edge) : EndSectionOuterEdge(edge);
    TurningPointClass* end =
        TurningPointCount() >= 1 ? TurningPoints(offEnd ? 1 : TurningPointCount()) : nullptr;
    // The station remembered from an earlier call may lie past the end of a parent that now has
    // fewer stations, and near() uses it as an index.
    if (n < attachStation) attachStation = 0;
    // A ramp without its parent, its end section or an alignment has nothing to attach.
    if (!parent || !haveEdge || !end) {
        attachStation = 0;
        return false;
    }
    const bool right = DrivesOnRight();
    const RoadModelFlagsType leftFlag = offEnd ? _rmLeftLanesEnd : _rmLeftLanesBegin;
    const RoadModelFlagsType rightFlag = offEnd ? _rmRightLanesEnd : _rmRightLanesBegin;
    // The lanes end (begin) at the far (near) end in the left carriageway's direction of travel.
    const bool leftReversed = offEnd ? right : !right;
    auto sectionsMatch = [&](bool reversed, int32_t i) {
        return offEnd ? OffRampSectionsMatch(reversed, i, n) : OnRampSectionsMatch(reversed, i, n);
    };
    // The ramp's end must lie within one carriageway width of the candidate point, and the
    // candidate within one width of the remembered station. With width 7 and a remembered distance
    // of 200, a station at 204 passes and one at 210 fails.
    auto near = [&](bool leftSide, int32_t i) {
        TPoint2D q;
        double w, h;
        RampAttachPoint(leftSide, edge, *parent, i, q, w, h);
        if (!(VectorDistance2D(end->position, q) < w)) return false;
        return attachStation == 0 || std::fabs(parent->models[size_t(i)].distance -
                                               parent->models[size_t(attachStation)].distance) < w;
    };
    // Stations count from 1, so 0 means none found, and the lowest matching station wins.
    int32_t found = 0;
    for (int32_t i = 1; i <= n && found == 0; ++i) {
        const RoadModelFlagsType flags = parent->models[size_t(i)].flags;
        if (((flags & leftFlag) && sectionsMatch(leftReversed, i) && near(true, i)) ||
            ((flags & rightFlag) && sectionsMatch(!leftReversed, i) && near(false, i)))
            found = i;
    }
    // Written only after the loop, because near() compares with the old value; a failed search
    // stores 0, which lets the next call search the whole parent.
    attachStation = found;
    if (found == 0) return false;

    RoadModelType& station = parent->models[size_t(found)];
    // The loop does not keep which side matched, so the side is read back from the flags; that
    // works only while a station carries just one of the two, as asserted next.
    const bool leftSide = (station.flags & leftFlag) != 0;
    ZV_ASSERT(leftSide != ((station.flags & rightFlag) != 0), "Assertion failure");
    // Only a ramp at the parent's end in the carriageway's direction of travel is the parent's own.
    const int32_t carriagewayEnd = (leftSide ? !leftReversed : leftReversed) ? n : 1;
    // For an off-ramp on the left of a parent, driving on the right, leftReversed is true and the
    // end is station 1; at other stations the ramp is attached but not registered.
    if (found == carriagewayEnd) offEnd ? RegisterAsOffRamp(leftSide) : RegisterAsOnRamp(leftSide);
    if (offEnd)
        station.flags |= leftSide ? _rmRampLeavesLeft : _rmRampLeavesRight;
    else
        station.flags |= leftSide ? _rmRampJoinsLeft : _rmRampJoinsRight;

    TPoint2D q;
    double w, h;
    RampAttachPoint(leftSide, edge, *parent, found, q, w, h);
    // Measured before MoveTo, after which the distance would be zero.
    const bool moved = VectorDistance2D(end->position, q) > 0.1;
    end->MoveTo(q);
    (offEnd ? station.leavingRamp : station.joiningRamp) = this;
    // The ramp's profile is tied to the parent's height at the station: an elevation of 12 with h
    // = 0.1 puts the ramp's end point at 12.1.
    if (verticalCurve && verticalCurve->PointCount() >= 1 && parent->verticalCurve) {
        VCTurningPointClass* vip = verticalCurve->Points(offEnd ? 1 : verticalCurve->PointCount());
        vip->point =
            TPoint2D{offEnd ? 0.0 : Length, parent->verticalCurve->ElevationAt(station.distance) + h};
    }
    return moved;
}

bool RoadClass::AttachRamps() {
    bool moved = false;
    if (offRamp)
        moved = AttachRampEnd(true);
    else
        offRampAttachStation = 0;
    // The call stands before the || so that the on-ramp end is attached even when the off-ramp end
    // has already moved.
    if (onRamp)
        moved = AttachRampEnd(false) || moved;
    else
        onRampAttachStation = 0;
    RecalculateAlignment();
    return moved;
}
