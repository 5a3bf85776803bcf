#include "models/instances/TreeInstance.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(TreeInstanceClass, ObjectInstanceClass)
ZV_DEFINE_CLASS(RoadTreeInstanceClass, TreeInstanceClass)

TreeInstanceClass::~TreeInstanceClass() {
    // A road tree takes itself out of its own array in its destructor.
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->TreeInstances, this);
}

void TreeInstanceClass::UpdateBounds() {
    Radius = Height * Scale / 2;
    Centre = Position;
    Centre.y = static_cast<float>(Position.y + Dy + Radius);
}

void TreeInstanceClass::Export(ExportClass& writer) {
    writer.WriteNumber("height", Height);
    writer.WriteNumber("forestID", ForestID);
}

std::unique_ptr<DBObjectClass> TreeInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto base = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<TreeInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a tree");
    copy->Height = Height;
    copy->ForestID = ForestID;
    return base;
}

bool TreeInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "height")
        Height = ImportDistance(value);
    else if (name == "forestID")
        ForestID = value.AsInteger();
    else
        return ObjectInstanceClass::ImportField(name, indices, value);
    return true;
}

std::string TreeInstanceClass::TextureBaseName() const {
    return Texture ? FileNameWithoutExtension(Texture->fileName) : std::string();
}

std::string TreeInstanceClass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    return DescribeAtPlanPosition(TextureBaseName());
}

double TreeInstanceClass::DuskLevel(double s) {
    if (s >= 5 || s <= -5) return 1.0;
    return 1 - (10 - (s + 5)) / 10 * 0.8;
}

void TreeInstanceClass::DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) {
    if (!paintBox) return;
    const double half = Height * Scale / 2;
    const double x = Position.x, y = TerrainPlanDepth - Position.z;
    TCanvas& canvas = paintBox->GetCanvas();
    canvas.Pen.Color = clLime;
    canvas.Brush.Color = selected ? clRed : clLime;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    const TPoint2D a{x - half, y - half}, b{x + half, y + half};
    paintBox->Rectangle(a, b);
    const TPoint pa = paintBox->PointToPixel(a), pb = paintBox->PointToPixel(b);
    const TRect rect{std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::max(pa.x, pb.x), std::max(pa.y, pb.y)};
    paintBox->AddClickRegion(clickList == 0 ? DefaultClickList : clickList,
                             std::make_unique<ClickRectClass>(rect, SelectNumber, 0));
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
}

void TreeInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    ZV_ASSERT(view, "Draw without a view");
    if (!DisplaySwitches[_Trees] || !IsDisplayedIn(CurrentViewSet)) return;
    CheckSelectNumber();
    glLoadName(static_cast<GLuint>(SelectNumber));
    const double w = Height / 2;
    glPushMatrix();
    glTranslated(Position.x, Position.y + Dy, Position.z);
    glRotated(Angle, 0, 1, 0);
    ApplyTransform();
    glScaled(Scale, Scale, Scale);
    const bool wire = DisplaySwitches[_WireFrame];
    if (PlanFormPainting) {
        glDisable(GL_LIGHTING);
        glColor4d(0, 0.7, 0.1, 0.5);
        const double h = Centre.y + Dy + w;
        glBegin(GL_LINES);
        for (int i = 0; i <= 24; ++i) {
            const double a = i * 15 * DegToRad;
            glVertex3d(w * std::cos(a), h, w * std::sin(a));
        }
        glEnd();
        glEnable(GL_LIGHTING);
    } else {
        if (!wire) {
            glEnable(GL_TEXTURE_2D);
            glAlphaFunc(GL_GEQUAL, 0.5f);
            glEnable(GL_ALPHA_TEST);
            glDisable(GL_CULL_FACE);
            glDisable(GL_LIGHTING);
            glEnable(GL_COLOR_MATERIAL);
            const double sun = CurrentProject ? CurrentProject->SunAltitude : 45;
            double k = DuskLevel(sun);
            if ((sun >= 5 || sun <= -5) && CurrentProject && CurrentProject->NightSwitch) k = 0.2;
            glColor3d(k, k, k);
            if (Texture) {
                Texture->MarkUsed(*view);
                if (!Texture->IsUploadedTo(*view)) Texture->UploadAutoTransparent(*view);
                glBindTexture(GL_TEXTURE_2D, Texture->GetGLName(*view));
            }
        }
        const GLenum mode = wire ? GL_LINE_LOOP : GL_QUADS;
        glBegin(mode);
        glNormal3d(0, 0, 1);
        glTexCoord2d(0, 0), glVertex3d(-w, 0, 0);
        glTexCoord2d(1, 0), glVertex3d(w, 0, 0);
        glTexCoord2d(1, 1), glVertex3d(w, Height, 0);
        glTexCoord2d(0, 1), glVertex3d(-w, Height, 0);
        glEnd();
        glBegin(mode);
        glNormal3d(1, 0, 0);
        glTexCoord2d(0, 0), glVertex3d(0, 0, -w);
        glTexCoord2d(1, 0), glVertex3d(0, 0, w);
        glTexCoord2d(1, 1), glVertex3d(0, Height, w);
        glTexCoord2d(0, 1), glVertex3d(0, Height, -w);
        glEnd();
        if (!wire) {
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_ALPHA_TEST);
            glEnable(GL_CULL_FACE);
        }
        if (selected && CurrentRenderPass != 1) {
            glLineWidth(3);
            glColor3d(1, 1, 0);
            DrawBoxEdges(-w, 0, -w, w, Height, w);
            glLineWidth(1);
        }
    }
    glPopMatrix();
    if (!wire) {
        glEnable(GL_LIGHTING);
        glDisable(GL_COLOR_MATERIAL);
    }
    glLoadName(0);
    ObjectInstanceClass::Draw(view, selected);
    view->LogGLErrors();
}

RoadTreeInstanceClass::RoadTreeInstanceClass(TObject* owner) : TreeInstanceClass(owner) {
    Placement = CurrentProject && CurrentProject->DrivesOnRight() ? 1 : 0;
    GroupCount = 1;
    GroupSpacing = 50.0;
}

RoadTreeInstanceClass::~RoadTreeInstanceClass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->RoadTreeInstances, this);
}

void RoadTreeInstanceClass::ApplyTransform() {
    glRotated(Rotate, 0, 1, 0);
    if (Placement == 1) glRotated(180, 0, 1, 0);
}

std::unique_ptr<DBObjectClass> RoadTreeInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                            ClassRef classRef) {
    auto base = TreeInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<RoadTreeInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a road tree");
    copy->Placement = Placement;
    copy->Offset = Offset;
    copy->Rotate = Rotate;
    return base;
}

bool RoadTreeInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                        ImportVariantClass& value) {
    if (name == "placement")
        Placement = value.AsInteger();
    else if (name == "offset")
        Offset = ImportDistance(value);
    else if (name == "rotate")
        Rotate = ImportDistance(value);
    else
        return TreeInstanceClass::ImportField(name, indices, value);
    return true;
}

std::string RoadTreeInstanceClass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    return DescribeAlongCurve(TextureBaseName());
}
