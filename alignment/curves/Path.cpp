/*
 * Keeps a path as a chain of turning points and answers questions about it by distance along its
 * length. Import or editing fills and links the points, and RecalculateAlignment then turns them
 * into draw points and a Length, on which nearest-point and crossing searches depend. Exact
 * positions, directions and curvatures come from the turning point that holds the distance, and
 * heights from a separate vertical curve. Turning points, draw points, crossings, things and
 * footprint batches count from 1 and leave place 0 unused.
 */
#include "alignment/curves/Path.h"

#include <cmath>

#include "alignment/curves/TurningPointTCT.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainHeight.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_ABSTRACT_CLASS(PathClass, CurveBasicsClass)

namespace path_class {

// The result is the count of real entries; callers add one for the unused place 0.
int32_t CheckedSize(ImportVariantClass& value, int64_t bytesEach) {
    return ImportCount(value, PathClass::MaxArraySize, bytesEach);
}

// The number of places includes the unused place 0, so an array of 4 places accepts 1 to 3. A
// missing index list raises the same range error.
int32_t CheckedIndex(const ImportIndexList& indices, size_t places) {
    if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= places) throw ERangeError();
    return indices[0];
}

// Plan points keep the scene's z in their y, so d.y lands in the third component here and the
// height component stays 0.
ZvPointType PlanDirection(const TPoint2D& from, const TPoint2D& to) {
    TPoint2D d = VectorNormalise2D(VectorSubtract2D(to, from));
    return ZvPointType{float(d.x), 0, float(d.y), 1};
}

} // namespace path_class

// Creates place 0 of each array, so that the size minus one is the number of entries from the
// start.
PathClass::PathClass(TObject* owner) : CurveBasicsClass(owner) {
    turningPoints.resize(1);
    drawpoints.resize(1);
    crossings.resize(1);
}

PathClass::~PathClass() = default;

// Index 0 is allowed and gives the empty place 0, which callers can use as no point. Anything
// outside 0 to the count raises a range error.
TurningPointClass* PathClass::TurningPoints(int32_t i) const {
    if (i < 0 || i > TurningPointCount()) throw ERangeError();
    TurningPointClass* p = turningPoints[size_t(i)].get();
    // A file may declare places it never fills, or end the path before linking it.
    ZV_ASSERT(p || i == 0, "turning point missing from its declared place");
    return p;
}

std::unique_ptr<TurningPointClass> PathClass::NewTurningPoint() {
    return std::make_unique<TurningPointTCTClass>(this);
}

// Does nothing if a curve exists, so an imported one is kept. A new one runs from 50 above the
// terrain at the first point to 50 above it at the last. It takes Length as it stands, so the
// alignment must be calculated first, and an empty path raises a range error.
void PathClass::EnsureVerticalCurve() {
    if (verticalCurve) return;
    auto curve = std::make_unique<VerticalCurveClass>(this);
    curve->InitTwoPoints(Length, TerrainHeightAtPoint(TurningPoints(1)->position) + 50,
                         TerrainHeightAtPoint(TurningPoints(TurningPointCount())->position) + 50);
    verticalCurve = std::move(curve);
}

// Rebuilds both directions of the chain from the array order, with null at the two ends. A path
// without turning points is an error here, unlike in Clone.
void PathClass::LinkTurningPoints() {
    int32_t n = TurningPointCount();
    if (n < 1) throw ERangeError();
    for (int32_t i = 1; i <= n; ++i) {
        TurningPointClass* p = TurningPoints(i);
        p->SetPrevious(i > 1 ? TurningPoints(i - 1) : nullptr);
        p->SetNext(i < n ? TurningPoints(i + 1) : nullptr);
    }
}

// Each point is handed the same draw-point list and Length in path order, so the loop must run
// from first to last. A point that throws is marked failed and the rest still get their turn, so
// one bad bend does not stop the whole path. The flag is cleared first, so a point that has become
// valid recovers.
void PathClass::RecalculateAlignment() {
    Length = 0;
    drawpoints.assign(1, CurvePointType{});
    for (int32_t i = 1; i <= TurningPointCount(); ++i) {
        TurningPointClass* p = TurningPoints(i);
        p->failed = false;
        try {
            p->AppendDrawpoints(drawpoints, Length);
        } catch (const std::exception&) {
            p->failed = true;
        }
    }
}

