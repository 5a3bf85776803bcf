// The look and texture coordinates of swept quads, carriageway strips, road marks and areas.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "ChunkTestSupport.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "roads/RoadChunkBuilder.h"

namespace {

using namespace chunk_test;

constexpr double kPi = 3.14159265358979323846;

// Verge, a one-lane carriageway of 4 m, verge: columns slope, plain, carriageway, slope.
SectionSpec OneLane() {
    // The second segment rises 0.5 m over 4 m, so its slanting width is sqrt(16.25) = 4.03 m. The
    // texture tests below reckon with that slanting width, not with the level 4 m.
    return SectionSpec{"one lane", {{-4, 0}, {0, 0.5, 1}, {4, 0}}, 1, 1, 4.0, ""};
}

class Surface : public ChunkTest {
protected:
    // Gives a road whose stations are laid by hand, and leaves its chunks to the caller, who first
    // edits stations or sections and then calls BuildChunks. The count is of stations, so 41 of
    // them give 40 spans. The two sections have the same shape, so a station can change section
    // without its points changing.
    RoadClass& HandRoad(size_t stations) {
        Read(SceneSpec({OneLane(), OneLane()}, {Straight(kEast, kNorth, kEast + 1000, kNorth)}));
        LayStations(Road(), project->Sections(1), std::vector<RoadModelFlagsType>(stations, 0));
        return Road();
    }
    // Sections are numbered from 1, and HandRoad lays its stations in section 1, so the default is
    // the one a test usually edits.
    SectionClass& Section(int32_t i = 1) { return *project->Sections(i); }
    // The quads of a column in station order: plain columns give one quad per span.
    static std::vector<const QuadType*> Column(const RoadClass& road, int32_t column) {
        // Column g lies between points g - 1 and g of a station. Corners 1 and 2 of a quad are its
        // start edge, corners 4 and 3 the end edge, with 4 ahead of 1 and 3 ahead of 2. A quad
        // belongs to the column if its start edge fills the whole gap between the two points,
        // which a strip covering part of a carriageway does not.
        std::vector<const QuadType*> found;
        for (const QuadType* q : AllQuads(road)) {
            const GLPointArray& points = road.models[size_t(q->modelIndex)].points;
            if (SameGLPoint(q->corner1, points[size_t(column - 1)]) &&
                SameGLPoint(q->corner2, points[size_t(column)]))
                found.push_back(q);
        }
        // After sorting, element k is the span that starts at station k + 1, which the tests rely
        // on when they pick a span by its index.
        std::sort(found.begin(), found.end(),
                  [](const QuadType* a, const QuadType* b) { return a->modelIndex < b->modelIndex; });
        return found;
    }
};

TEST_F(Surface, TextureRunsOnAlongAColumnAcrossChunks) {
    RoadClass& road = HandRoad(41); // chunks of 20 + 20 spans
    road.BuildChunks();
    const std::vector<const QuadType*> column = Column(road, 2);
    ASSERT_EQ(column.size(), 40u);
    // A 4 m segment without a scale: one repeat per 4.03 m of width, t on by 10 / 4.03 a span.
    const double L = std::hypot(4.0, 0.5);
    // Stops one short of the end, as the body looks at the span after k too.
    for (size_t k = 0; k + 1 < column.size(); ++k) {
        const QuadType& q = *column[k];
        const QuadType& next = *column[k + 1];
        EXPECT_NEAR(q.texCoord4[1] - q.texCoord1[1], 10 / L, 1e-4);
        // A span hands on just the fraction of its end value: one that ends at t = 2.48 lets the
        // next start at 0.48. Whole repeats look alike, so the texture still joins, and t does not
        // grow with the length of the road.
        const double carried = q.texCoord4[1] - std::floor(q.texCoord4[1]);
        EXPECT_NEAR(next.texCoord1[1], carried, 1e-4) << "span " << next.modelIndex;
    }
    EXPECT_FLOAT_EQ(column[0]->texCoord2[0], 1) << "s runs 0 to 1 across";
}

TEST_F(Surface, NewSectionRestartsEveryColumn) {
    // Spans 1 to 5 start in section 1 and spans 6 to 10 in section 2, so column[5] is the first
    // span of the new section and column[4] the last one before it.
    RoadClass& road = HandRoad(11);
    for (size_t i = 6; i <= 11; ++i)
        road.models[i].section = project->Sections(2);
    // With a scale of 3, column[4] of a slope starts 40 m along at 40 / 3 = 13.33 repeats, a
    // fraction of 0.33. A scale of 5 would bring it to 0 there anyway, and a restart could not be
    // told from a texture running on.
    for (int32_t k : {1, 2})
        Section(k).leftBankingScale = Section(k).rightBankingScale = 3; // 10 m spans: no whole repeats
    road.BuildChunks();
    // Column 3 is the carriageway and is left out: its texture follows the distance along the
    // road, as the Strips tests check.
    for (int32_t g : {1, 2, 4}) {
        const std::vector<const QuadType*> column = Column(road, g);
        ASSERT_EQ(column.size(), 10u);
        EXPECT_FLOAT_EQ(column[5]->texCoord1[1], 0) << "column " << g;
        EXPECT_NE(column[4]->texCoord1[1], 0) << "column " << g;
    }
}

TEST_F(Surface, TextureLengthOfProfileSegments) {
    // The gain in t is the 10 m span divided by the texture length. That length is the scale if
    // one is used (10 / 2.5 = 4), the span itself if stretched (1), 1 m for a segment without
    // width (10), and 10 m for a used scale of 0 (1).
    struct Case {
        const char* name;
        bool useScale, stretch;
        double scale;
        bool zeroWidth;
        double span; // t gained over one 10 m span
    } cases[] = {
        {"scale 2.5", true, false, 2.5, false, 4},
        {"stretched", false, true, 0, false, 1},
        {"zero-wide segment", false, false, 0, true, 10},
        {"scale 0 counts as 10 m", true, false, 0, false, 1},
    };
    for (const Case& c : cases) {
        // Lays the road afresh for each case, so that neither the settings nor the collapsed
        // points of the case before remain.
        RoadClass& road = HandRoad(4);
        // Element k of the section's points gives the look of column k + 1, so element 1 dresses
        // column 2.
        SectionBitType& point = Section().points[1];
        point.useScale = c.useScale;
        point.stretch = c.stretch;
        point.scale = c.scale;
        // Moves point 2 onto point 1 at each station, which leaves column 2 with no width.
        // Stations start at element 1 of the models.
        if (c.zeroWidth)
            for (size_t i = 1; i < road.models.size(); ++i)
                road.models[i].points[2] = road.models[i].points[1];
        road.BuildChunks();
        const std::vector<const QuadType*> column = Column(road, 2);
        ASSERT_EQ(column.size(), 3u) << c.name;
        // Compares the amount gained and leaves the direction open.
        EXPECT_NEAR(std::fabs(column[0]->texCoord4[1] - column[0]->texCoord1[1]), c.span, 1e-4) << c.name;
        // Dividing by a length of 0 would give an infinity or a NaN, which the carried position
        // would take on down the column, so the last span is the one to look at.
        EXPECT_TRUE(std::isfinite(column[2]->texCoord4[1])) << c.name;
    }
}

TEST_F(Surface, OuterSlopesTakeTheSectionsCuttingAndBankingLook) {
    RoadClass& road = HandRoad(3);
    SectionClass& s = Section();
    // Three different colours, so that a face which took its look from the wrong side or the wrong
    // kind of slope shows up.
    s.leftBankingColour = 0x0000FF;
    s.leftCuttingColour = 0x00FF00;
    s.rightBankingColour = 0xFF0000;
    s.leftBankingScale = 5;
    s.leftBankingAngle = 30;
    s.rightBankingScale = 4;
    s.rightBankingAngle = 30;
    // Station 2 onward: the left slope climbs to the ground (cutting).
    road.models[3].points[0].y += 3;
    road.BuildChunks();
    const std::vector<const QuadType*> left = Column(road, 1), right = Column(road, 4);
    ASSERT_EQ(left.size(), 2u);
    ASSERT_EQ(right.size(), 2u);
    // This span runs between stations 1 and 2, both still banking. The point raised above belongs
    // to station 3, so it affects the second left span.
    EXPECT_EQ(left[0]->colour, 0x0000FFu);
    EXPECT_EQ(right[0]->colour, 0xFF0000u);
    EXPECT_TRUE(left[0]->reachesGround);
    // The banking face is 2.24 m long on a slope of 30 degrees: s = -(1 / sin 30) / 5 at the ground.
    EXPECT_NEAR(left[0]->texCoord1[0], -1 / std::sin(30 * kPi / 180) / 5, 1e-5);
    // s is 0 at the road's edge and goes negative towards the ground: on the left to -2 / 5 =
    // -0.4, on the right to -2 / 4 = -0.5. The 2 m come from a drop of 1 m divided by sin 30, not
    // from the 2.24 m measured along the face.
    EXPECT_FLOAT_EQ(left[0]->texCoord2[0], 0);
    EXPECT_NEAR(left[0]->texCoord4[1] - left[0]->texCoord1[1], 10.0 / 5, 1e-5);
    // The right face runs the other way round, with t negated, at both its ends.
    EXPECT_FLOAT_EQ(right[0]->texCoord1[0], 0);
    EXPECT_NEAR(right[0]->texCoord2[0], -1 / std::sin(30 * kPi / 180) / 4, 1e-5);
    EXPECT_NEAR(right[0]->texCoord3[0], -1 / std::sin(30 * kPi / 180) / 4, 1e-5);
    EXPECT_FLOAT_EQ(right[0]->texCoord4[0], 0);
    EXPECT_NEAR(right[0]->texCoord4[1] - right[0]->texCoord1[1], -10.0 / 4, 1e-5);
    // Corners 3 and 4 both lie on the end edge, so they must agree in t or the texture would shear
    // across the face.
    EXPECT_FLOAT_EQ(right[0]->texCoord3[1], right[0]->texCoord4[1]);
}

// Level slopes that never met the ground drop straight to it from the road's edge: the face has no length by
// its angle of 0 degrees, and its own length counts.
TEST_F(Surface, LevelSlopeDroppingStraightToTheGroundRunsItsOwnLength) {
    RoadClass& road = HandRoad(3);
    SectionClass& s = Section();
    // The sine of 0 degrees is 0, so a length worked out from the height and the angle would
    // divide by zero here.
    s.leftBankingAngle = 0;
    s.leftBankingScale = 5;
    for (size_t i = 1; i < road.models.size(); ++i) {
        // The outer point becomes a copy of the road's edge and is then lowered, which makes an
        // upright face 2 m high. Its own length gives s = -2 / 5 = -0.4 at the ground.
        road.models[i].points[0] = road.models[i].points[1];
        road.models[i].points[0].y -= 2;
    }
    road.BuildChunks();
    const std::vector<const QuadType*> left = Column(road, 1);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_NEAR(left[0]->texCoord1[0], -2.0 / 5, 1e-5);
    EXPECT_NEAR(left[0]->texCoord4[0], -2.0 / 5, 1e-5);
    EXPECT_FLOAT_EQ(left[0]->texCoord2[0], 0);
}

TEST_F(Surface, LevelOuterSlopeLooksLikeTheProfilesEdge) {
    RoadClass& road = HandRoad(3);
    // With the outer point level with the edge the slope is neither banking nor cutting, so the
    // look comes from the profile's element 0 instead of the section's slope settings.
    for (size_t i = 1; i < road.models.size(); ++i)
        road.models[i].points[0].y = road.models[i].points[1].y;
    Section().points[0].colour = 0x123456; // the profile's element 0 is never read from a file
    road.BuildChunks();
    const std::vector<const QuadType*> left = Column(road, 1);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]->texture, nullptr);
    EXPECT_EQ(left[0]->colour, 0x123456u);
    for (float s :
         {left[0]->texCoord1[0], left[0]->texCoord2[0], left[0]->texCoord3[0], left[0]->texCoord4[0]})
        EXPECT_EQ(s, 0);
    EXPECT_NEAR(left[0]->texCoord4[1] - left[0]->texCoord1[1], 1.0, 1e-5) << "10 m per repeat";
}

