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

std::unique_ptr<SectionClass> ReadSection(const std::string& body) {
    EnsureSceneClassesRegistered();
    std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = SectionClass\n";
    for (size_t at = 0; at < body.size();) {
        size_t end = body.find('\n', at);
        if (end == std::string::npos) end = body.size();
        if (end > at) text += body.substr(at, end - at) + "\n";
        at = end + 1;
    }
    text += "end SectionClass\n";
    TMemoryStream stream(text);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* section = ZvAs<SectionClass>(top.get());
    if (!section) return nullptr;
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
    EXPECT_EQ(s->points.size(), 1u);
    EXPECT_EQ(s->bridgePoints.size(), 1u);
    EXPECT_EQ(s->tunnelPoints.size(), 1u);
    for (double v : {s->leftBankingScale, s->rightBankingScale, s->leftCuttingScale, s->rightCuttingScale})
        EXPECT_EQ(v, 1.0);
    EXPECT_EQ(s->bermHeightBanking, 10.0);
    EXPECT_EQ(s->bermWidthCutting, 1.0);
    EXPECT_EQ(s->HeightProfileCount(), 0);
    EXPECT_EQ(s->TunnelHeight(), -4294967294.0);
}

TEST(Section, KeysAndAliases) {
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
    EXPECT_FALSE(s->points[2].left);
    EXPECT_EQ(s->bermHeightBanking, 10.0);
    EXPECT_EQ(s->bermWidthCutting, 2.5);
    EXPECT_EQ(s->leftBankingAngle, 0.5);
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
            ADD_FAILURE() << c.body;
        } catch (const ERangeError&) {
        } catch (const EAssertionFailed&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.body << e.what();
        }
    }
}

TEST(Section, LaneDirectionsFollowTheDrivingSide) {
    for (bool right : {false, true}) {
        DrivingProject project(right);
        auto s = ReadSection(OneCarriageway);
        s->SetOwner(&project);
        s->AfterLoad();
        EXPECT_EQ(s->points[2].left, !right);
    }
    auto orphan = ReadSection(OneCarriageway);
    EXPECT_THROW(orphan->AfterLoad(), EAssertionFailed);

    DrivingProject project(true);
    auto two = ReadSection(" points.size = 4\n points.isRoad[1] = 1\n points.isRoad[3] = 1\n");
    two->SetOwner(&project);
    two->SetLaneDirections();
    EXPECT_TRUE(two->points[1].left);
    EXPECT_FALSE(two->points[3].left);
}

TEST(Section, CarriagewayQueries) {
    DrivingProject project(false);
    auto s = ReadSection(OneCarriageway);
    s->SetOwner(&project);
    s->AfterLoad();
    double ls, le, rs, re;
    EXPECT_EQ(s->GetCarriagewayEdges(ls, le, rs, re), 1);
    EXPECT_EQ(ls, -3.5);
    EXPECT_EQ(le, 3.5);
    EXPECT_TRUE(std::isnan(rs) && std::isnan(re));
    EXPECT_EQ(s->LeftCarriagewayIndex(), 2);
    EXPECT_EQ(s->RightCarriagewayIndex(), 0);
    EXPECT_EQ(s->LeftLaneCount(), 2);
    EXPECT_EQ(s->RightLaneCount(), 0);
    TPoint2D right = s->CarriagewayOuterEdge(false);
    EXPECT_EQ(right.x, -5);
    EXPECT_EQ(s->CarriagewayOuterEdge(true).x, -3.5);
    EXPECT_EQ(s->Width(), 10);
    float first, last;
    s->GetOuterOffsets(first, last);
    EXPECT_EQ(first, -5.0f);
    EXPECT_EQ(last, 5.0f);

    auto none = ReadSection(" points.size = 3\n");
    try {
        none->GetCarriagewayEdges(ls, le, rs, re);
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "failed to find any carriageways (3 points)");
    }
    none->GetCarriagewayEdgeHeights(ls, le, rs, re);
    EXPECT_TRUE(std::isnan(ls));
    EXPECT_EQ(none->CarriagewayOuterEdge(true).x, 0);
}

TEST(Section, LaneLayouts) {
    SectionDetailType d;
    d.lanes = 2;
    d.width = 7;
    d.itemWidths = {0, 0, 3.5, 0, 3.5, 0};
    TextureClass lane(nullptr);
    SectionDetailType kept = d;
    FitLaneDetails(kept, 2, &lane, 7.005);
    EXPECT_EQ(kept.itemWidths.size(), 6u);
    EXPECT_EQ(kept.width, 7);
    FitLaneDetails(d, 2, &lane, 7.02);
    EXPECT_EQ(d.width, 7.02);
    EXPECT_EQ(d.itemWidths[2], 3.51);
    EXPECT_EQ(d.itemTextures[5], &lane);
    EXPECT_EQ(d.itemTextures[0], nullptr);

    SectionDetailType l;
    l.itemWidths = {0, 0.15, 3.5, 0.15, 3.5, 0.15};
    EXPECT_NEAR(LaneCentreOffset(l, 1), 1.9, 1e-12);
    EXPECT_NEAR(LaneCentreOffset(l, 2), 5.55, 1e-12);
    EXPECT_NEAR(LaneCentreOffset(l, 1.5), 3.725, 1e-12);
    EXPECT_NO_THROW(LaneCentreOffset(l, 40));
    EXPECT_NO_THROW(LaneCentreOffset(l, -3));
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
    s->FitRightLaneDetails(untouched);
    EXPECT_EQ(untouched.itemWidths.size(), 1u);

    s->points[2].numberOfLanes = -5;
    SectionDetailType bad;
    EXPECT_THROW(s->FitLeftLaneDetails(bad), EAssertionFailed);
}

