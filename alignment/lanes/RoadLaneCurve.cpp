/*
 * Keeps one traffic lane as a chain of points, each with its distance along the lane, and answers
 * what lies at a given distance. Points sit from index 1 on, and slot 0 is kept for an optional
 * lead-in point with a negative distance. Building derives distance, curvature and curve speed,
 * and mirrors the values a car needs into a second, compact array. Nearly every query by distance
 * goes through FindInterval, which reads only that mirror, so an edit of a point must end in
 * SampleChanged or DistancesChanged. Pathfinders and waypoints hang on the points as plain
 * pointers.
 */
#include "alignment/lanes/RoadLaneCurve.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/helpers/Matrix.h"
#include "foundation/helpers/NonLinSolver.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"
#include "traffic/WaypointClass.h"

ZV_DEFINE_CLASS(RoadLaneCurveClass, InterfacedObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(RoadLaneCurveListClass, DBObjectListClass)

RoadLaneCurveListClass::RoadLaneCurveListClass() {
    ItemClass = &RoadLaneCurveClass::Class;
}

RoadLaneCurveClass* RoadLaneCurveListClass::Item(int32_t index) const {
    // The cast is unchecked: it relies on the list holding lane curves only, the item class that
    // the constructor sets.
    return static_cast<RoadLaneCurveClass*>(GetItem(index));
}

namespace roadlanecurve {
// One millimetre: a distance this close to a point counts as being on it, so the search answers
// with the point and not with an interval.
constexpr float PointTolerance = 0.001f;

// Side friction allowed at a speed: 0.17 at 30 km/h, falling to 0.05 at 165 km/h.
double SideFriction(double v) {
    // The two branches meet: 0.17 - 0.0032 * 37.5 is 0.05. Below 30 km/h the line simply runs on
    // upwards, to about 0.197 at standstill.
    return v >= 45.8333333 ? 0.05 : 0.17 - 0.0032 * (v - 8.3333333);
}

// The turn side and speed limit of point p, between its neighbours pts[0] and pts[2], on a curve sharper
// than 10 km; the solve reads its radius and bank term from the curve's two fields. Apart, so that the
// gentler curves most points lie on take no frame for it.
[[gnu::noinline]] void LimitCurveSpeed(RoadLaneCurveDataType& p, const ZvPointType (&pts)[3], double curvature,
                                       double& solveRadius, double& solveBankTerm) {
    const double radius = 1.0 / curvature;
    double bank = std::tan(static_cast<double>(p.BankAngle));
    // The turn is judged in plan only: height is dropped, and negated z serves as the second axis.
    const TPoint3D a{pts[0].x, -pts[0].z, 0}, c{pts[1].x, -pts[1].z, 0}, n{pts[2].x, -pts[2].z, 0};
    const TPoint3D line[2] = {a, c};
    // Two coinciding points give no direction to judge a side by, so the signs are then left as
    // they are. ComputeCurvature has stored the curvature as a positive value, and this is where
    // it can turn negative. The bank changes sign with it, so that the same tilt adds grip in one
    // turn and takes it away in the other.
    if (std::hypot(c.x - a.x, c.y - a.y) >= 1e-6 && SideOfLine(n, line, 1e-6) == 0) {
        bank = -bank;
        p.Curvature = -p.Curvature;
    }
    solveRadius = radius;
    solveBankTerm = bank;
    double speed = 0;
    // The root is the speed at which v * v equals (friction + bank term) * g * radius. Friction
    // itself depends on v, hence a solver and not a formula. Example: a radius of 100 m without
    // bank settles near 12.4 m/s, where friction is 0.157 and the root of 0.157 * 9.80665 * 100 is
    // again 12.4.
    auto residual = [&solveRadius, &solveBankTerm](double v) {
        const double grip = SideFriction(v) + solveBankTerm;
        // With no grip left the square root would get a negative number or zero; returning v puts
        // the root at standstill instead.
        return grip > 0 ? v - std::sqrt(grip * 9.80665 * solveRadius) : v;
    };
    // A solved speed is capped at 500 km/h. When the solver reports failure, the point gets that
    // same value, which means no limit.
    if (SolveNonLinear(50, speed, 0.001, 0.001, residual))
        p.CurveSpeed = static_cast<float>(std::min(138.8888889, speed));
    else
        p.CurveSpeed = LaneCurveNoSpeedLimit;
}
} // namespace roadlanecurve

// Slot 0 exists from the start in both arrays, so the first added point lands at index 1 and
// PrependPointFrom can fill slot 0 without moving anything.
RoadLaneCurveClass::RoadLaneCurveClass(TObject* owner)
    : InterfacedObjectClass(owner), points_(1), samples_(1) {}

RoadLaneCurveClass::~RoadLaneCurveClass() = default;

std::unique_ptr<RoadLaneCurveClass> RoadLaneCurveClass::CreateOnRoad(TObject* owner, uint8_t forwards) {
    auto curve = std::make_unique<RoadLaneCurveClass>(owner);
    curve->forwards_ = forwards;
    return curve;
}

void* RoadLaneCurveClass::GetInterface(const TGUID& iid) {
    if (iid == IZvDrivableCurve::IID) return static_cast<IZvDrivableCurve*>(this);
    // The curve reaches IZvObject through more than one base, so the cast names the path. The
    // result leaves as a bare void pointer, so it must already be the exact interface address.
    if (iid == IZvObject::IID) return static_cast<IZvObject*>(static_cast<InterfacedObjectClass*>(this));
    return InterfacedObjectClass::GetInterface(iid);
}

RoadClass* RoadLaneCurveClass::Road() const {
    // The owner may be the road itself or something that belongs to a road; in the second case the
    // search goes up the owners. The result can be null, and callers must check it.
    if (auto* road = ZvAs<RoadClass>(Owner())) return road;
    return FindOwner<RoadClass>();
}

// ---------------------------------------------------------------------------
// Road-related answers

std::string RoadLaneCurveClass::RoadName() {
    RoadClass* road = Road();
    return road ? road->FriendlyName : std::string();
}

int32_t RoadLaneCurveClass::LaneAt(float distance) {
    int32_t lower, upper;
    FindInterval(distance, lower, upper);
    // The lane is not interpolated: between two points the one behind the distance decides.
    return At(lower).Lane;
}

// Interpolates between the nearest points on either side that carry a road station; a station
// index of 0 marks a point without one. Example: points at 10, 12 and 15 with stations 4, 0 and 5,
// asked at 12, give the road distance two fifths of the way from station 4 to station 5.
float RoadLaneCurveClass::RoadDistanceAt(float distance) {
    RoadClass* road = Road();
    ZV_ASSERT(road, "lane curve has no road");
    int32_t lower, upper;
    FindInterval(distance, lower, upper);
    // The search stopped on a point without a station, so it is treated as lying inside an
    // interval. On the last point there is nothing ahead, and the answer becomes the nearest
    // station behind it.
    if (upper == -1 && At(lower).RoadModelIndex == 0 && lower < last_) upper = lower + 1;
    while (lower >= first_ && At(lower).RoadModelIndex == 0)
        --lower;
    ZV_ASSERT(lower >= first_, "no road model station before this lane distance");
    if (upper != -1) {
        while (upper <= last_ && At(upper).RoadModelIndex == 0)
            ++upper;
        ZV_ASSERT(upper <= last_, "no road model station after this lane distance");
    }
    auto stationDistance = [road](int32_t modelIndex) {
        // Stations count from 1, so the model count itself is a valid index.
        ZV_ASSERT(modelIndex >= 1 && modelIndex <= road->ModelCount(), "road model index out of range");
        return road->models[size_t(modelIndex)].distance;
    };
    const double lowerRoad = stationDistance(At(lower).RoadModelIndex);
    if (upper == -1) return static_cast<float>(lowerRoad);
    return static_cast<float>(InterpolateClamped(lowerRoad, stationDistance(At(upper).RoadModelIndex),
                                                 distance - At(lower).Distance,
                                                 At(upper).Distance - At(lower).Distance));
}

bool RoadLaneCurveClass::RoadFlagAt(float distance) {
    RoadClass* road = Road();
    // The road is tested first because RoadDistanceAt asserts that there is one.
    return road && road->IsInTunnelAt(RoadDistanceAt(distance));
}

float RoadLaneCurveClass::RoadLength() {
    RoadClass* road = Road();
    return road ? static_cast<float>(road->Length) : 0.0f;
}

// The reverse of RoadDistanceAt. It looks for neighbouring points whose stations lie on either
// side of the road distance and interpolates their lane distances. It returns 0 when there is no
// road or no such pair, which a caller cannot tell from the start of the lane.
float RoadLaneCurveClass::CurveDistanceAtRoadDistance(float roadDistance) {
    RoadClass* road = Road();
    if (!road) return 0;
    const int32_t k = road->FindNeighbourModels(roadDistance).index;
    // Stations below k and stations from k on are the two sides. The test for m > 0 keeps points
    // without a station out of the lower side.
    auto before = [k](int32_t m) { return m > 0 && m <= k - 1; };
    auto beyond = [k](int32_t m) { return m >= k; };
    // On a lane that runs against the road the station numbers fall along the curve, so the two
    // sides swap roles.
    auto isA = forwards_ ? std::function<bool(int32_t)>(before) : std::function<bool(int32_t)>(beyond);
    auto isB = forwards_ ? std::function<bool(int32_t)>(beyond) : std::function<bool(int32_t)>(before);
    // The search for a runs from the end of the curve, so it finds the last point on the near
    // side; b is then the first point after it on the far side.
    int32_t a = last_;
    while (a >= first_ && !isA(At(a).RoadModelIndex))
        --a;
    if (a < first_) return 0;
    int32_t b = a;
    while (b <= last_ && !isB(At(b).RoadModelIndex))
        ++b;
    if (b > last_) return 0;
    const int32_t ma = At(a).RoadModelIndex, mb = At(b).RoadModelIndex;
    if (ma > road->ModelCount() || mb > road->ModelCount()) return 0;
    const double da = road->models[size_t(ma)].distance, db = road->models[size_t(mb)].distance;
    // Against the road both differences are negative and their ratio still fits: with stations at
    // 120 and 100, road distance 115 gives -5 over -20, a quarter of the way from a to b.
    return static_cast<float>(InterpolateClamped(At(a).Distance, At(b).Distance, roadDistance - da, db - da));
}

// The copy gets the same owner object, although the caller holds it through the unique pointer.
std::unique_ptr<RoadLaneCurveClass> RoadLaneCurveClass::Clone() {
    auto copy = std::make_unique<RoadLaneCurveClass>(Owner());
    CopyInto(*copy);
    return copy;
}

// Places outside first_ to last_ stay blank in the target. Pathfinder, waypoint and driver
// pointers are copied as pointers, so both curves then refer to the same objects. The two solver
// fields are left out because LimitCurveSpeed sets them before each solve.
void RoadLaneCurveClass::CopyInto(RoadLaneCurveClass& target) const {
    target.points_.assign(points_.size(), RoadLaneCurveDataType{});
    for (int32_t i = first_; i <= last_; ++i)
        target.points_[size_t(i)] = points_[size_t(i)];
    target.samples_ = samples_;
    target.waypointCount_ = waypointCount_;
    target.ordered_ = ordered_;
    target.firstDistance_ = firstDistance_;
    target.lastDistance_ = lastDistance_;
    target.firstDriver_ = firstDriver_;
    target.forwards_ = forwards_;
    target.first_ = first_;
    target.last_ = last_;
}

// ---------------------------------------------------------------------------
// Building

void RoadLaneCurveClass::Reserve(int32_t count) {
    // The extra place is slot 0: with 10 points present and 5 more wanted, 16 places are reserved.
    const size_t size = size_t(std::max(last_, 0)) + 1 + size_t(std::max(count, 0));
    points_.reserve(size);
    samples_.reserve(size);
}

// Appends a point and brings the mirror, the end distances and the order flag up to date. A point
// less than 1 mm from the last one is dropped silently, so a caller must not assume that last_ has
// moved. Example: 0.5 mm squared is 2.5e-7, below the limit of 1e-6.
void RoadLaneCurveClass::AddPoint(const ZvPointType& point, int32_t lane, float bankAngle,
                                  int32_t roadModelIndex) {
    if (last_ >= 1 && VectorDistanceSquared(At(last_).Position, point) < 1e-6f) return;
    const int32_t i = ++last_;
    // The vector's own growth: a curve of a few dozen points allocates for those, not for a thousand.
    // A new place is made as the point needs it; one that Clear left is made so again.
    if (size_t(i) == points_.size())
        points_.emplace_back();
    else if (size_t(i) > points_.size())
        points_.resize(size_t(i) + 1);
    else
        points_[size_t(i)] = RoadLaneCurveDataType{};
    // Taken only after the vector has grown, as growth can move the points and leave an earlier
    // reference dangling.
    RoadLaneCurveDataType& p = points_[size_t(i)];
    p.Position = point;
    p.Lane = lane;
    p.BankAngle = bankAngle;
    p.RoadModelIndex = roadModelIndex;
    p.CurveSpeed = LaneCurveNoSpeedLimit;
    // Distances count from point 1, which is at 0 whether or not a lead-in point comes before it.
    p.Distance = i == 1 ? 0.0f : At(i - 1).Distance + VectorDistance(At(i - 1).Position, point);
    // What DistancesChanged does, for the one point added: the points before it are as they were.
    if (samples_.size() + 1 == points_.size())
        samples_.emplace_back();
    else
        samples_.resize(points_.size());
    samples_[size_t(i)].Distance = p.Distance;
    SampleChanged(i);
    firstDistance_ = points_[size_t(first_)].Distance;
    lastDistance_ = p.Distance;
    const float d = samples_[size_t(i)].Distance;
    // One comparison is enough, as the earlier points were already judged. A NaN makes it false,
    // and the flag then stays false for the points that follow. The first point starts the flag
    // afresh.
    ordered_ = i > first_ ? ordered_ && d >= samples_[size_t(i - 1)].Distance : !std::isnan(d);
    // Only now does the previous point have a neighbour on both sides. The new last point keeps
    // curvature 0 and no speed limit until another one follows it.
    if (i - 1 > first_) {
        ComputeCurvature(i - 1);
        SampleChanged(i - 1);
    }
}

void RoadLaneCurveClass::AppendPointOf(const RoadLaneCurveClass& other, int32_t index) {
    const RoadLaneCurveDataType& p = other.At(index);
    // Only these four values carry over. Distance, curvature and speed are worked out anew for
    // this curve, and the pathfinder and waypoints stay with the other one.
    AddPoint(p.Position, p.Lane, p.BankAngle, p.RoadModelIndex);
}

// Puts a copy of another curve's point before point 1. Its distance is negative, for example -4
// when it lies 4 m ahead of point 1, so the distances of all existing points and the curve's
// length stay as they were.
void RoadLaneCurveClass::PrependPointFrom(const RoadLaneCurveClass& other, int32_t index) {
    ZV_ASSERT(first_ == 1, "lane curve already has a lead-in point");
    ZV_ASSERT(last_ >= 1, "lead-in point for an empty lane curve");
    RoadLaneCurveDataType lead = other.At(index);
    // The pathfinder and waypoints belong to the other curve's point. Clearing the list also keeps
    // waypointCount_ right, since it counts only what this curve's points hold.
    lead.Pathfinder = nullptr;
    lead.Waypoints.clear();
    lead.Distance = -VectorDistance(lead.Position, At(1).Position);
    points_[0] = lead;
    // Must come before DistancesChanged, which raises its start index to first_ and would
    // otherwise skip slot 0.
    first_ = 0;
    DistancesChanged(0);
    // Point 1 was the start and had no curvature; the lead-in point gives it the neighbour it
    // lacked.
    if (last_ >= 2) {
        ComputeCurvature(1);
        SampleChanged(1);
    }
}

// Moves the point halfway towards the given position and gives it the new lane. That changes the
// lengths of the segments at the point, so the distances from it onwards are summed again.
void RoadLaneCurveClass::MergePoint(int32_t index, const ZvPointType& point, int32_t lane) {
    RoadLaneCurveDataType& p = At(index);
    p.Lane = lane;
    p.Position = VectorScale(VectorAdd(p.Position, point), 0.5f);
    for (int32_t j = std::max(index, 1); j <= last_; ++j)
        points_[size_t(j)].Distance =
            j == 1 ? 0.0f : At(j - 1).Distance + VectorDistance(At(j - 1).Position, At(j).Position);
    // The loop starts at point 1 at the earliest, so a moved lead-in point needs its negative
    // distance set here.
    if (index == 0 && last_ >= 1) points_[0].Distance = -VectorDistance(At(0).Position, At(1).Position);
    // The points before it are as they were: a road's lanes merge point after point along it.
    DistancesChanged(index);
}

// The arrays keep their size, so refilling the curve reuses the memory; AddPoint overwrites the
// blank places. Direction and first driver are kept, while a lead-in point is dropped because
// first_ returns to 1.
void RoadLaneCurveClass::Clear() {
    points_.assign(points_.size(), RoadLaneCurveDataType{});
    samples_.assign(points_.size(), Sample{});
    waypointCount_ = 0;
    ordered_ = true;
    firstDistance_ = lastDistance_ = 0;
    first_ = 1;
    last_ = 0;
}

void RoadLaneCurveClass::DistancesChanged(int32_t from) {
    samples_.resize(points_.size());
    from = std::max(from, first_);
    for (int32_t i = from; i <= last_; ++i) {
        samples_[size_t(i)].Distance = points_[size_t(i)].Distance;
        SampleChanged(i);
    }
    firstDistance_ = points_[size_t(first_)].Distance;
    lastDistance_ = points_[size_t(last_)].Distance;
    ordered_ = last_ < first_ || !std::isnan(samples_[size_t(first_)].Distance);
    // The whole curve is checked again, not just the part from the changed index, because an edit
    // can also restore the order. Since the first distance is known not to be NaN, a later NaN
    // fails the comparison and clears the flag.
    for (int32_t i = first_ + 1; ordered_ && i <= last_; ++i)
        ordered_ = samples_[size_t(i)].Distance >= samples_[size_t(i - 1)].Distance;
}

// Needs a neighbour on both sides, so callers pass inner points only. Height plays no part: the
// circle is fitted in the x and z plane.
void RoadLaneCurveClass::ComputeCurvature(int32_t i) {
    RoadLaneCurveDataType& p = At(i);
    const ZvPointType pts[3] = {At(i - 1).Position, p.Position, At(i + 1).Position};
    // The circle through the three points: every point of every curve asks it.
    const double x[3] = {pts[0].x, pts[1].x, pts[2].x}, z[3] = {pts[0].z, pts[1].z, pts[2].z};
    double b[4];
    double curvature = 0;
    // When the fit fails or yields no positive squared radius, the curvature stays 0 and the point
    // counts as straight.
    if (crout::SolveCircleFit(x, z, b)) {
        const double r2 = b[1] * b[1] + b[2] * b[2] - b[3];
        curvature = r2 > 0 ? 1.0 / std::sqrt(r2) : 0.0;
    }
    p.Curvature = static_cast<float>(curvature);
    // Gentler than 10 km: no speed limit, and the turn side is not looked for.
    if (!(curvature >= 1e-4)) {
        // The negated test above also brings a NaN curvature here, so it never reaches the speed
        // solver.
        p.CurveSpeed = LaneCurveNoSpeedLimit;
        return;
    }
    roadlanecurve::LimitCurveSpeed(p, pts, curvature, solveRadius_, solveBankTerm_);
}

// ---------------------------------------------------------------------------
// Queries

float RoadLaneCurveClass::PointDistance(int32_t index) const {
    return At(index).Distance;
}

ZvPointType RoadLaneCurveClass::LastPoint() const {
    return At(last_).Position;
}

void RoadLaneCurveClass::CheckSearch(double distance) const {
    // These checks let the searches read the mirror through a bare pointer. A NaN distance fails
    // the last of them, as both of its comparisons are then false.
    ZV_ASSERT(last_ >= first_, "distance query on an empty lane curve");
    ZV_ASSERT(first_ >= 0 && last_ < static_cast<int32_t>(samples_.size()),
              "lane curve point index out of range");
    ZV_ASSERT(distance >= firstDistance_ && distance <= lastDistance_,
              "distance lies outside the lane curve");
}

void RoadLaneCurveClass::FindInterval(double distance, int32_t& lower, int32_t& upper, int32_t* hint) const {
    lower = first_;
    upper = last_;
    CheckSearch(distance);
    // Every query of a moving car searches here: the search reads the distances directly, its indices
    // staying between the two checked.
    const Sample* d = samples_.data();
    // Settling both ends first means that the bisection only has to deal with distances between
    // the end points.
    if (distance < firstDistance_ + roadlanecurve::PointTolerance) {
        upper = -1;
        if (hint) *hint = lower;
        return;
    }
    if (!(distance <= lastDistance_ - roadlanecurve::PointTolerance)) {
        lower = upper;
        upper = -1;
        if (hint) *hint = lower;
        return;
    }
    // Without ordered distances a search from the hint could end in another interval than the
    // bisection, so the hint is then only written, not used.
    if (hint && ordered_ && FindIntervalNear(distance, lower, upper, *hint)) return;
    int32_t mid = (lower + upper) / 2;
    // Stops when the two bounds are neighbours or a point is within the tolerance. Example:
    // distances 0, 10, 20 and 30 at points 1 to 4, asked at 14: point 2 becomes lower, point 3
    // becomes upper, and the answer is the interval from 2 to 3.
    while (mid > lower) {
        const double at = d[mid].Distance;
        if (std::fabs(distance - at) < roadlanecurve::PointTolerance) {
            lower = mid;
            upper = -1;
            break;
        }
        if (at > distance)
            upper = mid;
        else
            lower = mid;
        mid = (lower + upper) / 2;
    }
    if (hint) *hint = lower;
}

// Between the first and the last point, clear of both by the tolerance, on ordered distances. The
// bisection keeps d[lower] <= distance < d[upper] and stops at the first point it meets within the
// tolerance. With no point or exactly one point within it its answer is the same whatever path it takes:
// the interval holding the distance, or that point. The points within the tolerance are consecutive, so
// with two or more of them two lie among the four around the interval; that case is left to the
// bisection, whose path then decides.
bool RoadLaneCurveClass::FindIntervalNear(double distance, int32_t& lower, int32_t& upper,
                                          int32_t& hint) const {
    const Sample* d = samples_.data();
    // The ends' own checks add the tolerance in single precision, which far along a long curve rounds
    // it away: the proof needs both ends clear of the distance by the tolerance.
    if (!(distance - static_cast<double>(firstDistance_) >= roadlanecurve::PointTolerance &&
          static_cast<double>(lastDistance_) - distance >= roadlanecurve::PointTolerance))
        return false;
    // The clamp is what allows a hint of any value. Its bounds are in order because the test above
    // has shown the first and last distances to differ, so there are at least two points.
    int32_t lo = std::clamp(hint, first_, last_ - 1), hi;
    // Gallop away from the hint, then bisect: d[lo] <= distance < d[hi] throughout.
    if (d[lo].Distance <= distance) {
        // The step doubles, so a near hit is cheap and a poor hint costs few looks: from hint 10
        // it tries 11, 13 and 17. The last point needs no look, as the distance is known to lie
        // before it.
        for (int32_t step = 1;; step *= 2) {
            hi = lo + step;
            if (hi >= last_) {
                hi = last_;
                break;
            }
            if (d[hi].Distance > distance) break;
            lo = hi;
        }
    } else {
        hi = lo;
        // The same walk downwards: from hint 10 it tries 9, 7 and 3, and the first point is known
        // to lie before the distance.
        for (int32_t step = 1;; step *= 2) {
            lo = hi - step;
            if (lo <= first_) {
                lo = first_;
                break;
            }
            if (d[lo].Distance <= distance) break;
            hi = lo;
        }
    }
    while (hi - lo > 1) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (d[mid].Distance > distance)
            hi = mid;
        else
            lo = mid;
    }
    int32_t near = -1, count = 0;
    for (int32_t i = std::max(lo - 1, first_); i <= std::min(lo + 2, last_); ++i)
        if (std::fabs(distance - static_cast<double>(d[i].Distance)) < roadlanecurve::PointTolerance) {
            near = i;
            ++count;
        }
    // lower, upper and hint are still untouched here, so the caller's bisection starts from the
    // full range as if this search had not run.
    if (count > 1) return false;
    hint = lo;
    if (count == 1) {
        lower = near;
        upper = -1;
    } else {
        lower = lo;
        upper = lo + 1;
    }
    return true;
}

