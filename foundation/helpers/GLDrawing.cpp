/*
 * Draws simple solids, sets colours and turns objects towards the viewer through fixed-function
 * OpenGL, and fills polygons through the GLU tessellator. A polygon passes from TessellatePolygon,
 * which wraps the drawing calls in a sink, to the sink overload, which turns the sink into plain
 * function pointers, and on to the overload that feeds GLU. GLU answers through callbacks that
 * find their receiver in the polygon's data pointer. Vertices that GLU makes itself stay in one
 * shared list until FreeCombinedVertices, which must not run during a tessellation.
 */
#include "foundation/helpers/GLDrawing.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>

#include "platform/DebugLog.h"

namespace gldrawing {
// Place 0 stays empty, as callers index the records from 1.
std::vector<std::unique_ptr<std::array<double, 3>>> combinedVertices(1);
TessErrorHandler errorHandler;

// data is the pointer given to gluTessBeginPolygon. With no edge flag callback registered, GLU may
// send triangle fans and strips as well as separate triangles, so a receiver has to heed
// primitive.
void GLAPIENTRY OnBegin(GLenum primitive, void* data) {
    const TTessellationCalls& calls = *static_cast<const TTessellationCalls*>(data);
    calls.begin(calls.context, primitive);
}
// vertex points either to a record of TessellatePolygonTo or to one made by OnCombine; both are
// three doubles, so one cast serves both.
void GLAPIENTRY OnVertex(void* vertex, void* data) {
    const TTessellationCalls& calls = *static_cast<const TTessellationCalls*>(data);
    calls.vertex(calls.context, static_cast<const double*>(vertex));
}
void GLAPIENTRY OnEnd(void* data) {
    const TTessellationCalls& calls = *static_cast<const TTessellationCalls*>(data);
    calls.end(calls.context);
}
// GLU asks for a new vertex where edges cross or points merge. Each record has its own heap block,
// so growth of the list moves only the owning pointers and the address left in *out stays valid.
// The neighbours and weights go unused, as a record carries a position and nothing to blend.
void GLAPIENTRY OnCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void*) {
    auto record =
        std::make_unique<std::array<double, 3>>(std::array<double, 3>{coords[0], coords[1], coords[2]});
    *out = record->data();
    combinedVertices.push_back(std::move(record));
}
void GLAPIENTRY OnError(GLenum code, void*) {
    std::string text = TessellationErrorText(code);
    if (errorHandler)
        errorHandler(text);
    else
        DebugLog(text);
}

void DrawQuadricSphere(double radius, GLenum style, int slices, int stacks) {
    GLUquadric* q = gluNewQuadric();
    if (!q) return;
    gluQuadricDrawStyle(q, style);
    gluQuadricNormals(q, GLU_SMOOTH);
    gluQuadricTexture(q, GL_TRUE);
    gluSphere(q, radius, slices, stacks);
    gluDeleteQuadric(q);
}
} // namespace gldrawing

void EnableGLCap(TGLCap cap) {
    glEnable(cap);
}
void DisableGLCap(TGLCap cap) {
    glDisable(cap);
}

// Alpha is not scaled: (1, 0.5, 0, 1) gives (0.8, 0.4, 0, 1).
std::array<float, 4> MaterialAmbient(const float (&colour)[4]) {
    return {0.8f * colour[0], 0.8f * colour[1], 0.8f * colour[2], colour[3]};
}

bool SkyBehindScene = false;

void DisableDepthTestForSky() {
    if (!SkyBehindScene) glDisable(GL_DEPTH_TEST);
}

void SetMaterialColour(const float (&colour)[4]) {
    std::array<float, 4> ambient = MaterialAmbient(colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient.data());
}

void SetMaterialColourOnly(const float (&colour)[4]) {
    SetMaterialColour(colour);
}

// Takes the bytes from the lowest upwards: 0x00FFFF gives red 255, green 255, blue 0, which is
// yellow.
void SetColourUB(uint32_t colour) {
    glColor3ub(GLubyte(colour & 0xFF), GLubyte((colour >> 8) & 0xFF), GLubyte((colour >> 16) & 0xFF));
}

void DrawWireSphere(double radius) {
    gldrawing::DrawQuadricSphere(radius, GLU_LINE, 20, 20);
}
void DrawSphere(double radius) {
    gldrawing::DrawQuadricSphere(radius, GLU_FILL, 12, 12);
}
void DrawSmallSphere(double radius) {
    gldrawing::DrawQuadricSphere(radius, GLU_FILL, 8, 8);
}