TEST_F(Surface, PlaceholderTextureDrawsInThePointsColour) {
    RoadClass& road = HandRoad(3);
    SectionBitType& point = Section().points[1];
    // The placeholder must not reach the quad as a texture: the quad gets none and shows the
    // point's colour, while the transparent setting still carries over as alpha testing.
    point.texture = ProjectClass::EnsureNoTextureTexture();
    point.colour = 0x336699;
    point.transparent = true;
    road.BuildChunks();
    const std::vector<const QuadType*> column = Column(road, 2);
    ASSERT_FALSE(column.empty());
    EXPECT_EQ(column[0]->texture, nullptr);
    EXPECT_EQ(column[0]->colour, 0x336699u);
    EXPECT_TRUE(column[0]->alphaTested);
}

TEST_F(Surface, ScrollingTextureMarksTheChunk) {
    RoadClass& road = HandRoad(3);
    SectionBitType& point = Section().points[1];
    point.textureMovement = true;
    point.textureSpeed = 2;
    road.BuildChunks();
    // Chunks are numbered from 1, and the two spans of this road both fit into the first.
    EXPECT_TRUE(road.chunks[1]->hasMovingTextures);
    const std::vector<const QuadType*> column = Column(road, 2);
    EXPECT_TRUE(column[0]->textureMoves);
    EXPECT_NEAR(column[0]->textureLength, std::hypot(4.0, 0.5), 1e-5) << "its start edge's width";
}

