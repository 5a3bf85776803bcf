/*
 * Hangs sagging wires between two poles and draws them as thin crossed ribbons. Wires come either
 * from the scene's fields or from the poles' attachment points, and are stored as offsets from the
 * poles, not as world positions. Bounds and drawing both work out the world ends afresh through
 * GetWireEnds, so wires follow a pole that moves. The wire list counts from 1 with an empty place
 * 0, and every loop and index check here depends on that. Both poles must be set before there is
 * anything to measure or draw.
 */
#include "scenery/PowerLineClass.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstdio>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/instances/ModelInstance.h"
#include "platform/ZvAssert.h"
// Poles are found in the current project's lists.
#include "project/ProjectClass.h"
#include "scenery/SceneryObjects.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(PowerLineClass, ObjectInstanceClass)

namespace powerline {

constexpr double HalfThicknesses[6] = {0.01, 0.02, 0.04, 0.06, 0.08, 0.10};

// File values beyond single range become the largest single rather than an undefined conversion.
float Single(double v) {
    return float(std::clamp(v, double(-FLT_MAX), double(FLT_MAX)));
}

// Gives null for a pole that is not a placed model, such as a road model; UpdateFromPoles then
// leaves the line without wires.
const AttachmentPointArrayType* AttachmentsOf(const ObjectInstanceClass* instance) {
    auto* model = ZvAs<ModelInstanceClass>(const_cast<ObjectInstanceClass*>(instance));
    return model ? &model->AttachmentPoints : nullptr;
}

// The project's lists count from 1, which leaves 0 free to mean not found.
int32_t PlaceIn(const DBObjectArray& array, const ObjectInstanceClass* instance) {
    for (size_t i = 1; i < array.size(); ++i)
        if (array[i] == instance) return int32_t(i);
    return 0;
}

} // namespace powerline

using namespace powerline;

PowerLineClass::~PowerLineClass() {
    // The project's list holds plain pointers, so the line has to leave it before it is gone.
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->powerLines, this);
}

void PowerLineClass::MarkVisible(TZvOpenGL*) {
    IsVisible = true;
    LastVisibleFrame = FrameNumber;
}

// The sphere encloses the box around all wire ends. One wire from (0, 10, 0) to (30, 10, 40) gives
// the centre (15, 10, 20) and radius 25, half the box's diagonal.
void PowerLineClass::UpdateBounds() {
    ObjectInstanceClass::UpdateBounds();
    double lo[3] = {2147483648.0, 2147483648.0, 2147483648.0};
    double hi[3] = {-2147483648.0, -2147483648.0, -2147483648.0};
    bool any = false;
    for (int32_t i = 1; i <= WireCount(); ++i) {
        ZvPointType from, to;
        if (!GetWireEnds(i, from, to)) continue;
        for (const ZvPointType& p : {from, to}) {
            const double c[3] = {p.x, p.y, p.z};
            for (int k = 0; k < 3; ++k)
                lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
        }
        any = true;
    }
    // Without a wire the box would be inside out; such a line draws nothing anyway.
    if (!any) {
        Centre = ZvPointType{0, 0, 0, 1};
        Radius = 0;
        return;
    }
    Centre =
        ZvPointType{float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2), 1};
    Radius = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                       (hi[2] - lo[2]) * (hi[2] - lo[2])) /
             2;
}

std::unique_ptr<DBObjectClass> PowerLineClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                     ClassRef classRef) {
    auto copy = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<PowerLineClass>(copy.get())) {
        for (size_t end = 0; end < 2; ++end) {
            // The copy gets its poles as type and place in the project's lists, not as pointers.
            // PoleIndex asserts that it finds each pole, so both must be set and listed in the
            // current project when a line is cloned.
            c->poleType[end] = ZvAs<RoadModelInstanceClass>(pole[end]) ? 1 : 2;
            c->poleIndex[end] = PoleIndex(pole[end]);
        }
        c->wires = wires;
    }
    return copy;
}

// Checks the indices of a wire field before anything is touched. With components 0 the field takes
// the wire's number alone; otherwise a second index from 1 to components must follow. Indices 3
// and 2 for lines.pointFrom reach wires[3].pointFrom[1].
PowerLineWireType& PowerLineClass::WireAt(const ImportIndexList& indices, size_t components) {
    if (indices.size() != (components ? 2 : 1)) throw ERangeError();
    if (indices[0] < 1 || indices[0] > WireCount()) throw ERangeError();
    if (components && (indices[1] < 1 || size_t(indices[1]) > components)) throw ERangeError();
    return wires[size_t(indices[0])];
}

