// Survey-layer street maps: the arc, line and polygon files, folders and archives, keys and drawing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "StreetMapTestSupport.h"
#include "terrain/StreetMapGSI.h"

namespace {

using namespace street_map_test;
using GSI = StreetMapGSIClass;

// Feeds StreetMapGSIClass small hand-written layer texts and checks the points that come out,
// first through its readers on memory streams, then through scene keys, a sheet folder, a zip
// archive and drawing. Arcs have to be read first: polygon and line records only name arcs by
// number and take their points from map.arcs. Lists count from 1 behind a spare entry 0, so one
// record gives a size of 2. The text here holds arc 1 with three points and arc 2 with two.
const char* kArcs = "header,x\n"
                    "a,b,1,3\n10,1\n20,2\n30,3\n"
                    "a,b,2,2\n40,4\n50,5\n";

TEST_F(StreetMapTest, PolygonJoinsArcsAtTheirSharedEnds) {
    GSI map(nullptr);
    TMemoryStream arcs(kArcs), polygons("header\nx,y,2,rest\n1\n-2\n");
    map.ReadArcFile(arcs);
    ASSERT_EQ(map.arcs.size(), 3u);
    map.ReadPolygonFile(polygons, map.lists[GSI::lWater]);
    ASSERT_EQ(map.lists[GSI::lWater].size(), 2u);
    const std::vector<TPoint2D>& p = map.lists[GSI::lWater][1].points;
    // The minus sign takes arc 2 backwards. Arc 1 gives x = 1, 2, 3 and arc 2 reversed gives 5, 4;
    // the 3, where the two arcs meet, is left out, so four points remain: 1, 2, 5, 4.
    ASSERT_EQ(p.size(), 4u);
    // Points are (east, north): the second value of a point line is x.
    EXPECT_EQ(p[0].x, 1);
    EXPECT_EQ(p[0].y, 10);
    EXPECT_EQ(p[1].x, 2);
    EXPECT_EQ(p[2].x, 5);
    EXPECT_EQ(p[3].x, 4);
}

TEST_F(StreetMapTest, LinesTakeTheirArcsOrStayEmpty) {
    GSI map(nullptr);
    TMemoryStream arcs(kArcs), lines("header\n2,rest\n9,rest\n"), empty("");
    map.ReadArcFile(arcs);
    map.ReadLineFile(lines, map.lists[GSI::lRoads]);
    const PointArrayType& roads = map.lists[GSI::lRoads];
    // A line whose arc is unknown (9) still gets an entry, so an index keeps matching the record's
    // position in the file.
    ASSERT_EQ(roads.size(), 3u);
    // A line takes over the arc's own list, which begins with a blank entry 0: arc 2 has two
    // points but gives x = 0, 4, 5. Polygon points start at index 0 instead.
    ASSERT_EQ(roads[1].points.size(), 3u);
    EXPECT_EQ(roads[1].points[0].x, 0);
    EXPECT_EQ(roads[1].points[2].x, 5);
    EXPECT_TRUE(roads[2].points.empty());
    // An empty arc file keeps the arcs of the layer before.
    map.ReadArcFile(empty);
    EXPECT_EQ(map.arcs.size(), 3u);
    // An arc without points adds nothing to a polygon.
    TMemoryStream noPoints("h\na,b,7,0\n"), polygon("h\nx,y,2,\n1\n7\n");
    map.ReadArcFile(noPoints);
    map.ReadPolygonFile(polygon, map.lists[GSI::lOther]);
    EXPECT_EQ(map.lists[GSI::lOther][1].points.size(), 1u);
}

TEST_F(StreetMapTest, BadNumbersInLayerFilesRaise) {
    // In turn: an arc number that is no number, a count of 2 with one point line, a coordinate
    // that is no number, and a count of 1 with no point line.
    const char* bad[] = {"h\na,b,x,1\n1,2\n", "h\na,b,1,2\n1,2\n", "h\na,b,1,1\n1,z\n", "h\na,b,1,1\n"};
    for (const char* text : bad) {
        GSI map(nullptr);
        TMemoryStream s(text);
        EXPECT_THROW(map.ReadArcFile(s), EConvertError) << text;
    }
}

TEST_F(StreetMapTest, PointListKeysAndExportRoundTrip) {
    auto project = ReadMapProject("StreetMapGSIClass",
                                  "  roadData.size = 1\n  roadData.pointList[1] = <0, 0, 1.5, 2, 3, 4>\n"
                                  "  GaikuData.size = 1\n  GaikuData.pointList[1] = <1, 2, 3, 4, 5>\n");
    auto* map = TileMap<GSI>(project);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->lists[GSI::lRoads][1].points.size(), 3u);
    EXPECT_EQ(map->lists[GSI::lRoads][1].points[1].x, 1.5);
    // Numbers are taken in pairs; the fifth has no partner and is dropped.
    EXPECT_EQ(map->lists[GSI::lBlocks][1].points.size(), 2u);
    TMemoryStream out;
    ExportClass writer(out);
    map->Export(writer);
    const std::string text = out.AsString();
    EXPECT_NE(text.find("roadData.size = 1"), std::string::npos) << text;
    // Coordinates are written with two decimals, so finer detail does not survive an export.
    EXPECT_NE(text.find("roadData.pointList[1] = <0.00, 0.00, 1.50, 2.00, 3.00, 4.00>"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Si_tyoData.size = 0"), std::string::npos);
    // A list needs its size before its entries, and a size may not be negative. The street map
    // grid follows the same order and takes no TerrainClass as a tile.
    EXPECT_ANY_THROW(ReadMapProject("StreetMapGSIClass", "  roadData.pointList[1] = <0, 0>\n"));
    EXPECT_ANY_THROW(ReadMapProject("StreetMapGSIClass", "  mizuData.size = -1\n"));
    EXPECT_ANY_THROW(ReadScene("project = ProjectClass\n  streetMapGrid.minX[1] = 0\nend ProjectClass\n"));
    EXPECT_ANY_THROW(
        ReadScene("project = ProjectClass\n  streetMapGrid.size = 1\n  streetMapGrid.map[1] = TerrainClass\n"
                  "  end TerrainClass\nend ProjectClass\n"));
}

// Builds sheet 5339 afresh for each test: water as an arc file with a .pgn companion, roads as an
// arc file with a .tie companion. The index file is left out; a test that needs it writes it.
class GsiFolderTest : public StreetMapTest {
protected:
    std::string root;
    void SetUp() override {
        StreetMapTest::SetUp();
        root = TestFolder("gsi_sheet");
        // A sheet.zip left by an earlier run would be updated by zip, not replaced, and could keep
        // old members.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "5339/Mizu");
        std::filesystem::create_directories(root + "5339/Road");
        WriteFile(root + "5339/Mizu/mizu.arc", kArcs);
        WriteFile(root + "5339/Mizu/mizu.pgn", "h\nx,y,1,\n2\n");
        WriteFile(root + "5339/Road/Roadntwk.arc", kArcs);
        WriteFile(root + "5339/Road/Roadntwk.tie", "h\n1,\n");
    }
};

TEST_F(GsiFolderTest, SheetFolderGivesItsLayers) {
    WriteFile(root + "5339/5339.txt", "index");
    // The folder name ends in a backslash, which has to work as a separator here too.
    auto map = GSI::CreateImported(nullptr, root + "5339\\", "", nullptr);
    EXPECT_EQ(map->lists[GSI::lWater].size(), 2u);
    EXPECT_EQ(map->lists[GSI::lRoads].size(), 2u);
    EXPECT_EQ(map->lists[GSI::lHighways].size(), 1u);
    // Without the index file the map stays empty.
    std::filesystem::remove(root + "5339/5339.txt");
    EXPECT_EQ(GSI::CreateImported(nullptr, root + "5339\\", "", nullptr)->lists[GSI::lWater].size(), 1u);
    // A companion file missing from the folder fails.
    WriteFile(root + "5339/5339.txt", "index");
    // The index is back first; without it the import would return an empty map and never miss the
    // .pgn.
    std::filesystem::remove(root + "5339/Mizu/mizu.pgn");
    EXPECT_ANY_THROW(GSI::CreateImported(nullptr, root + "5339\\", "", nullptr));
}

TEST_F(GsiFolderTest, ArchiveSkipsLayersItDoesNotHold) {
    const std::string zip = root + "sheet.zip";
    // Changing to root first makes the member names start with 5339/, the folder name passed to
    // the import. No index file is packed, and the layers are read all the same.
    ASSERT_EQ(std::system(("cd " + root + " && zip -qr sheet.zip 5339").c_str()), 0);
    auto map = GSI::CreateImported(nullptr, "5339", zip, nullptr);
    EXPECT_EQ(map->lists[GSI::lWater].size(), 2u);
    EXPECT_EQ(map->lists[GSI::lRoads].size(), 2u);
    EXPECT_EQ(map->lists[GSI::lBuildings].size(), 1u);
    // An arc file whose companion is missing from the archive fails the import.
    ASSERT_EQ(std::system(("cd " + root + " && zip -qd sheet.zip 5339/Mizu/mizu.pgn").c_str()), 0);
    EXPECT_ANY_THROW(GSI::CreateImported(nullptr, "5339", zip, nullptr));
}

TEST_F(StreetMapTest, DefaultOptionsDrawFilledBlocksAndRiverOutlinesButNoRoads) {
    GSI map(nullptr);
    // The ring is left open. Pixel (50, 20) below lies on the river's closing edge, from (50, 30)
    // back to (50, 10), so Draw has to join the last point to the first.
    auto square = [](double x0, double y0, double s) {
        return PointListType{{{x0, y0}, {x0 + s, y0}, {x0 + s, y0 + s}, {x0, y0 + s}}};
    };
    map.lists[GSI::lBlocks].push_back(square(10, 10, 20));
    map.lists[GSI::lRivers].push_back(square(50, 10, 20));
    map.lists[GSI::lRoads].push_back(PointListType{{{0, 0}, {0, 50}, {90, 50}}});
    map.lists[GSI::lHighways].push_back(PointListType{{{0, 0}, {0, 70}, {90, 70}}});
    // A road without points, as an unknown arc leaves it, has to pass through Draw once roads are
    // on.
    map.lists[GSI::lRoads].push_back(PointListType{});
    auto box = Box(100, 100);
    map.Draw(*box, false, 0, 0, 100, 100);
    const TColor grey = 0x808080, blockFill = 0x00FF00, river = 0xFF0000;
    EXPECT_EQ(At(*box, 5, 5), grey);
    // One map unit is one pixel here, with y running down: the block covers 10 to 30 both ways, so
    // (20, 20) is inside it.
    EXPECT_EQ(At(*box, 20, 20), blockFill);
    EXPECT_EQ(At(*box, 60, 20), grey); // outline only
    EXPECT_EQ(At(*box, 50, 20), river);
    EXPECT_EQ(At(*box, 40, 50), grey); // roads off
    EXPECT_EQ(At(*box, 40, 70), grey); // highways off
    // Draw reads these global options at each call, so the same map changes without being rebuilt.
    StreetMapOptions.drawLines[smRoads] = StreetMapOptions.drawLines[smHighways] = true;
    StreetMapOptions.fill[smRivers] = true;
    map.Draw(*box, false, 0, 0, 100, 100);
    EXPECT_EQ(At(*box, 40, 50), clBlack);
    // The highway runs along y = 70 and covers 69 to 71. Its colour has the same value as the
    // river's.
    EXPECT_EQ(At(*box, 40, 71), river); // three pixels wide
    EXPECT_EQ(At(*box, 60, 20), river);
    // Without the background options the tile is white.
    StreetMapOptions.fill[smBackground] = false;
    map.Draw(*box, false, 0, 0, 100, 100);
    EXPECT_EQ(At(*box, 5, 5), clWhite);
}

} // namespace