TEST(LiningTexture, CoordinatesOfOneLiningQuad) {
    struct Case {
        const char* name;
        // The point's flags choose the length and the directions; position goes in and comes out
        // changed.
        SectionBitType point;
        double position, width, span;
        double length, after; // texture length and position after the call
        float s2, t3;         // s of corner 2, t of corner 3
    };
    SectionBitType plain, scaled, upstream, flipped;
    scaled.useScale = true;
    scaled.scale = 4;
    upstream.topEdgeUpstream = true;
    flipped.leftEdgeAlongPreviousBit = true;
    // The whole part of the incoming position is dropped before the span is added: 2.25 becomes
    // 0.25, and 10 / 5 = 2 more gives 2.25 again. Upstream subtracts instead: 0.75 - 2 = -1.25.
    // Mirroring negates the coordinates but not the position handed on. The drop cuts towards
    // zero, so -0.25 stays and ends at 0.75; rounding down would have made it 1.75.
    const Case cases[] = {
        {"width as length", plain, 2.25, 5, 10, 5, 2.25, 1, 2.25f},
        {"zero width", plain, 0.5, 0, 3, 1, 3.5, 1, 3.5f},
        {"fixed scale", scaled, 0, 2, 8, 4, 2, 0.5f, 2},
        {"top edge upstream", upstream, 0.75, 5, 10, 5, -1.25, 1, -1.25f},
        {"mirrored", flipped, 0.5, 5, 5, 5, 1.5, -1, -1.5f},
        {"negative position kept", plain, -0.25, 5, 5, 5, 0.75, 1, 0.75f},
    };
    for (const Case& c : cases) {
        double position = c.position, length = 0;
        const QuadTexCoordsType t =
            RoadChunkBuilder::BitTextureCoords(position, length, c.point, c.width, c.span);
        EXPECT_DOUBLE_EQ(length, c.length) << c.name;
        EXPECT_DOUBLE_EQ(position, c.after) << c.name;
        // The result counts corners from 0, so t[1] is corner 2 and t[2] is corner 3.
        EXPECT_FLOAT_EQ(t[1][0], c.s2) << c.name;
        EXPECT_FLOAT_EQ(t[2][1], c.t3) << c.name;
    }
}

