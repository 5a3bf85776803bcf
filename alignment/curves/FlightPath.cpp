/*
 * Draws a flight path in plan and in 3D, and gives typed access to lists of such paths. The plan
 * view uses the stored draw points, so the alignment must be calculated first, and it registers
 * click regions as it draws. The 3D view instead samples the path at even marker distances and
 * needs its vertical curve.
 */
#include "alignment/curves/FlightPath.h"

#include <GL/gl.h>

#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Visible.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(FlightPathClass, PathClass)
const ClassInfo FlightPathListClass::Class{"FlightPathListClass", &ObjectListClass::Class, nullptr};

// The comparison is strict: a Length of 120 gives 0, 50 and 100, but a Length of 100 gives only 0
// and 50. A Length of 0 gives no markers.
std::vector<double> FlightPathClass::MarkerDistances() const {
    std::vector<double> result;
    for (int i = 0; i * MarkerSpacing < Length; ++i)
        result.push_back(i * MarkerSpacing);
    return result;
}

void FlightPathClass::DrawPlan(TZvPaintBox& canvas, TurningPointClass* selected) {
    int32_t n = TurningPointCount();
    if (n < 2) return;
    DrawTurningPointPolygon(canvas, clWhite, true);
    // The curve keeps the white pen of the tangent polygon.
    canvas.GetCanvas().Pen.Width = 0;
    std::vector<TPoint2D> line;
    // Starts at 1 because place 0 of drawpoints is unused.
    for (size_t i = 1; i < drawpoints.size(); ++i)
        line.push_back(FlipToPlan(drawpoints[i].position));
    canvas.Polyline(line);
    // Segment i runs from draw point i to i + 1, since line counts from 0, so the index stored in
    // the click region is the 1-based draw point where the segment starts.
    for (size_t i = 1; i < line.size(); ++i) {
        TPoint a = canvas.PointToPixel(line[i - 1]), b = canvas.PointToPixel(line[i]);
        canvas.AddClickRegion(SegmentClickList,
                              std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, 5, this, int32_t(i), 0));
    }
    for (int32_t i = 1; i <= n; ++i)
        TurningPoints(i)->DrawPlan(canvas, TurningPointClickList, TurningPoints(i) == selected, this);
}

int32_t FlightPathClass::Draw3D(TZvOpenGL&, int32_t firstName) {
    static const float yellow[4] = {1, 1, 0, 1}, white[4] = {1, 1, 1, 1};
    SetMaterialColour(yellow);
    try {
        glDisable(GL_LIGHTING);
        // Unlit lines take the current colour, not the material.
        glColor4fv(yellow);
        glLineWidth(1);
        // The points are worked out before glBegin, so an error in PointAtDistance cannot leave a
        // primitive open. The same points then serve the line and the spheres.
        std::vector<ZvPointType> points;
        for (double d : MarkerDistances())
            points.push_back(PointAtDistance(d));
        glBegin(GL_LINE_STRIP);
        for (const ZvPointType& p : points)
            glVertex3f(p.x, p.y, p.z);
        glEnd();
        glLineWidth(1);
        glEnable(GL_LIGHTING);
        for (const ZvPointType& p : points)
            if (FrustumPointDistance(p) != 0) {
                glPushMatrix();
                glTranslatef(p.x, p.y, p.z);
                DrawSmallSphere(1);
                glPopMatrix();
            }
    } catch (...) {
        // White is set again on failure too, so the yellow material does not carry over to what is
        // drawn next.
        SetMaterialColour(white);
        throw;
    }
    SetMaterialColour(white);
    // No pick name is used, so the first free one is handed back unchanged.
    return firstName;
}

FlightPathListClass::FlightPathListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &FlightPathClass::Class;
}

FlightPathClass* FlightPathListClass::Items(int32_t i) const {
    TObject* item = GetItem(i);
    // An empty place passes as null; only an object of another class raises the error. This check
    // is what makes the static_cast below valid.
    if (item && !item->InheritsFrom(&FlightPathClass::Class)) throw EInvalidCast();
    return static_cast<FlightPathClass*>(item);
}
