// Small scenes that ask for too much, or for nonsense, opened through kavro-inspect as a scene is
// opened: each ends in an error that names the key and its line, or in the one object left out with
// a log line, and never in a crash, a hang or gigabytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/InspectRun.h"
#include "tests/support/TempFolder.h"

namespace {

// A flat square kilometre of ground, one two-lane section and one straight road across it.
struct SceneParts {
    std::string project; // project keys before the ground
    std::string section; // section keys
    std::string road;    // road keys
    std::string after;   // project keys after the road
    std::string ground;  // terrain keys after its size
    // When false, the road has no VerticalCurveClass block at all, not an empty one.
    bool verticalCurve = true;
    bool productFirst = true;
    // Written only when productFirst is set.
    std::string version = "2.00.43";
};

// Writes a complete, valid scene and puts each part of p at the end of its block. A key that the
// block already has then stands in the file twice, the plain value first and the case's value
// after it, and the cases count on the later one taking effect. Moving a part ahead of the plain
// keys would undo its override.
std::string SceneText(const SceneParts& p) {
    std::ostringstream s;
    if (p.productFirst) s << "product = \"KavroRoad\"\nversion = \"" << p.version << "\"\n";
    s << "project = ProjectClass\n" << p.project;
    // 21 grid points at a spacing of 50 make 20 cells, 1000 metres each way.
    s << "  terrain = TerrainClass\n    gridDeltaX = 50\n    gridDeltaZ = 50\n    GridSizeX = 21\n"
         "    GridSizeZ = 21\n"
      << p.ground;
    // Each row is one line with 21 heights: the first is written with the key, the inner loop adds
    // the other 20. The heights are in tenths of a metre, as the case that writes 3e38 and is told
    // of 3e+37 shows, so 1000 puts the ground at 100 metres.
    for (int i = 1; i <= 21; ++i) {
        s << "    vertexGrid.point[" << i << "] = <1000";
        for (int j = 2; j <= 21; ++j)
            s << ", 1000";
        s << ">\n";
    }
    s << "  end TerrainClass\n";
    s << "  sectionList.size = 1\n  sectionList[1] = SectionClass\n    name = \"s\"\n    points.size = 5\n";
    // Five points across the section bound four strips. Strips 2 and 3, from -7 to 0 and from 0 to
    // 7, are the road; the outer two, each 3 wide, are not.
    const double xs[] = {-10, -7, 0, 7, 10};
    for (int i = 0; i < 5; ++i)
        s << "    points.point[" << i + 1 << "][1] = " << xs[i] << "\n    points.point[" << i + 1
          << "][2] = 0\n";
    s << "    points.isRoad[2] = 1\n    points.numberOfLanes[2] = 2\n    points.isRoad[3] = 1\n"
         "    points.numberOfLanes[3] = 2\n";
    // Items 2 and 4 are the two lanes of a side, and 3.5 + 3.5 fills the 7 between the centre and
    // the edge of the road.
    for (const char* side : {"leftDetails", "rightDetails"})
        s << "    " << side << ".lanes = 2\n    " << side << ".size = 5\n    " << side
          << ".itemWidth[2] = 3.5\n    " << side << ".itemWidth[4] = 3.5\n";
    s << p.section << "  end SectionClass\n";
    s << "  road.size = 1\n  road = RoadClass\n    name = \"r\"\n    turningPoint.size = 2\n";
    // The points (100, 500) and (900, 500) make a straight road of 800 metres. The cases that
    // expect a sound road look for length=800.000 and 81 stations, which is one every 10 metres
    // with both ends counted.
    for (int i = 1; i <= 2; ++i)
        s << "    turningPoint[" << i << "] = TurningPointTCTClass\n      p_number = " << i
          << "\n      p_point[1] = " << (i == 1 ? 100 : 900) << "\n      p_point[2] = 500\n"
          << "    end TurningPointTCTClass\n";
    if (p.verticalCurve) {
        s << "    verticalCurve = VerticalCurveClass\n";
        // The curve runs from 0 to 1000, beyond the 800 metres of road, at a constant 100.5, half
        // a metre above the ground.
        for (int i = 1; i <= 2; ++i)
            s << "      point = VCTurningPointClass\n        point.x = " << (i == 1 ? 0 : 1000)
              << "\n        point.y = 100.5\n        index = " << i
              << "\n        totalNumber = 2\n      end VCTurningPointClass\n";
        s << "    end VerticalCurveClass\n";
    }
    // One thing that is valid as it stands, at the road's start and with section 1. The road thing
    // cases overwrite one of its values, so the list and its size need not be repeated there.
    s << "    thing.size = 1\n    thing.what[1] = 2\n    thing.position[1] = 0\n    thing.sectionIndex[1] = "
         "1\n";
    s << p.road << "  end RoadClass\n" << p.after << "end ProjectClass\n";
    if (!p.productFirst) s << "product = \"KavroRoad\"\n";
    return s.str();
}

// Repeats a line n times with its "#" replaced by 1..n.
std::string Numbered(const std::string& line, int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        // A fresh copy for each number, since the replacement uses up the "#" signs.
        std::string l = line;
        // Replaces all "#" signs of the line, not just the first. The loop ends because the digits
        // put in hold no "#". For example "a[#] = #00" with n = 2 gives "a[1] = 100" and then
        // "a[2] = 200". A line may itself be several lines of text, such as a whole object block.
        for (size_t at; (at = l.find('#')) != std::string::npos;)
            l.replace(at, 1, std::to_string(i));
        out += l;
    }
    return out;
}

