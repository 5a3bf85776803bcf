// What lies at a distance along a built road: stations, surface heights, edges, slopes and lanes.
// Cars ask these per frame from the traffic worker: they allocate nothing and write only atomics.
#include <algorithm>
#include <cmath>

#include "alignment/curves/VerticalCurve.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
// The driving side is the project's.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

// Answers questions about a built road from its stations, which start at slot 1 and are ordered by
// distance. A query turns the distance into one station with StationAtOrBeyond, or into a pair and
// a position between them with NeighbourIndex, then reads the section there or, in a transition, a
// blend. The driving side comes from the owning project, or from the current one when no owner is
// found. GetCarriagewayEdgesAtEx also stores two cross falls shared by all callers;
// CrossSlopeFromEdges reads them back, so it has to follow an edge query for the same distance.
ProjectClass* RoadClass::OwningProject() const {
    ProjectClass* project = FindOwner<ProjectClass>();
    return project ? project : CurrentProject;
}

bool RoadClass::DrivesOnRight() const {
    const ProjectClass* project = OwningProject();
    return project && project->DrivesOnRight();
}

// Station distances never fall along the road, so the first station at or beyond a distance is found
// by bisection; it is the one a walk from the start would stop at.
int32_t RoadClass::StationAtOrBeyond(double distance) const {
    const auto begin = models.begin() + 1;
    const auto it = std::lower_bound(begin, models.end(), distance,
                                     [](const RoadModelType& m, double d) { return m.distance < d; });
    // Slot 0 is no station, so 0 can mean that the road ends before the distance. With stations at
    // 0, 10 and 20, a distance of 10 gives 2, 10.5 gives 3 and 20.5 gives 0.
    return it == models.end() ? 0 : static_cast<int32_t>(it - models.begin());
}

int32_t RoadClass::NeighbourIndex(double distance, float& offset, float& gap) const {
    offset = gap = 0;
    const int32_t n = ModelCount();
    if (n < 2) return 0;
    // Leaving the first and last station out of the search makes k run from 2 to n, so that k - 1
    // and k are both stations. Distances off the road use the nearest pair: with stations at 0, 10
    // and 20, 25 gives k 3, offset 15 and gap 10, and -5 gives k 2 with offset -5. Code that
    // interpolates with these has to clamp.
    const auto it = std::lower_bound(models.begin() + 2, models.end() - 1, distance,
                                     [](const RoadModelType& m, double d) { return m.distance < d; });
    const int32_t k = static_cast<int32_t>(it - models.begin());
    const double previous = models[size_t(k - 1)].distance;
    offset = static_cast<float>(distance - previous);
    gap = static_cast<float>(models[size_t(k)].distance - previous);
    return k;
}

ZvPointType RoadClass::GetPointAtOffset(double distance, double offset) const {
    const TPoint2D p0 = PlanPointAtDistance(distance);
    // The heading is the chord over the next 0.1 of distance; turned by a quarter, it becomes the
    // direction in which offset counts.
    TPoint2D n = VectorNormalise2D(VectorSubtract2D(PlanPointAtDistance(distance + 0.1), p0));
    Rotate2D(n, -M_PI / 2);
    const double elevation = verticalCurve ? verticalCurve->ElevationAt(distance) : 0.0;
    return ZvPointType{float(p0.x + n.x * offset),
                       float(elevation + GetSurfaceHeight(float(distance), offset)),
                       float(p0.y + n.y * offset), 1};
}

RoadmodelNeighboursType RoadClass::FindNeighbourModels(double distance) {
    RoadmodelNeighboursType result;
    result.index = NeighbourIndex(distance, result.offset, result.gap);
    if (result.index == 0) return result;
    result.previous = models[size_t(result.index - 1)];
    result.next = models[size_t(result.index)];
    return result;
}

double RoadClass::GetSurfaceHeight(float distance, double offset) const {
    float part, gap;
    const int32_t k = NeighbourIndex(distance, part, gap);
    if (k == 0) return 0;
    const RoadModelType& next = models[size_t(k)];
    const SectionClass* section = next.section;
    if (!section) return 0;
    const SectionClass* previous = models[size_t(k - 1)].section;
    // Profiles of different point counts cannot be paired: the next section's own profile is read.
    if (!(next.flags & _rmTransition) || !previous ||
        previous->heightProfilePoints.size() != section->heightProfilePoints.size())
        return section->HeightProfileAt(nullptr, offset);
    // Each thread has its own buffer, so callers on different threads do not overwrite each
    // other's points, and once it has grown large enough, resizing it allocates nothing.
    thread_local SectionSummaryPointsArray blended;
    const SectionSummaryPointsArray &a = previous->heightProfilePoints, &b = section->heightProfilePoints;
    blended.resize(b.size());
    blended[0] = TPoint2D{};
    for (size_t i = 1; i < b.size(); ++i)
        blended[i] = TPoint2D{InterpolateClamped(a[i].x, b[i].x, part, gap),
                              InterpolateClamped(a[i].y, b[i].y, part, gap)};
    return section->HeightProfileAt(&blended, offset);
}

