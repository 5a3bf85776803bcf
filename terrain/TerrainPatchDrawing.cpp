// A patch drawn on its own: its triangles while the view renders offscreen (cells cannot use their
// display lists then), and the selected patch's box and inner points for editing.
#include <GL/gl.h>

#include "foundation/helpers/GLDrawing.h"
#include "platform/ZvAssert.h"
#include "terrain/TerrainDrawing.h"
#include "terrain/TerrainPatch.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {
const float PatchWhite[4] = {1, 1, 1, 1};
const float PatchYellow[4] = {1, 1, 0, 1};
const float PatchRed[4] = {1, 0, 0, 1};
} // namespace

void DelaunayClass::DrawTriangles(TZvOpenGL& view) {
    if (!triangulated) return;
    ZV_ASSERT(view.Offscreen, "Assertion failure");
    SetMaterialColour(PatchWhite);
    glEnable(GL_TEXTURE_2D);
    for (size_t k = 1; k < triangles.size(); ++k) {
        PolygonClass* t = triangles[k].get();
        if (!t) continue;
        if (t->texture) {
            // The offscreen context starts without the ground's textures.
            EnsureTextureUploaded(view, t->texture);
            glBindTexture(GL_TEXTURE_2D, t->texture->GetGLName(view));
        }
        glBegin(GL_TRIANGLES);
        t->Draw(view, false);
        glEnd();
    }
    glDisable(GL_TEXTURE_2D);
    SetMaterialColour(PatchWhite);
}

void DelaunayClass::DrawBounds() {
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(1, 1, 0);
    glLineWidth(3);
    const double top = outerMax[1] + 2, bottom = outerMin[1] - 2;
    const double corners[4][2] = {{outerMin[0], outerMin[2]},
                                  {outerMax[0], outerMin[2]},
                                  {outerMax[0], outerMax[2]},
                                  {outerMin[0], outerMax[2]}};
    glBegin(GL_LINE_LOOP);
    for (const auto& c : corners)
        glVertex3d(c[0], top, c[1]);
    glEnd();
    glBegin(GL_LINES);
    for (const auto& c : corners) {
        glVertex3d(c[0], top, c[1]);
        glVertex3d(c[0], bottom, c[1]);
    }
    glEnd();
    glLineWidth(1);
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

void DelaunayClass::DrawPoints(TZvOpenGL&, int32_t selectedPoint) {
    // Picking thousands of markers makes the view unusable; such patches are edited by other means.
    if (numberOfPoints > 2000) return;
    const int32_t last = UsablePointCount();
    for (int32_t i = edgePoints + 1; i <= last; ++i) {
        const VertexType& p = points[size_t(i)];
        glLoadName(GLuint(i));
        SetMaterialColour(p.selection > 0 || i == selectedPoint ? PatchYellow : PatchRed);
        glPushMatrix();
        glTranslated(p.position.x, p.position.y, p.position.z);
        if (p.marker)
            DrawCube(0.75);
        else
            DrawSphere(0.75);
        glPopMatrix();
    }
    glLoadName(0);
}
