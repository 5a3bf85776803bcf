#include "intersections/IntersectionRoadLaneCurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "intersections/IntersectionDriveBase.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(IntersectionRoadLaneCurveClass, RoadLaneCurveClass)

namespace intersection_lane_curve {

// The shoelace sum in the polygon routine's order and rounding, without a list for every call: draping
// takes four for each lane point. Each edge's share of it, from a to b:
inline double PlanAreaTerm(const ZvPointType& a, const ZvPointType& b) {
    const double x0 = a.x, x1 = b.x, y0 = a.z, y1 = b.z;
    return x0 * (y1 - y0) - y0 * (x1 - x0);
}

// The area of the shares summed in order.
inline float PlanAreaOf(double first, double second, double third) {
    double sum = 0;
    sum += first;
    sum += second;
    sum += third;
    const double area = sum / 2;
    return std::fabs(area) < 1e-10 ? 0.0f : float(area);
}

IZvDrivableIntersectionCurve* CurveOf(const IntersectionDrivepathClass* path) {
    return path && path->LaneCurve ? static_cast<IZvDrivableIntersectionCurve*>(path->LaneCurve.get())
                                   : nullptr;
}

float OffsetOf(const IntersectionDrivepathClass* path) {
    return path && path->LaneCurve ? path->LaneCurve->DistanceOffset : 0;
}

constexpr int32_t kMaxSide = 64;
// A triangle whose box spans more cells than this is listed once for every point instead of in each
// cell, so the index grows with the triangle count only.
constexpr int64_t kLargeCells = 64;

struct PlanBox {
    double x0, x1, z0, z1;
    bool finite;
};

// The box as the point-in-triangle test takes it (its corners as doubles).
PlanBox BoxOf(const TSurfaceTriangle& t) {
    const ZvPointType &a = t.Points[0], &b = t.Points[1], &c = t.Points[2];
    PlanBox box{std::min({double(a.x), double(b.x), double(c.x)}),
                std::max({double(a.x), double(b.x), double(c.x)}),
                std::min({double(a.z), double(b.z), double(c.z)}),
                std::max({double(a.z), double(b.z), double(c.z)}), false};
    box.finite =
        std::isfinite(box.x0) && std::isfinite(box.x1) && std::isfinite(box.z0) && std::isfinite(box.z1);
    return box;
}

OutsideTest::OutsideTest(const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2)
    : OutsideTest(c0, c1, c2, std::min({c0.x, c1.x, c2.x}), std::max({c0.x, c1.x, c2.x}),
                  std::min({c0.y, c1.y, c2.y}), std::max({c0.y, c1.y, c2.y})) {}

OutsideTest::OutsideTest(const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2, double x0, double x1,
                         double z0, double z1)
    : x0_(x0), x1_(x1), z0_(z0), z1_(z1) {
    // Within the box every corner is nearer than its width and depth together. A point that far
    // beyond an edge, by a share far above the angle sum's tolerance and rounding, misses it by the
    // angle sum too; the third corner must stand clear of the edge's line for its side to be sure.
    const double reach = (x1_ - x0_) + (z1_ - z0_);
    const auto edge = [&](const TPoint2D& a, const TPoint2D& b, const TPoint2D& o) {
        const double ex = b.x - a.x, ez = b.y - a.y;
        const double length = std::sqrt(ex * ex + ez * ez);
        const double corner = ex * (o.y - a.y) - ez * (o.x - a.x);
        if (!(std::fabs(corner) > 1e-9 * length * reach)) return;
        // Beyond the edge is where the point's side differs from the corner's: turning by the sign is
        // exact, so the point counts only past the same margin on the far side.
        edges_[edgeCount_++] = Edge{a.x, a.y, ex, ez, 1e-5 * length * reach, corner > 0 ? -1.0 : 1.0};
    };
    edge(c0, c1, c2);
    edge(c1, c2, c0);
    edge(c2, c0, c1);
}

bool ClearlyOutside(const TPoint2D& p, const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2) {
    return OutsideTest(c0, c1, c2).ClearlyOutside(p);
}

namespace {
// ClearlyInside past its box, for a point already found in the box.
inline bool ClearlyInsideBoxed(const TPoint2D& p, const TPoint2D& c0, const TPoint2D& c1,
                               const TPoint2D& c2) {
    // The corners as seen from the point, subtracted as that test subtracts them. Where each turn from
    // one to the next goes the same way by less than half a turn, the three angles between them add up
    // to a full turn exactly. Each angle's sine (cross over lengths) kept above 1e-3 keeps its cosine
    // that far from -1 and 1, where acos is steep: the test's rounding then moves its sum by some 1e-12
    // radians, against its tolerance of 1e-7 degrees. A corner on the point has no length: left to it.
    const TPoint2D d0{c0.x - p.x, c0.y - p.y}, d1{c1.x - p.x, c1.y - p.y}, d2{c2.x - p.x, c2.y - p.y};
    constexpr double sine2 = 1e-6;
    // The turn from a to b: its sign, or 0 where it is too slight to be sure of.
    const auto turn = [](const TPoint2D& a, const TPoint2D& b) {
        const double cross = a.x * b.y - a.y * b.x;
        const double lengths2 = (a.x * a.x + a.y * a.y) * (b.x * b.x + b.y * b.y);
        if (!(cross * cross > sine2 * lengths2)) return 0;
        return cross > 0 ? 1 : -1;
    };
    const int first = turn(d0, d1);
    return first != 0 && turn(d1, d2) == first && turn(d2, d0) == first;
}
} // namespace

bool ClearlyInside(const TPoint2D& p, const TPoint2D& c0, const TPoint2D& c1, const TPoint2D& c2) {
    // The angle-sum test's own box first, compared as it compares.
    if (p.x < std::min({c0.x, c1.x, c2.x}) || p.x > std::max({c0.x, c1.x, c2.x}) ||
        p.y < std::min({c0.y, c1.y, c2.y}) || p.y > std::max({c0.y, c1.y, c2.y}))
        return false;
    return ClearlyInsideBoxed(p, c0, c1, c2);
}

} // namespace intersection_lane_curve

