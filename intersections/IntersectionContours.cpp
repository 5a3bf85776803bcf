/*
 * Walks along the sampled edge lines of an intersection's road parts and builds the curves that
 * bound its surface, one level per call. TraceContours hands its arguments to a Tracer, whose Run
 * follows an edge to the nearest crossing ahead, changes to the edge it meets there, and ends the
 * contour where no crossing is left. Vertices come from EdgePointAt, which reads the road itself,
 * so the roads must have been built before tracing. Medians traced this way can then be joined by
 * CreateCombined, which strips arms that only go out and back. Lists of sampled points leave entry
 * 0 unused, so a list needs three entries to hold one segment.
 */
#include "intersections/IntersectionContours.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"

ZV_DEFINE_CLASS(IntersectionContourClass, PiecewiseBezierCurveClass)
ZV_DEFINE_CLASS(IntersectionGroundContourClass, IntersectionContourClass)
ZV_DEFINE_CLASS(IntersectionSidewalkContourClass, IntersectionContourClass)
ZV_DEFINE_CLASS(IntersectionCarriagewayContourClass, IntersectionContourClass)
ZV_DEFINE_CLASS(IntersectionMedianContourClass, IntersectionContourClass)
ZV_DEFINE_CLASS(IntersectionContoursClass, DBObjectArrayClass)

// ---------------------------------------------------------------------------
// Contours

IntersectionContourClass::IntersectionContourClass(TObject* owner) : PiecewiseBezierCurveClass(owner) {}

// The flag tells a height of zero from one that was never given; HeightsSet needs both flags.
void IntersectionContourClass::SetStartHeight(float value) {
    StartHeight = value;
    StartHeightSet = true;
}

void IntersectionContourClass::SetEndHeight(float value) {
    EndHeight = value;
    EndHeightSet = true;
}

// The base class must run first, because the mean end height is added to its results. Heights of
// 0.1 and 0.3 lift the centre by 0.2 and widen the radius by 0.2, so the sphere still covers the
// curve at its unlifted height. With only one end set the bounds stay as the base class made them.
void IntersectionContourClass::UpdateBounds() {
    PiecewiseBezierCurveClass::UpdateBounds();
    if (!HeightsSet()) return;
    const float m = (StartHeight + EndHeight) / 2;
    boundingCentre.y += m;
    boundingRadius += m;
}

// The heights are copied as fields, not through the setters, so that an end without a height stays
// without one in the copy. Drawpoints are asked for last, and only where the source had them and
// references are not kept as indices.
std::unique_ptr<DBObjectClass> IntersectionContourClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                               ClassRef classRef) {
    const bool hadDrawpoints = drawpoints.size() > 1;
    auto copy = PiecewiseBezierCurveClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<IntersectionContourClass>(copy.get())) {
        c->StartHeight = StartHeight;
        c->StartHeightSet = StartHeightSet;
        c->EndHeight = EndHeight;
        c->EndHeightSet = EndHeightSet;
        if (hadDrawpoints && !referencesAsIndices) c->HasDrawpoints();
    }
    return copy;
}

// The setters are used so that a height read from a file also raises its flag and UpdateBounds
// takes it into account.
bool IntersectionContourClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                           ImportVariantClass& value) {
    if (name == "StartHeight") {
        SetStartHeight(float(ImportDistance(value)));
        return true;
    }
    if (name == "EndHeight") {
        SetEndHeight(float(ImportDistance(value)));
        return true;
    }
    return PiecewiseBezierCurveClass::ImportField(name, indices, value);
}

IntersectionContoursClass::IntersectionContoursClass(TObject* owner) : DBObjectArrayClass(owner) {}

IntersectionContoursClass::IntersectionContoursClass(TObject* owner, ClassRef elementClass)
    : DBObjectArrayClass(owner) {
    SetElementClassRef(elementClass);
}

// Numbers start at 1. An element that is not an intersection contour fails the assertion.
IntersectionContourClass* IntersectionContoursClass::Item(int32_t i) const {
    auto* contour = ZvAs<IntersectionContourClass>(GetItem(i));
    ZV_ASSERT(contour, "contour of the wrong class");
    return contour;
}

// ---------------------------------------------------------------------------
// Simplification of the combined median contour

