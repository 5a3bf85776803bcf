#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"

// Drawing chores at the current transformation. They run on the thread whose
// rendering context is current.

using TGLCap = uint32_t;
void EnableGLCap(TGLCap cap);
void DisableGLCap(TGLCap cap);
// colour: red, green, blue, alpha in 0..1. Diffuse = the colour, ambient = 0.8 x RGB, alpha kept.
void SetMaterialColour(const float (&colour)[4]);
// True while the sky, the sun, the moon and the stars are drawn behind a finished opaque scene: they
// then keep the depth test (the caller puts them at the far plane) where they would switch it off.
extern bool SkyBehindScene;
// Where the sky's layers draw over whatever an empty frame holds.
void DisableDepthTestForSky();
void SetMaterialColourOnly(const float (&colour)[4]);
std::array<float, 4> MaterialAmbient(const float (&colour)[4]);
// Current colour from a Windows colour value (red in the lowest byte).
void SetColourUB(uint32_t colour);

void DrawWireSphere(double radius);
void DrawSphere(double radius);
void DrawSmallSphere(double radius);
void DrawCube(double halfSize);
void FaceCamera();
void FaceCameraVertical();

struct TCubeFace {
    ZvPointType normal;
    ZvPointType corners[4]; // counter-clockwise seen from outside
};
// The six faces DrawCube draws, in its order: +z, +x, -x, -z, -y, +y.
std::array<TCubeFace, 6> CubeFaces(double halfSize);
// The matrix FaceCamera loads: m (16 singles, GL order) with its upper-left 3 x 3 made the identity.
void FaceCameraMatrix(float (&m)[16]);
// Degrees about y by which FaceCameraVertical turns, from the model-view matrix m.
double FaceCameraVerticalAngle(const float (&m)[16]);

// Receives the vertex record of the tessellator: three doubles x, y, z.
using TessVertexProc = void (*)(const double* xyz);
// Fills the polygon through the GLU tessellator; fewer than three points draw nothing.
void TessellatePolygon(const std::vector<ZvPointType>& points, TessVertexProc vertexProc = nullptr);
// Vertices the tessellator made while combining live until this is called (at the start of a frame).
void FreeCombinedVertices();
size_t CombinedVertexCount();
// Where tessellator errors go ("Error: ..." texts); the host shows them in a message box.
using TessErrorHandler = std::function<void(const std::string&)>;
void SetTessellationErrorHandler(TessErrorHandler handler);
std::string TessellationErrorText(uint32_t code);

// The primitive stream of a tessellation, for callers that record it instead of drawing.
struct TTessellationSink {
    std::function<void(uint32_t primitive)> begin;
    std::function<void(const double* xyz)> vertex;
    std::function<void()> end;
};
void TessellatePolygonTo(const std::vector<ZvPointType>& points, const TTessellationSink& sink);
// The same stream through plain calls that each get the receiver's context: nothing between the
// tessellator and a receiver that takes every vertex of many small polygons.
struct TTessellationCalls {
    void* context;
    void (*begin)(void* context, uint32_t primitive);
    void (*vertex)(void* context, const double* xyz);
    void (*end)(void* context);
};
void TessellatePolygonTo(const std::vector<ZvPointType>& points, const TTessellationCalls& calls);
