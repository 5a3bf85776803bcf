// Georeference defaults, ".rdm" elevation data and plan positions as latitude and longitude.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "foundation/objectmodel/Errors.h"
#include "TerrainTestSupport.h"

namespace {

using namespace terrain_test;

// One ".rdm" data line: the fields in 5 characters each; a plain file's lines start with 9 more.
std::string Line(const std::string& prefix, int first, int second, int rest) {
    // Room for the longest int with its sign and end mark. The width of 5 is a minimum, so values
    // must stay within -9999 to 99999 or the later columns shift.
    char field[16];
    std::string line = prefix;
    // 200 fields of 5 characters make 1000, or 1009 with a 9-character prefix.
    for (int i = 1; i <= 200; ++i) {
        std::snprintf(field, sizeof field, "%5d", i == 1 ? first : i == 2 ? second : rest);
        line += field;
    }
    return line;
}

// Starts from an empty project instead of scene text. The base SetUp has to run first, since it
// resets CurrentProject and the grid globals; its TearDown then drops the project made here.
class ElevationTest : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        project = std::make_unique<ProjectClass>(nullptr);
        CurrentProject = project.get();
    }
    TerrainClass& NewTerrain() {
        project->CreateNewTerrain();
        return *project->terrain;
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = ::testing::TempDir() + name;
        // Binary mode keeps "\r\n" and "\n" exactly as the test wrote them. The unnamed stream
        // closes at the end of the statement, so the file is complete before its path is used.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(ElevationTest, NewTerrainTakesTheDefaultsAndHasNoGridWithoutBuiltInData) {
    TerrainClass& terrain = NewTerrain();
    EXPECT_EQ(GridSizeX, 200);
    EXPECT_EQ(terrain.viewDistance, 2500);
    EXPECT_EQ(terrain.coordinateSystem, 8);
    EXPECT_EQ(terrain.planOrigin, terrain.origin);
    EXPECT_EQ(terrain.north.degrees, 54);
    EXPECT_EQ(terrain.north.minutes, 18);
    EXPECT_EQ(terrain.east.degrees, 137);
    EXPECT_EQ(terrain.east.minutes, 42);
    EXPECT_NEAR(gridDeltaX, 56.460043, 5e-7);
    EXPECT_NEAR(gridDeltaZ, 46.5503, 5e-5);
    // The plan counts 200 steps although 200 vertices enclose 199, so it reaches one step beyond
    // the last vertex.
    EXPECT_NEAR(TerrainPlanDepth, 200 * gridDeltaZ, 1e-9);
    EXPECT_EQ(terrain.loadedTerrainFile, "543737");
    // The new terrain has its sizes and spacing but no cells; these come with a load whose last
    // flag is true.
    EXPECT_EQ(terrain.Cell(1, 1), nullptr);
    EXPECT_FALSE(terrain.moreThanOnePlot);
}

TEST_F(ElevationTest, PlainFileSkipsItsFirstLineAndThePrefixOfEveryLine) {
    TerrainClass& terrain = NewTerrain();
    const std::string path =
        Write("plain.rdm", "header line that is never read\r\n" + Line("ABCDEF GH", 1234, -9999, 7) + "\r\n" +
                               Line("123456789", -15, 0, 99) + "\r\n");
    // A line is one row in z and its fields run along x, in decimetres: 1234 becomes 123.4 m at
    // vertex (1, 1). One prefix has letters, which would not convert, and the other digits, which
    // would give wrong heights if they were read. Two lines for 200 rows are accepted.
    terrain.LoadElevationFile(path, 0, 0, false);
    EXPECT_FLOAT_EQ(terrain.Vertex(1, 1).position.y, 123.4f);
    // The field -9999 is read as height 0, not as -999.9 m.
    EXPECT_EQ(terrain.Vertex(2, 1).position.y, 0);
    EXPECT_FLOAT_EQ(terrain.Vertex(200, 1).position.y, 0.7f);
    EXPECT_FLOAT_EQ(terrain.Vertex(1, 2).position.y, -1.5f);
    EXPECT_FLOAT_EQ(terrain.Vertex(3, 2).position.y, 9.9f);
    EXPECT_FLOAT_EQ(terrain.Vertex(3, 2).position.x, float(2 * gridDeltaX));
    EXPECT_FLOAT_EQ(terrain.Vertex(3, 2).position.z, float(gridDeltaZ));
    EXPECT_EQ(terrain.Cell(1, 1), nullptr);
}