namespace intersection_contours {

// Height is ignored and each axis is compared by itself, so points 0.009 apart in both x and z
// count as the same.
bool SamePlanPoint(const ZvPointType& a, const ZvPointType& b) {
    return std::fabs(a.x - b.x) < 0.01 && std::fabs(a.z - b.z) < 0.01;
}

// Compares the heading from a to b with that from b to c. Two points that coincide give no usable
// heading, so such a triple counts as straight. Order matters: with a at x = 0, b at 2 and c at 1
// on one line the headings are opposite and the answer is false.
bool Collinear(const ZvPointType& a, const ZvPointType& b, const ZvPointType& c) {
    if (SamePlanPoint(a, b) || SamePlanPoint(b, c) || SamePlanPoint(a, c)) return true;
    const double ab = GuardedArcTan2(b.z - a.z, b.x - a.x);
    const double bc = GuardedArcTan2(c.z - b.z, c.x - b.x);
    return std::fabs(ab - bc) < 0.001;
}

// Reads the control points as a ring, so that an arm lying across the end and the start of the
// list is found too. It keeps a reference and the count from its construction, so it may not be
// used once the points are changed.
class ClosedList {
public:
    explicit ClosedList(const BezierControlpointsClass& points)
        : points_(points), count_(points.GetCount()) {}
    // Maps a running number to 1..count: with 12 points, 12 stays 12 and 13 becomes 1. k must be
    // at least 1.
    int32_t Wrap(int32_t k) const { return (k - 1) % count_ + 1; }
    const ZvPointType& cp(int32_t k) const { return points_.Item(Wrap(k))->position; }

    // A group is one Bezier segment, k to k + 3, whose last point is also the first of the next
    // group. It is straight when both inner points lie on the line between its ends.
    bool IsStraightGroup(int32_t k) const {
        return Collinear(cp(k), cp(k + 1), cp(k + 3)) && Collinear(cp(k), cp(k + 2), cp(k + 3));
    }
    // One segment that returns to its own start along a line encloses nothing. A repeated vertex
    // is the plainest case, with all four points in one place.
    bool IsCollapsedGroup(int32_t k) const {
        return SamePlanPoint(cp(k), cp(k + 3)) && Collinear(cp(k), cp(k + 1), cp(k + 2));
    }
    // Two segments that go out to k + 3 and come back to k. Either the way back mirrors the way
    // out point by point, or both are straight, in which case the handles may lie at different
    // distances along the line.
    bool IsSpike(int32_t k) const {
        if (!SamePlanPoint(cp(k + 6), cp(k))) return false;
        return (SamePlanPoint(cp(k + 5), cp(k + 1)) && SamePlanPoint(cp(k + 4), cp(k + 2))) ||
               (IsStraightGroup(k) && IsStraightGroup(k + 3));
    }
    // The number of points to skip: 3 for one segment, 6 for two. The point reached after skipping
    // lies on point k, so the outline stays joined.
    int32_t RemovableLength(int32_t k) const {
        if (IsCollapsedGroup(k)) return 3;
        if (IsSpike(k)) return 6;
        return 0;
    }

private:
    const BezierControlpointsClass& points_;
    int32_t count_;
};

// One pass; answers whether it removed anything.
bool SimplifyPass(BezierControlpointsClass& points) {
    // With fewer than 3 points there is no whole group, and this also ends the loop in
    // SimplifyControlpoints.
    const int32_t c = points.GetCount();
    if (c < 3) return false;
    const ClosedList list(points);
    std::vector<int32_t> kept;
    // Up to two groups at the start that cannot go are passed over without being kept, and limit
    // grows by 3 for each so that they come round again at the end. The scan thus does not have to
    // begin in the middle of an arm. With 12 points and nothing to remove, i runs from 7 to 16 and
    // the points are kept as 7 to 12, then 1 to 6: even an unchanged list comes back rotated.
    int32_t i = 1, limit = c;
    bool changed = false;
    while (i < limit) {
        const int32_t L = list.RemovableLength(i);
        if (L > 0) {
            i += L;
            changed = true;
        } else if (changed || limit == c + 6) {
            for (int32_t k = i; k < i + 3; ++k)
                kept.push_back(list.Wrap(k));
            i += 3;
        } else {
            i += 3;
            limit += 3;
        }
    }
    // The copies are made before the list is emptied, because kept holds numbers into the old list
    // and may name its points in wrapped order.
    std::vector<std::unique_ptr<BezierControlpointClass>> copies;
    for (int32_t k : kept) {
        auto copy = points.Item(k)->Clone(nullptr, false, nullptr);
        copies.emplace_back(static_cast<BezierControlpointClass*>(copy.release()));
    }
    points.SetCount(0);
    for (auto& copy : copies)
        points.Append(std::move(copy));
    return changed;
}

} // namespace intersection_contours

