/*
 * Draws a flag on its pole, either as a strip of Columns point pairs with a sine ripple or as a
 * simulated sheet from ClothFlagClass, and also gives the flag its bounds, plan symbol, copy and
 * import. DrawFlag pulls the rest along: it compares the weather's wind and the flag height with
 * the values of its last draw and, when they differ, sets the wave parameters, then the outline,
 * then the wave. Other methods ask for that work by setting rebuild, or by setting cachedWindSpeed
 * to -1. The point, normal and texture arrays are used from index 1.
 */
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "project/TextureCategories.h"
#include "scenery/ClothFlagClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/SceneryObjects.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(FlagInstanceClass, ObjectInstanceClass)

namespace flaginstance {

constexpr double Pi = 3.14159265358979323846;
// The wind speed (km/h) a flag waves in while the weather has no wind.
constexpr int32_t CalmWind = 10;

struct WindState {
    bool on = false;
    uint8_t direction = 0;
    int32_t speed = 0;
};

// Copies the wind values out, so that callers need no null checks: without a project or its
// weather the defaults of WindState stand, which mean no wind.
WindState CurrentWind() {
    const ParticleSystemClass* weather = CurrentProject ? CurrentProject->weather.get() : nullptr;
    if (!weather) return {};
    return {weather->windOn, weather->windDirection, weather->windSpeed};
}

// A flag first seen in a view would otherwise wait a frame for the upload pass: it takes its picture
// there now, as that pass would give it (the flag category's upload, the filters of flat pictures).
uint32_t FlagTextureName(TextureClass* texture, TZvOpenGL& view) {
    if (!texture) return 0;
    texture->MarkUsed(view);
    if (!texture->IsUploadedTo(view)) {
        // With no project open, the category's general settings give the upload mode instead of
        // the project's own.
        const int32_t mode =
            CurrentProject ? CurrentProject->TextureCategory(ProjectClass::FlagTextureCategory).UploadMode
                           : texture_categories::Info(ProjectClass::FlagTextureCategory).uploadMode;
        // The filters belong to the view and serve other textures too, so they are put back after
        // the upload.
        const MagFilterType mag = view.MagFilter;
        const MinFilterType min = view.MinFilter;
        view.MagFilter = SignMagFilter;
        view.MinFilter = SignMinFilter;
        texture->UploadWithMode(view, mode);
        view.MagFilter = mag;
        view.MinFilter = min;
    }
    return texture->GetGLName(view);
}

} // namespace flaginstance

using namespace flaginstance;

FlagInstanceClass::FlagInstanceClass(TObject* owner) : ObjectInstanceClass(owner) {}

// The project's list must not keep a pointer to a destroyed flag. The test covers a flag destroyed
// when no project is current.
FlagInstanceClass::~FlagInstanceClass() {
    if (CurrentProject) ProjectClass::RemoveFromArray(CurrentProject->FlagInstances, this);
}

// The finite tests turn away infinity; a NaN already fails the comparison with 0. A flag without a
// texture gets width 0 from SetFlagHeight and so counts as having no flag, only a pole.
bool FlagInstanceClass::HasFlag() const {
    return flagHeight > 0 && std::isfinite(flagHeight) && flagWidth > 0 && std::isfinite(flagWidth);
}

// The width follows the proportions of the picture: 300 x 200 pixels at height 2 give width 3. The
// cast keeps the division from being done in integers, and a picture without height gives width 0.
void FlagInstanceClass::SetFlagHeight(double h) {
    flagHeight = h;
    flagWidth =
        Texture && Texture->imageHeight > 0 ? double(Texture->imageWidth) / Texture->imageHeight * h : 0;
}

// The sphere stands on the foot of the pole, its centre one radius above it. A pole of 6 with a
// flag 2 wide at scale 1 gives radius 4, reaching from the foot to 8. Dy is not scaled, just as in
// DrawFlag.
void FlagInstanceClass::UpdateBounds() {
    Radius = (poleHeight + flagWidth) * Scale / 2;
    Centre = Position;
    Centre.y = float(Position.y + Dy + Radius);
}

