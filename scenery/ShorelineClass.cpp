/*
 * Draws the water inside a shoreline curve, flat at one height, with a drifting wave texture and,
 * where the view supports it, a mirror image of the scene. Draw3D leads to DrawWater, which first
 * has RenderReflection set up the mirrored camera and fill the reflection texture, then lays both
 * textures on the tessellated outline in DrawSurface. reflectionMatrix links these steps: it must
 * be set before ReadRegion, DrawMirroredScene and LoadReflectionTextureMatrix, which all read it.
 * heightAboveSeaLevel is shared by the vertices, the mirror plane and the drawing.
 */
#include "scenery/ShorelineClass.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/Visible.h"
#include "platform/GLSurface.h"
// The water takes its wave textures, wind and reflected passes from the current project.
#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/PixelBufferClass.h"
#include "scenery/ReflectionRegion.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/GLEntryPoints.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(ShorelineClass, PiecewiseHermiteCurveClass)
ZV_DEFINE_ABSTRACT_CLASS(ShorelineListClass, ObjectListClass)

// Kept out of the namespace below that the file uses whole: other files of a unity build have their own.
namespace shoreline_angles {
constexpr double Pi = 3.14159265358979323846;
} // namespace shoreline_angles

namespace shoreline {

// The texture list is 1-based, so a size of 1 means an empty category and gives null.
TextureClass* ProjectWaveTexture() {
    if (!CurrentProject) return nullptr;
    const TextureListType& waves = CurrentProject->TextureCategory(ProjectClass::WavesTextureCategory);
    return waves.Textures.size() > 1 ? waves.Textures[1] : nullptr;
}

// The surface with a reflection calls all three entry points, so a single missing one rules the
// reflection out.
bool MultitextureAvailable() {
    return zvgl::glActiveTextureARB && zvgl::glMultiTexCoord2fARB && zvgl::glMultiTexCoord3fARB;
}

void ActiveUnit(GLenum unit) {
    zvgl::glActiveTextureARB(unit);
}

} // namespace shoreline

using namespace shoreline;

ShorelineClass::ShorelineClass(TObject* owner) : PiecewiseHermiteCurveClass(owner) {
    if (CurrentProject) {
        waveTexture = ProjectWaveTexture();
        if (waveTexture && TextureMainView) waveTexture->MarkUsed(*TextureMainView);
    }
}

ShorelineClass::~ShorelineClass() = default;

// The cast moves the pointer to the IZvShoreline part of the object; through void* the compiler
// could no longer do so.
void* ShorelineClass::GetInterface(const TGUID& iid) {
    if (iid == IZvShoreline::IID) return static_cast<IZvShoreline*>(this);
    return PiecewiseHermiteCurveClass::GetInterface(iid);
}

void ShorelineClass::MarkVisible(TZvOpenGL*) {
    visible = true;
    LastVisibleFrame = FrameNumber;
}

// The centre is put at the water's height. Its x and z also serve DrawSurface as the origin of the
// wave texture.
void ShorelineClass::UpdateBounds() {
    PiecewiseHermiteCurveClass::UpdateBounds();
    Centre = boundingCentre;
    Centre.y = heightAboveSeaLevel;
    Centre.w = 1;
    Radius = boundingRadius;
}

// The display list and the reflection buffer are not handed over here: they belong to the source,
// which frees them itself.
std::unique_ptr<DBObjectClass> ShorelineClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                     ClassRef classRef) {
    auto copy = PiecewiseHermiteCurveClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<ShorelineClass>(copy.get())) {
        c->heightAboveSeaLevel = heightAboveSeaLevel;
        c->heightSet = heightSet;
        c->waveTexture = waveTexture;
        c->waveTextureSize = waveTextureSize;
        c->waveTextureStill = waveTextureStill;
        c->waterColour = waterColour;
    }
    return copy;
}