SurfacePlanIndex::SurfacePlanIndex(const TTrianglesArray& triangles, const std::string& what) {
    using namespace intersection_lane_curve;
    ZV_ASSERT(triangles.size() <= UINT32_MAX, "too many surface triangles to index");
    const std::string label = what + ": " + std::to_string(triangles.size() - 1) + " surface triangles";
    // Each box once: the passes below read them instead of the corners. A triangle with a corner that
    // is no finite number gets a box that holds nothing and is left out.
    memory_.AddProduct(int64_t(triangles.size()), int64_t(sizeof(Box) + sizeof(OutsideTest) + sizeof(Plane)),
                       label);
    boxes_.assign(triangles.size(), Box{INFINITY, -INFINITY, INFINITY, -INFINITY});
    // Made in place, one for each triangle in turn (place 0 and the left-out ones empty).
    outside_.reserve(triangles.size());
    planes_.reserve(triangles.size());
    outside_.emplace_back();
    planes_.emplace_back();
    const auto indexed = [](const Box& b) { return b.x0 <= b.x1; };
    bool any = false;
    for (size_t t = 1; t < triangles.size(); ++t) {
        const PlanBox b = BoxOf(triangles[t]);
        Plane& plane = planes_.emplace_back();
        if (!b.finite) {
            outside_.emplace_back();
            continue;
        }
        boxes_[t] = Box{float(b.x0), float(b.x1), float(b.z0), float(b.z1)};
        const auto& c = triangles[t].Points;
        outside_.emplace_back(TPoint2D{c[0].x, c[0].z}, TPoint2D{c[1].x, c[1].z}, TPoint2D{c[2].x, c[2].z},
                              b.x0, b.x1, b.z0, b.z1);
        plane.terms = {PlanAreaTerm(c[0], c[1]), PlanAreaTerm(c[1], c[2]), PlanAreaTerm(c[2], c[0])};
        plane.area = PlanAreaOf(plane.terms[0], plane.terms[1], plane.terms[2]);
        if (plane.area != 0) plane.normal = TriangleNormal(c[0], c[1], c[2]);
        if (!any) x0_ = b.x0, x1_ = b.x1, z0_ = b.z0, z1_ = b.z1;
        x0_ = std::min(x0_, b.x0), x1_ = std::max(x1_, b.x1);
        z0_ = std::min(z0_, b.z0), z1_ = std::max(z1_, b.z1);
        any = true;
    }
    if (!any) return;
    const int32_t side = std::clamp(int32_t(std::ceil(std::sqrt(double(triangles.size())))), 1, kMaxSide);
    side_ = side;
    sx_ = x1_ > x0_ ? side / (x1_ - x0_) : 0;
    sz_ = z1_ > z0_ ? side / (z1_ - z0_) : 0;
    struct Span {
        int32_t i0, i1, j0, j1;
        int64_t Cells() const { return int64_t(i1 - i0 + 1) * (j1 - j0 + 1); }
    };
    const auto span = [&](const Box& b) {
        return Span{Cell(b.x0, x0_, sx_), Cell(b.x1, x0_, sx_), Cell(b.z0, z0_, sz_), Cell(b.z1, z0_, sz_)};
    };
    const size_t cells = size_t(side) * size_t(side);
    int64_t entries = 0, large = 0;
    // Each box's cells once, for the three passes below.
    memory_.AddProduct(int64_t(triangles.size()), int64_t(sizeof(Span)), label);
    std::vector<Span> spans(triangles.size());
    for (size_t t = 1; t < triangles.size(); ++t) {
        if (!indexed(boxes_[t])) continue;
        spans[t] = span(boxes_[t]);
        const int64_t n = spans[t].Cells();
        if (n > kLargeCells)
            ++large;
        else
            entries += n;
    }
    memory_.AddProduct(int64_t(cells) + 1 + entries + large, int64_t(sizeof(uint32_t)), label);
    cellStart_.assign(cells + 1, 0);
    entries_.resize(size_t(entries));
    large_.reserve(size_t(large));
    // Counted into the next cell's start, summed, then advanced as each cell fills: every cell ends
    // where the next begins, and moving the starts up one place gives them back.
    const auto forEachCell = [&](const Span& s, auto&& f) {
        for (int32_t j = s.j0; j <= s.j1; ++j)
            for (int32_t i = s.i0; i <= s.i1; ++i)
                f(size_t(j) * size_t(side) + size_t(i));
    };
    for (size_t t = 1; t < triangles.size(); ++t) {
        if (!indexed(boxes_[t])) continue;
        const Span& s = spans[t];
        if (s.Cells() <= kLargeCells) forEachCell(s, [&](size_t c) { ++cellStart_[c + 1]; });
    }
    for (size_t c = 1; c <= cells; ++c)
        cellStart_[c] += cellStart_[c - 1];
    for (size_t t = 1; t < triangles.size(); ++t) {
        if (!indexed(boxes_[t])) continue;
        const Span& s = spans[t];
        if (s.Cells() > kLargeCells)
            large_.push_back(uint32_t(t));
        else
            forEachCell(s, [&](size_t c) { entries_[cellStart_[c]++] = uint32_t(t); });
    }
    for (size_t c = cells; c > 0; --c)
        cellStart_[c] = cellStart_[c - 1];
    cellStart_[0] = 0;
}

