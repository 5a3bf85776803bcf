/*
 * Reads, measures and draws a line whose points sit in places 1 and 2, with numberOfPoints saying
 * how many of them count. A line short of two points has zero length, no direction and no drawing.
 * Lengths use x and z only, leaving height out. Both drawing entries end in DrawPlan, which also
 * registers the click regions that lead back to a vertex or to the line.
 */
#include "project/CrossSectionClass.h"

#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(CrossSectionClass, CurveBasicsClass)
ZV_DEFINE_ABSTRACT_CLASS(CrossSectionListClass, ObjectListClass)

namespace {

const ZvPointType kDefaultPoint{0, 0, 0, 1};

// Works in double from the start, so the float coordinates lose nothing in the subtraction.
double PlanDistance(const ZvPointType& a, double x, double z) {
    return std::hypot(double(a.x) - x, double(a.z) - z);
}

} // namespace

// Takes the count and the coordinates as separate fields, so they may arrive in either order.
// Names not handled here go to the base class.
bool CrossSectionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "FNumberOfPoints") {
        // A line has at most its two points: a larger count would reach past them.
        const int64_t n = value.AsInteger();
        if (n < 0 || n > 2) throw ERangeError();
        numberOfPoints = int32_t(n);
        return true;
    }
    if (name == "point") {
        // The first index is the point and the second its component, both counted from 1: indices
        // 2 and 3 set points[2].z. The test keeps a file's numbers from writing outside the array.
        if (indices.size() < 2 || indices[0] < 1 || indices[0] > 2 || indices[1] < 1 || indices[1] > 4)
            throw ERangeError();
        ZvPointType& p = points[size_t(indices[0])];
        const float v = float(ImportDistance(value));
        switch (indices[1]) {
        case 1:
            p.x = v;
            break;
        case 2:
            p.y = v;
            break;
        case 3:
            p.z = v;
            break;
        default:
            p.w = v;
            break;
        }
        return true;
    }
    return CurveBasicsClass::ImportField(name, indices, value);
}

// The base class makes the copy; the line's own data is added only if the result really is a
// CrossSectionClass, as classRef may ask for another class. The locked flags are not carried over.
std::unique_ptr<DBObjectClass> CrossSectionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto copy = CurveBasicsClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* line = ZvAs<CrossSectionClass>(copy.get())) {
        line->numberOfPoints = numberOfPoints;
        line->points = points;
    }
    return copy;
}

// An index beyond the current count gives the default point instead of an error. The lock methods
// below differ: they accept 1 and 2 whatever the count is and throw for anything else.
ZvPointType CrossSectionClass::GetVertex(int32_t i) {
    return i >= 1 && i <= numberOfPoints ? points[size_t(i)] : kDefaultPoint;
}

bool CrossSectionClass::GetVertexLocked(int32_t i) {
    if (i < 1 || i > 2) throw ERangeError();
    return locked[size_t(i)];
}

void CrossSectionClass::SetVertexLocked(int32_t i, bool flag) {
    if (i < 1 || i > 2) throw ERangeError();
    locked[size_t(i)] = flag;
}

void CrossSectionClass::DeleteVertex(int32_t) {
    // The line goes as a whole once it has fewer than two points; which point does not matter.
    if (numberOfPoints > 0) --numberOfPoints;
}

// The distance along the line at which a vertex lies: 0 for vertex 1 and the full length for any
// other index. From (0, 0) to (3, 4) in x and z that is 5. GetPointAt passes 0 to get the length.
double CrossSectionClass::VertexDistance(int32_t i) {
    if (numberOfPoints < 2 || i == 1) return 0;
    return PlanDistance(points[2], points[1].x, points[1].z);
}

double CrossSectionClass::NearestDistance(const TPoint2D& point) {
    if (numberOfPoints == 0) return 0;
    return PlanDistance(points[1], point.x, point.y);
}

ZvPointType CrossSectionClass::GetPointAt(double distance) {
    ZV_ASSERT(numberOfPoints <= 2, "CrossSection: more than two points");
    if (numberOfPoints == 0) return kDefaultPoint;
    if (numberOfPoints == 1) return points[1];
    return InterpolateClampedGLPoint(points[1], points[2], distance, VertexDistance(0));
}

