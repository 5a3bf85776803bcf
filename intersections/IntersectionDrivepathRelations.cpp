// How the driven paths of one intersection relate: who gives way to whom, and the zones they share.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>

#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/TrafficRules.h"
#include "platform/ZvAssert.h"
// The give-way variant is the scene country's.
#include "project/ProjectClass.h"

namespace intersection_relations {

// Two paths closer than this (metres) occupy the same space.
constexpr float kNear = 2.5f;
constexpr float kStep = 0.5f;
// A car stops this far before the first zone it shares.
constexpr float kStopBefore = 2.5f;

bool TurnersGiveWayVariant(const InterfacedObjectClass* object) {
    const ProjectClass* project = object->FindOwner<ProjectClass>();
    if (!project) project = CurrentProject;
    const TrafficRulesClass* rules = project ? project->TrafficRules() : nullptr;
    return rules && rules->TurnersGiveWayVariant();
}

} // namespace intersection_relations

using Direction = IntersectionDrivePathDirectionType;

void IntersectionDrivepathClass::BeginStopPoint() {
    StopPoint = Length();
}

void IntersectionDrivepathClass::FinishStopPoint() {
    StopPoint = std::max(StopPoint - intersection_relations::kStopBefore, 0.0f);
    if (!useUserDefinedStoppingPoint) userDefinedStoppingPoint = StopPoint;
}

namespace intersection_relations {
namespace {
bool Near(const ZvPointType& p, const ZvPointType& q) {
    const float dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz < kNear * kNear;
}

// Starts at 1: a table never read holds generation 0.
std::atomic<uint64_t> generation{1};
} // namespace

void Changed() {
    generation.fetch_add(1, std::memory_order_relaxed);
}

uint64_t Generation() {
    return generation.load(std::memory_order_relaxed);
}
} // namespace intersection_relations

void IntersectionDrivepathClass::ClearRelations() {
    intersection_relations::Changed();
    if (weight <= 0) return;
    GiveWays.clear();
    Merges.clear();
    Conflicts.clear();
}

IntersectionDrivepathClass* IntersectionDrivepathClass::GiveWay(int32_t i) const {
    ZV_ASSERT(i >= 1 && i <= GiveWayCount(), "give-way index out of range");
    return GiveWays[size_t(i - 1)];
}

IntersectionDrivepathMergeConflictType IntersectionDrivepathClass::Merge(int32_t i) const {
    ZV_ASSERT(i >= 1 && i <= MergeCount(), "merge index out of range");
    return Merges[size_t(i - 1)];
}

IntersectionDrivepathMergeConflictType IntersectionDrivepathClass::Conflict(int32_t i) const {
    ZV_ASSERT(i >= 1 && i <= ConflictCount(), "conflict index out of range");
    return Conflicts[size_t(i - 1)];
}

bool IntersectionDrivepathClass::IsNear(WalkHints& walks, float dThis, float dOther) {
    return intersection_relations::Near(walks.mine.PointAt(dThis), walks.theirs.PointAt(dOther));
}

bool IntersectionDrivepathClass::CrossesPath(IntersectionDrivepathClass& other, bool& sideFlag) {
    PiecewiseBezierCurve2DIntersectionArray crossings;
    int32_t side = 0;
    FindIntersections2D(other, crossings, side);
    sideFlag = side != 0;
    return !crossings.empty();
}

void IntersectionDrivepathClass::AddGiveWays(IntersectionDrivepathClass& other) {
    bool side = false;
    const bool cross = CrossesPath(other, side);
    PiecewiseBezierCurve2DIntersectionArray nearest;
    // Paths of one entry or one exit share their zone as a merge instead.
    const bool shared =
        (Entrypoint && other.Entrypoint == Entrypoint) || (Exitpoint && other.Exitpoint == Exitpoint);
    const bool touching = !cross && !shared && NearestApproach(other, nearest);
    AddGiveWays(other, cross || touching, side, touching);
}

IntersectionDrivepathClass::GiveWayFacts IntersectionDrivepathClass::GiveWayFactsOf() const {
    return {EffectivePriority(), Entrypoint ? Entrypoint->LaneCount() : 0,
            intersection_relations::TurnersGiveWayVariant(this), IntersectionDrivesOnRight(this)};
}