class Strips : public ChunkTest {};

TEST_F(Strips, FiveStripsASideWithLanesAndLinesNumbered) {
    RoadClass& road =
        Build(SceneSpec({LinedDual()}, {Straight(kEast, kNorth, kEast + 100, kNorth)})).GetRoad(1)[0];
    std::vector<const QuadType*> left, right;
    for (const QuadType* q : AllQuads(road))
        if (q->modelIndex == 3 && q->lane != 0) (q->leftCarriageway ? left : right).push_back(q);
    ASSERT_EQ(left.size(), 5u);
    ASSERT_EQ(right.size(), 5u);
    // Lanes have positive numbers and lines negative ones. Both count from the outer edge of their
    // carriageway inwards, so the right side, listed from left to right, reads backwards.
    const int32_t leftLanes[] = {-1, 1, -2, 2, -3}, rightLanes[] = {-3, 2, -2, 1, -1};
    for (size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(left[k]->lane, leftLanes[k]);
        EXPECT_EQ(right[k]->lane, rightLanes[k]);
    }
    // The first line takes 0.15 / 10 of a 10 m texture, running down to 0 across its width.
    EXPECT_FLOAT_EQ(left[0]->texCoord1[0], 0.015f);
    EXPECT_FLOAT_EQ(left[0]->texCoord2[0], 0.0f);
    // Single precision this far from the origin holds positions to a few millimetres.
    EXPECT_NEAR(VectorDistance(left[0]->corner1, left[0]->corner2), 0.15, 2e-3);
    EXPECT_NEAR(VectorDistance(left[1]->corner1, left[1]->corner2), 3.5, 2e-3);
    EXPECT_FLOAT_EQ(left[1]->texCoord1[0], 0);
    EXPECT_FLOAT_EQ(left[1]->texCoord2[0], 1);
    // An inner line takes the middle of its texture.
    EXPECT_FLOAT_EQ(left[2]->texCoord1[0], 0.4925f);
    // Half the line's share of 0.015 lies on either side of the middle: 0.5 - 0.0075 and 0.5 +
    // 0.0075.
    EXPECT_FLOAT_EQ(left[2]->texCoord2[0], 0.5075f);
    EXPECT_FLOAT_EQ(left[2]->texCoord3[0], 0.5075f);
    EXPECT_FLOAT_EQ(left[2]->texCoord4[0], 0.4925f);
    // The right carriageway's line 1 lies at its right edge, mirrored; its t runs the other way.
    EXPECT_FLOAT_EQ(right[4]->texCoord1[0], 0.0f);
    EXPECT_FLOAT_EQ(right[4]->texCoord2[0], 0.015f);
    EXPECT_LT(right[4]->texCoord4[1], right[4]->texCoord1[1]);
    EXPECT_GT(left[0]->texCoord4[1], left[0]->texCoord1[1]);
    // Strips tile the column: each starts where the one before it ends.
    for (size_t k = 1; k < 5; ++k)
        EXPECT_TRUE(SameGLPoint(left[k]->corner1, left[k - 1]->corner2));
    // Three lines of 0.15 m and two lanes of 3.5 m make the carriageway 7.45 m wide.
    EXPECT_FLOAT_EQ(right[4]->corner2.z, float(kNorth + 7.45));
}

