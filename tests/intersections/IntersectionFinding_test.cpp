// Intersections found where the project's roads cross, merged when their stretches overlap, and recycled
// across a regeneration so that those read from a file keep what the user set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "intersections/IntersectionContours.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/ObjectInstanceList.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "models/instances/ModelInstance.h"
#include "roads/RoadList.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

class StartCounter : public IZvProgress {
public:
    int starts = 0;
    std::vector<std::string> captions;
    void Start(const std::string&, int32_t) override { ++starts; }
    void NextSection(const std::string& caption) override { captions.push_back(caption); }
    void AddSection(const std::string&) override {}
    void SetPercent(double) override {}
    void Finish() override {}
    bool Showing() const override { return true; }
};

class FindingTest : public IntersectionTest {
protected:
    // Reads the roads along the arms and runs the generation's roads and intersections.
    ProjectClass& Scene(const std::vector<ArmSpec>& arms, int lanes = 1, const std::string& keys = "") {
        std::vector<road_test::RoadSpec> roads;
        for (size_t i = 0; i < arms.size(); ++i)
            roads.push_back(RoadAlong(arms[i], "road " + std::to_string(i + 1)));
        Read(road_test::SceneSpec{{road_test::DualCarriageway(lanes)}, roads, keys});
        project->GenerateRoadsAndIntersections(nullptr, 7);
        return *project;
    }
    IntersectionClass& X(int32_t i) { return *project->intersections->Intersection(i); }
    static double Apart(const TPoint2D& p, double x, double z) { return std::hypot(p.x - x, p.y - z); }
};

TEST_F(FindingTest, TwoRoadsCrossingGiveOneIntersectionMadeWithItsDrivePaths) {
    ProjectClass& p = Scene({{0, 150, 150}, {90, 150, 150}});
    // Each road's list holds the crossing; the second is recognised as the first seen from the other road.
    EXPECT_EQ(Road(1).roadCrossings.size(), 2u);
    EXPECT_EQ(Road(2).roadCrossings.size(), 2u);
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    IntersectionClass& x = X(1);
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    EXPECT_EQ(x.RoadCount(), 2);
    EXPECT_EQ(x.intersectionRoads->Item(1)->Road, &Road(1));
    EXPECT_EQ(x.intersectionRoads->Item(2)->Road, &Road(2));
    EXPECT_TRUE(x.RoadHeightsOK);
    ASSERT_EQ(x.centerOfIntersection.size(), 2u);
    EXPECT_LT(Apart(x.centerOfIntersection[1], kEast, kNorth), 0.01);
    EXPECT_EQ(x.intersectionEntrypoints->GetCount(), 4);
    EXPECT_EQ(x.DrivepathCount(), 16);
    // The roads were built again around the intersection: their stations meet its boundaries.
    for (int32_t k = 1; k <= 2; ++k) {
        const IntersectionRoadClass& part = *x.intersectionRoads->Item(k);
        EXPECT_FLOAT_EQ(part.BoundaryDistance(0), 100);
        EXPECT_FLOAT_EQ(part.BoundaryDistance(1), 200);
        EXPECT_GT(part.ModelIndexAt(0), 0);
        EXPECT_GT(part.ModelIndexAt(1), part.ModelIndexAt(0));
    }
}

TEST_F(FindingTest, RoadsAtDifferentHeightsCrossWithoutMatchingHeights) {
    struct Case {
        double height;
        bool ok;
    };
    for (const Case c : {Case{11.9, true}, Case{12.0, false}}) {
        ArmSpec low{0, 150, 150}, high{90, 150, 150};
        high.height = c.height;
        // Level roads: the crossing heights are the start heights.
        Scene({low, high});
        ASSERT_EQ(project->GetIntersectionCount(), 1) << c.height;
        EXPECT_EQ(X(1).RoadHeightsOK, c.ok) << c.height;
        EXPECT_EQ(X(1).RoadHeightsMatch(), c.ok) << c.height;
    }
}

TEST_F(FindingTest, ThreeAndFourRoadsNearOnePointMergeIntoOneIntersection) {
    struct Case {
        std::vector<ArmSpec> arms;
        size_t centres;
    };
    const std::vector<Case> cases{
        // Three roads whose centre lines meet pairwise a few metres apart: three crossings.
        {{{0, 150, 150}, {60, 150, 150, 4}, {120, 150, 150, -4}}, 3},
        // Four roads: six crossings.
        {{{0, 150, 150}, {45, 150, 150, 3}, {90, 150, 150, -3}, {135, 150, 150, 5}}, 6},
    };
    for (const Case& c : cases) {
        Scene(c.arms);
        SCOPED_TRACE(c.arms.size());
        ASSERT_EQ(project->GetIntersectionCount(), 1);
        IntersectionClass& x = X(1);
        EXPECT_EQ(x.RoadCount(), int32_t(c.arms.size()));
        for (size_t r = 0; r < c.arms.size(); ++r)
            EXPECT_EQ(x.intersectionRoads->FindRoad(&Road(int32_t(r + 1)), 1) > 0, true) << r;
        EXPECT_EQ(x.centerOfIntersection.size(), c.centres + 1);
        for (size_t k = 1; k < x.centerOfIntersection.size(); ++k)
            EXPECT_LT(Apart(x.centerOfIntersection[k], kEast, kNorth), 12) << k;
    }
}