void IntersectionDrivepathClass::AddGiveWays(IntersectionDrivepathClass& other, bool cross, bool side,
                                             bool touching) {
    if (other.weight <= 0) return;
    const GiveWayFacts mine = GiveWayFactsOf(), theirs = other.GiveWayFactsOf();
    AddGiveWays(other, cross, side, touching, mine, theirs);
}

void IntersectionDrivepathClass::AddGiveWays(IntersectionDrivepathClass& other, bool cross, bool side,
                                             bool touching, const GiveWayFacts& mine,
                                             const GiveWayFacts& theirs) {
    if (other.weight <= 0) return;
    const auto prP = mine.priority, prQ = theirs.priority;
    const int32_t lanesP = mine.lanes, lanesQ = theirs.lanes;
    bool yields = false;
    if (prP < prQ)
        yields = cross;
    else if (prP == prQ && lanesQ > lanesP)
        yields = cross;
    else if (prP > prQ || lanesQ < lanesP)
        yields = false;
    else if (cross) {
        const bool v = mine.turnersVariant;
        // Paths that only touch have no side to come from: both give way, and the car that reaches the
        // zone first goes, since a car passes over one that is giving way itself.
        const bool byRule = touching || (mine.drivesOnRight != side) != v;
        switch (direction) {
        case Direction::_awayFromMedian:
            switch (other.direction) {
            case Direction::_awayFromMedian:
                yields = false;
                break;
            case Direction::_straightThru:
                yields = true;
                break;
            case Direction::_acrossMedian:
                yields = v;
                break;
            default:
                ZV_ASSERT(false, "AddGiveWays: unexpected direction");
            }
            break;
        case Direction::_straightThru:
            yields = other.direction == Direction::_straightThru && byRule;
            break;
        case Direction::_acrossMedian:
            switch (other.direction) {
            case Direction::_awayFromMedian:
                yields = !v;
                break;
            case Direction::_straightThru:
                yields = true;
                break;
            case Direction::_acrossMedian:
                yields = byRule;
                break;
            default:
                ZV_ASSERT(false, "AddGiveWays: unexpected direction");
            }
            break;
        default:
            ZV_ASSERT(false, "AddGiveWays: unexpected direction");
        }
    }
    if (yields) {
        GiveWays.push_back(&other);
        intersection_relations::Changed();
    }
}

void IntersectionDrivepathClass::MeasureSharedStart(IntersectionDrivepathClass& other) {
    RecordSharedStart(other, WalkSharedStart(other));
}

namespace intersection_relations {
namespace {
// Whether each of the m steps from (p0, q0) to (p1, q1), moving evenly along both paths, is near: the gap
// between the paths' spans changes evenly too, so it is widest at an end, and their slack covers the rest.
bool ProvedNear(IntersectionDrivepathClass::WalkHints& walks, double p0, double p1, double q0, double q1,
                size_t m) {
    using Span = PiecewiseBezierCurveClass::Walk::Span;
    Span onP, onQ;
    if (!walks.mine.SpanOver(p0, p1, onP) || !walks.theirs.SpanOver(q0, q1, onQ)) return false;
    double gap2 = 0;
    for (const auto& [p, q] : {std::pair{p0, q0}, std::pair{p1, q1}}) {
        double a[3], b[3];
        onP.At(p, a);
        onQ.At(q, b);
        const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        gap2 = std::max(gap2, dx * dx + dy * dy + dz * dz);
    }
    // The steps are float sums, each off the even step by its rounding; the lines carry that along.
    const auto speed = [](const Span& s) {
        return std::sqrt(s.dp[0] * s.dp[0] + s.dp[1] * s.dp[1] + s.dp[2] * s.dp[2]) * s.scale;
    };
    const double drift = double(m) * std::max({std::fabs(p0), std::fabs(p1), std::fabs(q0), std::fabs(q1)}) *
                         0x1p-22 * (speed(onP) + speed(onQ));
    // Near compares in floats: a millimetre short of kNear is near however it rounds.
    const double room = double(kNear) - 1e-3 - std::sqrt(gap2) - drift;
    return walks.mine.Bound(onP, room - onQ.slack) && walks.theirs.Bound(onQ, room - onP.slack);
}

// Steps both paths by kStep from dP and dQ, one way, while inside(dP, dQ) holds and their points are
// near, as a walk of IsNear does; stretches proved near are stepped over without working out their points.
// Once inside fails as the walk goes on, it fails from there on.
template <class Inside>
void WalkWhileNear(IntersectionDrivepathClass::WalkHints& walks, float& dP, float& dQ, bool forwards,
                   Inside inside) {
    const auto next = [forwards](float d) { return forwards ? d + kStep : d - kStep; };
    // A proof costs about as much as a few steps worked out: it is tried over long windows only, from
    // the second step on (the first lies at a path's end, where no span starts), shorter once one fails
    // where the paths begin to part, until one fails at the shortest.
    constexpr size_t kLeastWindow = 16, kMostWindow = 64;
    size_t window = kLeastWindow;
    bool first = true, parting = false;
    while (inside(dP, dQ)) {
        while (!first && window >= kLeastWindow) {
            float lastP = dP, lastQ = dQ;
            for (size_t k = 1; k < window; ++k) {
                lastP = next(lastP);
                lastQ = next(lastQ);
            }
            if (inside(lastP, lastQ) && ProvedNear(walks, dP, lastP, dQ, lastQ, window)) {
                dP = next(lastP);
                dQ = next(lastQ);
                if (!parting) window = std::min(window * 2, kMostWindow);
                if (!inside(dP, dQ)) return;
            } else {
                window /= 2;
                parting = true;
            }
        }
        first = false;
        if (!IntersectionDrivepathClass::IsNear(walks, dP, dQ)) break;
        dP = next(dP);
        dQ = next(dQ);
    }
}
} // namespace
} // namespace intersection_relations

