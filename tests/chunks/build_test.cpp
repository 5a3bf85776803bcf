// Sweeping a road's stations into chunks: runs, gaps, normals and bounds.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ChunkTestSupport.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "roads/RoadChunkBuilder.h"

namespace {

using namespace chunk_test;

// Verge and a one-lane carriageway: four columns, each one quad a span.
SectionSpec Verge() {
    // The crown is 0.5 m above edges 4 m out, so the profile is 8 m wide in two segments.
    // LayStations adds a ground point 2 m beyond each edge, which makes four columns over 12 m.
    return SectionSpec{"verge", {{-4, 0}, {0, 0.5, 1}, {4, 0}}, 1, 1, 4.0, ""};
}

class Chunks : public ChunkTest {
protected:
    // The scene is only read, not generated, so the stations on the road are exactly those laid
    // here, 10 m apart. Station numbers start at 1 while flags start at 0: flags[2] belongs to
    // models[3], at distance 20.
    RoadClass& HandRoad(const std::vector<RoadModelFlagsType>& flags, double rise = 0) {
        Read(SceneSpec({Verge()}, {Straight(kEast, kNorth, kEast + 1000, kNorth)}));
        RoadClass& road = Road();
        LayStations(road, project->Sections(1), flags, 10, rise);
        return road;
    }
    // First and last station of each chunk, in order. Neighbouring chunks of one run share a
    // station, as in {1, 21}, {21, 31}, so that no span falls between them.
    static std::vector<std::pair<int32_t, int32_t>> Runs(const RoadClass& road) {
        std::vector<std::pair<int32_t, int32_t>> runs;
        for (int32_t c = 1; c <= road.ChunkCount(); ++c)
            runs.emplace_back(road.chunks[size_t(c)]->firstModel, road.chunks[size_t(c)]->lastModel);
        return runs;
    }
};

std::vector<RoadModelFlagsType> Stations(size_t count, RoadModelFlagsType flags = 0) {
    return std::vector<RoadModelFlagsType>(count, flags);
}

// count stations of one flag set, then one that differs.
std::vector<RoadModelFlagsType> RunOf(size_t spans) {
    // A run of n spans needs n + 1 stations; the last one carries the other flag and closes the
    // run. RunOf(30) gives 31 stations.
    std::vector<RoadModelFlagsType> flags(spans + 1, 0);
    flags.back() = _rmInCurve;
    return flags;
}

// The same 24 spans give different cuts. Closed by a station with other flags they stay one chunk,
// {1, 25}; running on to the end of the road they are cut at 20, leaving a chunk of four. With 25
// spans the cut at 20 comes in either case.
TEST_F(Chunks, RunsAreCutIntoChunksOfTwentySpans) {
    std::vector<RoadModelFlagsType> laneBegin = Stations(11);
    laneBegin[0] = _rmLeftLanesBegin;
    std::vector<RoadModelFlagsType> crossing = Stations(21);
    // Indices 11 to 14 are stations 12 to 15. The chunk before them still reaches station 12 and
    // the next one starts at 16, so the four spans between belong to no chunk.
    for (size_t i = 11; i <= 14; ++i)
        crossing[i] = _rmIntersection;
    struct Case {
        const char* name;
        std::vector<RoadModelFlagsType> flags;
        std::vector<std::pair<int32_t, int32_t>> runs;
    } cases[] = {
        {"run of 30 spans", RunOf(30), {{1, 21}, {21, 31}}},
        {"run of 24 spans", RunOf(24), {{1, 25}}},
        {"run of 25 spans", RunOf(25), {{1, 21}, {21, 26}}},
        {"no station differs", Stations(25), {{1, 21}, {21, 25}}},
        {"first station differs", laneBegin, {{1, 2}, {2, 11}}},
        {"intersection stretch", crossing, {{1, 12}, {16, 21}}},
        {"one station", Stations(1), {}},
    };
    for (const Case& c : cases) {
        RoadClass& road = HandRoad(c.flags);
        road.BuildChunks();
        EXPECT_EQ(Runs(road), c.runs) << c.name;
        // Four columns per span (two slopes, two profile segments).
        for (int32_t k = 1; k <= road.ChunkCount(); ++k) {
            const RoadChunkClass& chunk = *road.chunks[size_t(k)];
            // Slot 0 of quads is a placeholder, hence the - 1. A chunk from station 1 to 21 holds
            // 4 x 20 = 80 quads.
            EXPECT_EQ(chunk.quads.size() - 1, size_t(4 * (chunk.lastModel - chunk.firstModel))) << c.name;
            EXPECT_EQ(chunk.road, &road);
        }
    }
}

// Stations 1 and 2 are both flagged as intersection and share distance 0, so the first chunk has
// to begin at station 3. Only the distance of station 2 is changed; its points stay where
// LayStations put them.
TEST_F(Chunks, IntersectionStretchAtTheStartIsSkipped) {
    std::vector<RoadModelFlagsType> flags = Stations(12);
    flags[0] = flags[1] = _rmIntersection;
    flags[1] |= _rmRunStart; // the second station also sits at distance 0 below
    RoadClass& road = HandRoad(flags);
    road.models[2].distance = 0;
    road.BuildChunks();
    ASSERT_GE(road.ChunkCount(), 1);
    EXPECT_EQ(road.chunks[1]->firstModel, 3);
}

// With only the placeholder left in models, a build must leave the old chunks alone. Comparing the
// pointer shows that the very same chunk object is still there, not an equal one built anew.
TEST_F(Chunks, RoadWithoutStationsKeepsItsChunks) {
    RoadClass& road = HandRoad(Stations(5));
    road.BuildChunks();
    const RoadChunkClass* before = road.chunks[1].get();
    road.models.assign(1, RoadModelType{});
    road.BuildChunks();
    ASSERT_EQ(road.ChunkCount(), 1);
    EXPECT_EQ(road.chunks[1].get(), before);
}

TEST_F(Chunks, ProfileMismatchIsLoggedAndLeftAsAGap) {
    RoadClass& road = HandRoad(Stations(11));
    // Station 6 now has one point fewer than its neighbours, so both spans that touch it fail:
    // span 5 (from 40 m) and span 6 (from 50 m). Of ten spans eight keep their four quads, 32 in
    // all.
    road.models[6].points.pop_back();
    DebugLines log;
    road.BuildChunks();
    EXPECT_TRUE(log.Contains("Road section mismatch (Road straight; position{40.00}; index[5/11])"));
    EXPECT_TRUE(log.Contains("Road section mismatch (Road straight; position{50.00}; index[6/11])"));
    for (const QuadType* q : AllQuads(road))
        EXPECT_TRUE(q->modelIndex != 5 && q->modelIndex != 6) << q->modelIndex;
    EXPECT_EQ(AllQuads(road).size(), size_t(4 * 8));
}

TEST_F(Chunks, RunEndSpansHaveNoSurface) {
    std::vector<RoadModelFlagsType> flags = Stations(6);
    // This is station 3. A span is named by the station it starts from, so the one from station 3
    // to 4 must have no quads.
    flags[2] = _rmRunEnd;
    RoadClass& road = HandRoad(flags);
    road.BuildChunks();
    for (const QuadType* q : AllQuads(road))
        EXPECT_NE(q->modelIndex, 3);
}

// Only the first span is counted, through modelIndex 1, and reachesGround tells its slope quads
// from the profile ones. A plain or exposed-tunnel span has both slopes, a bridge or covered
// tunnel none, and a bridge skewed negative keeps one.
TEST_F(Chunks, OuterSlopesOfBridgesAndCoveredTunnels) {
    struct Case {
        const char* name;
        RoadModelFlagsType flags;
        RoadModelFlagsType nextFlags;
        int slopes; // outer slope quads per span
    } cases[] = {
        {"plain", 0, 0, 2},
        {"bridge", _rmBridge, _rmBridge, 0},
        {"bridge, skewed negative", _rmBridge | _rmSkewNegative, _rmBridge | _rmSkewNegative, 1},
        {"covered tunnel", _rmTunnel, _rmTunnel, 0},
        {"exposed tunnel", _rmTunnel | _rmTunnelExposed, _rmTunnel | _rmTunnelExposed, 2},
    };
    for (const Case& c : cases) {
        RoadClass& road = HandRoad({c.flags, c.flags, c.nextFlags});
        road.BuildChunks();
        int slopes = 0;
        for (const QuadType* q : AllQuads(road))
            if (q->modelIndex == 1 && q->reachesGround) ++slopes;
        EXPECT_EQ(slopes, c.slopes) << c.name;
    }
}

TEST_F(Chunks, ZeroLengthSpanKeepsThePreviousNormal) {
    // Rising 1 m in 10: a tilted span normal; a span of no length would give straight up.
    RoadClass& road = HandRoad(Stations(5), 0.1);
    // Station 4 is laid exactly on station 3, distance and points alike, so span 3 has no length
    // and no direction of its own to take a normal from.
    road.models[4].distance = road.models[3].distance;
    road.models[4].points = road.models[3].points;
    road.BuildChunks();
    for (const QuadType* q : AllQuads(road))
        if (q->modelIndex == 3) {
            // A rise of 0.1 gives a normal with y at most 1 / sqrt(1.01), about 0.995, and the
            // fall across the road can only lower it. Straight up would be y = 1 and x = 0,
            // failing both checks.
            EXPECT_LT(q->startNormal.y, 0.999f);
            EXPECT_NE(q->startNormal.x, 0.0f);
        }
}

TEST_F(Chunks, EndNormalIsTheNormalOfTheNextSpan) {
    RoadClass& road = HandRoad(Stations(4));
    // Station 3 onward rises, so span 2 is tilted and span 1 is level.
    for (size_t i = 3; i <= 4; ++i)
        for (ZvPointType& p : road.models[i].points)
            p.y += 2;
    road.BuildChunks();
    const std::vector<const QuadType*> quads = AllQuads(road);
    int checked = 0;
    for (const QuadType* q : quads) {
        if (q->modelIndex != 1) continue;
        for (const QuadType* next : quads)
            if (next->modelIndex == 2 && SameGLPoint(next->corner1, q->corner4)) {
                EXPECT_FLOAT_EQ(q->endNormal.x, next->startNormal.x);
                EXPECT_FLOAT_EQ(q->endNormal.y, next->startNormal.y);
                EXPECT_FLOAT_EQ(q->endNormal.z, next->startNormal.z);
                EXPECT_NE(q->endNormal.x, q->startNormal.x);
                ++checked;
            }
    }
    // One match for each of the four columns; without this count the test would pass even if no
    // pair were found.
    EXPECT_EQ(checked, 4);
}

TEST_F(Chunks, FinishedChunksHaveEdgesAndASphereAroundTheirQuads) {
    RoadClass& road = HandRoad(Stations(3));
    road.BuildChunks();
    ASSERT_EQ(road.ChunkCount(), 1);
    const RoadChunkClass& chunk = *road.chunks[1];
    for (size_t i = 1; i < chunk.quads.size(); ++i) {
        const QuadType& q = chunk.quads[i];
        // Stations are 10 m apart on level ground, so each quad is 10 m long whatever its column;
        // the width depends on the column and is measured from the corners.
        EXPECT_FLOAT_EQ(float(q.edgeLength), 10.0f);
        EXPECT_FLOAT_EQ(float(q.edgeWidth), VectorDistance(q.corner1, q.corner2));
        for (const ZvPointType& c : {q.corner1, q.corner2, q.corner3, q.corner4})
            EXPECT_LE(VectorDistance(c, chunk.Centre), chunk.Radius + 1e-3);
    }
    // The box runs 20 m along x, 12 m across z and 1.5 m in height.
    EXPECT_NEAR(chunk.Radius, 0.5 * std::sqrt(20.0 * 20 + 12 * 12 + 1.5 * 1.5), 1e-3);
    EXPECT_FLOAT_EQ(chunk.Centre.x, float(kEast + 10));
}

// A chunk with nothing to draw (a run of one span that ends a run) has an empty bound: every view culls it,
// however wide, while the chunks around it stay in view.
TEST_F(Chunks, EmptyChunksAreCulledByEveryView) {
    // A run that ends where an intersection's stretch begins, at the same distance.
    std::vector<RoadModelFlagsType> flags = Stations(8);
    flags[2] = _rmRunEnd;
    flags[3] = flags[4] = _rmIntersection;
    RoadClass& road = HandRoad(flags);
    // Station 4 moves from 30 m back to 20 m, onto station 3, and the later ones follow. The span
    // from 3 to 4 then has no length and also starts at the run's end, so it yields no quads.
    for (size_t i = 4; i < road.models.size(); ++i) {
        road.models[i].distance -= 10;
        for (ZvPointType& p : road.models[i].points)
            p.x -= 10;
    }
    road.BuildChunks();
    // A box 200 km a side round the road.
    const double projection[16] = {1e-5, 0, 0, 0, 0, 1e-5, 0, 0, 0, 0, -1e-5, 0, 0, 0, 0, 1};
    // OpenGL stores matrices by column, so the last four values are the translation that brings
    // the road to the origin. The scale of 1e-5 puts the box's sides 100 000 m away from there.
    const double modelView[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -kEast, 0, -kNorth, 1};
    SetFrustumMatrices(projection, modelView);
    int32_t empty = 0, drawn = 0;
    for (int32_t c = 1; c <= road.ChunkCount(); ++c) {
        const RoadChunkClass& chunk = *road.chunks[size_t(c)];
        // Both arrays keep a placeholder in slot 0, so a size below 2 means that nothing is drawn.
        const bool nothing = chunk.quads.size() < 2 && chunk.polygons.size() < 2;
        (nothing ? empty : drawn) += 1;
        EXPECT_EQ(FrustumSide(FrustumPlanes, chunk.Centre, chunk.Radius) < 0, nothing) << c;
        if (nothing) EXPECT_LT(chunk.Radius, 0) << c;
    }
    // Both kinds must have occurred, or the checks in the loop would prove nothing about one of
    // them.
    EXPECT_GT(empty, 0);
    EXPECT_GT(drawn, 0);
}

// Quads named by modelIndex, each from x0 to x1 along x and 1 m wide; a later quad that continues an
// earlier one is moved right behind it, the others keep their order.
TEST(ReorderQuads, ContinuingQuadsComeNextToEachOther) {
    struct Span {
        int32_t name;
        float x0, x1;
    };
    // In the chain case 2 moves behind 1, then 3 behind 2, while 8 and 9 keep their order. When
    // both 2 and 3 start at x = 1, the earlier one moves and 3 stays behind 4. A gap of 0.00005 m
    // still joins two quads, one of 0.001 m does not.
    struct Case {
        const char* what;
        std::vector<Span> quads;
        std::vector<int32_t> after;
    } cases[] = {
        {"in order already", {{1, 0, 1}, {2, 1, 2}, {3, 2, 3}}, {1, 2, 3}},
        {"one out of place", {{1, 0, 1}, {3, 5, 6}, {2, 1, 2}}, {1, 2, 3}},
        {"the ones in between shift up", {{1, 0, 1}, {5, 5, 6}, {6, 7, 8}, {2, 1, 2}}, {1, 2, 5, 6}},
        {"a chain behind two others",
         {{1, 0, 1}, {8, 7, 8}, {9, 9, 10}, {2, 1, 2}, {3, 2, 3}},
         {1, 2, 3, 8, 9}},
        {"the first continuation wins", {{1, 0, 1}, {4, 5, 6}, {2, 1, 2}, {3, 1, 3}}, {1, 2, 4, 3}},
        {"within the tolerance", {{1, 0, 1}, {3, 5, 6}, {2, 1.00005f, 2}}, {1, 2, 3}},
        {"beyond the tolerance", {{1, 0, 1}, {3, 5, 6}, {2, 1.001f, 2}}, {1, 3, 2}},
        {"nothing continues", {{3, 4, 5}, {1, 0, 1}, {2, 2, 3}}, {3, 1, 2}},
    };
    for (const Case& c : cases) {
        RoadChunkClass chunk(nullptr);
        for (const Span& q : c.quads) {
            QuadType quad;
            quad.modelIndex = q.name;
            // Corners 1 and 2 are the starting edge, 4 and 3 the far edge. A quad continues
            // another when its starting edge lies on the other's far edge.
            quad.corner1 = ZvPointType{q.x0, 0, 0, 1};
            quad.corner2 = ZvPointType{q.x0, 0, 1, 1};
            quad.corner3 = ZvPointType{q.x1, 0, 1, 1};
            quad.corner4 = ZvPointType{q.x1, 0, 0, 1};
            chunk.quads.push_back(quad);
        }
        chunk.ReorderQuads();
        std::vector<int32_t> order;
        for (size_t i = 1; i < chunk.quads.size(); ++i)
            order.push_back(chunk.quads[i].modelIndex);
        EXPECT_EQ(order, c.after) << c.what;
    }
}

TEST_F(Chunks, RebuildClearsTheProjectsFlag) {
    RoadClass& road = HandRoad(Stations(3));
    // The flag belongs to the project, yet building the chunks of a single road is enough to clear
    // it.
    project->roadsRebuildPending = true;
    road.BuildChunks();
    EXPECT_FALSE(project->roadsRebuildPending);
}

} // namespace
