#include "intersections/IntersectionRoadLaneCurve.h"

#include <cmath>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(IntersectionRoadLaneCurveClass, RoadLaneCurveClass)

namespace intersection_lane_curve {

float SignedPlanArea(const ZvPointType& a, const ZvPointType& b, const ZvPointType& c) {
    double area = 0;
    TPoint3D centroid;
    PolygonAreaCentroid({{a.x, a.z, 0}, {b.x, b.z, 0}, {c.x, c.z, 0}}, area, centroid);
    return float(area);
}

IZvDrivableIntersectionCurve* CurveOf(const IntersectionDrivepathClass* path) {
    return path && path->LaneCurve ? static_cast<IZvDrivableIntersectionCurve*>(path->LaneCurve.get())
                                   : nullptr;
}

float OffsetOf(const IntersectionDrivepathClass* path) {
    return path && path->LaneCurve ? path->LaneCurve->DistanceOffset : 0;
}

} // namespace intersection_lane_curve

IntersectionRoadLaneCurveClass::IntersectionRoadLaneCurveClass(TObject* owner) : RoadLaneCurveClass(owner) {}

void* IntersectionRoadLaneCurveClass::GetInterface(const TGUID& iid) {
    if (iid == IZvDrivableIntersectionCurve::IID) return static_cast<IZvDrivableIntersectionCurve*>(this);
    if (iid == IZvDrivableCurve::IID)
        return static_cast<IZvDrivableCurve*>(static_cast<IZvDrivableIntersectionCurve*>(this));
    return RoadLaneCurveClass::GetInterface(iid);
}

IntersectionDrivepathClass* IntersectionRoadLaneCurveClass::Drivepath() const {
    return ZvAs<IntersectionDrivepathClass>(Owner());
}

std::unique_ptr<RoadLaneCurveClass> IntersectionRoadLaneCurveClass::Clone() {
    auto copy = std::make_unique<IntersectionRoadLaneCurveClass>(Owner());
    CopyInto(*copy);
    copy->DistanceOffset = DistanceOffset;
    return copy;
}

IntersectionDrivePathPriorityType IntersectionRoadLaneCurveClass::Priority() {
    IntersectionDrivepathClass* path = Drivepath();
    return path ? path->EffectivePriority() : IntersectionDrivePathPriorityType::_ippUncontrolled;
}

int32_t IntersectionRoadLaneCurveClass::SignalState() {
    IntersectionDrivepathClass* path = Drivepath();
    return path ? path->SignalState.load(std::memory_order_relaxed) : 2;
}

float IntersectionRoadLaneCurveClass::StoppingPoint() {
    IntersectionDrivepathClass* path = Drivepath();
    return (path ? path->StoppingPoint() : 0) + DistanceOffset;
}

int32_t IntersectionRoadLaneCurveClass::GiveWayCount() {
    IntersectionDrivepathClass* path = Drivepath();
    return path ? path->GiveWayCount() : 0;
}

void IntersectionRoadLaneCurveClass::GiveWay(int32_t index, IZvDrivableIntersectionCurve*& curve) {
    curve = intersection_lane_curve::CurveOf(Drivepath()->GiveWay(index));
}

int32_t IntersectionRoadLaneCurveClass::MergeCount() {
    IntersectionDrivepathClass* path = Drivepath();
    return path ? path->MergeCount() : 0;
}

void IntersectionRoadLaneCurveClass::Merge(int32_t index,
                                           ZvDrivableIntersectionCurveMergeConflictType& merge) {
    using namespace intersection_lane_curve;
    const IntersectionDrivepathMergeConflictType r = Drivepath()->Merge(index);
    merge.Kind = 1;
    // A shared start begins at each curve's own start, before any copied approach.
    merge.ThisStart = r.ThisStart == 0 ? 0 : r.ThisStart + DistanceOffset;
    merge.ThisEnd = r.ThisEnd + DistanceOffset;
    merge.OtherCurve = CurveOf(r.Other);
    merge.OtherStart = r.OtherStart == 0 ? 0 : r.OtherStart + OffsetOf(r.Other);
    merge.OtherEnd = r.OtherEnd + OffsetOf(r.Other);
}