float IntersectionDrivepathClass::WalkSharedStart(IntersectionDrivepathClass& other) {
    const float lengthP = Length(), lengthQ = other.Length();
    float d = 0, dQ = 0;
    WalkHints walks(*this, other);
    intersection_relations::WalkWhileNear(
        walks, d, dQ, true, [lengthP, lengthQ](float p, float q) { return p < lengthP && q < lengthQ; });
    return d;
}

void IntersectionDrivepathClass::RecordSharedStart(IntersectionDrivepathClass& other, float end) {
    Merges.push_back({&other, 0, end, 0, end});
    intersection_relations::Changed();
}

void IntersectionDrivepathClass::MeasureSharedEnd(IntersectionDrivepathClass& other) {
    RecordSharedEnd(other, WalkSharedEnd(other));
}

std::pair<float, float> IntersectionDrivepathClass::WalkSharedEnd(IntersectionDrivepathClass& other) {
    float dP = Length(), dQ = other.Length();
    WalkHints walks(*this, other);
    intersection_relations::WalkWhileNear(walks, dP, dQ, false,
                                          [](float p, float q) { return p > 0 && q > 0; });
    return {dP, dQ};
}

void IntersectionDrivepathClass::RecordSharedEnd(IntersectionDrivepathClass& other,
                                                 std::pair<float, float> start) {
    const auto [dP, dQ] = start;
    Merges.push_back({&other, dP, Length(), dQ, other.Length()});
    intersection_relations::Changed();
    if (dP < StopPoint) StopPoint = dP;
}

bool IntersectionDrivepathClass::MirrorSharedZone(IntersectionDrivepathClass& other, bool sharedEnd) {
    for (const IntersectionDrivepathMergeConflictType& z : other.Merges)
        if (z.Other == this) {
            Merges.push_back({&other, z.OtherStart, z.OtherEnd, z.ThisStart, z.ThisEnd});
            intersection_relations::Changed();
            if (sharedEnd && z.OtherStart < StopPoint) StopPoint = z.OtherStart;
            return true;
        }
    return false;
}

void IntersectionDrivepathClass::MeasureCrossings(IntersectionDrivepathClass& other) {
    PiecewiseBezierCurve2DIntersectionArray crossings;
    int32_t side = 0;
    FindIntersections2D(other, crossings, side);
    MeasureCrossings(other, std::move(crossings));
}

IntersectionDrivepathClass::NearIndex IntersectionDrivepathClass::MakeNearIndex() {
    HasDrawpoints();
    NearIndex index;
    const size_t n = drawpoints.size();
    ZV_ASSERT(n <= UINT32_MAX, "too many draw points");
    // A coordinate that is not finite makes the sum no number.
    float sum = 0;
    for (size_t j = 1; j < n; ++j) {
        const ZvPointType& q = drawpoints[j].point;
        sum += (q.x - q.x) + (q.y - q.y) + (q.z - q.z);
    }
    index.finite = sum == 0;
    index.runs = MakePlanRuns();
    // The box is read only where every coordinate is finite, and then it is the runs' whole box.
    if (n == 2) {
        const ZvPointType& q = drawpoints[1].point;
        index.x0 = index.x1 = q.x;
        index.z0 = index.z1 = q.z;
    } else if (n > 2) {
        const PlanRuns::Box& whole = index.runs.whole;
        index.x0 = whole.x0, index.x1 = whole.x1, index.z0 = whole.z0, index.z1 = whole.z1;
    }
    return index;
}

