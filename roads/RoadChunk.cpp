/*
 * Draws one chunk of road, made of lane quads, decals and tessellated polygons, through
 * fixed-function OpenGL, caching the result in a display list where the pass allows. A draw either
 * replays the list or puts the quads in strip order, then issues quads, decals and polygons in
 * that order, sharing one record of GL state. Quads that meet a displayed obstruction are cut, and
 * the covered edges are handed to the obstruction. The geometry lists count from 1: slot 0 is a
 * placeholder that must exist, because sizes are taken as size() - 1. Bounds, texture scrolling
 * and the two totals read the same lists.
 */
#include "roads/RoadChunk.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/GLSurface.h"
#include "roads/RoadClass.h"
#include "traffic/RoadObstructionClass.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(RoadChunkClass, VisibleClass)

namespace {

constexpr uint32_t White = 0xFFFFFF;

// Passes 0, 1 and 6 draw with textures. In the others textured quads go out as plain white
// geometry, and alpha-tested ones are left out.
bool TexturePass() {
    return CurrentRenderPass == 0 || CurrentRenderPass == 1 || CurrentRenderPass == 6;
}

void MaterialFromColour(uint32_t colour) {
    const ZvPointType c = ColourToGLPoint(colour);
    const float rgba[4] = {c.x, c.y, c.z, 1.0f};
    SetMaterialColour(rgba);
}

void Vertex(const ZvPointType& p) {
    glVertex3f(p.x, p.y, p.z);
}

void Normal(const ZvPointType& n) {
    glNormal3f(n.x, n.y, n.z);
}

// What the tessellator's vertex callback needs of the polygon being drawn.
struct PolygonTexturing {
    double scale = 0;
    ZvPointType origin;
    bool forward = false;
};
// The tessellator callback receives coordinates alone, so the rest reaches it through this global.
// It must be set before each TessellatePolygon call, and only one polygon can be in progress at a
// time.
PolygonTexturing CurrentPolygon;

void TexturedPolygonVertex(const double* xyz) {
    const PolygonTexturing& p = CurrentPolygon;
    // A scale of zero means no texture coordinates, which also keeps the divisions below defined.
    // Otherwise s is the drop below the origin and t the horizontal distance from it, both in
    // units of scale. With scale 4, origin (0, 10, 0) and vertex (3, 8, 4), d is 5, s is 0.5 and t
    // is 1.25, or -1.25 when forward is false.
    if (p.scale != 0) {
        const double dx = xyz[0] - p.origin.x, dz = xyz[2] - p.origin.z;
        const double d = std::sqrt(dx * dx + dz * dz);
        const double s = (p.origin.y - xyz[1]) / p.scale;
        const double t = d / p.scale;
        glTexCoord2f(float(s), float(p.forward ? t : -t));
    }
    glVertex3d(xyz[0], xyz[1], xyz[2]);
}

double StationDistance(const RoadClass& road, int32_t index) {
    return road.models[size_t(index)].distance;
}

} // namespace

// The GL state the chunk changes, tracked so that it calls GL only when a value changes.
struct RoadChunkClass::DrawState {
    TZvOpenGL* view = nullptr;
    // Starts at 0 so that the first textured quad binds its texture. The value carries over from
    // the quads to the decals.
    uint32_t boundTexture = 0;
    bool texturing = false;
    bool alphaTest = false;
    bool textureTranslated = false;
    uint32_t colour = White;
    bool wireFrame = false;
};

RoadChunkClass::RoadChunkClass(TObject* owner) : VisibleClass(owner) {}

RoadChunkClass::~RoadChunkClass() {
    // The sign of displayList marks its state: positive is a compiled list, negative a reserved
    // name whose contents are stale, zero no list at all. A stale name still has to be freed,
    // hence the absolute value.
    if (displayList == 0) return;
    DeleteMainViewLists(GLuint(std::abs(displayList)), 1, listContext);
}

void RoadChunkClass::MarkVisible(TZvOpenGL*) {
    visible = true;
    LastVisibleFrame = FrameNumber;
}