TEST_F(FindingTest, CrossingsMergeWhileTheirStretchesOverlap) {
    // Road 1 runs east; roads 2 and 3 cross it northwards this far apart. With the extent of 50 m the
    // stretches on road 1 touch at 100 m.
    struct Case {
        double apart;
        int32_t intersections;
    };
    for (const Case c : {Case{30, 1}, Case{100, 1}, Case{101, 2}, Case{300, 2}}) {
        SCOPED_TRACE(c.apart);
        ArmSpec second{90, 150, 150, 0}, third{90, 150, 150, -c.apart};
        Scene({{0, 150, 450}, second, third});
        ASSERT_EQ(project->GetIntersectionCount(), c.intersections);
        if (c.intersections != 1) {
            for (int32_t i = 1; i <= 2; ++i)
                EXPECT_EQ(X(i).RoadCount(), 2);
            continue;
        }
        IntersectionClass& x = X(1);
        ASSERT_EQ(x.RoadCount(), 3);
        // Road 1's stretch widened over both crossings.
        const IntersectionRoadClass& along =
            *x.intersectionRoads->Item(x.intersectionRoads->FindRoad(&Road(1), 1));
        EXPECT_FLOAT_EQ(along.BoundaryDistance(0), 100);
        EXPECT_FLOAT_EQ(along.BoundaryDistance(1), float(200 + c.apart));
        EXPECT_EQ(x.centerOfIntersection.size(), 3u);
    }
}

TEST_F(FindingTest, AnEmptyRoadListStartsNoProgressAndFindsNothing) {
    Read(road_test::SceneSpec{{road_test::DualCarriageway(1)}, {}});
    StartCounter counter;
    RoadListClass none(false);
    TIntersectionArray old;
    project->intersections->FindIntersections(none, old, &counter);
    EXPECT_EQ(counter.starts, 0);
    EXPECT_EQ(project->GetIntersectionCount(), 0);
    EXPECT_FALSE(project->intersections->SetFirstRoadSection(nullptr, 1, 0));
}

TEST_F(FindingTest, FindingReportsOneSectionPerRoad) {
    ProjectClass& p =
        Read(road_test::SceneSpec{{road_test::DualCarriageway(1)},
                                  {RoadAlong({0, 150, 150}, "road 1"), RoadAlong({90, 150, 150}, "road 2")}});
    StartCounter counter;
    RoadListClass roads(false);
    for (int32_t i = 1; i <= p.GetRoadCount(); ++i)
        roads.Add(p.GetRoad(i));
    TIntersectionArray old;
    p.intersections->FindIntersections(roads, old, &counter);
    EXPECT_EQ(counter.starts, 1);
    EXPECT_EQ(counter.captions, (std::vector<std::string>{"Finding Intersection For Road 1",
                                                          "Finding Intersection For Road 2"}));
    EXPECT_EQ(p.GetIntersectionCount(), 1);
}

TEST_F(FindingTest, AnOldIntersectionNearACrossingIsItsTemplate) {
    ProjectClass& p =
        Read(road_test::SceneSpec{{road_test::DualCarriageway(1)},
                                  {RoadAlong({0, 150, 150}, "road 1"), RoadAlong({90, 150, 150}, "road 2")}});
    RoadListClass roads(false);
    for (int32_t i = 1; i <= p.GetRoadCount(); ++i)
        roads.Add(p.GetRoad(i));
    struct Case {
        double offset; // of the old intersections' boxes from the crossing
        int32_t extent;
        bool ignored;
    };
    for (const Case c : {Case{1.9, 30, true}, Case{2.5, 50, false}}) {
        SCOPED_TRACE(c.offset);
        TIntersectionArray old(3);
        for (int32_t k = 1; k <= 2; ++k) {
            old[size_t(k)] = std::make_unique<IntersectionClass>(p.intersections.get());
            old[size_t(k)]->MinCorner = old[size_t(k)]->MaxCorner =
                ZvPointType{float(kEast + c.offset), 10, float(kNorth), 1};
            old[size_t(k)]->intersectionExtent = k == 1 ? 30 : 70;
            old[size_t(k)]->MakeLog->SetIgnored(true);
        }
        p.intersections->SetCount(0);
        p.intersections->FindIntersections(roads, old, nullptr);
        ASSERT_EQ(p.GetIntersectionCount(), 1);
        // The first old one in array order wins.
        EXPECT_EQ(X(1).intersectionExtent, c.extent);
        EXPECT_EQ(X(1).IsIgnored(), c.ignored);
        EXPECT_FLOAT_EQ(X(1).intersectionRoads->Item(1)->BoundaryDistance(0), float(150 - c.extent));
    }
}

// ---------------------------------------------------------------------------
// Recycling

