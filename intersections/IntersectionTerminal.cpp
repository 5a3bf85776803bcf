/*
 * Ties the lanes of a road part to the drive paths of an intersection, and manages the decision
 * point that an entry point places on its approach lane. References arrive as numbers through
 * ImportField or an index clone, and AfterLoad turns them into pointers through the owning
 * intersection. Position and Direction go through LaneRecord, which asks the road part afresh on
 * each call. LinkToLane sets the approach curve and point index that CoversDistance,
 * BuildLaneCurves and CutUpstreamRoutes share. BuildLaneCurves may move that point, so
 * CutUpstreamRoutes can give another result before it than after it.
 */
#include "intersections/IntersectionTerminal.h"

#include <algorithm>

#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/helpers/Weights.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionRoads.h"
#include "platform/ZvAssert.h"
// The driving side is the scene's.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

ZV_DEFINE_ABSTRACT_CLASS(IntersectionTerminalClass, DBObjectClass)
ZV_DEFINE_CLASS(IntersectionEntrypointClass, IntersectionTerminalClass)
ZV_DEFINE_CLASS(IntersectionExitpointClass, IntersectionTerminalClass)
ZV_DEFINE_CLASS(IntersectionEntrypointsClass, DBObjectArrayClass)
ZV_DEFINE_CLASS(IntersectionExitpointsClass, DBObjectArrayClass)

namespace intersection_terminal {

// A drive-path list longer than this cannot come from a real intersection.
constexpr int32_t kMaxDrivepaths = 1 << 16;
// The decision point stays at least this far before the nearest stopping point.
constexpr float kDecisionDistance = 35;

} // namespace intersection_terminal

// A null object goes straight to the current project. With no project at all the answer is false,
// so callers then work as for driving on the left.
bool IntersectionDrivesOnRight(const InterfacedObjectClass* object) {
    const ProjectClass* project = object ? object->FindOwner<ProjectClass>() : nullptr;
    if (!project) project = CurrentProject;
    return project && project->DrivesOnRight();
}

// ---------------------------------------------------------------------------
// Terminals

IntersectionTerminalClass::IntersectionTerminalClass(TObject* owner) : DBObjectClass(owner) {}

IntersectionDriveBaseClass* IntersectionTerminalClass::Intersection() const {
    return FindOwner<IntersectionDriveBaseClass>();
}

// Index 0 passes the check and yields the empty place 0, so null comes back there as well as for a
// path not resolved yet.
IntersectionDrivepathClass* IntersectionTerminalClass::Drivepath(int32_t i) const {
    if (i < 0 || i > DrivepathCount()) throw ERangeError();
    return Drivepaths[size_t(i)];
}

// Both arrays get n + 1 places because paths are numbered from 1: a count of 3 gives places 0 to
// 3. Growing keeps the present entries and fills up with null and 0; shrinking drops the tail.
void IntersectionTerminalClass::SetDrivepathCount(int32_t n) {
    if (n < 0 || n > intersection_terminal::kMaxDrivepaths) throw ERangeError();
    Drivepaths.resize(size_t(n) + 1, nullptr);
    drivepathIDs_.resize(size_t(n) + 1, 0);
}

// Where traffic drives on the right, a lane running forwards gives true != true, so it is not on
// the left carriageway, while a backwards lane is. Driving on the left swaps the two.
bool IntersectionTerminalClass::UsesLeftCarriageway() const {
    return IntersectionDrivesOnRight(this) != forwardsAlongRoad;
}

int32_t IntersectionTerminalClass::LaneCount() const {
    return RoadPart ? RoadPart->LaneCountAt(BoundarySide(), UsesLeftCarriageway()) : 0;
}

// The index is checked against the curve's own range because Position, Direction and
// BuildLaneCurves use it on that curve without a further test.
bool IntersectionTerminalClass::LaneRecord(CarriagewayLaneInfoType& lane) const {
    return RoadPart && RoadPart->LaneAt(forwardsAlongRoad, BoundarySide(), laneID, lane) && lane.laneCurve &&
           lane.curvePointIndex >= lane.laneCurve->FirstPointIndex() &&
           lane.curvePointIndex <= lane.laneCurve->LastPointIndex();
}

// Without a valid lane record the result is the origin; a caller that must tell the two apart asks
// LaneRecord first.
ZvPointType IntersectionTerminalClass::Position() const {
    CarriagewayLaneInfoType lane;
    ZvPointType p{0, 0, 0, 1};
    if (LaneRecord(lane)) lane.laneCurve->PositionAt(p, lane.laneCurve->PointDistance(lane.curvePointIndex));
    return p;
}

