#pragma once
// The drawable records of roads and rivers: swept quads and flat polygons.
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

class TextureClass;

using GLPointArray = std::vector<ZvPointType>;

// One four-cornered piece of a swept surface between two consecutive stations: corner1 and corner2
// on the start edge (corner1 on the left), corner3 opposite corner2 and corner4 opposite corner1.
struct QuadType {
    uint32_t colour = 0;
    TextureClass* texture = nullptr; // not owned
    bool alphaTested = false;
    ZvPointType corner1, corner2, corner3, corner4;
    ZvPointType startNormal;
    ZvPointType endNormal;
    float texCoord1[2] = {0, 0};
    float texCoord2[2] = {0, 0};
    float texCoord3[2] = {0, 0};
    float texCoord4[2] = {0, 0};
    int32_t markIndex = 0;
    bool textureMoves = false;
    double textureLength = 0;
    double textureSpeed = 0;
    double textureOffset = 0;
    double edgeLength = 0;
    double edgeWidth = 0;
    bool reachesGround = false;
    int32_t modelIndex = 0;
    // Lane strips: lanes 1, 2, 3 ... and the lines between them -1, -2, -3 ...; 0 otherwise.
    int32_t lane = 0;
    bool leftCarriageway = false;
};
// 1-based; element 0 stays empty.
using QuadArrayType = std::vector<QuadType>;

// One flat polygon of a chunk, filled through the tessellator.
struct TessellateType {
    // 0-based outline.
    GLPointArray points;
    ZvPointType normal;
    uint32_t colour = 0;
    TextureClass* texture = nullptr; // not owned
    double textureScale = 0;
    ZvPointType textureOrigin;
    bool textureForward = false;
};
// 1-based.
using TessellateArrayType = std::vector<TessellateType>;

// 1-based plan points (x, z).
using ZvPointArrayType = std::vector<TPoint2D>;
using ArrayOfZvPointArraysType = std::vector<ZvPointArrayType>;