// The end is exclusive: with points ending at 100 and 250, distance 100 belongs to the second.
// Distance 250 or more gives null, which callers treat as past the end.
TurningPointClass* PathClass::HoldingPoint(double d) const {
    for (int32_t i = 1; i <= TurningPointCount(); ++i)
        if (TurningPoints(i)->EndDistance() > d) return TurningPoints(i);
    return nullptr;
}

// Covers distances beyond both ends by extending the first and last tangents, which takes at least
// two turning points. With a walk, the search resumes where the previous call stopped, so a run of
// rising distances passes over the points only once. Without one, each call searches from the
// first point.
TPoint2D PathClass::PlanPosition(double d, PathPlanWalk* walk) const {
    TPoint2D r;
    if (d <= 0) {
        TPoint2D first = TurningPoints(1)->position;
        TPoint2D dir = VectorNormalise2D(VectorSubtract2D(TurningPoints(2)->position, first));
        // Since d is zero or negative, this steps backwards: -10 gives a point 10 before the first
        // turning point. The walk is left as it was.
        return VectorAdd2D(first, VectorScale2D(dir, d));
    }
    TurningPointClass* holding = nullptr;
    if (!walk) {
        holding = HoldingPoint(d);
    } else {
        // The points before the last one found end at or before the last distance asked: at a distance
        // no smaller they hold it no more. Going back, the search starts again from the first.
        if (!(d >= walk->last)) walk->from = 1;
        // A NaN distance also fails the comparison above, and so restarts the search from the
        // first point.
        walk->last = d;
        const int32_t n = TurningPointCount();
        int32_t i = walk->from;
        while (i <= n && !(TurningPoints(i)->EndDistance() > d))
            ++i;
        // May be n + 1 when no point holds d. A later, larger distance then skips the search
        // altogether.
        walk->from = i;
        if (i <= n) holding = TurningPoints(i);
    }
    if (holding) {
        holding->GetPositionAt(r.x, r.y, d);
        return r;
    }
    // The end tangent was stored by an earlier call, so the turning points need not be read again.
    if (walk && walk->tailKnown)
        return VectorAdd2D(walk->tailStart, VectorScale2D(walk->tailDirection, d - walk->tailDistance));
    int32_t n = TurningPointCount();
    TurningPointClass* last = TurningPoints(n);
    TPoint2D dir = VectorNormalise2D(VectorSubtract2D(last->position, TurningPoints(n - 1)->position));
    const double distance = last->DistanceOfPoint();
    // Keeps the search position and adds the tail values, for use by later calls past the end.
    if (walk) *walk = PathPlanWalk{walk->from, walk->last, true, last->position, dir, distance};
    // Only the excess is added: with the last point at 300, a distance of 320 gives a place 20
    // beyond it.
    return VectorAdd2D(last->position, VectorScale2D(dir, d - distance));
}

void PathClass::GetPlanPosition(double& x, double& z, double d) const {
    const TPoint2D r = PlanPosition(d, nullptr);
    x = r.x;
    z = r.y;
}

TPoint2D PathClass::PlanPointAtDistance(double d) const {
    TPoint2D p;
    GetPlanPosition(p.x, p.y, d);
    return p;
}

// The walk remembers a search position and the end tangent, so start a fresh one whenever turning
// points move, are added or removed, or the alignment is recalculated. Distances may go down, at
// the price of a new search.
TPoint2D PathClass::PlanPointAtDistance(double d, PathPlanWalk& walk) const {
    return PlanPosition(d, &walk);
}

// Plan place and height are looked up separately at the same distance. A vertical curve must
// exist, so call EnsureVerticalCurve first where there may be none.
ZvPointType PathClass::PointAtDistance(double d) const {
    ZV_ASSERT(verticalCurve, "path without a vertical curve");
    TPoint2D p = PlanPointAtDistance(d);
    return ZvPointType{float(p.x), float(verticalCurve->ElevationAt(d)), float(p.y), 1};
}

