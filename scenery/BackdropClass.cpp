// Backdrops: panorama panels standing on the ground along a curve, their scrolling and drawing.
#include "scenery/BackdropClass.h"

#include <GL/gl.h>

#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
// The default texture, the performance switch and the map window's flag come from the project.
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(BackdropChunkClass, VisibleClass)
ZV_DEFINE_CLASS(BackdropClass, PiecewiseHermiteCurveClass)

namespace {

constexpr TColor Fuchsia = 0xFF00FF;
// Upper limit on curve length divided by step in BuildChunks, so it bounds the points of the whole
// backdrop, not those of one panel.
constexpr double MaxPanelPoints = 1e6;

// Moves a copy, so the stored ground points stay at ground level and lift and height are added
// only while drawing.
ZvPointType Raised(const ZvPointType& p, double dy) {
    return ZvPointType{p.x, float(p.y + dy), p.z, p.w};
}

} // namespace

// BackdropChunkClass

BackdropChunkClass::BackdropChunkClass(TObject* owner) : VisibleClass(owner) {}

// The values are copied from the backdrop when the panel is made. Later changes to the backdrop's
// fields reach its panels only when BuildChunks makes new ones. The texture is a plain pointer and
// is not owned here.
void BackdropChunkClass::Setup(TextureClass* texture_, bool moving_, double speed_, double textureWidth_,
                               double lift_, double height_) {
    texture = texture_;
    moving = moving_;
    speed = speed_;
    textureWidth = textureWidth_;
    lift = lift_;
    height = height_;
    // Kept as a sum because Draw raises every upper vertex by it; it must be set after lift and
    // height.
    top = lift + height;
}

// Distance is measured from the start of this panel, and Draw divides it by the texture width to
// get the horizontal texture coordinate.
void BackdropChunkClass::AddPoint(const ZvPointType& point, double distance) {
    ZvPointType p = point;
    p.y = float(TerrainHeightAtSearchingNeighbours(point.x, point.z));
    points.push_back(BackdropPointType{p, distance});
}

// Fits a box around the ground points, stretches it up by the panel's height and takes the sphere
// through its corner. The box starts inside out, so the first point replaces both limits. Index 0
// is the unused slot of the 1-based list.
void BackdropChunkClass::UpdateBounds() {
    ZvPointType lo{2147483648.0f, 2147483648.0f, 2147483648.0f, 1};
    ZvPointType hi{-2147483648.0f, -2147483648.0f, -2147483648.0f, 1};
    for (size_t i = 1; i < points.size(); ++i) {
        const ZvPointType& p = points[i].point;
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    }
    // Height goes in before centre and radius are taken, while lift moves the centre afterwards,
    // since it shifts the panel without making it larger. With ground at 0, height 20 and lift 5,
    // the centre's y is first 10 and then 15.
    hi.y = float(hi.y + height);
    Centre = ZvPointType{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2, 1};
    Radius = VectorDistance(Centre, hi);
    Centre.y = float(Centre.y + lift);
}

void BackdropChunkClass::MarkVisible(TZvOpenGL* view) {
    if (CurrentProject && CurrentProject->performance && view && view->Camera()) {
        const auto& eye = view->Camera()->Eye;
        const double dx = Centre.x - eye.x, dy = Centre.y - eye.y, dz = Centre.z - eye.z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Compares the angle in radians that half the panel's height fills at the eye: height 20
        // seen from 100 away gives atan(0.1), about 0.0997. The negated test also drops a panel
        // when the angle is not a number. Without a project, its performance switch, a view or a
        // camera, the panel is marked visible untested.
        if (!(std::atan(height / 2 / distance) > CurrentProject->performanceValue)) return;
    }
    IsVisible = true;
    LastVisibleFrame = FrameNumber;
}

