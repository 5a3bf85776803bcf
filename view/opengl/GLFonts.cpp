#include "view/opengl/GLFonts.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "platform/DebugLog.h"
#include "platform/GlyphFont.h"

namespace gl_fonts {

// Vertices made by the tessellator's combine step live until the glyph is compiled.
struct TTessContext {
    std::deque<std::array<GLdouble, 3>> Combined;
    double Z = 0;
};

void APIENTRY TessBegin(GLenum type) {
    glBegin(type);
}
void APIENTRY TessVertex(void* data) {
    glVertex3dv(static_cast<const GLdouble*>(data));
}
void APIENTRY TessEnd() {
    glEnd();
}
void APIENTRY TessCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* user) {
    auto* ctx = static_cast<TTessContext*>(user);
    ctx->Combined.push_back({coords[0], coords[1], ctx->Z});
    *out = ctx->Combined.back().data();
}
void APIENTRY TessError(GLenum error) {
    const GLubyte* text = gluErrorString(error);
    DebugLog(std::string("Glyph tessellation error: ") + (text ? reinterpret_cast<const char*>(text) : "?"));
}

// One face of the glyph at height z, facing +z or -z.
void TessellateFace(GLUtesselator* tess, const TGlyphOutline& glyph, double z, bool front) {
    TTessContext ctx;
    ctx.Z = z;
    std::deque<std::array<GLdouble, 3>> points;
    glNormal3d(0, 0, front ? 1 : -1);
    gluTessNormal(tess, 0, 0, front ? 1 : -1);
    gluTessBeginPolygon(tess, &ctx);
    for (const auto& contour : glyph.Contours) {
        gluTessBeginContour(tess);
        for (const auto& p : contour) {
            points.push_back({p.x, p.y, z});
            gluTessVertex(tess, points.back().data(), points.back().data());
        }
        gluTessEndContour(tess);
    }
    gluTessEndPolygon(tess);
}

// Twice the signed area of a contour: positive when it runs anticlockwise (y up).
double TwiceSignedArea(const std::vector<TGlyphOutline::TPoint>& contour) {
    double sum = 0;
    for (size_t i = 0; i < contour.size(); ++i) {
        const auto& a = contour[i];
        const auto& b = contour[(i + 1) % contour.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// Fonts differ in which way their outer contours run (holes run the other
// way), so the side walls take their direction from the glyph's total signed
// area: the inked side of every edge lies to its left when the outers run
// anticlockwise, to its right otherwise, and each wall faces away from it.
void DrawSides(const TGlyphOutline& glyph, double depth) {
    double area = 0;
    for (const auto& contour : glyph.Contours)
        area += TwiceSignedArea(contour);
    const bool clockwise = area < 0;
    for (const auto& contour : glyph.Contours) {
        glBegin(GL_QUADS);
        for (size_t i = 0; i < contour.size(); ++i) {
            auto a = contour[i];
            auto b = contour[(i + 1) % contour.size()];
            if (clockwise) std::swap(a, b);
            double nx = b.y - a.y, ny = a.x - b.x;
            double len = std::sqrt(nx * nx + ny * ny);
            if (len > 0) glNormal3d(nx / len, ny / len, 0);
            glVertex3d(a.x, a.y, 0);
            glVertex3d(a.x, a.y, -depth);
            glVertex3d(b.x, b.y, -depth);
            glVertex3d(b.x, b.y, 0);
        }
        glEnd();
    }
}

// The glyph as a solid: its face at z = 0, its back at -depth and the walls between.
void DrawSolid(GLUtesselator* tess, const TGlyphOutline& glyph, double depth) {
    if (glyph.Contours.empty()) return;
    TessellateFace(tess, glyph, 0.0, true);
    TessellateFace(tess, glyph, -depth, false);
    DrawSides(glyph, depth);
}

// A tessellator set up for glyph faces; null when GLU has none to give.
std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> NewGlyphTessellator() {
    std::unique_ptr<GLUtesselator, void (*)(GLUtesselator*)> tess(gluNewTess(), &gluDeleteTess);
    if (!tess) return tess;
    GLUtesselator* t = tess.get();
    gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<void(APIENTRY*)()>(&TessBegin));
    gluTessCallback(t, GLU_TESS_VERTEX, reinterpret_cast<void(APIENTRY*)()>(&TessVertex));
    gluTessCallback(t, GLU_TESS_END, reinterpret_cast<void(APIENTRY*)()>(&TessEnd));
    gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(APIENTRY*)()>(&TessCombine));
    gluTessCallback(t, GLU_TESS_ERROR, reinterpret_cast<void(APIENTRY*)()>(&TessError));
    gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_NONZERO);
    return tess;
}