TEST_F(ElevationTest, SecondBlockFillsTheFarVerticesAndBuildsTheGrid) {
    TerrainClass& terrain = NewTerrain();
    GridSizeX = GridSizeZ = 401;
    const std::string path = Write("block.rdm", "h\n" + Line("         ", 50, 60, 70) + "\n");
    int calls = 0;
    // A block is 200 vertices wide, so block (1, 1) starts at vertex 1 + 200 = 201 both ways. The
    // 401 vertices set above leave room for it.
    terrain.LoadElevationFile(path, 1, 1, true, [&](double) { ++calls; });
    EXPECT_TRUE(terrain.moreThanOnePlot);
    EXPECT_FLOAT_EQ(terrain.Vertex(201, 201).position.y, 5);
    EXPECT_FLOAT_EQ(terrain.Vertex(202, 201).position.y, 6);
    // One data line, one call: the header line does not count.
    EXPECT_EQ(calls, 1);
    EXPECT_NE(terrain.Cell(1, 1), nullptr);
    // A block beside or above the first is a second plot as well.
    struct Case {
        int bx, bz, i, j;
    };
    for (const Case c : {Case{1, 0, 201, 1}, Case{0, 1, 1, 201}}) {
        terrain.LoadElevationFile(path, c.bx, c.bz, false);
        EXPECT_TRUE(terrain.moreThanOnePlot) << c.bx << " " << c.bz;
        EXPECT_FLOAT_EQ(terrain.Vertex(c.i, c.j).position.y, 5) << c.bx << " " << c.bz;
    }
}

TEST_F(ElevationTest, AGridWithoutRowsOrColumnsTakesNoData) {
    TerrainClass& terrain = NewTerrain();
    for (const auto& [x, z] : {std::pair{0, 200}, std::pair{200, 0}}) {
        GridSizeX = x;
        GridSizeZ = z;
        // Even the empty name, which otherwise gives flat ground, is refused when either size is
        // 0.
        EXPECT_THROW(terrain.LoadElevationFile("", 0, 0, false), std::domain_error) << x << " " << z;
    }
}

TEST_F(ElevationTest, BadDataRaises) {
    TerrainClass& terrain = NewTerrain();
    std::string tooMany = "h\n";
    // With block row 1 the first line goes to row 201, so 201 lines fill the grid up to 401 and
    // the 202nd would need row 402.
    for (int r = 0; r < 202; ++r)
        tooMany += Line("         ", 1, 1, 1) + "\n";
    // The replaced characters fall inside the third field, which becomes " 1x31" while the line
    // keeps its length. The short line has 491 characters after the prefix: 98 whole fields and
    // one character of the next.
    struct Case {
        const char* what;
        std::string text;
        int bz;
    } cases[] = {
        {"letters in a field", "h\n" + Line("         ", 1, 1, 1).replace(20, 3, "1x3") + "\n", 0},
        {"short line", "h\n" + Line("         ", 1, 1, 1).substr(0, 500) + "\n", 0},
        {"lines beyond the grid", tooMany, 1},
    };
    for (const Case& c : cases) {
        GridSizeX = GridSizeZ = 401;
        const std::string path = Write("bad.rdm", c.text);
        if (c.bz == 1)
            EXPECT_THROW(terrain.LoadElevationFile(path, 0, 1, false), ERangeError) << c.what;
        else
            EXPECT_THROW(terrain.LoadElevationFile(path, 0, 0, false), EConvertError) << c.what;
    }
    EXPECT_ANY_THROW(terrain.LoadElevationFile(::testing::TempDir() + "missing.rdm", 0, 0, false));
}

TEST_F(ElevationTest, NoNameGivesAFlatBlockAndOtherCaseIsNotTheBuiltInData) {
    TerrainClass& terrain = NewTerrain();
    terrain.LoadElevationFile("", 0, 0, true);
    EXPECT_EQ(terrain.Vertex(200, 200).position.y, 0);
    EXPECT_FLOAT_EQ(terrain.Vertex(200, 200).position.x, float(199 * gridDeltaX));
    EXPECT_NE(terrain.Cell(1, 1), nullptr);
    // The built-in name is matched with its case, so the changed ending makes this an ordinary
    // file name, and no such file can be opened.
    std::string other = TerrainClass::BuiltInElevationName();
    other.replace(other.size() - 3, 3, "RDM");
    // Emptied first, so that the check below shows the failed load recorded no name.
    terrain.loadedTerrainFile.clear();
    EXPECT_ANY_THROW(terrain.LoadElevationFile(other, 0, 0, false));
    EXPECT_EQ(terrain.loadedTerrainFile, "");
}