TEST_F(FindingTest, ARegenerationKeepsTheSettingsOfIntersectionsReadFromTheFile) {
    ProjectClass& p = Scene({{0, 150, 150}, {90, 150, 150}});
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    IntersectionClass* read = &X(1);
    ASSERT_TRUE(read->MakeSucceeded()) << LogText(*read);
    // As if it came from the scene file, with the user's settings.
    read->Loaded = true;
    read->Boundary(1).Priority = IntersectionDrivePathPriorityType::_ippStop;
    IntersectionDrivepathClass& path = *read->intersectionDrivepaths->Item(3);
    path.overridePriority = true;
    path.userPriority = IntersectionDrivePathPriorityType::_ippGiveway;
    const int32_t paths = read->DrivepathCount();
    read->SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    TrafficControllerClass* controller = read->SignalController();
    controller->Phase(2)->SetName("north-south");
    // The user moved road 2 a little: it is built again, and its crossing found again.
    Road(2).built = false;
    p.GenerateRoadsAndIntersections(nullptr, 7);
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    EXPECT_EQ(&X(1), read);
    EXPECT_EQ(read->Boundary(1).Priority, IntersectionDrivePathPriorityType::_ippStop);
    EXPECT_EQ(read->DrivepathCount(), paths);
    EXPECT_EQ(read->intersectionDrivepaths->Item(3), &path);
    EXPECT_TRUE(path.overridePriority);
    EXPECT_EQ(path.userPriority, IntersectionDrivePathPriorityType::_ippGiveway);
    ASSERT_EQ(read->SignalController(), controller);
    EXPECT_EQ(controller->PhaseCount(), 2);
    EXPECT_EQ(controller->Phase(2)->GetName(), "north-south");
    // It took the rebuilt geometry and is linked to the lanes again.
    EXPECT_GT(read->intersectionRoads->Item(2)->ModelIndexAt(0), 0);
    EXPECT_EQ(read->intersectionRoads->Item(2)->Road, &Road(2));
    EXPECT_TRUE(read->MakeSucceeded());
}

TEST_F(FindingTest, TwoIntersectionsReadFromTheFileAtOnePlaceRecycleOnlyOnce) {
    ProjectClass& p = Scene({{0, 150, 150}, {90, 150, 150}});
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    X(1).Loaded = true;
    X(1).Boundary(1).Priority = IntersectionDrivePathPriorityType::_ippStop;
    auto copy = X(1).Clone(p.intersections.get(), false, nullptr);
    p.intersections->SetItem(2, copy.release());
    IntersectionClass* first = &X(1);
    p.GenerateRoadsAndIntersections(nullptr, 7);
    // The first takes the rebuilt one's place; the copy finds no new one left and goes.
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    // Either old one may take the place; the other is freed, never matched against the one kept.
    EXPECT_TRUE(&X(1) == first || X(1).Loaded);
    EXPECT_EQ(X(1).Boundary(1).Priority, IntersectionDrivePathPriorityType::_ippStop);
}

TEST_F(FindingTest, DeletingTheIntersectionsOfARoadHasTheirOtherRoadsBuiltAgain) {
    // Road 1 runs east; roads 2 and 3 cross it 300 m apart.
    ProjectClass& p = Scene({{0, 150, 450}, {90, 150, 150}, {90, 150, 150, -300}});
    ASSERT_EQ(p.GetIntersectionCount(), 2);
    for (int32_t r = 1; r <= 3; ++r)
        ASSERT_TRUE(Road(r).built) << r;
    p.intersections->DeleteIntersectionsOfRoad(&Road(2));
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    EXPECT_TRUE(X(1).ContainsRoad(&Road(3)));
    EXPECT_FALSE(Road(1).built);
    EXPECT_TRUE(Road(2).built);
    EXPECT_TRUE(Road(3).built);
}

TEST_F(FindingTest, ARegenerationBuildsAgainOnlyTheRoadsOfIntersectionsAskedToBeRebuilt) {
    for (const bool requested : {true, false}) {
        SCOPED_TRACE(requested);
        // Road 1 runs east; roads 2 and 3 cross it 300 m apart.
        ProjectClass& p = Scene({{0, 150, 450}, {90, 150, 150}, {90, 150, 150, -300}});
        ASSERT_EQ(p.GetIntersectionCount(), 2);
        // The first intersection is the last one taken out for recycling.
        IntersectionClass& asked = X(1);
        RoadClass& own = asked.ContainsRoad(&Road(2)) ? Road(2) : Road(3);
        RoadClass& other = &own == &Road(2) ? Road(3) : Road(2);
        asked.RebuildRequested = requested;
        // A road that is built again gets its model back. Its lanes go with the model, so the
        // intersections let go of them first, as a generation does before it builds roads.
        for (int32_t i = 1; i <= p.GetIntersectionCount(); ++i)
            X(i).UnlinkLanes();
        own.ClearModel();
        other.ClearModel();
        p.GenerateRoadsAndIntersections(nullptr, 7);
        EXPECT_EQ(own.models.size() > 1, requested);
        EXPECT_EQ(other.models.size(), 1u);
    }
}

