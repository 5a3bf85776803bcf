// The GL side of the visibility hierarchy: bounding boxes and occlusion tests.
#include <GL/gl.h>

#include "foundation/objectmodel/Visible.h"
#include "view/opengl/GLEntryPoints.h"

namespace {
constexpr GLenum kVisibleOcclusionTestHp = 0x8165;
constexpr GLenum kVisibleOcclusionTestResultHp = 0x8166;
constexpr GLenum kVisiblePixelCountNv = 0x8866;

// The entry points are pointers that stay null when the driver lacks them; a partial set counts as
// no support, so callers need no checks of their own.
bool VisibleHasArbQuery() {
    return zvgl::glGenQueriesARB && zvgl::glBeginQueryARB && zvgl::glEndQueryARB &&
           zvgl::glGetQueryObjectuivARB && zvgl::glDeleteQueriesARB;
}

bool VisibleHasNvQuery() {
    return zvgl::glGenOcclusionQueriesNV && zvgl::glBeginOcclusionQueryNV && zvgl::glEndOcclusionQueryNV &&
           zvgl::glGetOcclusionQueryuivNV;
}
} // namespace

// Boxes drawn after this leave the picture and the depth buffer unchanged, yet still go through
// the depth test that the queries count.
void DisableColourDepthWrites() {
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
}

// Sets every mask to true instead of restoring earlier values, so a caller that had some writes
// off must set them again.
void EnableColourDepthWrites() {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
}

// Swapping the corners along one axis turns the faces inward, which matters when face culling is
// on. Only positions are sent; all other GL state is the caller's.
void VisibleClass::DrawBoundingBox(const ZvPointType& a, const ZvPointType& b) {
    glBegin(GL_QUADS);
    // z = a.z
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(a.x, b.y, a.z);
    glVertex3f(b.x, b.y, a.z);
    glVertex3f(b.x, a.y, a.z);
    // z = b.z
    glVertex3f(a.x, a.y, b.z);
    glVertex3f(b.x, a.y, b.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(a.x, b.y, b.z);
    // x = a.x
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(a.x, a.y, b.z);
    glVertex3f(a.x, b.y, b.z);
    glVertex3f(a.x, b.y, a.z);
    // x = b.x
    glVertex3f(b.x, a.y, a.z);
    glVertex3f(b.x, b.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(b.x, a.y, b.z);
    // y = a.y
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, a.y, a.z);
    glVertex3f(b.x, a.y, b.z);
    glVertex3f(a.x, a.y, b.z);
    // y = b.y
    glVertex3f(a.x, b.y, a.z);
    glVertex3f(a.x, b.y, b.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(b.x, b.y, a.z);
    glEnd();
}

void VisibleClass::TestOcclusionHP(const ZvPointType& cornerA, const ZvPointType& cornerB) {
    if (VisibleHasArbQuery()) {
        // This query lives for one call, so the object's own OcclusionQuery stays untouched.
        GLuint query = 0;
        zvgl::glGenQueriesARB(1, &query);
        zvgl::glBeginQueryARB(GL_SAMPLES_PASSED_ARB, query);
        DrawBoundingBox(cornerA, cornerB);
        zvgl::glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        GLuint samples = 0;
        // Asking for the result itself makes the CPU wait until the GPU has finished the box.
        zvgl::glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &samples);
        zvgl::glDeleteQueriesARB(1, &query);
        // Unlike ApplyOcclusionPixelCount, this sets the flag both ways, and a single sample is
        // enough.
        IsVisible = samples > 0;
        return;
    }
    glEnable(kVisibleOcclusionTestHp);
    DrawBoundingBox(cornerA, cornerB);
    glDisable(kVisibleOcclusionTestHp);
    GLboolean result = GL_FALSE;
    glGetBooleanv(kVisibleOcclusionTestResultHp, &result);
    IsVisible = result != GL_FALSE;
}

void VisibleClass::QueryOcclusionNV(const ZvPointType& cornerA, const ZvPointType& cornerB) {
    GLuint pixels = 0;
    if (VisibleHasNvQuery()) {
        // Zero means no query yet; the name made here is kept and reused by later calls.
        if (OcclusionQuery == 0) zvgl::glGenOcclusionQueriesNV(1, &OcclusionQuery);
        zvgl::glBeginOcclusionQueryNV(OcclusionQuery);
        DrawBoundingBox(cornerA, cornerB);
        zvgl::glEndOcclusionQueryNV();
        zvgl::glGetOcclusionQueryuivNV(OcclusionQuery, kVisiblePixelCountNv, &pixels);
    } else if (VisibleHasArbQuery()) {
        if (OcclusionQuery == 0) zvgl::glGenQueriesARB(1, &OcclusionQuery);
        zvgl::glBeginQueryARB(GL_SAMPLES_PASSED_ARB, OcclusionQuery);
        DrawBoundingBox(cornerA, cornerB);
        zvgl::glEndQueryARB(GL_SAMPLES_PASSED_ARB);
        zvgl::glGetQueryObjectuivARB(OcclusionQuery, GL_QUERY_RESULT_ARB, &pixels);
    } else {
        // With neither kind of query there is no count, so IsVisible keeps its value; going on
        // with 0 pixels would hide the object.
        return;
    }
    ApplyOcclusionPixelCount(pixels);
}
