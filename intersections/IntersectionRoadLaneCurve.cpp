#include "intersections/IntersectionRoadLaneCurve.h"

#include <algorithm>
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

// The surface triangles sorted into plan cells by their boxes, each cell's list in list order: a point
// tries only the triangles whose box can hold it. A point outside a triangle's box is never inside it,
// so the first holder found is the first of the whole list.
class PlanBuckets {
public:
    explicit PlanBuckets(const TTrianglesArray& triangles) {
        bool any = false;
        for (size_t t = 1; t < triangles.size(); ++t) {
            const Box b = BoxOf(triangles[t]);
            if (!b.finite) continue;
            if (!any) x0_ = b.x0, x1_ = b.x1, z0_ = b.z0, z1_ = b.z1;
            x0_ = std::min(x0_, b.x0), x1_ = std::max(x1_, b.x1);
            z0_ = std::min(z0_, b.z0), z1_ = std::max(z1_, b.z1);
            any = true;
        }
        if (!any) return;
        const double count = double(triangles.size());
        side_ = std::clamp(int32_t(std::ceil(std::sqrt(count))), 1, kMaxSide);
        sx_ = x1_ > x0_ ? side_ / (x1_ - x0_) : 0;
        sz_ = z1_ > z0_ ? side_ / (z1_ - z0_) : 0;
        cells_.resize(size_t(side_) * size_t(side_));
        for (size_t t = 1; t < triangles.size(); ++t) {
            const Box b = BoxOf(triangles[t]);
            if (!b.finite) continue;
            const int32_t i0 = Cell(b.x0, x0_, sx_), i1 = Cell(b.x1, x0_, sx_);
            const int32_t j0 = Cell(b.z0, z0_, sz_), j1 = Cell(b.z1, z0_, sz_);
            for (int32_t j = j0; j <= j1; ++j)
                for (int32_t i = i0; i <= i1; ++i)
                    cells_[size_t(j) * size_t(side_) + size_t(i)].push_back(t);
        }
    }

    // The candidates for a plan point, in list order; none outside every box.
    const std::vector<size_t>& At(double x, double z) const {
        if (cells_.empty() || !(x >= x0_ && x <= x1_ && z >= z0_ && z <= z1_)) return none_;
        return cells_[size_t(Cell(z, z0_, sz_)) * size_t(side_) + size_t(Cell(x, x0_, sx_))];
    }

private:
    static constexpr int32_t kMaxSide = 64;
    struct Box {
        double x0, x1, z0, z1;
        bool finite;
    };
    // The box as the point-in-triangle test takes it (its corners as doubles).
    static Box BoxOf(const TSurfaceTriangle& t) {
        const ZvPointType &a = t.Points[0], &b = t.Points[1], &c = t.Points[2];
        Box box{std::min({double(a.x), double(b.x), double(c.x)}),
                std::max({double(a.x), double(b.x), double(c.x)}),
                std::min({double(a.z), double(b.z), double(c.z)}),
                std::max({double(a.z), double(b.z), double(c.z)}), false};
        box.finite =
            std::isfinite(box.x0) && std::isfinite(box.x1) && std::isfinite(box.z0) && std::isfinite(box.z1);
        return box;
    }
    // Monotone in v, so a value inside a box falls in one of the box's cells.
    int32_t Cell(double v, double origin, double scale) const {
        return std::clamp(int32_t(std::floor((v - origin) * scale)), 0, side_ - 1);
    }

    double x0_ = 0, x1_ = 0, z0_ = 0, z1_ = 0, sx_ = 0, sz_ = 0;
    int32_t side_ = 0;
    std::vector<std::vector<size_t>> cells_;
    std::vector<size_t> none_;
};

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

void IntersectionRoadLaneCurveClass::DrapeOnTriangles(const TTrianglesArray& triangles, int32_t firstIndex) {
    using intersection_lane_curve::SignedPlanArea;
    const intersection_lane_curve::PlanBuckets buckets(triangles);
    for (int32_t k = firstIndex; k <= LastPointIndex(); ++k) {
        const RoadLaneCurveDataType point = GetPointData(k);
        const ZvPointType& p = point.Position;
        ZV_ASSERT(p.w == 0 || p.w == 1, "lane curve point is not a position");
        // The first triangle in list order that holds the point, as a walk of the whole list finds it.
        for (const size_t t : buckets.At(p.x, p.z)) {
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
