// The ground of the opened demo under its roads: every piece of ground that lies under a road's cross-section
// is left out of the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPolygon.h"
#include "tests/demo/DemoSuite.h"

namespace demo_ground {

class DemoGround : public demo_scene::DemoSuite {};

TEST_F(DemoGround, NoFaceUnderARoadIsDrawn) {
    ASSERT_EQ(project->GetRoadCount(), 2);
    for (int32_t r = 1; r <= 2; ++r) {
        const RoadClass& road = *project->GetRoad(r);
        SCOPED_TRACE(road.FriendlyName);
        // Both roads are straight: from the first station to the last.
        const ZvPointType& a = road.models[1].points[1];
        const ZvPointType& b = road.models[size_t(road.ModelCount())].points[1];
        const TPoint2D start{(a.x + road.models[1].points.back().x) / 2,
                             (a.z + road.models[1].points.back().z) / 2};
        const size_t last = size_t(road.ModelCount());
        const TPoint2D end{(b.x + road.models[last].points.back().x) / 2,
                           (b.z + road.models[last].points.back().z) / 2};
        const double length = std::hypot(end.x - start.x, end.y - start.y);
        ASSERT_GT(length, 1000);
        const double ux = (end.x - start.x) / length, uz = (end.y - start.y) / length;
        int under = 0;
        std::string drawn;
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                for (PolygonClass* t = project->terrain->Cell(i, j)->ActiveTriangles(); t; t = t->next)
                    for (int32_t k = 1; k <= t->FaceCount(); ++k) {
                        const FaceClass& f = *t->faces[size_t(k)];
                        const double along = (f.centroid.x - start.x) * ux + (f.centroid.y - start.y) * uz;
                        const double across = -(f.centroid.x - start.x) * uz + (f.centroid.y - start.y) * ux;
                        // The footways end 6 m out.
                        if (along < 1 || along > length - 1 || std::fabs(across) > 5.5) continue;
                        ++under;
                        if (!f.covered)
                            drawn += " (" + std::to_string(f.centroid.x) + ", " +
                                     std::to_string(f.centroid.y) + ")";
                    }
        EXPECT_GT(under, 100);
        EXPECT_EQ(drawn, "") << "ground faces drawn under the road";
    }
}

} // namespace demo_ground