std::unique_ptr<DBObjectClass> FlagInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto base = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<FlagInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not a flag");
    // Going through SetFlagHeight derives the width from the copy's own Texture instead of copying
    // it.
    copy->SetFlagHeight(flagHeight);
    copy->poleHeight = poleHeight;
    copy->poleType = poleType;
    copy->cloth = cloth;
    // Both flags are marked, so the next DrawFlag of each lays out its outline and wave anew.
    for (FlagInstanceClass* flag : {copy, this}) {
        flag->cachedWindSpeed = -1;
        flag->rebuild = true;
    }
    return base;
}

bool FlagInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "flagHeight")
        flagHeight = ImportDistance(value);
    else if (name == "poleHeight")
        poleHeight = ImportDistance(value);
    else if (name == "poleType")
        poleType = value.AsInteger();
    else if (name == "cloth")
        cloth = value.AsBoolean();
    else if (name == "end") {
        // The fields are complete here; whatever was laid out from earlier values is stale, and -1
        // matches no real wind speed.
        rebuild = true;
        cachedWindSpeed = -1;
    } else
        return ObjectInstanceClass::ImportField(name, indices, value);
    return true;
}

std::string FlagInstanceClass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    return DescribeAtPlanPosition(Texture ? FileNameWithoutExtension(Texture->fileName) : std::string());
}

void FlagInstanceClass::DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) {
    if (!paintBox) return;
    // The plan's y runs against the world's z, so it is measured back from TerrainPlanDepth.
    const double x = Position.x, y = TerrainPlanDepth - Position.z;
    TCanvas& canvas = paintBox->GetCanvas();
    canvas.Pen.Color = clGreen;
    canvas.Brush.Color = selected ? clRed : clGreen;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    const TPoint2D a{x - 1, y - 1}, b{x + 1, y + 1};
    paintBox->Ellipse(a, b);
    const TPoint pa = paintBox->PointToPixel(a), pb = paintBox->PointToPixel(b);
    // Pixel and plan axes may run in opposite directions, so the corners are sorted to keep left
    // below right and top below bottom. A clickList of 0 stands for the default list.
    const TRect rect{std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::max(pa.x, pb.x), std::max(pa.y, pb.y)};
    paintBox->AddClickRegion(clickList == 0 ? DefaultClickList : clickList,
                             std::make_unique<ClickRectClass>(rect, SelectNumber, 0));
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
}

// The sine and cosine are kept beside the angle because BuildOutline needs them for each column. A
// positive tilt makes the free end hang lower than the pole side.
void FlagInstanceClass::SetTilt(double degrees) {
    tilt = degrees;
    tiltSin = std::sin(degrees * Pi / 180);
    tiltCos = std::cos(degrees * Pi / 180);
}

// Stronger wind lifts the flag and makes its ripples quicker, more numerous and flatter. At w = 10
// a flag 3 wide and 2 high gets tilt 20, speed 0.133, about 1.47 waves and amplitude 0.2. From 15
// on it flies level, and the amplitude never falls below a hundredth of the height. The 64-bit
// product keeps a huge w from overflowing.
void FlagInstanceClass::SetWaveParameters(int32_t w) {
    SetTilt(double(60 - std::min<int64_t>(4 * int64_t(w), 60)));
    waveSpeed = std::min(0.95, w / 120.0) + 0.05;
    waveCount = std::min(2.0, w / 15.0) + 0.8;
    // A flag with no height has no proportions to wave by.
    amplitude = flagHeight > 0 ? std::max(flagHeight / 100, flagWidth / flagHeight * 0.2 - w / 100.0) : 0;
}

// Sets x and y only and carries z over, since z belongs to AnimateWave. With width 3 and tilt 20
// the last column lands at x 2.82 and 1.03 lower than at the pole. SetTilt must have run for the
// wanted angle.
void FlagInstanceClass::BuildOutline() {
    for (int32_t i = 1; i <= Columns; ++i) {
        const double d = double(i) / Columns * flagWidth;
        top[size_t(i)] =
            ZvPointType{float(d * tiltCos), float(flagHeight - d * tiltSin), top[size_t(i)].z, 1};
        bottom[size_t(i)] = ZvPointType{float(d * tiltCos), float(-d * tiltSin), bottom[size_t(i)].z, 1};
    }
}