// The direction is in plan only: the height component is 0 whatever the slope of the vertical
// curve. Outside the path it follows the first or last tangent, matching how positions are
// extended there.
ZvPointType PathClass::GetDirectionAt(double d) {
    int32_t n = TurningPointCount();
    if (n < 2) throw ERangeError();
    if (d <= 0) return path_class::PlanDirection(TurningPoints(1)->position, TurningPoints(2)->position);
    if (TurningPointClass* p = HoldingPoint(d)) {
        float x = 0, z = 0;
        p->GetDirectionAt(x, z, d);
        return ZvPointType{x, 0, z, 1};
    }
    return path_class::PlanDirection(TurningPoints(n - 1)->position, TurningPoints(n)->position);
}

// Zero at or before the start and past the end, where the path goes on straight. Elsewhere the
// size k is multiplied by the side sign, so the sign of the result tells which way the path bends.
double PathClass::CurvatureAt(double d) {
    TurningPointClass* p = d <= 0 ? nullptr : HoldingPoint(d);
    if (!p) return 0;
    float k = 0;
    int8_t sideSign = 0;
    p->GetCurvature(k, sideSign, d);
    return double(k) * sideSign;
}

double PathClass::CurvatureRateAt(double d) {
    TurningPointClass* p = d <= 0 ? nullptr : HoldingPoint(d);
    if (!p) return 0;
    float rate = 0;
    p->GetCurvatureRate(rate, d);
    return rate;
}

// Answers the distance along the path of the place nearest to the point, not how far away the
// point is. It first finds the closest draw-point segment, where a tie keeps the earlier one, and
// then estimates the place within it.
double PathClass::NearestDistance(const TPoint2D& point) {
    int32_t count = int32_t(drawpoints.size()) - 1;
    ZV_ASSERT(count >= 2, "NearestDistance needs two draw points");
    int32_t best = 0;
    double bestDistance = 2147483647.0;
    // Stops one short of the count because each step reads draw point i + 1.
    for (int32_t i = 1; i < count; ++i) {
        double dist =
            DistanceToSegment2D(point, drawpoints[size_t(i)].position, drawpoints[size_t(i + 1)].position);
        if (dist < bestDistance) {
            bestDistance = dist;
            best = i;
        }
    }
    ZV_ASSERT(best > 0, "no draw-point segment near the point");
    const CurvePointType& a = drawpoints[size_t(best)];
    const CurvePointType& b = drawpoints[size_t(best + 1)];
    double c = VectorDistance2D(point, a.position), e = VectorDistance2D(point, b.position);
    if (c + e == 0) return a.distance; // a repeated draw point
    // Splits the segment by the distances from the point to its two ends. With ends at 100 and
    // 120, and the point 5 from the first and 15 from the second, the result is 100 + 20 * 5 / 20
    // = 105.
    return a.distance + (b.distance - a.distance) * c / (c + e);
}

double PathClass::VertexDistance(int32_t i) {
    int32_t n = TurningPointCount();
    ZV_ASSERT(i >= 0 && i <= n && n > 1, "vertex index out of range");
    // Index 0 stands for the last vertex.
    if (i == 0) i = n;
    double d = TurningPoints(i)->DistanceOfPoint();
    // The last point must lie at the full Length, which catches a Length that no longer fits the
    // turning points.
    if (i == n) ZV_ASSERT(SameDouble(d, Length), "last vertex distance differs from the length");
    return d;
}

// An index out of range gives the origin instead of an error. The height is that of the terrain at
// the vertex, not of the vertical curve.
ZvPointType PathClass::GetVertex(int32_t i) {
    if (i < 1 || i > TurningPointCount()) return ZvPointType{0, 0, 0, 1};
    TPoint2D p = TurningPoints(i)->position;
    return ZvPointType{float(p.x), float(TerrainHeightAt(p.x, p.y)), float(p.y), 1};
}

// Only x and z are used; the given height is dropped, as a turning point has just a plan position.
void PathClass::SetVertex(int32_t i, const ZvPointType& point) {
    TurningPoints(i)->MoveTo(TPoint2D{point.x, point.z});
}

bool PathClass::GetVertexLocked(int32_t i) {
    return TurningPoints(i)->p_locked;
}

void PathClass::SetVertexLocked(int32_t i, bool locked) {
    TurningPoints(i)->p_locked = locked;
}

// Index 0 yields a null point, which matches no filled place, so nothing is removed, but the
// alignment change is still announced.
void PathClass::DeleteVertex(int32_t i) {
    RemoveTurningPoint(TurningPoints(i));
}

