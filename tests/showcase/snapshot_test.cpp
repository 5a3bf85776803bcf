// Snapshots of the showcase taken one after another: each draws in a context of its own, and what the
// last one made there (the crossing's surface, the road works, the clouds, the moon) went with it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "intersections/IntersectionTycoon.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "project/ViewerSwitches.h"
#include "roads/RoadClass.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/SkyClass.h"
#include "scenery/ShorelineClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/TourView.h"
#include "traffic/RoadObstructionClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace snapshot_test {
namespace {

using showcase::ShowcaseSuite;

constexpr int kWidth = 240, kHeight = 136;

std::vector<uint32_t> Pixels(const TBitmap& picture) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < picture.Height(); ++y)
        for (int x = 0; x < picture.Width(); ++x)
            pixels.push_back(picture.Pixel(x, y));
    return pixels;
}

int Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

struct Look {
    const char* what;
    ZvPointType eye, at;
    bool night;
};

// The crossing, the road works, the car park's patch of ground, the clouds and, at night, the moon, each
// in view in one of the looks.
class Snapshots : public ShowcaseSuite {
protected:
    void SetUp() override {
        ShowcaseSuite::SetUp();
        switches = DisplaySwitches;
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "drawing only: not under the sanitizers";
#endif
        ASSERT_GT(project->intersections->GetCount(), 0);
        ASSERT_NE(project->GetRoad(1)->GetObstruction(1), nullptr);
        ASSERT_NE(project->sky, nullptr);
        SetViewerStartSwitches();
        DisplaySwitches[_Clouds] = true;
        DisplaySwitches[_Moon] = true;
        // The night sky looks north, the moon 3 degrees up in front of it.
        const double up = 3 * M_PI / 180;
        looks = {
            {"the crossing", project->cameraPositions[1].eye, project->cameraPositions[1].viewPoint, false},
            {"the road works", showcase::OnGround(725, 112, 725), showcase::OnGround(725, 100, 695), false},
            {"the car park's ground", showcase::OnGround(790, 250, 680), showcase::OnGround(790, 100, 505),
             false},
            {"the clouds", showcase::OnGround(720, 150, 820), showcase::OnGround(720, 500, 520), false},
            {"the night sky", showcase::OnGround(720, 150, 820),
             showcase::OnGround(720, 150 + 1000 * std::tan(up), -180), true},
        };
        MoonClass& moon = *project->moon;
        moon.azimuth = 0;
        moon.elevation = 3;
        moon.direction = {0, float(std::sin(up) * MoonClass::Distance),
                          float(-std::cos(up) * MoonClass::Distance), 1};
    }
    void TearDown() override {
        TextureMainView = nullptr;
        DisplaySwitches = switches;
        ShowcaseSuite::TearDown();
    }
    void Prepare(const Look& look) {
        project->positionSunAndMoon = look.night;
        project->twilight = false;
        project->night = look.night;
        project->moon->visible = look.night;
    }
    std::vector<uint32_t> Snapshot(const Look& look) {
        ProjectSnapshotOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.eye = look.eye;
        options.at = look.at;
        TBitmap picture;
        RenderProjectSnapshot(*project, options, picture);
        return Pixels(picture);
    }

    decltype(DisplaySwitches) switches{};
    std::vector<Look> looks;
};

TEST_F(Snapshots, ASecondSnapshotDrawsWhatTheFirstDrew) {
    for (const Look& look : looks) {
        SCOPED_TRACE(look.what);
        Prepare(look);
        const std::vector<uint32_t> first = Snapshot(look);
        EXPECT_EQ(Differing(Snapshot(look), first), 0);
        int unlike = 0;
        for (uint32_t p : first)
            unlike += p != first.front();
        EXPECT_GT(unlike, kWidth * kHeight / 100) << "the picture shows something";
    }
    EXPECT_NE(project->sky->layer1List, 0u) << "the clouds were drawn from their lists";
    EXPECT_NE(project->moon->sphereList, 0u) << "and the moon from its";
    EXPECT_NE(project->GetRoad(1)->GetObstruction(1)->displayList, 0);
    const ZvPointType carPark = showcase::OnGround(790, 0, 505);
    EXPECT_NE(project->terrain->Cell(int32_t(carPark.x / gridDeltaX) + 1, int32_t(carPark.z / gridDeltaZ) + 1)
                  ->displayList,
              0)
        << "a cell under the patch";
}

// Beside the program's view, whose lists the snapshot's context does not hold: the snapshot draws what
// one taken alone draws, and leaves the view's lists as they were.
TEST_F(Snapshots, ASnapshotBesideTheProgramsViewDrawsWhatOneTakenAloneDraws) {
    // The water's mirror is a render target of one context, not a list: it stays out of this comparison.
    DisplaySwitches[_Shoreline] = false;
    std::vector<std::vector<uint32_t>> alone;
    for (const Look& look : looks) {
        Prepare(look);
        alone.push_back(Snapshot(look));
    }
    TZvOpenGL view(HeadlessSurfaceSource(), kWidth, kHeight);
    view.WMCreate();
    TextureMainView = &view;
    ProjectClass::FrameStateType frame;
    tour_view::Prepare(view, *project, frame);
    auto paint = [&] {
        view.Paint();
        EXPECT_TRUE(view.MakeCurrent(true));
        std::vector<uint32_t> pixels = view.Surface()->ReadPixels(0, 0, kWidth, kHeight);
        view.MakeCurrent(false);
        return pixels;
    };
    for (size_t i = 0; i < looks.size(); ++i) {
        const Look& look = looks[i];
        SCOPED_TRACE(look.what);
        Prepare(look);
        view.Camera()->Eye = GLPointClass(look.eye.x, look.eye.y, look.eye.z, 1);
        view.Camera()->ViewPoint = GLPointClass(look.at.x, look.at.y, look.at.z, 1);
        paint();
        const std::vector<uint32_t> before = paint();
        EXPECT_EQ(Differing(Snapshot(look), alone[i]), 0);
        EXPECT_EQ(Differing(paint(), before), 0) << "the view's own lists";
    }
    const auto* sky = project->sky.get();
    EXPECT_NE(sky->layer1List, 0u);
    EXPECT_EQ(sky->listContext, view.ContextId()) << "the clouds' lists stayed the view's";
    EXPECT_EQ(project->moon->sphereContext, view.ContextId());
    ASSERT_TRUE(view.MakeCurrent(true));
    for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
        project->shorelines->Items(i)->FreeGLResources(view);
    view.MakeCurrent(false);
}

} // namespace
} // namespace snapshot_test