// Takes the box around quads and polygons and turns it into a sphere: the centre is the middle of
// the box and the radius reaches its high corner. A box from (0, 0, 0) to (6, 0, 8) gives centre
// (3, 0, 4) and radius 5. Decals add nothing to the bounds. Call it again after the geometry
// changes.
void RoadChunkClass::UpdateBoundsFromGeometry() {
    ZvPointType lo{2147483648.0f, 2147483648.0f, 2147483648.0f, 0};
    ZvPointType hi{-2147483648.0f, -2147483648.0f, -2147483648.0f, 0};
    auto take = [&](const ZvPointType& p) {
        lo.x = std::min(lo.x, p.x);
        lo.y = std::min(lo.y, p.y);
        lo.z = std::min(lo.z, p.z);
        hi.x = std::max(hi.x, p.x);
        hi.y = std::max(hi.y, p.y);
        hi.z = std::max(hi.z, p.z);
    };
    for (size_t i = 1; i < quads.size(); ++i)
        for (const ZvPointType* p :
             {&quads[i].corner1, &quads[i].corner2, &quads[i].corner3, &quads[i].corner4})
            take(*p);
    for (size_t i = 1; i < polygons.size(); ++i)
        for (const ZvPointType& p : polygons[i].points)
            take(p);
    // The limits start crossed and the first point uncrosses them, so they are still crossed here
    // only when no point was taken.
    if (lo.x > hi.x) {
        // Nothing to draw: a radius that every frustum plane culls, as a ground cell without triangles.
        Centre = ZvPointType{0, 0, 0, 1};
        Radius = -2147483647.0;
        return;
    }
    Centre =
        ZvPointType{lo.x + (hi.x - lo.x) * 0.5f, lo.y + (hi.y - lo.y) * 0.5f, lo.z + (hi.z - lo.z) * 0.5f, 1};
    Radius = VectorDistance(Centre, hi);
}

// Keeps the name for reuse and only marks the contents stale: 7 becomes -7, and the next draw that
// may use a list compiles into 7 again. Repeated calls change nothing, and 0 stays 0.
void RoadChunkClass::InvalidateDisplayList() {
    displayList = -std::abs(displayList);
}

// The list holds what pass 0 draws in render mode. Selection leaves the decals out and other
// passes treat textures differently, so neither can share it. A moving texture would be frozen at
// the offset it had when the list was compiled.
bool RoadChunkClass::MayUseDisplayList(const TZvOpenGL& view, int32_t mode) const {
    // The water's mirrored pass draws into a buffer of the same context: the list serves it too.
    return mode == GL_RENDER && !view.Offscreen && CurrentRenderPass == 0 && !hasMovingTextures;
}

void RoadChunkClass::Draw(TZvOpenGL& view, int32_t mode) {
    // Set outside the list, so the cached commands do not contain the pick name. Both exits put it
    // back to 0.
    glLoadName(GLuint(pickName));
    // The callback can set displayList to 0, so the field must not be tested before this call.
    const bool useList =
        MayUseDisplayList(view, mode) && ListsServeView(listContext, view, [this] { displayList = 0; });
    // The mirror turns the quads' winding; the list holds none of it, and turns the polygons' back.
    if (view.ReflectionPass) glFrontFace(GL_CW);
    if (displayList > 0 && useList) {
        glCallList(GLuint(displayList));
        glLoadName(0);
        return;
    }
    DrawState state;
    state.view = &view;
    state.wireFrame = DisplaySwitches[_WireFrame];
    bool compiling = false;
    if (useList) {
        // A stale name is made positive and filled again, as glNewList replaces the old contents;
        // a new name is requested only when there is none. From here on displayList counts as
        // valid, so the code down to glEndList must not return early.
        if (displayList < 0) displayList = -displayList;
        if (displayList == 0) displayList = int32_t(MakeContextLists(1, listContext, view));
        glNewList(GLuint(displayList), GL_COMPILE);
        compiling = true;
    }
    if (TexturePass()) glAlphaFunc(GL_GREATER, 0.4f);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    state.colour = White;
    // Has to come before the quads are drawn, since strips form only from neighbours in the list.
    // The new order stays in the chunk, so later draws find little to move.
    ReorderQuads();
    DrawQuadList(view, quads, false, state);
    if (mode == GL_RENDER) DrawQuadList(view, decals, true, state);
    // The polygons are wound for the normal front face, so this undoes the mirror's setting before
    // they are drawn. Being compiled into the list, it also restores the state after a replay.
    glFrontFace(GL_CCW);
    if (!DisplaySwitches[_WireFrame]) DrawPolygons(view, state);
    if (compiling) {
        glEndList();
        // GL_COMPILE records without drawing, so the list must be called for the chunk to appear
        // in this frame.
        glCallList(GLuint(displayList));
    }
    glLoadName(0);
}

