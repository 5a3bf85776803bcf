// Plan drawing of an intersection: the plan shows the point (x, depth - z) of a scene point.
#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "intersections/IntersectionBase.h"
#include "view/plan/Click.h"
#include "platform/Bitmap.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"

namespace intersection_plan {

// The flip reverses z, so of two scene points the one with the larger z gets the smaller plan y.
TPoint Pixel(const TZvPaintBox& box, double x, double z) {
    return box.PointToPixel(FlipToPlan(TPoint2D{x, z}));
}

// The pixel rectangle of the plan box between two scene corners (x, z).
TRect PixelBox(const TZvPaintBox& box, double x1, double z1, double x2, double z2) {
    const TPoint a = Pixel(box, x1, z1), b = Pixel(box, x2, z2);
    // Because the flip swaps which corner has the smaller y, and callers may pass corners in
    // either order, the edges are sorted here to keep Left <= Right and Top <= Bottom.
    return TRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

} // namespace intersection_plan

using namespace intersection_plan;

void IntersectionBaseClass::DrawPlanCarriageway(TZvPaintBox& box, int32_t subTag) {
    std::vector<TPoint> points;
    // The points of all contours go into one list in contour order, so they are drawn and clicked
    // as a single polygon.
    for (int32_t i = 1; i <= CarriagewayContours->GetCount(); ++i) {
        IntersectionContourClass& contour = *CarriagewayContours->Item(i);
        contour.HasDrawpoints();
        // Element 0 is skipped; a contour with fewer than two elements adds nothing.
        for (size_t k = 1; k < contour.drawpoints.size(); ++k)
            points.push_back(Pixel(box, contour.drawpoints[k].point.x, contour.drawpoints[k].point.z));
    }
    // Without contours there is nothing to fill or to click.
    if (points.empty()) return;
    box.AddClickRegion(PlanClickKind(),
                       std::make_unique<ClickPolyClass>(points, PlanClickOwner(), 0, subTag));
    box.GetCanvas().Polygon(points);
}

void IntersectionBaseClass::DrawPlanExtent(TZvPaintBox& box, int32_t subTag) {
    TRect r;
    // Corners that practically coincide span no area, so a square around Centre stands in: with an
    // extent of 20 and a centre at x 100, z 50 it runs from 80 to 120 and from 30 to 70.
    if (VectorDistance(MinCorner, MaxCorner) < 0.001) {
        const double e = intersectionExtent;
        r = PixelBox(box, Centre.x - e, Centre.z - e, Centre.x + e, Centre.z + e);
    } else {
        r = PixelBox(box, MinCorner.x, MinCorner.z, MaxCorner.x, MaxCorner.z);
    }
    box.GetCanvas().Ellipse(r.Left, r.Top, r.Right, r.Bottom);
    // The region gets the rectangle around the ellipse, not its curve.
    box.AddClickRegion(PlanClickKind(), std::make_unique<ClickRectClass>(r, PlanClickOwner(), 0, subTag));
}

// The y of point holds a scene z. The marker reaches 10 scene units each way, so its pixel size
// follows the box's scaling.
void IntersectionBaseClass::DrawPlanMarker(TZvPaintBox& box, int32_t subTag, const TPoint2D& point) {
    const TRect r = PixelBox(box, point.x - 10, point.y - 10, point.x + 10, point.y + 10);
    box.GetCanvas().Ellipse(r.Left, r.Top, r.Right, r.Bottom);
    box.AddClickRegion(PlanClickKind(), std::make_unique<ClickRectClass>(r, PlanClickOwner(), 0, subTag));
}

void IntersectionBaseClass::RenderViewToPaintBox(TZvPaintBox* box, TZvOpenGL* view, bool render) {
    if (!view || !box) return;
    if (render) {
        // Painting is enabled only for this render; both the normal and the throwing path set the
        // flag again.
        view->SkipPainting = false;
        try {
            view->RenderToBitmap(box->Width(), box->Height(), true);
        } catch (...) {
            view->SkipPainting = true;
            throw;
        }
        view->SkipPainting = true;
    }
    // Without render, the bitmap left by an earlier render is shown again, if there is one.
    if (!view->OffscreenBitmap) return;
    const TBitmap& picture = *view->OffscreenBitmap;
    // Centred: a 200 wide picture in a 300 wide box starts at 50, a 400 wide one at -50, losing
    // equal strips on both sides.
    box->GetCanvas().Draw((box->Width() - picture.Width()) / 2, (box->Height() - picture.Height()) / 2,
                          picture);
}