TEST_F(Strips, StripsShareOneScaleAlongTheRoadAnchoredToItsDistance) {
    struct Case {
        const char* scale;
        double length;
    } cases[] = {{"0", 10}, {"4", 4}};
    for (const Case& c : cases) {
        SectionSpec s = LinedDual();
        s.extra += std::string("    points.useScale[1] = 1\n    points.scale[1] = ") + c.scale + "\n";
        RoadClass& road = *Build(SceneSpec({s}, {Straight(kEast, kNorth, kEast + 100, kNorth)})).GetRoad(1);
        // The right carriageway is left out because its t runs the other way.
        for (const QuadType* q : AllQuads(road))
            if (q->lane != 0 && q->leftCarriageway) {
                const double d0 = road.models[size_t(q->modelIndex)].distance;
                const double d1 = road.models[size_t(q->modelIndex) + 1].distance;
                // t depends on the distance along the road and not on the strip's own width, so
                // lanes and lines stay in step. At 30 m a 4 m texture gives 7.5 repeats and starts
                // at 0.5; a 10 m one gives 3 and starts at 0.
                EXPECT_NEAR(q->texCoord1[1], d0 / c.length - std::trunc(d0 / c.length), 1e-5) << c.scale;
                EXPECT_NEAR(q->texCoord4[1] - q->texCoord1[1], (d1 - d0) / c.length, 1e-5) << c.scale;
            }
    }
}