// Moves the quad that continues quad i, its corners 1 and 2 matching corners 4 and 3 of i, to
// place i + 1. For A, X, B where B continues A, i = 1 finds j = 3 and the result is A, B, X. The
// quads passed over keep their order. A search can run to the end of the list, so the cost grows
// with the square of the count.
void RoadChunkClass::ReorderQuads() {
    const size_t count = quads.size() - 1;
    for (size_t i = 1; i < count; ++i) {
        size_t j = i + 1;
        while (j <= count && !(SameGLPoint(quads[j].corner1, quads[i].corner4) &&
                               SameGLPoint(quads[j].corner2, quads[i].corner3)))
            ++j;
        if (j > count || j == i + 1) continue;
        // Copied first because the shift below overwrites slot j.
        QuadType moved = quads[j];
        for (size_t k = j; k > i + 1; --k)
            quads[k] = quads[k - 1];
        quads[i + 1] = moved;
    }
}

// Finds the obstruction that takes over part of this quad, or null when the quad is to be drawn
// whole. The quad spans station modelIndex to the next one, so both must exist.
RoadObstructionClass* RoadChunkClass::OverridingObstruction(const QuadType& quad) const {
    if (!road || !road->obstructions) return nullptr;
    const int32_t stations = road->ModelCount();
    if (quad.modelIndex < 1 || quad.modelIndex + 1 > stations) return nullptr;
    const double d0 = StationDistance(*road, quad.modelIndex);
    const double d1 = StationDistance(*road, quad.modelIndex + 1);
    for (int32_t k = 1; k <= road->obstructions->Count(); ++k) {
        RoadObstructionClass* o = road->obstructions->GetItem(k);
        if (!o || !o->IsDisplayedInCurrentView() || !o->lanesBuilt) continue;
        if (quad.leftCarriageway ? !o->HasBlockedLeftLanes() : !o->HasBlockedRightLanes()) continue;
        // The margin makes touching count as overlap. For a quad from 100 to 110, an obstruction
        // from 95 to 105 is caught by the first test, one from 105 to 115 by the second, and one
        // from 104 to 106, wholly inside, by the third.
        const double lo = o->StartObstruction - 0.001, hi = o->EndObstruction + 0.001;
        if (!((lo < d0 && d0 < hi) || (lo < d1 && d1 < hi) || (d0 < lo && hi < d1))) continue;
        if (o->displayType == ObstructionDisplayType::_displayDestroyRoad ||
            o->IsLaneBlocked(quad.leftCarriageway, quad.lane))
            return o;
        // The first obstruction that overlaps on this side decides. If it leaves this lane open,
        // later ones are not consulted.
        return nullptr;
    }
    return nullptr;
}