bool PowerLineClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                 ImportVariantClass& value) {
    if (name == "powerPole.type" || name == "powerPole.index") {
        if (indices.size() != 1 || indices[0] < 1 || indices[0] > 2) throw ERangeError();
        (name == "powerPole.type" ? poleType : poleIndex)[size_t(indices[0] - 1)] = value.AsInteger();
        if (name == "powerPole.index") poleIndexPlace[size_t(indices[0] - 1)] = ImportPlace::Here();
    } else if (name == "lines.size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxWires) throw ERangeError();
        // One place more than the count, for the empty place 0. The size has to come before the
        // wires' own fields, because WireAt refuses a wire beyond the present list.
        wires.resize(size_t(n) + 1);
    } else if (name == "lines.pointFrom") {
        WireAt(indices, 2).pointFrom[indices[1] - 1] = ImportDistance(value);
    } else if (name == "lines.pointTo") {
        WireAt(indices, 2).pointTo[indices[1] - 1] = ImportDistance(value);
    } else if (name == "lines.shiftFrom") {
        WireAt(indices, 0).shiftFrom = ImportDistance(value);
    } else if (name == "lines.shiftTo") {
        WireAt(indices, 0).shiftTo = ImportDistance(value);
    } else if (name == "lines.rotateFrom") {
        WireAt(indices, 0).rotateFrom = ImportDistance(value);
    } else if (name == "lines.rotateTo") {
        WireAt(indices, 0).rotateTo = ImportDistance(value);
    } else if (name == "lines.lineSize") {
        // Only the low byte is kept. Sizes from 7 to 255 are accepted here and drawn as the
        // thinnest wire by HalfThickness.
        WireAt(indices, 0).lineSize = uint8_t(value.AsInteger());
    } else if (name == "lines.droop") {
        WireAt(indices, 0).droop = ImportDistance(value);
    } else if (name == "lines.colour") {
        WireAt(indices, 0).colour = value.AsInteger();
    } else if (name == "lines.customRadius") {
        WireAt(indices, 0).customRadius = ImportDistance(value);
    } else {
        return ObjectInstanceClass::ImportField(name, indices, value);
    }
    return true;
}

// A description of the line's own wins. Otherwise the text is built from the poles' x and z, with
// a missing pole shown at 0, 0.
std::string PowerLineClass::GetDescription() {
    std::string description = TrimmedDescription();
    if (!description.empty()) return description;
    ZvPointType a{0, 0, 0, 1}, b{0, 0, 0, 1};
    if (pole[0]) a = pole[0]->Position;
    if (pole[1]) b = pole[1]->Position;
    char text[160];
    std::snprintf(text, sizeof text, "Powerline Between (%0.2f, %0.2f) and (%0.2f, %0.2f)", double(a.x),
                  double(a.z), double(b.x), double(b.z));
    return text;
}

// Placed models are searched first, then road models. An instance in neither list, or no current
// project, trips the assertion.
int32_t PowerLineClass::PoleIndex(const ObjectInstanceClass* instance) const {
    int32_t i = 0;
    if (CurrentProject) {
        i = PlaceIn(CurrentProject->ModelInstances, instance);
        if (i == 0) i = PlaceIn(CurrentProject->RoadModelInstances, instance);
    }
    ZV_ASSERT(i != 0 && instance, "Assertion failure (Q\\PowerLine, line 132)");
    return i;
}

double PowerLineClass::HalfThickness(const PowerLineWireType& wire) {
    if (wire.lineSize == 6) return wire.customRadius;
    // Sizes beyond the table draw as the thinnest wire.
    return wire.lineSize < 6 ? HalfThicknesses[wire.lineSize] : HalfThicknesses[0];
}

// The sine is 0 at both ends, so the wire meets its poles exactly enough to join. With droop 2,
// point 12 of 24 hangs 2 below the chord and point 6 about 1.41.
ZvPointType PowerLineClass::WirePoint(const ZvPointType& a, const ZvPointType& b, double droop, int32_t j) {
    const double t = double(j) / WireSegments;
    return ZvPointType{Single(a.x + (b.x - a.x) * t),
                       Single(a.y + (b.y - a.y) * t - droop * std::sin(M_PI * t)),
                       Single(a.z + (b.z - a.z) * t), 1};
}

// Turns a hanging point given in the pole's own axes into a world position: shift along x, depth
// downwards, across offset along z. The wire's own rotation comes first, then the pole's. The pole
// must not be null; GetWireEnds checks that.
ZvPointType PowerLineClass::WireEnd(int32_t end, const double (&point)[2], double rotate,
                                    double shift) const {
    const ObjectInstanceClass& p = *pole[size_t(end)];
    ZvPointType local{Single(shift), Single(-point[1]), Single(point[0]), 1};
    RotateGLPointXZ(local, rotate * DegToRad);
    // The two kinds of pole keep their angle in different units: a road model's Angle goes in as
    // radians, a placed model's is converted from degrees. A road model also adds its own rotate,
    // and half a turn when its placement is 1.
    if (auto* roadModel = ZvAs<RoadModelInstanceClass>(const_cast<ObjectInstanceClass*>(&p))) {
        if (roadModel->placement == 1) RotateGLPointXZ(local, M_PI);
        RotateGLPointXZ(local, -roadModel->rotate * DegToRad);
        RotateGLPointXZ(local, -p.Angle);
    } else {
        RotateGLPointXZ(local, -p.Angle * DegToRad);
    }
    ZvPointType reference = p.Position;
    // A pole whose model moves carries its wires with its bounds.
    if (const_cast<ObjectInstanceClass&>(p).IsCommandRunning())
        reference = p.Centre;
    else
        reference.y = float(reference.y + p.Dy);
    ZvPointType world{Single(double(reference.x) + local.x), Single(double(reference.y) + local.y),
                      Single(double(reference.z) + local.z), 1};
    // Depths count down from the model's top. A pole at height 5 with Dy 0, a model 10 high and a
    // depth of 1.5 puts the wire at 13.5.
    if (p.Model) world.y = Single(double(world.y) + p.Model->Maximum.y);
    return world;
}