// The member pointer picks which mirrored value is read, so curvature and bank angle share one
// search and one interpolation.
float RoadLaneCurveClass::InterpolatedValue(double distance, float Sample::*field, int32_t* hint) const {
    int32_t lower, upper;
    FindInterval(distance, lower, upper, hint);
    const Sample* s = samples_.data();
    if (upper == -1) return s[lower].*field;
    ZV_ASSERT(upper == lower + 1, "lane curve interval is not one segment");
    return static_cast<float>(InterpolateClamped(s[lower].*field, s[upper].*field,
                                                 distance - s[lower].Distance,
                                                 s[upper].Distance - s[lower].Distance));
}

float RoadLaneCurveClass::CurvatureAt(double distance) {
    return InterpolatedValue(distance, &Sample::Curvature);
}

float RoadLaneCurveClass::CurveSpeedAt(float distance) {
    float speed = 0;
    SampleAt(distance, nullptr, nullptr, &speed);
    return speed;
}

float RoadLaneCurveClass::BankAngleAt(float distance) {
    return InterpolatedValue(distance, &Sample::BankAngle);
}

float RoadLaneCurveClass::BankAngleNear(double distance, int32_t& hint) const {
    return InterpolatedValue(distance, &Sample::BankAngle, &hint);
}

float RoadLaneCurveClass::Length() {
    // Measured from point 1, so a lead-in point does not add to it; an empty curve gives 0.
    return lastDistance_;
}