TEST_F(FindingTest, IntersectionsAreFoundAgainWhenARoadOrAnyIntersectionChanged) {
    enum class Change { None, Forced, RoadNotBuilt, FirstNeedsMake, LastRebuildRequested };
    for (const Change c : {Change::None, Change::Forced, Change::RoadNotBuilt, Change::FirstNeedsMake,
                           Change::LastRebuildRequested}) {
        SCOPED_TRACE(int(c));
        ProjectClass& p = Scene({{0, 150, 450}, {90, 150, 150}, {90, 150, 150, -300}});
        ASSERT_EQ(p.GetIntersectionCount(), 2);
        if (c == Change::RoadNotBuilt) Road(3).built = false;
        if (c == Change::FirstNeedsMake) X(1).NeedsMake = true;
        if (c == Change::LastRebuildRequested) X(2).RebuildRequested = true;
        EXPECT_EQ(p.IntersectionsMustBeFound(c == Change::Forced ? 2 : 1), c != Change::None);
    }
}

TEST_F(FindingTest, AnIntersectionNotReadFromTheFileIsRebuiltWithoutItsSettings) {
    ProjectClass& p = Scene({{0, 150, 150}, {90, 150, 150}});
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    X(1).Boundary(1).Priority = IntersectionDrivePathPriorityType::_ippStop;
    Road(2).built = false;
    p.GenerateRoadsAndIntersections(nullptr, 7);
    ASSERT_EQ(p.GetIntersectionCount(), 1);
    EXPECT_NE(X(1).Boundary(1).Priority, IntersectionDrivePathPriorityType::_ippStop);
    EXPECT_TRUE(X(1).MakeSucceeded()) << LogText(X(1));
}

// Whether any entry point, drive path or road lane still holds a link of the intersection.
bool AnyLink(ProjectClass& p, IntersectionClass& x) {
    for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e)
        if (x.intersectionEntrypoints->Item(e)->ApproachCurve) return true;
    for (int32_t i = 1; i <= x.DrivepathCount(); ++i)
        if (x.intersectionDrivepaths->Item(i)->LaneCurve) return true;
    std::set<RoadLaneCurveClass*> lanes;
    for (int32_t r = 1; r <= p.GetRoadCount(); ++r)
        for (const RoadModelType& m : p.GetRoad(r)->models)
            for (const auto& side : m.carriageways)
                for (const CarriagewayLaneInfoType& lane : side.lanes)
                    if (lane.laneCurve) lanes.insert(lane.laneCurve);
    for (RoadLaneCurveClass* lane : lanes)
        for (int32_t k = lane->FirstPointIndex(); k <= lane->LastPointIndex(); ++k)
            for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e)
                if (lane->GetPointData(k).Pathfinder ==
                    static_cast<IZvPathfinder*>(x.intersectionEntrypoints->Item(e)))
                    return true;
    return false;
}

// An intersection that cannot be linked to the lanes (its surface cannot be made) is reported failed and
// keeps no link at all; the intersections after it are linked all the same.
TEST_F(FindingTest, AnIntersectionThatCannotBeLinkedFailsAloneAndHoldsNoLink) {
    // Road 1 runs east; roads 2 and 3 cross it 300 m apart.
    ProjectClass& p = Scene({{0, 150, 450}, {90, 150, 150}, {90, 150, 150, -300}});
    ASSERT_EQ(p.GetIntersectionCount(), 2);
    for (int32_t i = 1; i <= 2; ++i) {
        ASSERT_TRUE(AnyLink(p, X(i))) << i;
        X(i).UnlinkLanes();
        ASSERT_FALSE(AnyLink(p, X(i))) << i;
    }
    TwistContour(*X(1).CarriagewayContours->Item(1), X(1).PlanCentre());
    ASSERT_FALSE(X(1).SurfaceBuilds());
    p.LinkTrafficLanes();
    EXPECT_FALSE(X(1).MakeSucceeded());
    EXPECT_EQ(LogText(X(1)), "Invalid Intersection Not found vertex in callback\n");
    EXPECT_FALSE(AnyLink(p, X(1)));
    EXPECT_TRUE(X(2).MakeSucceeded()) << LogText(X(2));
    EXPECT_TRUE(AnyLink(p, X(2)));
    for (int32_t e = 1; e <= X(2).intersectionEntrypoints->GetCount(); ++e)
        EXPECT_NE(X(2).intersectionEntrypoints->Item(e)->ApproachCurve, nullptr) << e;
}

// A failure once the entry points are hooked into the lanes (the scene's memory runs out for the surface's
// index) leaves none of them hooked.
TEST_F(FindingTest, AnIntersectionThatFailsHalfWayThroughLinkingLetsGoOfEveryLink) {
    ProjectClass& p = Scene({{0, 150, 450}, {90, 150, 150}, {90, 150, 150, -300}});
    ASSERT_EQ(p.GetIntersectionCount(), 2);
    for (int32_t i = 1; i <= 2; ++i)
        X(i).UnlinkLanes();
    {
        SceneMemoryBudget tight(0, {1, 0});
        SceneMemoryBudget::ReadScope scope(tight);
        p.LinkTrafficLanes();
    }
    for (int32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(X(i).MakeSucceeded());
        EXPECT_NE(LogText(X(i)).find("more memory than its budget"), std::string::npos) << LogText(X(i));
        EXPECT_FALSE(AnyLink(p, X(i)));
    }
}