// Falls back to a zero vector when there is no lane record, so its length may be 0.
ZvPointType IntersectionTerminalClass::Direction() const {
    CarriagewayLaneInfoType lane;
    ZvPointType v{0, 0, 0, 1};
    if (LaneRecord(lane)) lane.laneCurve->DirectionAt(v, lane.laneCurve->PointDistance(lane.curvePointIndex));
    return v;
}

// The boundary side is not compared. An entry and an exit of one road part with equal lane and
// direction therefore count as the same lane, although they lie at opposite ends of the part.
bool IntersectionTerminalClass::IsSameLane(const IntersectionTerminalClass& other) const {
    return RoadPart == other.RoadPart && laneID == other.laneID &&
           forwardsAlongRoad == other.forwardsAlongRoad;
}

IntersectionRoadBoundaryClass* IntersectionTerminalClass::Boundary() const {
    return RoadPart ? &RoadPart->Boundary(BoundarySide()) : nullptr;
}

// An index clone carries only numbers and needs AfterLoad under its new owner before its pointers
// are filled. A direct clone shares the pointers, which is valid only inside the same
// intersection.
std::unique_ptr<DBObjectClass> IntersectionTerminalClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* t = ZvAs<IntersectionTerminalClass>(copy.get());
    if (!t) return copy;
    t->laneID = laneID;
    t->forwardsAlongRoad = forwardsAlongRoad;
    // Sizes both arrays of the copy first, as the index branch writes into them by place.
    t->SetDrivepathCount(DrivepathCount());
    if (referencesAsIndices) {
        // References not resolved yet keep the numbers they were read with.
        t->intersectionRoadID = RoadPart ? RoadPart->Index : intersectionRoadID;
        for (int32_t i = 1; i <= DrivepathCount(); ++i)
            t->drivepathIDs_[size_t(i)] =
                Drivepaths[size_t(i)] ? Drivepaths[size_t(i)]->Index : drivepathIDs_[size_t(i)];
    } else {
        ZV_ASSERT(t->Intersection() == Intersection(),
                  "IntersectionTerminal: clone into another intersection");
        t->intersectionRoadID = intersectionRoadID;
        t->RoadPart = RoadPart;
        t->Drivepaths = Drivepaths;
        t->drivepathIDs_ = drivepathIDs_;
    }
    return copy;
}

bool IntersectionTerminalClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    if (name == "intersectionRoadID") {
        intersectionRoadID = value.AsInteger();
        return true;
    }
    if (name == "laneID") {
        laneID = value.AsInteger();
        return true;
    }
    if (name == "forwardsAlongRoad") {
        forwardsAlongRoad = value.AsBoolean();
        return true;
    }
    // Accepted but not stored: the entry or exit side follows from the class and the direction,
    // through BoundarySide.
    if (name == "isTerminalAtEntry") return true;
    if (name == "numberOfDrivePaths") {
        SetDrivepathCount(value.AsInteger());
        return true;
    }
    if (name == "drivepath") {
        // The count must have been read before the paths, since a number beyond the current count
        // throws.
        if (indices.empty() || indices[0] < 1 || indices[0] > DrivepathCount()) throw ERangeError();
        drivepathIDs_[size_t(indices[0])] = value.AsInteger();
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

// The intersection's road and drive-path lists must already be filled, because numbers are looked
// up by place in them. Without an owning intersection the references stay as they are.
void IntersectionTerminalClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    IntersectionDriveBaseClass* x = Intersection();
    if (!x) return;
    // A number the intersection does not hold leaves the reference empty, as 0 does.
    if (intersectionRoadID > 0 && intersectionRoadID <= x->RoadCount())
        RoadPart = x->intersectionRoads->Item(intersectionRoadID);
    for (int32_t i = 1; i <= DrivepathCount(); ++i) {
        const int32_t id = drivepathIDs_[size_t(i)];
        if (id > 0 && id <= x->intersectionDrivepaths->GetCount())
            Drivepaths[size_t(i)] = x->intersectionDrivepaths->Item(id);
    }
}

// ---------------------------------------------------------------------------
// Entry points

IntersectionEntrypointClass::IntersectionEntrypointClass(TObject* owner) : IntersectionTerminalClass(owner) {}

