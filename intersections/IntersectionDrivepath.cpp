/*
 * Turns an entry point and an exit point of an intersection into a drivable Bezier path, and keeps
 * the polyline that cars follow along it. EndAt works out the part of the shape that belongs to
 * one terminal, and Build joins two such ends into a curve and registers the path with both
 * terminals. SetDirection then classifies the turn against a reference heading. The lane curve has
 * its own order of calls: PrepareLaneCurve, AppendPathPoints, then DrapeOnSurface, which relies on
 * the FirstOwnPoint that appending sets. Paths read from a scene carry terminal numbers, which
 * AfterLoad turns into pointers.
 */
#include "intersections/IntersectionDrivepath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/helpers/Weights.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionTerminal.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(IntersectionDrivepathClass, PiecewiseBezierCurveClass)
ZV_DEFINE_CLASS(IntersectionDrivePathsClass, DBObjectArrayClass)
ZV_DEFINE_ABSTRACT_CLASS(IntersectionDrivepathListClass, DBObjectListClass)

namespace intersection_drivepath {

// Handles of a path reach this share of the way to the neighbouring vertex.
constexpr float kHandleFraction = 0.6f;
// Paths whose heading changes agree this closely (radians) run the same way.
constexpr float kSameHeading = 0.04f;

// The point `offset` metres along a lane from its terminal's point, carried on straight past either end.
ZvPointType PointBesideLane(const CarriagewayLaneInfoType& lane, float offset) {
    RoadLaneCurveClass& c = *lane.laneCurve;
    // With a lane 50 m long and the terminal's point at 49 m, an offset of 2 gives d = 51, so the
    // result lies 1 m beyond the end along the end direction. The overshoot counts in metres only
    // as long as DirectionAt gives a unit vector.
    const float d = c.PointDistance(lane.curvePointIndex) + offset;
    const float length = c.Length();
    ZvPointType p, v;
    if (d > length) {
        c.PositionAt(p, length);
        c.DirectionAt(v, length);
        return VectorAdd(p, VectorScale(v, d - length));
    }
    // Here d is negative, so scaling the start direction by it steps backwards: d = -1 gives a
    // point 1 m before the lane begins.
    if (d < 0) {
        c.PositionAt(p, 0);
        c.DirectionAt(v, 0);
        return VectorAdd(p, VectorScale(v, d));
    }
    c.PositionAt(p, d);
    return p;
}

// The heading change in plan from an entry's direction to an exit's.
float PlanTurn(const ZvPointType& from, const ZvPointType& to) {
    // Only x and z enter the angle, so a slope at either terminal does not change the turn.
    return VectorAngle2D(TPoint2D{from.x, from.z}, TPoint2D{to.x, to.z});
}

// The trim line of a boundary that a path crosses: the primary index when valid, else the other one.
bool FindTrimLine(const IntersectionRoadClass& part, uint8_t side, int primary, ZvPointType& edge,
                  ZvPointType& median, bool& other) {
    // The flag tells the caller which of the two lines was found, since the crossing search needs
    // to know it. When neither line exists the result is false and the flag stays true, so it
    // means something only after a true result.
    other = false;
    if (part.TrimLine(side, primary, &edge, &median)) return true;
    other = true;
    return part.TrimLine(side, 1 - primary, &edge, &median);
}

} // namespace intersection_drivepath

IntersectionDrivepathClass::IntersectionDrivepathClass(TObject* owner) : PiecewiseBezierCurveClass(owner) {}

IntersectionDrivepathClass::~IntersectionDrivepathClass() = default;

void* IntersectionDrivepathClass::GetInterface(const TGUID& iid) {
    // Each cast moves the pointer to that interface's own base within the object. Returning this
    // directly as void* would hand out the address of the wrong base.
    if (iid == IZvIntersectionDrivepath::IID) return static_cast<IZvIntersectionDrivepath*>(this);
    if (iid == IZvPathProbability::IID) return static_cast<IZvPathProbability*>(this);
    return PiecewiseBezierCurveClass::GetInterface(iid);
}

IntersectionDriveBaseClass* IntersectionDrivepathClass::Intersection() const {
    // Searches up the chain of owners and can come back null, so callers test the result before
    // using it.
    return FindOwner<IntersectionDriveBaseClass>();
}

void IntersectionDrivepathClass::SetVertexLocked(int32_t, bool) {
    ZV_ASSERT(false, "watchout! locking of drivepath vertices not yet implemented");
}

// ---------------------------------------------------------------------------
// Geometry