// Removes the point, then repairs the numbers and links of those that remain. The array owns the
// point, so the caller's pointer is dangling after a successful call. A point that is not on this
// path changes nothing here, yet AlignmentChanged still runs.
void PathClass::RemoveTurningPoint(TurningPointClass* point) {
    int32_t n = TurningPointCount();
    int32_t found = 0;
    for (int32_t i = 1; i <= n && !found; ++i)
        if (turningPoints[size_t(i)].get() == point) found = i;
    if (found) {
        turningPoints.erase(turningPoints.begin() + found);
        // After the erase, found is the place of the former successor. Removing 3 of 5 leaves the
        // old 4 and 5 at places 3 and 4, and each number drops by one.
        for (int32_t i = found; i <= n - 1; ++i)
            TurningPoints(i)->p_number -= 1;
        n -= 1;
        if (n > 0) {
            // Tested first because found is then past the new end, and place found no longer
            // exists. In the middle case, the neighbours on both sides of the gap are joined to
            // each other.
            if (found > n) {
                TurningPoints(n)->SetNext(nullptr);
            } else if (found == 1) {
                TurningPoints(1)->SetPrevious(nullptr);
            } else {
                TurningPoints(found - 1)->SetNext(TurningPoints(found));
                TurningPoints(found)->SetPrevious(TurningPoints(found - 1));
            }
        }
    }
    AlignmentChanged();
}

// Valid only when the point lies on the segment that starts at draw point i, because it adds the
// straight distance to that draw point's own distance.
double PathClass::DrawpointDistanceTo(int32_t i, const TPoint2D& point) const {
    return drawpoints[size_t(i)].distance + VectorDistance2D(drawpoints[size_t(i)].position, point);
}

// Tests each segment of this path against each segment of the other roads, and records the place
// with distance and height on both. Null entries, this path itself and roads without a vertical
// curve are skipped. Draw points on both sides must be up to date.
void PathClass::FindRoadCrossings(const std::vector<PathClass*>& roads) {
    ZV_ASSERT(verticalCurve, "path without a vertical curve");
    // Starts the list afresh with its unused place 0. FindSelfCrossings only appends, so it must
    // run after this or its results are lost.
    crossings.assign(1, PathCrossingType{});
    int32_t count = int32_t(drawpoints.size()) - 1;
    // Here i is the end of a segment and i - 1 its start, so counting begins at 2. The loop over j
    // works the same way.
    for (int32_t i = 2; i <= count; ++i)
        for (PathClass* road : roads) {
            if (road == this || !road || !road->verticalCurve) continue;
            int32_t roadCount = int32_t(road->drawpoints.size()) - 1;
            for (int32_t j = 2; j <= roadCount; ++j) {
                TPoint2D point;
                if (!SegmentIntersectionPoints2D(drawpoints[size_t(i - 1)].position,
                                                 drawpoints[size_t(i)].position,
                                                 road->drawpoints[size_t(j - 1)].position,
                                                 road->drawpoints[size_t(j)].position, point))
                    continue;
                double here = DrawpointDistanceTo(i - 1, point),
                       there = road->DrawpointDistanceTo(j - 1, point);
                crossings.push_back({point, this, here, verticalCurve->ElevationAt(here), road, there,
                                     road->verticalCurve->ElevationAt(there)});
                CheckLastCrossing();
            }
        }
}

void PathClass::FindSelfCrossings() {
    ZV_ASSERT(verticalCurve, "path without a vertical curve");
    selfCrossing = false;
    int32_t count = int32_t(drawpoints.size()) - 1;
    for (int32_t i = 2; i <= count; ++i)
        for (int32_t j = 2; j <= count; ++j) {
            // Neighbouring segments share a draw point and would be reported as crossing there.
            // Segments with just one other between them are skipped as well.
            if (std::abs(i - j) <= 2) continue;
            TPoint2D point;
            if (!SegmentIntersectionPoints2D(
                    drawpoints[size_t(i - 1)].position, drawpoints[size_t(i)].position,
                    drawpoints[size_t(j - 1)].position, drawpoints[size_t(j)].position, point))
                continue;
            selfCrossing = true;
            double a = DrawpointDistanceTo(i - 1, point), b = DrawpointDistanceTo(j - 1, point);
            crossings.push_back(
                {point, this, a, verticalCurve->ElevationAt(a), this, b, verticalCurve->ElevationAt(b)});
            // Both orders of a pair are visited: segments 3 and 8 meet again as 8 and 3. The
            // second find is the mirror of the first and is dropped here, so this must follow each
            // push_back.
            CheckLastCrossing();
        }
}

