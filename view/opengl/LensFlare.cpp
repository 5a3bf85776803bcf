/*
 * Draws a lens flare as textured quads strung along the line from the centre of the view to the
 * light, plus a white glare when the light is nearly straight ahead. DrawLensFlare loads the
 * pictures and element table on first use, then works in a plane one unit in front of the eye.
 * TestFlareVisibility is a separate check on the depth buffer, so it must run while the scene's
 * depths are still there.
 */
#include "view/opengl/LensFlare.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

#include "foundation/helpers/FastTrig.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "platform/ProgramFolder.h"
#include "view/opengl/TextureUpload.h"

namespace lens_flare {

using Vec = std::array<double, 3>;
Vec Sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec Add(const Vec& a, const Vec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
Vec Scale(const Vec& a, double s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
double Dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec Cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// A zero vector comes back unchanged, which avoids a division by zero.
Vec Unit(const Vec& a) {
    double len = std::sqrt(Dot(a, a));
    return len > 0 ? Scale(a, 1.0 / len) : a;
}
void Vertex(const Vec& v) {
    glVertex3d(v[0], v[1], v[2]);
}

constexpr std::array<float, 3> Red{1, 0, 0}, Green{0, 1, 0}, Blue{0, 0, 1};

} // namespace lens_flare

TFlareElement TZvLensFlares::MakeFlareElement(uint32_t texture, const std::array<float, 3>& unitColour,
                                              float scale, double size, double position) {
    TFlareElement e;
    e.Texture = texture;
    e.Size = size;
    e.Position = position;
    for (int i = 0; i < 3; ++i)
        e.Colour[size_t(i)] = unitColour[size_t(i)] * scale;
    return e;
}

void TZvLensFlares::LoadFlares(TZvTextureUploader& uploader) {
    using namespace lens_flare;
    const std::string folder =
        FlareFolder.empty() ? platform::ProgramFolder() + "/data/flares/" : FlareFolder;
    for (int i = 1; i <= 4; ++i) {
        // Cleared first, so a picture that fails to load leaves 0 here and the drawing loop skips
        // its elements.
        FlareTextures[size_t(i)] = 0;
        TBitmap picture;
        try {
            picture.LoadFromFile(folder + "ZV_FLARE_" + std::to_string(i) + ".bmp");
        } catch (const EPictureError& e) {
            DebugLog(std::string("Lens flare picture missing: ") + e.what());
            continue;
        }
        uploader.UploadTransparentTexture(FlareTextures[size_t(i)], picture);
    }
    const uint32_t f2 = FlareTextures[2], f3 = FlareTextures[3];
    // Entries not filled below keep texture 0 and are never drawn.
    Elements = {};
    // The last argument places the element along the line: 0 is the centre of the view, 1 the
    // light itself, 1.4 a little beyond it, and a negative value lies on the opposite side of the
    // centre.
    Elements[1] = MakeFlareElement(f3, Red, 0.6f, 0.1, 1.4);
    Elements[2] = MakeFlareElement(f2, Green, 0.2f, 0.2, 1.8);
    Elements[3] = MakeFlareElement(f3, Blue, 0.3f, 0.3, 1.6);
    Elements[4] = MakeFlareElement(f3, Red, 0.3f, 0.1, 2.8);
    Elements[5] = MakeFlareElement(f2, Red, 0.25f, 0.15, 2.4);
    Elements[6] = MakeFlareElement(f3, Blue, 0.4f, 0.25, -0.8);
    Elements[7] = MakeFlareElement(f3, Red, 0.6f, 0.4, 0.4);
    Elements[8] = MakeFlareElement(f2, Green, 0.15f, 0.08, 0.1);
    Elements[9] = MakeFlareElement(f3, Red, 0.4f, 0.12, -0.3);
    Elements[10] = MakeFlareElement(f2, Green, 0.15f, 0.08, -1.6);
    // Set even when pictures were missing, so DrawLensFlare does not try the disk again on each
    // frame.
    Loaded = true;
}

double TZvLensFlares::FlareAngle(const TFlareCamera& camera, const std::array<double, 3>& lightPosition) {
    using namespace lens_flare;
    Vec v = Unit(Sub(camera.LookAt, camera.Eye));
    Vec d = Unit(Sub(lightPosition, camera.Eye));
    return FastArcCos(Dot(v, d)) * 180.0 / M_PI;
}

void TZvLensFlares::DrawLensFlare(TZvTextureUploader& uploader, const TFlareCamera& camera,
                                  const std::array<double, 3>& lightPosition) {
    using namespace lens_flare;
    if (!Loaded) LoadFlares(uploader);
    const Vec& e = camera.Eye;
    Vec v = Unit(Sub(camera.LookAt, e));
    Vec d = Unit(Sub(lightPosition, e));
    const double angle = FlareAngle(camera, lightPosition);
    // Beyond the view angle, and for a light behind the eye, there is nothing to see.
    const double dv = Dot(d, v);
    // dv is the cosine of the angle to the light. Stopping at dv <= 0 also protects the division
    // by dv below.
    if (angle > camera.ViewAngle || dv <= 0) return;
    Vec c = Add(e, v);
    // Stretches the light ray until it meets the plane through c that is perpendicular to the view
    // direction. For a light 60 degrees off, dv is 0.5 and the unit ray is doubled.
    Vec q = Add(e, Scale(d, 1.0 / dv));
    Vec g = Sub(q, c);
    // h points from the centre towards the light and w is perpendicular to it in the same plane,
    // so the quads turn with the light's direction.
    Vec h = Unit(g);
    Vec w = Cross(h, v);

    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // Source and frame are added, so black texels leave the picture as it was and overlapping
    // elements brighten each other.
    glBlendFunc(GL_ONE, GL_ONE);
    for (int i = 1; i <= MaxElements; ++i) {
        const TFlareElement& el = Elements[size_t(i)];
        // Half a side of the quad: size 0.4 gives 0.1, so the quad is 0.2 wide in the plane one
        // unit from the eye.
        Vec o = Scale(h, el.Size * 0.25);
        Vec u = Scale(w, el.Size * 0.25);
        glColor3f(el.Colour[0], el.Colour[1], el.Colour[2]);
        if (el.Texture == 0) continue;
        glBindTexture(GL_TEXTURE_2D, el.Texture);
        Vec b = Add(c, Scale(g, el.Position));
        glBegin(GL_QUADS);
        glTexCoord2d(0, 0);
        Vertex(Add(Add(b, o), u));
        glTexCoord2d(1, 0);
        Vertex(Add(Sub(b, o), u));
        glTexCoord2d(1, 1);
        Vertex(Sub(Sub(b, o), u));
        glTexCoord2d(0, 1);
        Vertex(Sub(Add(b, o), u));
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);

    // The glare fades in linearly within 8 degrees: alpha is 0 at 8 degrees, 0.45 at 4 and 0.9
    // straight ahead.
    if (angle < 8.0) {
        // Lighting was switched off for the quads. The glare takes its colour from the material,
        // so it needs lighting on again.
        if (camera.SetDefaultLighting) camera.SetDefaultLighting();
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(-1, 1, -1, 1);
        // With both matrices replaced, the quad from -1 to 1 fills the whole viewport whatever the
        // camera.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        const GLfloat white[4] = {1, 1, 1, GLfloat((8.0 - angle) / 8.0 * 0.9)};
        glMaterialfv(GL_FRONT, GL_AMBIENT, white);
        // GL takes the alpha of a lit vertex from the diffuse material, so this call carries the
        // fade.
        glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
        glBegin(GL_QUADS);
        glNormal3d(0, 0, 1);
        glVertex2d(1, 1);
        glVertex2d(-1, 1);
        glVertex2d(-1, -1);
        glVertex2d(1, -1);
        glEnd();
        // Restores the matrices replaced above. The camera goes first because GL transforms light
        // positions by the current modelview matrix.
        if (camera.ApplyCamera) camera.ApplyCamera();
        if (camera.ApplyLights) camera.ApplyLights();
    }
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
}

bool TestFlareVisibility(const std::array<double, 3>& lightPosition, const double modelView[16],
                         const double projection[16], const int viewport[4]) {
    GLdouble wx = 0, wy = 0, wz = 0;
    if (!gluProject(lightPosition[0], lightPosition[1], lightPosition[2], modelView, projection, viewport,
                    &wx, &wy, &wz))
        return false;
    if (!(wx > 0 && wx < viewport[2] && wy > 0 && wy < viewport[3])) return false;
    // A light behind the eye can project into the viewport; its depth then lies outside 0..1.
    if (!(wz >= 0 && wz <= 1)) return false;
    GLfloat depth = 0;
    // Window coordinates from gluProject and glReadPixels both count y from the bottom, so no flip
    // is needed.
    glReadPixels(GLint(wx), GLint(wy), 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // With the usual clear depth of 1, a value this close to 1 means nothing was drawn at the
    // pixel. The light's own depth is not compared.
    return depth > 0.999999f;
}