// The casts matter: each interface is a separate base at its own address, and the void pointer
// returned must point at exactly that base.
void* IntersectionEntrypointClass::GetInterface(const TGUID& iid) {
    if (iid == IZvPathfinder::IID) return static_cast<IZvPathfinder*>(this);
    if (iid == IZvDrivepathSet::IID) return static_cast<IZvDrivepathSet*>(this);
    return IntersectionTerminalClass::GetInterface(iid);
}

void IntersectionEntrypointClass::LinkToLane(RoadLaneCurveClass* curve, int32_t pointIndex) {
    // Linked again without new lanes: the old place must not keep a second copy of this decision point.
    Unlink();
    curve->SetPathfinderAt(pointIndex, this, true);
    ApproachCurve = curve;
    ApproachPointIndex = pointIndex;
}

// Uses the curve through its stored pointer, so it must run while that curve still exists. Calling
// it again does nothing, as the cleared pointer marks the entry point as unlinked.
void IntersectionEntrypointClass::Unlink() {
    if (!ApproachCurve) return;
    // The place is cleared only if it is still on the curve and still holds this entry point;
    // otherwise another pathfinder set there since would be lost.
    if (ApproachPointIndex >= ApproachCurve->FirstPointIndex() &&
        ApproachPointIndex <= ApproachCurve->LastPointIndex() &&
        ApproachCurve->GetPointData(ApproachPointIndex).Pathfinder == this)
        ApproachCurve->SetPathfinderAt(ApproachPointIndex, nullptr, false);
    ApproachCurve = nullptr;
}

IntersectionDrivePathPriorityType IntersectionEntrypointClass::EffectivePriority() const {
    return RoadPart ? RoadPart->EffectivePriority(BoundarySide())
                    : IntersectionDrivePathPriorityType::_ippUncontrolled;
}

int32_t IntersectionEntrypointClass::TotalWeight() {
    weights::Sum total;
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        if (Drivepaths[size_t(i)]) total.Add(Drivepaths[size_t(i)]->weight);
    return total.Total();
}

void IntersectionEntrypointClass::GetRoute(int32_t index, IZvPathProbability*& route) {
    IntersectionDrivepathClass* path = Drivepath(index);
    route = path ? static_cast<IZvPathProbability*>(path) : nullptr;
}

// Covers the stretch from the decision point up to where a path's second segment begins on the
// same curve. With the decision point at 100 and that segment starting at 140, distance 99 gives
// false, 100 and 120 give true, and 140 gives false.
bool IntersectionEntrypointClass::CoversDistance(IZvDrivableCurve* curve, float distance) {
    ZV_ASSERT(ApproachCurve && curve == static_cast<IZvDrivableCurve*>(ApproachCurve),
              "CoversDistance asked about another curve");
    if (ApproachCurve->PointDistance(ApproachPointIndex) > distance) return false;
    for (int32_t i = 1; i <= DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = Drivepaths[size_t(i)];
        if (!path) continue;
        PathDefinitionType second;
        path->GetSegment(2, second);
        // The first path whose second segment lies on this curve decides; later paths are not
        // asked.
        if (second.Curve == curve) return distance < second.StartDistance;
    }
    return false;
}

// Works in three passes over the paths with a weight of at least 1: prepare their lane curves and
// find the nearest stopping point, put approach points in front if the decision point has to move
// back, then append each path's own points. The last pass must follow the second, or the points
// would be out of order along the curve.
void IntersectionEntrypointClass::BuildLaneCurves() {
    using intersection_terminal::kDecisionDistance;
    bool rebuilt = false;
    // Larger than any real stopping point, so with no weighted path the pull-back below is
    // skipped.
    float minStop = 3.4e38f;
    for (int32_t i = 1; i <= DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = Drivepaths[size_t(i)];
        if (!path || path->weight < 1) continue;
        if (path->PrepareLaneCurve()) rebuilt = true;
        minStop = std::min(minStop, path->StoppingPoint());
    }
    // Rebuilt curves start again from the lane's point at the boundary, so a decision point that
    // stands elsewhere, as after an earlier pull-back, is first returned there.
    if (rebuilt && ApproachCurve) {
        CarriagewayLaneInfoType lane;
        if (LaneRecord(lane)) {
            ZV_ASSERT(lane.laneCurve == ApproachCurve, "entry point's approach lane changed");
            if (lane.curvePointIndex != ApproachPointIndex) {
                ApproachPointIndex = lane.curvePointIndex;
                ApproachCurve->MovePathfinderTo(ApproachPointIndex, this);
            }
        }
    }
    // With the nearest stop at 12, the decision point is asked to go back 35 - 12 = 23.
    if (minStop < kDecisionDistance && ApproachCurve) {
        const int32_t b =
            ApproachCurve->PullPathfinderBack(ApproachPointIndex, this, kDecisionDistance - minStop);
        const float d0 = ApproachCurve->PointDistance(ApproachPointIndex);
        const float d1 = ApproachCurve->PointDistance(b);
        for (int32_t i = 1; i <= DrivepathCount(); ++i) {
            IntersectionDrivepathClass* path = Drivepaths[size_t(i)];
            if (!path || path->weight < 1 || !path->LaneCurve) continue;
            // The path's own points follow these.
            path->LaneCurve->Reserve(ApproachPointIndex - b + 1 + path->DrawpointCount());
            // Both ends are included: going back from point 45 to point 40 copies six points, so
            // the lane curve begins at the new decision point and reaches the old one.
            for (int32_t k = b; k <= ApproachPointIndex; ++k)
                path->LaneCurve->AppendPointOf(*ApproachCurve, k);
            // The offset is the length put in front, measured between the two points rather than
            // taken from the distance asked for, because the decision point sits on an existing
            // curve point. From 200 back to 175 it is 25.
            path->LaneCurve->SetDistanceOffset(d0 - d1);
        }
        // Set only after the loop, which still needs the old index as the end of the copied
        // stretch.
        ApproachPointIndex = b;
    }
    for (int32_t i = 1; i <= DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = Drivepaths[size_t(i)];
        if (path && path->weight > 0 && path->LaneCurve) path->AppendPathPoints();
    }
}