void FreeLists(uint32_t& base, GLsizei count) {
    if (base) glDeleteLists(base, count);
    base = 0;
}

} // namespace gl_fonts

void TZvGLFonts::Build2DFont(const std::string& faceName) {
    TGlyphFont font(faceName, BitmapPixelSize, true);
    gl_fonts::FreeLists(ListBase2D, 128);
    ListBase2D = glGenLists(128);
    if (!ListBase2D) return;
    GLint oldAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int c = 0; c < 128; ++c) {
        TGlyphBitmap g = font.Bitmap(uint8_t(c));
        glNewList(ListBase2D + GLuint(c), GL_COMPILE);
        // The pen moves on by the advance at the end of every glyph.
        glBitmap(g.Width, g.Height, g.OriginX, g.OriginY, g.Advance, 0,
                 g.Bits.empty() ? nullptr : g.Bits.data());
        glEndList();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlignment);
    CharWidth2D.fill(0);
    CharHeight2D.fill(0);
    for (int c = '!'; c <= '~'; ++c) {
        CharWidth2D[size_t(c)] = font.CharWidth(uint8_t(c));
        CharHeight2D[size_t(c)] = font.CharHeight(uint8_t(c));
    }
}

void TZvGLFonts::Build3DFont(const std::string& faceName) {
    if (faceName.size() > MaxFaceNameLength) throw ERangeError();
    TGlyphFont font(faceName, BitmapPixelSize, true);
    gl_fonts::FreeLists(ListBase3D, 256);
    ListBase3D = glGenLists(256);
    if (!ListBase3D) return;
    auto tess = gl_fonts::NewGlyphTessellator();
    if (!tess) return;
    GlyphAdvance3D.fill(0);
    GlyphHeight3D.fill(0);
    for (int c = 0; c < 256; ++c) {
        TGlyphOutline g = font.Outline(uint8_t(c));
        glNewList(ListBase3D + GLuint(c), GL_COMPILE);
        gl_fonts::DrawSolid(tess.get(), g, Extrusion);
        glTranslated(g.Advance, 0, 0);
        glEndList();
        if (c < 255) {
            GlyphAdvance3D[size_t(c)] = g.Advance;
            GlyphHeight3D[size_t(c)] = g.BlackBoxHeight;
        }
    }
}

void DrawExtrudedGlyph(const TGlyphOutline& glyph, double depth) {
    if (auto tess = gl_fonts::NewGlyphTessellator()) gl_fonts::DrawSolid(tess.get(), glyph, depth);
}

void TZvGLFonts::DeleteLists() {
    gl_fonts::FreeLists(ListBase2D, 128);
    gl_fonts::FreeLists(ListBase3D, 256);
}

int32_t TZvGLFonts::GetTextWidth2D(const std::string& text) const {
    int32_t sum = 0;
    for (unsigned char c : text)
        if (c < CharWidth2D.size()) sum += CharWidth2D[c];
    return sum;
}

int32_t TZvGLFonts::GetTextHeight2D(const std::string& text) const {
    int32_t most = 0;
    for (unsigned char c : text)
        if (c < CharHeight2D.size()) most = std::max(most, CharHeight2D[c]);
    return most;
}

double TZvGLFonts::GetTextWidth3D(const std::string& text) const {
    double sum = 0;
    for (unsigned char c : text)
        sum += GlyphAdvance3D[c];
    return sum;
}
