// Turning a made intersection into part of the traffic network: terminals, drive paths and the links to
// the road lanes.
#include <string>
#include <utility>

#include "alignment/lanes/RoadLaneCurve.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "platform/ZvAssert.h"

namespace intersection_drivepath_build {

// Exits are labelled by one letter each, so no more can be told apart.
const std::string kExitLabels = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int32_t kStraightWeight = 10;
constexpr int32_t kTurnWeight = 5;

} // namespace intersection_drivepath_build

IntersectionEntrypointClass* IntersectionDriveBaseClass::FirstEntrypoint() const {
    return intersectionEntrypoints->GetCount() >= 1 ? intersectionEntrypoints->Item(1) : nullptr;
}

int32_t IntersectionDriveBaseClass::IndexOfDrivepath(const IntersectionDrivepathClass* path) const {
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        if (intersectionDrivepaths->Item(i) == path) return i;
    return -1;
}

void IntersectionDriveBaseClass::BuildDrivepaths(IntersectionMakeLogClass* log) {
    using namespace intersection_drivepath_build;
    UnlinkLanes();
    intersectionDrivepaths->SetCount(0);
    intersectionEntrypoints->SetCount(0);
    intersectionExitpoints->SetCount(0);
    intersectionRoads->Renumber();
    intersectionRoads->CollectTerminals(*intersectionEntrypoints, *intersectionExitpoints);
    const int32_t entries = intersectionEntrypoints->GetCount();
    const int32_t exits = intersectionExitpoints->GetCount();
    if (exits > int32_t(kExitLabels.size())) {
        if (log) log->AddFault(rcTooManyExits, nullptr, "");
        return;
    }
    for (int32_t k = 1; k <= exits; ++k)
        intersectionExitpoints->Item(k)->label = kExitLabels[size_t(k - 1)];
    for (int32_t i = 1; i <= RoadCount(); ++i) {
        intersectionRoads->Item(i)->Boundary(0).BoundaryNumber = 2 * i - 1;
        intersectionRoads->Item(i)->Boundary(1).BoundaryNumber = 2 * i;
    }
    intersectionDrivepaths->SetCount(entries * exits);
    for (int32_t i = 1; i <= entries; ++i) {
        IntersectionEntrypointClass* entry = intersectionEntrypoints->Item(i);
        float reference = 0;
        for (int32_t j = 1; j <= exits; ++j) {
            IntersectionExitpointClass* exit = intersectionExitpoints->Item(j);
            IntersectionDrivepathClass& path = *intersectionDrivepaths->Item((i - 1) * exits + j);
            path.Build(entry, exit);
            if (entry->IsSameLane(*exit)) reference = path.HeadingChange();
        }
        for (int32_t j = 1; j <= exits; ++j) {
            IntersectionExitpointClass* exit = intersectionExitpoints->Item(j);
            IntersectionDrivepathClass& path = *intersectionDrivepaths->Item((i - 1) * exits + j);
            path.SetDirection(reference);
            using D = IntersectionDrivePathDirectionType;
            if (path.direction == D::_straightThru && entry->laneID == exit->laneID)
                path.weight = kStraightWeight;
            else if (entry->RoadPart == exit->RoadPart)
                path.weight = 0;
            else if (entry->IsFirstLane() && exit->IsFirstLane() && path.direction == D::_awayFromMedian)
                path.weight = kTurnWeight;
            else if (entry->laneID == entry->LaneCount() && exit->laneID == exit->LaneCount() &&
                     path.direction == D::_acrossMedian)
                path.weight = kTurnWeight;
            else
                path.weight = 0;
        }
    }
    BuildRelations();
}