IntersectionDrivepathClass::TerminalEnd
IntersectionDrivepathClass::EndAt(const IntersectionTerminalClass& terminal, bool entering,
                                  bool drivesOnRight) {
    using namespace intersection_drivepath;
    TerminalEnd end;
    // The point and direction are filled in even for a terminal without a lane. The direction must
    // stay the one HeadingChange would ask the terminal for, as Build stores the angle made from
    // it.
    end.point = terminal.Position();
    end.direction = terminal.Direction();
    CarriagewayLaneInfoType lane;
    const bool hasLane = terminal.LaneRecord(lane);
    // The handle lies outside the path on the lane itself, 2 m before an entry's point or 2 m
    // after an exit's, so that the curve leaves or meets the lane along its line. Without a lane
    // the handle falls on the point.
    end.handle = hasLane ? PointBesideLane(lane, entering ? -2 : 2) : end.point;
    // An end returned here has crosses false, and Build then leaves out its trim line vertex.
    if (!hasLane || !terminal.RoadPart) return end;
    // Traffic that enters along the road's own direction meets boundary 0, and traffic that leaves
    // in that direction meets boundary 1. For lanes running against the road the two are swapped.
    const uint8_t side = terminal.forwardsAlongRoad == entering ? 0 : 1;
    const int primary = terminal.forwardsAlongRoad ? (drivesOnRight ? 1 : 0) : (drivesOnRight ? 0 : 1);
    ZvPointType edge, median;
    bool other = false;
    // An entering path looks for the trim line after its terminal's point on the lane, a leaving
    // path before it, so both search towards the inside of the intersection.
    if (FindTrimLine(*terminal.RoadPart, side, primary, edge, median, other))
        end.crosses =
            entering
                ? lane.laneCurve->CrossesLineAfter(edge, median, lane.curvePointIndex, other, end.crossing)
                : lane.laneCurve->CrossesLineBefore(edge, median, lane.curvePointIndex, other, end.crossing);
    return end;
}

void IntersectionDrivepathClass::Build(IntersectionEntrypointClass* entry, IntersectionExitpointClass* exit,
                                       const TerminalEnd& from, const TerminalEnd& to) {
    using namespace intersection_drivepath;
    ZV_ASSERT(entry, "drive path without an entry point");
    ZV_ASSERT(exit, "drive path without an exit point");
    Entrypoint = entry;
    Exitpoint = exit;
    // The angle is stored now from the ends already at hand, so a later HeadingChange does not ask
    // the terminals again.
    Angle = intersection_drivepath::PlanTurn(from.direction, to.direction);
    AngleKnown = true;
    // Reserves three control points for each vertex: 6 when neither end crosses a trim line, 12
    // when both do.
    controlPoints->Reserve(3 * (2 + int32_t(from.crosses) + int32_t(to.crosses)));
    SetFirstVertexWithHandleLength(from.handle, from.point, kHandleFraction);
    entry->AddDrivepath(this);
    exit->AddDrivepath(this);
    // Vertices must be added in driving order: entry point, entry trim line, exit trim line, exit
    // point. A path therefore has two to four of them.
    if (from.crosses) AppendVertexWithHandleLength(from.crossing, 1, kHandleFraction, kHandleFraction);
    if (to.crosses) AppendVertexWithHandleLength(to.crossing, 2, kHandleFraction, kHandleFraction);
    SetFinalVertexWithHandleLength(to.point, to.handle, true, kHandleFraction);
}

float IntersectionDrivepathClass::HeadingChange() {
    // Worked out on first use for a path that did not go through Build, such as one read from a
    // scene, and kept from then on. Both terminals must be set by that time.
    if (!AngleKnown) {
        ZV_ASSERT(Entrypoint, "heading change without an entry point");
        ZV_ASSERT(Exitpoint, "heading change without an exit point");
        Angle = intersection_drivepath::PlanTurn(Entrypoint->Direction(), Exitpoint->Direction());
        AngleKnown = true;
    }
    return Angle;
}

void IntersectionDrivepathClass::SetDirection(float referenceAngle) {
    using intersection_drivepath::kSameHeading;
    // The first classification stands: later calls do nothing, even with another reference angle.
    // As the flag is also imported and cloned, a path stored as classified keeps the direction it
    // was stored with.
    if (directionAlreadyCalculated) return;
    directionAlreadyCalculated = true;
    const float a = HeadingChange();
    const float difference = std::fabs(a - referenceAngle);
    // The reference is the heading change of the path that stays in the entry's lane. On a bend
    // where that path turns by 0.30, a path turning by 0.33 still counts as straight, since 0.03
    // is within the 0.04 allowed.
    if (difference <= kSameHeading)
        direction = IntersectionDrivePathDirectionType::_straightThru;
    else if (std::fabs(difference - float(std::numbers::pi)) <= kSameHeading)
        direction = IntersectionDrivePathDirectionType::_acrossMedian;
    else if ((a > referenceAngle) == IntersectionDrivesOnRight(this))
        direction = IntersectionDrivePathDirectionType::_awayFromMedian;
    else
        direction = IntersectionDrivePathDirectionType::_acrossMedian;
}

