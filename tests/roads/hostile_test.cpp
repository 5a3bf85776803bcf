// Scene files from the network: roads that cannot be built are logged and left without a model, the
// others are built all the same; sizes and objects of the wrong kind are refused while reading.
#include <gtest/gtest.h>

#include "RoadTestSupport.h"

using namespace road_test;

namespace {

// Puts roads that cannot be built and scene text that must be refused through the builder and the
// reader. A fault found while building leaves that road without stations and lets the others go
// on, so those tests look at the model, the log and the list for the user; a fault found while
// reading must throw. Most build faults come from a table whose entries each spoil a good road
// that stands beside a sound one, while one test strips a road after reading and calls BuildModel
// itself.
class HostileRoads : public RoadTest {};

// A road in a scene next to a sound one: the sound one is built, the faulty one is not.
struct BuildCase {
    const char* what;
    // Gets the good road and its section list before the scene is written; a section appended here
    // becomes number 2.
    std::function<void(RoadSpec&, std::vector<SectionSpec>&)> spoil;
    const char* logged;
};

TEST_F(HostileRoads, FaultyRoadsAreLeftWithoutAModel) {
    const BuildCase cases[] = {
        {"longer than 1,000 km",
         [](RoadSpec& r, auto&) {
             r.points = {{0, 0}, {2000000, 0}};
         },
         "more than 1,000 km"},
        {"more things than any road has",
         [](RoadSpec& r, auto&) {
             // The things already there count too, so the total is 2501, one over the number that
             // AsManyThingsAsTheLimitAreBuilt expects to be built.
             r.things.resize(2501, ThingSpec{2, 50, 0, 1, ""});
         },
         "more than 2,500"},
        {"only a bridge",
         [](RoadSpec& r, auto&) {
             r.things = {ThingSpec{0, 0, 50, 0, ""}};
         },
         "fewer than two stations"},
        {"no things", [](RoadSpec& r, auto&) { r.things.clear(); }, "at least one change"},
        {"section number beyond the sections", [](RoadSpec& r, auto&) { r.things[0].sectionIndex = 9; },
         "left without a model"},
        {"unknown thing",
         [](RoadSpec& r, auto&) {
             r.things.push_back(ThingSpec{7, 10, 5, 0, ""});
         },
         "road thing of unknown kind"},
        {"skewed bridge before any section",
         [](RoadSpec& r, auto&) {
             // As with the bare bridge above, assigning drops the things the road came with. The
             // start angle changes what is reported: a missing section instead of too few
             // stations.
             r.things = {ThingSpec{0, 0, 50, 0, "    thing.startAngle[i] = 30\n"}};
         },
         "skewed bridge needs a section"},
        {"section without a profile",
         [](RoadSpec& r, std::vector<SectionSpec>& s) {
             s.push_back(SectionSpec{"empty", {}, 0, 0, 2.5, ""});
             r.things[0].sectionIndex = 2;
         },
         "without a road profile"},
        {"transition into nothing",
         [](RoadSpec& r, std::vector<SectionSpec>& s) {
             s.push_back(SectionSpec{"empty", {}, 0, 0, 2.5, ""});
             // Section 0 at 30 m begins a transition, which is to end in the empty section 2 at 60
             // m.
             r.things.push_back(ThingSpec{2, 30, 0, 0, ""});
             r.things.push_back(ThingSpec{2, 60, 0, 2, ""});
         },
         "left without a model"},
        {"negative blend shape",
         [](RoadSpec& r, std::vector<SectionSpec>& s) {
             s.push_back(DualCarriageway(2, 3, "b"));
             r.things.push_back(ThingSpec{2, 30, 0, 0, "    thing.mergeInitialShape[i] = -50\n"});
             r.things.push_back(ThingSpec{2, 60, 0, 2, ""});
         },
         "slopes must not be negative"},
        {"extra section beyond the sections",
         [](RoadSpec& r, auto&) {
             r.things.push_back(ThingSpec{
                 2, 60, 0, 1, "    thing.rampExtraSection[i] = 9\n    thing.bendDistance[i] = 20\n"});
         },
         "left without a model"},
        {"no vertical curve",
         [](RoadSpec& r, auto&) {
             r.extra = "    verticalCurve = VerticalCurveClass\n    end VerticalCurveClass\n";
         },
         "vertical curve"},
    };
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        RoadSpec faulty = Straight(kEast, kNorth, kEast + 100, kNorth, "faulty");
        std::vector<SectionSpec> sections = {DualCarriageway()};
        c.spoil(faulty, sections);
        // Made before Generate and afresh for each case, so that the message looked for comes from
        // this build.
        DebugLines log;
        Generate(SceneSpec{sections, {faulty, Straight(kEast, kNorth, kEast + 100, kNorth, "sound")}});
        EXPECT_EQ(Road(1).ModelCount(), 0);
        EXPECT_TRUE(Road(1).footprint.empty());
        // A road without a model must answer no; the sound road is asked about the same point
        // below and must answer yes.
        EXPECT_FALSE(Road(1).IsPointOnRoad(TPoint2D{kEast + 50, kNorth + 1}));
        EXPECT_TRUE(log.Contains(c.logged)) << (log.lines().empty() ? "" : log.lines().back());
        // What the user is told names the road and what is wrong with it, not where the program found it.
        const std::vector<std::string> told = project->RoadsLeftOut();
        // Exactly one entry: the sound road must not be reported.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind("Road 1 \"faulty\": ", 0), 0u) << told[0];
        EXPECT_EQ(told[0].find(".cpp, line"), std::string::npos) << told[0];
        EXPECT_GE(Road(2).ModelCount(), 2);
        EXPECT_TRUE(Road(2).built);
        EXPECT_TRUE(Road(2).IsPointOnRoad(TPoint2D{kEast + 50, kNorth + 1}));
    }
}

