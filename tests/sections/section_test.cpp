/*
 * Checks one cross section in the stages it passes through after being read. Reading alone already
 * replaces zero berms, builds the height profile and sets the edge flags, so many tests need just
 * ReadSection. Lane directions come with AfterLoad, which asks the owning project for the driving
 * side, and textures and missing lane layouts with ResolveSectionTextures after that. Places count
 * from 1, and bit i runs from point i to point i + 1, so the last point has no bit. The height
 * queries take an offset with the opposite sign of a point's x.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "alignment/sections/Section.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"

namespace {

// Builds a scene with the section as its root and reads it from memory. The section comes back
// without an owner, and AfterLoad has not run: a test that needs lane directions calls SetOwner
// and AfterLoad itself.
std::unique_ptr<SectionClass> ReadSection(const std::string& body) {
    EnsureSceneClassesRegistered();
    std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = SectionClass\n";
    for (size_t at = 0; at < body.size();) {
        size_t end = body.find('\n', at);
        // A last line without a line break runs to the end of the body and gets its break below.
        if (end == std::string::npos) end = body.size();
        // Empty lines are left out. A raw string starts with a line break, so its first line is
        // empty: at and end are both 0, nothing is added, and the loop goes on at 1.
        if (end > at) text += body.substr(at, end - at) + "\n";
        at = end + 1;
    }
    text += "end SectionClass\n";
    TMemoryStream stream(text);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* section = ZvAs<SectionClass>(top.get());
    if (!section) return nullptr;
    // Released only after the cast has succeeded, so an object of another class is still freed by
    // top.
    top.release();
    return std::unique_ptr<SectionClass>(section);
}

// Points x = -5, -3.5, 3.5, 5 at height 0, 0.15, 0.15, 0 with bit 2 the carriageway.
const char* const OneCarriageway = R"(
 points.size = 4
 points.point[1][1] = -5
 points.point[1][2] = 0.15
 points.point[2][1] = -3.5
 points.point[3][1] = 3.5
 points.point[4][1] = 5
 points.point[4][2] = 0.15
 points.isRoad[2] = 1
 points.numberOfLanes[2] = 2
 points.texture[2] = 4
)";

// Supplies the driving side that AfterLoad asks its owner for. Unlike the current project of a
// list being read, it is handed to the section through SetOwner.
class DrivingProject : public ProjectClass {
public:
    explicit DrivingProject(bool right) : ProjectClass(nullptr), right_(right) {}
    bool DrivesOnRight() const override { return right_; }

private:
    bool right_;
};

} // namespace

TEST(Section, DefaultsWithoutKeys) {
    auto s = ReadSection("");
    ASSERT_TRUE(s);
    // Size 1 means no points: it is place 0 alone.
    EXPECT_EQ(s->points.size(), 1u);
    EXPECT_EQ(s->bridgePoints.size(), 1u);
    EXPECT_EQ(s->tunnelPoints.size(), 1u);
    for (double v : {s->leftBankingScale, s->rightBankingScale, s->leftCuttingScale, s->rightCuttingScale})
        EXPECT_EQ(v, 1.0);
    EXPECT_EQ(s->bermHeightBanking, 10.0);
    EXPECT_EQ(s->bermWidthCutting, 1.0);
    EXPECT_EQ(s->HeightProfileCount(), 0);
    // Without tunnel points the height is this far negative number and not 0, so a caller cannot
    // take it for a tunnel of no height.
    EXPECT_EQ(s->TunnelHeight(), -4294967294.0);
}

TEST(Section, KeysAndAliases) {
    // Some keys depend on order or on their value. isRoad[2] is given twice and the later 0 holds;
    // rightBankingColour follows bankingColour and keeps its own 7. isRoad is accepted for a
    // bridge point when it is 0, even with no bridge points, while a 1 is refused, as
    // BadIndicesAndSizesAreRejected shows.
    auto s = ReadSection(R"(
 name = "two lanes"
 groupID = 3
 points.size = 4
 points.isRoad[3] = 1
 points.isRoad[2] = 1
 points.isRoad[2] = 0
 points.isBarrier[1] = 1
 points.left[2] = 1
 points.designation[1] = 7
 bermHeightBanking = 0
 bermWidthCutting = 2.5
 leftTheta1 = 0.5
 leftTheta2 = 9
 rightTheta1 = 0.25
 theCuttingTexture = 6
 theLeftBankingTexture = 2
 bankingColour = 255
 rightBankingColour = 7
 thePoints.texture[1] = 9
 center[2] = 1.5
 leftDetails.size = 3
 leftDetails.itemWidth[2] = 3.25
 leftDetails.texture[3] = 5
 bridgePoints.isRoad[1] = 0
)");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->name, "two lanes");
    EXPECT_EQ(s->groupID, 3);
    EXPECT_EQ(s->points[3].designation, 1);
    EXPECT_EQ(s->points[2].designation, 0);
    EXPECT_EQ(s->points[1].designation, 7);
    EXPECT_TRUE(s->points[1].isBarrier);
    // The text sets left for this bit, but the value does not survive reading: the flag is worked
    // out from the carriageways by SetLaneDirections.
    EXPECT_FALSE(s->points[2].left);
    EXPECT_EQ(s->bermHeightBanking, 10.0);
    EXPECT_EQ(s->bermWidthCutting, 2.5);
    EXPECT_EQ(s->leftBankingAngle, 0.5);
    // The one key leftTheta1 sets the banking angle of both sides, and rightTheta1 the cutting
    // angle of both. The 9 of leftTheta2 shows up in none of the four.
    EXPECT_EQ(s->rightBankingAngle, 0.5);
    EXPECT_EQ(s->leftCuttingAngle, 0.25);
    EXPECT_EQ(s->rightCuttingAngle, 0.25);
    EXPECT_EQ(s->leftCuttingTextureIndex, 6);
    EXPECT_EQ(s->rightCuttingTextureIndex, 6);
    EXPECT_EQ(s->leftBankingTextureIndex, 2);
    EXPECT_EQ(s->leftBankingColour, 255);
    EXPECT_EQ(s->rightBankingColour, 7);
    EXPECT_EQ(s->points[1].textureIndex, 9);
    EXPECT_EQ(s->center.y, 1.5);
    EXPECT_EQ(s->leftDetails.itemWidths.size(), 4u);
    EXPECT_EQ(s->leftDetails.itemWidths[2], 3.25);
    EXPECT_EQ(s->leftDetails.itemTextureIndices[3], 5);
}

// A zero in the file cannot stand for a berm without height or width: it is replaced by 10 for a
// height and 1 for a width. Other values stay, even one as small as 0.25.
TEST(Section, ZeroBermsReadAsTheirDefaultsAtEnd) {
    auto zero = ReadSection(" bermHeightBanking = 0\n bermWidthBanking = 0\n bermHeightCutting = 0\n"
                            " bermWidthCutting = 0\n");
    EXPECT_EQ(zero->bermHeightBanking, 10.0);
    EXPECT_EQ(zero->bermWidthBanking, 1.0);
    EXPECT_EQ(zero->bermHeightCutting, 10.0);
    EXPECT_EQ(zero->bermWidthCutting, 1.0);
    auto given = ReadSection(" bermHeightBanking = 3\n bermWidthBanking = 0.5\n bermHeightCutting = 4\n"
                             " bermWidthCutting = 0.25\n");
    EXPECT_EQ(given->bermHeightBanking, 3.0);
    EXPECT_EQ(given->bermWidthBanking, 0.5);
    EXPECT_EQ(given->bermHeightCutting, 4.0);
    EXPECT_EQ(given->bermWidthCutting, 0.25);
}

// Each body has one bad key: an index of 0 or past the size, a coordinate that is missing or out
// of range, a size that is negative or too large, an array used before it has a size, or a flag
// its kind of point does not take.
TEST(Section, BadIndicesAndSizesAreRejected) {
    struct Case {
        const char* body;
    } cases[] = {
        {" points.size = 2\n points.point[1][3] = 1\n"},
        {" points.size = 2\n points.point[3][1] = 1\n"},
        {" points.size = 2\n points.point[0][1] = 1\n"},
        {" points.size = 2\n points.point[1] = 1\n"},
        {" points.size = -1\n"},
        {" points.size = 2000000000\n"},
        {" heightProfilePoints.size = 1\n heightProfilePoints[1][0] = 1\n"},
        {" center[3] = 1\n"},
        {" leftDetails.size = 3\n leftDetails.itemWidth[4] = 1\n"},
        {" rightDetails.texture[1] = 1\n"},
        {" tunnelPoints.size = 2\n tunnelPoints.isBarrier[1] = 1\n"},
        {" bridgePoints.size = 2\n bridgePoints.isRoad[1] = 1\n"},
    };
    for (const Case& c : cases) {
        try {
            ReadSection(c.body);
            // Reached only when the read went through without an exception, which means the bad
            // key was accepted.
            ADD_FAILURE() << c.body;
        } catch (const ERangeError&) {
        } catch (const EAssertionFailed&) {
        } catch (const std::exception& e) {
            // The two accepted types are caught first, as handlers are tried in order. Another
            // exception, such as an import error, is a failure, and its text is reported with the
            // body.
            ADD_FAILURE() << c.body << e.what();
        }
    }
}

TEST(Section, LaneDirectionsFollowTheDrivingSide) {
    for (bool right : {false, true}) {
        // The project is declared before the section and so destroyed after it: the owner stays
        // valid as long as the section lives.
        DrivingProject project(right);
        auto s = ReadSection(OneCarriageway);
        s->SetOwner(&project);
        s->AfterLoad();
        // A lone carriageway takes the project's driving side, so its left flag is the opposite of
        // right.
        EXPECT_EQ(s->points[2].left, !right);
    }
    // With one carriageway the direction cannot be worked out without asking a project, so
    // AfterLoad refuses a section that has no owner.
    auto orphan = ReadSection(OneCarriageway);
    EXPECT_THROW(orphan->AfterLoad(), EAssertionFailed);

    DrivingProject project(true);
    // With two carriageways their order decides and not the driving side: the first is the left
    // one even in a project that drives on the right.
    auto two = ReadSection(" points.size = 4\n points.isRoad[1] = 1\n points.isRoad[3] = 1\n");
    two->SetOwner(&project);
    two->SetLaneDirections();
    EXPECT_TRUE(two->points[1].left);
    EXPECT_FALSE(two->points[3].left);
}

// A scene's lane layout of at most one item is no layout: it is fitted to the carriageway's lanes when the
// section's textures are resolved; one of two items or more is kept.
TEST(Section, LayoutsOfOneItemAreFittedToTheCarriageway) {
    struct Case {
        const char* details;
        size_t items; // item places after resolving, place 0 included
    } cases[] = {
        {"", 6},
        {" leftDetails.size = 1\n leftDetails.texture[1] = 1\n", 6},
        {" leftDetails.size = 2\n leftDetails.itemWidth[1] = 7\n leftDetails.texture[1] = 1\n", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.details);
        // Driving on the left makes the lone carriageway the left one, so leftDetails is the
        // layout that gets fitted.
        DrivingProject project(false);
        auto s = ReadSection(std::string(OneCarriageway) + c.details);
        s->SetOwner(&project);
        s->AfterLoad();
        // Has to follow AfterLoad, which sets the lane direction: before that the carriageway
        // would count as the right one and leftDetails would not be fitted.
        project.ResolveSectionTextures(s.get());
        ASSERT_EQ(s->leftDetails.itemWidths.size(), c.items);
        // Six places are place 0 and five items, with the lanes at 2 and 4, each 7 / 2 = 3.5 wide.
        // The given layout of two items keeps its three places instead.
        if (c.items == 6) {
            EXPECT_EQ(s->leftDetails.lanes, 2);
            EXPECT_EQ(s->leftDetails.itemWidths[2], 3.5);
            EXPECT_EQ(s->leftDetails.itemWidths[4], 3.5);
        }
    }
}

// The automatic height profile runs from the first point of the least x to the last point of the greatest:
// steps at both ends are kept whole.
TEST(Section, AutoProfileKeepsStepsAtBothEnds) {
    auto s = ReadSection(R"(
 points.size = 4
 points.point[1][1] = -5
 points.point[2][1] = -5
 points.point[2][2] = 0.15
 points.point[3][1] = 5
 points.point[3][2] = 0.15
 points.point[4][1] = 5
 points.isRoad[2] = 1
 autoUpdateHeightProfile = 1
)");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->HeightProfileCount(), 4);
    // Points 1 and 2 share x = -5, and points 3 and 4 share x = 5. Starting at the second of the
    // first pair would lose (-5, 0), and ending at the first of the last pair would lose (5, 0).
    const TPoint2D want[] = {{-5, 0}, {-5, 0.15}, {5, 0.15}, {5, 0}};
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_FLOAT_EQ(s->GetHeightProfilePoint(i).x, want[i - 1].x) << i;
        EXPECT_FLOAT_EQ(s->GetHeightProfilePoint(i).y, want[i - 1].y) << i;
    }
}

TEST(Section, CarriagewayQueries) {
    DrivingProject project(false);
    auto s = ReadSection(OneCarriageway);
    s->SetOwner(&project);
    s->AfterLoad();
    double ls, le, rs, re;
    // Returns the number of carriageways and fills a pair of edges for each side. A side without
    // one gets NaN, so a caller has to look at the count or test for NaN before using the numbers.
    EXPECT_EQ(s->GetCarriagewayEdges(ls, le, rs, re), 1);
    EXPECT_EQ(ls, -3.5);
    EXPECT_EQ(le, 3.5);
    EXPECT_TRUE(std::isnan(rs) && std::isnan(re));
    EXPECT_EQ(s->LeftCarriagewayIndex(), 2);
    // 0 stands for no carriageway on this side, which is possible because place 0 holds no bit.
    EXPECT_EQ(s->RightCarriagewayIndex(), 0);
    EXPECT_EQ(s->LeftLaneCount(), 2);
    EXPECT_EQ(s->RightLaneCount(), 0);
    // There is no right carriageway here, and the answer is not NaN as with the edges above: it
    // has the x of the section's first point.
    TPoint2D right = s->CarriagewayOuterEdge(false);
    EXPECT_EQ(right.x, -5);
    EXPECT_EQ(s->CarriagewayOuterEdge(true).x, -3.5);
    EXPECT_EQ(s->Width(), 10);
    float first, last;
    s->GetOuterOffsets(first, last);
    EXPECT_EQ(first, -5.0f);
    EXPECT_EQ(last, 5.0f);

    // The last point closes the last bit and carries none: a road flag there counts for nothing.
    auto flagged = ReadSection(std::string(OneCarriageway) + " points.isRoad[4] = 1\n");
    EXPECT_EQ(flagged->CarriagewayCount(), 1);
    // A single point is both outer offsets.
    auto single = ReadSection(" points.size = 1\n points.point[1][1] = 2.5\n");
    single->GetOuterOffsets(first, last);
    EXPECT_EQ(first, 2.5f);
    EXPECT_EQ(last, 2.5f);

    auto none = ReadSection(" points.size = 3\n");
    try {
        none->GetCarriagewayEdges(ls, le, rs, re);
        FAIL();
    } catch (const EAssertionFailed& e) {
        // The message counts the points without place 0.
        EXPECT_EQ(e.Message(), "failed to find any carriageways (3 points)");
    }
    // Unlike GetCarriagewayEdges, this does not throw when there is no carriageway: the heights
    // come back as NaN.
    none->GetCarriagewayEdgeHeights(ls, le, rs, re);
    EXPECT_TRUE(std::isnan(ls));
    EXPECT_EQ(none->CarriagewayOuterEdge(true).x, 0);
}

TEST(Section, LaneLayouts) {
    SectionDetailType d;
    d.lanes = 2;
    d.width = 7;
    // Place 0 is unused, odd places are the lines and even ones the lanes. Here the lines have no
    // width, so the two lanes make up the whole 7.
    d.itemWidths = {0, 0, 3.5, 0, 3.5, 0};
    TextureClass lane(nullptr);
    SectionDetailType kept = d;
    // The lane count agrees and the width is off by 0.005, which is close enough for the layout to
    // be kept as it is.
    FitLaneDetails(kept, 2, &lane, 7.005);
    EXPECT_EQ(kept.itemWidths.size(), 6u);
    EXPECT_EQ(kept.width, 7);
    // Off by 0.02 is too much: the layout is made anew, with lanes of 7.02 / 2 = 3.51 and the
    // given texture on its items, but none at place 0.
    FitLaneDetails(d, 2, &lane, 7.02);
    EXPECT_EQ(d.width, 7.02);
    EXPECT_EQ(d.itemWidths[2], 3.51);
    EXPECT_EQ(d.itemTextures[5], &lane);
    EXPECT_EQ(d.itemTextures[0], nullptr);

    SectionDetailType l;
    l.itemWidths = {0, 0.15, 3.5, 0.15, 3.5, 0.15};
    // The offset is the sum of the items before the lane and half the lane: 0.15 + 3.5 / 2 = 1.9
    // for lane 1, and 0.15 + 3.5 + 0.15 + 1.75 = 5.55 for lane 2. Lane 1.5 lies halfway between
    // them, at 3.725.
    EXPECT_NEAR(LaneCentreOffset(l, 1), 1.9, 1e-12);
    EXPECT_NEAR(LaneCentreOffset(l, 2), 5.55, 1e-12);
    EXPECT_NEAR(LaneCentreOffset(l, 1.5), 3.725, 1e-12);
    EXPECT_NO_THROW(LaneCentreOffset(l, 40));
    EXPECT_NO_THROW(LaneCentreOffset(l, -3));
    // Lane numbers out of range are brought back to the layout's ends. This has to happen before
    // the number becomes an integer index, since 1e300 fits no integer type.
    EXPECT_EQ(LaneCentreOffset(l, 1e300), LaneCentreOffset(l, 40));

    SectionDetailType source = l, copy;
    // Beyond the source's index array a held texture gives its place in the category, less one.
    TextureClass first(nullptr), third(nullptr);
    first.indexOf = 3;
    third.indexOf = 8;
    source.itemTextures = {nullptr, &first, nullptr, &third};
    source.itemTextureIndices = {0, 1};
    CopySectionDetail(source, copy);
    EXPECT_EQ(copy.itemWidths, l.itemWidths);
    // The copy has as many indices as there are widths, six. Place 1 is in the source's index
    // array, so its 1 is kept although the texture there would give 3 - 1 = 2. Place 3 is beyond
    // that array and gets 8 - 1 = 7. Places without an index or a texture get 0.
    EXPECT_EQ(copy.itemTextureIndices, (std::vector<int32_t>{0, 1, 0, 7, 0, 0}));
    EXPECT_EQ(copy.itemTextures[3], &third);

    DrivingProject project(false);
    auto s = ReadSection(OneCarriageway);
    s->SetOwner(&project);
    s->AfterLoad();
    s->points[2].texture = &first;
    SectionDetailType fitted;
    s->FitLeftLaneDetails(fitted);
    EXPECT_EQ(fitted.lanes, 2);
    EXPECT_EQ(fitted.itemWidths.size(), 6u);
    EXPECT_EQ(fitted.itemWidths[4], 3.5);
    EXPECT_EQ(fitted.itemTextures[3], &first);
    SectionDetailType untouched;
    // Without a right carriageway there is nothing to fit to, and the layout keeps its initial
    // single place.
    s->FitRightLaneDetails(untouched);
    EXPECT_EQ(untouched.itemWidths.size(), 1u);

    // A negative lane count would give a negative number of items, so fitting refuses it.
    s->points[2].numberOfLanes = -5;
    SectionDetailType bad;
    EXPECT_THROW(s->FitLeftLaneDetails(bad), EAssertionFailed);
}

TEST(Section, HeightProfileAnswers) {
    SectionClass s(nullptr);
    // Place 0 is unused; the profile is level to x = 2, steps up by 0.15 there and is level again
    // to x = 5. At the step itself the later point counts, giving 0.15. Before the first and
    // beyond the last point the end heights go on.
    SectionSummaryPointsArray step{{0, 0}, {0, 0}, {2, 0}, {2, 0.15}, {5, 0.15}};
    struct Case {
        double x, y;
    } cases[] = {{2, 0.15}, {1, 0}, {3, 0.15}, {-1, 0}, {6, 0.15}, {3.5, 0.15}};
    for (const Case& c : cases)
        EXPECT_NEAR(s.HeightProfileAt(&step, -c.x), c.y, 1e-12) << c.x;
    // Two points at one x are a step, but a third leaves the height there undecided.
    // AddHeightProfilePoint keeps such profiles from arising.
    SectionSummaryPointsArray three{{0, 0}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_THROW(s.HeightProfileAt(&three, -1), EAssertionFailed);
    // This profile has a height in the unused place 0, which is refused too.
    SectionSummaryPointsArray badZero{{0, 1}, {1, 0}};
    EXPECT_THROW(s.HeightProfileAt(&badZero, 0), EAssertionFailed);
}

TEST(Section, ProfileGivenInTheFileIsKept) {
    auto s = ReadSection(std::string(OneCarriageway) +
                         " heightProfilePoints.size = 2\n heightProfilePoints[1][1] = -1\n"
                         " heightProfilePoints[2][1] = 1\n heightProfilePoints[2][2] = 3\n");
    // A profile made from the section's points would run from -5 to 5 and stay within 0.15, so two
    // points and a height of 3 show that the given one was not replaced.
    ASSERT_EQ(s->HeightProfileCount(), 2);
    EXPECT_EQ(s->GetHeightProfilePoint(2).y, 3);
    EXPECT_FALSE(s->points[1].topEdgeUpstream);
}

TEST(Section, SurfaceProfileAtEnd) {
    // Outer bits slope up 0.15 m from the carriageway to the edges.
    auto s = ReadSection(OneCarriageway);
    ASSERT_GE(s->HeightProfileCount(), 2);
    for (int32_t i = 2; i <= s->HeightProfileCount(); ++i)
        EXPECT_GE(s->GetHeightProfilePoint(i).x, s->GetHeightProfilePoint(i - 1).x);
    // Offset 4.5 is x = -4.5, on bit 1, which falls from 0.15 at -5 to 0 at -3.5: 0.15 * 1 / 1.5 =
    // 0.1. In the same way 4.25 gives 0.15 * 0.75 / 1.5 = 0.075.
    EXPECT_NEAR(s->HeightProfileAt(nullptr, 4.5), 0.1, 1e-9);
    EXPECT_NEAR(s->HeightProfileAt(nullptr, 0), 0, 1e-9);
    EXPECT_NEAR(s->ProfileHeightAt(4.25), 0.075, 1e-9);
    // Edge flags: rising bits get them, falling bits do not.
    EXPECT_FALSE(s->points[1].topEdgeUpstream);
    EXPECT_TRUE(s->points[3].topEdgeUpstream);
    EXPECT_TRUE(s->points[3].leftEdgeAlongPreviousBit);
}

// A footway behind a kerb wall (barrier bits 2 to 4), two carriageways, a shoulder.
const char* const KerbedRoad = R"(
 points.size = 8
 points.point[1][1] = -7
 points.point[1][2] = 0.15
 points.point[2][1] = -5
 points.point[2][2] = 0.15
 points.point[3][1] = -5
 points.point[3][2] = 0.9
 points.point[4][1] = -4.8
 points.point[4][2] = 0.9
 points.point[5][1] = -4.8
 points.point[6][2] = 0.1
 points.point[7][1] = 3.5
 points.point[7][2] = 0.02
 points.point[8][1] = 4.5
 points.point[8][2] = 0.3
 points.isBarrier[2] = 1
 points.isBarrier[3] = 1
 points.isBarrier[4] = 1
 points.isRoad[5] = 1
 points.isRoad[6] = 1
 tunnelPoints.size = 3
 tunnelPoints.point[2][2] = 5
 tunnelPoints.useScale[1] = 1
 tunnelPoints.leftEdgeAlongPreviousBit[1] = 1
 tunnelPoints.topEdgeUpstream[2] = 1
 bridgePoints.size = 3
 bridgePoints.point[2][2] = 1
 bridgePoints.useScale[1] = 1
 bridgePoints.useScale[2] = 1
)";

TEST(Section, SurfaceProfileSkipsTheKerbWall) {
    auto s = ReadSection(KerbedRoad);
    // Worked by hand: the wall top never appears; beyond the wall the surface steps down
    // 1e-8 m on; the 1e-8 points after the other corners repeat their corner and are dropped.
    const TPoint2D expected[] = {{-7, 0.15}, {-5, 0.15}, {-5 + 1e-8, 0}, {0, 0.1}, {3.5, 0.02}, {4.5, 0.3}};
    ASSERT_EQ(s->HeightProfileCount(), 6);
    for (int32_t i = 1; i <= 6; ++i) {
        EXPECT_DOUBLE_EQ(s->GetHeightProfilePoint(i).x, expected[i - 1].x) << i;
        EXPECT_NEAR(s->GetHeightProfilePoint(i).y, expected[i - 1].y, 1e-12) << i;
    }
    // Over the wall the road surface is the carriageway's edge.
    struct Case {
        // The two queries differ over the wall, between -5 and -4.8. ProfileHeightAt gives the
        // height of the carriageway's edge, 0, while HeightProfileAt runs along the stored profile
        // from (-5, 0) to (0, 0.1): at -4.9 that is 0.1 * 0.1 / 5 = 0.002.
        double x, surface, profile;
    } cases[] = {{-8, 0.15, 0.15},         {-6, 0.15, 0.15},
                 {-5, 0.15, 0.15},         {-4.9, 0, 0.1 * 0.1 / 5},
                 {-4.8, 0, 0.1 * 0.2 / 5}, {2, 0.1 - 0.08 * 2 / 3.5, 0.1 - 0.08 * 2 / 3.5},
                 {4, 0.16, 0.16},          {6, 0.3, 0.3}};
    for (const Case& c : cases) {
        EXPECT_NEAR(s->ProfileHeightAt(-c.x), c.surface, 1e-9) << c.x;
        EXPECT_NEAR(s->HeightProfileAt(nullptr, -c.x), c.profile, 1e-8) << c.x;
    }

    // Two carriageways: the first carries the left-hand lanes.
    s->SetLaneDirections();
    double ls, le, rs, re;
    s->GetCarriagewayEdgeHeights(ls, le, rs, re);
    EXPECT_EQ(ls, 0);
    EXPECT_EQ(le, 0.1);
    EXPECT_EQ(rs, 0.1);
    EXPECT_EQ(re, 0.02);
    EXPECT_EQ(s->GetCarriagewayEdges(ls, le, rs, re), 2);
    EXPECT_EQ(ls, -4.8);
    EXPECT_EQ(re, 3.5);

    // Edge flags: bits that rise, the wall's face among them.
    const bool rising[] = {false, true, false, false, true, false, true};
    for (int32_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(s->points[size_t(i)].topEdgeUpstream, rising[i - 1]) << i;
        EXPECT_EQ(s->points[size_t(i)].leftEdgeAlongPreviousBit, rising[i - 1]) << i;
    }
    // Bridge bits lose their scale and get the same flags; tunnel bits lose all three.
    EXPECT_FALSE(s->bridgePoints[1].useScale || s->bridgePoints[2].useScale);
    // The bridge heights are 0, 1, 0, so bit 1 rises and bit 2 falls. The tunnel's bit 1 rises as
    // well, to 5, yet its flags are cleared, including those the text sets.
    EXPECT_TRUE(s->bridgePoints[1].topEdgeUpstream && s->bridgePoints[1].leftEdgeAlongPreviousBit);
    EXPECT_FALSE(s->bridgePoints[2].topEdgeUpstream);
    for (size_t i : {1u, 2u}) {
        EXPECT_FALSE(s->tunnelPoints[i].useScale) << i;
        EXPECT_FALSE(s->tunnelPoints[i].leftEdgeAlongPreviousBit) << i;
        EXPECT_FALSE(s->tunnelPoints[i].topEdgeUpstream) << i;
    }
}

TEST(Section, SurfaceProfileKeepsAKerbFaceThatIsNoBarrier) {
    // The face rises straight up at x = 0: no point 1e-8 m beyond it.
    auto s = ReadSection(R"(
 points.size = 4
 points.point[1][1] = -3
 points.point[3][2] = 0.15
 points.point[4][1] = 2
 points.point[4][2] = 0.15
)");
    // Point 2 is not in the text and stays at (0, 0). Both ends of the face are kept, and the
    // values are compared exactly, so a point moved by 1e-8 would show up.
    const TPoint2D expected[] = {{-3, 0}, {0, 0}, {0, 0.15}, {2, 0.15}};
    ASSERT_EQ(s->HeightProfileCount(), 4);
    for (int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(s->GetHeightProfilePoint(i).x, expected[i - 1].x) << i;
        EXPECT_EQ(s->GetHeightProfilePoint(i).y, expected[i - 1].y) << i;
    }
}

TEST(Section, SurfaceProfileNeverStepsBack) {
    // A kerb face leaning back by a tenth of a micrometre, finer than single precision at 5 m,
    // and a railing (a barrier) from its top down to the carriageway.
    auto s = ReadSection(R"(
 points.size = 5
 points.point[1][1] = -7
 points.point[1][2] = 0.15
 points.point[2][1] = -5
 points.point[2][2] = 0.15
 points.point[3][1] = -5.0000001
 points.point[3][2] = 0.3
 points.point[4][1] = -4.8
 points.point[4][2] = 0.15
 points.point[5][1] = 3
 points.point[5][2] = 0.15
 points.isBarrier[3] = 1
)");
    // Near 5 neighbouring floats are about 4.8e-7 apart, so -5.0000001 and -5 are the same number
    // in single precision. The order has to hold in double, as checked below.
    ASSERT_EQ(s->HeightProfileCount(), 3);
    for (int32_t i = 2; i <= s->HeightProfileCount(); ++i)
        EXPECT_GE(s->GetHeightProfilePoint(i).x, s->GetHeightProfilePoint(i - 1).x) << i;
}

TEST(Section, AutoProfileTakesAllPoints) {
    auto s =
        ReadSection(std::string(OneCarriageway) + " points.isBarrier[1] = 1\n autoUpdateHeightProfile = 1\n");
    // The barrier on bit 1 would keep that bit out of the surface profile, but the automatic
    // profile takes the points as they are, so all four are there.
    ASSERT_EQ(s->HeightProfileCount(), 4);
    EXPECT_EQ(s->GetHeightProfilePoint(1).x, -5);
    EXPECT_EQ(s->GetHeightProfilePoint(4).y, 0.15);
}

TEST(Section, HeightProfilePointsAddOnlyForwardAndOneStep) {
    struct Case {
        const char* what;
        SectionSummaryPointsArray profile;
        TPoint2D point;
        // Says what becomes of a point that may not be added: false drops it, true puts it in the
        // last point's place. A point that may be added is appended either way, as the last row
        // shows.
        bool replace;
        int32_t count; // after the call
        // Tells a dropped point from one that replaced the last, since the count is the same for
        // both.
        double lastY;  // y of the last point after the call
    } cases[] = {
        {"backwards", {{0, 0}, {1, 1}}, {0.5, 7}, false, 1, 1},
        {"backwards, replacing", {{0, 0}, {1, 1}}, {0.5, 7}, true, 1, 7},
        {"back by less than a float's spacing", {{0, 0}, {5, 1}}, {5 - 1e-7, 2}, false, 1, 1},
        {"back by almost nothing", {{0, 0}, {0, 1}}, {-1e-300, 2}, false, 1, 1},
        {"same point", {{0, 0}, {1, 1}}, {1, 1.0000001}, false, 1, 1},
        {"same point, replacing", {{0, 0}, {1, 1}}, {1, 1.0000001}, true, 1, 1.0000001},
        {"a step", {{0, 0}, {1, 1}}, {1, 2}, false, 2, 2},
        {"a step within a micrometre", {{0, 0}, {5, 1}}, {5 + 5e-7, 2}, false, 2, 2},
        {"no second step", {{0, 0}, {0, 0}, {1, 1}, {1, 2}}, {1, 3}, false, 3, 2},
        {"no second step, replacing", {{0, 0}, {0, 0}, {1, 1}, {1, 2}}, {1, 3}, true, 3, 3},
        {"forwards", {{0, 0}, {1, 1}}, {4, 3}, true, 2, 3},
    };
    for (Case& c : cases) {
        // The count leaves out place 0. The function returns the new count, which is also the
        // place of the last point, and enlarges the array when it needs room.
        const int32_t count = int32_t(c.profile.size()) - 1;
        const int32_t n = AddHeightProfilePoint(c.profile, c.point, count, c.replace);
        EXPECT_EQ(n, c.count) << c.what;
        EXPECT_EQ(c.profile[size_t(n)].y, c.lastY) << c.what;
        // The rule behind all the rows: x does not decrease from one point to the next. Going back
        // is judged without a tolerance, so even -1e-300 after 0 is refused.
        EXPECT_LE(c.profile[size_t(n - 1)].x, c.profile[size_t(n)].x) << c.what;
    }
}

TEST(Section, CloneCopiesEverything) {
    // The values differ from the defaults, so a member left out of the copy shows up in a check
    // below. The one-item left layout also shows that cloning copies a layout without fitting it
    // to the lanes.
    auto s =
        ReadSection(std::string(OneCarriageway) +
                    " name = \"x\"\n groupID = 4\n leftDetails.size = 1\n leftDetails.itemWidth[1] = 2\n"
                    " rightDetails.size = 3\n rightDetails.itemWidth[2] = 3.25\n useBermCutting = 1\n"
                    " bermWidthBanking = 0.75\n bermHeightCutting = 6\n center[1] = 0.5\n"
                    " bridgePoints.size = 2\n bridgePoints.point[2][1] = 6\n bridgePoints.texture[1] = 3\n"
                    " tunnelPoints.size = 3\n tunnelPoints.point[3][2] = 4.5\n"
                    " rightCuttingAngle = 0.6\n leftBankingColour = 9\n");
    // The section and its copy point at these textures without owning them: road is held in
    // several places at once, and the copy is expected to hold the same addresses, not clones.
    TextureClass road(nullptr), slope(nullptr), berm(nullptr);
    s->points[2].texture = &road;
    s->bridgePoints[1].texture = &road;
    s->leftCuttingTexture = &slope;
    s->rightBankingTexture = &slope;
    s->bermBankingTexture = &berm;
    s->leftDetails.itemTextures[1] = &road;
    std::unique_ptr<DBObjectClass> c = s->Clone(nullptr, false, nullptr);
    // A plain pointer into the clone; c goes on owning it until the end of the test.
    auto* copy = ZvAs<SectionClass>(c.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "x");
    EXPECT_EQ(copy->groupID, 4);
    EXPECT_EQ(copy->points.size(), 5u);
    EXPECT_EQ(copy->points[2].textureIndex, 4);
    EXPECT_EQ(copy->points[4].y, 0.15);
    EXPECT_EQ(copy->points[2].texture, &road);
    ASSERT_EQ(copy->bridgePoints.size(), 3u);
    EXPECT_EQ(copy->bridgePoints[2].x, 6);
    EXPECT_EQ(copy->bridgePoints[1].textureIndex, 3);
    EXPECT_EQ(copy->bridgePoints[1].texture, &road);
    ASSERT_EQ(copy->tunnelPoints.size(), 4u);
    EXPECT_EQ(copy->tunnelPoints[3].y, 4.5);
    // Worked out from the copied tunnel points, whose greatest height is the 4.5 of point 3.
    EXPECT_EQ(copy->TunnelHeight(), 4.5);
    EXPECT_EQ(copy->leftCuttingTexture, &slope);
    EXPECT_EQ(copy->rightBankingTexture, &slope);
    EXPECT_EQ(copy->bermBankingTexture, &berm);
    EXPECT_EQ(copy->rightCuttingAngle, 0.6);
    EXPECT_EQ(copy->leftBankingColour, 9);
    EXPECT_EQ(copy->center.x, 0.5);
    EXPECT_EQ(copy->leftDetails.itemWidths[1], 2);
    EXPECT_EQ(copy->leftDetails.itemTextures[1], &road);
    EXPECT_EQ(copy->rightDetails.itemWidths[2], 3.25);
    EXPECT_TRUE(copy->useBermCutting);
    EXPECT_EQ(copy->bermWidthBanking, 0.75);
    EXPECT_EQ(copy->bermHeightCutting, 6);
    // The profile is not in the text but was made on reading, so the copy has to carry it over as
    // well.
    ASSERT_EQ(copy->HeightProfileCount(), s->HeightProfileCount());
    for (int32_t i = 1; i <= s->HeightProfileCount(); ++i) {
        EXPECT_EQ(copy->GetHeightProfilePoint(i).x, s->GetHeightProfilePoint(i).x);
        EXPECT_EQ(copy->GetHeightProfilePoint(i).y, s->GetHeightProfilePoint(i).y);
    }
}