float IntersectionDrivepathClass::Length() {
    return float(VertexDistance(0));
}

float IntersectionDrivepathClass::StoppingPoint() const {
    // The user's point can only make cars stop earlier. With StopPoint at 10, a user value of 7
    // gives 7 and a user value of 12 gives 10.
    return useUserDefinedStoppingPoint ? std::min(StopPoint, userDefinedStoppingPoint) : StopPoint;
}

IntersectionDrivePathPriorityType IntersectionDrivepathClass::EffectivePriority() const {
    // The user's override comes before everything else, then signals whose controller has no
    // phases, which hold every path at stop. After that the entry's priority counts, and a path
    // without an entry is uncontrolled.
    if (overridePriority) return userPriority;
    if (IntersectionDriveBaseClass* x = Intersection())
        if (x->typeOfTrafficControl == IntersectionTrafficControlType::_itcSignals && x->HasController() &&
            x->ControllerPhaseCount() == 0)
            return IntersectionDrivePathPriorityType::_ippStop;
    return Entrypoint ? Entrypoint->EffectivePriority() : IntersectionDrivePathPriorityType::_ippUncontrolled;
}

// ---------------------------------------------------------------------------
// The lane curve

bool IntersectionDrivepathClass::PrepareLaneCurve() {
    // Counted before the curve is touched in either branch, so that relations held from earlier
    // are seen to be stale.
    intersection_relations::Changed();
    // An existing curve is emptied and kept as the same object, so pointers to it stay valid. The
    // result is true for a reused curve and false for a new one.
    if (LaneCurve) {
        LaneCurve->Clear();
        LaneCurve->SetDistanceOffset(0);
        return true;
    }
    LaneCurve = std::make_unique<IntersectionRoadLaneCurveClass>(this);
    return false;
}

void IntersectionDrivepathClass::AppendPathPoints() {
    if (!LaneCurve) return;
    HasDrawpoints();
    // Must be read before any point is added: it marks where this path's points begin, and
    // DrapeOnSurface starts from there, leaving the earlier points as they are.
    FirstOwnPoint = LaneCurve->LastPointIndex() + 1;
    LaneCurve->Reserve(int32_t(drawpoints.size()) - 1);
    // Draw point 0 is left out, so a path with 5 draw points adds 4 to the curve.
    for (size_t i = 1; i < drawpoints.size(); ++i)
        LaneCurve->AddPoint(drawpoints[i].point, 0, 0, 0);
}

void IntersectionDrivepathClass::DrapeOnSurface(const TTrianglesArray& triangles,
                                                const SurfacePlanIndex& index) {
    if (FirstOwnPoint > 0 && LaneCurve) LaneCurve->DrapeOnTriangles(triangles, index, FirstOwnPoint);
}

void IntersectionDrivepathClass::ReleaseLaneCurve() {
    intersection_relations::Changed();
    LaneCurve.reset();
    FirstOwnPoint = 0;
}

void IntersectionDrivepathClass::ClearTraffic() {
    if (LaneCurve) LaneCurve->SetFirstDriver(nullptr);
}

void IntersectionDrivepathClass::GetSegment(int32_t index, PathDefinitionType& segment) {
    ZV_ASSERT(index == 1 || index == 2, "drive path segment out of range");
    segment = PathDefinitionType{};
    if (index == 1) {
        // The cast goes through IZvDrivableIntersectionCurve to settle which base the
        // IZvDrivableCurve pointer is taken from. Without a lane curve the segment has a null
        // curve and ends at 0.
        segment.Curve =
            LaneCurve
                ? static_cast<IZvDrivableCurve*>(static_cast<IZvDrivableIntersectionCurve*>(LaneCurve.get()))
                : nullptr;
        segment.StartDistance = 0;
        segment.EndDistance = LaneCurve ? LaneCurve->RoadLaneCurveClass::Length() : 0;
        segment.Flag = 2;
    } else {
        // The second segment continues on the road lane beyond the intersection, from the curve
        // and distance that LinkLanes noted.
        segment.Curve = ExitCurve;
        segment.StartDistance = ExitDistance;
        segment.EndDistance = 0;
        segment.Flag = 0;
    }
}

