/*
 * Collects see-through triangles while models are drawn and draws them later in one go, farthest
 * first, because blending depends on what is already behind. For each triangle the caller runs
 * BeginTriangles, the Emit calls and EndTriangles, which store its corners, material and
 * model-view matrix as one list entry. DrawTransparentPolygons then works out each entry's depth,
 * sorts the list and draws it from the end. Place 0 of the list is unused throughout.
 */
#include "models/store/TransparentPolygons.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <utility>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

void TransparentPolygonRecorder::BeginTriangles(int32_t shininess, int32_t colour, TextureClass* texture,
                                                int32_t transparentness, const double (&modelView)[16]) {
    // Triangles are taken in passes 0 and 3. In other passes Current returns null, so the Emit
    // calls and EndTriangles do nothing.
    recording_ = CurrentRenderPass == 0 || CurrentRenderPass == 3;
    corners_ = normals_ = texCoords_ = 0;
    if (!recording_) return;
    if (list_.empty()) list_.resize(1);
    TransparentPolygonType& r = list_.emplace_back();
    r.Shininess = shininess;
    const ZvPointType c = ColourToGLPoint(static_cast<uint32_t>(colour));
    r.Colour[0] = c.x;
    r.Colour[1] = c.y;
    r.Colour[2] = c.z;
    r.Colour[3] = c.w;
    // The pointer is stored as it is, so the texture must still exist when the list is drawn.
    r.Texture = texture;
    // A percentage becomes the alpha used for blending: 40 gives 0.4, and 100 would be opaque.
    r.Transparency = transparentness / 100.0;
    for (int i = 0; i < 16; ++i)
        r.ModelViewMatrix[i] = modelView[i];
}

TransparentPolygonType* TransparentPolygonRecorder::Current() {
    return recording_ && list_.size() > 1 ? &list_.back() : nullptr;
}

void TransparentPolygonRecorder::EmitNormal(float x, float y, float z) {
    auto* r = Current();
    if (!r || normals_ >= 3) return;
    r->Normal[normals_++] = {x, y, z, 0};
}

void TransparentPolygonRecorder::EmitTexCoord(float s, float t) {
    auto* r = Current();
    if (!r || texCoords_ >= 3) return;
    r->TextureCoordinate[texCoords_][0] = s;
    r->TextureCoordinate[texCoords_][1] = t;
    ++texCoords_;
}

void TransparentPolygonRecorder::EmitVertex(float x, float y, float z) {
    auto* r = Current();
    if (!r) return;
    ZV_ASSERT(corners_ < 3, "a transparent triangle has three corners");
    r->Vertex[corners_++] = {x, y, z, 0};
}

void TransparentPolygonRecorder::EndTriangles() {
    auto* r = Current();
    // Current depends on this flag, so the entry is fetched before it is cleared.
    recording_ = false;
    if (!r) return;
    // A flat group gives one normal per triangle.
    for (int k = normals_; k < 3; ++k)
        r->Normal[k] = r->Normal[0];
    ZV_ASSERT(corners_ == 3, "a transparent triangle has three corners");
    // The average of the corners stands for the whole triangle in sorting: z values of 0, 3 and 6
    // give 3.
    r->ReferencePoint = {(r->Vertex[0].x + r->Vertex[1].x + r->Vertex[2].x) / 3,
                         (r->Vertex[0].y + r->Vertex[1].y + r->Vertex[2].y) / 3,
                         (r->Vertex[0].z + r->Vertex[1].z + r->Vertex[2].z) / 3, 0};
}

