// The position map: a height-coloured picture of the grid with the roads on it.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <memory>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/Bitmap.h"
// The picture shows the project's roads.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"

// Turns a height into a colour with red in the low byte. Above zero the scale runs in bands of 200
// that repeat every 1200, and inside a band the shade brightens with h % 200. For h = 1350, b is
// 150 and c is 100, and 1350 % 1200 / 200 gives band 0, so the colour is (150, 180, 150).
uint32_t TerrainClass::HeightColour(int32_t h) {
    auto rgb = [](int32_t r, int32_t g, int32_t b) {
        return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
    };
    if (h <= 0) return rgb(0, 0, 0x80);
    const int32_t b = h % 200;
    // The largest b, 199, gives 133, 100 and 66 here, so the sums below stay under 256 and no
    // channel spills into the next one.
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

// Paints one square per grid vertex into the box and then drops the cached texture, so that
// DrawMiniPlanOverlay builds a new one from the new picture.
void TerrainClass::PaintMiniPlan(TZvPaintBox& box, int32_t size, TZvTextureUploader* view) {
    // A grid without cells has nothing to show, and its sizes would divide by zero below.
    if (GridSizeX <= 0 || GridSizeZ <= 0 || size <= 0) return;
    // The longer side gets the full size and the other is divided by the whole-number ratio: 400
    // by 200 vertices halve the height, while 300 by 200 give ratio 1 and stay square.
    int32_t width = size, height = size;
    if (GridSizeZ < GridSizeX)
        height = size / (GridSizeX / GridSizeZ);
    else if (GridSizeX < GridSizeZ)
        width = size / (GridSizeZ / GridSizeX);
    box.SetSize(width, height);
    // The window is measured in squares of 50 units, one per vertex, whatever the real cell size
    // is, so the squares below fill it exactly.
    box.SetWorldWindow({GridSizeZ * 50.0, 0, 0, GridSizeX * 50.0});
    box.SetBuffered(true);
    box.ClearDrawing(true);
    TCanvas& canvas = box.GetCanvas();
    for (int32_t i = 1; i <= GridSizeX && i <= TerrainGridCapacity; ++i)
        for (int32_t j = 0; j <= GridSizeZ - 1 && j + 1 <= TerrainGridCapacity; ++j) {
            const double y = std::as_const(*this).Vertex(i, j + 1).position.y;
            // A height that is not finite has no integer to round to, so it is painted as height
            // 0.
            canvas.Brush.Color = HeightColour(std::isfinite(y) ? RoundHalfEven(y) : 0);
            box.FillRect({50.0 * j, 50.0 * (i - 1), 50.0 * j + 50, 50.0 * i});
        }
    canvas.Brush.Color = clWhite;
    // Roads are drawn in plan coordinates, not in squares of 50, so the window changes first.
    if (size == 128 && CurrentProject) {
        box.SetWorldWindow({TerrainPlanDepth, 0, 0, TerrainPlanWidth});
        box.SetFreeAspect(true);
        for (int32_t r = 1; r <= CurrentProject->GetRoadCount(); ++r)
            CurrentProject->GetRoad(r)->DrawTangentPolygon(box);
        box.SetFreeAspect(false);
    }
    box.FlushBuffer();
    // The GL name is released while the texture object still exists; the reset comes after.
    if (positionMapTexture && view) positionMapTexture->ReleaseGLTexture(*view);
    positionMapTexture.reset();
}

void TerrainClass::DrawMiniPlanOverlay(TZvPaintBox& box, TZvOpenGL& view, bool rotate) {
    if (GridSizeX <= 0 || GridSizeZ <= 0) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const int width = view.Offscreen ? view.OffscreenWidth : view.Width();
    const int height = view.Offscreen ? view.OffscreenHeight : view.Height();
    // One unit is one pixel, with the origin at the lower left.
    gluOrtho2D(0, width, 0, height);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    const GLCameraClass& camera = *view.Camera();
    const ZvPointType eye{camera.Eye.x, camera.Eye.y, camera.Eye.z, 1};
    const ZvPointType look{camera.ViewPoint.x, camera.ViewPoint.y, camera.ViewPoint.z, 1};
    const ZvPointType d = VectorNormalise(VectorSubtract(look, eye));
    const double heading = std::atan2(d.z, d.x);

    // Half the map's width and height in pixels: 300 vertices 25 apart give f = 37.5, a map 75
    // pixels wide.
    const double f = GridSizeX / 200.0 * gridDeltaX, g = GridSizeZ / 200.0 * gridDeltaZ;
    glTranslated(f + 10, g + 10, 0);
    // On the map z runs downwards, so a heading of h lies at -h. Turning by h + 90 makes the view
    // direction point straight up. The translation before it puts the pivot at the map's centre.
    if (rotate && camera.MoveMode() != mSatellite) glRotated(heading * 180 / M_PI + 90, 0, 0, 1);

    if (!positionMapTexture) positionMapTexture = std::make_unique<TextureClass>(this);
    // The upload happens once per view and lasts until PaintMiniPlan resets the texture. The
    // picture is squeezed into a square here, and the quad of 2f by 2g stretches it back.
    if (!positionMapTexture->IsUploadedTo(view)) {
        TBitmap image;
        image.SetSize(128, 128);
        image.StretchDraw(box.ControlSurface());
        positionMapTexture->SetBitmap(image);
        positionMapTexture->MarkUsed(view);
        positionMapTexture->UploadCompressed(view);
    }
    glBindTexture(GL_TEXTURE_2D, positionMapTexture->GetGLName(view));

    glColor3f(1, 1, 1);
    glEnable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    // v falls as y rises, so v = 0 lies along the top edge, where mapY puts z = 0.
    glTexCoord2d(0, 1);
    glVertex2d(-f, -g);
    glTexCoord2d(1, 1);
    glVertex2d(f, -g);
    glTexCoord2d(1, 0);
    glVertex2d(f, g);
    glTexCoord2d(0, 0);
    glVertex2d(-f, g);
    glEnd();
    glDisable(GL_TEXTURE_2D);

    glLineWidth(2);
    glColor3d(0.1, 0.1, 0.1);
    glBegin(GL_LINE_STRIP);
    glVertex2d(-f, -g);
    glVertex2d(f, -g);
    glVertex2d(f, g);
    glVertex2d(-f, g);
    glVertex2d(-f, -g);
    glEnd();
    glLineWidth(1);

    // The map is 2f = GridSizeX x cell size / 100 pixels wide over a plan of GridSizeX cells: 100 m a
    // pixel whatever the grid. A scale in whole hundreds of vertices put the eye off small grids' maps.
    constexpr double metresPerPixel = 100;
    // Both give positions relative to the map's centre: with f = 37.5, x = 5000 lands at 12.5.
    auto mapX = [&](double x) { return x / metresPerPixel - f; };
    auto mapY = [&](double z) { return g - z / metresPerPixel; };
    const double ex = mapX(eye.x), ey = mapY(eye.z);

    glColor3f(1, 1, 0);
    const double a = camera.ViewAngle;
    const ZvPointType spherical = CartesianToSpherical(d);
    // One line on either side of the view direction, each turned by the full ViewAngle. Only x and
    // z of the unit direction count, so the lines shorten when the camera looks steeply down.
    for (double angle : {a, -a}) {
        ZvPointType turned = spherical;
        turned.x += angle * M_PI / 180;
        const ZvPointType dir = SphericalToCartesian(turned);
        glBegin(GL_LINES);
        glVertex2d(ex, ey);
        glVertex2d(mapX(eye.x + viewDistance * dir.x), mapY(eye.z + viewDistance * dir.z));
        glEnd();
    }

    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex2d(ex, ey - 2);
    glVertex2d(ex, ey + 2);
    glVertex2d(ex + 2, ey);
    glVertex2d(ex - 2, ey);
    glVertex2d(ex - 2, ey - 2);
    glVertex2d(ex + 2, ey + 2);
    glVertex2d(ex + 2, ey - 2);
    glVertex2d(ex - 2, ey + 2);
    glEnd();

    // Lighting and the depth test are switched on whatever they were before, and SetupProjection
    // replaces the pixel projection set above.
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    view.SetupProjection();
    glMatrixMode(GL_MODELVIEW);
    view.LogGLErrors();
}
