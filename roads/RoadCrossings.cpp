// Where roads cross in plan: the road's own list leaves out crossings on bridges, in tunnels and of
// roads that merely meet end to end; intersections are made from it.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "platform/Cursors.h"
// The other roads are the project's.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "view/controls/ZvProgressState.h"

namespace road_crossings {

bool InThingOfKind(const RoadThingArrayType& things, int32_t what, double distance) {
    for (size_t i = 1; i < things.size(); ++i)
        if (things[i].what == what && things[i].position < distance &&
            distance < things[i].position + things[i].length)
            return true;
    return false;
}

// Distance of draw point i plus the plan distance from it to the point.
double DistanceAlong(const PathClass& path, int32_t i, const TPoint2D& point) {
    const CurvePointType& p = path.drawpoints[size_t(i)];
    return p.distance + std::hypot(point.x - p.position.x, point.y - p.position.y);
}

bool InBridgeOrTunnel(const RoadClass& road, double distance) {
    return road.IsOnBridgeThingAt(distance) || road.IsInTunnelThingAt(distance);
}

// Restores the cursor however the search ends.
struct BusyCursor {
    BusyCursor() { platform::SetScreenCursor(platform::crHourGlass); }
    ~BusyCursor() { platform::SetScreenCursor(platform::crDefault); }
};

} // namespace road_crossings

bool RoadClass::IsOnBridgeThingAt(double distance) const {
    return road_crossings::InThingOfKind(things, 0, distance);
}

bool RoadClass::IsInTunnelThingAt(double distance) const {
    return road_crossings::InThingOfKind(things, 1, distance);
}

bool RoadClass::IsNearRoadEnd(double distance) const {
    if (drawpoints.size() < 2) return distance < 0.001;
    return distance < 0.001 || distance > drawpoints.back().distance - 0.001;
}

bool RoadClass::SameTurningPoints(const RoadClass& other) const {
    if (other.TurningPointCount() != TurningPointCount()) return false;
    for (int32_t i = 1; i <= TurningPointCount(); ++i)
        if (!SamePoint2D(TurningPoints(i)->position, other.TurningPoints(i)->position)) return false;
    return true;
}

void RoadClass::FindRoadCrossings(IZvProgress* progress, int32_t roadNumber, int32_t roadCount) {
    using namespace road_crossings;
    const auto* project = FindOwner<ProjectClass>();
    std::vector<PathClass*> roads;
    if (project)
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            roads.push_back(project->GetRoad(i));
    PathClass::FindRoadCrossings(roads);
    BusyCursor busy;
    roadCrossings.assign(1, PathCrossingType{});
    const int32_t n = static_cast<int32_t>(drawpoints.size()) - 1;
    for (int32_t j = 2; j <= n; ++j) {
        for (PathClass* path : roads) {
            auto* other = static_cast<RoadClass*>(path);
            if (other == this || SameTurningPoints(*other) || !other->verticalCurve) continue;
            const int32_t m = static_cast<int32_t>(other->drawpoints.size()) - 1;
            for (int32_t i = 2; i <= m; ++i) {
                TPoint2D c;
                if (!SegmentIntersectionPoints2D(
                        drawpoints[size_t(j - 1)].position, drawpoints[size_t(j)].position,
                        other->drawpoints[size_t(i - 1)].position, other->drawpoints[size_t(i)].position, c))
                    continue;
                const double a = DistanceAlong(*this, j - 1, c), b = DistanceAlong(*other, i - 1, c);
                if (InBridgeOrTunnel(*this, a) || InBridgeOrTunnel(*other, b)) continue;
                if (IsNearRoadEnd(a) && other->IsNearRoadEnd(b)) continue;
                roadCrossings.push_back({c, this, a, verticalCurve->ElevationAt(a), other, b,
                                         other->verticalCurve->ElevationAt(b)});
                CheckLastCrossing();
            }
        }
        if (progress && roadCount > 0)
            progress->SetPercent(
                std::trunc((double(j) / n / roadCount + double(roadNumber - 1) / roadCount) * 100));
    }
}

void RoadClass::FindSelfCrossings() {
    using namespace road_crossings;
    BusyCursor busy;
    roadCrossings.erase(std::remove_if(roadCrossings.begin() + 1, roadCrossings.end(),
                                       [this](const PathCrossingType& c) { return c.otherPath == this; }),
                        roadCrossings.end());
    const int32_t n = static_cast<int32_t>(drawpoints.size()) - 1;
    for (int32_t i = 2; i <= n; ++i)
        for (int32_t j = 2; j <= n; ++j) {
            if (std::abs(i - j) <= 2) continue;
            TPoint2D c;
            if (!SegmentIntersectionPoints2D(
                    drawpoints[size_t(i - 1)].position, drawpoints[size_t(i)].position,
                    drawpoints[size_t(j - 1)].position, drawpoints[size_t(j)].position, c))
                continue;
            const double a = DistanceAlong(*this, i - 1, c), b = DistanceAlong(*this, j - 1, c);
            if (InBridgeOrTunnel(*this, a) || InBridgeOrTunnel(*this, b)) continue;
            roadCrossings.push_back(
                {c, this, a, verticalCurve->ElevationAt(a), this, b, verticalCurve->ElevationAt(b)});
            CheckLastCrossing();
        }
    PathClass::FindSelfCrossings();
}

void RoadClass::CheckLastCrossing() {
    DropRepeatedCrossing(roadCrossings);
    PathClass::CheckLastCrossing();
}
