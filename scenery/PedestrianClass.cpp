/*
 * Walks the camera along a road. The position is kept as a distance along the road and an offset
 * across it; each update resolves the requested steps against the view direction, holds the result
 * within the road and turns it into a world position for the eye and view point.
 */
#include "scenery/PedestrianClass.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
// The walker reads the current project's roads.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "view/opengl/GLCamera.h"

void PedestrianClass::UpdateCamera(GLCameraClass& camera) {
    ProjectClass* project = CurrentProject;
    if (!project || project->GetRoadCount() == 0) return;
    if (roadNumber < 1 || roadNumber > project->GetRoadCount()) {
        roadNumber = 1;
        placed = true;
    }
    RoadClass& road = *project->GetRoad(roadNumber);
    double d = distance;

    const double left = road.GetEdgeOffset(true, d);
    const double right = road.GetEdgeOffset(false, d);
    if (placed) lateral = project->DrivesOnRight() ? right : left;

    const TPoint2D ahead = VectorSubtract2D(road.PlanPointAtDistance(d + 10), road.PlanPointAtDistance(d));
    const double roadHeading = std::atan2(ahead.y, ahead.x);
    const double lookX = double(camera.ViewPoint.x) - camera.Eye.x;
    const double lookY = double(camera.ViewPoint.y) - camera.Eye.y;
    const double lookZ = double(camera.ViewPoint.z) - camera.Eye.z;
    const double viewHeading = std::atan2(lookZ, lookX);
    // Splits a step between along and across the road: at 0 degrees all of it goes along, at 30
    // degrees a step of 1 adds 0.5 to lateral and about 0.87 to the distance.
    const double e = roadHeading - viewHeading;
    if (forwardStep != 0) {
        lateral += std::sin(e) * forwardStep;
        d += std::cos(e) * forwardStep;
        forwardStep = 0;
    }
    if (sidewaysStep != 0) {
        lateral += std::sin(e + std::numbers::pi / 2) * sidewaysStep;
        sidewaysStep = 0;
    }

    if (lateral > left) lateral = left;
    if (lateral < right) lateral = right;
    const double length = road.GetLength();
    if (d >= length) d = length;
    if (d <= 0) d = 0;
    distance = d;

    const TPoint2D p0 = road.PlanPointAtDistance(d);
    const TPoint2D p1 = road.PlanPointAtDistance(d + 2);
    TPoint2D n = VectorNormalise2D(VectorSubtract2D(p1, p0));
    // A unit vector across the road, so lateral can be applied to it in metres.
    Rotate2D(n, -std::numbers::pi / 2);
    const double elevation = road.verticalCurve ? road.verticalCurve->ElevationAt(d) : 0.0;
    camera.Eye.x = float(p0.x + n.x * lateral);
    camera.Eye.z = float(p0.y + n.y * lateral);
    camera.Eye.y = float(road.GetSurfaceHeight(float(d), lateral) + elevation + eyeHeight);

    const double look = std::sqrt(lookX * lookX + lookY * lookY + lookZ * lookZ);
    // The old view vector is reused at a length of 2, so walking doesn't turn the head. A new
    // placement, or a zero vector that can't be divided by, looks along the road instead.
    if (placed || look == 0) {
        placed = false;
        camera.ViewPoint.x = float(p1.x + n.x * lateral);
        camera.ViewPoint.y = camera.Eye.y;
        camera.ViewPoint.z = float(p1.y + n.y * lateral);
    } else {
        camera.ViewPoint.x = float(camera.Eye.x + 2 * lookX / look);
        camera.ViewPoint.y = float(camera.Eye.y + 2 * lookY / look);
        camera.ViewPoint.z = float(camera.Eye.z + 2 * lookZ / look);
    }
}
