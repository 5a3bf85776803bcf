#include "traffic/RoadObstructionClass.h"

#include <cmath>

#include "project/ProjectClass.h" // the view set the user chose

ZV_DEFINE_CLASS(RoadObstructionClass, DBObjectClass)

RoadObstructionClass::RoadObstructionClass(TObject* owner) : DBObjectClass(owner) {}

std::unique_ptr<DBObjectClass> RoadObstructionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                           ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* obstruction = ZvAs<RoadObstructionClass>(copy.get())) {
        obstruction->StartObstruction = StartObstruction;
        obstruction->EndObstruction = EndObstruction;
        obstruction->LeadIn = LeadIn;
        obstruction->LeadOut = LeadOut;
    }
    return copy;
}

ZV_DEFINE_ABSTRACT_CLASS(RoadObstructionListClass, ObjectListClass)

RoadObstructionListClass::RoadObstructionListClass() : ObjectListClass(true) {
    ItemClass = &RoadObstructionClass::Class;
}

RoadObstructionClass* RoadObstructionListClass::GetItem(int32_t index) const {
    return static_cast<RoadObstructionClass*>(ObjectListClass::GetItem(index));
}

namespace {
bool SameEdgePoint(const ZvPointType& p, const ZvPointType& q) {
    return p.x == q.x && p.y == q.y && p.z == q.z;
}
} // namespace

void RoadObstructionClass::AddCoveredQuad(const QuadType& quad, const ZvPointType& a, const ZvPointType& b,
                                          TextureClass* texture, const float (&texA)[2],
                                          const float (&texB)[2]) {
    for (size_t i = 1; i < coveredEdges.size(); ++i) {
        const CoveredEdgeType& e = coveredEdges[i];
        if (e.lane == quad.lane && e.leftCarriageway == quad.leftCarriageway && SameEdgePoint(e.a, a) &&
            SameEdgePoint(e.b, b) && e.texture == texture)
            return;
    }
    CoveredEdgeType e;
    e.lane = quad.lane;
    e.leftCarriageway = quad.leftCarriageway;
    e.a = a;
    e.b = b;
    e.texA[0] = texA[0];
    e.texA[1] = texA[1];
    e.texB[0] = texB[0];
    e.texB[1] = texB[1];
    e.texture = texture;
    coveredEdges.push_back(e);
}

bool RoadObstructionClass::HasBlockedLeftLanes() const {
    for (int32_t lane = 1; lane <= 12; ++lane)
        if (blockedLanes.left[size_t(lane + 12)]) return true;
    return false;
}

bool RoadObstructionClass::HasBlockedRightLanes() const {
    for (int32_t lane = 1; lane <= 12; ++lane)
        if (blockedLanes.right[size_t(lane + 12)]) return true;
    return false;
}

bool RoadObstructionClass::IsLaneBlocked(bool left, int32_t lane) const {
    if (lane < -12 || lane > 12) return false;
    return (left ? blockedLanes.left : blockedLanes.right)[size_t(lane + 12)];
}

bool RoadObstructionClass::IsDisplayedInCurrentView() const {
    return CurrentViewSet <= 0 || CurrentViewSet > 19 || IsDisplayedIn(CurrentViewSet);
}