namespace road_queries {

constexpr double DefaultEdgeOffset = 7.5;

double EdgeOf(const RoadModelType& station, bool leftSide) {
    const SectionClass* section = station.section;
    if (!section || section->PointCount() < 1) return DefaultEdgeOffset;
    // The sign is turned: a left edge at x = -6 gives 6 and a right edge at x = 6 gives -6.
    return -(leftSide ? section->points[1].x : section->points[size_t(section->PointCount())].x);
}

int32_t SideLaneCount(const SectionClass* section, bool left) {
    if (!section) return 0;
    return left ? section->LeftLaneCount() : section->RightLaneCount();
}

} // namespace road_queries

double RoadClass::GetEdgeOffset(bool leftSide, double distance) const {
    using namespace road_queries;
    const int32_t i = StationAtOrBeyond(distance);
    if (i == 0) return DefaultEdgeOffset;
    const RoadModelType& m = models[size_t(i)];
    if (!(m.flags & _rmTransition)) return EdgeOf(m, leftSide);
    int32_t a, b;
    // The two profiles are those of the transition span's end stations, weighted by station i's
    // own blend. The result therefore changes from station to station and not between them.
    GetTransitionSpan(i, a, b);
    return BlendValues(leftSide ? m.leftBlend : m.rightBlend, false, EdgeOf(models[size_t(a)], leftSide),
                       EdgeOf(models[size_t(b)], leftSide));
}

int32_t RoadClass::GetCarriagewayEdgesAt(bool kerbSnap, double distance, double& leftStart, double& leftEnd,
                                         double& rightStart, double& rightEnd, double& leftLanes,
                                         double& rightLanes) {
    double h1, h2, h3, h4;
    return GetCarriagewayEdgesAtEx(kerbSnap, distance, leftStart, leftEnd, rightStart, rightEnd, leftLanes,
                                   rightLanes, h1, h2, h3, h4);
}

