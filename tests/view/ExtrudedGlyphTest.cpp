// Extruded glyphs are closed solids facing outwards: back-face culling, which
// every frame enables, must not change what the depth buffer holds.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/GlyphFont.h"
#include "view/opengl/GLFonts.h"
#include "WindowTestSupport.h"

using window_test::WindowViewTest;

namespace {

struct GlyphDepthPictures {
    std::vector<float> culled, unculled;
};

} // namespace

class ExtrudedGlyphTest : public WindowViewTest {
protected:
    // The depth buffer of one frame of draw, seen from eye towards centre, with
    // and without back-face culling.
    GlyphDepthPictures DepthPictures(const std::function<void()>& draw, const float eye[3],
                                     const float centre[3]) {
        GlyphDepthPictures pictures;
        GLCameraClass& camera = *view->Camera();
        camera.Eye = GLPointClass(eye[0], eye[1], eye[2]);
        camera.ViewPoint = GLPointClass(centre[0], centre[1], centre[2]);
        camera.MinViewDistance = 0.5;
        camera.MaxViewDistance = 10;
        for (bool cull : {true, false}) {
            std::vector<float>& depth = cull ? pictures.culled : pictures.unculled;
            view->OnPaint = [&](int32_t mode) {
                if (mode != GL_RENDER) return;
                ++frames;
                EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
                if (!cull) glDisable(GL_CULL_FACE);
                draw();
                glFinish();
                depth.assign(size_t(kSide) * kSide, 0);
                glReadBuffer(GL_BACK);
                glReadPixels(0, 0, kSide, kSide, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
            };
            EXPECT_TRUE(PaintAndWait(frames));
        }
        return pictures;
    }
    // Pixels drawn at all, and pixels whose depth differs between the two pictures.
    static void Compare(const GlyphDepthPictures& p, int& covered, int& differing) {
        covered = differing = 0;
        for (size_t i = 0; i < p.unculled.size(); ++i) {
            covered += p.unculled[i] < 1;
            differing += std::fabs(p.culled[i] - p.unculled[i]) > 1e-6f;
        }
    }
    void ExpectSameFromAllSides(const std::function<void()>& draw, const float centre[3], double size) {
        // Front, back, a grazing side view and from below.
        const float offsets[][3] = {
            {0.9f, 0.6f, 1.6f}, {-0.9f, -0.5f, -1.6f}, {1.8f, 0.2f, 0.25f}, {-0.3f, -1.7f, 0.6f}};
        for (const auto& o : offsets) {
            const float eye[3] = {float(centre[0] + o[0] * size), float(centre[1] + o[1] * size),
                                  float(centre[2] + o[2] * size)};
            SCOPED_TRACE(testing::Message() << "eye offset " << o[0] << ", " << o[1] << ", " << o[2]);
            int covered = 0, differing = 0;
            Compare(DepthPictures(draw, eye, centre), covered, differing);
            EXPECT_GT(covered, kSide * kSide / 20);
            // A pixel centre that falls exactly on a silhouette edge may belong to the back face
            // alone; anything beyond such strays is a wall or face turned the wrong way.
            EXPECT_LE(differing, covered / 500) << covered << " pixels covered";
        }
    }
    void SetUp() override {
        WindowViewTest::SetUp();
        if (IsSkipped()) return;
        MakeView(kSide, kSide);
        view->OnPaint = [&](int32_t mode) { frames += mode == GL_RENDER; };
        ASSERT_TRUE(ShowAndWait(frames));
    }
    static constexpr int kSide = 128;
    int frames = 0;
};

TEST_F(ExtrudedGlyphTest, FontGlyphsAreClosedAndFaceOutwards) {
    ASSERT_TRUE(view->MakeCurrent(true));
    view->Build3DFont("DejaVu Sans");
    view->MakeCurrent(false);
    const uint32_t base = view->Fonts.ListBase3D;
    ASSERT_NE(base, 0u);
    for (char c : {'H', 'O', 'g'}) {
        SCOPED_TRACE(c);
        const float centre[3] = {float(view->Fonts.GlyphAdvance3D[size_t(c)] / 2), 0.35f, -0.2f};
        ExpectSameFromAllSides([&] { glCallList(base + GLuint(c)); }, centre, 1.0);
    }
}

// Outer contours run one way or the other, by font; holes run the other way.
TEST_F(ExtrudedGlyphTest, BothContourDirectionsGiveOutwardWalls) {
    const std::vector<TGlyphOutline::TPoint> outer = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const std::vector<TGlyphOutline::TPoint> hole = {{0.3, 0.3}, {0.3, 0.7}, {0.7, 0.7}, {0.7, 0.3}};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise outer contour" : "anticlockwise outer contour");
        TGlyphOutline glyph;
        glyph.Contours = {outer, hole};
        if (reversed)
            for (auto& contour : glyph.Contours)
                std::reverse(contour.begin(), contour.end());
        const float centre[3] = {0.5f, 0.5f, -0.2f};
        ExpectSameFromAllSides([&] { DrawExtrudedGlyph(glyph, 0.4); }, centre, 1.2);
    }
}