// Moves the ripple on by dT; a dT of 0 recomputes it in place, which DrawFlag uses after a change.
// A cloth flag returns before rebuild is looked at, so the flag stays set until cloth is switched
// off.
void FlagInstanceClass::AnimateWave(double dT) {
    if (cloth) return;
    if (rebuild) {
        BuildOutline();
        for (int32_t i = 1; i <= Columns; ++i) {
            topTexture[size_t(i)] = {double(i) / Columns, 1};
            bottomTexture[size_t(i)] = {double(i) / Columns, 0};
        }
        rebuild = false;
    }
    // As phase falls, the same angle is met at a larger d, so the ripple runs from the pole to the
    // free end.
    phase -= dT / 100 * waveSpeed;
    // Without a width there is no wave to lay along the flag.
    if (!HasFlag()) return;
    for (int32_t i = 1; i <= Columns; ++i) {
        const double d = double(i) / Columns * flagWidth;
        // The angle is in degrees: across the whole width it passes through waveCount full turns.
        // The top edge takes the sine and the bottom the cosine, a quarter turn apart, which
        // twists the flag instead of bending both edges alike.
        const double u = (phase + d) / flagWidth * waveCount * 360;
        top[size_t(i)].z = float(FastSinDeg(u) * amplitude);
        bottom[size_t(i)].z = float(FastCosDeg(u) * amplitude);
    }
    // Both offsets are read before the loop, because its first pass sets column 1 to 0. Taking
    // them off holds the pole side still while the rest swings.
    const float topAtPole = top[1].z, bottomAtPole = bottom[1].z;
    for (int32_t i = 1; i <= Columns; ++i) {
        top[size_t(i)].z -= topAtPole;
        bottom[size_t(i)].z -= bottomAtPole;
    }
    // The normals need the final z values, so this follows the shift. Both triangles are wound the
    // same way, so top and bottom normals face the same side. The last column has no neighbour to
    // its right and copies the one before.
    for (size_t j = 1; j < size_t(Columns); ++j) {
        topNormals[j] = TriangleNormal(top[j], top[j + 1], bottom[j + 1]);
        bottomNormals[j] = TriangleNormal(bottom[j + 1], bottom[j], top[j]);
    }
    topNormals[Columns] = topNormals[Columns - 1];
    bottomNormals[Columns] = bottomNormals[Columns - 1];
}

// Compares with what the last DrawFlag used. The height is included because both the outline and
// the amplitude depend on it.
bool FlagInstanceClass::WindSettingsChanged() const {
    const WindState wind = CurrentWind();
    return wind.on != cachedWindOn || wind.direction != cachedWindDirection ||
           double(wind.speed) != cachedWindSpeed || flagHeight != cachedFlagHeight;
}

// Turns eighths of a circle into degrees about the y axis: 0 gives 90, 2 gives 0 and 3 gives 315.
// Starting from 450 keeps the difference positive up to direction 7, which gives 135.
double FlagInstanceClass::WindRotation(bool windOn, int32_t direction) {
    if (!windOn) return 45;
    if (direction < 0 || direction > 7) return 0;
    return double((450 - 45 * direction) % 360);
}