IntersectionRoadLaneCurveClass::IntersectionRoadLaneCurveClass(TObject* owner) : RoadLaneCurveClass(owner) {}

void CrossingRelationsTable::Read(IZvDrivableIntersectionCurve& curve) {
    giveWays.resize(size_t(std::max(curve.GiveWayCount(), 0)));
    for (size_t i = 0; i < giveWays.size(); ++i) {
        GiveWayType& g = giveWays[i];
        g.other = nullptr;
        curve.GiveWay(int32_t(i + 1), g.other);
        g.relation = {};
        g.related = g.other && curve.RelationWith(g.other, g.relation);
    }
    conflicts.resize(size_t(std::max(curve.ConflictCount(), 0)));
    for (size_t i = 0; i < conflicts.size(); ++i)
        curve.Conflict(int32_t(i + 1), conflicts[i] = {});
    merges.resize(size_t(std::max(curve.MergeCount(), 0)));
    for (size_t i = 0; i < merges.size(); ++i)
        curve.Merge(int32_t(i + 1), merges[i] = {});
    auto* object = ZvAs<InterfacedObjectClass>(curve.GetObject());
    intersection = object ? object->FindOwner<IntersectionDriveBaseClass>() : nullptr;
}

void IntersectionRoadLaneCurveClass::ReadHeldRelations() {
    // The generation first: a change while reading (none can come from the step itself) reads again.
    heldGeneration_ = intersection_relations::Generation();
    held_.Read(*this);
}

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
    DrapeOnTriangles(triangles, SurfacePlanIndex(triangles, "Lane curve surface"), firstIndex);
}