bool IntersectionDrivepathClass::FarApart(const NearIndex& a, const NearIndex& b) {
    // Twice the distance that counts: float rounding of a point's offsets cannot bridge that.
    const double margin = 2.0 * intersection_relations::kNear;
    return a.finite && b.finite &&
           (a.x1 + margin < b.x0 || b.x1 + margin < a.x0 || a.z1 + margin < b.z0 || b.z1 + margin < a.z0);
}

bool IntersectionDrivepathClass::NearestApproach(IntersectionDrivepathClass& other,
                                                 PiecewiseBezierCurve2DIntersectionArray& out) {
    return NearestApproach(other, MakeNearIndex(), other.MakeNearIndex(), out);
}

bool IntersectionDrivepathClass::NearestApproach(IntersectionDrivepathClass& other, const NearIndex& mine,
                                                 const NearIndex& theirs,
                                                 PiecewiseBezierCurve2DIntersectionArray& out) {
    using Box = PlanRuns::Box;
    const double near2 = double(intersection_relations::kNear) * intersection_relations::kNear;
    // Only a pair nearer than kNear counts, and the nearest of those is the nearest of all pairs, the
    // first in list order among equals: (distance, i, j) least, whatever order the pairs are tried in.
    double best = -1;
    size_t bi = 0, bj = 0;
    const auto offer = [&](size_t i, size_t j) {
        const ZvPointType &p = drawpoints[i].point, &q = other.drawpoints[j].point;
        const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        const double d2 = dx * dx + dy * dy + dz * dz;
        // Written so that a distance that is not a number is not near.
        if (!(d2 < near2)) return;
        if (best < 0 || d2 < best || (d2 == best && (i < bi || (i == bi && j < bj)))) {
            best = d2;
            bi = i;
            bj = j;
        }
    };
    const size_t np = drawpoints.size(), nq = other.drawpoints.size();
    // A path of one point has no runs.
    if (!mine.finite || !theirs.finite || mine.runs.runs.empty() || theirs.runs.runs.empty()) {
        for (size_t i = 1; i < np; ++i)
            for (size_t j = 1; j < nq; ++j)
                offer(i, j);
    } else {
        // Run r boxes the segments from point 2 + r * kRun on, and so their first points too; its own
        // points here are those after the last run's.
        const auto points = [](size_t r, size_t n) {
            const size_t first = 2 + r * size_t(PlanRuns::kRun);
            return std::pair{r == 0 ? size_t(1) : first, std::min(n, first + PlanRuns::kRun)};
        };
        // Runs whose boxes lie further apart along x or z than kNear hold no near pair, however a float
        // difference rounds.
        const double reach = intersection_relations::kNear + 0.5;
        const auto apart = [reach](const Box& a, double x0, double x1, double z0, double z1) {
            return a.x0 - x1 > reach || x0 - a.x1 > reach || a.z0 - z1 > reach || z0 - a.z1 > reach;
        };
        for (size_t a = 0; a < mine.runs.runs.size(); ++a) {
            const Box& boxA = mine.runs.runs[a];
            if (apart(boxA, theirs.x0, theirs.x1, theirs.z0, theirs.z1)) continue;
            const auto [i0, i1] = points(a, np);
            for (size_t b = 0; b < theirs.runs.runs.size(); ++b) {
                const Box& boxB = theirs.runs.runs[b];
                if (apart(boxA, boxB.x0, boxB.x1, boxB.z0, boxB.z1)) continue;
                const auto [j0, j1] = points(b, nq);
                for (size_t i = i0; i < i1; ++i)
                    for (size_t j = j0; j < j1; ++j)
                        offer(i, j);
            }
        }
    }
    if (best < 0) return false;
    PiecewiseBezierCurve2DIntersection c;
    c.pointOnThis = drawpoints[bi].point;
    c.pointOnOther = other.drawpoints[bj].point;
    c.distanceOnThis = drawpoints[bi].planDistance;
    c.distanceOnOther = other.drawpoints[bj].planDistance;
    out.push_back(c);
    return true;
}