// Corners lie at plus and minus halfSize, so a halfSize of 1 gives edges of length 2. The corner
// order matters to DrawCube, which culls back faces.
std::array<TCubeFace, 6> CubeFaces(double halfSize) {
    float h = float(halfSize);
    auto P = [](float x, float y, float z) { return ZvPointType{x, y, z, 1}; };
    return {{
        {P(0, 0, 1), {P(-h, -h, h), P(h, -h, h), P(h, h, h), P(-h, h, h)}},
        {P(1, 0, 0), {P(h, -h, h), P(h, -h, -h), P(h, h, -h), P(h, h, h)}},
        {P(-1, 0, 0), {P(-h, -h, -h), P(-h, -h, h), P(-h, h, h), P(-h, h, -h)}},
        {P(0, 0, -1), {P(h, -h, -h), P(-h, -h, -h), P(-h, h, -h), P(h, h, -h)}},
        {P(0, -1, 0), {P(-h, -h, -h), P(h, -h, -h), P(h, -h, h), P(-h, -h, h)}},
        {P(0, 1, 0), {P(-h, h, h), P(h, h, h), P(h, h, -h), P(-h, h, -h)}},
    }};
}

void DrawCube(double halfSize) {
    // Saves the caller's culling state and current normal, both changed below; the matching
    // glPopAttrib restores them.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    for (const TCubeFace& face : CubeFaces(halfSize)) {
        glBegin(GL_POLYGON);
        glNormal3f(face.normal.x, face.normal.y, face.normal.z);
        for (const ZvPointType& c : face.corners)
            glVertex3f(c.x, c.y, c.z);
        glEnd();
    }
    glPopAttrib();
}

// GL stores matrices by column, so column c, row r is m[c * 4 + r]. The translation in m[12] to
// m[14] is kept, so the object stays in place, while its rotation and its scaling both go.
void FaceCameraMatrix(float (&m)[16]) {
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[c * 4 + r] = c == r ? 1.0f : 0.0f;
}

// m[8] and m[10] are the x and z parts of the object's z axis as the viewer sees it. For an object
// turned 30 degrees about y they are 0.5 and 0.866, so the answer is -30 and the turn cancels out.
// If both are 0, atan2 gives 0.
double FaceCameraVerticalAngle(const float (&m)[16]) {
    return -std::atan2(double(m[8]), double(m[10])) * 180.0 / M_PI;
}

void FaceCamera() {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    FaceCameraMatrix(m);
    glLoadMatrixf(m);
}

void FaceCameraVertical() {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    glRotated(FaceCameraVerticalAngle(m), 0, 1, 0);
}

std::string TessellationErrorText(uint32_t code) {
    static const char* const names[] = {"MISSING_BEGIN_POLYGON", "MISSING_BEGIN_CONTOUR",
                                        "MISSING_END_POLYGON",   "MISSING_END_CONTOUR",
                                        "COORD_TOO_LARGE",       "NEED_COMBINE_CALLBACK"};
    // The six codes are consecutive, so the distance from the first is the place in names:
    // GLU_TESS_ERROR3 gives place 2, "MISSING_END_POLYGON". Other codes are shown as numbers.
    if (code >= GLU_TESS_ERROR1 && code <= GLU_TESS_ERROR6)
        return std::string("Error: ") + names[code - GLU_TESS_ERROR1];
    return "Error: " + std::to_string(code);
}

void SetTessellationErrorHandler(TessErrorHandler handler) {
    gldrawing::errorHandler = std::move(handler);
}

// Shrinks to the empty place 0 rather than to nothing, because CombinedVertexCount subtracts it.
void FreeCombinedVertices() {
    gldrawing::combinedVertices.resize(1);
}
size_t CombinedVertexCount() {
    return gldrawing::combinedVertices.size() - 1;
}