class RecycleMatchTest : public FindingTest {
protected:
    // The made crossing and a copy of it standing in for its rebuilt twin.
    void SetUp() override {
        FindingTest::SetUp();
        Scene({{0, 150, 150}, {90, 150, 150}});
        ASSERT_EQ(project->GetIntersectionCount(), 1);
        auto copy = X(1).Clone(project->intersections.get(), false, nullptr);
        twin.reset(static_cast<IntersectionClass*>(copy.release()));
        min = twin->MinCorner;
        max = twin->MaxCorner;
    }
    // The twin's box moved east, up and along z.
    void Shift(double dx, double dy = 0, double dz = 0) {
        twin->MinCorner = min;
        twin->MaxCorner = max;
        twin->MinCorner.x += float(dx);
        twin->MaxCorner.x += float(dx);
        twin->MinCorner.y += float(dy);
        twin->MaxCorner.y += float(dy);
        twin->MinCorner.z += float(dz);
        twin->MaxCorner.z += float(dz);
        twin->UpdateBounds();
    }
    std::unique_ptr<IntersectionClass> twin;
    ZvPointType min{}, max{};
};

TEST_F(RecycleMatchTest, TheTwinsCentresMustLieWithinTwoMetres) {
    struct Case {
        double shift, up, along;
        bool match;
    };
    for (const Case c :
         {Case{0, 0, 0, true}, Case{1.5, 0, 0, true}, Case{1.99, 0, 0, true}, Case{2.0, 0, 0, false},
          Case{-2.5, 0, 0, false}, Case{0, 1.5, 0, true}, Case{0, -2.5, 0, false}, Case{1.2, 1.2, 0, true},
          Case{1.5, 1.5, 0, false}, Case{0, 0, 1.5, true}, Case{0, 0, 2.5, false}, Case{0, 0, -2.5, false},
          Case{0, 1.2, 1.2, true}, Case{0, 1.5, 1.5, false}}) {
        Shift(c.shift, c.up, c.along);
        IntersectionRoadMapType map;
        EXPECT_EQ(X(1).MatchForRecycling(*twin, map), c.match) << c.shift << " " << c.up << " " << c.along;
        if (!c.match) continue;
        ASSERT_EQ(map.size(), 3u);
        EXPECT_EQ(map[1], twin->intersectionRoads->Item(1));
        EXPECT_EQ(map[2], twin->intersectionRoads->Item(2));
    }
}

TEST_F(RecycleMatchTest, EveryBoundaryMustLieWithinOneMetreOfItsCounterpart) {
    struct Case {
        float moved;
        bool match;
    };
    const float start = twin->intersectionRoads->Item(2)->BoundaryDistance(1);
    for (const Case c : {Case{0.9f, true}, Case{1.1f, false}}) {
        twin->intersectionRoads->Item(2)->SetBoundaryDistance(1, start + c.moved);
        IntersectionRoadMapType map;
        EXPECT_EQ(X(1).MatchForRecycling(*twin, map), c.match) << c.moved;
    }
}

TEST_F(RecycleMatchTest, RoadsAndLaneCountsMustAgree) {
    IntersectionRoadMapType map;
    // One more entry lane at an approach of the twin.
    {
        auto copy = twin->intersectionEntrypoints->GetItem(1)->Clone(twin->intersectionEntrypoints.get(),
                                                                     false, nullptr);
        twin->intersectionEntrypoints->SetItem(twin->intersectionEntrypoints->GetCount() + 1, copy.release());
        EXPECT_FALSE(X(1).MatchForRecycling(*twin, map));
    }
    // A twin without terminals is compared by roads and places only.
    twin->intersectionDrivepaths->SetCount(0);
    twin->intersectionEntrypoints->SetCount(0);
    twin->intersectionExitpoints->SetCount(0);
    EXPECT_FALSE(X(1).MatchForRecycling(*twin, map)) << "this one has entry points, the twin none";
    EXPECT_TRUE(twin->MatchForRecycling(X(1), map)) << "counts only matter where this one has terminals";
    // Another road in the twin.
    twin->intersectionRoads->Item(2)->Road = &Road(1);
    EXPECT_FALSE(twin->MatchForRecycling(X(1), map));
}

