// Scene generation: what each flag builds, in which order, what one faulty road costs, and that the
// generating state is always left as it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/helpers/VertexTree.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/OneRoadIntersection.h"
#include "platform/Cursors.h"
#include "platform/ZvAssert.h"
#include "tests/roads/RoadTestSupport.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPolygon.h"
#include "view/controls/ZvProgressState.h"

using namespace road_test;

namespace {

// Keeps the calls, and what the project and the screen showed at each of them.
class WatchingProgress : public TZvProgressRecorder {
public:
    std::vector<bool> generating;
    std::vector<int32_t> cursors;
    std::string failOn; // a Start of this title throws
    void Start(const std::string& title, int32_t sections) override {
        Note();
        if (title == failOn) throw std::runtime_error("progress panel lost");
        TZvProgressRecorder::Start(title, sections);
    }
    void NextSection(const std::string& caption) override {
        Note();
        TZvProgressRecorder::NextSection(caption);
    }
    bool Called(const std::string& call) const {
        return std::find(Calls.begin(), Calls.end(), call) != Calls.end();
    }

private:
    void Note() {
        generating.push_back(CurrentProject && CurrentProject->Generating);
        cursors.push_back(platform::ScreenCursor());
    }
};

class GenerationTest : public RoadTest {
protected:
    // Two roads crossing at (500, 500) on flat ground half a metre below them, and any further roads.
    ProjectClass& Crossing(std::vector<RoadSpec> more = {}, std::vector<SectionSpec> moreSections = {}) {
        std::vector<RoadSpec> roads = {Straight(350, 500, 650, 500, "east"),
                                       Straight(500, 350, 500, 650, "north")};
        for (RoadSpec& r : more)
            roads.push_back(std::move(r));
        // Slopes down to the ground, so that the roads have outlines to cut.
        SectionSpec section = DualCarriageway(1);
        section.extra = "    bankingAngle = 45\n    cuttingAngle = 45\n";
        std::vector<SectionSpec> sections{section};
        sections.insert(sections.end(), moreSections.begin(), moreSections.end());
        return Read(
            SceneSpec{sections, roads, TerrainText(101, 101, 10, 10, [](double, double) { return 99.5; })});
    }
    void Run(uint8_t flags) {
        progress = WatchingProgress{};
        project->Generate(flags, &progress);
    }
    IntersectionClass& X(int32_t i = 1) { return *project->intersections->Intersection(i); }
    static int CoveredFaces() {
        int covered = 0;
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                if (TerrainGridClass* cell = CurrentProject->terrain->Cell(i, j))
                    for (PolygonClass* t = cell->ActiveTriangles(); t; t = t->next)
                        for (int32_t k = 1; k <= t->FaceCount(); ++k)
                            covered += t->faces[size_t(k)]->covered;
        return covered;
    }
    static bool InCurrentTree(const TPoint2D* p) { return GlobalVertexTree().AddVertex(*p) == p; }
    WatchingProgress progress;
};

TEST_F(GenerationTest, TwoCrossingRoadsGiveRoadsIntersectionGroundAndLinkedLanes) {
    ProjectClass& p = Crossing();
    Run(_gfModels | _gfGround | _gfDisplay);
    ASSERT_EQ(p.GetRoadCount(), 2);
    for (int32_t r = 1; r <= 2; ++r) {
        EXPECT_TRUE(Road(r).built) << r;
        EXPECT_GE(Road(r).ModelCount(), 2) << r;
        EXPECT_GE(Road(r).ChunkCount(), 1) << r;
    }
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    ASSERT_TRUE(X().MakeSucceeded());
    EXPECT_EQ(X().RoadCount(), 2);
    EXPECT_GT(X().DrivepathCount(), 0);
    for (int32_t k = 1; k <= X().intersectionEntrypoints->GetCount(); ++k)
        EXPECT_NE(X().intersectionEntrypoints->Item(k)->ApproachCurve, nullptr) << "entry " << k;
    EXPECT_GT(CoveredFaces(), 0);
    EXPECT_FALSE(p.roadsRebuildPending);
    EXPECT_TRUE(X().DisplayListStale);
    // The steps in their order, each under its own panel.
    std::vector<std::string> starts;
    for (const std::string& call : progress.Calls)
        if (call.rfind("Start ", 0) == 0) starts.push_back(call);
    EXPECT_EQ(starts,
              (std::vector<std::string>{"Start Roads and Rivers 1", "Start Finding Road Intersection 2",
                                        "Start Making Roads... 2", "Start Generating Road Intersections 2",
                                        "Start Generating Scenery... 1", "Start Roads and Rivers 1"}));
    EXPECT_TRUE(progress.Called("NextSection Cutting Roads Into Ground"));
    EXPECT_TRUE(progress.Called("NextSection Cutting Intersections Into Ground"));
    EXPECT_TRUE(progress.Called("NextSection Ground Visibility"));
    EXPECT_EQ(progress.Calls.back(), "Finish");
}

TEST_F(GenerationTest, DisplayOnlyRebuildsChunksAndMarksIntersectionsStaleButMakesNothing) {
    ProjectClass& p = Crossing();
    Run(7);
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    IntersectionClass* made = &X();
    const int covered = CoveredFaces();
    made->DisplayListStale = false;
    p.roadsRebuildPending = true;
    Run(_gfDisplay);
    EXPECT_EQ(&X(), made);
    EXPECT_TRUE(made->DisplayListStale);
    EXPECT_FALSE(p.roadsRebuildPending);
    EXPECT_TRUE(Road(1).built && Road(2).built);
    EXPECT_EQ(CoveredFaces(), covered);
    // No road, intersection, ground or scenery step showed a panel.
    EXPECT_EQ(progress.Calls, (std::vector<std::string>{"Finish"}));
}

TEST_F(GenerationTest, EachFlagAloneRunsOnlyItsSteps) {
    struct Case {
        uint8_t flags;
        const char* roadsPanel;
        bool roadRebuilt;
        bool groundCut;
        bool scenery;
        bool chunksRebuilt;
    };
    const Case cases[] = {
        {_gfModels, "Start Making Roads... 1", true, false, true, false},
        {_gfGround, "Start Making Roads... 2", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.flags));
        ProjectClass& p = Crossing();
        Run(7);
        Road(2).built = false;
        p.roadsRebuildPending = false;
        X().DisplayListStale = false;
        Run(c.flags);
        EXPECT_TRUE(progress.Called(c.roadsPanel));
        EXPECT_EQ(Road(2).built, c.roadRebuilt);
        EXPECT_EQ(progress.Called("NextSection Preparation"), c.groundCut);
        EXPECT_EQ(progress.Called("NextSection Cutting Roads Into Ground"), c.groundCut);
        EXPECT_EQ(progress.Called("NextSection Ground Visibility"), c.groundCut);
        EXPECT_EQ(progress.Called("Start Generating Scenery... 1"), c.scenery);
        // A model built since the chunks were: the visibility pass still has to sweep it.
        EXPECT_EQ(p.roadsRebuildPending, c.roadRebuilt);
        ASSERT_EQ(p.GetIntersectionCount(), 1);
        EXPECT_TRUE(X().MakeSucceeded());
        if (c.groundCut) {
            EXPECT_GT(CoveredFaces(), 0);
            // Everything that holds ground vertices took them from the fresh tree.
            ASSERT_FALSE(Road(1).footprint.empty());
            EXPECT_TRUE(InCurrentTree(Road(1).footprint.front().corners[0]));
            ASSERT_GT(X().GroundTriangles.size(), 1u);
            EXPECT_TRUE(InCurrentTree(X().GroundTriangles[1].Points[0]));
        }
    }
}