TEST(Section, HeightProfileAnswers) {
    SectionClass s(nullptr);
    SectionSummaryPointsArray step{{0, 0}, {0, 0}, {2, 0}, {2, 0.15}, {5, 0.15}};
    struct Case {
        double x, y;
    } cases[] = {{2, 0.15}, {1, 0}, {3, 0.15}, {-1, 0}, {6, 0.15}, {3.5, 0.15}};
    for (const Case& c : cases)
        EXPECT_NEAR(s.HeightProfileAt(&step, -c.x), c.y, 1e-12) << c.x;
    SectionSummaryPointsArray three{{0, 0}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_THROW(s.HeightProfileAt(&three, -1), EAssertionFailed);
    SectionSummaryPointsArray badZero{{0, 1}, {1, 0}};
    EXPECT_THROW(s.HeightProfileAt(&badZero, 0), EAssertionFailed);
}

TEST(Section, ProfileGivenInTheFileIsKept) {
    auto s = ReadSection(std::string(OneCarriageway) +
                         " heightProfilePoints.size = 2\n heightProfilePoints[1][1] = -1\n"
                         " heightProfilePoints[2][1] = 1\n heightProfilePoints[2][2] = 3\n");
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
    EXPECT_NEAR(s->HeightProfileAt(nullptr, 4.5), 0.1, 1e-9);
    EXPECT_NEAR(s->HeightProfileAt(nullptr, 0), 0, 1e-9);
    EXPECT_NEAR(s->ProfileHeightAt(4.25), 0.075, 1e-9);
    // Edge flags: rising bits get them, falling bits do not.
    EXPECT_FALSE(s->points[1].topEdgeUpstream);
    EXPECT_TRUE(s->points[3].topEdgeUpstream);
    EXPECT_TRUE(s->points[3].leftEdgeAlongPreviousBit);
}

TEST(Section, AutoProfileTakesAllPoints) {
    auto s =
        ReadSection(std::string(OneCarriageway) + " points.isBarrier[1] = 1\n autoUpdateHeightProfile = 1\n");
    ASSERT_EQ(s->HeightProfileCount(), 4);
    EXPECT_EQ(s->GetHeightProfilePoint(1).x, -5);
    EXPECT_EQ(s->GetHeightProfilePoint(4).y, 0.15);
}

TEST(Section, HeightProfilePointsAddOnlyForwardAndOneStep) {
    SectionSummaryPointsArray p{{0, 0}, {1, 1}};
    int32_t n = 1;
    n = AddHeightProfilePoint(p, {0.5, 7}, n, false);
    EXPECT_EQ(n, 1);
    n = AddHeightProfilePoint(p, {1, 1.0000001}, n, false);
    EXPECT_EQ(n, 1);
    n = AddHeightProfilePoint(p, {1, 2}, n, false);
    EXPECT_EQ(n, 2);
    n = AddHeightProfilePoint(p, {1, 3}, n, true);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(p[2].y, 3);
    n = AddHeightProfilePoint(p, {4, 3}, n, true);
    EXPECT_EQ(n, 3);
}

TEST(Section, CloneCopiesEverything) {
    auto s = ReadSection(
        std::string(OneCarriageway) +
        " name = \"x\"\n leftDetails.size = 1\n leftDetails.itemWidth[1] = 2\n useBermCutting = 1\n");
    TextureClass road(nullptr), slope(nullptr);
    s->points[2].texture = &road;
    s->leftCuttingTexture = &slope;
    s->leftDetails.itemTextures[1] = &road;
    std::unique_ptr<DBObjectClass> c = s->Clone(nullptr, false, nullptr);
    auto* copy = ZvAs<SectionClass>(c.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "x");
    EXPECT_EQ(copy->points.size(), 5u);
    EXPECT_EQ(copy->points[2].textureIndex, 4);
    EXPECT_EQ(copy->leftDetails.itemWidths[1], 2);
    EXPECT_EQ(copy->points[2].texture, &road);
    EXPECT_EQ(copy->leftCuttingTexture, &slope);
    EXPECT_EQ(copy->leftDetails.itemTextures[1], &road);
    EXPECT_TRUE(copy->useBermCutting);
    EXPECT_EQ(copy->HeightProfileCount(), s->HeightProfileCount());
}