void IntersectionDrivepathClass::SetOnlyOneCurve() {
    ZV_ASSERT(false, "IntersectionDrivepathClass.SetOnlyOneCurve");
}

// ---------------------------------------------------------------------------
// Scene file and copies

std::unique_ptr<DBObjectClass> IntersectionDrivepathClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                 ClassRef classRef) {
    auto copy = PiecewiseBezierCurveClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* p = ZvAs<IntersectionDrivepathClass>(copy.get());
    if (!p) return copy;
    // A copy made with indices holds only terminal numbers, which its own AfterLoad resolves in
    // the intersection it then belongs to. Otherwise the pointers are shared, which is right only
    // while both paths have the same intersection.
    if (referencesAsIndices) {
        // References not resolved yet keep the numbers they were read with.
        p->entrypointID = Entrypoint ? Entrypoint->Index : entrypointID;
        p->exitpointID = Exitpoint ? Exitpoint->Index : exitpointID;
    } else {
        ZV_ASSERT(p->Intersection() == Intersection(), "drive path cloned into another intersection");
        p->Entrypoint = Entrypoint;
        p->Exitpoint = Exitpoint;
        p->entrypointID = entrypointID;
        p->exitpointID = exitpointID;
    }
    // Settings and the classification are carried over here, but not the relations, the exit link
    // or the lane curve, which depend on the linked intersection.
    p->weight = weight;
    p->useUserDefinedStoppingPoint = useUserDefinedStoppingPoint;
    p->userDefinedStoppingPoint = userDefinedStoppingPoint;
    p->overridePriority = overridePriority;
    p->userPriority = userPriority;
    p->direction = direction;
    p->directionAlreadyCalculated = directionAlreadyCalculated;
    return copy;
}

bool IntersectionDrivepathClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                             ImportVariantClass& value) {
    if (name == "entrypointID") {
        entrypointID = value.AsInteger();
        return true;
    }
    if (name == "exitpointID") {
        exitpointID = value.AsInteger();
        return true;
    }
    if (name == "weight") {
        weight = weights::Bounded(value.AsInteger(), "Drive path");
        return true;
    }
    if (name == "useUserDefinedStoppingPoint") {
        useUserDefinedStoppingPoint = value.AsBoolean();
        return true;
    }
    if (name == "userDefinedStoppingPoint") {
        const double d = value.AsDouble();
        // NaN and infinity are refused, since StoppingPoint compares this value with StopPoint.
        if (!std::isfinite(d)) throw ERangeError();
        userDefinedStoppingPoint = float(d);
        return true;
    }
    if (name == "overridePriority") {
        overridePriority = value.AsBoolean();
        return true;
    }
    if (name == "userPriority") {
        if (!ZvNameToEnum(value.AsString(), userPriority)) throw ERangeError();
        return true;
    }
    if (name == "direction") {
        if (!ZvNameToEnum(value.AsString(), direction)) throw ERangeError();
        return true;
    }
    if (name == "directionAlreadyCalculated") {
        directionAlreadyCalculated = value.AsBoolean();
        return true;
    }
    // Names not handled above belong to the base curve.
    return PiecewiseBezierCurveClass::ImportField(name, indices, value);
}

void IntersectionDrivepathClass::AfterLoad() {
    PiecewiseBezierCurveClass::AfterLoad();
    IntersectionDriveBaseClass* x = Intersection();
    if (!x) return;
    // A number the intersection does not hold leaves the terminal unset, as 0 does.
    if (entrypointID > 0 && entrypointID <= x->intersectionEntrypoints->GetCount())
        Entrypoint = x->intersectionEntrypoints->Item(entrypointID);
    if (exitpointID > 0 && exitpointID <= x->intersectionExitpoints->GetCount())
        Exitpoint = x->intersectionExitpoints->Item(exitpointID);
}

// ---------------------------------------------------------------------------
// Lists

IntersectionDrivePathsClass::IntersectionDrivePathsClass(TObject* owner) : DBObjectArrayClass(owner) {}

IntersectionDrivepathClass* IntersectionDrivePathsClass::Item(int32_t i) const {
    auto* path = ZvAs<IntersectionDrivepathClass>(GetItem(i));
    ZV_ASSERT(path, "drive path of the wrong class");
    return path;
}

IntersectionDrivepathListClass::IntersectionDrivepathListClass() {
    ItemClass = &IntersectionDrivepathClass::Class;
}

IntersectionDrivepathClass* IntersectionDrivepathListClass::Item(int32_t i) const {
    // Unlike the array's Item, this one does not assert, so an item of another class comes back as
    // null.
    return ZvAs<IntersectionDrivepathClass>(DBObjectListClass::Item(i));
}