// Quicksort in place, ascending by depth. The left part is sorted by recursion and the right part
// by the loop. Depths 0.9, 0.2, 0.5 become 0.2, 0.9, 0.5 in the first round and 0.2, 0.5, 0.9 in
// the second. An empty list arrives as 1 to 0 and ends at once.
void SortTransparentPolygons(int32_t lo, int32_t hi, TransparentPolygonArrayType& list) {
    while (lo < hi) {
        const double pivot = list[static_cast<size_t>((lo + hi) / 2)].WindowDepth;
        int32_t i = lo, j = hi;
        do {
            while (list[static_cast<size_t>(i)].WindowDepth < pivot)
                ++i;
            while (list[static_cast<size_t>(j)].WindowDepth > pivot)
                --j;
            if (i <= j) {
                std::swap(list[static_cast<size_t>(i)], list[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) SortTransparentPolygons(lo, j, list);
        lo = i;
    }
}

// Needs a current OpenGL context with the model-view stack selected, since the matrix calls act on
// the selected stack. The list is reordered and its colours changed, but it is not emptied here.
void DrawTransparentPolygons(TZvTextureUploader& view, TransparentPolygonArrayType& list) {
    const auto n = static_cast<int32_t>(list.empty() ? 0 : list.size() - 1);
    double projection[16];
    GLint viewport[4];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int32_t i = 1; i <= n; ++i) {
        auto& r = list[static_cast<size_t>(i)];
        double wx, wy, wz;
        // Each centre uses its own recorded matrix with the present projection. If the projection
        // fails, WindowDepth keeps its earlier value.
        if (gluProject(r.ReferencePoint.x, r.ReferencePoint.y, r.ReferencePoint.z, r.ModelViewMatrix,
                       projection, viewport, &wx, &wy, &wz) == GL_TRUE)
            r.WindowDepth = wz;
    }
    SortTransparentPolygons(1, n, list);
    if (view.GLVersionAtLeast12()) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    // With culling off and two-sided lighting on, a triangle seen from behind is drawn and lit as
    // well.
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glLoadName(0);
    TextureClass* bound = nullptr;
    bool anyBound = false;
    int32_t name = 0;
    // Window depth grows with distance in the usual depth range, so going from n down to 1 draws
    // the farthest first.
    for (int32_t i = n; i >= 1; --i) {
        auto& r = list[static_cast<size_t>(i)];
        const float e = r.Shininess / 100.0f;
        const float emission[4] = {e, e, e, 1};
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, static_cast<float>(r.Shininess));
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
        // White lets the texture show its own colours.
        if (r.Texture) r.Colour[0] = r.Colour[1] = r.Colour[2] = 1;
        r.Colour[3] = static_cast<float>(r.Transparency);
        SetMaterialColour(r.Colour);
        // The first triangle must set the texture state even when it has none, because bound also
        // starts as null.
        if (r.Texture != bound || i == n) {
            if (r.Texture) {
                glEnable(GL_TEXTURE_2D);
                glBindTexture(GL_TEXTURE_2D, r.Texture->GetGLName(view));
                anyBound = true;
            } else {
                glDisable(GL_TEXTURE_2D);
            }
            bound = r.Texture;
        }
        glPushMatrix();
        glLoadMatrixd(r.ModelViewMatrix);
        // The name has to change before glBegin, as glLoadName is not allowed inside a primitive.
        if (r.PickName != name) {
            glLoadName(static_cast<GLuint>(r.PickName));
            name = r.PickName;
        }
        glBegin(GL_TRIANGLES);
        for (int k = 0; k < 3; ++k) {
            glNormal3f(r.Normal[k].x, r.Normal[k].y, r.Normal[k].z);
            if (r.Texture) glTexCoord2f(r.TextureCoordinate[k][0], r.TextureCoordinate[k][1]);
            glVertex3f(r.Vertex[k].x, r.Vertex[k].y, r.Vertex[k].z);
        }
        glEnd();
        glPopMatrix();
    }
    // Puts back the state that later drawing expects: name 0, no blending, culling on and no
    // emission.
    glLoadName(0);
    if (anyBound) glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    if (view.GLVersionAtLeast12()) glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
    const float none[4] = {0, 0, 0, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 0);
}