TEST_F(HostileRoads, RoadWithoutAVerticalCurveOrTurningPoints) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 100, kNorth);
    Read(SceneSpec{{DualCarriageway()}, {road}});
    DebugLines log;
    Road().verticalCurve.reset();
    Road().BuildModel(nullptr, 1, 1);
    EXPECT_EQ(Road().ModelCount(), 0);
    EXPECT_TRUE(log.Contains("lacks two turning points or a vertical curve"));
    // With entry 0 unused, two places leave one turning point. The vertical curve is put back
    // before the second build, so that the missing point alone stops it.
    Road().turningPoints.resize(2);
    Road().EnsureVerticalCurve();
    Road().BuildModel(nullptr, 1, 1);
    EXPECT_EQ(Road().ModelCount(), 0);
}

TEST_F(HostileRoads, AsManyThingsAsTheLimitAreBuilt) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 100, kNorth);
    // The added changes all stand at 50 m, so the build must also bear a great many at one
    // distance.
    road.things.resize(2500, ThingSpec{2, 50, 0, 1, ""});
    Generate(SceneSpec{{DualCarriageway()}, {road}});
    EXPECT_GE(Road().ModelCount(), 2);
}

TEST_F(HostileRoads, RefusedWhileReading) {
    struct Case {
        const char* what;
        std::string roadKeys, projectKeys;
    };
    const Case cases[] = {
        {"obstruction count", "    obstruction.size = 2000000000\n", ""},
        {"obstruction of another class",
         "    obstruction = TrafficGeneratorClass\n    end TrafficGeneratorClass\n", ""},
        {"generator of another class",
         "    trafficGeneratorFinish = RoadObstructionClass\n    end RoadObstructionClass\n", ""},
        {"section list size", "", "  sectionList.size = 2000000000\n"},
        {"road list size", "", "  road.size = -1\n"},
        {"section beyond its list", "", "  sectionList[7] = SectionClass\n  end SectionClass\n"},
        {"road of another class", "", "  road = SectionClass\n  end SectionClass\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadSpec road = Straight(kEast, kNorth, kEast + 100, kNorth);
        road.extra = c.roadKeys;
        std::string text = SceneText(SceneSpec{{DualCarriageway()}, {road}});
        // Searching from the back finds the project's closing line, so the keys land inside the
        // project after its other content. Without that line insert itself would throw here,
        // outside the expectation, and the test would fail.
        text.insert(text.rfind("end ProjectClass"), c.projectKeys);
        EXPECT_ANY_THROW(Read(text));
    }
}

} // namespace
