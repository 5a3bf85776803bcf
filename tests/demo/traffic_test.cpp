// The demo scene's traffic as a person sees it: a car its generators start, drawn on its road.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "tests/demo/DemoSuite.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

class DemoTraffic : public demo_scene::DemoSuite {
protected:
    void TearDown() override {
        project->ResetTraffic();
        project->FreeRemovedObjects();
        DisplaySwitches.fill(false);
        TextureMainView = nullptr;
    }
    // The first car the generators start on the east road, which runs along x at the eye's z, once it is
    // well away from both the road's start and the crossing.
    static CarInstanceClass* CarOnTheEastRoad() {
        project->ResetTraffic();
        zvrandom::SetRandSeed(3);
        for (int step = 0; step < 3000; ++step) {
            project->StepSimulation(200);
            std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
            for (auto* o = project->movingObjectHead; o; o = o->Next) {
                auto* car = ZvAs<CarInstanceClass>(o);
                const ZvPointType p = car && car->Driver ? car->Driver->GetFrontPoint() : ZvPointType{};
                if (car && std::abs(p.z - 1275) < 4 && p.x > 400 && p.x < 1300) return car;
            }
        }
        return nullptr;
    }
};

// Looking straight down on a car of the east road: the car's body, red, is long along the road (x across
// the picture) and narrow across it.
TEST_F(DemoTraffic, ACarSeenFromAboveLiesAlongItsRoad) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    CarInstanceClass* car = CarOnTheEastRoad();
    ASSERT_TRUE(car);
    const ZvPointType at = car->Driver->GetFrontPoint();
    constexpr int W = 200, H = 200;
    DisplaySwitches.fill(false);
    for (DisplayType d : {_Road, _Models, _SunLight})
        DisplaySwitches[d] = true;
    TZvOpenGL view(HeadlessSurfaceSource(), W, H);
    view.WMCreate();
    TextureMainView = &view;
    view.SetBackgroundColour(0x000000);
    GLCameraClass& camera = *view.Camera();
    // 20 m above the car, a hair to its south so that the view has an up direction: x runs across the
    // picture, z down it.
    camera.Eye = GLPointClass(at.x, at.y + 20, at.z + 0.01, 1);
    camera.ViewPoint = GLPointClass(at.x, at.y, at.z, 1);
    camera.MinViewDistance = 1;
    camera.MaxViewDistance = 200;
    camera.ViewAngle = 45;
    ProjectClass::FrameStateType state;
    state.trafficOn = true;
    view.OnPaint = [&](int32_t mode) {
        state.mode = uint32_t(mode);
        project->DrawFrame(view, state);
    };
    view.Paint();
    view.Paint();
    ASSERT_TRUE(view.MakeCurrent(true));
    const std::vector<uint32_t> pixels = view.Surface()->ReadPixels(0, 0, W, H);
    view.MakeCurrent(false);
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t p = pixels.at(size_t(y) * W + size_t(x));
            const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            // The body's red, lit from above; the cabin over its middle is pale blue.
            if (r > 150 && g < r * 0.7 && b < r * 0.7) {
                x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
            }
        }
    ASSERT_GE(x1, 0) << "no car in the picture";
    const int along = x1 - x0 + 1, across = y1 - y0 + 1;
    // 3.64 m by 1.5 m, its top 19 m from the eye: about 46 by 19 pixels.
    EXPECT_GT(along, 2 * across) << along << " x " << across;
    EXPECT_NEAR(along, 46, 5);
    // The car is in the middle of the picture.
    EXPECT_NEAR((x0 + x1) / 2.0, W / 2, 4);
    EXPECT_NEAR((y0 + y1) / 2.0, H / 2, 4);
}

// The state of every signal: each controller's phase, its part and time left, and every drive path's
// light.
std::vector<std::tuple<int32_t, int32_t, double>> Signals(ProjectClass& project) {
    std::vector<std::tuple<int32_t, int32_t, double>> all;
    for (int32_t i = 1; i <= project.GetIntersectionCount(); ++i) {
        auto* x = ZvAs<IntersectionDriveBaseClass>(project.GetIntersection(i));
        TrafficControllerClass* controller = x ? x->SignalController() : nullptr;
        if (!controller) continue;
        TrafficPhaseClass* phase = controller->CurrentPhase();
        all.emplace_back(controller->CurrentPhaseIndex(), phase ? int32_t(phase->State()) : -1,
                         controller->StateTimer());
        for (int32_t k = 1; k <= x->DrivepathCount(); ++k)
            all.emplace_back(-k, x->intersectionDrivepaths->Item(k)->SignalState.load(), 0);
    }
    return all;
}

class DemoTrafficReset : public demo_scene::DemoSuite {};

// Traffic run after a reset starts afresh: the signals where the scene's opening left them, not
// mid-cycle where the last run stopped.
TEST_F(DemoTrafficReset, ResettingTrafficStartsEverySignalAtTheStartOfItsCycle) {
    const auto opened = Signals(*project);
    ASSERT_FALSE(opened.empty()) << "the demo has no signals";
    project->StepSimulation(200);
    const auto firstStep = Signals(*project);
    zvrandom::SetRandSeed(3);
    for (int32_t step = 0; step < 5 * 37; ++step) {
        project->StepSimulation(200);
        project->FreeRemovedObjects();
    }
    ASSERT_NE(Signals(*project), opened) << "the run left the signals where they began";
    project->ResetTraffic();
    project->FreeRemovedObjects();
    EXPECT_EQ(Signals(*project), opened);
    project->StepSimulation(200);
    EXPECT_EQ(Signals(*project), firstStep);
    project->ResetTraffic();
    project->FreeRemovedObjects();
}

} // namespace