void PathClass::CheckLastCrossing() {
    DropRepeatedCrossing(crossings);
}

// Compares just the newest crossing with the earlier ones, looking for the same place seen from
// the other path. After 40 and 90, an entry of 90.3 and 39.8 with the paths swapped is removed,
// both differences being below 1. A repeat in the same order is not matched.
void DropRepeatedCrossing(PathCrossingArray& crossings) {
    // Place 0 is unused, so a size below 3 means fewer than two crossings and nothing to compare.
    if (crossings.size() < 3) return;
    const PathCrossingType& last = crossings.back();
    for (size_t i = 1; i + 1 < crossings.size(); ++i) {
        const PathCrossingType& c = crossings[i];
        if (c.thisPath == last.otherPath && c.otherPath == last.thisPath &&
            std::fabs(c.thisDistance - last.otherDistance) < 1 &&
            std::fabs(c.otherDistance - last.thisDistance) < 1) {
            crossings.pop_back();
            return;
        }
    }
}

void ComputeBatchBounds(FootprintBatchType& batch) {
    ZV_ASSERT(batch.count > 0, "only call this if count > 0");
    // Extremes start inverted, so the first corner replaces them all. This holds for coordinates
    // within the 32-bit integer range.
    double minX = 2147483647.0, minZ = 2147483647.0, maxX = -2147483647.0, maxZ = -2147483647.0;
    for (int32_t i = 1; i <= batch.count; ++i)
        for (const TPoint2D* v : batch.triangles[size_t(i)]->corners) {
            minX = std::min(minX, v->x), maxX = std::max(maxX, v->x);
            minZ = std::min(minZ, v->y), maxZ = std::max(maxZ, v->y);
        }
    batch.minX = minX, batch.minZ = minZ, batch.maxX = maxX, batch.maxZ = maxZ;
    batch.centreX = (minX + maxX) / 2;
    batch.centreZ = (minZ + maxZ) / 2;
    // Built from the full diagonal of the box: 3 by 4 gives 25 here and a radius of 5. A circle of
    // that size about the centre covers the whole box.
    batch.squaredRadius = (maxX - minX) * (maxX - minX) + (maxZ - minZ) * (maxZ - minZ);
    batch.radius = std::sqrt(batch.squaredRadius);
}

// Batches hold pointers into footprint, not copies, so they must be rebuilt whenever that array
// changes or moves its storage.
void PathClass::BuildFootprintBatches() {
    // Two entries: the unused place 0 and a first, still empty batch.
    footprintBatches.assign(2, FootprintBatchType{});
    for (const PathFootprintTriangle& t : footprint) {
        // A new batch is opened only when another triangle needs it, so a footprint that exactly
        // fills its batches leaves no empty one at the end.
        if (footprintBatches.back().count == FootprintBatchType::Capacity) {
            ComputeBatchBounds(footprintBatches.back());
            footprintBatches.emplace_back();
        }
        // Fetched after the emplace_back above, which may move the batches and would leave an
        // earlier reference dangling.
        FootprintBatchType& batch = footprintBatches.back();
        batch.triangles[size_t(++batch.count)] = &t;
    }
    // The last batch has not had its bounds set by the loop. An empty footprint is left out,
    // because bounds need at least one triangle.
    if (footprintBatches.back().count > 0) ComputeBatchBounds(footprintBatches.back());
}

// Skips whole batches by their box and tests single triangles only in the rest. It sees the
// batches as last built, so BuildFootprintBatches must have run for the current footprint.
bool PathClass::FootprintHolds(const TPoint2D& point) const {
    constexpr double tolerance = TriangleEdgeTolerance;
    for (size_t b = 1; b < footprintBatches.size(); ++b) {
        const FootprintBatchType& batch = footprintBatches[b];
        // The same comparisons as the triangle test's own box, so a point it would take is never ruled out
        // here (a NaN point included).
        if (point.x < batch.minX - tolerance || point.x > batch.maxX + tolerance ||
            point.y < batch.minZ - tolerance || point.y > batch.maxZ + tolerance)
            continue;
        for (int32_t i = 1; i <= batch.count; ++i)
            if (PointInTriangleRecord(point, *batch.triangles[size_t(i)])) return true;
    }
    return false;
}