// One scene, one run of the tool and the end it must come to. The text pointers are not owned, so
// they have to be string literals or otherwise outlive the tests.
struct Case {
    const char* what;
    SceneParts scene;
    // The test appends the scene's path to this, and for render also an output picture and a size.
    const char* command;  // read, roads or render
    // In the cases below 0 stands with an object left out or a default taken, 1 with a scene
    // refused, and 4 only with the roads command, where the scene could be read but its road could
    // not be built.
    int status;           // kavro-inspect's exit status
    const char* expected; // text its output (with the log lines) holds
    // When set, the expected text follows "line <n>, " where line n is the first that holds this text:
    // the value's own line, not the line where the scene ended up refusing it.
    const char* at = nullptr;
};

// The expected text, after the place of the line it names.
std::string Expected(const Case& c, const std::string& scene) {
    // Such a case either carries its line number in the text itself or does not check the line at
    // all.
    if (!c.at) return c.expected;
    const size_t at = scene.find(c.at);
    // A marker that is missing from the scene is a mistake in the case. The sentence returned will
    // not be found in the output, so the test fails and its message shows which marker was wrong.
    if (at == std::string::npos) return std::string("(no \"") + c.at + "\" in the scene)";
    const auto line = 1 + std::count(scene.begin(), scene.begin() + std::ptrdiff_t(at), '\n');
    return "line " + std::to_string(line) + ", " + c.expected;
}

// GoogleTest finds this by argument lookup and uses it to print the parameter; without it a
// failure would show the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class HostileScenes : public ::testing::TestWithParam<Case> {};

// Writes the case's scene to a temporary folder, runs the tool on it as a separate command, and
// checks the exit status and the output. A crash would show as a wrong status. The checks are
// EXPECTs, so one run reports a wrong status and a missing text together, each with the whole
// output.
TEST_P(HostileScenes, EndInAClearErrorOrALeftOutObject) {
    const Case& c = GetParam();
    test_support::TempFolder folder;
    const std::string file = folder.Path() + "/scene.rd";
    const std::string scene = SceneText(c.scene);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the tool opens it.
    std::ofstream(file) << scene;
    const std::string out = folder.Path() + "/frame.png";
    // Set only around the run and removed straight after it, so that later tests in this process
    // do not start with it. The expected texts include log lines.
    setenv("KAVROROAD_DEBUG", "1", 1);
    // Only render takes an output picture; 64x48 keeps that run small.
    const test_support::InspectResult r =
        test_support::RunInspect(std::string(c.command) + " " + file +
                                 (std::string(c.command) == "render" ? " " + out + " --size 64x48" : ""));
    unsetenv("KAVROROAD_DEBUG");
    EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.out;
    const std::string expected = Expected(c, scene);
    EXPECT_NE(r.out.find(expected), std::string::npos) << c.what << ": no \"" << expected << "\" in\n" << r.out;
    // One place a refusal: a value said at its own line is not said again where the scene ended.
    EXPECT_FALSE(std::regex_search(r.out, std::regex("line [0-9]+[^\n]*: line [0-9]+, "))) << c.what << "\n" << r.out;
}