// Draws a list as strips as long as possible, changing GL state only between them. The decal pass
// relies on the quads having been drawn just before, because it tests against their depth.
void RoadChunkClass::DrawQuadList(TZvOpenGL& view, QuadArrayType& list, bool decalPass, DrawState& state) {
    GLboolean blendWasOn = GL_FALSE;
    GLint alphaFunc = GL_ALWAYS, depthFunc = GL_LESS;
    GLfloat alphaRef = 0;
    if (decalPass) {
        if (CurrentRenderPass != 0 && CurrentRenderPass != 6) return;
        if (list.size() <= 1) {
            // What the pass leaves, without its queries or the depth and alpha state turned and back.
            glDisable(GL_ALPHA_TEST);
            return;
        }
        blendWasOn = glIsEnabled(GL_BLEND);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        // A decal fragment passes only where its depth equals the stored one, so decals lie on the
        // road without flicker, provided their vertices coincide with the surface below.
        glDepthFunc(GL_EQUAL);
        glAlphaFunc(GL_GREATER, 0.25f);
        glEnable(GL_ALPHA_TEST);
        if (blendWasOn) glDisable(GL_BLEND);
    }
    const GLenum stripMode = state.wireFrame ? GL_LINE_STRIP : GL_QUAD_STRIP;
    const size_t count = list.size() - 1;
    size_t i = 1;
    while (i <= count) {
        const QuadType& quad = list[i];
        if (quad.texture) {
            // Textured quads use a white material so that a colour left by an earlier quad does
            // not tint the texture.
            if (state.colour != White) {
                const float white[4] = {1, 1, 1, 1};
                SetMaterialColour(white);
                state.colour = White;
            }
            if (TexturePass()) {
                if (!state.texturing) glEnable(GL_TEXTURE_2D);
                // The shift lives in the texture matrix, so it must be cleared before a still
                // texture is drawn.
                if (state.textureTranslated && !quad.textureMoves) {
                    glMatrixMode(GL_TEXTURE);
                    glLoadIdentity();
                    glMatrixMode(GL_MODELVIEW);
                    state.textureTranslated = false;
                }
                if (quad.textureMoves) {
                    glMatrixMode(GL_TEXTURE);
                    glLoadIdentity();
                    glTranslated(0, quad.textureOffset, 0);
                    glMatrixMode(GL_MODELVIEW);
                    state.textureTranslated = true;
                }
                const uint32_t name = quad.texture->GetGLName(view);
                if (name != state.boundTexture) {
                    glBindTexture(GL_TEXTURE_2D, name);
                    state.boundTexture = name;
                }
                if (quad.alphaTested) {
                    if (!state.alphaTest) glEnable(GL_ALPHA_TEST);
                    state.alphaTest = true;
                } else if (state.alphaTest) {
                    glDisable(GL_ALPHA_TEST);
                    state.alphaTest = false;
                }
                state.texturing = true;
            } else if (quad.alphaTested) {
                // Without its texture the cut-out shape would be drawn as a full rectangle, so the
                // quad is skipped.
                ++i;
                continue;
            }
        } else {
            if (state.texturing) {
                glDisable(GL_TEXTURE_2D);
                if (state.alphaTest) glDisable(GL_ALPHA_TEST);
                state.texturing = false;
                state.alphaTest = false;
            }
            if (quad.colour != state.colour) {
                MaterialFromColour(quad.colour);
                state.colour = quad.colour;
            }
        }
        // Asked after texture and colour are set, because the cut pieces are drawn with the state
        // of the whole quad.
        if (RoadObstructionClass* o = OverridingObstruction(quad)) {
            DrawSplitQuad(quad, *o, state);
            ++i;
            continue;
        }
        const bool textured = state.texturing;
        glBegin(stripMode);
        // t runs on through the strip instead of restarting with each quad. Two quads that each go
        // from 0 to 1 get 0, 1, 2; the edge they share has one set of vertices and could not carry
        // both 1 and 0.
        float t = quad.texCoord1[1];
        const QuadType* last = &quad;
        // The first quad's alpha test and texture shift hold for the whole strip; the loop
        // condition compares only position, texture, colour and obstruction.
        do {
            const QuadType& q = list[i];
            Normal(q.startNormal);
            if (textured) glTexCoord2f(q.texCoord1[0], t);
            Vertex(q.corner1);
            if (textured) glTexCoord2f(q.texCoord2[0], t);
            Vertex(q.corner2);
            t += q.texCoord4[1] - q.texCoord1[1];
            last = &q;
            ++i;
        } while (i <= count && SameGLPoint(list[i].corner1, last->corner4) &&
                 SameGLPoint(list[i].corner2, last->corner3) && SameTexture(list[i].texture, last->texture) &&
                 list[i].colour == last->colour && !OverridingObstruction(list[i]));
        // Closes the strip with the far edge. Corners run around the quad, while a strip wants
        // pairs across it, so corner 4 comes before corner 3.
        Normal(last->endNormal);
        if (textured) glTexCoord2f(last->texCoord4[0], t);
        Vertex(last->corner4);
        if (textured) glTexCoord2f(last->texCoord3[0], t);
        Vertex(last->corner3);
        glEnd();
    }
    if (decalPass) {
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GLenum(alphaFunc), alphaRef);
        if (blendWasOn) glEnable(GL_BLEND);
        glDepthFunc(GLenum(depthFunc));
    }
    // Leaves texturing off in both GL and the record, so the next list or the polygons start from
    // a known state.
    if (state.texturing) {
        glDisable(GL_TEXTURE_2D);
        if (state.alphaTest) glDisable(GL_ALPHA_TEST);
        state.texturing = false;
        state.alphaTest = false;
    }
    if (state.textureTranslated) {
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
}

