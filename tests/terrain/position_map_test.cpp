// The position map's height colours and its picture of the grid.
#include <gtest/gtest.h>

#include "TerrainTestSupport.h"
#include "view/plan/ZvPaintBox.h"

namespace {

using namespace terrain_test;

uint32_t Rgb(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

TEST(PositionMap, HeightColoursByBand) {
    const std::pair<int, uint32_t> table[] = {
        {0, Rgb(0, 0, 0x80)},         {-50, Rgb(0, 0, 0x80)},
        {150, Rgb(150, 180, 150)},    {1350, Rgb(150, 180, 150)},
        {201, Rgb(0x51, 0x41, 0x31)}, {450, Rgb(0xC0, 50, 50)},
        {650, Rgb(50, 50, 0xC0)},     {900, Rgb(0x80 + 50, 0x50 + 67, 0xA0 + 33)},
        {801, Rgb(0x80, 0x51, 0xA0)}, {1003, Rgb(0x62, 0x62, 0x62)},
    };
    for (auto [h, colour] : table)
        EXPECT_EQ(TerrainClass::HeightColour(h), colour) << h;
}

class PositionMapTest : public TerrainTest {};

TEST_F(PositionMapTest, PictureOfAWideGridIsHalfAsHighAndColouredByHeight) {
    TerrainClass& terrain =
        Load(GridKeys(8, 4, 10, 10, [](int i, int j) { return i == 2 && j == 1 ? 1500 : 0; }));
    TZvPaintBox box;
    terrain.PaintMiniPlan(box, 64);
    EXPECT_EQ(box.Width(), 64);
    EXPECT_EQ(box.Height(), 32);
    auto colour = [&](double x, double y) {
        const uint32_t argb = box.ControlSurface().Pixel(box.WorldXToPixel(x), box.WorldYToPixel(y));
        return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
    };
    // Vertex (2, 1) fills the square of column 2 at the first row.
    EXPECT_EQ(colour(75, 25), TerrainClass::HeightColour(150));
    EXPECT_EQ(colour(25, 25), TerrainClass::HeightColour(0));
    EXPECT_EQ(colour(75, 175), TerrainClass::HeightColour(0));
}

TEST_F(PositionMapTest, GridWithoutSizePaintsNothing) {
    TerrainClass terrain(nullptr);
    TZvPaintBox box;
    box.SetSize(5, 5);
    terrain.PaintMiniPlan(box, 128);
    EXPECT_EQ(box.Width(), 5);
}

} // namespace