int32_t RoadLaneCurveClass::StartLane() {
    return At(first_).Lane;
}

int32_t RoadLaneCurveClass::EndLane() {
    return At(last_).Lane;
}

void RoadLaneCurveClass::PositionAt(ZvPointType& position, double distance) {
    SampleAt(distance, &position, nullptr, nullptr);
}

// The result is a difference of positions, not a unit vector, so its length depends on the spacing
// of the points. Unlike PositionAt, it accepts distances beyond the ends and pulls them onto the
// curve.
void RoadLaneCurveClass::DirectionAt(ZvPointType& direction, double distance) {
    // A single point has no direction; the difference would read outside the curve.
    if (last_ - first_ < 1) {
        direction = ZvPointType{};
        return;
    }
    distance = std::clamp(distance, static_cast<double>(At(first_).Distance),
                          static_cast<double>(At(last_).Distance));
    SampleAt(distance, nullptr, &direction, nullptr);
}

void RoadLaneCurveClass::DirectionAtPoint(int32_t index, ZvPointType& direction) {
    using roadlanecurve::PointTolerance;
    const double distance = At(index).Distance;
    // Clear of the search's ends by its own tests, on distances in order, with both neighbours (and so
    // every other point) outside the tolerance: the bisection can stop only at the point itself, and
    // then the direction is the chord through it.
    if (ordered_ && index > first_ && index < last_) {
        const Sample* s = samples_.data();
        const auto apart = [&](int32_t i) { return !(std::fabs(distance - s[i].Distance) < PointTolerance); };
        // The same two end tests as in FindInterval, in the same form, so the shortcut is taken
        // only where the search would have gone on to its bisection.
        if (!(distance < firstDistance_ + PointTolerance) && distance <= lastDistance_ - PointTolerance &&
            apart(index - 1) && apart(index + 1)) {
            direction = VectorSubtract(s[index + 1].Position, s[index - 1].Position);
            return;
        }
    }
    // At the ends, or with a neighbour within the tolerance, the search itself has to decide which
    // point it stops on.
    DirectionAt(direction, distance);
}