namespace gldrawing {

struct TessDeleter {
    void operator()(GLUtesselator* tess) const { gluDeleteTess(tess); }
};
using TessPointer = std::unique_ptr<GLUtesselator, TessDeleter>;

// Answers null if GLU cannot make a tessellator. The _DATA forms of the callbacks pass on each
// polygon's own data pointer, which lets one tessellator serve different receivers in turn.
TessPointer NewTessellator() {
    TessPointer tess(gluNewTess());
    if (!tess) return tess;
    using Proc = void(GLAPIENTRY*)();
    gluTessCallback(tess.get(), GLU_TESS_BEGIN_DATA, reinterpret_cast<Proc>(&OnBegin));
    gluTessCallback(tess.get(), GLU_TESS_VERTEX_DATA, reinterpret_cast<Proc>(&OnVertex));
    gluTessCallback(tess.get(), GLU_TESS_END_DATA, reinterpret_cast<Proc>(&OnEnd));
    gluTessCallback(tess.get(), GLU_TESS_COMBINE_DATA, reinterpret_cast<Proc>(&OnCombine));
    gluTessCallback(tess.get(), GLU_TESS_ERROR_DATA, reinterpret_cast<Proc>(&OnError));
    return tess;
}

} // namespace gldrawing

// The sink travels as the untyped context and the captureless lambdas cast it back. Only its
// address is kept, which suffices because the tessellation ends before this call returns.
void TessellatePolygonTo(const std::vector<ZvPointType>& points, const TTessellationSink& sink) {
    const TTessellationCalls calls{
        const_cast<TTessellationSink*>(&sink),
        [](void* c, uint32_t primitive) { static_cast<const TTessellationSink*>(c)->begin(primitive); },
        [](void* c, const double* xyz) { static_cast<const TTessellationSink*>(c)->vertex(xyz); },
        [](void* c) { static_cast<const TTessellationSink*>(c)->end(); }};
    TessellatePolygonTo(points, calls);
}

void TessellatePolygonTo(const std::vector<ZvPointType>& points, const TTessellationCalls& calls) {
    if (points.size() < 3) return;
    // A generated model tessellates every polygon it is given: one tessellator per thread serves them
    // all, and a polygon tessellated from inside another's callbacks gets its own.
    thread_local gldrawing::TessPointer kept;
    // True while the kept tessellator is inside a polygon on this thread; a nested call sees it
    // and takes the own branch.
    thread_local bool keptBusy = false;
    gldrawing::TessPointer own;
    if (!kept && !keptBusy) kept = gldrawing::NewTessellator();
    if (keptBusy || !kept) own = gldrawing::NewTessellator();
    GLUtesselator* tess = own ? own.get() : kept.get();
    if (!tess) return;
    // Restores the flag on every way out, also when a receiver throws. The old value is copied
    // before the flag is set below, so a nested call puts back true and the outermost one false.
    struct Busy {
        bool& flag;
        bool was;
        ~Busy() { flag = was; }
    } busy{keptBusy, keptBusy};
    if (!own) keptBusy = true;
    // Sized to the outline, so a long outline cannot overrun a fixed buffer. Small outlines on the kept
    // tessellator reuse one buffer per thread; a nested or long one has its own, freed when done.
    constexpr size_t kKeptRecords = 256;
    thread_local std::vector<std::array<double, 3>> keptRecords;
    std::vector<std::array<double, 3>> ownRecords;
    std::vector<std::array<double, 3>>& records =
        !own && points.size() <= kKeptRecords ? keptRecords : ownRecords;
    // Sized in full before the loop: GLU holds pointers into records until gluTessEndPolygon, and
    // a later resize could move them.
    records.resize(points.size());
    gluTessBeginPolygon(tess, const_cast<TTessellationCalls*>(&calls));
    gluTessBeginContour(tess);
    for (size_t i = 0; i < points.size(); ++i) {
        records[i] = {points[i].x, points[i].y, points[i].z};
        // The first pointer gives the position, the second is what OnVertex gets back. Without a
        // gluTessNormal call GLU works out the polygon's plane from the points.
        gluTessVertex(tess, records[i].data(), records[i].data());
    }
    gluTessEndContour(tess);
    gluTessEndPolygon(tess);
}

// Draws at once, so the caller must not be between glBegin and glEnd. A vertexProc replaces
// glVertex3dv and has to issue the vertex itself.
void TessellatePolygon(const std::vector<ZvPointType>& points, TessVertexProc vertexProc) {
    TTessellationSink sink{[](uint32_t primitive) { glBegin(primitive); },
                           [vertexProc](const double* xyz) {
                               if (vertexProc)
                                   vertexProc(xyz);
                               else
                                   glVertex3dv(xyz);
                           },
                           [] { glEnd(); }};
    TessellatePolygonTo(points, sink);
}