TEST_F(RecycleMatchTest, AnOldIntersectionWithoutTerminalsTakesTheRoadPartsAndBuildsItsDrivePaths) {
    twin->intersectionDrivepaths->SetCount(0);
    twin->intersectionEntrypoints->SetCount(0);
    twin->intersectionExitpoints->SetCount(0);
    twin->intersectionRoads->Item(1)->Boundary(0).Priority = IntersectionDrivePathPriorityType::_ippStop;
    // Signal heads on both approaches of a part, as a file gives them without the terminals.
    std::vector<std::unique_ptr<ModelInstanceClass>> heads;
    for (uint8_t side = 0; side <= 1; ++side) {
        heads.push_back(std::make_unique<ModelInstanceClass>(project.get()));
        twin->intersectionRoads->Item(1)->Boundary(side).SignalModels->Add(heads.back().get());
        heads.back()->SetMarked(true);
    }
    IntersectionRoadMapType map;
    ASSERT_TRUE(twin->MatchForRecycling(X(1), map));
    twin->AdoptFrom(X(1), map);
    EXPECT_EQ(twin->intersectionEntrypoints->GetCount(), X(1).intersectionEntrypoints->GetCount());
    EXPECT_EQ(twin->DrivepathCount(), X(1).DrivepathCount());
    // The parts are the rebuilt one's, each approach with the priority and the signal heads the old one
    // held at the same road and side.
    EXPECT_NE(twin->intersectionRoads->Item(1), X(1).intersectionRoads->Item(1));
    EXPECT_EQ(twin->intersectionRoads->Item(1)->Road, &Road(1));
    EXPECT_EQ(twin->intersectionRoads->Item(1)->Boundary(0).Priority,
              IntersectionDrivePathPriorityType::_ippStop);
    EXPECT_EQ(twin->intersectionRoads->Item(1)->Boundary(1).Priority,
              IntersectionDrivePathPriorityType::_ippUncontrolled);
    for (uint8_t side = 0; side <= 1; ++side) {
        const ObjectInstanceListManagerClass& models =
            *twin->intersectionRoads->Item(1)->Boundary(side).SignalModels;
        ASSERT_EQ(models.Count(), 1) << int(side);
        EXPECT_EQ(models.Item(1), heads[side].get());
        EXPECT_TRUE(heads[side]->IsMarked()) << "a head going away leaves the approach it stands at";
        EXPECT_EQ(twin->intersectionRoads->Item(2)->Boundary(side).SignalModels->Count(), 0);
    }
    // The approach drives its heads: a lamp command reaches them.
    twin->intersectionRoads->Item(1)->Boundary(0).SetSignal(SignalDirectionType::_sdMainLight,
                                                            SignalCommandType::_scGreenOn);
    EXPECT_NE(heads[0]->LampMask.load(), 0);
    EXPECT_EQ(heads[1]->LampMask.load(), 0);
    // And a head that goes away leaves it.
    for (const auto& head : heads)
        twin->ForgetSignalModel(head.get());
    EXPECT_EQ(twin->intersectionRoads->Item(1)->Boundary(0).SignalModels->Count(), 0);
    EXPECT_EQ(twin->intersectionRoads->Item(1)->Boundary(1).SignalModels->Count(), 0);
}

// A crossing read without drive paths has phases that released nothing at load: once it takes over the
// rebuilt geometry, they release the paths built for it, and the running cycle shows on them.
TEST_F(RecycleMatchTest, PhasesOfAnOldIntersectionWithoutTerminalsReleaseItsNewPaths) {
    twin->intersectionDrivepaths->SetCount(0);
    twin->intersectionEntrypoints->SetCount(0);
    twin->intersectionExitpoints->SetCount(0);
    // One phase per road, its own road's main lights green.
    twin->SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    TrafficControllerClass& controller = *twin->SignalController();
    ASSERT_EQ(controller.PhaseCount(), 2);
    // The second phase's paths are the user's, by the numbers a file holds.
    TrafficPhaseClass& chosen = *controller.Phase(2);
    chosen.SetDrivepathsControlledByLights(false);
    ImportVariantClass numbers;
    numbers.SetString("3 14");
    ASSERT_TRUE(chosen.ImportField("paths", {}, numbers));
    chosen.AfterLoad();
    controller.Reset();
    ASSERT_EQ(controller.Phase(1)->DrivepathCount(), 0);
    ASSERT_EQ(chosen.DrivepathCount(), 0);

    IntersectionRoadMapType map;
    ASSERT_TRUE(twin->MatchForRecycling(X(1), map));
    twin->AdoptFrom(X(1), map);
    ASSERT_EQ(twin->DrivepathCount(), 16);
    // Settings made in code knew their approaches by address only: they drive the new ones.
    for (int32_t k = 1; k <= twin->BoundaryCount(); ++k)
        EXPECT_EQ(controller.Phase(1)->Setting(k)->Boundary, &twin->Boundary(k)) << k;

    TrafficPhaseClass& lit = *controller.Phase(1);
    std::vector<IntersectionDrivepathClass*> expected, released;
    for (int32_t i = 1; i <= twin->DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = twin->intersectionDrivepaths->Item(i);
        if (path->Entrypoint->RoadPart == twin->intersectionRoads->Item(1) && !path->HasUserPriority())
            expected.push_back(path);
    }
    for (int32_t i = 1; i <= lit.DrivepathCount(); ++i)
        released.push_back(lit.ReleasedPath(i));
    EXPECT_FALSE(expected.empty());
    // Released by approach, numbered by entry point: compared as sets.
    std::vector<IntersectionDrivepathClass*> sortedReleased = released, sortedExpected = expected;
    std::sort(sortedReleased.begin(), sortedReleased.end());
    std::sort(sortedExpected.begin(), sortedExpected.end());
    EXPECT_EQ(sortedReleased, sortedExpected) << "the lamps choose among the new paths";
    ASSERT_EQ(chosen.DrivepathCount(), 2);
    EXPECT_EQ(chosen.ReleasedPath(1), twin->intersectionDrivepaths->Item(3));
    EXPECT_EQ(chosen.ReleasedPath(2), twin->intersectionDrivepaths->Item(14));

    // Phase 1 is green: its paths go, the others wait.
    ASSERT_EQ(controller.CurrentPhase(), &lit);
    for (int32_t i = 1; i <= twin->DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = twin->intersectionDrivepaths->Item(i);
        const bool green = std::find(expected.begin(), expected.end(), path) != expected.end();
        EXPECT_EQ(path->SignalState.load(),
                  uint8_t(green ? SignalTimeType::_stGreen : SignalTimeType::_stRed))
            << "path " << i;
    }
}