void RoadLaneCurveClass::SampleAt(double distance, ZvPointType* position, ZvPointType* direction,
                                  float* curveSpeed, int32_t* hint) const {
    int32_t lower, upper;
    // A distance off the curve is the search's assertion; DirectionAt clamps before it asks.
    FindInterval(distance, lower, upper, hint);
    // The search checked the indices: every one used here lies between the first and the last.
    const Sample* s = samples_.data();
    const Sample& low = s[lower];
    if (upper == -1) {
        if (position) *position = low.Position;
        if (curveSpeed) *curveSpeed = low.CurveSpeed;
        if (direction) {
            // At an end point only one segment exists and gives the direction. At an inner point
            // it is the chord from the previous point to the next, which evens out the corner.
            if (last_ - first_ < 1)
                *direction = ZvPointType{};
            else if (lower == last_)
                *direction = VectorSubtract(low.Position, s[last_ - 1].Position);
            else if (lower == first_)
                *direction = VectorSubtract(s[lower + 1].Position, low.Position);
            else
                *direction = VectorSubtract(s[lower + 1].Position, s[lower - 1].Position);
        }
        return;
    }
    ZV_ASSERT(upper == lower + 1, "lane curve interval is not one segment");
    const Sample& high = s[upper];
    const double along = distance - low.Distance, span = high.Distance - low.Distance;
    if (position) *position = InterpolateClampedGLPoint(low.Position, high.Position, along, span);
    // Along a segment the direction is constant; it changes only on reaching a point.
    if (direction) *direction = VectorSubtract(high.Position, low.Position);
    if (curveSpeed)
        *curveSpeed = static_cast<float>(InterpolateClamped(low.CurveSpeed, high.CurveSpeed, along, span));
}