void IntersectionRoadLaneCurveClass::DrapeOnTriangles(const TTrianglesArray& triangles,
                                                      const SurfacePlanIndex& index, int32_t firstIndex) {
    using intersection_lane_curve::ClearlyInsideBoxed;
    using intersection_lane_curve::PlanAreaOf;
    using intersection_lane_curve::PlanAreaTerm;
    for (int32_t k = firstIndex; k <= LastPointIndex(); ++k) {
        const RoadLaneCurveDataType point = GetPointData(k);
        const ZvPointType& p = point.Position;
        ZV_ASSERT(p.w == 0 || p.w == 1, "lane curve point is not a position");
        const TPoint2D q{p.x, p.z};
        // The first triangle in list order that holds the point, as a walk of the whole list finds it.
        index.ForEachCandidate(p.x, p.z, [&](size_t t) {
            // The cheap test first: most candidates lie well apart from the point. The point is in the
            // box, as the index offers only such, so neither cheap test looks at it again.
            if (index.ClearlyOutsideOffered(t, q)) return false;
            const ZvPointType& c0 = triangles[t].Points[0];
            const ZvPointType& c1 = triangles[t].Points[1];
            const ZvPointType& c2 = triangles[t].Points[2];
            const TPoint2D d0{c0.x, c0.z}, d1{c1.x, c1.z}, d2{c2.x, c2.z};
            if (!ClearlyInsideBoxed(q, d0, d1, d2) && !PointInTriangle2D(q, d0, d1, d2)) return false;
            const float a = index.PlanArea(t);
            // A triangle without plan area cannot place a height.
            if (a == 0) return true;
            // The areas of the triangles with the point for a corner: each has one edge of the triangle's.
            const std::array<double, 3>& edge = index.PlanAreaTerms(t);
            const float a0 = PlanAreaOf(PlanAreaTerm(p, c1), edge[1], PlanAreaTerm(c2, p));
            const float a1 = PlanAreaOf(PlanAreaTerm(c0, p), PlanAreaTerm(p, c2), edge[2]);
            const float a2 = PlanAreaOf(edge[0], PlanAreaTerm(c1, p), PlanAreaTerm(p, c0));
            SetPointHeight(k, a0 / a * c0.y + a1 / a * c1.y + a2 / a * c2.y);
            ZvPointType tangent;
            DirectionAtPoint(k, tangent);
            tangent.y = 0;
            tangent = VectorNormalise(tangent);
            const ZvPointType w = VectorCross(tangent, index.Normal(t));
            // The square of the sum of squares, not its root: kept as the banking has always been.
            const float plan = w.x * w.x + w.z * w.z;
            SetPointBankAngle(k, std::atan2(-w.y, plan * plan));
            return true;
        });
    }
}
