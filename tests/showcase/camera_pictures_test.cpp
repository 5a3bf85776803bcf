// The showcase from each of its camera positions, drawn as the window draws it (kavro-inspect render) and
// judged by what the scene puts in each part of the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "project/ProjectClass.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/InspectRun.h"

namespace {

using showcase::ShowcaseSuite;

constexpr int W = 480, H = 270;

struct Rgb {
    int r, g, b;
};
using ColourTest = std::function<bool(Rgb)>;

// The pale blue of the sky and of the haze over the distance.
bool Sky(Rgb c) {
    return c.b > c.r + 20 && c.b >= c.g && c.r > 90;
}
// Grass, fields and hill.
bool Green(Rgb c) {
    return c.g > c.r + 10 && c.g > c.b + 15;
}
// Asphalt, concrete, paving and the bridge's deck: no colour to speak of.
bool Grey(Rgb c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) < 25;
}
// Deep blue water, darker than the sky.
bool Water(Rgb c) {
    return c.b > c.r + 40 && c.r < 90;
}

// A part of the picture in fractions of its width and height, and the least share of its pixels that
// must be of a kind; a share of 0 with `most` says none may be.
struct Expect {
    const char* what;
    double x0, y0, x1, y1;
    ColourTest kind;
    double least;
    double most = 1.0;
};

struct Camera {
    const char* name;
    std::vector<Expect> expects;
};

double Share(const TBitmap& picture, const Expect& e) {
    // The picture's outermost pixels are the view's frame, not the scene.
    const int x0 = std::max(1, int(e.x0 * W)), x1 = std::min(W - 1, int(e.x1 * W));
    const int y0 = std::max(1, int(e.y0 * H)), y1 = std::min(H - 1, int(e.y1 * H));
    int hits = 0, all = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = picture.Pixel(x, y);
            hits += e.kind(Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
            ++all;
        }
    return all ? double(hits) / all : 0;
}

const std::vector<Camera>& Cameras() {
    static const std::vector<Camera> cameras = {
        {"Crossing",
         {{"sky over the hill", 0.35, 0.0, 0.65, 0.03, Sky, 0.9},
          {"the town's lawns behind the crossing", 0.35, 0.28, 0.65, 0.42, Green, 0.9},
          {"the crossing's roadway", 0.35, 0.5, 0.65, 0.85, Grey, 0.9},
          {"no sky below the horizon", 0.0, 0.25, 1.0, 1.0, Sky, 0.0, 0.002}}},
        {"River Bridge",
         {{"sky", 0.1, 0.05, 0.9, 0.4, Sky, 0.95},
          {"the bridge's deck across the view", 0.1, 0.475, 0.9, 0.495, Grey, 0.7},
          {"the river under it", 0.1, 0.72, 0.9, 0.97, Water, 0.85},
          {"no sky below the bank", 0.0, 0.56, 1.0, 1.0, Sky, 0.0, 0.002}}},
        {"Tunnel Mouth",
         {{"sky over the hill", 0.35, 0.0, 0.65, 0.03, Sky, 0.9},
          {"the hill over the tunnel", 0.35, 0.18, 0.65, 0.32, Green, 0.9},
          {"the portal", 0.45, 0.38, 0.55, 0.46, Grey, 0.9},
          {"the road into it", 0.47, 0.8, 0.6, 0.95, Grey, 0.9},
          {"no sky in the hill", 0.25, 0.2, 0.75, 1.0, Sky, 0.0, 0.002}}},
        {"Lake Promenade",
         {{"sky over the far hills", 0.1, 0.05, 0.9, 0.3, Sky, 0.95},
          {"the lake", 0.75, 0.55, 0.98, 0.6, Water, 0.9},
          {"the promenade's lawn in front", 0.1, 0.7, 0.9, 0.97, Green, 0.9},
          {"no sky below the horizon", 0.0, 0.52, 1.0, 1.0, Sky, 0.0, 0.002}}},
        {"Hill Top",
         {{"sky", 0.1, 0.05, 0.9, 0.5, Sky, 0.95},
          {"the hill's slope", 0.35, 0.78, 0.65, 0.86, Green, 0.9},
          {"no sky below the horizon", 0.0, 0.62, 1.0, 1.0, Sky, 0.0, 0.002}}},
        {"Town From Above",
         {{"the Valley Road across the town", 0.0, 0.49, 0.3, 0.51, Grey, 0.9},
          {"the lawns", 0.0, 0.05, 0.45, 0.45, Green, 0.5},
          {"straight down: no sky (but a pale blue office wall)", 0.0, 0.0, 1.0, 1.0, Sky, 0.0, 0.002}}},
    };
    return cameras;
}

TEST_F(ShowcaseSuite, EachCameraPositionShowsWhatTheSceneHoldsThere) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
    // Six openings and drawings of the whole scene: drawing is left to the plain build, as the drawing
    // test programs are.
    GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
    ASSERT_EQ(project->GetCameraPositionCount(), int32_t(Cameras().size()));
    auto PicturePath = [](int32_t i) { return work->Path() + "/camera" + std::to_string(i) + ".png"; };
    std::vector<std::string> runs;
    for (int32_t i = 1; i <= project->GetCameraPositionCount(); ++i) {
        const CameraPositionType& position = project->cameraPositions[size_t(i)];
        char view[200];
        std::snprintf(view, sizeof view, " --eye %.3f,%.3f,%.3f --at %.3f,%.3f,%.3f", position.eye.x,
                      position.eye.y, position.eye.z, position.viewPoint.x, position.viewPoint.y,
                      position.viewPoint.z);
        const std::string args = "render " + showcase::ShowcasePackage() + " " + PicturePath(i) + " --size " +
                                 std::to_string(W) + "x" + std::to_string(H) + view;
        runs.push_back(args);
    }
    // Side by side: each opening of the package has a folder of its own.
    std::vector<std::future<test_support::InspectResult>> drawn;
    for (const std::string& args : runs)
        drawn.push_back(std::async(std::launch::async, [args] { return test_support::RunInspect(args); }));
    for (int32_t i = 1; i <= project->GetCameraPositionCount(); ++i) {
        const CameraPositionType& position = project->cameraPositions[size_t(i)];
        const Camera& camera = Cameras()[size_t(i - 1)];
        SCOPED_TRACE(position.name);
        const test_support::InspectResult r = drawn[size_t(i - 1)].get();
        EXPECT_EQ(position.name, camera.name);
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string out = PicturePath(i);
        TBitmap picture;
        picture.LoadFromFile(out);
        ASSERT_EQ(picture.Width(), W);
        ASSERT_EQ(picture.Height(), H);
        for (const Expect& e : camera.expects) {
            const double share = Share(picture, e);
            EXPECT_GE(share, e.least) << e.what << " (" << out << ")";
            EXPECT_LE(share, e.most) << e.what << " (" << out << ")";
        }
    }
}

} // namespace