// Draws what remains of a quad on either side of an obstruction and reports both edges of the
// covered part, index 0 for the start and 1 for the end. With stations 100 and 110 and an
// obstruction from 104 to 106, a and b are both 4: one piece runs on from the start, the other
// back from the end. A replayed list does not come here, so its cuts stay as compiled until it is
// invalidated.
void RoadChunkClass::DrawSplitQuad(const QuadType& quad, RoadObstructionClass& o, DrawState& state) {
    const double d0 = StationDistance(*road, quad.modelIndex);
    const double d1 = StationDistance(*road, quad.modelIndex + 1);
    const double l14 = VectorDistance(quad.corner1, quad.corner4);
    const double l23 = VectorDistance(quad.corner2, quad.corner3);
    const GLenum stripMode = state.wireFrame ? GL_LINE_STRIP : GL_QUAD_STRIP;
    const bool textured = state.texturing;
    auto put = [&](const float(&tex)[2], const ZvPointType& p) {
        if (textured) glTexCoord2f(tex[0], tex[1]);
        Vertex(p);
    };
    auto pair = [](const TPoint2D& p, float(&out)[2]) {
        out[0] = float(p.x);
        out[1] = float(p.y);
    };
    // The part before the obstruction's start and the part after its end are drawn; what lies
    // between goes to the obstruction. Both cuts can fall in one quad.
    if (d0 < o.StartObstruction) {
        // Set only when the obstruction starts beyond this quad's first station; lastCoveredModel
        // likewise needs the end to fall short of the second.
        o.firstCoveredModel = quad.modelIndex;
        const double a = o.StartObstruction - d0;
        const ZvPointType a1 = InterpolateGLPoint(quad.corner1, quad.corner4, a, l14);
        const ZvPointType a2 = InterpolateGLPoint(quad.corner2, quad.corner3, a, l23);
        float ta1[2], ta2[2];
        pair(InterpolateSinglePair(quad.texCoord1, quad.texCoord4, a, l14), ta1);
        pair(InterpolateSinglePair(quad.texCoord2, quad.texCoord3, a, l23), ta2);
        glBegin(stripMode);
        Normal(quad.startNormal);
        put(quad.texCoord1, quad.corner1);
        put(quad.texCoord2, quad.corner2);
        put(ta1, a1);
        put(ta2, a2);
        glEnd();
        o.AddCoveredQuad(quad, 0, a1, a2, quad.texture, ta1, ta2);
    } else {
        // The obstruction already covers the quad's start, so nothing is drawn here and the quad's
        // own edge bounds the covered part.
        o.AddCoveredQuad(quad, 0, quad.corner1, quad.corner2, quad.texture, quad.texCoord1, quad.texCoord2);
    }
    if (d1 > o.EndObstruction) {
        o.lastCoveredModel = quad.modelIndex;
        const double b = d1 - o.EndObstruction;
        // Measured backwards from corners 4 and 3, so the corner and texture arguments are swapped
        // compared with the first cut.
        const ZvPointType b1 = InterpolateGLPoint(quad.corner4, quad.corner1, b, l14);
        const ZvPointType b2 = InterpolateGLPoint(quad.corner3, quad.corner2, b, l23);
        float tb1[2], tb2[2];
        pair(InterpolateSinglePair(quad.texCoord4, quad.texCoord1, b, l14), tb1);
        pair(InterpolateSinglePair(quad.texCoord3, quad.texCoord2, b, l23), tb2);
        glBegin(stripMode);
        Normal(quad.startNormal);
        put(tb1, b1);
        put(tb2, b2);
        put(quad.texCoord4, quad.corner4);
        put(quad.texCoord3, quad.corner3);
        glEnd();
        o.AddCoveredQuad(quad, 1, b1, b2, quad.texture, tb1, tb2);
    } else {
        o.AddCoveredQuad(quad, 1, quad.corner4, quad.corner3, quad.texture, quad.texCoord4, quad.texCoord3);
    }
}

void RoadChunkClass::DrawPolygons(TZvOpenGL& view, DrawState& state) {
    if (polygons.size() <= 1) {
        // The state the polygons leave, without turning it to theirs and back: most chunks have none, and
        // each change of the lighting model makes the renderer validate its state again at the next draw.
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
        glEnable(GL_CULL_FACE);
        return;
    }
    // Polygons are lit and shown from both sides, so culling is off while they are drawn. Every
    // exit leaves culling on and one-sided lighting.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glDisable(GL_CULL_FACE);
    for (size_t k = 1; k < polygons.size(); ++k) {
        const TessellateType& poly = polygons[k];
        CurrentPolygon = PolygonTexturing{poly.textureScale, poly.textureOrigin, poly.textureForward};
        if (poly.colour != state.colour) {
            MaterialFromColour(poly.colour);
            state.colour = poly.colour;
        }
        Normal(poly.normal);
        if (poly.texture && TexturePass()) {
            // This bind is not noted in state.boundTexture, which is harmless while polygons are
            // the last thing drawn with that state.
            glBindTexture(GL_TEXTURE_2D, poly.texture->GetGLName(view));
            glEnable(GL_TEXTURE_2D);
            TessellatePolygon(poly.points, &TexturedPolygonVertex);
            glDisable(GL_TEXTURE_2D);
        } else {
            TessellatePolygon(poly.points);
        }
    }
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
    glEnable(GL_CULL_FACE);
}

