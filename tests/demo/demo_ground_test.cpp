// The ground of the opened demo under its roads: every piece of ground that lies under a road's cross-section
// is left out of the drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "project/ViewerSwitches.h"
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

// Straight down on the east road, 10 m above it: across the carriageway the asphalt is split by the
// centre line, where the two carriageways' edge lines meet.
TEST_F(DemoGround, TheRoadLinesShow) {
    ProjectSnapshotOptions options;
    options.width = 320;
    options.height = 240;
    options.eye = ZvPointType{1000, 110, 1275.01f, 1};
    options.at = ZvPointType{1000, 100, 1275, 1};
    TBitmap picture;
    // Drawn with the switches the viewer starts with.
    const auto saved = DisplaySwitches;
    SetViewerStartSwitches();
    RenderProjectSnapshot(*project, options, picture);
    DisplaySwitches = saved;
    auto channels = [&](int y) {
        const uint32_t p = picture.Pixel(160, y);
        return std::array<int, 3>{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    };
    auto asphalt = [&](int y) {
        const auto c = channels(y);
        return std::max({c[0], c[1], c[2]}) < 140 && std::max({c[0], c[1], c[2]}) > 40;
    };
    auto bright = [&](int y) {
        const auto c = channels(y);
        return std::min({c[0], c[1], c[2]}) > 200;
    };
    int first = -1, last = -1;
    for (int y = 0; y < 240; ++y)
        if (asphalt(y)) {
            if (first < 0) first = y;
            last = y;
        }
    ASSERT_GT(last - first, 100) << "the carriageways fill the middle of the picture";
    int line = 0;
    for (int y = first; y <= last; ++y)
        line += bright(y);
    EXPECT_GE(line, 2) << "no line between rows " << first << " and " << last;
}

} // namespace demo_ground
