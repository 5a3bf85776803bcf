// Ground without texture rules shows the "No Texture Applied" placeholder: drawn for real and read back
// from above, with -z at the top as street maps lie, it reads the right way up.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "platform/Stream.h"
#include "tests/support/FlatLitView.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/ZvOpenGL.h"

namespace ground_placeholder {

using namespace terrain_test;

constexpr int W = 320, H = 320;
// Ten cells of 8 m: one repeat of a ground picture.
constexpr double kTile = 80;

class GroundPlaceholder : public TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        TMessagePump::SetCurrent(&pump);
    }
    void TearDown() override {
        if (view) {
            view->MakeCurrent(false);
            project.reset();
            view.reset();
        }
        TMessagePump::SetCurrent(nullptr);
        TerrainTest::TearDown();
    }
    TManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
};

TEST_F(GroundPlaceholder, ReadsTheRightWayUpFromAbove) {
    // A flat scene without texture rules, opened and built as the program opens a file.
    std::ostringstream text;
    text << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n  terrain = "
            "TerrainClass\n"
         << GridKeys(26, 26, 8, 8, [](int, int) { return 0; }) << "  end TerrainClass\nend ProjectClass\n";
    TMemoryStream stream(text.str());
    project = ProjectClass::OpenScene(stream);
    CurrentProject = project.get();
    TZvProgressRecorder progress;
    project->PrepareOpenedScene(&progress, nullptr);

    view = test_support::MakeFlatLitView(W, H);
    ASSERT_TRUE(view->MakeCurrent(true));
    project->UploadTextures(*view, false);
    glViewport(0, 0, W, H);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kTile / 2, kTile / 2, -kTile / 2, kTile / 2, 1, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The first repeat of the picture, from (0, 0) to (80, 80).
    gluLookAt(kTile / 2, 100, kTile / 2, kTile / 2, 0, kTile / 2, 0, 0, -1);
    view->ApplyLights();
    project->DrawScene(*view, {});
    glFinish();
    // Rows from the top of the picture: the top is -z.
    const std::vector<uint32_t> pixels = view->Surface()->ReadPixels(0, 0, W, H);
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 300; };

    TBitmap placeholder;
    ProjectClass::DrawNoTextureThumbnail(placeholder);
    const int n = placeholder.Width();
    ASSERT_EQ(placeholder.Height(), n);
    // The elements of the picture whose neighbours all agree with them (inside the words' strokes, or clear
    // of them), at their middles on the ground, compared with the picture as it stands and turned over: the
    // strokes' exact shapes depend on the fonts installed, but the right way up the drawing must match the
    // picture far better than upside down.
    auto ink = [&](int column, int row) { return dark(placeholder.Pixel(column, row)); };
    int words = 0, upright = 0, turned = 0;
    for (int row = 1; row + 1 < n; ++row)
        for (int column = 1; column + 1 < n; ++column) {
            const bool here = ink(column, row);
            words += here;
            bool plain = true;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc)
                    plain = plain && ink(column + dc, row + dr) == here;
            if (!plain) continue;
            auto drawnAt = [&](int r) {
                const int px = int((column + 0.5) / n * W), py = int((r + 0.5) / n * H);
                return dark(pixels[size_t(py) * W + size_t(px)]);
            };
            upright += drawnAt(row) != here;
            turned += drawnAt(n - 1 - row) != here;
        }
    ASSERT_GT(words, 100) << "the placeholder holds its words";
    EXPECT_LT(upright * 4, turned) << "elements unlike the picture: " << upright << " upright, " << turned
                                   << " turned over";
}

} // namespace ground_placeholder