void IntersectionDriveBaseClass::BuildRelations() {
    const int32_t n = DrivepathCount();
    std::vector<IntersectionDrivepathClass::NearIndex> near(size_t(n) + 1);
    for (int32_t i = 1; i <= n; ++i) {
        IntersectionDrivepathClass& p = *intersectionDrivepaths->Item(i);
        if (p.weight > 0) near[size_t(i)] = p.MakeNearIndex();
    }
    for (int32_t i = 1; i <= n; ++i) {
        IntersectionDrivepathClass& p = *intersectionDrivepaths->Item(i);
        p.ClearRelations();
        if (p.weight <= 0) continue;
        p.BeginStopPoint();
        for (int32_t j = 1; j <= n; ++j) {
            IntersectionDrivepathClass& q = *intersectionDrivepaths->Item(j);
            if (j == i || q.weight <= 0) continue;
            // The first of a pair walks a shared stretch; the second mirrors its record.
            if (q.Entrypoint == p.Entrypoint) {
                if (j > i || !p.MirrorSharedZone(q, false)) p.MeasureSharedStart(q);
                continue;
            }
            const bool sharedEnd = q.Exitpoint == p.Exitpoint;
            // Paths far apart neither cross nor touch: no give-way and no zone.
            if (!sharedEnd && IntersectionDrivepathClass::FarApart(near[size_t(i)], near[size_t(j)]))
                continue;
            // Give-ways and crossing zones both start from the plan crossings: found once per pair.
            PiecewiseBezierCurve2DIntersectionArray crossings;
            int32_t side = 0;
            p.FindIntersections2D(q, crossings, side);
            const bool cross = !crossings.empty();
            // Paths that pass too near to share the road relate as crossing ones do.
            const bool touching =
                !cross && !sharedEnd && p.NearestApproach(q, near[size_t(i)], near[size_t(j)], crossings);
            p.AddGiveWays(q, cross || touching, side != 0, touching);
            if (sharedEnd) {
                if (j > i || !p.MirrorSharedZone(q, true)) p.MeasureSharedEnd(q);
            } else if (!crossings.empty()) // else there is no zone to measure, nor a nearest point
                p.MeasureCrossings(q, std::move(crossings));
        }
        p.FinishStopPoint();
    }
}

void IntersectionDriveBaseClass::RefreshDirections() {
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e) {
        IntersectionEntrypointClass& entry = *intersectionEntrypoints->Item(e);
        float reference = 0;
        for (int32_t i = 1; i <= entry.DrivepathCount(); ++i) {
            IntersectionDrivepathClass* path = entry.Drivepath(i);
            if (path && path->Exitpoint && entry.IsSameLane(*path->Exitpoint)) {
                reference = path->HeadingChange();
                break;
            }
        }
        for (int32_t i = 1; i <= entry.DrivepathCount(); ++i)
            if (IntersectionDrivepathClass* path = entry.Drivepath(i)) path->SetDirection(reference);
    }
}

void IntersectionDriveBaseClass::LinkLanes() {
    if (IsIgnored() || !MakeSucceeded()) return;
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e) {
        IntersectionEntrypointClass& entry = *intersectionEntrypoints->Item(e);
        CarriagewayLaneInfoType lane;
        if (entry.LaneRecord(lane)) entry.LinkToLane(lane.laneCurve, lane.curvePointIndex);
    }
    for (int32_t i = 1; i <= DrivepathCount(); ++i) {
        IntersectionDrivepathClass& path = *intersectionDrivepaths->Item(i);
        CarriagewayLaneInfoType lane;
        if (path.Exitpoint && path.Exitpoint->LaneRecord(lane)) {
            path.ExitCurve = lane.laneCurve;
            path.ExitDistance = lane.laneCurve->PointDistance(lane.curvePointIndex);
        }
    }
    RefreshDirections();
    BuildRelations();
    BuildAllLaneCurves();
}

void IntersectionDriveBaseClass::BuildAllLaneCurves() {
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e)
        intersectionEntrypoints->Item(e)->BuildLaneCurves();
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e)
        intersectionEntrypoints->Item(e)->CutUpstreamRoutes();
    DrapeLaneCurves();
}

void IntersectionDriveBaseClass::DrapeLaneCurves() {
    TTrianglesArray triangles;
    GetSurfaceTriangles(triangles);
    DrapeLaneCurves(triangles);
}

void IntersectionDriveBaseClass::DrapeLaneCurves(const TTrianglesArray& triangles) {
    const SurfacePlanIndex index(triangles, "Intersection surface");
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        intersectionDrivepaths->Item(i)->DrapeOnSurface(triangles, index);
}

void IntersectionDriveBaseClass::UnlinkLanes() {
    if (intersectionEntrypoints)
        for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e)
            intersectionEntrypoints->Item(e)->Unlink();
    if (intersectionDrivepaths)
        for (int32_t i = 1; i <= DrivepathCount(); ++i)
            intersectionDrivepaths->Item(i)->ReleaseLaneCurve();
}

void IntersectionDriveBaseClass::ClearTraffic() {
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        intersectionDrivepaths->Item(i)->ClearTraffic();
}