// This helper and the four after it fill one part of the scene and leave the others plain, so that
// a case shows just the keys that matter. A case that changes several parts, or one of the flags,
// builds its SceneParts in a lambda instead.
SceneParts Project(const std::string& keys) {
    SceneParts p;
    p.project = keys;
    return p;
}
// Goes after the section's own points and lane widths, so a case can replace a single one, such as
// points.numberOfLanes[2], and keep the rest valid.
SceneParts Section(const std::string& keys) {
    SceneParts p;
    p.section = keys;
    return p;
}
// Goes after the road's turning points, vertical curve and thing. A case can therefore raise
// turningPoint.size to 3 while only two points have been given.
SceneParts Road(const std::string& keys) {
    SceneParts p;
    p.road = keys;
    return p;
}
// Goes between the grid's size keys and its rows of heights. A row given here is therefore
// followed by the plain row of the same number, so a bad height has to be refused as it is read.
SceneParts Ground(const std::string& keys) {
    SceneParts p;
    p.ground = keys;
    return p;
}
// Goes after the road, as the last keys of the project. A case can also close the project itself
// here, as the one that writes "end SkyClass" does.
SceneParts After(const std::string& keys) {
    SceneParts p;
    p.after = keys;
    return p;
}

// An empty model that makes number 1 valid, so that in the traffic profile cases 0, 99 and -1 are
// wrong because of their value and not because the list is empty.
const std::string kOneModel = "  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n  end ThreeDeeStudioClass\n";
// The same single model with keys of its own, for the cases about groups and hierarchy nodes that
// point to node 5.
std::string ModelWith(const std::string& keys) {
    return "  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n" + keys + "  end ThreeDeeStudioClass\n";
}
// Wraps the keys in one option of one traffic profile. It brings no model list, so the cases put
// kOneModel in front of it.
std::string ProfileOption(const std::string& optionKeys) {
    return "  trafficProfile = TrafficProfileClass\n    option = TrafficProfileOptionClass\n" + optionKeys +
           "    end TrafficProfileOptionClass\n  end TrafficProfileClass\n";
}
// The "#00" becomes 100 and 200, so the river gets two distinct points, (100, 500) and (200, 500),
// and only its texture number is left to be wrong.
const std::string kTwoTurningPointKeys =
    "    turningPoint.size = 2\n" + Numbered("    turningPoint[#] = TurningPointTCTClass\n      p_number = #\n"
                                        "      p_point[1] = #00\n      p_point[2] = 500\n"
                                        "    end TurningPointTCTClass\n",
                                        2);

const std::string kStreetMap = "  streetMapGrid.size = 1\n  streetMapGrid.map[1] = ";