// One read without terminals builds no drive paths from the failed twin: none could be linked.
TEST_F(RecycleMatchTest, AFailedRebuildIsReportedThroughTheOldIntersectionsLog) {
    X(1).MakeLog->AddFault(rcRoadHeightsMismatch, nullptr, "");
    for (const bool terminals : {true, false}) {
        SCOPED_TRACE(terminals);
        auto copy = X(1).Clone(project->intersections.get(), false, nullptr);
        twin.reset(static_cast<IntersectionClass*>(copy.release()));
        twin->MakeLog->Reset();
        if (!terminals) {
            twin->intersectionDrivepaths->SetCount(0);
            twin->intersectionEntrypoints->SetCount(0);
            twin->intersectionExitpoints->SetCount(0);
        }
        IntersectionRoadMapType map;
        ASSERT_TRUE(twin->MatchForRecycling(X(1), map));
        twin->AdoptFrom(X(1), map);
        EXPECT_FALSE(twin->MakeSucceeded());
        EXPECT_EQ(LogText(*twin), LogText(X(1)));
        EXPECT_EQ(twin->DrivepathCount(), terminals ? X(1).DrivepathCount() : 0);
        EXPECT_EQ(twin->intersectionEntrypoints->GetCount(), terminals ? 4 : 0);
    }
}

// The old intersection keeps its own outline when it has ground heights and its surface can be made;
// without heights but of the same shape it takes the rebuilt one's heights. An outline that is missing, of
// another shape without heights, or whose surface crosses itself gives way to the rebuilt one's outline
// (its contours and box): the intersection is never left out unmade.
TEST_F(RecycleMatchTest, AnOldOutlineIsKeptWhenItCanBeUsedElseTheRebuiltOneIsTaken) {
    struct Case {
        const char* what;
        bool withGround, groundHeights, contourMissing, twisted;
        bool outlineTaken, heightsTaken;
    };
    const Case cases[] = {
        {"own ground, same shape", true, true, false, false, false, false},
        {"own ground, other shape", true, true, true, false, false, false},
        {"ground without heights, same shape", true, false, false, false, false, true},
        {"ground without heights, other shape", true, false, true, false, true, true},
        {"no ground, same shape", false, false, false, false, true, true},
        {"no ground, other shape", false, false, true, false, true, true},
        {"own ground, crossing itself", true, true, false, true, true, true},
    };
    ASSERT_TRUE(X(1).HasGroundHeights());
    ASSERT_GE(X(1).ContourCount(), 2);
    const float rebuiltHeight = X(1).CarriagewayContours->Item(1)->StartHeight;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto copy = X(1).Clone(project->intersections.get(), false, nullptr);
        twin.reset(static_cast<IntersectionClass*>(copy.release()));
        if (!c.withGround) twin->GroundContours->SetCount(0);
        for (int32_t i = 1; !c.groundHeights && i <= twin->GroundContours->GetCount(); ++i)
            twin->GroundContours->Item(i)->StartHeightSet = twin->GroundContours->Item(i)->EndHeightSet = false;
        if (c.contourMissing) twin->CarriagewayContours->SetCount(twin->ContourCount() - 1);
        if (c.twisted) TwistContour(*twin->CarriagewayContours->Item(1), twin->PlanCentre());
        ASSERT_EQ(twin->SurfaceBuilds(), !c.twisted);
        twin->CarriagewayContours->Item(1)->StartHeight = -500;
        // Its box half a metre off the rebuilt one's: still the same intersection.
        min = X(1).MinCorner;
        max = X(1).MaxCorner;
        Shift(0.5);
        IntersectionRoadMapType map;
        ASSERT_TRUE(twin->MatchForRecycling(X(1), map));
        twin->AdoptFrom(X(1), map);
        EXPECT_FALSE(twin->IsIgnored());
        EXPECT_TRUE(twin->MakeSucceeded()) << LogText(*twin);
        EXPECT_EQ(twin->MinCorner.x == X(1).MinCorner.x, c.outlineTaken);
        EXPECT_EQ(twin->CarriagewayContours->Item(1)->StartHeight == rebuiltHeight, c.heightsTaken);
        if (c.outlineTaken) {
            EXPECT_EQ(twin->ContourCount(), X(1).ContourCount());
            EXPECT_TRUE(twin->HasGroundHeights());
            EXPECT_TRUE(twin->SurfaceBuilds());
            const Polygon mine = ContourPolygon(*twin->CarriagewayContours);
            const Polygon theirs = ContourPolygon(*X(1).CarriagewayContours);
            ASSERT_EQ(mine.size(), theirs.size());
            for (size_t k = 0; k < mine.size(); ++k)
                EXPECT_TRUE(mine[k].x == theirs[k].x && mine[k].y == theirs[k].y) << k;
        }
    }
}