TEST_F(Strips, SingleCarriagewayKeepsItsItemOrderUnderLeftHandTraffic) {
    SectionSpec s{"single", {{-4, 0, 2}, {4, 0}}, 2, 2, 3.5, ""};
    // Odd items are lines and even ones lanes. Item 2 is not set and takes the section's 3.5 m, so
    // the five add up to the stated 8 m. The widths all differ, so a reversed order would show.
    s.extra =
        "    leftDetails.width = 8\n    leftDetails.itemWidth[1] = 0.15\n    leftDetails.itemWidth[3] = 0.3\n"
        "    leftDetails.itemWidth[4] = 3.8\n    leftDetails.itemWidth[5] = 0.25\n";
    RoadClass& road = *Build(SceneSpec({s}, {Straight(kEast, kNorth, kEast + 100, kNorth)})).GetRoad(1);
    std::vector<double> widths;
    for (const QuadType* q : AllQuads(road))
        if (q->modelIndex == 3 && q->lane != 0) widths.push_back(VectorDistance(q->corner1, q->corner2));
    const double expected[] = {0.15, 3.5, 0.3, 3.8, 0.25};
    ASSERT_EQ(widths.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_NEAR(widths[k], expected[k], 2e-3) << k;
}

TEST_F(Strips, TransitionToMoreLanesGrowsTheAddedLaneFromNothing) {
    // Three lanes of 3.5 m and four lines of 0.15 m make the 11.1 m used for both the points and
    // the stated width.
    SectionSpec two = LinedDual(), three = DualCarriageway(3, 3.5, "three");
    three.points = {{-11.1, 0, 3}, {0, 0, 3}, {11.1, 0}};
    for (const char* side : {"leftDetails", "rightDetails"}) {
        three.extra += std::string("    ") + side + ".width = 11.1\n";
        for (int i : {1, 3, 5, 7})
            three.extra += std::string("    ") + side + ".itemWidth[" + std::to_string(i) + "] = 0.15\n";
    }
    RoadSpec road = Straight(kEast, kNorth, kEast + 400, kNorth);
    road.things = {ThingSpec{2, 0, 0, 1, {}}, ThingSpec{2, 150, 0, 0, {}}, ThingSpec{2, 250, 0, 2, {}}};
    // Declared ahead of the build, so that it holds what the width check reports while the strips
    // are made.
    DebugLines log;
    RoadClass& built = *Build(SceneSpec({two, three}, {road})).GetRoad(1);
    EXPECT_FALSE(log.Contains("width check returned"));
    // Per span and side the strips lie side by side, from one edge of the carriageway to the other.
    std::map<std::pair<int32_t, bool>, std::vector<const QuadType*>> spans;
    for (const QuadType* q : AllQuads(built))
        if (q->lane != 0) spans[{q->modelIndex, q->leftCarriageway}].push_back(q);
    bool sawTransition = false;
    // Starts far above a real width, so the last check fails if no transition span has a left lane
    // 1.
    double smallestAddedLane = 1e9;
    for (const auto& [key, strips] : spans) {
        const RoadModelType& m = built.models[size_t(key.first)];
        for (size_t k = 1; k < strips.size(); ++k)
            EXPECT_TRUE(SameGLPoint(strips[k]->corner1, strips[k - 1]->corner2)) << key.first;
        double sum = 0;
        for (const QuadType* q : strips)
            sum += VectorDistance(q->corner1, q->corner2);
        // Neighbours share their corners, so a strip that folded back over another would make the
        // sum longer than the direct distance from edge to edge.
        EXPECT_NEAR(sum, VectorDistance(strips.front()->corner1, strips.back()->corner2), 0.01) << key.first;
        if (m.flags & _rmTransition) {
            sawTransition = true;
            // Lanes count from the outer edge, so the added one is lane 1 on the left. Corners 1
            // and 2 give its width at the start of the span, where the first transition span has
            // it near 0.
            for (const QuadType* q : strips)
                if (key.second && q->lane == 1)
                    smallestAddedLane =
                        std::min(smallestAddedLane, double(VectorDistance(q->corner1, q->corner2)));
        }
    }
    EXPECT_TRUE(sawTransition);
    EXPECT_LT(smallestAddedLane, 0.01) << "the lane added at the left end grows from nothing";
}

TEST(ClampItems, LanesAndLinesAreCutToTheCarriageway) {
    struct Case {
        const char* name;
        std::vector<double> widths; // items 1..n
        int32_t i, previous, last;
        // The running width is what the items before i have used up; the limit is where the
        // carriageway ends.
        double running, limit;
        std::vector<double> after;
        // An overrun is taken from the line before a lane first, then from the lane. At 3.8 + 3.5
        // = 7.3 against 7.0, the line gives up its 0.15 and the lane the other 0.15, leaving 3.35.
        // Against 7.25 the line alone covers the 0.05. The span is the share the lane lost, 1 -
        // 3.35 / 3.5, and stays 0 where a line gave way.
        double runningAfter, span;
    } cases[] = {
        {"fits", {0.15, 3.5, 0.15}, 2, 1, 3, 0.15, 10, {0.15, 3.5, 0.15}, 3.65, 0},
        {"line cut", {0.15, 3.5, 0.15}, 3, 2, 3, 3.6, 3.7, {0.15, 3.5, 0.1}, 3.7, 0},
        {"lane squeezes the line before it",
         {0.15, 3.5, 0.15, 3.5, 0.15},
         4,
         3,
         5,
         3.8,
         7.0,
         {0.15, 3.5, 0.0, 3.35, 0.15},
         7.0,
         1 - 3.35 / 3.5},
        {"lane shortens the line before it",
         {0.15, 3.5, 0.15, 3.5, 0.15},
         4,
         3,
         5,
         3.8,
         7.25,
         {0.15, 3.5, 0.1, 3.5, 0.15},
         7.25,
         0},
        {"zero-wide lane", {0.15, 0, 0.15}, 2, 1, 3, 0.15, 0.1, {0.1, 0, 0.15}, 0.1, 0},
    };
    for (const Case& c : cases) {
        LaneDetailsType d;
        // Items count from 1, so element 0 is filled with a 0 that the checks below step over.
        d.details.itemWidths.assign(1, 0.0);
        d.details.itemWidths.insert(d.details.itemWidths.end(), c.widths.begin(), c.widths.end());
        d.spans.assign(d.details.itemWidths.size(), 0.0);
        double running = c.running;
        RoadChunkBuilder::ClampItemWidth(c.i, c.previous, c.last, d, running, c.limit);
        EXPECT_DOUBLE_EQ(running, c.runningAfter) << c.name;
        for (size_t k = 0; k < c.after.size(); ++k)
            EXPECT_NEAR(d.details.itemWidths[k + 1], c.after[k], 1e-9) << c.name << " item " << k + 1;
        EXPECT_NEAR(d.spans[size_t(c.i)], c.span, 1e-9) << c.name;
    }
}

TEST(ReverseDetails, WidthsSpansAndTexturesTurnRound) {
    LaneDetailsType d;
    d.details.itemWidths = {0, 1, 2, 3};
    d.spans = {0, 0.1, 0.2, 0.3};
    // These serve as three distinct addresses to tell the textures apart; the test compares the
    // pointers and does not look behind them.
    int a, b, c;
    d.details.itemTextures = {nullptr, reinterpret_cast<TextureClass*>(&a),
                              reinterpret_cast<TextureClass*>(&b), reinterpret_cast<TextureClass*>(&c)};
    d.details.itemTextureIndices = {0, 1, 2, 3};
    RoadChunkBuilder::ReverseSectionDetail(d);
    EXPECT_EQ(d.details.itemWidths, (std::vector<double>{0, 3, 2, 1}));
    EXPECT_EQ(d.spans, (std::vector<double>{0, 0.3, 0.2, 0.1}));
    EXPECT_EQ(d.details.itemTextures[1], reinterpret_cast<TextureClass*>(&c));
    // The indices keep their order although the textures turn round, and element 0 stays in place
    // in all the lists.
    EXPECT_EQ(d.details.itemTextureIndices, (std::vector<int32_t>{0, 1, 2, 3}));
}

class Marks : public ChunkTest {
protected:
    // The second road runs parallel, 50 m away, and shows whether a mark strays from its own road.
    // The chunks are already built here, so a test that adds a mark must build them again.
    RoadClass& TwoRoads() {
        Build(SceneSpec({LinedDual()}, {Straight(kEast, kNorth, kEast + 100, kNorth, "a"),
                                        Straight(kEast, kNorth + 50, kEast + 100, kNorth + 50, "b")}));
        return Road(1);
    }
};

TEST_F(Marks, LaneMarkLiesOnItsLaneOnlyAndReachesOneLengthBefore) {
    RoadClass& road = TwoRoads();
    MarkClass& mark = AddMark(road, 50);
    mark.lane = 2;
    road.BuildChunks();
    const std::vector<const QuadType*> quads = AllQuads(road);
    const std::vector<const QuadType*> decals = AllDecals(road);
    // Square: 3.5 m long; stations 10 m apart: the spans 40-50 and 50-60.
    ASSERT_EQ(decals.size(), 2u);
    for (const QuadType* d : decals) {
        EXPECT_EQ(d->markIndex, 1);
        bool onLaneTwo = false;
        // Corners 1 and 3 are opposite ends of a diagonal, so matching both ties the decal to the
        // whole strip of lane 2.
        for (const QuadType* q : quads)
            onLaneTwo |= q->lane == 2 && q->leftCarriageway && SameGLPoint(q->corner1, d->corner1) &&
                         SameGLPoint(q->corner3, d->corner3);
        EXPECT_TRUE(onLaneTwo);
    }
    // The decal covers the whole span although the mark is just 3.5 m long, so t places the
    // picture: it is 0 at the mark's distance, -2.86 at 40 m and 2.86 at 60 m.
    EXPECT_NEAR(decals[0]->texCoord1[1], (40.0 - 50) / 3.5, 1e-5);
    EXPECT_NEAR(decals[0]->texCoord4[1], 0, 1e-5);
    EXPECT_NEAR(decals[1]->texCoord4[1], (60.0 - 50) / 3.5, 1e-5);
    for (int32_t c = 1; c <= Road(2).ChunkCount(); ++c) {
        Road(2).BuildChunks();
        EXPECT_TRUE(AllDecals(Road(2)).empty()) << "marks of other roads stay off";
    }
}

TEST_F(Marks, PlacementOutsideTheTwoSidesLaysNothing) {
    struct Case {
        uint8_t placement;
        bool left;
    } cases[] = {{0, true}, {1, false}, {2, false}};
    for (const Case& c : cases) {
        // Builds the scene again for each placement, so the mark of the case before is gone.
        RoadClass& road = TwoRoads();
        MarkClass& mark = AddMark(road, 50);
        mark.placement = c.placement;
        mark.lane = 1;
        road.BuildChunks();
        const std::vector<const QuadType*> decals = AllDecals(road);
        if (c.placement == 2) {
            EXPECT_TRUE(decals.empty());
            continue;
        }
        ASSERT_EQ(decals.size(), 2u) << int(c.placement);
        for (const QuadType* q : AllQuads(road)) {
            // The decal has the start corners of the strip beneath it, so that strip tells which
            // carriageway it lies on: the left for placement 0, the right for 1.
            if (SameGLPoint(q->corner1, decals[0]->corner1) && SameGLPoint(q->corner2, decals[0]->corner2)) {
                EXPECT_EQ(q->leftCarriageway, c.left);
            }
        }
    }
}

TEST_F(Marks, MarkAcrossTheCarriagewayJoinsUpOverItsStrips) {
    RoadClass& road = TwoRoads();
    // 45 m is halfway along the span from 40 to 50 m, so no station falls on the mark.
    MarkClass& mark = AddMark(road, 45);
    mark.inLane = false;
    mark.isSquare = false;
    mark.length = 0;
    mark.offset = 1;
    road.BuildChunks();
    const std::vector<const QuadType*> decals = AllDecals(road);
    // Length 0: only the span holding the distance, one decal per strip, t and shift 0.
    ASSERT_EQ(decals.size(), 5u);
    // One picture is shared by the five strips: s starts at 0 on the first, goes on where the
    // strip before stopped and reaches 1 on the last, so no seam shows between lanes and lines.
    EXPECT_FLOAT_EQ(decals[0]->texCoord1[0], 0);
    for (size_t k = 1; k < decals.size(); ++k)
        EXPECT_FLOAT_EQ(decals[k]->texCoord1[0], decals[k - 1]->texCoord2[0]);
    EXPECT_FLOAT_EQ(decals[4]->texCoord2[0], 1);
    for (const QuadType* d : decals)
        EXPECT_FLOAT_EQ(d->texCoord1[1], 0);
}

class Areas : public ChunkTest {};

TEST_F(Areas, CarriagewayPlanAreaOfStraightAndArcRoads) {
    // Both carriageways together, 14.9 m; the straight road of 1000 m should cover 14,900 square
    // metres, give or take a thousandth.
    const double width = 2 * 7.45;
    {
        RoadClass& road =
            *Build(SceneSpec({LinedDual()}, {Straight(kEast, kNorth, kEast + 1000, kNorth)})).GetRoad(1);
        EXPECT_NEAR(CarriagewayArea(road), width * 1000, width * 1000 * 0.001);
    }
    // An arc of radius 300 turning 90 degrees, its tangents exactly as long as the arc needs.
    const double R = 300;
    RoadSpec arc;
    arc.name = "arc";
    // For a turn of 90 degrees the tangent length is R * tan 45 = R, so the arc takes up both legs
    // and no straight piece is left. The length is then 300 * pi / 2 = 471.24 m.
    arc.points = {{kEast, kNorth}, {kEast + R, kNorth, R, 0, "TurningPointCClass"}, {kEast + R, kNorth + R}};
    RoadClass& road = *Build(SceneSpec({LinedDual()}, {arc})).GetRoad(1);
    ASSERT_NEAR(road.Length, R * kPi / 2, 0.01);
    // The carriageways lie evenly about the centre line, so what the inside of the bend loses the
    // outside gains, and width times centre length holds as on a straight: about 7,021 square
    // metres.
    EXPECT_NEAR(CarriagewayArea(road), width * R * kPi / 2, width * R * kPi / 2 * 0.001);
}

} // namespace