// The direction is the same all along a straight line, so the distance is ignored. Without two
// points the result is the default point, whose x, y and z are zero.
ZvPointType CrossSectionClass::GetDirectionAt(double) {
    if (numberOfPoints != 2) return kDefaultPoint;
    ZvPointType d = VectorNormalise(VectorSubtract(points[2], points[1]));
    d.w = 1;
    return d;
}

void CrossSectionClass::DrawPlan(TZvPaintBox& box, int32_t highlighted) {
    if (numberOfPoints != 2) return;
    TCanvas& canvas = box.GetCanvas();
    int32_t px[3], py[3];
    // Pixel positions are worked out once for both ends, since the markers and all the click
    // regions use them. Depth minus z turns the z axis round, so larger z gives a smaller plan
    // coordinate.
    for (int v = 1; v <= 2; ++v)
        box.WorldToPixel(points[size_t(v)].x, TerrainPlanDepth - points[size_t(v)].z, px[v], py[v]);
    canvas.Pen.Color = clBlue;
    canvas.Pen.Width = 0;
    box.MoveTo(points[1].x, TerrainPlanDepth - points[1].z);
    box.LineTo(points[2].x, TerrainPlanDepth - points[2].z);
    for (int v = 1; v <= 2; ++v) {
        canvas.Brush.Color = highlighted == v ? clRed : clBlue;
        // A locked vertex is drawn as a square and a free one as a circle, reaching 4 pixels to
        // each side: a centre at 100 spans 96 to 104. The click rectangle has the same bounds.
        if (locked[size_t(v)])
            canvas.Rectangle(px[v] - 4, py[v] - 4, px[v] + 4, py[v] + 4);
        else
            canvas.Ellipse(px[v] - 4, py[v] - 4, px[v] + 4, py[v] + 4);
        box.AddClickRegion(
            VertexClickList,
            std::make_unique<ClickRectClass>(TRect{px[v] - 4, py[v] - 4, px[v] + 4, py[v] + 4}, this, v, 0));
    }
    // Registered with part number 0, which tells a click on the line from one on vertex 1 or 2.
    box.AddClickRegion(LineClickList,
                       std::make_unique<ClickLineClass>(px[1], py[1], px[2], py[2], 5, this, 0, 0));
    canvas.Brush.Color = clWhite;
    canvas.Pen.Color = clBlack;
}

void CrossSectionClass::Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t,
                               const ReadonlyCurveSelectableClass* selection) {
    ZV_ASSERT(canvas && mode == 0, "Draw2D called with unsupported arguments");
    // Only a selection on this very line, with part kind 1, supplies a vertex to highlight; any
    // other selection draws both markers in blue.
    if (selection && selection->Curve() == this && selection->PartKind() == 1)
        DrawPlan(*canvas, selection->PartIndex());
    else
        DrawPlan(*canvas, 0);
}

// Moves the vertex for the length of one drawing and then puts it back. The plan position's y goes
// into z, and the height is left alone. Requests that do not apply return before the canvas is
// tested for null.
void CrossSectionClass::QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode, const TPoint2D& position,
                                                  int32_t vertex) {
    if (numberOfPoints != 2 || vertex < 1 || vertex > 2 || mode != 0) return;
    if (!canvas) throw EInvalidCast();
    ZvPointType& p = points[size_t(vertex)];
    const float savedX = p.x, savedZ = p.z;
    p.x = float(position.x);
    p.z = float(position.y);
    try {
        DrawPlan(*canvas, vertex);
    } catch (...) {
        // The old position is restored before the exception goes on, so a failed drawing cannot
        // leave the line changed.
        p.x = savedX;
        p.z = savedZ;
        throw;
    }
    p.x = savedX;
    p.z = savedZ;
}

CrossSectionListClass::CrossSectionListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &CrossSectionClass::Class;
}

CrossSectionClass* CrossSectionListClass::Items(int32_t i) const {
    TObject* item = GetItem(i);
    auto* line = ZvAs<CrossSectionClass>(item);
    // An empty place yields nullptr without an error; only an object that is present but of
    // another class throws.
    if (item && !line) throw EInvalidCast();
    return line;
}
