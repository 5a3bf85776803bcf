#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

// The vertex and triangle data of every model of the open scene. Groups name a
// mesh by its number; mesh m is VertexStore[m] with PolygonStore[m]. All arrays
// are 1-based: place 0 stays empty.

struct MeshVertexType {
    ZvPointType Position;
    ZvPointType TextureCoordinate3DS;
    ZvPointType Normal;
    bool Smooth = false;
    std::vector<int32_t> FaceIndex; // 1-based triangle numbers of the same mesh
};

struct MeshPolygonType {
    ZvPointType Normal;
    int32_t VertexIndex[4] = {0, 0, 0, 0}; // corners 1..3; the fourth slot is not read
    double TextureCoordinate[3][2] = {{0, 0}, {0, 0}, {0, 0}};
};

using MeshVertexArrayType = std::vector<MeshVertexType>;
using MeshPolygonArrayType = std::vector<MeshPolygonType>;
using ArrayOfMeshVertexArrayType = std::vector<MeshVertexArrayType>;
using ArrayOfMeshPolygonArrayType = std::vector<MeshPolygonArrayType>;

extern ArrayOfMeshVertexArrayType VertexStore;
extern ArrayOfMeshPolygonArrayType PolygonStore;
extern ArrayOfMeshVertexArrayType PreviousVertexStore;
extern ArrayOfMeshPolygonArrayType PreviousPolygonStore;
extern ArrayOfMeshVertexArrayType SpareVertexStore;
extern ArrayOfMeshPolygonArrayType SparePolygonStore;
extern int32_t ModelIDCounter;
extern int32_t PreviousModelIDCounter;
// Set by the project while it reads one stand-alone model from a resource.
extern bool ReadingResourceModel;
// Makes ThreeDeeStudioClass::Export write the stores; nothing sets it.
extern bool WriteMeshStores;

// Scene files come from the network: whatever they size is held to these.
namespace MeshStoreLimits {
constexpr int32_t MaxMeshes = 100000;
constexpr int32_t MaxMeshElements = 1000000;  // vertices or triangles of one mesh
constexpr int64_t MaxStoreElements = 4000000; // vertices or triangles of all meshes together
constexpr int32_t MaxFacesPerVertex = 65536;
} // namespace MeshStoreLimits

void ResetMeshStores();
void BeginNewMeshStore();
void ResetModelIDCounter();
// Positions of the three corners of triangle p of mesh m.
void GetMeshTriangle(int32_t m, int32_t p, ZvPointType& p1, ZvPointType& p2, ZvPointType& p3);

// The vertices or triangles of mesh m; an empty array for a mesh the store lacks.
const MeshVertexArrayType& MeshVertices(int32_t m);
const MeshPolygonArrayType& MeshPolygons(int32_t m);
// Element counts without place 0.
int32_t MeshVertexCount(int32_t m);
int32_t MeshPolygonCount(int32_t m);

bool SamePosition(const ZvPointType& a, const ZvPointType& b);
// Welds corner k (1..3) of triangle p of mesh m at q into the mesh's vertices.
void AddPolygonCorner(int32_t m, int32_t p, int k, const ZvPointType& q);

// Resizes one mesh of a store to n + 1 places, refusing sizes beyond the limits (EImportError).
void SizeMeshVertices(int32_t m, int32_t n);
void SizeMeshPolygons(int32_t m, int32_t n);
// Resizes a store to n + 1 meshes, within the limits.
void SizeVertexStore(int32_t n);
void SizePolygonStore(int32_t n);

// Fill every element 1..n of mesh m from a "vertexList" or "polygonList" payload.
// The payload must hold exactly what the mesh's element counts ask for (EImportError otherwise).
void ReadVertexListPayload(int32_t m, const uint8_t* data, int32_t size);
void ReadPolygonListPayload(int32_t m, const uint8_t* data, int32_t size);

// EImportError unless every corner of mesh m names one of its vertices, and unless every face of a
// vertex names one of its triangles.
void ValidateMeshCorners(int32_t m);
void ValidateMeshFaces(int32_t m);
// EImportError unless v names one of nv vertices.
void CheckVertexIndex(int32_t v, int32_t nv);