void BackdropChunkClass::Draw(TZvOpenGL& view) {
    glLoadName(0);
    const int32_t n = PointCount();
    // The map shows only the upper edge as plain lines and returns before any texture state is
    // touched, putting lighting back first.
    if (MapWindowDrawing) {
        glDisable(GL_LIGHTING);
        glEnable(GL_COLOR_MATERIAL);
        glColor4f(0.7f, 0.7f, 0.7f, 0.5f);
        glBegin(GL_LINES);
        for (int32_t i = 1; i <= n; ++i) {
            const ZvPointType t = Raised(points[size_t(i)].point, top);
            glVertex3f(t.x, t.y, t.z);
        }
        glEnd();
        glDisable(GL_COLOR_MATERIAL);
        glEnable(GL_LIGHTING);
        view.LogGLErrors();
        return;
    }
    // A single point spans no panel.
    if (n < 2) return;
    // The band can be seen from both sides, so culling is off and back faces are lit with the
    // reversed normal. Both settings are put back at the end, with culling switched on whatever it
    // was before.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    // Texels with an alpha of 0.5 or less are discarded, so they write no depth and do not hide
    // what stands behind the panel.
    glAlphaFunc(GL_GREATER, 0.5f);
    glDisable(GL_CULL_FACE);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    if (texture) {
        // A GL name of 0 means the texture has not been loaded for this view yet, so it is
        // uploaded the first time it is needed.
        if (texture->GetGLName(view) == 0) texture->UploadTransparent(view);
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName(view));
    }
    // A mirrored scene reverses the winding of every face. Without the swap, two-sided lighting
    // would take the front for the back.
    if (view.ReflectionPass) glFrontFace(GL_CW);
    glBegin(DisplaySwitches[_WireFrame] ? GL_LINE_STRIP : GL_QUAD_STRIP);
    for (int32_t i = 1; i <= n; ++i) {
        const ZvPointType bottom = Raised(points[size_t(i)].point, lift);
        const ZvPointType upper = Raised(points[size_t(i)].point, top);
        // The first point has no predecessor and uses point 2 instead, which is why fewer than two
        // points return early. The argument order differs between the two cases so that both
        // normals point to the same side of the band.
        const ZvPointType normal =
            i == 1 ? TriangleNormal(Raised(points[2].point, lift), bottom, upper)
                   : TriangleNormal(upper, bottom, Raised(points[size_t(i - 1)].point, lift));
        // One texture width spans 0 to 1: with a width of 40, a point 10 from the panel's start
        // gets 0.25. The scroll offset is counted in texture widths too, so it can be added
        // directly.
        double u = points[size_t(i)].distance / textureWidth;
        if (moving) u += textureOffset;
        glNormal3f(normal.x, normal.y, normal.z);
        glTexCoord2f(float(u), 0);
        glVertex3f(bottom.x, bottom.y, bottom.z);
        glTexCoord2f(float(u), 1);
        glVertex3f(upper.x, upper.y, upper.z);
    }
    glEnd();
    if (view.ReflectionPass) glFrontFace(GL_CCW);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glEnable(GL_CULL_FACE);
    view.LogGLErrors();
}

// Each panel scrolls its own offset by the distance moved divided by the texture width. With speed
// 36, width 40 and dT 100, the step is 0.025; from 0 the offset falls to -0.025 and is wrapped to
// 0.975. Newly built panels start again at 0.
void BackdropChunkClass::AnimateTexture(bool animating, double dT) {
    if (!animating || !moving) return;
    textureOffset -= speed / 3600 / textureWidth * dT;
    // Kept within one repeat either way: a single-precision coordinate loses its fraction as it grows.
    textureOffset = std::isfinite(textureOffset) ? textureOffset - std::floor(textureOffset) : 0;
}

// BackdropClass

BackdropClass::BackdropClass(TObject* owner) : PiecewiseHermiteCurveClass(owner) {
    SetDefaultDrawStyle();
    if (CurrentProject) {
        sourceTexture =
            CurrentProject->DefaultSceneryTexture(ProjectClass::BackdropTextureCategory, "Backdrop001.bmp");
        drawingTexture = sourceTexture;
    }
    DisplayedIn.fill(true);
}

BackdropClass::~BackdropClass() = default;

// Also drops every built panel, leaving only the empty slot 0, so nothing is drawn until
// BuildChunks has run again.
void BackdropClass::SetDefaultDrawStyle() {
    PiecewiseHermiteCurveClass::SetDefaultDrawStyle();
    colour = Fuchsia;
    spacing = 1.0f;
    panels.resize(1);
}

void BackdropClass::GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                                 int32_t& clickList) {
    tag = knotIndex;
    owner = this;
    clickList = segment == 0 ? 65 : 6;
}