// On false both points are left unset, so callers have to skip the wire.
bool PowerLineClass::GetWireEnds(int32_t i, ZvPointType& from, ZvPointType& to) const {
    if (i < 1 || i > WireCount() || !pole[0] || !pole[1]) return false;
    const PowerLineWireType& w = wires[size_t(i)];
    from = WireEnd(0, w.pointFrom, w.rotateFrom, w.shiftFrom);
    to = WireEnd(1, w.pointTo, w.rotateTo, w.shiftTo);
    return true;
}

void PowerLineClass::UpdateFromPoles() {
    UpdateBounds();
    const AttachmentPointArrayType* a = AttachmentsOf(pole[0]);
    const AttachmentPointArrayType* b = AttachmentsOf(pole[1]);
    // Both sizes include the empty place 0: lists of 5 and 4 places give 4 places, so 3 wires.
    // Without points on both poles only place 0 remains.
    const size_t count = a && b ? std::min(a->size(), b->size()) : 1;
    wires.resize(std::max<size_t>(count, 1));
    for (size_t i = 1; i < wires.size(); ++i) {
        // Wires that already existed keep their colour, rotations and shifts; added ones start
        // from the defaults. Thickness and sag come from the first pole's points alone.
        PowerLineWireType& w = wires[i];
        const AttachmentPointType &p = (*a)[i], &q = (*b)[i];
        w.pointFrom[0] = p.Point[0], w.pointFrom[1] = p.Point[1];
        w.pointTo[0] = q.Point[0], w.pointTo[1] = q.Point[1];
        w.lineSize = p.Size;
        w.droop = p.Droop;
    }
}

void PowerLineClass::Draw(TZvOpenGL* view, bool selected) {
    (void)view;
    if (!DisplaySwitches[_Models]) return;
    if (CurrentViewSet >= 0 && CurrentViewSet < 20 && !IsDisplayedIn(CurrentViewSet)) return;
    // A negative pick name would wrap round to a huge one: such a line is not pickable.
    glLoadName(GLuint(std::max(SelectNumber, 0)));
    // Without lighting the wire shows its plain colour, and without culling each ribbon is visible
    // from both sides. Both states are switched on again after the loop, which is why the loop
    // skips wires with continue and does not return.
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    for (int32_t i = 1; i <= WireCount(); ++i) {
        const PowerLineWireType& w = wires[size_t(i)];
        const ZvPointType c = selected ? ZvPointType{1, 1, 0, 1} : ColourToGLPoint(uint32_t(w.colour));
        glColor3f(c.x, c.y, c.z);
        const double r = HalfThickness(w);
        ZvPointType a, b;
        if (!GetWireEnds(i, a, b)) continue;
        // Poles at one place in plan give no direction to lay the ribbon across.
        const double dx = double(b.x) - a.x, dz = double(b.z) - a.z, plan = std::hypot(dx, dz);
        // Written as a negated comparison so that a NaN distance is skipped too.
        if (!(plan > 0) || !std::isfinite(plan)) continue;
        // (-dz, dx) is square to the wire in plan. A wire running along +x with a half thickness
        // of 0.02 is widened by 0.02 along z and not at all along x.
        const float hx = Single(r * -dz / plan), hz = Single(r * dx / plan), up = Single(r);
        glBegin(GL_QUADS);
        ZvPointType p = WirePoint(a, b, w.droop, 0);
        for (int32_t j = 1; j <= WireSegments; ++j) {
            const ZvPointType q = WirePoint(a, b, w.droop, j);
            // Each piece is two crossed quads, one lying flat and one upright, so the wire does
            // not vanish when seen edge-on from above or from the side.
            glVertex3f(p.x - hx, p.y, p.z - hz);
            glVertex3f(p.x + hx, p.y, p.z + hz);
            glVertex3f(q.x + hx, q.y, q.z + hz);
            glVertex3f(q.x - hx, q.y, q.z - hz);
            glVertex3f(p.x, p.y + up, p.z);
            glVertex3f(p.x, p.y - up, p.z);
            glVertex3f(q.x, q.y - up, q.z);
            glVertex3f(q.x, q.y + up, q.z);
            // The next piece starts from this very point, so no gap can open between pieces.
            p = q;
        }
        glEnd();
    }
    glEnable(GL_CULL_FACE);
    glEnable(GL_LIGHTING);
    glLineWidth(1);
    glLoadName(0);
    if (ShowInstanceBounds) {
        const float white[4] = {1, 1, 1, 1};
        SetMaterialColour(white);
        glPushMatrix();
        glTranslatef(Centre.x, Centre.y, Centre.z);
        DrawWireSphere(Radius);
        glPopMatrix();
    }
}
