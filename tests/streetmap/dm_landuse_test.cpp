// Digital-map and land-use street maps: their fixed-column files, keys and drawing.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "StreetMapTestSupport.h"
#include "terrain/StreetMapDM.h"
#include "terrain/StreetmapLandUsage.h"

namespace {

using namespace street_map_test;
using DM = StreetMapDMClass;
using LandUse = StreetmapLandUsageClass;

// A record line with text placed at 1-based columns.
std::string Record(std::initializer_list<std::pair<int, std::string>> fields) {
    // A line is 90 blanks, and each text overwrites as many of them as it is long, so later
    // columns stay in place. {45, " 10"} fills columns 45 to 47.
    std::string line(90, ' ');
    for (const auto& [column, text] : fields)
        line.replace(size_t(column - 1), text.size(), text);
    return line;
}

// The reader wants a first line beginning with M and takes the unit code from column 45 of the
// second.
std::string Header(const std::string& unitCode) {
    return "M header\n" + Record({{45, unitCode}}) + "\n";
}

// Points as y, x pairs of 7 characters, six a line.
std::string Coordinates(const std::vector<std::pair<int, int>>& points) {
    std::string text, line;
    char field[16];
    for (size_t i = 0; i < points.size(); ++i) {
        // Each number is padded to 7 characters, so a pair takes 14 and fits the buffer with its
        // end mark. A number of more than 7 digits would shift the columns.
        std::snprintf(field, sizeof field, "%7d%7d", points[i].first, points[i].second);
        line += field;
        // Six pairs of 14 characters make 84. A line is written when it is full or when the points
        // run out, so 8 points give one line of six pairs and one of two.
        if (line.size() == 84 || i + 1 == points.size()) {
            text += line + "\n";
            line.clear();
        }
    }
    return text;
}

TEST_F(StreetMapTest, DigitalMapRecordsGiveElementsAndHeightPoints) {
    std::vector<std::pair<int, int>> eight;
    for (int i = 1; i <= 8; ++i)
        eight.push_back({i * 100, i * 1000});
    const std::string text =
        Header(" 10") + Record({{1, "E1"}, {19, "41"}, {21, "2"}, {28, "   8"}}) + "\n" + Coordinates(eight) +
        Record({{1, "E2"}, {19, "50"}, {21, "1"}, {28, "   2"}}) + "\n" + Coordinates({{1, 2}, {3, 4}}) +
        Record({{1, "E2"}, {3, "71"}, {19, " 0"}, {21, "2"}, {28, "   1"}, {50, "   5000"}}) + "\n" +
        Coordinates({{700, 800}}) +
        Record({{1, "E5"}, {21, "2"}, {36, "  12345"}, {43, "    200"}, {50, "    300"}}) + "\n" +
        Record({{1, "E5"}, {21, "2"}, {36, "      1"}, {43, "      2"}, {50, "      0"}}) + "\n" +
        Record({{1, "E9"}}) + "\nnot a record\n";
    TMemoryStream stream(text);
    DM map(nullptr);
    map.ReadRecords(stream, nullptr);
    // Element 0 is unused, so these are the E1 record and the first E2 record. The E2 record with
    // a height adds a height point but no element.
    ASSERT_EQ(map.elements.size(), 3u);
    const ElementDataType& first = map.elements[1];
    EXPECT_EQ(first.dataType, 0);
    EXPECT_EQ(first.objectType, 0);
    ASSERT_EQ(first.points.size(), 9u);
    // With unit code 10 the factor is 0.01: the last pair, 800 and 8000, becomes y = 8 and x = 80.
    EXPECT_FLOAT_EQ(first.points[8].first, 80); // x from the second field of the pair
    EXPECT_FLOAT_EQ(first.points[8].second, 8);
    EXPECT_EQ(map.elements[2].dataType, 1);
    // ObjectTypeOfCode(50) is 6, so the 4 of this E2 record does not come from its code through
    // that table.
    EXPECT_EQ(map.elements[2].objectType, 4);
    // The element with a height gives one height point per vertex; the E5 record another.
    ASSERT_EQ(map.heightPoints.size(), 3u);
    EXPECT_FLOAT_EQ(map.heightPoints[1].y, 50);
    EXPECT_FLOAT_EQ(map.heightPoints[2].z, 123.45f);
    EXPECT_FLOAT_EQ(map.heightPoints[2].x, 2);
    EXPECT_FLOAT_EQ(map.heightPoints[2].y, 3);
    EXPECT_TRUE(map.hasHeights);
    // The clone keeps the height points.
    auto copy = map.Clone(nullptr, false, nullptr);
    EXPECT_EQ(ZvAs<DM>(copy.get())->heightPoints.size(), 3u);
    EXPECT_EQ(ZvAs<DM>(copy.get())->elements.size(), 3u);
}

TEST_F(StreetMapTest, ObjectTypesByCode) {
    // The neighbours pin down where the groups end: 12 gives 3 but 13 gives 6, 30 gives 6 but 31
    // gives 2, and 35 gives 2 but 36 gives 6. Codes of 0 and below give 4.
    const std::pair<int, int> table[] = {{41, 0}, {42, 0}, {21, 1}, {22, 1}, {31, 2},
                                         {35, 2}, {36, 6}, {11, 3}, {12, 3}, {0, 4},
                                         {-5, 4}, {99, 5}, {50, 6}, {13, 6}, {30, 6}};
    for (auto [code, type] : table)
        EXPECT_EQ(DM::ObjectTypeOfCode(code), type) << code;
}

TEST_F(StreetMapTest, DigitalMapWithoutHeaderOrUnitStaysEmptyAndBadFieldsRaise) {
    // The first text does not begin with M and the second has a unit code the reader does not
    // accept. Both are passed over quietly, leaving only the unused element 0.
    for (const std::string& text :
         {std::string("X header\n") + Record({{45, "  1"}}) + "\n" + Record({{1, "E1"}}),
          Header("  5") + Record({{1, "E1"}, {21, "2"}, {28, "   1"}}) + "\n"}) {
        TMemoryStream stream(text);
        DM map(nullptr);
        map.ReadRecords(stream, nullptr);
        EXPECT_EQ(map.elements.size(), 1u);
    }
    // These fail in the conversion of a field: a code that is not a number, a count of 3 with a
    // single point behind it, and a unit code of letters. Unlike the unaccepted unit 5 above, they
    // raise.
    for (const std::string& text : {Header("  1") + Record({{1, "E1"}, {19, "4x"}, {21, "2"}, {28, "   1"}}) +
                                        "\n" + Coordinates({{1, 1}}),
                                    Header("  1") + Record({{1, "E1"}, {19, "41"}, {21, "2"}, {28, "   3"}}) +
                                        "\n" + Coordinates({{1, 1}}),
                                    Header("abc")}) {
        TMemoryStream stream(text);
        DM map(nullptr);
        EXPECT_THROW(map.ReadRecords(stream, nullptr), EConvertError);
    }
}

TEST_F(StreetMapTest, DigitalMapDrawsOutlinesClosedAndLinesOpen) {
    DM map(nullptr);
    ElementDataType closed, open;
    // Data type 0 is an outline whose last point is joined to its first, and 1 is a line left
    // open. Point 0 is unused in both, so each has three real points.
    closed.dataType = 0;
    closed.objectType = 1;
    closed.points = {{0, 0}, {10, 10}, {40, 10}, {40, 40}};
    open.dataType = 1;
    open.objectType = 2;
    open.points = {{0, 0}, {60, 10}, {90, 10}, {90, 40}};
    map.elements = {ElementDataType(), closed, open, ElementDataType()};
    auto box = Box(100, 50);
    map.Draw(*box, false, 0, 0, 100, 50);
    EXPECT_EQ(At(*box, 25, 10), 0xFF0000u); // bridge line blue
    // (25, 25) is the middle of the edge from (40, 40) back to (10, 10).
    EXPECT_EQ(At(*box, 25, 25), 0xFF0000u); // the closing edge back to point 1
    EXPECT_EQ(At(*box, 75, 10), 0x0000FFu); // building line red
    // (75, 25) is the middle between (90, 40) and (60, 10), where a closing edge would run.
    EXPECT_EQ(At(*box, 75, 25), clWhite);   // no closing edge
    EXPECT_EQ(At(*box, 5, 45), clWhite);
}

TEST_F(StreetMapTest, DigitalMapKeysHeightDotsAndTerrainXml) {
    auto project =
        ReadMapProject("StreetMapDMClass", "  data.size = 1\n  data.dataType[1] = 1\n"
                                           "  data.objectType[1] = 3\n  data.point[1] = <1, 2, 3.5, 4>\n");
    DM* map = TileMap<DM>(project);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->elements.size(), 2u);
    EXPECT_EQ(map->elements[1].objectType, 3);
    // The key holds x and y in turn, so four numbers make two points behind the unused point 0.
    ASSERT_EQ(map->elements[1].points.size(), 3u);
    EXPECT_FLOAT_EQ(map->elements[1].points[2].first, 3.5f);
    EXPECT_EQ(map->heightPoints.size(), 1u);
    TMemoryStream out;
    ExportClass writer(out);
    map->Export(writer);
    EXPECT_NE(out.AsString().find("data.point[1] = <1.00, 2.00, 3.50, 4.00>"), std::string::npos)
        << out.AsString();
    // An object type of 300 is refused. The next line fails because no data.size came first, so
    // there is no element 1 to fill.
    EXPECT_ANY_THROW(ReadMapProject("StreetMapDMClass", "  data.size = 1\n  data.objectType[1] = 300\n"));
    EXPECT_ANY_THROW(ReadMapProject("StreetMapDMClass", "  data.dataType[1] = 0\n"));

