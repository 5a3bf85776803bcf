// The drawing and the plan clicks of 3D flight paths.
#include <GL/gl.h>

#include "foundation/helpers/GLDrawing.h"
#include "foundation/objectmodel/Visible.h"
#include "scenery/SceneryCurves.h"

namespace flightpath3d {

constexpr int32_t SelectedClickList = 63, ClickList = 5;

// Sets both the current colour and the material, so lit and unlit drawing look alike. The faint
// case leaves blending on for the caller to end: DrawCurveLines3D does so by popping the
// attributes, DrawKnot3D by disabling it.
void YellowOrFaint(bool opaque) {
    if (opaque) {
        const float yellow[4] = {1, 1, 0, 1};
        glColor4fv(yellow);
        SetMaterialColour(yellow);
        return;
    }
    const float faint[4] = {1, 1, 0, 0.25f};
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4fv(faint);
    SetMaterialColour(faint);
}

} // namespace flightpath3d

void* FlightPath3DClass::GetInterface(const TGUID& iid) {
    if (iid == IZvInstance::IID) return static_cast<IZvInstance*>(this);
    return PiecewiseHermiteCurveClass::GetInterface(iid);
}

double FlightPath3DClass::GetLength() {
    return VertexDistance(0);
}

// The tag carries the knot's index; any segment other than 0 puts the click in the selected path's
// list.
void FlightPath3DClass::GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                                     int32_t& clickList) {
    owner = this;
    tag = knotIndex;
    clickList = segment != 0 ? flightpath3d::SelectedClickList : flightpath3d::ClickList;
}

void FlightPath3DClass::SetDefaultDrawStyle() {
    PiecewiseHermiteCurveClass::SetDefaultDrawStyle();
    colour = 0xFFFFFF;
}

void FlightPath3DClass::DrawCurveLines3D(bool selected) {
    // Kept for DrawKnot3D, which gives plain knots the same opaque or faint yellow as the lines.
    linesSelected_ = selected;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glLineWidth(2);
    flightpath3d::YellowOrFaint(selected);
    DrawVisibleSegments();
    glPopAttrib();
}

void FlightPath3DClass::DrawKnot3D(PiecewiseHermiteCurveKnotClass& knot, bool highlighted,
                                   double eyeDistance) {
    glEnable(GL_LIGHTING);
    if (highlighted) {
        const float red[4] = {1, 0, 0, 1};
        SetMaterialColour(red);
    } else {
        flightpath3d::YellowOrFaint(linesSelected_);
    }
    // Knots outside the view are skipped, but a highlighted one is drawn regardless.
    if (highlighted || FrustumPointDistance(knot.position) != 0) {
        // The marker grows with the distance so that it stays visible: 0.5 close to the eye, 1.5
        // at distance 100. A cube marks a locked knot, a sphere a free one.
        const double size = 0.01 * eyeDistance + 0.5;
        glPushMatrix();
        glTranslatef(knot.position.x, knot.position.y, knot.position.z);
        if (knot.locked)
            DrawCube(size);
        else
            DrawSmallSphere(size);
        glPopMatrix();
    }
    glDisable(GL_BLEND);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
}