// ---------------------------------------------------------------------------
// Merging road parts

TEST(IntersectionMerge, PartsOverlapWhenTheLaterStartIsNotBeyondTheOtherEnd) {
    struct Case {
        float a0, a1, b0, b1;
        bool overlap;
    };
    for (const Case c :
         {Case{0, 10, 10, 20, true}, Case{0, 10, 10.5f, 20, false}, Case{10.5f, 20, 0, 10, false},
          Case{0, 100, 20, 30, true}, Case{5, 6, 5, 6, true}, Case{30, 40, 0, 35, true}}) {
        IntersectionRoadClass a(nullptr), b(nullptr);
        a.SetBoundaryDistance(0, c.a0);
        a.SetBoundaryDistance(1, c.a1);
        b.SetBoundaryDistance(0, c.b0);
        b.SetBoundaryDistance(1, c.b1);
        EXPECT_EQ(IntersectionClass::PartsOverlap(a, b), c.overlap) << c.a0 << ".." << c.a1 << " " << c.b0;
    }
}

class MergeTest : public ::testing::Test {
protected:
    // Parts on stand-in roads: merging compares roads by address only.
    RoadClass* road1 = reinterpret_cast<RoadClass*>(0x1000);
    RoadClass* road2 = reinterpret_cast<RoadClass*>(0x2000);
    RoadClass* road3 = reinterpret_cast<RoadClass*>(0x3000);
    static void Add(IntersectionClass& x, RoadClass* road, float start, float end) {
        IntersectionRoadClass part(nullptr);
        part.Road = road;
        part.SetBoundaryDistance(0, start);
        part.SetBoundaryDistance(1, end);
        x.AddRoadPartFrom(part);
    }
    static std::vector<float> Ranges(IntersectionClass& x) {
        std::vector<float> r;
        for (int32_t i = 1; i <= x.RoadCount(); ++i) {
            r.push_back(x.intersectionRoads->Item(i)->BoundaryDistance(0));
            r.push_back(x.intersectionRoads->Item(i)->BoundaryDistance(1));
        }
        return r;
    }
};

TEST_F(MergeTest, APartInsideLeavesThePartsAndAddsTheCentre) {
    IntersectionClass x(nullptr), y(nullptr);
    Add(x, road1, 100, 200);
    Add(x, road2, 50, 150);
    x.centerOfIntersection.push_back({1, 2});
    Add(y, road1, 120, 180);
    y.centerOfIntersection.push_back({3, 4});
    y.RoadHeightsOK = false;
    ASSERT_TRUE(x.MergeFrom(y));
    EXPECT_EQ(Ranges(x), (std::vector<float>{100, 200, 50, 150}));
    ASSERT_EQ(x.centerOfIntersection.size(), 3u);
    EXPECT_EQ(x.centerOfIntersection[2].x, 3);
    EXPECT_FALSE(x.RoadHeightsOK);
}

TEST_F(MergeTest, AThirdRoadIsAppendedAndOverlapsWiden) {
    IntersectionClass x(nullptr), y(nullptr);
    Add(x, road1, 100, 200);
    Add(x, road2, 50, 150);
    Add(y, road1, 180, 280);
    Add(y, road3, 0, 100);
    ASSERT_TRUE(x.MergeFrom(y));
    EXPECT_EQ(Ranges(x), (std::vector<float>{100, 280, 50, 150, 0, 100}));
}

TEST_F(MergeTest, NoOverlapNoMerge) {
    IntersectionClass x(nullptr), y(nullptr);
    Add(x, road1, 100, 200);
    Add(y, road1, 201, 300);
    Add(y, road2, 0, 1000);
    EXPECT_FALSE(x.MergeFrom(y));
    EXPECT_EQ(x.RoadCount(), 1);
    EXPECT_EQ(x.centerOfIntersection.size(), 1u);
}

TEST_F(MergeTest, PartsAfterThe255thAreDropped) {
    IntersectionClass x(nullptr);
    IntersectionRoadsClass given(nullptr);
    for (int32_t i = 1; i <= 300; ++i) {
        given.SetCount(i);
        given.Item(i)->Road = road2;
        given.Item(i)->SetBoundaryDistance(0, float(10 * i));
        given.Item(i)->SetBoundaryDistance(1, float(10 * i + 1));
    }
    x.MergeRoadParts(given);
    ASSERT_EQ(x.RoadCount(), 255);
    EXPECT_EQ(x.intersectionRoads->Item(255)->BoundaryDistance(0), 2550);
}

} // namespace
} // namespace isect_test