// Looks at the previous pathfinder on the approach curve and marks those of its weighted routes
// whose first segment runs past this decision point.
void IntersectionEntrypointClass::CutUpstreamRoutes() {
    if (!ApproachCurve || ApproachPointIndex <= ApproachCurve->FirstPointIndex()) return;
    float found = 0;
    IZvPathfinder* earlier = nullptr;
    // The search starts one point before this one, so that it does not find this entry point
    // itself. The early return above keeps that index on the curve.
    ApproachCurve->PreviousPathfinder(found, earlier, ApproachCurve->PointDistance(ApproachPointIndex - 1));
    if (!earlier) return;
    const float here = ApproachCurve->PointDistance(ApproachPointIndex);
    for (int32_t i = 1; i <= earlier->RouteCount(); ++i) {
        IZvPathProbability* route = nullptr;
        earlier->GetRoute(i, route);
        if (!route || route->Weight() <= 0 || route->SegmentCount() < 1) continue;
        PathDefinitionType first;
        route->GetSegment(1, first);
        // The comparison is strict: with this point at 180, a first segment ending at 200 is
        // marked and one ending at 180 is left alone.
        if (first.Curve == static_cast<IZvDrivableCurve*>(ApproachCurve) && first.Flag == 1 &&
            first.EndDistance > here)
            route->SetOnlyOneCurve();
    }
}

// ---------------------------------------------------------------------------
// Exit points

IntersectionExitpointClass::IntersectionExitpointClass(TObject* owner) : IntersectionTerminalClass(owner) {}

// The base clone copies the lane and its references; only the label is added here.
std::unique_ptr<DBObjectClass> IntersectionExitpointClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                 ClassRef classRef) {
    auto copy = IntersectionTerminalClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* x = ZvAs<IntersectionExitpointClass>(copy.get())) x->label = label;
    return copy;
}

bool IntersectionExitpointClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                             ImportVariantClass& value) {
    if (name == "label") {
        // The label is stored as a character code, so 65 reads as A.
        label = char(value.AsInteger());
        return true;
    }
    return IntersectionTerminalClass::ImportField(name, indices, value);
}

// ---------------------------------------------------------------------------
// Lists

IntersectionEntrypointsClass::IntersectionEntrypointsClass(TObject* owner) : DBObjectArrayClass(owner) {}

// A wrong element class, or an empty place, fails the assertion instead of reaching the caller as
// null.
IntersectionEntrypointClass* IntersectionEntrypointsClass::Item(int32_t i) const {
    auto* entry = ZvAs<IntersectionEntrypointClass>(GetItem(i));
    ZV_ASSERT(entry, "entry point of the wrong class");
    return entry;
}

IntersectionExitpointsClass::IntersectionExitpointsClass(TObject* owner) : DBObjectArrayClass(owner) {}

IntersectionExitpointClass* IntersectionExitpointsClass::Item(int32_t i) const {
    auto* exit = ZvAs<IntersectionExitpointClass>(GetItem(i));
    ZV_ASSERT(exit, "exit point of the wrong class");
    return exit;
}