void FlagInstanceClass::DrawFlag(TZvOpenGL* view, bool highlighted, bool animate) {
    ZV_ASSERT(view, "DrawFlag without a view");
    if (!DisplaySwitches[_Models] || !IsDisplayedIn(CurrentViewSet)) return;
    CheckSelectNumber();
    if (rebuild) AnimateWave(0);
    glLoadName(GLuint(SelectNumber));
    // The flag is a single sheet seen from both sides, so neither side may be culled and both must
    // be lit.
    glDisable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    glPushMatrix();
    glTranslated(Position.x, Position.y + Dy, Position.z);
    if (WindSettingsChanged()) {
        const WindState wind = CurrentWind();
        // The order matters: the parameters set the tilt that the outline uses, and the amplitude
        // and wave count that the wave uses. The cache is filled last, so the next draw skips
        // this.
        SetWaveParameters(wind.on ? wind.speed : CalmWind);
        BuildOutline();
        AnimateWave(0);
        cachedWindOn = wind.on;
        cachedWindDirection = wind.direction;
        cachedWindSpeed = wind.speed;
        cachedFlagHeight = flagHeight;
    }
    const WindState wind = CurrentWind();
    const double turn = WindRotation(wind.on, wind.direction);
    if (turn != 0) glRotated(turn, 0, 1, 0);
    glScaled(Scale, Scale, Scale);
    // A mirrored picture reverses the winding of every triangle; without the swap, two-sided
    // lighting would take front for back. It is set back after the flag.
    if (view->ReflectionPass) glFrontFace(GL_CW);

    if (poleType == 1) {
        // Unlit, the line takes the current colour: white, as the flag's material, not what was
        // drawn before it.
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glColor3f(1, 1, 1);
        glBegin(GL_LINES);
        glVertex3d(0, poleHeight, 0);
        glVertex3d(0, 0, 0);
        glEnd();
        glEnable(GL_LIGHTING);
    } else if (poleType == 2) {
        glBegin(GL_TRIANGLE_STRIP);
        // Seven steps close a six-sided tube, the last falling on the first. It narrows from 0.05
        // at the foot to 0.02 at the head.
        for (int k = 0; k <= 6; ++k) {
            const double a = k / 6.0 * 2 * Pi;
            ZvPointType normal{0, 0, 1, 0}, foot{0, 0, 0.05f, 1}, head{0, float(poleHeight), 0.02f, 1};
            for (ZvPointType* p : {&normal, &foot, &head})
                RotateGLPointXZ(*p, a);
            glNormal3f(normal.x, normal.y, normal.z);
            glVertex3f(foot.x, foot.y, foot.z);
            glVertex3f(head.x, head.y, head.z);
        }
        glEnd();
        glPushMatrix();
        glTranslated(0, poleHeight + 0.025, 0);
        DrawSmallSphere(0.05);
        glPopMatrix();
    }

    // Name 0 would show whatever was last put there: a flag with no picture is drawn plain.
    if (const uint32_t name = FlagTextureName(Texture, *view)) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    // Texels with alpha of one half or less are dropped, so cut-out parts of the picture show what
    // is behind.
    glAlphaFunc(GL_GREATER, 0.5f);
    glEnable(GL_ALPHA_TEST);
    glPushMatrix();
    if (HasFlag() && cloth) {
        if (!clothFlag) clothFlag = std::make_unique<ClothFlagClass>(Texture, flagHeight);
        // The cloth is placed from its middle, half a height below the pole's top. The strip below
        // has its lower edge at y 0 by the pole and so goes down by the full height.
        glTranslated(0, poleHeight - flagHeight / 2, 0);
        clothFlag->Draw(*view, animate);
    } else if (HasFlag()) {
        glTranslated(0, poleHeight - flagHeight, 0);
        glBegin(DisplaySwitches[_WireFrame] ? GL_LINE_STRIP : GL_TRIANGLE_STRIP);
        for (size_t i = 1; i <= size_t(Columns); ++i) {
            glNormal3f(bottomNormals[i].x, bottomNormals[i].y, bottomNormals[i].z);
            glTexCoord2dv(bottomTexture[i].data());
            glVertex3f(bottom[i].x, bottom[i].y, bottom[i].z);
            glNormal3f(topNormals[i].x, topNormals[i].y, topNormals[i].z);
            glTexCoord2dv(topTexture[i].data());
            glVertex3f(top[i].x, top[i].y, top[i].z);
        }
        glEnd();
    }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glPopMatrix();
    if (view->ReflectionPass) glFrontFace(GL_CCW);

    if (highlighted && CurrentRenderPass != 1) {
        glDisable(GL_LIGHTING);
        glLineWidth(3);
        glColor3f(1, 1, 0);
        // The box is drawn in the flag's turned and scaled frame, from the foot to the pole's top
        // and as deep as the ripple swings.
        const double W = flagWidth, H = poleHeight, A = amplitude;
        for (double y : {H, 0.0}) {
            glBegin(GL_LINE_LOOP);
            glVertex3d(W, y, A), glVertex3d(0, y, A), glVertex3d(0, y, -A), glVertex3d(W, y, -A);
            glEnd();
        }
        glBegin(GL_LINES);
        for (double x : {0.0, W})
            for (double z : {-A, A})
                glVertex3d(x, 0, z), glVertex3d(x, H, z);
        glEnd();
        glLineWidth(1);
        glEnable(GL_LIGHTING);
    }
    // The base class draws after the matrix, culling, lighting model and select name are back as
    // other objects expect them.
    glPopMatrix();
    glEnable(GL_CULL_FACE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glLoadName(0);
    ObjectInstanceClass::Draw(view, highlighted);
}