    // The members are x, height and z, so this point lies at (20, 30) on the plan with a height of
    // 7.125.
    map->heightPoints = {HeightPointType(), HeightPointType{20, 7.125f, 30}};
    auto box = Box(50, 50);
    map->DrawHeightPoints(*box, 5, 5);
    // The two 5s are offsets added to the point: 20 + 5 = 25 and 30 + 5 = 35.
    EXPECT_EQ(At(*box, 25, 35), clRed);
    const std::string path = ::testing::TempDir() + "terrain.xml";
    map->ExportTerrainXml(path, 10.5, 11.5);
    // Read as binary so that the carriage returns are compared as written.
    std::ifstream in(path, std::ios::binary);
    const std::string xml((std::istreambuf_iterator<char>(in)), {});
    // The origin's east 10.5 becomes 10 and its north 11.5 becomes 12, so halves go to the even
    // number. The height 7.125 is written as 7.13.
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\"?>\r\n<!DOCTYPE KavroRoadTerrain SYSTEM \"KavroRoadTerrain.dtd\">\r\n\r\n"
              "<KavroRoadTerrain version=\"0.2\" coordinateSystem=\"0\">\r\n"
              "<Origin north=\"12\" east=\"10\"/>\r\n"
              "<Point north=\"30.00\" east=\"20.00\" height=\"7.13\"/>\r\n</KavroRoadTerrain>\r\n");
}