// ---------------------------------------------------------------------------
// Pathfinders

void RoadLaneCurveClass::GetFirstPathfinder(float& distance, IZvPathfinder*& pathfinder) {
    for (int32_t i = first_; i <= last_; ++i)
        if (At(i).Pathfinder) {
            distance = At(i).Distance;
            pathfinder = At(i).Pathfinder;
            return;
        }
    // With nothing found, the distance is that of the curve's end, so a caller must test the
    // pointer and not the distance.
    distance = At(last_).Distance;
    pathfinder = nullptr;
}

void RoadLaneCurveClass::NextPathfinder(float& foundDistance, IZvPathfinder*& pathfinder, float distance) {
    int32_t lower, upper;
    FindInterval(distance, lower, upper);
    // Looks strictly ahead: a pathfinder on the point where the search stopped is passed over,
    // even if the distance is still up to 1 mm short of it.
    for (int32_t i = upper == -1 ? lower + 1 : upper; i <= last_; ++i)
        if (At(i).Pathfinder) {
            foundDistance = At(i).Distance;
            pathfinder = At(i).Pathfinder;
            return;
        }
    foundDistance = At(last_).Distance;
    pathfinder = nullptr;
}

void RoadLaneCurveClass::PreviousPathfinder(float& foundDistance, IZvPathfinder*& pathfinder,
                                            float distance) {
    int32_t lower, upper;
    FindInterval(distance, lower, upper);
    int32_t start = lower;
    // A pathfinder exactly at the distance counts as previous. If the search stopped on a point
    // slightly ahead of the distance, that point has not been reached yet and is left out.
    if (upper == -1 && distance < At(lower).Distance) start = lower - 1;
    for (int32_t i = start; i >= first_; --i)
        if (At(i).Pathfinder) {
            foundDistance = At(i).Distance;
            pathfinder = At(i).Pathfinder;
            return;
        }
    foundDistance = At(last_).Distance;
    pathfinder = nullptr;
}

