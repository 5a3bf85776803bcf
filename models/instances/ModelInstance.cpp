/*
 * Carries one placed model through loading, copying, drawing and removal. ImportField collects the
 * fields and its last step fills in a missing attachment point; bounds, occlusion tests and
 * drawing return early while Model is null. ApplyTransform places the model for the 3D view, and
 * DrawFootprint works out the same placement by hand for the plan. SetSignalLight and Draw share
 * LampMask as an atomic, while Draw reads the animation hierarchy under Animation.Lock.
 */
#include "models/instances/ModelInstance.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(ModelInstanceClass, ObjectInstanceClass)

namespace modelinstance {

AttachmentPointType DefaultAttachment() {
    AttachmentPointType a;
    a.Size = 1;
    a.Droop = 2.0;
    return a;
}

} // namespace modelinstance

ModelInstanceClass::ModelInstanceClass(TObject* owner) : ObjectInstanceClass(owner) {
    // Place 0 is the unused filler, so a new instance has one usable attachment point, at index 1.
    AttachmentPoints = {AttachmentPointType{}, modelinstance::DefaultAttachment()};
}

ModelInstanceClass::~ModelInstanceClass() {
    // Unhooks the instance from the project's signal models, power lines and instance list, so
    // that they do not keep a pointer to a destroyed object. Without a current project these steps
    // are skipped.
    if (CurrentProject) CurrentProject->ForgetSignalModel(this);
    if (CurrentProject) CurrentProject->RemovePowerLinesOf(this);
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->ModelInstances, this);
}

void* ModelInstanceClass::GetInterface(const TGUID& iid) {
    // The cast matters: with two bases, the IZvModelInstance part lies at a different address from
    // the object's start, and a void pointer can no longer be adjusted by the caller.
    if (iid == IZvModelInstance::IID) return static_cast<IZvModelInstance*>(this);
    return ObjectInstanceClass::GetInterface(iid);
}

void ModelInstanceClass::SetAngle(double angle) {
    ObjectInstanceClass::SetAngle(angle);
    // Records that an angle was set through this call. Importing "angle" writes the field directly
    // and leaves the flag to "isOrientated".
    Oriented = true;
}

void ModelInstanceClass::SetSignalLight(SignalDirectionType head, SignalCommandType state) {
    // Only the traffic step writes the lamps; the frame reads them whole.
    uint16_t mask = LampMask.load(std::memory_order_relaxed);
    // Changes a local copy and publishes it with one store, so a reader gets the old mask or the
    // new one and no state in between. Load and store are separate steps, so this relies on there
    // being a single writer.
    SetSignalLampBits(mask, static_cast<int32_t>(head), state);
    LampMask.store(mask, std::memory_order_relaxed);
}

void ModelInstanceClass::ApplyTransform() {
    // GL applies the last call to a vertex first: the model is scaled, then turned about its own
    // origin, then moved. Dy is therefore in scene units and is not scaled. The caller pushes and
    // pops the matrix.
    glTranslated(Position.x, Position.y + Dy, Position.z);
    glRotated(Angle, 0, 1, 0);
    glScaled(Scale, Scale, Scale);
}

double ModelInstanceClass::HeadingInRadians() const {
    return Angle * DegToRad;
}

void ModelInstanceClass::UpdateBounds() {
    if (!Model) return;
    const ZvPointType m = Model->Minimum, M = Model->Maximum;
    // Takes the furthest reach from the origin on each horizontal axis, so the sphere holds at
    // every heading and need not change when the model turns. For x from -2 to 2, z from -3 to 3,
    // a top at 4 and Scale 1, the half sizes are 2, 2 and 3 and the radius is the root of 17,
    // about 4.12.
    const double a = std::max(std::fabs(M.x), std::fabs(m.x)) * Scale;
    const double h = M.y * Scale / 2;
    const double c = std::max(std::fabs(M.z), std::fabs(m.z)) * Scale;
    Radius = std::sqrt(a * a + h * h + c * c);
    Centre = Position;
    // The height is counted from the model's y = 0, so the centre sits half the scaled top height
    // above the placed base.
    Centre.y = static_cast<float>(Position.y + Dy + h);
}

void ModelInstanceClass::TestOcclusion() {
    if (!Model) return;
    glPushMatrix();
    // Minimum and Maximum are in model coordinates, so the transform has to be in force before the
    // box is tested.
    ApplyTransform();
    TestOcclusionHP(Model->Minimum, Model->Maximum);
    glPopMatrix();
}

void ModelInstanceClass::QueryOcclusion() {
    if (!Model) return;
    glPushMatrix();
    ApplyTransform();
    QueryOcclusionNV(Model->Minimum, Model->Maximum);
    glPopMatrix();
}