// A row is a prefix of 7 characters followed by 400 codes of two digits, 807 characters in all.
std::string LandUseLine(const std::function<std::string(int)>& code) {
    std::string line = "1234567";
    for (int k = 0; k < 400; ++k)
        line += code(k);
    return line;
}

TEST_F(StreetMapTest, LandUseRowsAreRunLengthEncoded) {
    const std::string text = LandUseLine([](int) { return "01"; }) + "\n" +
                             LandUseLine([](int k) { return k % 2 ? "02" : "01"; }) + "\n" +
                             LandUseLine([](int k) {
                                 return k < 100 ? "00" : k < 200 ? "17" : k < 300 ? "18" : "99";
                             }) +
                             "\n";
    TMemoryStream stream(text);
    LandUse map(nullptr);
    map.ReadGrid(stream, nullptr);
    // Run 0 of a row is unused, so a row of one code has size 2 and the alternating row has 400
    // runs of one cell and size 401.
    ASSERT_EQ(map.rows[1].size(), 2u);
    EXPECT_EQ(map.rows[1][1].landUse, 0);
    EXPECT_EQ(map.rows[1][1].count, 400);
    EXPECT_EQ(map.rows[2].size(), 401u);
    EXPECT_EQ(map.rows[2][2].landUse, 1);
    ASSERT_EQ(map.rows[3].size(), 5u);
    // Codes are stored less one, so 17 becomes 16, and 00, 18 and 99 end up as 16 too. The four
    // runs stay apart although their values are equal, so runs break where the code changes.
    for (size_t r = 1; r <= 4; ++r) {
        EXPECT_EQ(map.rows[3][r].landUse, 16);
        EXPECT_EQ(map.rows[3][r].count, 100);
    }
    // Rows that the file does not reach exist but hold no runs.
    EXPECT_EQ(map.rows[4].size(), 1u);
    EXPECT_EQ(map.rows[300].size(), 1u);
    TMemoryStream bad("1234567xx\n");
    EXPECT_THROW(LandUse(nullptr).ReadGrid(bad, nullptr), EConvertError);
}