TEST_F(ElevationTest, PlanPositionsAsLatitudeAndLongitude) {
    TerrainClass& terrain = NewTerrain();
    DegreesMinutesSecondsType lat, lon;
    terrain.ToLatLong(0, 0, lat, lon);
    EXPECT_EQ(lat.degrees, 54);
    EXPECT_EQ(lat.minutes, 18);
    EXPECT_EQ(lat.seconds, 0);
    EXPECT_EQ(lon.degrees, 137);
    EXPECT_EQ(lon.minutes, 42);
    // The plan spans 5 minutes of latitude and 7.5 of longitude: 18' + 5' = 23', and 42' + 7' 30"
    // = 49' 30".
    terrain.ToLatLong(TerrainPlanWidth, TerrainPlanDepth, lat, lon);
    EXPECT_EQ(lat.minutes, 23);
    EXPECT_NEAR(lat.seconds, 0, 1e-9);
    EXPECT_EQ(lon.minutes, 49);
    EXPECT_NEAR(lon.seconds, 30, 1e-9);
    // Seconds carry into minutes and minutes into degrees; negative positions do not borrow.
    terrain.north = {54, 59, 50};
    // A thirtieth of the depth is 300 / 30 = 10 seconds; 50 + 10 carries to the minute, and 59 + 1
    // to the degree.
    terrain.ToLatLong(0, TerrainPlanDepth / 30, lat, lon);
    EXPECT_EQ(lat.degrees, 55);
    EXPECT_EQ(lat.minutes, 0);
    EXPECT_NEAR(lat.seconds, 0, 1e-9);
    // The depth takes 300 seconds from 50 and leaves -250, with the minutes still 59.
    terrain.ToLatLong(-TerrainPlanWidth, -TerrainPlanDepth, lat, lon);
    EXPECT_EQ(lat.minutes, 59);
    EXPECT_NEAR(lat.seconds, -250, 1e-9);
    EXPECT_EQ(lon.minutes, 42);
    // Fewer than 200 rows: every position has the latitude of the south edge.
    GridSizeZ = 199;
    terrain.ToLatLong(0, TerrainPlanDepth, lat, lon);
    EXPECT_EQ(lat.minutes, 59);
    EXPECT_EQ(lat.seconds, 50);
}

TEST_F(ElevationTest, UnusableSecondsEndTheCarry) {
    TerrainClass& terrain = NewTerrain();
    DegreesMinutesSecondsType lat, lon;
    const double inf = std::numeric_limits<double>::infinity();
    // The finite 1e300 has no expected values; the call just has to return. For 1e12, some 3e10
    // seconds of latitude, the carry must be complete.
    for (double v : {inf, -inf, std::nan(""), 1e300, 1e12}) {
        terrain.ToLatLong(v, v, lat, lon);
        if (!std::isfinite(v)) {
            // Nothing is carried out of seconds that are no number.
            EXPECT_EQ(lat.degrees, 54) << v;
            EXPECT_EQ(lat.minutes, 18) << v;
            EXPECT_EQ(lon.degrees, 137) << v;
            EXPECT_EQ(lon.minutes, 42) << v;
        } else if (v == 1e12) {
            EXPECT_GE(lat.seconds, 0) << v;
            EXPECT_LT(lat.seconds, 60) << v;
            EXPECT_GE(lat.minutes, 0) << v;
            EXPECT_LT(lat.minutes, 60) << v;
        }
    }
    // A plan without extent gives no scale for the position, so the origin's degrees and minutes
    // must come back unchanged.
    TerrainPlanDepth = TerrainPlanWidth = 0;
    terrain.ToLatLong(5, 5, lat, lon);
    EXPECT_EQ(lat.degrees, 54);
    EXPECT_EQ(lat.minutes, 18);
}

TEST_F(ElevationTest, PositionTextShowsLatitudeLongitudeAndPlaneCoordinates) {
    TerrainClass& terrain = NewTerrain();
    std::string text;
    terrain.FormatPositionText(text, 0, 0);
    // Seconds of zero are left out of the text. The bytes C2 B0 are the degree sign in UTF-8.
    EXPECT_EQ(text, "54\xC2\xB0 18' N, 137\xC2\xB0 42' E  -  (27633.3, -55809.4)");
    // The depth is 300 seconds of latitude, so a 300th of it is one second.
    terrain.FormatPositionText(text, 0, TerrainPlanDepth / 300 * 12.5);
    // rfind from position 0 tests the beginning alone; the plane coordinates after the bracket are
    // left open.
    EXPECT_EQ(text.rfind("54\xC2\xB0 18' 12.5\" N, 137\xC2\xB0 42' E  -  (", 0), 0u) << text;
    // Seconds that show as 60.0 are the next minute.
    terrain.FormatPositionText(text, 0, TerrainPlanDepth / 300 * 59.97);
    EXPECT_EQ(text.rfind("54\xC2\xB0 19' N, 137\xC2\xB0 42' E  -  (", 0), 0u) << text;
}

} // namespace