std::string ModelInstanceClass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    std::string name;
    // Falls back from the model's name to its group's name; with no model, only the position is
    // left to tell instances apart.
    if (Model) name = Model->Name.empty() ? std::string(ModelGroupName(Model->ModelGroup)) : Model->Name;
    return DescribeAtPlanPosition(name);
}

AttachmentPointType& ModelInstanceClass::AttachmentAt(const ImportIndexList& indices) {
    // Index 0 is refused because that place is the filler. The test for values below 1 comes
    // before the cast, which would turn a negative index into a huge one.
    if (indices.empty() || indices[0] < 1 || static_cast<size_t>(indices[0]) >= AttachmentPoints.size())
        throw ERangeError();
    return AttachmentPoints[static_cast<size_t>(indices[0])];
}

bool ModelInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                     ImportVariantClass& value) {
    if (name == "modelNumber") {
        ModelNumber = value.AsInteger();
    } else if (name == "powerLines") {
        PowerLines = value.AsBoolean();
    } else if (name == "powerLines.size") {
        const int32_t n = value.AsInteger();
        // Checked before the cast and the allocation below, since a negative count would become an
        // enormous size.
        if (n < 0 || n > MaxAttachmentPoints) throw ERangeError();
        // One place more than the count, for the filler: 3 points give indices 1 to 3. Points read
        // earlier are discarded, so the size has to come before the "lines" fields.
        AttachmentPoints.assign(static_cast<size_t>(n) + 1, AttachmentPointType{});
    } else if (name == "lines.point") {
        AttachmentPointType& a = AttachmentAt(indices);
        // The second index picks the coordinate, also counted from 1: 1 goes to Point[0] and 2 to
        // Point[1].
        if (indices.size() < 2 || indices[1] < 1 || indices[1] > 2) throw ERangeError();
        a.Point[indices[1] - 1] = ImportDistance(value);
    } else if (name == "lines.size") {
        AttachmentAt(indices).Size = static_cast<uint8_t>(value.AsInteger());
    } else if (name == "lines.droop") {
        AttachmentAt(indices).Droop = ImportDistance(value);
    } else if (name == "isOrientated") {
        Oriented = value.AsBoolean();
    } else if (name == "end") {
        // A file that gave a size of 0 leaves just the filler; the default point is put back so
        // that index 1 exists.
        if (AttachmentPoints.size() < 2)
            AttachmentPoints = {AttachmentPointType{}, modelinstance::DefaultAttachment()};
        Loaded = true;
        // The base class has closing work of its own, such as giving an ID to an instance without
        // one.
        return ObjectInstanceClass::ImportField(name, indices, value);
    } else {
        return ObjectInstanceClass::ImportField(name, indices, value);
    }
    return true;
}

std::unique_ptr<DBObjectClass> ModelInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                         ClassRef classRef) {
    auto base = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<ModelInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a model instance");
    copy->PowerLines = PowerLines;
    copy->AttachmentPoints = AttachmentPoints;
    // Has to follow the base clone, which calls SetAngle on the copy and so sets its flag whatever
    // the value here.
    copy->Oriented = Oriented;
    copy->Loaded = Loaded;
    return base;
}

void ModelInstanceClass::DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) {
    DrawFootprint(paintBox, selected ? 0x0000FFu : 0xFF0000u, clickList == 0 ? DefaultClickList : clickList);
}

void ModelInstanceClass::DrawFootprint(TZvPaintBox* paintBox, uint32_t colour, int32_t clickList) {
    if (!Model || !paintBox) return;
    const ZvPointType m = Model->Minimum, M = Model->Maximum;
    // The plan's second axis runs against z, which is why z is subtracted here and negated for the
    // corners below. With that flip the rotation matches ApplyTransform: at 90 degrees the model's
    // x axis points to smaller z in the scene and to larger y on the plan.
    const double cx = Position.x, cy = TerrainPlanDepth - Position.z;
    const double a = HeadingInRadians(), ca = std::cos(a), sa = std::sin(a);
    // Listed in order around the rectangle; another order would make the polygon cross itself.
    const double corners[4][2] = {{m.x, m.z}, {m.x, M.z}, {M.x, M.z}, {M.x, m.z}};
    std::vector<TPoint2D> plan;
    std::vector<TPoint> pixels;
    for (const auto& k : corners) {
        const double dx = k[0] * Scale, dy = -k[1] * Scale;
        const TPoint2D p{cx + dx * ca - dy * sa, cy + dx * sa + dy * ca};
        plan.push_back(p);
        pixels.push_back(paintBox->PointToPixel(p));
    }
    TCanvas& canvas = paintBox->GetCanvas();
    canvas.Pen.Color = colour;
    canvas.Brush.Color = colour;
    canvas.Brush.Style = TBrushStyle::bsDiagCross;
    paintBox->Polygon(plan);
    // The click region works in pixels and carries SelectNumber, so a click inside the footprint
    // can be traced to this instance.
    paintBox->AddClickRegion(clickList, std::make_unique<ClickPolyClass>(pixels, SelectNumber, 0));
    // Puts back a plain brush and black on white, so that the next thing drawn does not inherit
    // the hatching.
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
}

