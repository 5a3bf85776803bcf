#include "models/store/TransparentPolygons.h"

#include <utility>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"

void TransparentPolygonRecorder::BeginTriangles(int32_t shininess, int32_t colour, TextureClass* texture,
                                                int32_t transparentness, const double (&modelView)[16]) {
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
    r.Texture = texture;
    r.Transparency = transparentness / 100.0;
    for (int i = 0; i < 16; ++i) r.ModelViewMatrix[i] = modelView[i];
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
    recording_ = false;
    if (!r) return;
    // A flat group gives one normal per triangle.
    for (int k = normals_; k < 3; ++k) r->Normal[k] = r->Normal[0];
    ZV_ASSERT(corners_ == 3, "a transparent triangle has three corners");
    r->ReferencePoint = {(r->Vertex[0].x + r->Vertex[1].x + r->Vertex[2].x) / 3,
                         (r->Vertex[0].y + r->Vertex[1].y + r->Vertex[2].y) / 3,
                         (r->Vertex[0].z + r->Vertex[1].z + r->Vertex[2].z) / 3, 0};
}

void SortTransparentPolygons(int32_t lo, int32_t hi, TransparentPolygonArrayType& list) {
    while (lo < hi) {
        const double pivot = list[static_cast<size_t>((lo + hi) / 2)].WindowDepth;
        int32_t i = lo, j = hi;
        do {
            while (list[static_cast<size_t>(i)].WindowDepth < pivot) ++i;
            while (list[static_cast<size_t>(j)].WindowDepth > pivot) --j;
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
