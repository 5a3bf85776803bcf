// The project's street-map grid as read from scene keys: every tile's fields, and the sizes and
// indices that are refused.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "StreetMapTestSupport.h"
#include "terrain/StreetMapDM.h"
#include "terrain/StreetMapGSI.h"

namespace {

using namespace street_map_test;

// Wraps the keys in a project block. Ownership passes from the reader's object to the returned
// pointer through release(), with the cast in between.
std::unique_ptr<ProjectClass> ReadGrid(const std::string& keys) {
    std::unique_ptr<DBObjectClass> top = ReadScene("project = ProjectClass\n" + keys + "end ProjectClass\n");
    return std::unique_ptr<ProjectClass>(ZvAs<ProjectClass>(top.release()));
}

TEST_F(StreetMapTest, GridKeysFillTheirTile) {
    // Tile 1 has every field, tile 2 has a position but no map, and tile 3 has a map and nothing
    // else.
    auto project = ReadGrid("  streetMapGrid.size = 3\n"
                            "  streetMapGrid.coordinateSystem[1] = 9\n"
                            "  streetMapGrid.minX[1] = -1.5\n  streetMapGrid.minY[1] = 2.5\n"
                            "  streetMapGrid.maxX[1] = 3.5\n  streetMapGrid.maxY[1] = 4.5\n"
                            "  streetMapGrid.path[1] = \"Maps/5339\"\n"
                            "  streetMapGrid.mapType[1] = 255\n"
                            "  streetMapGrid.map[1] = StreetMapDMClass\n  end StreetMapDMClass\n"
                            "  streetMapGrid.minX[2] = 7\n"
                            "  streetMapGrid.map[3] = StreetMapGSIClass\n  end StreetMapGSIClass\n");
    ASSERT_NE(project, nullptr);
    const MapGridType& tile = project->MapGridArray[1];
    EXPECT_EQ(tile.coordinateSystem, 9);
    // Exact comparison works because these values have an exact binary form.
    EXPECT_EQ(tile.minX, -1.5);
    EXPECT_EQ(tile.minY, 2.5);
    EXPECT_EQ(tile.maxX, 3.5);
    EXPECT_EQ(tile.maxY, 4.5);
    EXPECT_EQ(tile.path, "Maps/5339");
    // 255 is the highest map type accepted; the next test has 256 refused.
    EXPECT_EQ(tile.mapType, 255);
    ASSERT_NE(ZvAs<StreetMapDMClass>(tile.map), nullptr);
    // The tile and the project's map list point to the same object, so both have to be kept in
    // step when tiles are dropped.
    EXPECT_EQ(tile.map, project->streetMaps[1].get());
    // A tile without a map is dropped once the scene is read; the others close up with their maps.
    ASSERT_EQ(project->MapGridArray.size(), 3u);
    // This was tile 3 in the keys. Its minX of 0 shows that it did not inherit the 7 of the
    // dropped tile 2.
    const MapGridType& last = project->MapGridArray[2];
    EXPECT_NE(ZvAs<StreetMapGSIClass>(last.map), nullptr);
    EXPECT_EQ(last.map, project->streetMaps[2].get());
    EXPECT_EQ(last.minX, 0);
    EXPECT_EQ(last.coordinateSystem, 0);
    // A grid of no tiles is a grid.
    auto empty = ReadGrid("  streetMapGrid.size = 0\n");
    ASSERT_NE(empty, nullptr);
    // Only the unused tile 0 is left.
    EXPECT_EQ(empty->MapGridArray.size(), 1u);
}

TEST_F(StreetMapTest, GridSizesAndIndicesOutsideTheirRangeAreRefused) {
    // The size comes before the index and map type cases, so that tiles 1 and 2 exist and only the
    // index or value can be at fault.
    const std::string size = "  streetMapGrid.size = 2\n";
    const std::string bad[] = {
        "  streetMapGrid.size = -1\n",
        "  streetMapGrid.size = " + std::to_string(ProjectClass::MaxListSize + 1) + "\n",
        size + "  streetMapGrid.minX[0] = 1\n",
        size + "  streetMapGrid.minX[3] = 1\n",
        size + "  streetMapGrid.mapType[1] = 256\n",
        size + "  streetMapGrid.mapType[1] = -1\n",
    };
    // Each text is read into a new project, so one refusal cannot affect the next.
    for (const std::string& keys : bad)
        EXPECT_ANY_THROW(ReadGrid(keys)) << keys;
}

} // namespace
