// Objects that stand on a road (signs, road models, road trees) placed from the finished road.
#include <cmath>
#include <exception>
#include <string>

#include "alignment/curves/VerticalCurve.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryObjects.h"

namespace project_placement {

// The road's plan point at a distance and its direction over the next 10 m.
struct RoadFrame {
    TPoint2D point;
    TPoint2D dir;
    // Lateral values are counted along this vector, and the left edge has the larger one, so it
    // points from the road line towards the left.
    TPoint2D perp;
};

// The direction is the chord to the point 10 m further on, not the tangent, so on a bend it cuts
// slightly across the curve.
RoadFrame FrameAt(const RoadClass& road, double d) {
    RoadFrame f;
    f.point = road.PlanPointAtDistance(d);
    f.dir = VectorNormalise2D(VectorSubtract2D(road.PlanPointAtDistance(d + 10), f.point));
    f.perp = Rotate2DValue(f.dir, -M_PI / 2);
    return f;
}

// The frame must have been taken at object.Distance, because elevation and surface height are
// looked up there again. The two offsets are independent: lateral moves the object sideways,
// heightOffset picks the point across the road whose surface height it takes.
void SetPosition(ObjectInstanceClass& object, const RoadClass& road, const RoadFrame& f, double lateral,
                 double heightOffset) {
    const double d = object.Distance;
    const double elevation = road.verticalCurve ? road.verticalCurve->ElevationAt(d) : 0.0;
    // Plan y becomes world z, since world y is the height.
    object.Position = ZvPointType{float(f.point.x + f.perp.x * lateral),
                                  float(elevation + road.GetSurfaceHeight(float(d), heightOffset)),
                                  float(f.point.y + f.perp.y * lateral), 1};
}

// An arc cosine covers only half a turn, so the sign of dir.y picks the half: (0, 1) and (0, -1)
// both give a quarter turn, and the first is then negated. The bounds are refreshed here, so the
// position has to be set before this call.
void SetHeading(ObjectInstanceClass& object, const RoadFrame& f) {
    object.SetAngle(FastArcCos(f.dir.x));
    if (f.dir.y > 0) object.SetAngle(-object.Angle);
    object.UpdateBounds();
}

// Side 0 stands off the left edge, 1 off the right edge, the offset counted outward from the edge (the
// left edge's lateral value is the larger); any other side keeps its position.
void PlaceBeside(ObjectInstanceClass& object, const RoadClass& road, int32_t side, double offset) {
    const RoadFrame f = FrameAt(road, object.Distance);
    if (side == 0 || side == 1) {
        // With edges at 6 and -6 and an offset of 2, side 0 stands at 8 and side 1 at -8.
        const double lateral = side == 0 ? road.GetEdgeOffset(true, object.Distance) + offset
                                         : road.GetEdgeOffset(false, object.Distance) - offset;
        SetPosition(object, road, f, lateral, lateral);
    }
    SetHeading(object, f);
}

// Placement decides where the sign stands, where the surface height is sampled and how far the
// sign reaches to either side. LeftX and RightX are measured from the sign's own position, so they
// depend on the lateral value chosen with them.
void PlaceSign(SignInstanceClass& sign, RoadClass& road) {
    const double d = sign.Distance;
    const RoadFrame f = FrameAt(road, d);
    double lateral = 0, height = 0, leftX = 0, rightX = 0;
    switch (sign.Placement) {
    case 1:
    // Lateral stays 0, so the sign stands on the road line and the carriageway edges serve
    // directly as its extents.
    case 4: {
        double e[4], leftLanes, rightLanes;
        road.GetCarriagewayEdgesAt(false, d, e[0], e[1], e[2], e[3], leftLanes, rightLanes);
        const bool first = sign.Placement == 1;
        height = first ? e[0] : e[3];
        leftX = first ? e[0] : e[2];
        rightX = first ? e[1] : e[3];
        // Without a carriageway at that distance there is nothing to span.
        if (!std::isfinite(height) || !std::isfinite(leftX) || !std::isfinite(rightX)) {
            DebugLog("Sign " + std::to_string(sign.Index) + " spans no carriageway; it keeps its place");
            SetHeading(sign, f);
            return;
        }
        break;
    }
    case 2:
        // The sign stands on the left edge and reaches back to the road line: an edge at 6 gives
        // lateral 6, LeftX 0 and RightX 6. Case 5 mirrors this from the right edge.
        lateral = height = rightX = road.GetEdgeOffset(true, d);
        break;
    case 5:
        lateral = height = leftX = road.GetEdgeOffset(false, d);
        break;
    case 6: {
        // This spans the full width from the left edge: edges at 6 and -5 give RightX 11. Case 7
        // does the same from the right edge, with LeftX -11.
        const double a = road.GetEdgeOffset(true, d), b = road.GetEdgeOffset(false, d);
        lateral = height = a;
        rightX = a - b;
        break;
    }
    case 7: {
        const double a = road.GetEdgeOffset(false, d), b = road.GetEdgeOffset(true, d);
        lateral = height = a;
        leftX = a - b;
        break;
    }
    case 0:
        lateral = road.GetEdgeOffset(true, d);
        // The board is centred on the edge, but the height is sampled Offset inside it: edge 6 and
        // offset 1 sample at 5.
        height = lateral - sign.Offset;
        leftX = -sign.BoardWidth / 2;
        rightX = sign.BoardWidth / 2;
        break;
    default:
        lateral = road.GetEdgeOffset(false, d);
        height = lateral + sign.Offset;
        leftX = -sign.BoardWidth / 2;
        rightX = sign.BoardWidth / 2;
        break;
    }
    SetPosition(sign, road, f, lateral, height);
    sign.LeftX = leftX;
    sign.RightX = rightX;
    SetHeading(sign, f);
}

// The project's road that the object stands on, or nullptr.
RoadClass* ProjectRoadOf(const ProjectClass& project, const ObjectInstanceClass& object) {
    if (object.GetAttachmentKind() != akRoad) return nullptr;
    RoadClass* road = object.GetRoad();
    // The object's road is only compared, not dereferenced, until it is found among the project's
    // own roads.
    for (int32_t j = 1; j <= project.GetRoadCount(); ++j)
        if (project.GetRoad(j) == road) return road;
    return nullptr;
}

template <class Instance, class Place>
void PlaceAll(const ProjectClass& project, const DBObjectArray& objects, const char* kind, Place place) {
    for (size_t i = 1; i < objects.size(); ++i) {
        auto* object = ZvAs<Instance>(objects[i]);
        if (!object) continue;
        RoadClass* road = ProjectRoadOf(project, *object);
        if (!road) continue;
        // An exception skips just this object, which keeps whatever was already set, and the loop
        // goes on with the next one.
        try {
            place(*object, *road);
        } catch (const std::exception& e) {
            DebugLog(std::string(kind) + " " + std::to_string(i) +
                     " could not be placed on its road: " + e.what());
        }
    }
}

} // namespace project_placement

using namespace project_placement;

void ProjectClass::PlaceSignInstances() {
    PlaceAll<SignInstanceClass>(*this, SignInstances, "Sign", PlaceSign);
}

// The models are placed first because the bounds of the lines, refreshed afterwards, depend on
// where the poles stand.
void ProjectClass::PlaceRoadModelInstances() {
    PlaceAll<RoadModelInstanceClass>(*this, RoadModelInstances, "Road model",
                                     [](RoadModelInstanceClass& model, RoadClass& road) {
                                         PlaceBeside(model, road, model.placement, model.offset);
                                     });
    // The lines hung on road models were bounded when the scene was read, before their poles stood
    // anywhere: culled by those bounds they would never be drawn.
    for (DBObjectClass* object : powerLines)
        if (auto* line = ZvAs<PowerLineClass>(object)) line->UpdateBounds();
}

void ProjectClass::PlaceRoadTreeInstances() {
    PlaceAll<RoadTreeInstanceClass>(*this, RoadTreeInstances, "Road tree",
                                    [](RoadTreeInstanceClass& tree, RoadClass& road) {
                                        PlaceBeside(tree, road, tree.Placement, tree.Offset);
                                    });
}