void RoadLaneCurveClass::SetPathfinderAt(int32_t index, IZvPathfinder* pathfinder, bool link) {
    At(index).Pathfinder = pathfinder;
    // Only a pathfinder that offers the lane interface can be told where it stands; for others the
    // link request has no effect.
    if (link && pathfinder)
        if (auto* located = ZvQuery<IZvRoadLanePathfinder>(pathfinder)) located->SetLocation(this, index);
}

void RoadLaneCurveClass::SetEndPathfinder(IZvPathfinder* pathfinder) {
    SetPathfinderAt(last_, pathfinder, true);
}

IZvPathfinder* RoadLaneCurveClass::StartPathfinder() const {
    return At(first_).Pathfinder;
}

IZvPathfinder* RoadLaneCurveClass::LastPathfinder() const {
    for (int32_t i = last_; i >= first_; --i)
        if (At(i).Pathfinder) return At(i).Pathfinder;
    return nullptr;
}

// Takes the last pathfinder off the curve and hands back its object, or null when there is none.
// The object itself is not destroyed here.
TObject* RoadLaneCurveClass::DetachLastPathfinder() {
    for (int32_t i = last_; i >= first_; --i)
        if (IZvPathfinder* found = At(i).Pathfinder) {
            At(i).Pathfinder = nullptr;
            return found->GetObject();
        }
    return nullptr;
}