// Taking out one arm can bring the two halves of another together, so passes repeat until one
// removes nothing. A pass that removes something leaves a shorter list, so the loop ends. The wrap
// setting is on only while the points are treated as a ring and is then put back.
void SimplifyControlpoints(BezierControlpointsClass& points) {
    const bool wrap = points.wrapAround;
    points.wrapAround = true;
    while (intersection_contours::SimplifyPass(points)) {
    }
    points.wrapAround = wrap;
}

std::unique_ptr<PiecewiseBezierCurveClass>
IntersectionMedianContourClass::CreateCombined(TObject* owner, uint8_t flavour,
                                               const IntersectionContoursClass& contours) {
    auto curve = std::make_unique<PiecewiseBezierCurveClass>(owner);
    curve->SetFlavour(flavour);
    // Whatever points the new curve starts with are dropped, so that only those of the contours
    // remain, in list order.
    curve->controlPoints->SetCount(0);
    for (int32_t i = 1; i <= contours.GetCount(); ++i)
        contours.Item(i)->AppendControlpointsTo(*curve->controlPoints);
    // Short lists are left alone, because the ring tests lose their meaning on them: with 6
    // points, k + 6 wraps back to k, and a plain there-and-back line would vanish altogether.
    if (curve->ControlpointCount() > 8) SimplifyControlpoints(*curve->controlPoints);
    curve->buildState = 2;
    curve->Invalidate();
    return curve;
}

// ---------------------------------------------------------------------------
// Edge points and crossings

ZvPointType EdgePointAt(const IntersectionRoadClass& part, uint8_t side, int level, double x) {
    // The median and the carriageway are computed from offsets at x, while the sidewalk and the
    // ground are interpolated between the profile points of the road's stations.
    RoadClass* road = part.Road;
    ZV_ASSERT(road, "road part without a road");
    auto carriagewayEdges = [&](double& ls, double& le, double& rs, double& re) {
        double ll, rl;
        if (road->GetCarriagewayEdgesAt(true, x, ls, le, rs, re, ll, rl) == 1) {
            // With one carriageway the pair on the driving side is copied over the other, so that
            // the code below can read ls and le for the left and rs and re for the right in both
            // cases.
            if (road->DrivesOnRight()) {
                ls = rs;
                le = re;
            } else {
                rs = ls;
                re = le;
            }
        }
    };
    if (level == 0) {
        // The median offset runs from its value at one boundary to that at the other. Offsets of 0
        // at 100 and 2 at 140 give 0.5 at x = 110.
        const double d0 = part.BoundaryDistance(0), d1 = part.BoundaryDistance(1);
        const double o = InterpolateClamped(part.MedianOffset(0), part.MedianOffset(1), x - d0, d1 - d0);
        ZvPointType p = road->GetPointAtOffset(x, o);
        double ls, le, rs, re;
        carriagewayEdges(ls, le, rs, re);
        // The height is the mean of the two inner carriageway edges, not that of the road at the
        // median offset, so the median lies level between carriageways of different height.
        p.y = (road->GetPointAtOffset(x, 0.001 - le).y + road->GetPointAtOffset(x, -rs - 0.001).y) / 2;
        return p;
    }
    if (level == 1) {
        double ls, le, rs, re;
        carriagewayEdges(ls, le, rs, re);
        ZV_ASSERT(side == 0 || side == 2, "carriageway edge of an unknown side");
        return road->GetPointAtOffset(x, side == 0 ? -ls - 0.001 : 0.001 - re);
    }
    ZV_ASSERT(side == 0 || side == 2, "outer edge of an unknown side");
    const RoadModelArrayType& m = road->models;
    const int32_t H = road->ModelCount();
    ZV_ASSERT(H >= 2, "road without stations");
    // Stations may share a distance. This looks for the first one followed by a real gap, since a
    // pair without a gap gives no direction to interpolate along.
    int32_t i = 1;
    while (i < H && !(m[size_t(i + 1)].distance > m[size_t(i)].distance + 1e-6))
        ++i;
    // Moves on to the last such station at or before x. With stations at 0, 10, 10 and 20, x = 10
    // gives i = 3 and j = 4, the later of the doubled stations, while x = 9 gives 1 and 2.
    int32_t j = i + 1;
    while (j < H && x >= m[size_t(j)].distance) {
        if (m[size_t(j + 1)].distance > m[size_t(j)].distance + 1e-6) i = j;
        ++j;
    }
    // If all stations share one distance, i is H and j would lie past the end; the gap is then 0
    // and so is t.
    j = std::min(j, H);
    auto pointOf = [&](const RoadModelType& s) {
        ZV_ASSERT(s.points.size() >= 3, "station without profile points");
        // The outermost points of the profile are the ground and the next ones inwards the
        // sidewalk. In a profile of 6 points these are 0 and 5, and 1 and 4.
        const size_t n = s.points.size() - 2;
        return s.points[side == 0 ? (level == 2 ? 1 : 0) : (level == 2 ? n : n + 1)];
    };
    const double gap = m[size_t(j)].distance - m[size_t(i)].distance;
    // t is not clamped: an x beyond the first or last station extends the nearest pair in a
    // straight line. The tangent points 2 units past a road's end depend on this.
    const double t = gap != 0 ? (x - m[size_t(i)].distance) / gap : 0;
    const ZvPointType a = pointOf(m[size_t(i)]), b = pointOf(m[size_t(j)]);
    return ZvPointType{float(a.x + t * (b.x - a.x)), float(a.y + t * (b.y - a.y)),
                       float(a.z + t * (b.z - a.z)), 1};
}