// Draws just the alpha-tested quads, one by one and with their own texture coordinates,
// independent of DrawState and the display list. It leaves the material white and both alpha test
// and texturing off.
void RoadChunkClass::DrawAlphaTestedQuads(TZvOpenGL& view) {
    if (!TexturePass()) return;
    glAlphaFunc(GL_GREATER, 0.4f);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_ALPHA_TEST);
    uint32_t bound = 0;
    const GLenum mode = DisplaySwitches[_WireFrame] ? GL_LINE_LOOP : GL_QUADS;
    for (size_t i = 1; i < quads.size(); ++i) {
        const QuadType& q = quads[i];
        if (!q.texture || !q.alphaTested) continue;
        const uint32_t name = q.texture->GetGLName(view);
        if (name != bound) {
            glBindTexture(GL_TEXTURE_2D, name);
            bound = name;
        }
        glBegin(mode);
        Normal(q.startNormal);
        glTexCoord2fv(q.texCoord1);
        Vertex(q.corner1);
        glTexCoord2fv(q.texCoord2);
        Vertex(q.corner2);
        Normal(q.endNormal);
        glTexCoord2fv(q.texCoord3);
        Vertex(q.corner3);
        glTexCoord2fv(q.texCoord4);
        Vertex(q.corner4);
        glEnd();
    }
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
}

// Advances the offset that DrawQuadList puts in the texture matrix. No list needs invalidating, as
// a chunk with hasMovingTextures set is drawn without one.
void RoadChunkClass::ScrollTextures(bool enabled, double seconds) {
    if (!enabled) return;
    for (size_t i = 1; i < quads.size(); ++i) {
        QuadType& q = quads[i];
        if (!q.textureMoves) continue;
        double step = 0;
        // The step is a fraction of the texture: speed 2 for 0.5 seconds over length 4 gives 0.25.
        // Edge width stands in for a zero length, and with both zero the texture stays still.
        if (q.textureLength != 0)
            step = q.textureSpeed * seconds / q.textureLength;
        else if (q.edgeWidth != 0)
            step = q.textureSpeed * seconds / q.edgeWidth;
        // The sign follows the direction of t, so a positive speed moves the pattern from corner 1
        // towards corner 4 however the quad is mapped.
        if (q.texCoord1[1] < q.texCoord4[1])
            q.textureOffset -= step;
        else
            q.textureOffset += step;
    }
}

// Counts two triangles per quad or decal and n - 2 for a polygon of n points, never below zero.
// Three quads, one decal and a five-point polygon give 6 + 2 + 3 = 11. Cuts made by obstructions
// are not considered.
int64_t ChunkTriangleCount(const RoadChunkClass& chunk) {
    int64_t count = 2 * int64_t(chunk.quads.size() - 1) + 2 * int64_t(chunk.decals.size() - 1);
    for (size_t i = 1; i < chunk.polygons.size(); ++i)
        count += std::max<int64_t>(0, int64_t(chunk.polygons[i].points.size()) - 2);
    return count;
}

// Adds up the areas of quads with a nonzero lane as seen from above, ignoring height, by the
// shoelace formula on x and z. A quad 3.5 by 10 gives twice = 70 and an area of 35.
double CarriagewayPlanArea(const RoadChunkClass& chunk) {
    double area = 0;
    for (size_t i = 1; i < chunk.quads.size(); ++i) {
        const QuadType& q = chunk.quads[i];
        if (q.lane == 0) continue;
        const ZvPointType* c[4] = {&q.corner1, &q.corner2, &q.corner3, &q.corner4};
        double twice = 0;
        for (size_t k = 0; k < 4; ++k) {
            const ZvPointType& a = *c[k];
            const ZvPointType& b = *c[(k + 1) % 4];
            twice += double(a.x) * b.z - double(b.x) * a.z;
        }
        // The absolute value is taken per quad, so quads wound in opposite directions do not
        // cancel out.
        area += std::fabs(twice) / 2;
    }
    return area;
}