void RoadLaneCurveClass::MovePathfinder(int32_t fromIndex, int32_t toIndex, IZvPathfinder* pathfinder) {
    // Without this return the last assignment would wipe the pathfinder just placed.
    if (fromIndex == toIndex) return;
    ZV_ASSERT(At(fromIndex).Pathfinder == pathfinder, "pathfinder is not on the point it is moved from");
    // A pathfinder already on the target point is replaced without notice.
    At(toIndex).Pathfinder = pathfinder;
    At(fromIndex).Pathfinder = nullptr;
}

void RoadLaneCurveClass::MovePathfinderToPrevious(int32_t index, IZvPathfinder* pathfinder) {
    MovePathfinder(index, index - 1, pathfinder);
}

void RoadLaneCurveClass::MovePathfinderTo(int32_t index, IZvPathfinder* pathfinder) {
    // The search only goes back from the target, so a pathfinder can be moved forwards but not
    // backwards; if it is not found, nothing changes.
    for (int32_t i = std::min(index, last_); i >= first_; --i)
        if (At(i).Pathfinder == pathfinder) {
            MovePathfinder(i, index, pathfinder);
            return;
        }
}

// Moves a pathfinder back to the first point at least maximumDistance behind it, or less far if
// something blocks the way, and returns its new index. Example: points 1 to 5 at 0, 10, 20, 30 and
// 40, pulled from point 5 by 15, give a limit of 25 and end on point 3 at 20.
int32_t RoadLaneCurveClass::PullPathfinderBack(int32_t index, IZvPathfinder* pathfinder,
                                               float maximumDistance) {
    RoadClass* road = Road();
    auto isIntersectionStation = [road](int32_t modelIndex) {
        return road && modelIndex >= 1 && modelIndex <= road->ModelCount() &&
               (road->models[size_t(modelIndex)].flags & _rmIntersection) != 0;
    };
    int32_t i = index - 1;
    int32_t result = i;
    if (i >= first_) {
        float previousDistance;
        IZvPathfinder* previous;
        // Searched from the point before the pathfinder, so the result is the one behind it and
        // not the pathfinder itself.
        PreviousPathfinder(previousDistance, previous, At(i).Distance);
        const float limit = At(index).Distance - maximumDistance;
        for (; i >= first_; --i) {
            // A point covered by the previous pathfinder or lying in an intersection may not be
            // used, so the pathfinder stays one point after it. If the very first point looked at
            // is blocked, it does not move at all.
            if ((previous && previous->CoversDistance(this, At(i).Distance)) ||
                isIntersectionStation(At(i).RoadModelIndex)) {
                result = i + 1;
                break;
            }
            if (At(i).Distance <= limit) {
                result = i;
                break;
            }
            result = i - 1;
        }
    }
    // Running off the start leaves the result one below first_, which is corrected here.
    result = std::max(result, first_);
    MovePathfinder(index, result, pathfinder);
    return result;
}