std::optional<IntersectionPointType> SegmentCrossing(const TIntersectionPointsForOneCurve& A, size_t a,
                                                     const TIntersectionPointsForOneCurve& B, size_t b) {
    // The crossing test's own first check, on the floats themselves: the tracer tries every pair of
    // segments, and most pairs lie apart.
    const ZvPointType &a1 = A[a - 1].Point, &a2 = A[a].Point, &b1 = B[b - 1].Point, &b2 = B[b].Point;
    if (std::max(a1.x, a2.x) < std::min(b1.x, b2.x) || std::max(b1.x, b2.x) < std::min(a1.x, a2.x) ||
        std::max(a1.z, a2.z) < std::min(b1.z, b2.z) || std::max(b1.z, b2.z) < std::min(a1.z, a2.z))
        return std::nullopt;
    ZvPointType c;
    if (!SegmentIntersectionXZ(A[a - 1].Point, A[a].Point, B[b - 1].Point, B[b].Point, c))
        return std::nullopt;
    IntersectionPointType r;
    // c takes the height of each segment's start in turn, so both distances are measured in plan
    // only. The returned point keeps the height of B's segment, which is written last.
    c.y = A[a - 1].Point.y;
    r.Distance = A[a - 1].Distance + VectorDistance(A[a - 1].Point, c);
    c.y = B[b - 1].Point.y;
    r.OtherDistance = B[b - 1].Distance + VectorDistance(B[b - 1].Point, c);
    r.Point = c;
    return r;
}

namespace intersection_contours {

// The plan box of a list's points, for passing over the segments of another that lie apart from all of
// its segments at once. Without it (a coordinate that is no number) every pair is tried.
struct ListBox {
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    bool usable = false;

    explicit ListBox(const TIntersectionPointsForOneCurve& list) {
        // Without a point the box stays unusable, and Apart then rules nothing out.
        if (list.size() < 2) return;
        x0 = x1 = list[1].Point.x;
        z0 = z1 = list[1].Point.z;
        for (size_t i = 1; i < list.size(); ++i) {
            const ZvPointType& p = list[i].Point;
            if (std::isnan(p.x) || std::isnan(p.z)) return;
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
            z0 = std::min(z0, p.z), z1 = std::max(z1, p.z);
        }
        usable = true;
    }
    // Whether SegmentCrossing's first check turns the segment ending at a down with every segment of the
    // list: its extremes are read as that check reads them.
    bool Apart(const TIntersectionPointsForOneCurve& A, size_t a) const {
        const ZvPointType &a1 = A[a - 1].Point, &a2 = A[a].Point;
        // The comparisons are strict, so a segment that only touches the box still gets the full
        // test.
        return usable && (std::max(a1.x, a2.x) < x0 || x1 < std::min(a1.x, a2.x) ||
                          std::max(a1.z, a2.z) < z0 || z1 < std::min(a1.z, a2.z));
    }
};

} // namespace intersection_contours