TEST_F(GenerationTest, FreshGroundRemakesTheGroundOfOneRoadIntersectionsOfBuiltRoads) {
    RoadSpec road = Straight(350, 300, 650, 300, "with one");
    road.extra = "    oneRoadIntersection.count = 1\n"
                 "    oneRoadIntersection[1] = OneRoadIntersectionClass\n"
                 "      DistanceAlong = 150\n"
                 "      intersectionExtent = 30\n"
                 "    end OneRoadIntersectionClass\n";
    Crossing({road});
    Run(7);
    ASSERT_EQ(Road(3).OneRoadIntersectionCount(), 1);
    const OneRoadIntersectionClass& x = *Road(3).oneRoadIntersections[1];
    ASSERT_GT(x.GroundTriangles.size(), 1u);
    // The road stays built; the vertex tree its intersection's ground was made of is gone.
    Run(_gfGround);
    EXPECT_TRUE(Road(3).built);
    ASSERT_GT(x.GroundTriangles.size(), 1u);
    EXPECT_TRUE(InCurrentTree(x.GroundTriangles[1].Points[0]));
}

// Two crossings far apart on one ground: each is cut into it, and the cut's progress counts the draw points
// of both.
TEST_F(GenerationTest, EveryCrossingIsCutIntoTheGround) {
    ProjectClass& p =
        Crossing({Straight(700, 800, 900, 800, "far east"), Straight(800, 700, 800, 900, "far north")});
    Run(7);
    ASSERT_EQ(p.GetIntersectionCount(), 2);
    for (int32_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(X(i).MakeSucceeded()) << i;
        ASSERT_GT(X(i).GroundTriangles.size(), 1u) << i;
        EXPECT_TRUE(InCurrentTree(X(i).GroundTriangles[1].Points[0])) << i;
    }
    std::vector<int> percents;
    const auto from = std::find(progress.Calls.begin(), progress.Calls.end(),
                                "NextSection Cutting Intersections Into Ground");
    ASSERT_NE(from, progress.Calls.end());
    for (auto call = from + 1; call != progress.Calls.end() && call->rfind("SetPercent ", 0) == 0; ++call)
        percents.push_back(std::stoi(call->substr(11)));
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // The two crossings are alike: halfway through the points is halfway through the cut, which a total
    // without the second crossing would put at the end.
    EXPECT_NEAR(percents[percents.size() / 2], 50, 5) << ::testing::PrintToString(percents);
    EXPECT_GE(percents.back(), 95);
}

