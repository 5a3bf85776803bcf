#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

class TextureClass;
class TZvTextureUploader;

// One triangle of a transparent group, kept to be drawn after all opaque geometry.
struct TransparentPolygonType {
    ZvPointType ReferencePoint;
    double WindowDepth = 0;
    double Transparency = 0;
    int32_t PickName = 0;
    ZvPointType Vertex[3];
    ZvPointType Normal[3];
    float TextureCoordinate[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    float Colour[4] = {0, 0, 0, 0};
    int32_t Shininess = 0;
    TextureClass* Texture = nullptr;
    double ModelViewMatrix[16] = {};
};
// 1-based: place 0 stays empty.
using TransparentPolygonArrayType = std::vector<TransparentPolygonType>;

// Records the triangles that the model drawing would otherwise send to GL.
// Only the ordinary pass (0) and pass 3 record; other passes drop what they are given.
class TransparentPolygonRecorder {
public:
    explicit TransparentPolygonRecorder(TransparentPolygonArrayType& list) : list_(list) {}

    void BeginTriangles(int32_t shininess, int32_t colour, TextureClass* texture, int32_t transparentness,
                        const double (&modelView)[16]);
    void EmitNormal(float x, float y, float z);
    void EmitTexCoord(float s, float t);
    void EmitVertex(float x, float y, float z);
    void EndTriangles();

private:
    TransparentPolygonType* Current();
    TransparentPolygonArrayType& list_;
    bool recording_ = false;
    int corners_ = 0, normals_ = 0, texCoords_ = 0;
};

// Sorts places lo..hi ascending by window depth (records are swapped whole).
void SortTransparentPolygons(int32_t lo, int32_t hi, TransparentPolygonArrayType& list);

// Projects each triangle's reference point to its window depth with the current projection and
// viewport, sorts the list and draws it farthest first. The list keeps its records.
void DrawTransparentPolygons(TZvTextureUploader& view, TransparentPolygonArrayType& list);