// Segments of A are taken in order, so an earlier one wins. Where a single segment of A meets B
// more than once, the order of B's segments decides. Lists without a segment give no result.
std::optional<double> FirstCrossing(const TIntersectionPointsForOneCurve& A,
                                    const TIntersectionPointsForOneCurve& B) {
    const intersection_contours::ListBox box(B);
    for (size_t a = 2; a < A.size(); ++a) {
        if (box.Apart(A, a)) continue;
        for (size_t b = 2; b < B.size(); ++b)
            if (auto c = SegmentCrossing(A, a, B, b)) return c->Distance;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Tracing

namespace intersection_contours {

// These limits stop a walk that never gets back to its start. They are tested after the count has
// passed them, so the 21st crossing of a contour or the 21st contour ends the trace.
constexpr int kMaxContours = 20;
constexpr int kMaxCorners = 20;
const char* const kConfused = "Got confused trying to calculate intersection contour shapes.";

// The corner last turned, kept until the next crossing or the end of the edge is known. Only then
// can it be decided whether there is room for a vertex at after, the distance on the new edge
// where the rounding ends.
struct Corner {
    ZvPointType point{0, 0, 0, 1};
    double after = 0;
    int32_t part = 0;
    uint8_t side = 0;
    bool backwards = false;
};

// The walker's position is p_, side_, forwards_ and cur_. visited_ and the pending corner start
// afresh with each contour, whereas medianStops_ lasts for the whole run, so that later contours
// find the stops of earlier ones.
class Tracer {
public:
    Tracer(IntersectionRoadsClass& parts, IntersectionPointsListsType& lists, IntersectionMakeLogClass* log,
           int32_t extent, int level)
        : parts_(parts), lists_(lists), log_(log), extent_(extent), level_(level) {}

    void Run(IntersectionContoursClass& contours, bool startAtSecond, IntersectionTestInfoArray& info);

private:
    IntersectionRoadClass& Part(int32_t p) const { return *parts_.Item(p); }
    // The line being followed changes as soon as p_ or side_ does. At level 0 it is the median
    // whatever side_ says; there side_ only tells which side of it the walk is on.
    const TIntersectionPointsForOneCurve& Edge() const {
        return lists_[level_ == 0 ? 1 : side_].at(size_t(p_));
    }
    // Without a log the fault goes unreported, though the callers in Run still stop.
    void Fault(const RoadClass* road, const std::string& text) {
        if (log_) log_->AddFault(rcInvalidIntersection, road, text);
    }
    void FindNextCrossing(const TIntersectionPointsForOneCurve& E,
                          const TIntersectionPointsForOneCurve& other, double& last, bool& found,
                          IntersectionPointType& result, int32_t otherPart, uint8_t otherSide) const;
    void StartContour(double x);
    void FinishContour(double x);
    void AddEdgeVertex(int32_t part, uint8_t side, bool backwards, double x);
    void AddSharpVertex(const ZvPointType& point) { contour_->AppendVertex(point, point, point, true); }
    void TurnCorner(const IntersectionPointType& r);
    void MedianCrossing(const IntersectionPointType& r, int32_t q);

    IntersectionRoadsClass& parts_;
    IntersectionPointsListsType& lists_;
    IntersectionMakeLogClass* log_;
    int32_t extent_;
    int level_;

    IntersectionContourClass* contour_ = nullptr;
    int32_t p_ = 1;
    uint8_t side_ = 0;
    bool forwards_ = true;
    double cur_ = 0;
    std::vector<bool> visited_;
    bool hasCorner_ = false;
    Corner corner_;
    std::vector<ZvPointType> medianStops_;
};

// Narrows the range from cur_ to last in the walking direction. The caller passes the same last
// and result for one edge after another, so they end with the nearest crossing of all. Walking
// forwards from 10, crossings at 40 and 25 bring last to 40 and then 25; after that 30 is too far
// and 5 lies behind. Equal distances go to the later one.
void Tracer::FindNextCrossing(const TIntersectionPointsForOneCurve& E,
                              const TIntersectionPointsForOneCurve& other, double& last, bool& found,
                              IntersectionPointType& result, int32_t otherPart, uint8_t otherSide) const {
    ZV_ASSERT(E.size() >= 3 && other.size() >= 3, "road part without sampled stations");
    const ListBox box(other);
    for (size_t a = 2; a < E.size(); ++a) {
        if (box.Apart(E, a)) continue;
        for (size_t b = 2; b < other.size(); ++b) {
            auto c = SegmentCrossing(E, a, other, b);
            if (!c) continue;
            const double d = c->Distance;
            if (forwards_ ? (cur_ <= d && d <= last) : (last <= d && d <= cur_)) {
                result = *c;
                result.OtherPart = otherPart;
                result.OtherSide = otherSide;
                last = d;
                found = true;
            }
        }
    }
}

// The tangent point lies 2 units ahead in the walking direction, so the curve leaves along the
// edge: at x = 100 going backwards it is taken at 98. On the median it is the vertex itself, which
// leaves no curvature.
void Tracer::StartContour(double x) {
    const uint8_t side = level_ == 0 ? 1 : side_;
    const bool backwards = !forwards_;
    const IntersectionRoadClass& part = Part(p_);
    const ZvPointType P = EdgePointAt(part, side, level_, x);
    const ZvPointType T = side == 1 ? P : EdgePointAt(part, side, level_, backwards ? x - 2 : x + 2);
    contour_->SetFirstVertex(P, P, T);
    contour_->SetStartHeight(float(part.Road->GetRoadsideHeight(side == 0, x)));
}

// Mirrors StartContour: the tangent point lies 2 units back along the way walked. It uses the
// present p_, side_ and forwards_, so Run must call it before turning round for the next contour.
void Tracer::FinishContour(double x) {
    const uint8_t side = level_ == 0 ? 1 : side_;
    const bool backwards = !forwards_;
    const IntersectionRoadClass& part = Part(p_);
    const ZvPointType P = EdgePointAt(part, side, level_, x);
    const ZvPointType T = side == 1 ? P : EdgePointAt(part, side, level_, backwards ? x + 2 : x - 2);
    contour_->SetFinalVertex(T, P, P, false);
    contour_->SetEndHeight(float(part.Road->GetRoadsideHeight(side == 0, x)));
}

// Both handles lie on the edge, 2 units before and after x as walked, so the curve runs along the
// edge here. Up to the sidewalk level they take the vertex's height; the ground keeps the heights
// of its own edge.
void Tracer::AddEdgeVertex(int32_t p, uint8_t side, bool backwards, double x) {
    ZV_ASSERT(side != 1, "edge vertex on the median line");
    const IntersectionRoadClass& part = Part(p);
    const ZvPointType V = EdgePointAt(part, side, level_, x);
    ZvPointType in = EdgePointAt(part, side, level_, backwards ? x + 2 : x - 2);
    ZvPointType out = EdgePointAt(part, side, level_, backwards ? x - 2 : x + 2);
    if (level_ <= 2) in.y = out.y = V.y;
    contour_->AppendVertex(in, V, out, level_ == 0);
}

// Rounds a corner by stopping 4 units before the crossing and resuming 4 units after it. The
// distance to the previous corner decides what fits between them. Walking forwards along a
// straight edge from a corner at 30, after is 34: a crossing at 50 gives vertices at 34 and 46,
// one at 42 gives a single vertex at 36, and one at 37 gives none.
void Tracer::TurnCorner(const IntersectionPointType& r) {
    const double before = forwards_ ? r.Distance - 4 : r.Distance + 4;
    if (!hasCorner_) {
        AddEdgeVertex(p_, side_, !forwards_, before);
    } else {
        const double g = VectorDistance(corner_.point, r.Point);
        if (g > 16) {
            AddEdgeVertex(corner_.part, corner_.side, corner_.backwards, corner_.after);
            AddEdgeVertex(p_, side_, !forwards_, before);
        } else if (g > 8) {
            AddEdgeVertex(corner_.part, corner_.side, corner_.backwards, (corner_.after + before) / 2);
        }
    }
    // A change of side reverses the direction, which keeps the road surface on the same hand of
    // the walker. The new part, side and direction must be set before after and cur_ are computed,
    // since both are distances on the new edge.
    if (r.OtherSide != side_) forwards_ = !forwards_;
    p_ = r.OtherPart;
    side_ = r.OtherSide;
    const double after = forwards_ ? r.OtherDistance + 4 : r.OtherDistance - 4;
    corner_ = Corner{r.Point, after, p_, side_, !forwards_};
    hasCorner_ = true;
    // The small step past the crossing keeps the next search, which accepts a distance equal to
    // cur_, from finding it again.
    cur_ = forwards_ ? r.OtherDistance + 0.01 : r.OtherDistance - 0.01;
}

// Decides which side of q the walk reaches first by comparing where the present median meets q's
// left and right edges. From 0, a left edge at 20 and a right edge at 34 give side 0; a tie also
// goes left. If neither is met, a fault is logged and the walk goes on with side 2.
void Tracer::MedianCrossing(const IntersectionPointType& r, int32_t q) {
    const TIntersectionPointsForOneCurve& median = lists_[1].at(size_t(p_));
    const auto dL = FirstCrossing(median, lists_[0].at(size_t(q)));
    const auto dR = FirstCrossing(median, lists_[2].at(size_t(q)));
    uint8_t newSide;
    if (dL) {
        newSide = dR && std::fabs(*dR - cur_) < std::fabs(*dL - cur_) ? 2 : 0;
    } else {
        newSide = 2;
        if (!dR) Fault(Part(p_).Road, "Troubles processing median crossings: found no crossings");
    }
    const bool newForwards = (side_ != newSide) != forwards_;
    ZvPointType V = EdgePointAt(Part(p_), 1, 0, r.Distance);
    const ZvPointType* nearest = nullptr;
    // A stop within 0.5 in plan is used again, so contours that reach the same crossing along
    // different medians share exactly one vertex. Points that far apart would not count as the
    // same in SamePlanPoint, and the arms between them would stay in the combined curve.
    double best = 0.5;
    for (const ZvPointType& stop : medianStops_) {
        const double d = std::hypot(double(stop.x) - V.x, double(stop.z) - V.z);
        if (d <= best) {
            best = d;
            nearest = &stop;
        }
    }
    if (nearest)
        V = *nearest;
    else
        medianStops_.push_back(V);
    AddSharpVertex(V);
    visited_.at(size_t(q)) = true;
    const double qLength = Part(q).Road->Length;
    // If q ends too soon in the new direction, it has no arm there and the walk stays on the
    // present median. With an extent of 30 and a length of 200, that holds going forwards from
    // beyond 171. The vertex is kept, and the mark in visited_ stops the same crossing from being
    // found again.
    if ((!newForwards && r.OtherDistance < extent_ - 1) ||
        (newForwards && r.OtherDistance > qLength - (extent_ - 1)))
        return;
    forwards_ = newForwards;
    side_ = newSide;
    p_ = q;
    cur_ = forwards_ ? r.OtherDistance + 0.01 : r.OtherDistance - 0.01;
}

void Tracer::Run(IntersectionContoursClass& contours, bool startAtSecond, IntersectionTestInfoArray& info) {
    contours.SetCount(0);
    // A blank first entry makes the number of an entry match that of its contour.
    info.assign(1, IntersectionTestInfoType{});
    const int32_t n = parts_.GetCount();
    const int32_t s = startAtSecond ? 2 : 1;
    if (s > n) {
        Fault(nullptr, kConfused);
        return;
    }
    p_ = s;
    side_ = 0;
    forwards_ = true;
    for (int contourCount = 1;; ++contourCount) {
        contours.SetCount(contours.GetCount() + 1);
        contour_ = contours.Item(contours.GetCount());
        info.push_back(IntersectionTestInfoType{p_, side_, forwards_, 0, 0, false});
        visited_.assign(size_t(n) + 1, false);
        // The starting part is barred for the whole contour. At level 0 MedianCrossing bars more
        // parts as it meets them; at the other levels only the part being followed is left out
        // besides.
        visited_[size_t(p_)] = true;
        hasCorner_ = false;
        bool trimmedFrom[3] = {false, false, false};
        ZV_ASSERT(level_ == 0 || side_ != 1, "carriageway contour along the median");
        // A part the road build gave no stations has no edge to trace along.
        if (Edge().size() < 3) {
            Fault(Part(p_).Road, kConfused);
            return;
        }
        cur_ = forwards_ ? Edge()[1].Distance : Edge().back().Distance;
        StartContour(cur_);
        for (int corners = 1;; ++corners) {
            double last = forwards_ ? 1e12 : -1e12;
            bool found = false;
            IntersectionPointType r;
            for (int32_t k = 1; k <= n; ++k) {
                if (k == p_ || visited_[size_t(k)]) continue;
                // Medians are matched against medians only. An outer edge can meet either side of
                // another road, so both are searched with one shared last.
                if (level_ == 0) {
                    FindNextCrossing(Edge(), lists_[1].at(size_t(k)), last, found, r, k, 1);
                } else {
                    FindNextCrossing(Edge(), lists_[0].at(size_t(k)), last, found, r, k, 0);
                    FindNextCrossing(Edge(), lists_[2].at(size_t(k)), last, found, r, k, 2);
                }
            }
            if (!found) break;
            // TurnCorner replaces these, but the trim line belongs to the part being left.
            const int32_t partBefore = p_;
            const uint8_t sideBefore = side_;
            const bool forwardsBefore = forwards_;
            if (level_ == 0) {
                MedianCrossing(r, r.OtherPart);
            } else {
                TurnCorner(r);
                // Two vertices mean the start and the one TurnCorner has just placed 4 units
                // before the crossing. The trim line runs from there to the road's own line at the
                // same distance. A close second corner adds no vertex, and the flag stops it from
                // trimming the same side again.
                if (level_ == 1 && !trimmedFrom[sideBefore] && contour_->VertexCount() == 2) {
                    trimmedFrom[sideBefore] = true;
                    RoadClass* road = Part(partBefore).Road;
                    Part(partBefore)
                        .SetTrimLine(forwardsBefore ? 0 : 1, sideBefore == 0 ? 0 : 1, contour_->GetVertex(2),
                                     road->GetPointAt(forwardsBefore ? r.Distance - 4 : r.Distance + 4));
                }
            }
            if (corners > kMaxCorners) {
                Fault(nullptr, kConfused);
                return;
            }
        }
        // Fetched anew, because the walk may have ended on another part or side than it began on.
        const TIntersectionPointsForOneCurve& E = Edge();
        const IntersectionPointType& e = forwards_ ? E.back() : E[1];
        // The last corner is still pending. Its vertex is added only where more than 16 units
        // remain to the end of the edge, the same room that two corners need.
        if (level_ >= 1 && hasCorner_) {
            if (VectorDistance(corner_.point, e.Point) > 16.0)
                AddEdgeVertex(p_, side_, !forwards_, corner_.after);
            if (level_ == 1)
                Part(p_).SetTrimLine(forwards_ ? 1 : 0, side_ == 0 ? 0 : 1,
                                     contour_->GetVertex(contour_->VertexCount()),
                                     Part(p_).Road->GetPointAt(corner_.after));
        }
        FinishContour(e.Distance);
        info.back().EndPart = p_;
        info.back().EndSide = side_;
        info.back().EndForwards = forwards_;
        // The next contour starts at the road end just reached, on its other side and walking
        // back. For two roads that cross, this goes round the four arms and gives four contours
        // before the walk again stands at the first part, on the left and facing forwards.
        forwards_ = !forwards_;
        side_ = side_ == 2 ? 0 : 2;
        if (forwards_ && side_ == 0 && p_ == s) return;
        if (contourCount > kMaxContours) {
            Fault(nullptr, kConfused);
            return;
        }
    }
}

} // namespace intersection_contours

void TraceContours(IntersectionRoadsClass& parts, IntersectionPointsListsType& lists,
                   IntersectionContoursClass& contours, IntersectionMakeLogClass* log, int32_t extent,
                   bool startAtSecond, int level, IntersectionTestInfoArray& info) {
    // A new Tracer for each call keeps the median stops and the pending corner of one level out of
    // the next.
    intersection_contours::Tracer(parts, lists, log, extent, level).Run(contours, startAtSecond, info);
}