RoadThingType& PathClass::Thing(const ImportIndexList& indices) {
    return things[size_t(path_class::CheckedIndex(indices, things.size()))];
}

// Thing fields are matched through tables of member pointers, the others by direct comparison.
// Sizes must come before the entries they count, since an index beyond the declared places raises
// a range error. An unknown thing field falls through to the base import like other unmatched
// names.
bool PathClass::ImportField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value) {
    if (name.rfind("thing.", 0) == 0) {
        if (name == "thing.size") {
            // Replaces all earlier entries with defaults, and adds one for the unused place 0.
            things.assign(size_t(path_class::CheckedSize(value, sizeof(RoadThingType))) + 1, RoadThingType{});
            return true;
        }
        // Accepted and ignored, so files that have these angles still load.
        if (name == "thing.rampLeftAngle" || name == "thing.rampRightAngle") return true;
        struct IntKey {
            const char* key;
            int32_t RoadThingType::*field;
        };
        static const IntKey ints[] = {{"thing.what", &RoadThingType::what},
                                      {"thing.sectionIndex", &RoadThingType::sectionIndex},
                                      {"thing.lastTurningPoint", &RoadThingType::lastTurningPoint},
                                      {"thing.mergeInitialShape", &RoadThingType::mergeInitialShape},
                                      {"thing.mergeFinalShape", &RoadThingType::mergeFinalShape},
                                      {"thing.rampExtraSection", &RoadThingType::rampExtraSection}};
        for (const auto& k : ints)
            if (name == k.key) {
                RoadThingType& t = Thing(indices);
                t.*k.field = value.AsInteger();
                // The file place is kept beside these three values, so that it is still known once
                // reading has moved on.
                if (k.field == &RoadThingType::what) t.whatPlace = ImportPlace::Here();
                if (k.field == &RoadThingType::sectionIndex) t.sectionIndexPlace = ImportPlace::Here();
                if (k.field == &RoadThingType::rampExtraSection) t.rampExtraSectionPlace = ImportPlace::Here();
                return true;
            }
        if (name == "thing.position" || name == "thing.length") {
            RoadThingType& t = Thing(indices);
            // Files up to version 6 hold these as whole thousandths, so 12500 becomes 12.5. Later
            // versions are read as ordinary distances.
            double v =
                VersionToInt(ImportFileVersion) <= 6 ? value.AsInteger() / 1000.0 : ImportDistance(value);
            (name == "thing.position" ? t.position : t.length) = v;
            return true;
        }
        struct DoubleKey {
            const char* key;
            double RoadThingType::*field;
            double limit;
        };
        static const DoubleKey doubles[] = {
            {"thing.startAngle", &RoadThingType::startAngle, ImportMaxAngle},
            {"thing.endAngle", &RoadThingType::endAngle, ImportMaxAngle},
            {"thing.distanceToLastTurningPoint", &RoadThingType::distanceToLastTurningPoint,
             ImportMaxDistance},
            {"thing.bendDistance", &RoadThingType::bendDistance, ImportMaxDistance}};
        for (const auto& k : doubles)
            if (name == k.key) {
                // The limit applies in both directions, so negative angles and distances are
                // allowed down to -limit.
                Thing(indices).*k.field = ImportBounded(value, -k.limit, k.limit);
                return true;
            }
        if (name == "thing.locked") {
            Thing(indices).locked = value.AsBoolean();
            return true;
        }
        if (name == "thing.mergeRight") {
            Thing(indices).mergeRight = value.AsBoolean();
            return true;
        }
    }
    if (name == "turningPoint.size") {
        // Unlike things, this resizes: points in places that remain are kept, and added places
        // stay null until a turningPoint field fills them.
        turningPoints.resize(size_t(path_class::CheckedSize(value, sizeof(turningPoints[0]))) + 1);
        turningPointCountPlace = ImportPlace::Here();
        return true;
    }
    if (name == "turningPoint") {
        int32_t i = path_class::CheckedIndex(indices, turningPoints.size());
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // Checked before release, so an object of the wrong class is still owned by the local
        // pointer and is destroyed when the error is thrown.
        if (!ZvAs<TurningPointClass>(object.get())) throw EInvalidCast();
        turningPoints[size_t(i)].reset(static_cast<TurningPointClass*>(object.release()));
        return true;
    }
    if (name == "verticalCurve") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<VerticalCurveClass>(object.get())) throw EInvalidCast();
        verticalCurve.reset(static_cast<VerticalCurveClass*>(object.release()));
        return true;
    }
    // The places the count declares are to be filled by the end.
    if (name == "end") ImportCheckAt(turningPointCountPlace, *this, "turningPoint.size", {}, [&] { LinkTurningPoints(); });
    // The end field also arrives here after the points are linked, so the base import still sees
    // it.
    return CurveBasicsClass::ImportField(name, indices, value);
}