TEST_F(GenerationTest, ARoadThatCannotBeBuiltIsLoggedAndTheRestIsGenerated) {
    RoadSpec faulty = Straight(350, 300, 650, 300, "faulty");
    faulty.things[0].sectionIndex = 9;
    DebugLines log;
    ProjectClass& p = Crossing({faulty});
    Run(7);
    EXPECT_EQ(Road(3).ModelCount(), 0);
    EXPECT_FALSE(Road(3).built);
    EXPECT_TRUE(log.Contains("\"faulty\" left without a model"));
    EXPECT_TRUE(Road(1).built && Road(2).built);
    EXPECT_GE(Road(1).ChunkCount(), 1);
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    EXPECT_TRUE(X().MakeSucceeded());
    EXPECT_GT(X().DrivepathCount(), 0);
    EXPECT_GT(CoveredFaces(), 0);
    EXPECT_FALSE(p.Generating);
}

// A road whose chunks cannot be built (a profile point no ground cell holds) is left without them, with a
// log line, in the generation and again when the chunks are rebuilt on the frame after the display lists
// were invalidated (as a wire-frame toggle does): the frame goes on and the other roads keep theirs.
TEST_F(GenerationTest, ARoadWhoseChunksFailIsLeftWithoutThemAndTheFrameGoesOn) {
    SectionSpec far{"far", {{-5, 0, 2}, {0, 0, 2}, {5, 0}}, 2, 0, 2.5, ""};
    RoadSpec faulty = Straight(350, 300, 400, 300, "faulty");
    faulty.things[0].sectionIndex = 2;
    DebugLines log;
    ProjectClass& p = Crossing({faulty}, {far});
    // Past what a scene may hold, so set after reading: the chunks of such a profile cannot be built.
    p.sectionList[2]->points[3].x = 1e12;
    Run(7);
    ASSERT_GE(Road(3).ModelCount(), 2) << "the model builds; only its chunks fail";
    EXPECT_EQ(Road(3).ChunkCount(), 0);
    EXPECT_TRUE(log.Contains("\"faulty\": its display geometry could not be built"));
    const int32_t chunks = Road(1).ChunkCount();
    ASSERT_GE(chunks, 1);
    DebugLines again;
    p.InvalidateDisplayLists();
    EXPECT_NO_THROW(p.BuildPendingRoadChunks());
    EXPECT_FALSE(p.roadsRebuildPending);
    EXPECT_EQ(Road(3).ChunkCount(), 0);
    EXPECT_EQ(Road(1).ChunkCount(), chunks);
    EXPECT_TRUE(again.Contains("\"faulty\": its display geometry could not be built"));
}

TEST_F(GenerationTest, GeneratingStateIsSetThroughoutAndAlwaysCleared) {
    ProjectClass& p = Crossing();
    Run(7);
    ASSERT_FALSE(progress.generating.empty());
    EXPECT_TRUE(
        std::all_of(progress.generating.begin(), progress.generating.end(), [](bool g) { return g; }));
    // Finding the crossings restores the cursor itself; the generation shows it from the start.
    ASSERT_FALSE(progress.cursors.empty());
    EXPECT_EQ(progress.cursors.front(), platform::crHourGlass);
    EXPECT_FALSE(p.Generating);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);

    // A step that throws: the panel is hidden, the cursor restored and painting allowed again.
    progress = WatchingProgress{};
    progress.failOn = "Generating Road Intersections";
    Road(1).built = false;
    EXPECT_THROW(p.Generate(7, &progress), std::runtime_error);
    EXPECT_FALSE(p.Generating);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);
    EXPECT_EQ(progress.Calls.back(), "Finish");
    EXPECT_FALSE(progress.Showing());

    // Without a panel nothing starts.
    EXPECT_THROW(p.Generate(7, nullptr), EAssertionFailed);
    EXPECT_FALSE(p.Generating);
}

// The ground-visibility walk reaches the last cells it walks: roads along the second-to-last row and
// column of cells leave covered faces there.
TEST_F(GenerationTest, GroundVisibilityReachesTheLastRowAndColumnItWalks) {
    Crossing(
        {Straight(985, 100, 985, 900, "along the far x"), Straight(100, 985, 900, 985, "along the far z")});
    Run(_gfModels | _gfGround | _gfDisplay);
    auto coveredIn = [](int32_t i0, int32_t i1, int32_t j0, int32_t j1) {
        int covered = 0;
        for (int32_t i = i0; i <= i1; ++i)
            for (int32_t j = j0; j <= j1; ++j)
                if (TerrainGridClass* cell = CurrentProject->terrain->Cell(i, j))
                    for (PolygonClass* t = cell->ActiveTriangles(); t; t = t->next)
                        for (int32_t k = 1; k <= t->FaceCount(); ++k)
                            covered += t->faces[size_t(k)]->covered;
        return covered;
    };
    EXPECT_GT(coveredIn(GridSizeX - 2, GridSizeX - 2, 20, 80), 0);
    EXPECT_GT(coveredIn(20, 80, GridSizeZ - 2, GridSizeZ - 2), 0);
}

} // namespace