TEST_F(StreetMapTest, LandUsePictureIsStretchedOverFourByThreeKilometres) {
    // A value left over after the last pair is dropped.
    auto project = ReadMapProject("StreetmapLandUsageClass",
                                  "  data[1] = <3, 200, 13, 200, 5>\n  data[300] = <0, 400>\n");
    LandUse* map = TileMap<LandUse>(project);
    ASSERT_NE(map, nullptr);
    // The numbers are pairs of land use and count: two runs of 200 cells, plus the unused run 0.
    EXPECT_EQ(map->rows[1].size(), 3u);
    auto box = Box(400, 300);
    // 4000 x 3000 m on 400 x 300 pixels makes 10 m a pixel, which is one cell of the 400 x 300
    // grid.
    box->SetWorldWindow({3000, 0, 0, 4000});
    map->Draw(*box, false, 0, 0, 1, 1);
    // Row 1 covers y from 2990 to 3000. Its first 200 cells reach from x = 0 to 2000 and the next
    // 200 from there to 4000, so the two samples fall one in each run.
    EXPECT_EQ(At(*box, 1000, 2995), 0x00FFFFu); // developed, row 1 at the top
    EXPECT_EQ(At(*box, 3000, 2995), 0xFF0000u); // water
    EXPECT_EQ(At(*box, 2000, 7), 0x008000u);    // forest, row 300 at the bottom
    const TBitmap* first = map->picture.get();
    map->Draw(*box, false, 0, 0, 1, 1);
    // The second drawing must reuse the picture built by the first, so its address stays the same.
    EXPECT_EQ(map->picture.get(), first);
    TMemoryStream out;
    ExportClass writer(out);
    map->Export(writer);
    EXPECT_NE(out.AsString().find("data[1] = <3, 200, 13, 200>"), std::string::npos);
    // Rows without runs are exported as empty lists.
    EXPECT_NE(out.AsString().find("data[2] = <>"), std::string::npos);
    // The grid has 300 rows, so index 301 is refused, and so is the negative land use in the next
    // line.
    EXPECT_ANY_THROW(ReadMapProject("StreetmapLandUsageClass", "  data[301] = <0, 1>\n"));
    EXPECT_ANY_THROW(ReadMapProject("StreetmapLandUsageClass", "  data[1] = <-1, 1>\n"));
}

} // namespace