// Copies the vertical curve, turning points and things, with the new path as owner of the cloned
// objects. If the requested class is not a path, the base copy is returned as it is. Crossings and
// footprint are not copied here.
std::unique_ptr<DBObjectClass> PathClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                ClassRef classRef) {
    auto copy = CurveBasicsClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* path = ZvAs<PathClass>(copy.get());
    if (!path) return copy;
    if (verticalCurve) {
        auto vc = verticalCurve->Clone(path, referencesAsIndices, nullptr);
        path->verticalCurve.reset(static_cast<VerticalCurveClass*>(vc.release()));
    }
    // Drops whatever points the copy may already have and keeps place 0, so the loop appends each
    // clone at its original number.
    path->turningPoints.resize(1);
    for (int32_t i = 1; i <= TurningPointCount(); ++i) {
        auto tp = TurningPoints(i)->Clone(path, referencesAsIndices, nullptr);
        path->turningPoints.emplace_back(static_cast<TurningPointClass*>(tp.release()));
    }
    int32_t n = path->TurningPointCount();
    for (int32_t i = 1; i <= n; ++i) {
        // Links must lead to the copy's own points, not to those of the source. An empty path
        // simply skips this loop.
        path->TurningPoints(i)->SetPrevious(i > 1 ? path->TurningPoints(i - 1) : nullptr);
        path->TurningPoints(i)->SetNext(i < n ? path->TurningPoints(i + 1) : nullptr);
    }
    path->things = things;
    // Draw points and Length are calculated from the cloned points, so this comes after they are
    // in place and linked.
    path->RecalculateAlignment();
    return copy;
}

void PathClass::Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t,
                       const ReadonlyCurveSelectableClass* selection) {
    ZV_ASSERT(canvas && mode == 0, "Draw2D called with unsupported arguments");
    ZV_ASSERT(selection, "Draw2D needs a selection");
    // Part kind 1 means a turning point, with the part index as its number. Other selections,
    // including this path as a whole, draw with no point highlighted.
    if (selection->Curve() == this && selection->PartKind() == 1)
        DrawPlan(*canvas, TurningPoints(selection->PartIndex()));
    else
        DrawPlan(*canvas, nullptr);
}

void PathClass::QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode, const TPoint2D& position,
                                          int32_t i) {
    ZV_ASSERT(canvas && mode == 0, "QuickDrawWithNudgedVertex called with unsupported arguments");
    int32_t n = TurningPointCount();
    if (n < 2) return;
    TurningPointClass* nudged = TurningPoints(i);
    // Starts at 2 because n points have n - 1 legs between them. The nudged point and its trial
    // position are passed along, so the stored position stays as it was during the drag.
    for (int32_t k = 2; k <= n; ++k)
        TurningPoints(k)->DrawPlanTangent(*canvas, nudged, position);
}

void PathClass::DrawTangentPolygon(TZvPaintBox& canvas) {
    DrawTurningPointPolygon(canvas, clBlack, false);
}

// Draws straight legs through the turning points, flipped to plan coordinates or raw as the flag
// says. The pen colour is not restored afterwards, and FlightPathClass::DrawPlan relies on that
// for its own line.
void PathClass::DrawTurningPointPolygon(TZvPaintBox& canvas, TColor colour, bool flipToPlan) {
    int32_t n = TurningPointCount();
    if (n < 2) return;
    TCanvas& c = canvas.GetCanvas();
    c.Pen.Color = colour;
    c.Pen.Width = 0;
    std::vector<TPoint2D> points;
    for (int32_t i = 1; i <= n; ++i)
        points.push_back(flipToPlan ? TurningPoints(i)->PlanPosition() : TurningPoints(i)->position);
    canvas.Polyline(points);
}