int32_t IntersectionRoadLaneCurveClass::ConflictCount() {
    IntersectionDrivepathClass* path = Drivepath();
    return path ? path->ConflictCount() : 0;
}

void IntersectionRoadLaneCurveClass::Conflict(int32_t index,
                                              ZvDrivableIntersectionCurveMergeConflictType& conflict) {
    using namespace intersection_lane_curve;
    const IntersectionDrivepathMergeConflictType r = Drivepath()->Conflict(index);
    conflict.Kind = 0;
    conflict.ThisStart = r.ThisStart + DistanceOffset;
    conflict.ThisEnd = r.ThisEnd + DistanceOffset;
    conflict.OtherCurve = CurveOf(r.Other);
    conflict.OtherStart = r.OtherStart + OffsetOf(r.Other);
    conflict.OtherEnd = r.OtherEnd + OffsetOf(r.Other);
}

bool IntersectionRoadLaneCurveClass::RelationWith(IZvDrivableIntersectionCurve* curve,
                                                  ZvDrivableIntersectionCurveMergeConflictType& relation) {
    using intersection_lane_curve::CurveOf;
    relation.OtherCurve = nullptr;
    IntersectionDrivepathClass* path = Drivepath();
    if (!path) return false;
    for (int32_t i = 1; i <= path->ConflictCount(); ++i)
        if (CurveOf(path->Conflicts[size_t(i - 1)].Other) == curve) {
            Conflict(i, relation);
            return true;
        }
    for (int32_t i = 1; i <= path->MergeCount(); ++i)
        if (CurveOf(path->Merges[size_t(i - 1)].Other) == curve) {
            Merge(i, relation);
            return true;
        }
    return false;
}

IntersectionDrivePathDirectionType IntersectionRoadLaneCurveClass::Direction() {
    IntersectionDrivepathClass* path = Drivepath();
    return path ? path->direction : IntersectionDrivePathDirectionType::_awayFromMedian;
}

void IntersectionRoadLaneCurveClass::DrapeOnTriangles(const TTrianglesArray& triangles,
                                                      int32_t firstIndex) {
    using intersection_lane_curve::SignedPlanArea;
    for (int32_t k = firstIndex; k <= LastPointIndex(); ++k) {
        const RoadLaneCurveDataType point = GetPointData(k);
        const ZvPointType& p = point.Position;
        ZV_ASSERT(p.w == 0 || p.w == 1, "lane curve point is not a position");
        for (size_t t = 1; t < triangles.size(); ++t) {
            const ZvPointType& c0 = triangles[t].Points[0];
            const ZvPointType& c1 = triangles[t].Points[1];
            const ZvPointType& c2 = triangles[t].Points[2];
            if (!PointInTriangle2D(TPoint2D{p.x, p.z}, TPoint2D{c0.x, c0.z}, TPoint2D{c1.x, c1.z},
                                   TPoint2D{c2.x, c2.z}))
                continue;
            const float a = SignedPlanArea(c0, c1, c2);
            // A triangle without plan area cannot place a height.
            if (a == 0) break;
            const float a0 = SignedPlanArea(p, c1, c2);
            const float a1 = SignedPlanArea(c0, p, c2);
            const float a2 = SignedPlanArea(c0, c1, p);
            SetPointHeight(k, a0 / a * c0.y + a1 / a * c1.y + a2 / a * c2.y);
            ZvPointType tangent;
            RoadLaneCurveClass::DirectionAt(tangent, point.Distance);
            tangent.y = 0;
            tangent = VectorNormalise(tangent);
            const ZvPointType m = TriangleNormal(c0, c1, c2);
            const ZvPointType w = VectorCross(tangent, m);
            // The square of the sum of squares, not its root: kept as the banking has always been.
            const float plan = w.x * w.x + w.z * w.z;
            SetPointBankAngle(k, std::atan2(-w.y, plan * plan));
            break;
        }
    }
}