void RoadLaneCurveClass::RemoveForeignPathfinders() {
    for (int32_t i = first_; i <= last_; ++i)
        if (IZvPathfinder* p = At(i).Pathfinder) {
            auto* object = ZvAs<InterfacedObjectClass>(p->GetObject());
            // A pathfinder stays only if it has the same owner as this curve; an object of another
            // kind has no owner to compare and goes too. Just the pointer is cleared.
            if (!object || object->Owner() != Owner()) At(i).Pathfinder = nullptr;
        }
}

// ---------------------------------------------------------------------------
// Waypoints and crossings

void RoadLaneCurveClass::AddWaypoint(WaypointClass* waypoint, float distance) {
    int32_t lower, upper;
    FindInterval(distance, lower, upper);
    // The waypoint hangs on the point at or before its distance. Only this point's list is checked
    // for a repeat.
    auto& list = At(lower).Waypoints;
    for (const auto& entry : list)
        if (entry.Waypoint == waypoint) return;
    // Keeps the list sorted by distance; waypoints at equal distances stay in the order in which
    // they were added.
    auto place = std::find_if(list.begin(), list.end(),
                              [distance](const auto& entry) { return entry.WaypointDistance > distance; });
    list.insert(place, RoadLaneCurveWaypointDataType{distance, waypoint});
    ++waypointCount_;
}

void RoadLaneCurveClass::TriggerWaypoints(ISupportWaypointCommands* instance, float fromDistance,
                                          float toDistance) {
    // Every car asks every step, and most lanes carry no waypoint: then only the distance is checked.
    if (waypointCount_ == 0) {
        CheckSearch(fromDistance);
        return;
    }
    int32_t lower, upper;
    FindInterval(fromDistance, lower, upper);
    // Starts at the point behind fromDistance, since its waypoints may lie further ahead. The
    // range leaves out its start and includes its end, so with steps from 10 to 12 and from 12 to
    // 14 a waypoint at 12 fires once, in the first step.
    for (int32_t i = lower; i <= last_ && At(i).Distance <= toDistance; ++i)
        for (const auto& entry : At(i).Waypoints)
            if (fromDistance < entry.WaypointDistance && entry.WaypointDistance <= toDistance)
                entry.Waypoint->ExecuteCommands(forwards_ != 0, At(i).Lane, false, instance);
}

bool RoadLaneCurveClass::CrossesLineAfter(const ZvPointType& linePoint1, const ZvPointType& linePoint2,
                                          int32_t startIndex, bool wholeLine, ZvPointType& crossing) const {
    // Begins with the segment that leaves startIndex and goes forwards, so the crossing returned
    // is the first one met along the lane.
    for (int32_t i = std::max(startIndex + 1, first_ + 1); i <= last_; ++i) {
        const bool hit =
            wholeLine
                ? LineIntersectionXZ(At(i - 1).Position, At(i).Position, linePoint1, linePoint2, crossing)
                : SegmentIntersectionXZ(At(i - 1).Position, At(i).Position, linePoint1, linePoint2, crossing);
        if (hit) return true;
    }
    return false;
}

bool RoadLaneCurveClass::CrossesLineBefore(const ZvPointType& linePoint1, const ZvPointType& linePoint2,
                                           int32_t startIndex, bool wholeLine, ZvPointType& crossing) const {
    // Begins with the segment that arrives at startIndex and goes backwards. The walk ends at
    // point 1, so the segment to a lead-in point is not tested.
    for (int32_t i = std::min(startIndex - 1, last_ - 1); i >= 1; --i) {
        const bool hit =
            wholeLine
                ? LineIntersectionXZ(At(i + 1).Position, At(i).Position, linePoint1, linePoint2, crossing)
                : SegmentIntersectionXZ(At(i + 1).Position, At(i).Position, linePoint1, linePoint2, crossing);
        if (hit) return true;
    }
    return false;
}
