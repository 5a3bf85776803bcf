/*
 * Draws a three-knot curve into a small offscreen view and reads pixels back to confirm the line's
 * colour, its place and the pick names given to the knots. The matrices are set first, then handed
 * to the frustum helper, and drawing is finished before pixels are read.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "../view/ViewTestSupport.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/objectmodel/Visible.h"

class Hermite3D : public view_test::ViewTest {};

TEST_F(Hermite3D, LinesInTheCurveColourAndKnotsWithPickNames) {
    TZvOpenGL& view = MakeView(70, 50);
    auto curve = std::make_unique<PiecewiseHermiteCurveClass>(nullptr);
    for (float x : {0.0f, 60.0f, 120.0f})
        curve->AppendVertex(ZvPointType{x, 50, 0, 1}, false);
    curve->SetUpdatesSuspended(false);
    ASSERT_TRUE(view.MakeCurrent(true));
    glViewport(0, 0, 70, 50);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 130, 0, 100, -1e5, 1e5); // one pixel is two metres
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    SetFrustumMatrices(projection, modelView);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    // Three knots starting at name 7 take 7, 8 and 9, so the call returns 10, the next free name.
    EXPECT_EQ(curve->Draw3D(view, 7), 10);
    glFinish();
    EXPECT_EQ(curve->KnotIndexOfPickName(8), 2);
    EXPECT_EQ(curve->KnotIndexOfPickName(0), 0);
    // The line at y = 50 falls on row 25, inside rows 22 to 27; x = 30 gives column 20.
    auto column = [&](double x) { return view.Surface()->ReadPixels(int((x + 10) / 2), 22, 1, 6); };
    auto has = [](const std::vector<uint32_t>& pixels, uint32_t rgb) {
        for (uint32_t p : pixels)
            if ((p & 0xFFFFFF) == rgb) return true;
        return false;
    };
    EXPECT_TRUE(has(column(30), 0xFF0000)) << "red line between the first two knots";
    EXPECT_TRUE(has(column(90), 0xFF0000));
    EXPECT_FALSE(has(view.Surface()->ReadPixels(int(40 / 2), 5, 1, 6), 0xFF0000))
        << "nothing far off the line";
    view.MakeCurrent(false);
}
