#pragma once
#include <GL/gl.h>

// A red triangle over the lower-left half of a width x height surface,
// drawn the fixed-function way the view draws.
inline void DrawLowerLeftTriangle(int width, int height) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3f(1, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0);
    glVertex2f(static_cast<float>(width), 0);
    glVertex2f(0, static_cast<float>(height));
    glEnd();
}