bool ShorelineClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                 ImportVariantClass& value) {
    if (name == "HeightAboveSeaLevel") {
        heightAboveSeaLevel = float(value.AsInteger());
        // From here on SetVertex puts points at this height instead of taking the height from the
        // first one.
        heightSet = true;
    } else if (ImportDisplayedIn(name, value)) {
    } else if (name == "waveTexture") {
        waveTextureIndex = value.AsInteger();
        waveTexturePlace = ImportPlace::Here();
        waveKeysRead_ = true;
    } else if (name == "waveTextureSize") {
        waveTextureSize = value.AsInteger();
        waveKeysRead_ = true;
    } else if (name == "waveTextureStill") {
        waveTextureStill = value.AsBoolean();
        waveKeysRead_ = true;
    } else if (name == "waveTextureColour") {
        waveKeysRead_ = true;
        // The file counts the colour components from 1 to 4, the array from 0 to 3; a missing
        // index is refused as well.
        if (indices.empty() || indices[0] < 1 || indices[0] > 4) throw ERangeError();
        // Beyond single range the component saturates rather than overflow the conversion.
        waterColour[size_t(indices[0] - 1)] =
            float(std::clamp(value.AsDouble(), double(-FLT_MAX), double(FLT_MAX)));
    } else if (name == "end") {
        // A file without wave keys. A new shoreline already holds a size, so a file that names none
        // counts as one without them.
        if (waveTextureSize == 0 || !waveKeysRead_) {
            // With no texture set, DrawWater takes the project's first wave texture when it next
            // draws.
            waveTexture = nullptr;
            waveTextureIndex = 1;
            waveTexturePlace = {};
            waveTextureSize = DefaultWaveTextureSize;
            waveTextureStill = false;
            waterColour = DefaultColour;
        }
    } else {
        return PiecewiseHermiteCurveClass::ImportField(name, indices, value);
    }
    return true;
}

// Keeps the water flat. The first point sets the height and later ones are moved to it: after a
// first point at 12, one given at 15 is stored at 12.
void ShorelineClass::SetVertex(int32_t i, const ZvPointType& point) {
    ZvPointType p = point;
    if (heightSet) {
        p.y = heightAboveSeaLevel;
    } else {
        heightAboveSeaLevel = p.y;
        heightSet = true;
    }
    PiecewiseHermiteCurveClass::SetVertex(i, p);
}

void ShorelineClass::SetClosed(bool flag) {
    PiecewiseHermiteCurveClass::SetClosed(flag);
    if (firstKnot) SetHeightAboveSeaLevel(firstKnot->position.y);
}

// heightSet and the new height must both be in place before the loop, because SetVertex then swaps
// the old y of each point for the new one. An unchanged height leaves the points and bounds alone.
void ShorelineClass::SetHeightAboveSeaLevel(float height) {
    heightSet = true;
    if (height == heightAboveSeaLevel) return;
    heightAboveSeaLevel = height;
    const int32_t n = VertexCount();
    for (int32_t i = 1; i <= n; ++i)
        SetVertex(i, GetVertex(i));
    UpdateBounds();
}

void ShorelineClass::GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                                  int32_t& clickList) {
    tag = knotIndex;
    owner = this;
    clickList = segment == 0 ? 66 : 7;
}

// The spacing and colour are set after the base's call so that they are the ones that stand.
void ShorelineClass::SetDefaultDrawStyle() {
    PiecewiseHermiteCurveClass::SetDefaultDrawStyle();
    SetDrawpointSpacing(10);
    colour = 0xFFFF00; // aqua
}

// A step of 1000 adds 0.002; WaveShift scales this offset by the wind.
void ShorelineClass::AnimateWaves(double dT) {
    waveOffset += dT / 500000;
}

void ShorelineClass::FreeGLResources(TZvOpenGL& view) {
    // The texture belongs to the buffer, which deletes it with itself.
    reflectionTexture = 0;
    // The list is another view's when this one did not make it.
    if (listContext == view.ContextId()) DeleteDisplayList(&view, displayList);
    if (!reflectionBuffer) return;
    // Deleting the buffer needs a current context. The view's is borrowed only when there is none,
    // and given back afterwards.
    const bool madeCurrent = !TGLSurface::Current() && view.MakeCurrent(true);
    reflectionBuffer.reset();
    if (madeCurrent) view.MakeCurrent(false);
}

