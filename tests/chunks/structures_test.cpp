// Bridges, tunnels, portals, berms and the faces that close a swept road, checked numerically.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChunkTestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvVector.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/Texture.h"

namespace {

using namespace chunk_test;

// Area of the outline seen along its own normal, or 0 when it is not a simple polygon: two edges
// that are not neighbours meet, or an edge folds back over the one before it.
double SimpleOutlineArea(const GLPointArray& outline) {
    std::vector<ZvPointType> p;
    auto same = [](const ZvPointType& a, const ZvPointType& b) {
        return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4 && std::fabs(a.z - b.z) < 1e-4;
    };
    for (const ZvPointType& q : outline)
        if (p.empty() || !same(p.back(), q)) p.push_back(q);
    while (p.size() > 1 && same(p.front(), p.back()))
        p.pop_back();
    const size_t n = p.size();
    if (n < 3) return 0;
    double nx = 0, ny = 0, nz = 0;
    for (size_t i = 0; i < n; ++i) {
        const ZvPointType &a = p[i], &b = p[(i + 1) % n];
        nx += (double(a.y) - b.y) * (double(a.z) + b.z);
        ny += (double(a.z) - b.z) * (double(a.x) + b.x);
        nz += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    const double area = 0.5 * std::sqrt(nx * nx + ny * ny + nz * nz);
    // Seen along the axis nearest the normal.
    std::vector<std::pair<double, double>> q(n);
    for (size_t i = 0; i < n; ++i) {
        if (std::fabs(nx) >= std::fabs(ny) && std::fabs(nx) >= std::fabs(nz))
            q[i] = {p[i].y, p[i].z};
        else if (std::fabs(ny) >= std::fabs(nz))
            q[i] = {p[i].z, p[i].x};
        else
            q[i] = {p[i].x, p[i].y};
    }
    auto cross = [](std::pair<double, double> o, std::pair<double, double> a, std::pair<double, double> b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    auto onSegment = [&](std::pair<double, double> a, std::pair<double, double> b,
                         std::pair<double, double> c) {
        return std::fabs(cross(a, b, c)) < 1e-9 && std::min(a.first, b.first) - 1e-9 <= c.first &&
               c.first <= std::max(a.first, b.first) + 1e-9 &&
               std::min(a.second, b.second) - 1e-9 <= c.second &&
               c.second <= std::max(a.second, b.second) + 1e-9;
    };
    auto meet = [&](size_t i, size_t j) {
        const auto &a = q[i], &b = q[(i + 1) % n], &c = q[j], &d = q[(j + 1) % n];
        const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
        if (((d1 > 1e-9 && d2 < -1e-9) || (d1 < -1e-9 && d2 > 1e-9)) &&
            ((d3 > 1e-9 && d4 < -1e-9) || (d3 < -1e-9 && d4 > 1e-9)))
            return true;
        return onSegment(c, d, a) || onSegment(c, d, b) || onSegment(a, b, c) || onSegment(a, b, d);
    };
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            if (j == i + 1 || (i == 0 && j == n - 1)) {
                // Neighbours share a corner; they must not run back along each other.
                const auto &a = q[i], &b = q[(i + 1) % n], &c = q[(i + 2) % n];
                if (j == i + 1 && std::fabs(cross(a, b, c)) < 1e-9 &&
                    (b.first - a.first) * (c.first - b.first) +
                            (b.second - a.second) * (c.second - b.second) <
                        0)
                    return 0;
                continue;
            }
            if (meet(i, j)) return 0;
        }
    return area;
}

TEST(OutlineCheck, TellsSimpleOutlinesFromCrossedOnes) {
    const ZvPointType a{0, 0, 0, 1}, b{1, 0, 0, 1}, c{1, 1, 0, 1}, d{0, 1, 0, 1};
    EXPECT_NEAR(SimpleOutlineArea({a, b, c, d}), 1, 1e-9);
    EXPECT_EQ(SimpleOutlineArea({a, c, b, d}), 0) << "bow tie";
    EXPECT_EQ(SimpleOutlineArea({a, b, a}), 0);
    EXPECT_NEAR(SimpleOutlineArea({a, b, ZvPointType{2, 0, 0, 1}, c}), 1, 1e-9) << "a straight corner";
    EXPECT_EQ(SimpleOutlineArea({a, ZvPointType{2, 0, 0, 1}, b, c}), 0) << "folds back";
}

std::vector<const TessellateType*> AllPolygons(const RoadClass& road) {
    std::vector<const TessellateType*> all;
    for (int32_t c = 1; c <= road.ChunkCount(); ++c)
        for (size_t i = 1; i < road.chunks[size_t(c)]->polygons.size(); ++i)
            all.push_back(&road.chunks[size_t(c)]->polygons[i]);
    return all;
}

// 101 x 101 vertices 10 m apart.
std::string Ground(const std::function<double(double, double)>& height) {
    return TerrainText(101, 101, 10, 10, height);
}

// A dual carriageway 10 m wide with 45 degree slopes, a box girder 2 m deep under it and a tunnel
// arch 6 m high over it.
SectionSpec StructureSection(const std::string& name = "structures", double half = 5) {
    SectionSpec s = DualCarriageway(2, half / 2, name);
    s.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n"
              "    bridgePoints.size = 4\n"
              "    bridgePoints.point[1][1] = -5\n    bridgePoints.point[2][1] = -5\n"
              "    bridgePoints.point[2][2] = -2\n    bridgePoints.point[3][1] = 5\n"
              "    bridgePoints.point[3][2] = -2\n    bridgePoints.point[4][1] = 5\n"
              "    tunnelPoints.size = 3\n    tunnelPoints.point[1][1] = -6\n"
              "    tunnelPoints.point[2][1] = 0\n    tunnelPoints.point[2][2] = 6\n"
              "    tunnelPoints.point[3][1] = 6\n";
    return s;
}

constexpr uint32_t kBanking = 0x00FFFF, kCutting = 0x0000FF, kRightCutting = 0x00FF00;

class Structures : public ChunkTest {
protected:
    // A road along x at z = 500 from x = 200 to x = 800 with the things given, its chunks swept with
    // the slope colours above.
    RoadClass& BuildRoad(const std::string& ground, std::vector<ThingSpec> things, double height = 101,
                         std::vector<SectionSpec> sections = {StructureSection()}) {
        RoadSpec road = Straight(200, 500, 800, 500);
        road.startHeight = height;
        road.things = std::move(things);
        Generate(SceneSpec{sections, {road}, ground});
        for (int32_t i = 1; i < int32_t(project->sectionList.size()); ++i) {
            if (!project->Sections(i)) continue;
            SectionClass& s = *project->Sections(i);
            s.leftBankingColour = int32_t(kBanking);
            s.leftCuttingColour = int32_t(kCutting);
            s.rightCuttingColour = int32_t(kRightCutting);
        }
        Road().BuildChunks();
        return Road();
    }
    static std::vector<const TessellateType*> Coloured(const RoadClass& road, uint32_t colour) {
        std::vector<const TessellateType*> found;
        for (const TessellateType* p : AllPolygons(road))
            if (p->colour == colour) found.push_back(p);
        return found;
    }
    static int32_t FirstWith(const RoadClass& road, RoadModelFlagsType flags) {
        for (int32_t i = 1; i <= road.ModelCount(); ++i)
            if ((road.models[size_t(i)].flags & flags) == flags) return i;
        return 0;
    }
};

// A valley from x = 400 to 600, 30 m deep at x = 500, under a road 1 m above the plain.
double Valley(double x, double) {
    return 100 - std::max(0.0, 30 - 0.3 * std::fabs(x - 500));
}

TEST_F(Structures, BridgeOverAValleyHasItsLiningBelowTheDeckAndAbutmentsOnTheGround) {
    RoadClass& road = BuildRoad(Ground(Valley), {ThingSpec{}, ThingSpec{0, 220, 160, 0, ""}});
    int32_t spans = 0;
    for (int32_t i = 1; i < road.ModelCount(); ++i) {
        const RoadModelType &a = road.models[size_t(i)], &b = road.models[size_t(i + 1)];
        if (a.flags & _rmBridge) ++spans;
        (void)b;
    }
    ASSERT_GT(spans, 5);
    // The girder's two sides and its soffit per span, all at or below the deck at 101 m.
    int sides = 0, soffit = 0;
    for (const QuadType* q : AllQuads(road)) {
        const float top = std::max({q->corner1.y, q->corner2.y, q->corner3.y, q->corner4.y});
        const float low = std::min({q->corner1.y, q->corner2.y, q->corner3.y, q->corner4.y});
        if (!(road.models[size_t(q->modelIndex)].flags & _rmBridge) || low > 100.5f) continue;
        EXPECT_LE(top, 101.001f);
        if (std::fabs(top - 99) < 1e-3) {
            ++soffit;
            // The span between the two records where the bridge ends has no length of its own.
            if (q->corner1.x != q->corner4.x) {
                EXPECT_LT(q->startNormal.y, -0.99) << "the soffit faces down";
            }
            // Its texture runs along the span a repeat for every 10 m, the girder's width.
            EXPECT_NEAR(std::fabs(q->texCoord4[1] - q->texCoord1[1]),
                        std::fabs(q->corner4.x - q->corner1.x) / 10, 1e-4);
        } else {
            ++sides;
        }
    }
    EXPECT_EQ(soffit, spans);
    EXPECT_EQ(sides, 2 * spans);
    // The embankment faces at both ends of the bridge stand on the ground.
    const std::vector<const TessellateType*> faces = Coloured(road, kBanking);
    ASSERT_GE(faces.size(), 2u);
    int onGround = 0;
    for (const TessellateType* f : faces) {
        EXPECT_GT(SimpleOutlineArea(f->points), 1);
        for (const ZvPointType& p : f->points)
            if (p.y < 100.99f) {
                EXPECT_NEAR(p.y, TerrainHeightAt(p.x, p.z), 0.01) << p.x << " " << p.z;
                ++onGround;
            }
    }
    EXPECT_GE(onGround, 4);
    // The ends of the deck are closed in the girder's colour, over its depth.
    int caps = 0;
    for (const TessellateType* p : AllPolygons(road))
        if (p->points.size() == 3 + 3 && std::fabs(p->points.back().y - 99) < 1e-3) {
            ++caps;
            EXPECT_GT(SimpleOutlineArea(p->points), 19);
            EXPECT_GT(std::fabs(p->normal.x), 0.99) << "across the road";
        }
    EXPECT_GE(caps, 1);
}

TEST_F(Structures, LiningTextureRestartsWithANewSection) {
    SectionSpec second = StructureSection("second");
    RoadClass& road =
        BuildRoad(Ground(Valley), {ThingSpec{}, ThingSpec{0, 220, 160, 0, ""}, ThingSpec{2, 300, 0, 2, ""}},
                  101, {StructureSection(), second});
    const int32_t change = FirstWith(road, _rmSectionStart | _rmBridge);
    ASSERT_GT(change, 0);
    // The soffit's t at the start of each span: continuing along the chunk, from 0 where the section changes.
    int soffits = 0;
    for (const QuadType* q : AllQuads(road))
        if (q->modelIndex == change && std::fabs(q->corner1.y - 99) < 1e-3 &&
            std::fabs(q->corner2.y - 99) < 1e-3) {
            ++soffits;
            EXPECT_FLOAT_EQ(std::fabs(q->texCoord1[1]), 0);
        }
    EXPECT_EQ(soffits, 1);
}

// A ridge along z whose top at x = 500 stands 20 m above the road; the tunnel runs from x = 400 to 600.
double Ridge(double x, double) {
    return 100 + std::max(0.0, 20 - 0.2 * std::fabs(x - 500));
}

TEST_F(Structures, TunnelPortalsCloseTheOpeningUpToTheGround) {
    RoadClass& road = BuildRoad(Ground(Ridge), {ThingSpec{}, ThingSpec{1, 200, 200, 0, ""}}, 100);
    const int32_t covers = FirstWith(road, _rmTunnelCovers), uncovers = FirstWith(road, _rmTunnelUncovers);
    ASSERT_GT(covers, 0);
    ASSERT_GT(uncovers, covers);
    // Portals start round the arch; the open slopes beside the tunnel's ends share their look.
    std::vector<const TessellateType*> portals;
    for (const TessellateType* p : Coloured(road, kCutting))
        if (p->points.size() >= 2 && std::fabs(p->points[1].y - 106) < 1e-3 &&
            std::fabs(p->points[1].z - 500) < 1e-3)
            portals.push_back(p);
    ASSERT_EQ(portals.size(), 2u);
    for (const TessellateType* portal : portals) {
        const GLPointArray& o = portal->points;

        ASSERT_GE(o.size(), 4u);
        // Round the arch (its last point left out), then back along the ground.
        EXPECT_FLOAT_EQ(o[0].y, 100);
        EXPECT_FLOAT_EQ(o[1].y, 106);
        EXPECT_GT(SimpleOutlineArea(o), 10);
        for (size_t k = 2; k < o.size(); ++k)
            EXPECT_NEAR(o[k].y, TerrainHeightAt(o[k].x, o[k].z), 0.01) << k;
        // Between the points along the ground the outline follows the ground: no gap under the hill.
        for (size_t k = 2; k + 1 < o.size(); ++k)
            for (int s = 1; s < 10; ++s) {
                const double f = s / 10.0;
                const double x = o[k].x + (o[k + 1].x - o[k].x) * f, z = o[k].z + (o[k + 1].z - o[k].z) * f;
                EXPECT_NEAR(o[k].y + (o[k + 1].y - o[k].y) * f, TerrainHeightAt(x, z), 0.01);
            }
        EXPECT_NEAR(portal->textureOrigin.y, 100, 1e-3);
    }
    // Both have tunnel records after them: the exposed stretches beyond the portals.
    EXPECT_TRUE(portals[0]->textureForward);
    EXPECT_TRUE(portals[1]->textureForward);
}

TEST_F(Structures, TunnelEndingUnderCoverGetsAPortalFacingTheCutting) {
    RoadClass& road = BuildRoad(Ground(Ridge), {ThingSpec{}, ThingSpec{1, 200, 100, 0, ""}}, 100);
    std::vector<const TessellateType*> portals;
    for (const TessellateType* p : Coloured(road, kCutting))
        if (p->points.size() >= 2 && std::fabs(p->points[1].y - 106) < 1e-3) portals.push_back(p);
    ASSERT_EQ(portals.size(), 2u);
    const TessellateType* out = portals[0]->points[0].x > portals[1]->points[0].x ? portals[0] : portals[1];
    EXPECT_NEAR(out->points[0].x, 500, 0.2) << "at the tunnel's last record";
    EXPECT_FALSE(out->textureForward) << "facing the open road";
    EXPECT_GT(SimpleOutlineArea(out->points), 60) << "14 m of hill over the arch";
    for (size_t k = 2; k < out->points.size(); ++k)
        EXPECT_NEAR(out->points[k].y, TerrainHeightAt(out->points[k].x, out->points[k].z), 0.01) << k;
}

TEST_F(Structures, TunnelLiningCoversOnlyTheCoveredStretchAndItsTwoEndSpans) {
    RoadClass& road = BuildRoad(Ground(Ridge), {ThingSpec{}, ThingSpec{1, 200, 200, 0, ""}}, 100);
    const int32_t covers = FirstWith(road, _rmTunnelCovers), uncovers = FirstWith(road, _rmTunnelUncovers);
    std::vector<int> lined(size_t(road.ModelCount()) + 1, 0);
    for (const QuadType* q : AllQuads(road))
        if (!q->reachesGround &&
            std::max({q->corner1.y, q->corner2.y, q->corner3.y, q->corner4.y}) > 105.99f &&
            std::fabs(q->corner1.z - 500) <= 6.001f && std::fabs(q->corner1.y - 106) < 6.001f)
            ++lined[size_t(q->modelIndex)];
    for (int32_t i = 1; i < road.ModelCount(); ++i) {
        const bool inside = i >= covers && i < uncovers &&
                            road.models[size_t(i)].distance != road.models[size_t(i + 1)].distance;
        EXPECT_EQ(lined[size_t(i)], inside ? 2 : 0) << i;
    }
}

TEST_F(Structures, SectionStepInACuttingIsClosed) {
    // Ground 5 m above the road: the whole road lies in a cutting; the road widens from 10 m to 14 m.
    RoadClass& road =
        BuildRoad(Ground([](double, double) { return 105; }), {ThingSpec{}, ThingSpec{2, 300, 0, 2, ""}}, 100,
                  {StructureSection(), StructureSection("wide", 7)});
    const std::vector<const TessellateType*> left = Coloured(road, kCutting);
    const std::vector<const TessellateType*> right = Coloured(road, kRightCutting);

    // The step faces, one a side, closing the strips between the narrow and the wide slope feet.
    ASSERT_EQ(right.size(), 1u);
    std::vector<const TessellateType*> steps = right, cuttings;
    for (const TessellateType* p : left)
        (p->points.size() == 4 ? steps : cuttings).push_back(p);
    ASSERT_EQ(steps.size(), 2u);
    for (const TessellateType* p : steps) {
        EXPECT_GT(SimpleOutlineArea(p->points), 1);
        for (const ZvPointType& q : p->points)
            EXPECT_FLOAT_EQ(q.x, 500) << "between the two records where the section changes";
    }
    EXPECT_FLOAT_EQ(steps[1]->points[0].z, 488) << "the wide profile's left foot";
    EXPECT_FLOAT_EQ(steps[1]->points[3].z, 490) << "the narrow profile's left foot";
    // A cutting face across each of the two profiles: from the lowest profile height up the left slope,
    // across the road and down from the right slope's foot.
    ASSERT_EQ(cuttings.size(), 2u);
    for (const TessellateType* p : cuttings) {
        ASSERT_EQ(p->points.size(), 7u);
        EXPECT_FLOAT_EQ(p->points.front().y, 100);
        EXPECT_FLOAT_EQ(p->points[1].y, 105);
        EXPECT_FLOAT_EQ(p->points.back().y, 100);
        EXPECT_FLOAT_EQ(p->points.back().z, p->points[5].z);
        EXPECT_GT(p->normal.x, 0.99) << "turned round: the road lies in a cutting";
    }
}

TEST_F(Structures, SkewedBridgeEndGetsASlopeFaceAndAWallOnItsSide) {
    RoadClass& road =
        BuildRoad(Ground(Valley),
                  {ThingSpec{},
                   ThingSpec{0, 220, 160, 0, "    thing.startAngle[i] = -20\n    thing.endAngle[i] = 25\n"}});
    // The zone at the start runs out on the left; the one at the end begins on the left too.
    const int32_t done = FirstWith(road, _rmSkewStartDone), begins = FirstWith(road, _rmSkewEndBegins),
                  end = FirstWith(road, _rmBridgeEnd), start = FirstWith(road, _rmSkewedBridgeStart);
    ASSERT_TRUE(done && begins && end && start);
    std::vector<const QuadType*> walls;
    for (const QuadType* q : AllQuads(road))
        if (q->colour == kBanking && q->reachesGround && q->startNormal.x == q->endNormal.x &&
            q->corner2.y < 101.001f &&
            std::fabs(q->corner4.y - TerrainHeightAt(q->corner4.x, q->corner4.z)) < 0.01 &&
            (q->modelIndex == done || q->modelIndex == end))
            walls.push_back(q);
    ASSERT_EQ(walls.size(), 2u) << "one wall where the start zone ends, one at the bridge end";
    for (const QuadType* w : walls) {
        // Top from the road's left edge at the zone's start to the current record, bottom on the ground.
        EXPECT_FLOAT_EQ(w->corner1.z, 495);
        EXPECT_FLOAT_EQ(w->corner2.z, 495);
        EXPECT_NEAR(w->corner3.y, TerrainHeightAt(w->corner3.x, w->corner3.z), 0.01);
        EXPECT_GT(SimpleOutlineArea({w->corner1, w->corner2, w->corner3, w->corner4}), 0.5);
    }
    EXPECT_NEAR(walls[0]->corner2.x, 200 + road.models[size_t(start)].distance, 1e-3);
    // Slope end faces at the two zone records, each a triangle from the ground under the edge.
    int slopeFaces = 0;
    for (const TessellateType* p : Coloured(road, kBanking))
        if (p->points.size() == 3 && std::fabs(p->points[0].z - 495) < 1e-3) {
            ++slopeFaces;
            EXPECT_NEAR(p->points[0].y, TerrainHeightAt(p->points[0].x, p->points[0].z), 0.01);
            EXPECT_GT(SimpleOutlineArea(p->points), 0.1);
        }
    EXPECT_EQ(slopeFaces, 2);
    for (const TessellateType* p : Coloured(road, kBanking))
        EXPECT_LT(p->points[0].z, 505.5) << "nothing on the right";
}

// Stations laid by hand, far from any ground.
class HandCaps : public ChunkTest {
protected:
    RoadClass& HandRoad(const std::vector<RoadModelFlagsType>& flags) {
        Read(SceneSpec({SectionSpec{"verge", {{-4, 0}, {0, 0.5, 1}, {4, 0}}, 1, 1, 4.0, ""}},
                       {Straight(kEast, kNorth, kEast + 1000, kNorth)}));
        RoadClass& road = Road();
        LayStations(road, project->Sections(1), flags);
        return road;
    }
    // Moves both slope feet of a station above its profile: the road lies in a cutting there.
    static void InCutting(RoadModelType& m) { m.points.front().y = m.points.back().y = m.points[1].y + 3; }
    static std::vector<const TessellateType*> Solid(const RoadClass& road) {
        std::vector<const TessellateType*> found;
        for (const TessellateType* p : AllPolygons(road))
            if (p->colour == SolidFaceColour) found.push_back(p);
        return found;
    }
};

TEST_F(HandCaps, RoadEndsAreClosedUnlessARampOrAnIntersectionOpensThem) {
    struct Case {
        const char* name;
        std::function<void(RoadClass&)> change;
        bool startCap, endCap;
    } cases[] = {
        {"plain road", [](RoadClass&) {}, true, true},
        {"off-ramp on an embankment", [](RoadClass& r) { r.offRamp = true; }, true, true},
        {"off-ramp in a cutting",
         [](RoadClass& r) {
             r.offRamp = true;
             InCutting(r.models[1]);
         },
         false, true},
        {"on-ramp in a cutting",
         [](RoadClass& r) {
             r.onRamp = true;
             InCutting(r.models.back());
         },
         true, false},
        {"ramp joining beside the start, in a cutting",
         [](RoadClass& r) {
             r.models[2].flags |= _rmRampJoinsRight;
             InCutting(r.models[1]);
         },
         false, true},
        {"intersection just before the end",
         [](RoadClass& r) { r.models[r.models.size() - 3].flags |= _rmIntersection; }, true, false},
    };
    for (const Case& c : cases) {
        RoadClass& road = HandRoad(std::vector<RoadModelFlagsType>(6, 0));
        c.change(road);
        road.BuildChunks();
        const int32_t H = road.ModelCount();
        bool start = false, end = false;
        for (const TessellateType* p : Solid(road)) {
            const RoadModelType& m =
                road.models[size_t(p->points[1].x == road.models[1].points[1].x ? 1 : H)];
            (&m == &road.models[1] ? start : end) = true;
            // The whole cross-section, feet included, with nothing found under it.
            ASSERT_EQ(p->points.size(), m.points.size()) << c.name;
            for (size_t k = 0; k < m.points.size(); ++k)
                EXPECT_FLOAT_EQ(p->points[k].z, m.points[k].z) << c.name;
            EXPECT_GT(SimpleOutlineArea(p->points), 1) << c.name;
            EXPECT_NEAR(std::fabs(p->normal.x), 1, 1e-4) << c.name << ": across the road";
        }
        EXPECT_EQ(start, c.startCap) << c.name;
        EXPECT_EQ(end, c.endCap) << c.name;
    }
}

TEST_F(HandCaps, TunnelEndsAreWalledAcrossTheTunnelProfile) {
    RoadClass& road = HandRoad({_rmTunnel, _rmTunnel | _rmTunnelCovers, _rmTunnel, _rmTunnel});
    for (size_t i = 1; i < road.models.size(); ++i) {
        RoadModelType& m = road.models[i];
        m.tunnelPoints = {ZvPointType{}, m.points[1], m.points[2], m.points[3]};
        m.tunnelPoints[2].y += 6;
    }
    project->Sections(1)->tunnelPoints.resize(4);
    road.BuildChunks();
    // The wall at the start and the cap where the road ends inside; no portal in a chunk that starts at
    // the second record.
    const std::vector<const TessellateType*> walls = Solid(road);
    ASSERT_EQ(walls.size(), 2u);
    EXPECT_EQ(AllPolygons(road).size(), 2u);
    const TessellateType& wall = *walls[0];
    // The profile from left to right, then the tunnel profile back from right to left.
    ASSERT_EQ(wall.points.size(), 6u);
    EXPECT_FLOAT_EQ(wall.points[3].z, wall.points[2].z);
    EXPECT_FLOAT_EQ(wall.points[4].y, road.models[1].points[2].y + 6);
    EXPECT_GT(SimpleOutlineArea(wall.points), 10);
}

TEST_F(HandCaps, CoveredTunnelEndGetsAPortalFacingTheOpenRoad) {
    RoadClass& road = HandRoad({0, 0, _rmTunnel, _rmTunnel, _rmTunnel, 0, 0, 0});
    for (size_t i = 1; i < road.models.size(); ++i) {
        RoadModelType& m = road.models[i];
        m.tunnelPoints = {ZvPointType{}, m.points[1], m.points[2], m.points[3], ZvPointType{}};
        m.tunnelPoints[2].y += 6;
        m.points[0].y = m.points.back().y = m.points[1].y + 8;
    }
    project->Sections(1)->tunnelPoints.resize(4);
    road.BuildChunks();
    std::vector<const TessellateType*> portals;
    for (const TessellateType* p : AllPolygons(road))
        if (p->colour != SolidFaceColour) portals.push_back(p);
    ASSERT_EQ(portals.size(), 1u);
    const TessellateType& portal = *portals[0];
    EXPECT_FALSE(portal.textureForward);
    EXPECT_FLOAT_EQ(portal.points[0].x, road.models[5].points[0].x) << "the last record in the tunnel";
    // Round the arch without its last point, then the two outer points: no ground to follow here.
    ASSERT_EQ(portal.points.size(), 4u);
    EXPECT_FLOAT_EQ(portal.points[2].z, road.models[5].points[4].z);
    EXPECT_FLOAT_EQ(portal.points[3].z, road.models[5].points[0].z);
    EXPECT_GT(SimpleOutlineArea(portal.points), 10);
}

TEST_F(HandCaps, ExposedTunnelEndTakesItsTerrainLineFromTheCappedRecordsCount) {
    std::vector<RoadModelFlagsType> flags(6, 0);
    flags[3] = _rmTunnelExposed;
    flags[4] = _rmTunnelUncovers;
    {
        RoadClass& road = HandRoad(flags);
        road.BuildChunks();
        const std::vector<const TessellateType*> caps = Solid(road);
        ASSERT_EQ(caps.size(), 2u) << "the start's cap and the exposed end's";
        // The exposed end's cap lies on the record two before the last.
        const TessellateType* cap = caps[0]->points[0].x == road.models[4].points[0].x ? caps[0] : caps[1];
        EXPECT_EQ(cap->points.size(), road.models[4].points.size());
    }
    {
        // The last record has a wider profile: its point count reaches past the record that is capped.
        RoadClass& road = HandRoad(flags);
        SectionClass* wide = project->Sections(1);
        RoadModelType& last = road.models.back();
        last.points.insert(last.points.begin() + 2, last.points[2]);
        auto more = std::make_unique<SectionClass>(nullptr);
        more->points = wide->points;
        more->points.insert(more->points.begin() + 2, wide->points[2]);
        last.section = more.get();
        DebugLines log;
        road.BuildChunks();
        EXPECT_EQ(Solid(road).size(), 1u) << "that cap is left out";
        EXPECT_TRUE(log.Contains("no tunnel end cap at record 4"));
        last.section = wide;
        road.chunks.resize(1);
    }
}

TEST_F(HandCaps, BermSlopePadsTheOutlineWithFewerLedges) {
    RoadClass& road = HandRoad({0, 0, 0});
    SectionClass& section = *project->Sections(1);
    section.useBermCutting = true;
    TextureClass cutting(nullptr), banking(nullptr);
    section.bermCuttingTexture = &cutting;
    section.bermBankingTexture = &banking;
    section.leftCuttingScale = 4;
    // Left outlines from the terrain end to the road edge: one berm at station 1, two at station 2, both
    // climbing away from the road (a cutting); the berms themselves are level.
    auto outline = [](const RoadModelType& m, int berms) {
        const ZvPointType edge = m.points[1];
        GLPointArray o;
        for (int b = berms; b >= 1; --b) {
            const float y = edge.y + 2.0f * float(b), z = edge.z - 2.0f * float(b);
            o.insert(o.end(), {ZvPointType{edge.x, y, z - 1, 0}, ZvPointType{edge.x, y, z, 0}});
        }
        o.insert(o.begin(), ZvPointType{edge.x, edge.y + 2.0f * float(berms + 1),
                                        edge.z - 2.0f * float(berms + 1) - 1, 0});
        o.push_back(edge);
        return o;
    };
    for (size_t i = 1; i <= 3; ++i) {
        RoadModelType& m = road.models[i];
        m.leftSlope = outline(m, i == 1 ? 1 : 2);
        m.points[0] = m.leftSlope[0];
    }
    road.BuildChunks();
    std::vector<const QuadType*> first;
    for (const QuadType* q : AllQuads(road))
        if (q->modelIndex == 1 && q->reachesGround && q->corner1.z < kNorth - 4.5) first.push_back(q);
    ASSERT_EQ(first.size(), 5u);
    // Two zero-width segments at station 1 widen to the second berm and the slope below it.
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_FLOAT_EQ(VectorDistance(first[k]->corner1, first[k]->corner2), 0) << k;
    }
    EXPECT_GT(first[3]->corner3.z - first[3]->corner4.z, 0.99) << "the berm beside the road at station 2";
    for (size_t k : {1u, 3u})
        EXPECT_EQ(first[k]->texture, &cutting) << "the ground climbs away from the road across the berm";
    EXPECT_EQ(first[0]->texture, nullptr) << "slope pieces keep the slope's look";
    // Slope pieces share t; it moves on once per span by the span over the texture length.
    const double t0 = first[0]->texCoord1[1];
    for (size_t k : {0u, 2u, 4u})
        EXPECT_FLOAT_EQ(first[k]->texCoord1[1], float(t0)) << k;
    std::vector<const QuadType*> second;
    for (const QuadType* q : AllQuads(road))
        if (q->modelIndex == 2 && q->reachesGround && q->corner1.z < kNorth - 4.5) second.push_back(q);
    ASSERT_EQ(second.size(), 5u);
    EXPECT_NEAR(first[4]->texCoord3[1] - t0, 2.5, 1e-4);
    EXPECT_NEAR(second[0]->texCoord1[1], std::fmod(t0 + 2.5, 1.0), 1e-4);
}

TEST_F(HandCaps, BermLooksFollowTheGroundAcrossTheBerm) {
    // One berm a side 1 m wide between two slope pieces, the terrain end `rise` above the road edge.
    struct Case {
        const char* name;
        bool left;
        float rise;
        bool banking;
    } cases[] = {{"left cutting", true, 4, false}, {"left fill", true, -4, true},
                 {"left level", true, 0, false},   {"right cutting", false, 4, false},
                 {"right fill", false, -4, true},  {"right level", false, 0, false}};
    for (const Case& c : cases) {
        RoadClass& road = HandRoad({0, 0});
        SectionClass& section = *project->Sections(1);
        section.useBermBanking = true;
        TextureClass cutting(nullptr), banking(nullptr);
        section.bermCuttingTexture = &cutting;
        section.bermBankingTexture = &banking;
        for (size_t i = 1; i <= 2; ++i) {
            RoadModelType& m = road.models[i];
            const ZvPointType edge = m.points[c.left ? 1 : 3];
            const float out = c.left ? -1.0f : 1.0f;
            GLPointArray o{edge};
            for (float k : {2.0f, 3.0f, 5.0f})
                o.push_back(
                    ZvPointType{edge.x, edge.y + c.rise * (k < 4 ? 0.5f : 1.0f), edge.z + out * k, 0});
            if (c.left) std::reverse(o.begin(), o.end());
            (c.left ? m.leftSlope : m.rightSlope) = o;
            m.points[c.left ? 0 : 4] = c.left ? o.front() : o.back();
        }
        road.BuildChunks();
        std::vector<const QuadType*> slope;
        for (const QuadType* q : AllQuads(road))
            if (q->modelIndex == 1 && q->reachesGround && std::fabs(q->corner1.z - kNorth) + 1e-3 >= 4 &&
                std::fabs(q->corner2.z - kNorth) + 1e-3 >= 4 && (q->corner1.z < kNorth) == c.left)
                slope.push_back(q);
        ASSERT_EQ(slope.size(), 3u) << c.name;
        EXPECT_EQ(slope[1]->texture, c.banking ? &banking : &cutting) << c.name;
        EXPECT_NE(slope[0]->texture, slope[1]->texture) << c.name;
        // A berm is flat in its own plane: both its normals are the one of its own corners.
        EXPECT_FLOAT_EQ(slope[1]->startNormal.y, slope[1]->endNormal.y) << c.name;
        // s across a berm 1 m wide: over the slope's 1 m scale, or the 10 m of a side level with the road.
        EXPECT_NEAR(std::fabs(slope[1]->texCoord2[0] - slope[1]->texCoord1[0]), c.rise == 0 ? 0.1 : 1, 1e-4)
            << c.name;
    }
}

TEST_F(HandCaps, CoincidentRecordsAreSnappedAndLeaveNoFace) {
    // Records 3 and 4 stand at one distance where a run ends; record 3's points lie 1 mm off record 4's.
    RoadClass& road = HandRoad({0, 0, _rmRunEnd, _rmRunStart, 0, 0});
    road.models[4].distance = road.models[3].distance;
    road.models[4].points = road.models[3].points;
    for (ZvPointType& q : road.models[3].points)
        q.y += 0.001f;
    road.BuildChunks();
    for (size_t k = 1; k + 1 < road.models[3].points.size(); ++k)
        EXPECT_EQ(road.models[3].points[k].y, road.models[4].points[k].y) << k;
    // The two end caps and the faces where the next run starts (towards record 5 and back from it);
    // none between records 3 and 4.
    EXPECT_EQ(Solid(road).size(), 2u);
    EXPECT_EQ(AllPolygons(road).size(), 4u);
    // A step of 1 cm is no coincidence: records 3 and 4 get a face each.
    RoadClass& stepped = HandRoad({0, 0, _rmRunEnd, _rmRunStart, 0, 0});
    stepped.models[4].distance = stepped.models[3].distance;
    stepped.models[4].points = stepped.models[3].points;
    for (ZvPointType& q : stepped.models[3].points)
        q.y += 0.01f;
    stepped.BuildChunks();
    EXPECT_EQ(AllPolygons(stepped).size(), 6u);
}

} // namespace