// Draws in model coordinates and so needs ApplyTransform in force. It leaves line width, colour
// and lighting at fixed values, not at those it found, and in pass 6 it ends with blending on.
void ModelInstanceClass::DrawSelectionBox() {
    if (!Model) return;
    const bool blendPass = CurrentRenderPass == 6;
    if (blendPass) glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glLineWidth(3);
    glColor3f(1, 1, 0);
    const ZvPointType m = Model->Minimum, M = Model->Maximum;
    DrawBoxEdges(m.x, m.y, m.z, M.x, M.y, M.z);
    glLineWidth(1);
    glColor4f(1, 1, 1, 1);
    // Off first: while colour material tracks the colour, GL ignores a material set for it.
    glDisable(GL_COLOR_MATERIAL);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    glEnable(GL_LIGHTING);
    if (blendPass) glEnable(GL_BLEND);
}

void ModelInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    ZV_ASSERT(view, "Draw without a view");
    view->LogGLErrors();
    if (!DisplaySwitches[_Models] || !IsDisplayedIn(CurrentViewSet)) return;
    // Throws on a negative number before the cast to an unsigned GL name, and before the matrix is
    // pushed, so the stack stays balanced.
    CheckSelectNumber();
    if (!Model) return;
    glLoadName(static_cast<GLuint>(SelectNumber));
    glPushMatrix();
    ApplyTransform();
    // A mirrored view reverses the winding of polygons, so clockwise ones count as front faces
    // until the order is put back below.
    if (view->ReflectionPass) glFrontFace(GL_CW);
    const uint16_t lampMask =
        CurrentProject && CurrentProject->ShowSignalStates ? LampMask.load(std::memory_order_relaxed) : 0;
    // Read once, so that the branch chosen here and the selection test after the lock agree even
    // if a command starts meanwhile.
    const bool running = CommandRunning;
    {
        std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
        const ZvPointType none{};
        // The cases are tried in order: lit signal lamps, then a running command, then a view the
        // display lists cannot serve, then a later render pass, and last the display list.
        if (lampMask != 0) {
            Model->Draw(*view, false, lampMask, {}, none, false, TransparentPolygons, false,
                        &Animation.Hierarchy, nullptr);
        } else if (running) {
            // An animated model gets its selection box through a callback, because the box is not
            // drawn at the end while a command runs.
            ZvPointType reference = Position;
            reference.y = static_cast<float>(Position.y + Dy);
            std::function<void()> outline;
            if (selected) outline = [this] { DrawSelectionBox(); };
            Model->Draw(*view, false, 0, outline, reference, false, TransparentPolygons, false,
                        &Animation.Hierarchy, nullptr);
        } else if (view->Offscreen || !Model->ListsServe(*view)) {
            Model->Draw(*view, false, 0, {}, none, false, TransparentPolygons, false, nullptr, nullptr);
        } else if (CurrentRenderPass != 0) {
            Model->Draw(*view, false, 0, {}, none, false, TransparentPolygons, false, &Animation.Hierarchy,
                        nullptr);
        } else {
            if (Model->DisplayList <= 0 || Model->NeedsCompile) Model->CompileDisplayList(*view);
            glCallList(static_cast<GLuint>(Model->DisplayList));
            view->ClearGLErrors();
            double matrix[16];
            glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
            // The list holds no per-instance placement, so the instance takes a copy of the
            // transparent polygons and stamps each with the present matrix. Place 0 is kept as
            // filler even when the model has none.
            TransparentPolygons.assign(Model->TransparentPolygons.begin(), Model->TransparentPolygons.end());
            if (TransparentPolygons.empty()) TransparentPolygons.resize(1);
            for (size_t i = 1; i < TransparentPolygons.size(); ++i)
                std::copy(std::begin(matrix), std::end(matrix), TransparentPolygons[i].ModelViewMatrix);
        }
    }
    if (view->ReflectionPass) glFrontFace(GL_CCW);
    if (selected && !running && CurrentRenderPass != 1) DrawSelectionBox();
    glPopMatrix();
    glLoadName(0);
    // Comes after the pop because the bounding sphere is placed in scene coordinates.
    ObjectInstanceClass::Draw(view, selected);
    view->LogGLErrors();
}
