// The position map: a height-coloured picture of the grid with the roads on it.
#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
// The picture shows the project's roads.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"

uint32_t TerrainClass::HeightColour(int32_t h) {
    auto rgb = [](int32_t r, int32_t g, int32_t b) {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    };
    if (h <= 0) return rgb(0, 0, 0x80);
    const int32_t b = h % 200;
    const int32_t c = RoundHalfEven(b / 1.5), d = RoundHalfEven(b / 2.0), e = RoundHalfEven(b / 3.0);
    switch ((h % 1200) / 200) {
    case 0:
        return rgb(b, 0x50 + c, b);
    case 1:
        return rgb(0x50 + c, 0x40 + c, 0x30 + c);
    case 2:
        return rgb(0xC0, b, b);
    case 3:
        return rgb(b, b, 0xC0);
    case 4:
        return rgb(0x80 + d, 0x50 + c, 0xA0 + e);
    default:
        return rgb(0x60 + c, 0x60 + c, 0x60 + c);
    }
}

void TerrainClass::PaintMiniPlan(TZvPaintBox& box, int32_t size) {
    // A grid without cells has nothing to show, and its sizes would divide by zero below.
    if (GridSizeX <= 0 || GridSizeZ <= 0 || size <= 0) return;
    int32_t width = size, height = size;
    if (GridSizeZ < GridSizeX)
        height = size / (GridSizeX / GridSizeZ);
    else if (GridSizeX < GridSizeZ)
        width = size / (GridSizeZ / GridSizeX);
    box.SetSize(width, height);
    box.SetWorldWindow({GridSizeZ * 50.0, 0, 0, GridSizeX * 50.0});
    box.SetBuffered(true);
    box.ClearDrawing(true);
    TCanvas& canvas = box.GetCanvas();
    for (int32_t i = 1; i <= GridSizeX && i <= TerrainGridCapacity; ++i)
        for (int32_t j = 0; j <= GridSizeZ - 1 && j + 1 <= TerrainGridCapacity; ++j) {
            const double y = Vertex(i, j + 1).position.y;
            canvas.Brush.Color = HeightColour(std::isfinite(y) ? RoundHalfEven(y) : 0);
            box.FillRect({50.0 * j, 50.0 * (i - 1), 50.0 * j + 50, 50.0 * i});
        }
    canvas.Brush.Color = clWhite;
    if (size == 128 && CurrentProject) {
        box.SetWorldWindow({TerrainPlanDepth, 0, 0, TerrainPlanWidth});
        box.SetFreeAspect(true);
        for (int32_t r = 1; r <= CurrentProject->GetRoadCount(); ++r)
            CurrentProject->GetRoad(r)->DrawTangentPolygon(box);
        box.SetFreeAspect(false);
    }
    box.FlushBuffer();
    positionMapTexture.reset();
}
