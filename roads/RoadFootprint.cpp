// The road's plan outline as triangles between consecutive stations, for the point-on-road test
// and the plan view. Bridges, covered tunnels and intersection stretches are left out.
#include "foundation/helpers/VertexTree.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"

void RoadClass::BuildFootprint() {
    const int32_t n = ModelCount();
    ZV_ASSERT(n > 1, "Assertion failure");
    footprint.clear();
    VertexTreeClass& tree = GlobalVertexTree();
    for (int32_t i = 2; i <= n; ++i) {
        const RoadModelType& previous = models[size_t(i - 1)];
        const RoadModelType& current = models[size_t(i)];
        const RoadModelFlagsType f = current.flags;
        if ((f & (_rmBridge | _rmIntersection)) || ((f & _rmTunnel) && !(f & _rmTunnelExposed)) ||
            (i == n && (previous.flags & _rmIntersection)))
            continue;
        TPoint2D* p0 = tree.AddPoint(previous.points.front());
        TPoint2D* pl = tree.AddPoint(previous.points.back());
        TPoint2D* c0 = tree.AddPoint(current.points.front());
        TPoint2D* cl = tree.AddPoint(current.points.back());
        footprint.push_back({{p0, cl, c0}});
        footprint.push_back({{p0, pl, cl}});
    }
    BuildFootprintBatches();
}