// Returns the first pick name still free. The water uses one name when it draws its surface and
// the base continues from there. Stale bounds are renewed first because the wave texture is laid
// out from Centre.
int32_t ShorelineClass::Draw3D(TZvOpenGL& view, int32_t firstName) {
    if (!firstKnot) return firstName;
    if (boundsStale) UpdateBounds();
    int32_t name = firstName;
    DrawWater(view, name);
    return PiecewiseHermiteCurveClass::Draw3D(view, name);
}

// The shift is in texture tiles. Without wind the waves drift diagonally as if the wind had length
// 10, since 7.071 on both axes gives about 10; still water does not shift at all.
void ShorelineClass::WaveShift(double& u, double& v) const {
    u = v = 0;
    if (waveTextureStill) return;
    const ParticleSystemClass* weather = CurrentProject ? CurrentProject->weather.get() : nullptr;
    if (weather && weather->windOn) {
        u = waveOffset * weather->windX;
        v = waveOffset * weather->windZ;
    } else {
        u = -7.071 * waveOffset;
        v = 7.071 * waveOffset;
    }
}

void ShorelineClass::DrawWater(TZvOpenGL& view, int32_t& pickCounter) {
    // Water does not mirror itself.
    if (view.ReflectionPass) return;
    // Wire-frame mode shows the outline alone and returns before a pick name is used up.
    if (DisplaySwitches[_WireFrame]) {
        glDisable(GL_LIGHTING);
        glColor4f(0, 0, 1, 1);
        glBegin(GL_LINE_LOOP);
        for (const TDrawpoint& dp : drawpoints)
            glVertex3f(dp.point.x, dp.point.y, dp.point.z);
        glEnd();
        glColor4f(1, 1, 1, 1);
        glEnable(GL_LIGHTING);
        return;
    }
    if (drawpoints.empty()) return;
    pickNumber = pickCounter++;
    glLoadName(GLuint(pickNumber));
    // The buffer shares this context, so the mirrored pass runs first, leaving the water's state alone.
    bool withReflection = false;
    if (view.PBufferSupport && MultitextureAvailable()) {
        // RenderReflection sizes its buffer and its region from this value, so it has to be set
        // before the call.
        view.ReflectionSize = ReflectionBufferSize;
        withReflection = RenderReflection(view);
    }
    glPushMatrix();
    glDisable(GL_LIGHTING);
    // The water is blended over what is already drawn; without depth writes it does not hide
    // things drawn after it.
    glDepthMask(GL_FALSE);
    glColor4f(waterColour[0], waterColour[1], waterColour[2], waterColour[3]);
    // The outline may run either way round and the water may be seen from below, so both faces are
    // drawn.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    // The reflection goes on unit 0 and the waves on unit 1. Unit 1 stays active, so the wave
    // texture and the shift below land there; without a reflection they land on the unit already
    // in use.
    if (withReflection) {
        ActiveUnit(GL_TEXTURE0_ARB);
        glBindTexture(GL_TEXTURE_2D, reflectionTexture);
        ActiveUnit(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
    }
    if (!waveTexture) {
        waveTexture = ProjectWaveTexture();
        if (waveTexture) waveTexture->MarkUsed(view);
    }
    if (waveTexture) {
        waveTexture->UploadCompressed(view);
        glBindTexture(GL_TEXTURE_2D, waveTexture->GetGLName(view));
    } else {
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Only the active unit's texture matrix is changed. The one on unit 0 already holds the
    // projection of the reflection, loaded by RenderReflection.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    double u = 0, v = 0;
    WaveShift(u, v);
    glTranslated(u, v, 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(0, heightAboveSeaLevel, 0);
    DrawSurface(view, withReflection);
    glPopMatrix();
    // Unit 1 is reset first; switching back to unit 0 lets the shared lines below clear that one
    // too.
    if (withReflection) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glDisable(GL_TEXTURE_2D);
        ActiveUnit(GL_TEXTURE0_ARB);
    }
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glEnable(GL_LIGHTING);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    if (view.PBufferSupport) view.ApplyCamera();
    glLoadName(0);
}

// The points have y = 0 because DrawWater moves the whole surface up to the water's height. A
// height change therefore needs no new outline.
std::vector<ZvPointType> ShorelineClass::SurfaceOutline() const {
    std::vector<ZvPointType> outline;
    outline.reserve(drawpoints.size());
    for (const TDrawpoint& dp : drawpoints)
        outline.push_back(ZvPointType{dp.point.x, 0, dp.point.z, 1});
    // A closed curve ends where it began; the tessellator wants each corner once.
    if (outline.size() > 1 && outline.front().x == outline.back().x && outline.front().z == outline.back().z)
        outline.pop_back();
    return outline;
}

void ShorelineClass::DrawSurface(TZvOpenGL& view, bool withReflection) {
    // A zero tile would put every vertex at an infinite texture coordinate.
    if (waveTextureSize == 0) return;
    // Wave coordinates count tiles from the centre: with the origin at 100 and a tile of 20, x =
    // 150 gives 2.5.
    const double originX = Centre.x, originZ = Centre.z, size = waveTextureSize;
    const std::vector<ZvPointType> outline = SurfaceOutline();
    TTessellationSink sink;
    sink.begin = [](uint32_t primitive) { glBegin(primitive); };
    sink.end = [] { glEnd(); };
    // Without a reflection the surface is tessellated anew for each draw and no display list is
    // involved.
    if (!withReflection) {
        sink.vertex = [&](const double* p) {
            glTexCoord2d((p[0] - originX) / size, (p[2] - originZ) / size);
            glVertex3d(p[0], 0, p[2]);
        };
        TessellatePolygonTo(outline, sink);
        return;
    }
    sink.vertex = [&](const double* p) {
        // Unit 0 gets the plain position; its texture matrix turns that into a place on the
        // reflection image.
        zvgl::glMultiTexCoord3fARB(GL_TEXTURE0_ARB, float(p[0]), 0, float(p[2]));
        zvgl::glMultiTexCoord2fARB(GL_TEXTURE1_ARB, float((p[0] - originX) / size),
                                   float((p[2] - originZ) / size));
        glVertex3d(p[0], 0, p[2]);
    };
    if (!ListsServeView(listContext, view, [this] { displayList = 0; })) {
        TessellatePolygonTo(outline, sink);
        return;
    }
    // The sign of displayList holds its state: 0 is no list, negative a reserved name still to be
    // compiled, positive a finished list. The list freezes the outline, centre and tile size, so a
    // change to them needs the value made negative, or 0 for a fresh name.
    if (displayList == 0) displayList = -int32_t(MakeContextLists(1, listContext, view));
    if (displayList < 0) {
        glNewList(GLuint(-displayList), GL_COMPILE);
        TessellatePolygonTo(outline, sink);
        glEndList();
        displayList = -displayList;
    }
    glCallList(GLuint(displayList));
}

// Returns false when no buffer can be had, and the water is then drawn with waves only. On success
// unit 0 is left active with its texture matrix loaded and the matrix mode back at modelview.
bool ShorelineClass::RenderReflection(TZvOpenGL& view) {
    GLCameraClass& camera = *view.Camera();
    const double h = heightAboveSeaLevel;
    const ZvPointType eye = camera.Eye.AsZvPoint();
    const ZvPointType s = CartesianToSpherical(VectorSubtract(camera.ViewPoint.AsZvPoint(), eye));
    const double roll = (camera.FlyingRoll ? view.AppliedRoll : 0) + view.ExtraRoll;
    IdentityMatrix(reflectionMatrix);
    reflectionMatrix[3][0] = -eye.x;
    // Heights are taken from the water, not from sea level: an eye at 15 over water at 10 gives
    // -5.
    reflectionMatrix[3][1] = float(-(eye.y - h));
    reflectionMatrix[3][2] = -eye.z;
    TMatrix4 r;
    RotationMatrixY(r, s.x + shoreline_angles::Pi / 2);
    MultiplyMatrix(reflectionMatrix, r);
    RotationMatrixX(r, -s.y);
    MultiplyMatrix(reflectionMatrix, r);
    RotationMatrixZ(r, roll * DegToRad);
    MultiplyMatrix(reflectionMatrix, r);

    if (!reflectionBuffer) {
        reflectionBuffer =
            std::make_unique<TexturePixelBufferClass>(view.ReflectionSize, view.ReflectionSize, 32, 24, true);
        // Tried again next frame.
        if (!reflectionBuffer->valid) {
            reflectionBuffer.reset();
            return false;
        }
        // A new buffer brings a new texture, so the old name is dropped and the filters are set
        // again below.
        reflectionTexture = 0;
    }
    TGLSurface* surface = TGLSurface::Current();
    using GenerateMipmapFn = void (*)(GLenum);
    auto generateMipmap =
        surface ? reinterpret_cast<GenerateMipmapFn>(surface->GetProcAddress("glGenerateMipmap")) : nullptr;
    if (reflectionTexture == 0) {
        reflectionTexture = reflectionBuffer->TextureName();
        glBindTexture(GL_TEXTURE_2D, reflectionTexture);
        // A mipmap filter on a texture without its smaller levels would leave it incomplete, so
        // plain linear filtering is used when they cannot be generated.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        generateMipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // A reflection no water in view reads is not drawn; otherwise only the part it reads.
    const ReflectionRegion region = ReadRegion(view);
    if (!region.Empty()) {
        DrawMirroredScene(view, region);
        // Only the full-size image was drawn, so the smaller levels are made again from it.
        if (generateMipmap) {
            glBindTexture(GL_TEXTURE_2D, reflectionTexture);
            generateMipmap(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    ActiveUnit(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    LoadReflectionTextureMatrix(view);
    glMatrixMode(GL_MODELVIEW);
    return true;
}

void ShorelineClass::LoadReflectionTextureMatrix(const TZvOpenGL& view) const {
    // Where the mirrored camera saw a point of the water, on the reflection image.
    const GLCameraClass& camera = *view.Camera();
    glLoadIdentity();
    // These two calls take the projected range -1 to 1 to the texture range 0 to 1: -1 becomes 0,
    // 0 becomes 0.5 and 1 becomes 1. Depth is flattened away.
    glTranslated(0.5, 0.5, 0);
    glScaled(0.5, 0.5, 0);
    gluPerspective(camera.ViewAngle, double(view.Width()) / std::max(1, view.Height()),
                   camera.MinViewDistance, camera.MaxViewDistance);
    glMultMatrixf(&reflectionMatrix[0][0]);
    glScaled(1, -1, 1);
}

// Works out which part of the reflection image the visible water will sample. It falls back to the
// whole image when narrowing is off or the buffer did not get the size asked for.
ReflectionRegion ShorelineClass::ReadRegion(const TZvOpenGL& view) const {
    const int32_t size = view.ReflectionSize;
    const ReflectionRegion whole{0, 0, size, size};
    if (!narrowReflections || reflectionBuffer->actualWidth != size || reflectionBuffer->actualHeight != size)
        return whole;
    // The surface is drawn with the view's matrices as they stand now.
    double projection[16], modelView[16], clip[16], texture[16];
    GLint viewport[4] = {};
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            // OpenGL stores matrices by column, so entry 4 * c + r is row r of column c, and the
            // sum is projection times modelview.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += projection[4 * k + r] * modelView[4 * c + k];
            clip[4 * c + r] = sum;
        }
    // The texture matrix is built on OpenGL's own stack, then popped, and the active unit and
    // matrix mode are put back, so the caller sees no change.
    GLint unit = GL_TEXTURE0_ARB, mode = GL_MODELVIEW;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    ActiveUnit(GL_TEXTURE0_ARB);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    LoadReflectionTextureMatrix(view);
    glGetDoublev(GL_TEXTURE_MATRIX, texture);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    ActiveUnit(GLenum(unit));
    return SampledReflectionRegion(SurfaceOutline(), heightAboveSeaLevel, clip, texture, viewport[2],
                                   viewport[3], size);
}

void ShorelineClass::DrawMirroredScene(TZvOpenGL& view, const ReflectionRegion& region) {
    const double h = heightAboveSeaLevel;
    // Culling reads shared frustum matrices, which the mirrored pass replaces; these copies bring
    // the view's own back at the end.
    double savedProjection[16], savedModelView[16];
    for (int i = 0; i < 16; ++i)
        savedProjection[i] = FrustumProjectionMatrix[size_t(i)],
        savedModelView[i] = FrustumModelViewMatrix[size_t(i)];
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    reflectionBuffer->Activate();
    const bool narrowed = !region.Covers(view.ReflectionSize);
    if (narrowed) {
        // The attributes pushed above take the scissor away again.
        glScissor(region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0);
        glEnable(GL_SCISSOR_TEST);
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // glClear obeys the depth and colour masks, so both must be open before it.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view.ApplyLights();

    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&reflectionMatrix[0][0]);
    // With the scale below this turns a height y into h - y above the water: at h = 10 a point at
    // 13 ends up at 7, as far below the surface as it was above.
    glTranslated(0, h, 0);
    glScaled(1, -1, 1);
    glGetDoublev(GL_MODELVIEW_MATRIX, view.ReflectionMatrix.data());
    // Set before the camera is applied and the scene is drawn. It also makes DrawWater return at
    // once, so water does not start a further reflection.
    view.ReflectionPass = true;
    view.ApplyCamera();
    double projection[16], culling[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    // Culled with the part of the mirrored view that is drawn.
    if (narrowed) NarrowedProjection(projection, region, view.ReflectionSize, culling);
    SetFrustumMatrices(narrowed ? culling : projection, view.ReflectionMatrix.data());
    if (CurrentProject) CurrentProject->UpdateVisibility(view);
    CurrentRenderPass = 0;

    GLOneLightClass& sunLight = *view.Lights()->GetByIndex(GL_LIGHT1);
    const bool sunOn = sunLight.IsOn;
    const float sunY = sunLight.Position.y;
    // The sun light is put on the other side while the sky is drawn and returned before the rest
    // of the scene.
    if (sunOn) sunLight.Position.y = -sunY;
    view.ApplyLights();
    if (CurrentProject) CurrentProject->DrawSkySunAndMoon(GL_RENDER, view);
    sunLight.Position.y = sunY;
    view.ApplyLights();

    view.ApplyCamera();
    // Keeps what satisfies y - h >= 0: with h = 10 a point at 13 stays and one at 8 is cut, so
    // nothing under the water shows in the mirror.
    const double plane[4] = {0, 1, 0, -h};
    // OpenGL transforms the plane by the modelview matrix of this moment, so the mirrored camera
    // must be applied first.
    glClipPlane(GL_CLIP_PLANE0, plane);
    glEnable(GL_CLIP_PLANE0);
    // Mirroring turns the winding of the faces round, so culling would drop the wrong sides.
    glDisable(GL_CULL_FACE);
    const bool shadows = DisplaySwitches[_Shadows];
    DisplaySwitches[_Shadows] = false;
    // The frame's own state comes back whether the mirrored scene is drawn or throws.
    auto restore = [&] {
        DisplaySwitches[_Shadows] = shadows;
        view.ReflectionPass = false;
        glDisable(GL_CLIP_PLANE0);
        // The buffer is left before the matrices and attributes are popped, the reverse of the
        // order in which they were pushed and it was activated.
        reflectionBuffer->Deactivate();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        SetFrustumMatrices(savedProjection, savedModelView);
    };
    try {
        if (CurrentProject) CurrentProject->DrawReflectedScene(view, passValue);
    } catch (...) {
        restore();
        throw;
    }
    glEnable(GL_CULL_FACE);
    restore();
}

ShorelineListClass::ShorelineListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &ShorelineClass::Class;
}