int32_t RoadClass::GetCarriagewayEdgesAtEx(bool kerbSnap, double distance, double& leftStart, double& leftEnd,
                                           double& rightStart, double& rightEnd, double& leftLanes,
                                           double& rightLanes, double& leftStartHeight, double& leftEndHeight,
                                           double& rightStartHeight, double& rightEndHeight) {
    // NaN marks a side without a carriageway, and the shared falls are reset as well so that an
    // earlier distance's value does not linger.
    leftStart = leftEnd = rightStart = rightEnd = NAN;
    leftStartHeight = leftEndHeight = rightStartHeight = rightEndHeight = NAN;
    leftLanes = rightLanes = 0;
    leftCrossFall.store(NAN, std::memory_order_relaxed);
    rightCrossFall.store(NAN, std::memory_order_relaxed);
    float part, gap;
    const int32_t k = NeighbourIndex(static_cast<float>(distance), part, gap);
    if (k == 0 || !models[size_t(k)].section) return 0;
    const RoadModelType &previous = models[size_t(k - 1)], &next = models[size_t(k)];
    const SectionClass& section = *next.section;
    const SectionBitArrayType& p = section.points;
    const int32_t last = section.PointCount();
    int32_t count = 0;
    // A carriageway runs from its point to the next, so the last point cannot start one.
    for (int32_t i = 1; i < last; ++i) {
        if (p[size_t(i)].designation != 1) continue;
        // Two carriageways on the same side both count, but the later one overwrites the edges.
        ++count;
        if (p[size_t(i)].left) {
            leftStart = p[size_t(i)].x, leftEnd = p[size_t(i + 1)].x;
            leftStartHeight = p[size_t(i)].y, leftEndHeight = p[size_t(i + 1)].y;
            // A single carriageway marked left carries the right lane count where traffic keeps
            // right, and leftLanes stays 0.
            if (DrivesOnRight() && section.CarriagewayCount() == 1)
                rightLanes = section.RightLaneCount();
            else
                leftLanes = section.LeftLaneCount();
            // Looks outward for a vertical step, two points at the same x with the outer one more
            // than 0.01 higher, and moves the edge to its foot. With points (-4.2, 0.12), (-4.2,
            // 0) and (-4, 0) and the carriageway starting at the third, the edge becomes -4.2. The
            // height stays that of the carriageway's point.
            if (kerbSnap)
                for (int32_t j = i; j >= 2; --j)
                    if (std::fabs(p[size_t(j - 1)].x - p[size_t(j)].x) < 0.0001 &&
                        p[size_t(j - 1)].y - p[size_t(j)].y > 0.01) {
                        leftStart = p[size_t(j)].x;
                        break;
                    }
        } else {
            rightStart = p[size_t(i)].x, rightEnd = p[size_t(i + 1)].x;
            rightStartHeight = p[size_t(i)].y, rightEndHeight = p[size_t(i + 1)].y;
            rightLanes = section.RightLaneCount();
            if (kerbSnap)
                for (int32_t j = i + 1; j < last; ++j)
                    if (std::fabs(p[size_t(j + 1)].x - p[size_t(j)].x) < 0.0001 &&
                        p[size_t(j + 1)].y - p[size_t(j)].y > 0.01) {
                        rightEnd = p[size_t(j)].x;
                        break;
                    }
        }
    }
    // Inside a transition the edges follow the stations' own profiles.
    auto blendSide = [&](int32_t side, double& lanes, double& start, double& end, double& startHeight,
                         double& endHeight) {
        // In a transition the values read above are replaced, kerb snapping included.
        if (!(next.flags & _rmTransition)) return;
        const bool left = side == 1;
        if (next.fromSection && next.toSection)
            lanes = BlendValues(left ? next.leftBlend : next.rightBlend, false,
                                road_queries::SideLaneCount(next.fromSection, left),
                                road_queries::SideLaneCount(next.toSection, left));
        const int32_t i = previous.carriageways[size_t(side)].pointIndex;
        const int32_t j = next.carriageways[size_t(side)].pointIndex;
        const SectionSummaryPointsArray &a = previous.summary.points, &b = next.summary.points;
        // A station without a carriageway on this side, or a summary too short, leaves the edges
        // as the section gave them.
        if (i < 1 || j < 1 || size_t(i) + 1 >= a.size() || size_t(j) + 1 >= b.size()) return;
        start = InterpolateClamped(a[size_t(i)].x, b[size_t(j)].x, part, gap);
        end = InterpolateClamped(a[size_t(i + 1)].x, b[size_t(j + 1)].x, part, gap);
        startHeight = InterpolateClamped(a[size_t(i)].y, b[size_t(j)].y, part, gap);
        endHeight = InterpolateClamped(a[size_t(i + 1)].y, b[size_t(j + 1)].y, part, gap);
    };
    if (!std::isnan(leftStartHeight) && !std::isnan(leftEndHeight)) {
        blendSide(1, leftLanes, leftStart, leftEnd, leftStartHeight, leftEndHeight);
        // The left fall is start minus end and the right one end minus start: with a carriageway
        // on each side, both are the outer edge's height minus the inner one's.
        leftCrossFall.store(leftStartHeight - leftEndHeight, std::memory_order_relaxed);
    }
    if (!std::isnan(rightStartHeight) && !std::isnan(rightEndHeight)) {
        blendSide(2, rightLanes, rightStart, rightEnd, rightStartHeight, rightEndHeight);
        rightCrossFall.store(rightEndHeight - rightStartHeight, std::memory_order_relaxed);
    }
    return count;
}

namespace road_queries {

double SlopeAngle(double fall, double width, bool drivesOnRight) {
    // A fall of 0.1 over a width of 4 gives about 0.025 radians, negated where traffic keeps
    // right. NaN is not equal to 0, so a missing side comes out as NaN.
    const double angle = width == 0 ? 0.0 : std::atan(fall / width);
    return drivesOnRight ? -angle : angle;
}

} // namespace road_queries

double RoadClass::CrossSlopeFromEdges(bool rightSide, double leftStart, double leftEnd, double rightStart,
                                      double rightEnd) const {
    return rightSide ? road_queries::SlopeAngle(rightCrossFall.load(std::memory_order_relaxed),
                                                rightEnd - rightStart, DrivesOnRight())
                     : road_queries::SlopeAngle(leftCrossFall.load(std::memory_order_relaxed),
                                                leftEnd - leftStart, DrivesOnRight());
}

double RoadClass::GetCrossSlopeAngle(bool rightSide, double distance) {
    double ls, le, rs, re, ll, rl, lsh, leh, rsh, reh;
    // Without kerb snapping the edges stay at the points whose heights are read, so width and fall
    // belong together.
    GetCarriagewayEdgesAtEx(false, distance, ls, le, rs, re, ll, rl, lsh, leh, rsh, reh);
    // The falls of this call, not the shared values another thread may have written meanwhile.
    return rightSide ? road_queries::SlopeAngle(reh - rsh, re - rs, DrivesOnRight())
                     : road_queries::SlopeAngle(lsh - leh, le - ls, DrivesOnRight());
}

int32_t RoadClass::GetCarriagewayCount() const {
    if (ModelCount() < 1 || !models[1].section) return 0;
    return models[1].section->CarriagewayCount();
}

