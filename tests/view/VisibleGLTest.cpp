/*
 * Checks the occlusion tests and the write masks they rely on against a real GL context. A wall is
 * painted inside a frame, then boxes behind, in front of and beside it are tested, and the
 * visibility flags are read after the frame. The work runs in the paint handler because the depth
 * buffer and the camera matrices are valid there.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "foundation/objectmodel/Visible.h"
#include "ViewTestSupport.h"

using view_test::ViewTest;

class VisibleGLTest : public ViewTest {
protected:
    // A frame looking down -z from (0, 0, 10) with a wall at z = 0 covering the middle of the view.
    void PaintWallAnd(const std::function<void()>& tests) {
        MakeView(100, 100);
        view->Camera()->Eye = GLPointClass(0, 0, 10);
        view->Lights()->EyeLight()->IsOn = false;
        view->OnPaint = [&](int32_t) {
            glDisable(GL_LIGHTING);
            // The front face lies at z = 0 and spans -1 to 1. Boxes at z = -3 to -2 are behind it,
            // those at z = 1 to 2 in front.
            VisibleClass::DrawBoundingBox(ZvPointType{-1, -1, -0.5f}, ZvPointType{1, 1, 0});
            // The wall's depth stays while the tested boxes leave none of their own, so one test
            // cannot hide the next box.
            DisableColourDepthWrites();
            tests();
            EnableColourDepthWrites();
        };
        view->Paint();
    }
};

TEST_F(VisibleGLTest, BoxBehindTheWallIsHidden) {
    VisibleClass hidden(nullptr), shown(nullptr), beside(nullptr);
    PaintWallAnd([&] {
        // Both start as true, so a false can only come from the test itself.
        hidden.IsVisible = shown.IsVisible = true;
        hidden.TestOcclusionHP(ZvPointType{-0.5f, -0.5f, -3}, ZvPointType{0.5f, 0.5f, -2});
        shown.TestOcclusionHP(ZvPointType{-0.5f, -0.5f, 1}, ZvPointType{0.5f, 0.5f, 2});
        beside.TestOcclusionHP(ZvPointType{2, 2, -3}, ZvPointType{2.5f, 2.5f, -2});
    });
    EXPECT_FALSE(hidden.IsVisible);
    EXPECT_TRUE(shown.IsVisible);
    EXPECT_TRUE(beside.IsVisible);
}

TEST_F(VisibleGLTest, QueryKeepsItsObjectAndClearsOnlyBelowTenPixels) {
    VisibleClass hidden(nullptr), shown(nullptr);
    uint32_t firstQuery = 0;
    PaintWallAnd([&] {
        hidden.IsVisible = shown.IsVisible = true;
        hidden.QueryOcclusionNV(ZvPointType{-0.5f, -0.5f, -3}, ZvPointType{0.5f, 0.5f, -2});
        firstQuery = hidden.OcclusionQuery;
        hidden.QueryOcclusionNV(ZvPointType{-0.5f, -0.5f, -3}, ZvPointType{0.5f, 0.5f, -2});
        // Starts as false although the box is in plain sight: the query may clear the flag but
        // does not set it.
        shown.IsVisible = false;
        shown.QueryOcclusionNV(ZvPointType{-0.5f, -0.5f, 1}, ZvPointType{0.5f, 0.5f, 2});
    });
    EXPECT_NE(firstQuery, 0u);
    EXPECT_EQ(hidden.OcclusionQuery, firstQuery);
    EXPECT_FALSE(hidden.IsVisible);
    // Ten pixels or more leave the flag as it was.
    EXPECT_FALSE(shown.IsVisible);
}

TEST_F(VisibleGLTest, ColourAndDepthWritesSwitch) {
    MakeView(16, 16);
    ASSERT_TRUE(view->MakeCurrent(true));
    DisableColourDepthWrites();
    GLboolean colour[4], depth;
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_FALSE(colour[0] || colour[1] || colour[2] || colour[3] || depth);
    EnableColourDepthWrites();
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_TRUE(colour[0] && colour[1] && colour[2] && colour[3] && depth);
    view->MakeCurrent(false);
}