// The memory cases use sizes such as 1048576 that are repeated or combined, so it is the total
// that must be refused: 8 maps with 3 lists of 1048576 declare 25165824 entries in a few lines of
// text. Other cases put one number out of its range, use NAN or an infinity, or name an object
// that does not exist. Where a marker is given as the last value, the expected text leaves out the
// line number, because Expected puts it in front.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileScenes,
    ::testing::Values(
        Case{"two billion stars", Project("  numberOfStars = 2000000000\n"), "read", 1,
             "line 4, ProjectClass key \"numberOfStars\": the scene needs more memory than its budget"},
        Case{"a road without a vertical curve gets the default one",
             [] {
                 SceneParts p;
                 // Length and stations must come out as for the plain scene, since both follow
                 // from the turning points and not from the height curve.
                 p.verticalCurve = false;
                 return p;
             }(),
             "roads", 0, "road 1 \"r\" length=800.000 stations=81 model=ok"},
        Case{"a hundred thousand lanes", Section("    points.numberOfLanes[2] = 100000\n"), "read", 1,
             "SectionClass key \"points.numberOfLanes[2]\": Range check error"},
        Case{"lanes times stations beyond the budget", Section("    points.numberOfLanes[2] = 30000\n"),
             "roads", 4,
             "stations of up to 30002 lanes (\"points.numberOfLanes\"): the scene needs more memory"},
        Case{"survey-layer street-map lists",
             Project("  streetMapGrid.size = 8\n" +
                     Numbered("  streetMapGrid.map[#] = StreetMapGSIClass\n    roadData.size = 1048576\n"
                              "    kokudouData.size = 1048576\n    otherData.size = 1048576\n"
                              "  end StreetMapGSIClass\n",
                              8)),
             "read", 1, "Data.size\": the scene needs more memory"},
        Case{"digital-map elements",
             Project("  streetMapGrid.size = 8\n" +
                     Numbered("  streetMapGrid.map[#] = StreetMapDMClass\n    data.size = 1048576\n"
                              "    data.size = 1048576\n    data.size = 1048576\n  end StreetMapDMClass\n",
                              8)),
             "read", 1, "StreetMapDMClass key \"data.size\": the scene needs more memory"},
        Case{"street-map grid", Project(Numbered("  streetMapGrid.size = 1048576\n", 8)), "read", 1,
             "ProjectClass key \"streetMapGrid.size\": the scene needs more memory"},
        Case{"terrain patch points",
             Project("  groundPatchs = TerrainPatchsClass\n    patch.size = 1\n    patch[1] = DelaunayClass\n"
                     "      point.size = 1048576\n    end DelaunayClass\n  end TerrainPatchsClass\n"),
             "read", 1, "DelaunayClass key \"point.size\": the scene needs more memory"},
        Case{"old terrain rows",
             Project([] {
                 // No single row is large, but 4 patches of 4096 rows with 4096 points each
                 // declare 67108864 points. The expected text stops at the opening bracket, so it
                 // does not depend on which row goes over the budget.
                 std::string s = "  groundPatchs = TerrainPatchsClass\n    patch.size = 4\n";
                 for (int p = 1; p <= 4; ++p)
                     s += "    patch[" + std::to_string(p) + "] = DelaunayClass\n      oldTerrainData.size = 4096\n" +
                          Numbered("      oldTerrainData.row.size[#] = 4096\n", 4096) + "    end DelaunayClass\n";
                 return s + "  end TerrainPatchsClass\n";
             }()),
             "read", 1, "DelaunayClass key \"oldTerrainData.row.size["},
        Case{"the project's lists all at once",
             Project("  cameraPosition.size = 1048576\n  visibilityGroup.size = 1048576\n"
                     "  sectionList.size = 1048576\n  scriptMessageList.size = 1048576\n"),
             "read", 1, "the scene needs more memory than its budget"},
        Case{"a palm of two million frond levels",
             After("  tree3DList.size = 1\n  tree3DList[1] = PalmTree3DClass\n    leafDensity = 2000000\n"
                   "  end PalmTree3DClass\n"),
             "read", 1, "PalmTree3DClass key \"leafDensity\": Tree too large"},
        Case{"palms that are each within the leaf limit but together beyond the budget",
             After("  tree3DList.size = 1\n  tree3DList[1] = PalmTree3DClass\n    leafDensity = 33000\n"
                   "  end PalmTree3DClass\n  tree3D.size = 6\n" +
                   Numbered("  tree3D[#] = Tree3DInstanceclass\n    treeIndex = 1\n    position[1] = 300\n"
                            "    position[3] = 300\n  end Tree3DInstanceclass\n",
                            6)),
             "read", 0, "the tree is left out"},
        Case{"a bridge skew that is not a number", Road("    thing.startAngle[1] = NAN\n"), "read", 1,
             "RoadClass key \"thing.startAngle[1]\": NAN is outside -360..360"},
        Case{"a road mark length that is not a number",
             After("  roadMark.size = 1\n  roadMark[1] = MarkClass\n    length = NAN\n  end MarkClass\n"),
             "read", 1, "MarkClass key \"length\": NAN is outside"},
        Case{"a lane width that is not a number", Section("    leftDetails.itemWidth[2] = NAN\n"), "read", 1,
             "SectionClass key \"leftDetails.itemWidth[2]\": NAN is outside"},
        Case{"an infinite terrain patch point",
             Project("  groundPatchs = TerrainPatchsClass\n    patch.size = 1\n    patch[1] = DelaunayClass\n"
                     "      point.size = 3\n      point.point[1][1] = +INF\n    end DelaunayClass\n"
                     "  end TerrainPatchsClass\n"),
             "read", 1, "DelaunayClass key \"point.point[1,1]\": +INF is outside"},
        Case{
            "an intersection of no extent",
            After(
                "  intersection.size = 1\n  intersection[1] = IntersectionClass\n    intersectionExtent = 0\n"
                "  end IntersectionClass\n"),
            "read", 1, "IntersectionClass key \"intersectionExtent\": 0 is outside 1..10000"},
        Case{"an intersection extent of INT_MIN",
             After("  intersection.size = 1\n  intersection[1] = IntersectionClass\n"
                   "    intersectionExtent = -2147483648\n  end IntersectionClass\n"),
             "read", 1, "-2147483648 is outside 1..10000"},
        Case{"a road mark texture the category lacks",
             After("  roadMark.size = 1\n  roadMark[1] = MarkClass\n    texture.indexOf = 99\n  end "
                   "MarkClass\n"),
             "read", 0, "Road mark 1: texture number 99 is not in its category"},
        Case{"a terrain patch over the west and north edges", Project([] {
                 // Four edge points and one inner point. The block closes only in the return
                 // statement, after the loop has added the coordinates.
                 std::string s =
                     "  groundPatchs = TerrainPatchsClass\n    patch.size = 1\n    patch[1] = DelaunayClass\n"
                     "      numberOfPoints = 5\n      edgePoints = 4\n      point.size = 5\n";
                 // The corners run from -100 to 200 in x and from -100 to 300 in z, while the
                 // ground begins at 0 in both, so the patch hangs over two edges. The corners are
                 // at the ground's height of 100 and the inner point is 2 higher.
                 const double xyz[5][3] = {
                     {-100, 100, -100}, {200, 100, -100}, {200, 100, 300}, {-100, 100, 300}, {50, 102, 100}};
                 // Keys count from 1, hence the + 1. The table has three coordinates, and the
                 // fourth value of each point is set to 1.
                 for (int i = 0; i < 5; ++i)
                     for (int k = 0; k < 4; ++k)
                         s += "      point.point[" + std::to_string(i + 1) + "][" + std::to_string(k + 1) +
                              "] = " + std::to_string(k < 3 ? xyz[i][k] : 1.0) + "\n";
                 return s + "    end DelaunayClass\n  end TerrainPatchsClass\n";
             }()),
             "render", 0, "reaches beyond the ground; its triangles there lie on the edge cells"},
        Case{"a grid spacing that puts the ground beyond 400 km", Ground("    gridDeltaX = 1e30\n"), "read", 1,
             "line 9, TerrainClass key \"gridDeltaX\": 1e+30 is outside 0..1000"},
        Case{"a ground height far beyond any mountain", Ground("    vertexGrid.point[3] = <1000, 3e38>\n"),
             "read", 1, "TerrainClass key \"vertexGrid.point[3]\": 3e+37 is outside -12000..12000"},
        Case{"a ground height of minus 1e30 metres", Ground("    grid.point[3] = <1, -1e30, 0>\n"), "read", 1,
             "TerrainClass key \"grid.point[3]\": -1e+30 is outside -12000..12000"},
        Case{"a model box of 1e30", After("  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n"
                                          "    maximum[3] = 1e30\n  end ThreeDeeStudioClass\n"),
             "read", 1, "ThreeDeeStudioClass key \"maximum[3]\": 1e+30 is outside -10000..10000"},
        Case{"a model box that is not a number", After("  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n"
                                                       "    minimum[1] = NAN\n  end ThreeDeeStudioClass\n"),
             "read", 1, "ThreeDeeStudioClass key \"minimum[1]\": NAN is outside -10000..10000"},
        Case{"a ground within a road", Road("    terrain = TerrainClass\n    end TerrainClass\n"), "read", 1,
             "RoadClass key \"terrain\": a TerrainClass has no place within a RoadClass"},
        // Numbers that name no road leave the ramp unlinked, below 1 as beyond the last road.
        Case{"an on-ramp of road -1", Road("    onRampRoad = -1\n"), "roads", 0,
             "road 1 \"r\" length=800.000 stations=81 model=ok"},
        Case{"an off-ramp of a road the scene lacks", Road("    offRampRoad = 2147483647\n"), "roads", 0,
             "road 1 \"r\" length=800.000 stations=81 model=ok"},
        // Numbers that name other objects, found wrong once the scene is read, are said where they
        // were read.
        Case{"a traffic profile of model 0", After(kOneModel + ProfileOption("      model = 0\n")), "read", 1,
             "TrafficProfileOptionClass key \"model\": Model 0 of a traffic profile does not exist", "model = 0"},
        Case{"a traffic profile of model 99", After(kOneModel + ProfileOption("      model = 99\n")), "read", 1,
             "TrafficProfileOptionClass key \"model\": Model 99 of a traffic profile does not exist", "model = 99"},
        Case{"a traffic profile of trailer -1", After(kOneModel + ProfileOption("      model = 1\n      trailer = -1\n")), "read",
             1, "TrafficProfileOptionClass key \"trailer\": Model -1 of a traffic profile does not exist",
             "trailer = -1"},
        Case{"a road thing of kind 7", Road("    thing.what[1] = 7\n"), "roads", 4,
             "RoadClass key \"thing.what[1]\": road thing of unknown kind", "thing.what[1] = 7"},
        Case{"a road thing of kind 2^31", Road("    thing.what[1] = 2147483648\n"), "read", 1,
             "RoadClass key \"thing.what[1]\": Range check error", "thing.what[1] = 2147483648"},
        Case{"a road thing of section 9", Road("    thing.sectionIndex[1] = 9\n"), "roads", 4,
             "RoadClass key \"thing.sectionIndex[1]\": Range check error", "thing.sectionIndex[1] = 9"},
        Case{"a road thing of ramp section 9", Road("    thing.rampExtraSection[1] = 9\n"), "roads", 4,
             "RoadClass key \"thing.rampExtraSection[1]\": Range check error", "thing.rampExtraSection[1] = 9"},
        Case{"three turning points declared, two given", Road("    turningPoint.size = 3\n"), "read", 1,
             "RoadClass key \"turningPoint.size\": turning point missing", "turningPoint.size = 3"},
        Case{"a sign of texture 99",
             After("  sign.size = 1\n  sign[1] = SignInstanceClass\n    texture.indexOf = 99\n"
                   "  end SignInstanceClass\n"),
             "read", 1, "SignInstanceClass key \"texture.indexOf\": Sign texture 99 does not exist",
             "texture.indexOf = 99"},
        Case{"a tree of type 99",
             After("  tree.size = 1\n  tree[1] = TreeInstanceClass\n    texture.indexOf = 99\n"
                   "  end TreeInstanceClass\n"),
             "read", 1, "TreeInstanceClass key \"texture.indexOf\": Tree type 99 does not exist",
             "texture.indexOf = 99"},
        Case{"a flag of texture 99",
             After("  flag.size = 1\n  flag[1] = FlagInstanceClass\n    texture.indexOf = 99\n"
                   "  end FlagInstanceClass\n"),
             "read", 1, "FlagInstanceClass key \"texture.indexOf\": Range check error", "texture.indexOf = 99"},
        Case{"a river of texture 99",
             After("  river.size = 1\n  river = RiverClass\n" + kTwoTurningPointKeys +
                   "    texture = 99\n  end RiverClass\n"),
             "read", 1, "RiverClass key \"texture\": Range check error", "texture = 99"},
        Case{"clouds of texture 99", After("  sky = SkyClass\n    cloudTexture = 99\n  end SkyClass\n"), "read", 1,
             "SkyClass key \"cloudTexture\": Range check error", "cloudTexture = 99"},
        Case{"an obstruction of texture 99",
             Road("    obstruction.size = 1\n    obstruction = RoadObstructionClass\n      texture.indexOf = 99\n"
                  "    end RoadObstructionClass\n"),
             "read", 1, "RoadObstructionClass key \"texture.indexOf\": Range check error", "texture.indexOf = 99"},
        Case{"waves of texture 99",
             After("  shoreline.size = 1\n  shoreline = ShorelineClass\n    waveTexture = 99\n"
                   "    waveTextureSize = 64\n  end ShorelineClass\n"),
             "read", 1, "ShorelineClass key \"waveTexture\": Range check error", "waveTexture = 99"},
        Case{"leaves of texture -5",
             After("  tree3DList.size = 1\n  tree3DList[1] = Tree3DClass\n    leafTextureIndex = -5\n"
                   "  end Tree3DClass\n"),
             "read", 1, "Tree3DClass key \"leafTextureIndex\": Range check error", "leafTextureIndex = -5"},
        Case{"a 3D tree of type 5",
             After("  tree3DList.size = 1\n  tree3DList[1] = Tree3DClass\n  end Tree3DClass\n  tree3D.size = 1\n"
                   "  tree3D[1] = Tree3DInstanceclass\n    treeIndex = 5\n  end Tree3DInstanceclass\n"),
             "read", 1, "Tree3DInstanceclass key \"treeIndex\": Range check error", "treeIndex = 5"},
        Case{"a power line on pole 9",
             After("  powerLine.size = 1\n  powerLine[1] = PowerLineClass\n    powerPole.index[2] = 9\n"
                   "  end PowerLineClass\n"),
             "read", 1, "PowerLineClass key \"powerPole.index[2]\": Range check error", "powerPole.index[2] = 9"},
        Case{"a waypoint on path 1 of curve family 9",
             After("  waypoint.size = 1\n  waypoint[1] = WaypointClass\n    attachedToWhat = 9\n    path = 1\n"
                   "  end WaypointClass\n"),
             "read", 1, "WaypointClass key \"attachedToWhat\": unknown curve family", "attachedToWhat = 9"},
        Case{"a waypoint on no path of curve family 9",
             After("  waypoint.size = 1\n  waypoint[1] = WaypointClass\n    attachedToWhat = 9\n"
                   "  end WaypointClass\n"),
             "read", 0, "project roads=1"},
        Case{"a flight along curve family 9",
             After("  pilot = PilotClass\n    flightSequence.size = 1\n"
                   "    flightSequence.path.typeOfCurve[1] = 9\n  end PilotClass\n"),
             "read", 1, "PilotClass key \"flightSequence.path.typeOfCurve[1]\": unknown curve family",
             "typeOfCurve[1] = 9"},
        Case{"a model group in node 5", After(ModelWith("    group.size = 1\n    group.hierarchyIndex[1] = 5\n")), "read",
             1, "ThreeDeeStudioClass key \"group.hierarchyIndex[1]\": invalid hierarchy index",
             "group.hierarchyIndex[1] = 5"},
        Case{"a model node below node 5", After(ModelWith("    hierarchy.size = 1\n    hierarchy.parent[1] = 5\n")),
             "read", 1, "ThreeDeeStudioClass key \"hierarchy.parent[1]\": invalid hierarchy",
             "hierarchy.parent[1] = 5"},
        Case{"a model node above node 5",
             After(ModelWith("    hierarchy.size = 1\n    hierarchy.child.size[1] = 1\n    hierarchy.child[1][1] = 5\n")),
             "read", 1, "ThreeDeeStudioClass key \"hierarchy.child.size[1]\": invalid hierarchy",
             "hierarchy.child.size[1] = 1"},
        Case{"a terrain patch on a ground one point wide",
             [] {
                 SceneParts p;
                 // Follows the plain GridSizeX = 21 in the same block and replaces it. The marker
                 // "GridSizeX = 1" does not fit that earlier line, where a 2 follows the equals
                 // sign, so the expected line is this one.
                 p.ground = "    GridSizeX = 1\n";
                 // One triangle at ground height, with x from 100 to 200 and z from 100 to 200. It
                 // stands before the terrain in the file and does not hold the marker, so it
                 // cannot be taken for the marked line.
                 p.project = "  groundPatchs = TerrainPatchsClass\n    patch.size = 1\n    patch[1] = DelaunayClass\n"
                             "      numberOfPoints = 3\n      point.size = 3\n"
                             "      point.point[1][1] = 100\n      point.point[1][2] = 100\n      point.point[1][3] = 100\n"
                             "      point.point[2][1] = 200\n      point.point[2][2] = 100\n      point.point[2][3] = 100\n"
                             "      point.point[3][1] = 150\n      point.point[3][2] = 100\n      point.point[3][3] = 200\n"
                             "    end DelaunayClass\n  end TerrainPatchsClass\n";
                 return p;
             }(),
             "roads", 1, "TerrainClass key \"GridSizeX\": Assertion failure", "GridSizeX = 1"},
        Case{"a file of version 1.02.99 without a model",
             [] {
                 SceneParts p;
                 p.version = "1.02.99";
                 return p;
             }(),
             "read", 1, "key \"version\": Range check error", "version ="},
        Case{"a bad country", Project("  trafficCountry = \"Atlantis\"\n"), "read", 1,
             "line 4, ProjectClass key \"trafficCountry\": bad country code!!!!"},
        Case{"a project before the product line",
             [] {
                 SceneParts p;
                 p.productFirst = false;
                 return p;
             }(),
             "read", 1, "line 1, key \"project\": no project"},
        Case{"a project closed as a sky", After("end SkyClass\n"), "read", 1, "ProjectClass: invalid file"}),
    [](const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); });

} // namespace