int32_t RoadClass::GetLaneCount(bool forward, float distance) const {
    const int32_t n = ModelCount();
    if (n < 1) return 1;
    int32_t i = StationAtOrBeyond(distance);
    if (i == 0) i = n;
    // Forward traffic uses the left side when driving on the left and the right side otherwise;
    // backward traffic uses the opposite one.
    const bool left = forward != DrivesOnRight();
    const RoadModelType& m = models[size_t(i)];
    if (!(m.flags & _rmTransition)) return road_queries::SideLaneCount(m.section, left);
    int32_t a, b;
    GetTransitionSpan(i, a, b);
    // While a road goes from 2 lanes to 3, the larger count holds for the whole transition.
    return std::max(road_queries::SideLaneCount(models[size_t(a)].section, left),
                    road_queries::SideLaneCount(models[size_t(b)].section, left));
}

float RoadClass::GetLaneCountChange(int32_t station, bool forward) const {
    const int32_t n = ModelCount();
    // Forward reads the right count when traffic keeps right, the left one otherwise.
    const bool left = forward != DrivesOnRight();
    auto count = [&](int32_t i) { return road_queries::SideLaneCount(models.at(size_t(i)).section, left); };
    // The change is measured from the station the traffic comes from: with 2 lanes at station 4
    // and 3 at station 5 on the side read, forward at 5 gives 1 and backward at 4 gives -1. The
    // first station met in either direction has none before it, so it gives 0.
    if (forward) return station <= 1 || station > n ? 0.0f : float(count(station) - count(station - 1));
    return station < 1 || station >= n ? 0.0f : float(count(station) - count(station + 1));
}

bool RoadClass::IsInTransitionAt(float distance) const {
    const int32_t i = StationAtOrBeyond(distance);
    if (i == 0) return false;
    const RoadModelType& m = models[size_t(i)];
    // On a station its own flag decides; between two stations both must be flagged, so the stretch
    // leading up to the first flagged station does not count.
    if (static_cast<double>(distance) == m.distance) return (m.flags & _rmTransition) != 0;
    return (m.flags & _rmTransition) && i > 1 && (models[size_t(i - 1)].flags & _rmTransition);
}

bool RoadClass::IsInTunnelAt(double distance) {
    // The search is for the first station strictly beyond, unlike StationAtOrBeyond: with stations
    // at 0, 10 and 20, a distance of 10 is judged by the one at 20, and 20 itself finds none and
    // gives false.
    const auto it = std::upper_bound(models.begin() + 1, models.end(), distance,
                                     [](double d, const RoadModelType& m) { return d < m.distance; });
    if (it == models.end()) return false;
    return (it->flags & _rmTunnel) && !(it->flags & _rmTunnelExposed);
}

void RoadClass::GetLanePointAt(int32_t lane, int32_t carriageway, float distance, ZvPointType& point) const {
    float part, gap;
    const int32_t k = NeighbourIndex(distance, part, gap);
    ZV_ASSERT(k > 0, "lane point asked of a road without a model");
    ZV_ASSERT(carriageway == 0 || carriageway == 1, "carriageway side must be 0 or 1");
    // Carriageway 0 is stored in slot 1 and carriageway 1 in slot 2.
    const CarriagewayLaneInfoArray& lanes = models[size_t(k)].carriageways[size_t(carriageway + 1)].lanes;
    ZV_ASSERT(lane >= 1 && size_t(lane) < lanes.size(), "lane outside the station's lanes");
    RoadLaneCurveClass* curve = lanes[size_t(lane)].laneCurve;
    ZV_ASSERT(curve, "lane without a curve");
    int32_t hint = lanes[size_t(lane)].curvePointIndex;
    const float dn = curve->PointDistance(hint);
    // Without a curve for this lane on the previous station, dp stays equal to dn and the
    // interpolation returns dn. Otherwise dp 40 and dn 50 give 45 halfway between the stations.
    float dp = dn;
    // The previous station's point, read on the previous station's curve, when it has one.
    const CarriagewayLaneInfoArray& before =
        models[size_t(k - 1)].carriageways[size_t(carriageway + 1)].lanes;
    if (size_t(lane) < before.size() && before[size_t(lane)].laneCurve)
        dp = before[size_t(lane)].laneCurve->PointDistance(before[size_t(lane)].curvePointIndex);
    // Where lanes shift across a transition the two curves' distances differ: keep to this curve.
    const double along =
        std::clamp(InterpolateClamped(dp, dn, part, gap),
                   double(curve->PointDistance(curve->FirstPointIndex())), double(curve->Length()));
    // The point lies a few curve points before the station's own: the search starts there (its answer
    // is the plain search's all the same).
    curve->SampleAt(along, &point, nullptr, nullptr, &hint);
}