// The panel lives on the heap, so the returned reference stays valid while the list grows, but not
// after the list is cut back.
BackdropChunkClass& BackdropClass::NewPanel(double textureWidth) {
    panels.push_back(std::make_unique<BackdropChunkClass>(this));
    BackdropChunkClass& panel = *panels.back();
    panel.Setup(drawingTexture, textureMovement, textureSpeed, textureWidth, lift, height);
    return panel;
}

// Walks the curve in equal steps and starts a new panel each time one texture width is used up.
// The choice of texture below happens only while drawingTexture is null; a texture set earlier is
// kept.
void BackdropClass::BuildChunks() {
    if (!drawingTexture) {
        if (textureMovement && sourceTexture && CurrentProject) {
            TBitmap bitmap;
            sourceTexture->CopyToBitmap(bitmap);
            drawingTexture =
                CurrentProject->KeepSceneryTexture(TextureClass::CreateFromBitmap(CurrentProject, bitmap));
        } else {
            drawingTexture = sourceTexture;
        }
    }
    // Old panels go before the checks below, so a backdrop that cannot be built ends up with none
    // instead of outdated ones.
    panels.resize(1);
    // The width follows from the picture's proportions: 1024 by 256 pixels at height 20 gives 80.
    // The cast avoids an integer division, which would turn a portrait picture's ratio into 0.
    const double w = drawingTexture && drawingTexture->imageHeight != 0
                         ? double(drawingTexture->imageWidth) / drawingTexture->imageHeight * height
                         : 0;
    const double length = Length3D();
    // A width from a height at or below 0 would never end the walk below.
    if (!(w > 0) || !std::isfinite(w) || !std::isfinite(length)) return;
    // At least about ten steps per panel, and never longer than 1, so the band follows the ground:
    // width 5 gives steps of 0.5, width 80 steps of 1.
    const double s = std::min(w / 10, 1.0);
    // A tiny positive height gives a step so small that the points would fill the memory.
    if (length / s > MaxPanelPoints) return;
    // c runs along the whole curve, while d restarts with each panel.
    double d = 0, c = 0;
    BackdropChunkClass* panel = &NewPanel(w);
    while (length >= c) {
        const ZvPointType p = PointAtDistance3D(c);
        panel->AddPoint(p, d);
        d += s;
        // With width 5 and step 0.5, the point at d = 5 is the panel's last. The same point opens
        // the next panel at distance 0, so no gap shows between them, and d goes on at 0.5. If the
        // curve ends there, the last panel holds a single point and Draw skips it.
        if (d > w) {
            if (!repeat) break;
            panel = &NewPanel(w);
            panel->AddPoint(p, 0);
            d = s;
        }
        c += s;
    }
    for (size_t i = 1; i < panels.size(); ++i)
        panels[i]->UpdateBounds();
}

// ImportDisplayedIn does its work inside the condition, so its branch is empty. Names not known
// here go to the base class, whose result tells whether the field was used.
bool BackdropClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                ImportVariantClass& value) {
    if (name == "TextureIndex") {
        textureIndex = value.AsInteger();
        texturePlace = ImportPlace::Here();
    } else if (name == "Height") {
        height = ImportDistance(value);
    } else if (name == "Lift") {
        lift = ImportDistance(value);
    } else if (name == "repeatIt") {
        repeat = value.AsBoolean();
    } else if (ImportDisplayedIn(name, value)) {
    } else if (name == "textureMovement") {
        textureMovement = value.AsBoolean();
    } else if (name == "textureSpeed") {
        textureSpeed = ImportDistance(value);
    } else {
        return PiecewiseHermiteCurveClass::ImportField(name, indices, value);
    }
    return true;
}

// Textures are shared with the original by pointer. The panels are not copied here, since each
// belongs to one backdrop; BuildChunks makes them from the copied settings.
std::unique_ptr<DBObjectClass> BackdropClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                    ClassRef classRef) {
    auto copy = PiecewiseHermiteCurveClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* backdrop = ZvAs<BackdropClass>(copy.get())) {
        backdrop->drawingTexture = drawingTexture;
        backdrop->height = height;
        backdrop->lift = lift;
        backdrop->repeat = repeat;
        backdrop->textureMovement = textureMovement;
        backdrop->textureSpeed = textureSpeed;
        backdrop->sourceTexture = sourceTexture;
        backdrop->textureIndex = textureIndex;
    }
    return copy;
}