void IntersectionDrivepathClass::MeasureCrossings(IntersectionDrivepathClass& other,
                                                  PiecewiseBezierCurve2DIntersectionArray crossings) {
    // Paths that never cross can still pass too close to share the space.
    if (crossings.empty()) NearestApproach(other, crossings);
    std::vector<Zone> zones;
    WalkCrossingZones(other, crossings, zones);
    for (const Zone& z : zones)
        AddConflict(other, z.pLo, z.pHi, z.qLo, z.qHi);
}

void IntersectionDrivepathClass::WalkCrossingZones(IntersectionDrivepathClass& other,
                                                   const PiecewiseBezierCurve2DIntersectionArray& crossings,
                                                   std::vector<Zone>& zones) {
    using intersection_relations::kStep;
    const float lengthP = Length(), lengthQ = other.Length();
    const auto at = [](float s, bool forwards, float d) { return forwards ? s + d : s - d; };
    const auto inside = [](float s, bool forwards, float d, float length) {
        return forwards ? s + d < length : s - d > 0;
    };
    // Each pairing walks one way on each path by the same steps as another pairing does, so the first
    // points of the four ways out are worked out once and shared (the k-th is the one k steps out);
    // points further out, on long shared stretches, are worked out again as before.
    constexpr size_t kKept = 32;
    struct Way {
        explicit Way(IntersectionDrivepathClass& path) : walk(path) {}
        std::array<ZvPointType, kKept> points;
        size_t count = 0;
        Walk walk;
    };
    Way ways[2][2] = {{Way(*this), Way(*this)}, {Way(other), Way(other)}}; // [on Q][forwards]
    for (const PiecewiseBezierCurve2DIntersection& c : crossings) {
        const float sP = float(c.distanceOnThis), sQ = float(c.distanceOnOther);
        float pLo = sP, pHi = sP, qLo = sQ, qHi = sQ;
        for (auto& onPath : ways)
            for (Way& way : onPath)
                way.count = 0;
        const auto pointAt = [&](bool onQ, bool forwards, size_t k, float d) {
            Way& way = ways[onQ][forwards];
            if (k < way.count) return way.points[k];
            const ZvPointType point = way.walk.PointAt(at(onQ ? sQ : sP, forwards, d));
            if (k == way.count && k < kKept) way.points[way.count++] = point;
            return point;
        };
        // Walk out from the crossing in each of the four pairings of directions on the two paths.
        for (const auto& [pForwards, qForwards] : {std::pair{false, false}, std::pair{false, true},
                                                   std::pair{true, true}, std::pair{true, false}}) {
            float d = 0;
            for (size_t k = 0; inside(sP, pForwards, d, lengthP) && inside(sQ, qForwards, d, lengthQ) &&
                               intersection_relations::Near(pointAt(false, pForwards, k, d),
                                                            pointAt(true, qForwards, k, d));
                 ++k)
                d += kStep;
            if (pForwards)
                pHi = std::max(pHi, sP + d);
            else
                pLo = std::min(pLo, sP - d);
            if (qForwards)
                qHi = std::max(qHi, sQ + d);
            else
                qLo = std::min(qLo, sQ - d);
        }
        zones.push_back({pLo, pHi, qLo, qHi});
    }
}

void IntersectionDrivepathClass::AddConflict(IntersectionDrivepathClass& other, float pLo, float pHi,
                                             float qLo, float qHi) {
    intersection_relations::Changed();
    if (pLo < StopPoint) StopPoint = pLo;
    for (IntersectionDrivepathMergeConflictType& r : Conflicts) {
        if (r.Other != &other) continue;
        const bool overlapsThis = pHi >= r.ThisStart && pLo <= r.ThisEnd;
        const bool overlapsOther = qHi >= r.OtherStart && qLo <= r.OtherEnd;
        if (overlapsThis || overlapsOther) {
            r.ThisStart = std::min(r.ThisStart, pLo);
            r.ThisEnd = std::max(r.ThisEnd, pHi);
            r.OtherStart = std::min(r.OtherStart, qLo);
            r.OtherEnd = std::max(r.OtherEnd, qHi);
            return;
        }
    }
    Conflicts.push_back({&other, pLo, pHi, qLo, qHi});
}
