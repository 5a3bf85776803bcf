// The fly-over tour switches the traffic on as it starts and ends at the signalled crossing: by then the
// cars from the roads' ends must have reached it, so that the tour's last picture shows traffic.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <string>

#include "foundation/helpers/ZvRandom.h"
#include "project/ScriptClass.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "traffic/CarInstanceClass.h"

namespace {

using showcase::ShowcaseSuite;

// Cars in front of the camera, within a cone about the width of the window's view and 150 m deep.
int CarsInView(ProjectClass& project, const CameraPositionType& camera) {
    const double vx = camera.viewPoint.x - camera.eye.x, vz = camera.viewPoint.z - camera.eye.z;
    const double length = std::hypot(vx, vz);
    int n = 0;
    std::lock_guard<std::recursive_mutex> guard(project.movingObjectLock);
    for (MovingObjectInstanceClass* o = project.movingObjectHead; o; o = o->Next) {
        if (!ZvAs<CarInstanceClass>(o)) continue;
        const double dx = o->Position.x - camera.eye.x, dz = o->Position.z - camera.eye.z;
        const double along = (dx * vx + dz * vz) / length, across = std::abs(dx * vz - dz * vx) / length;
        // Nearer than 20 m the view looks over the car.
        n += along > 20 && along < 150 && across < along * std::tan(20 * M_PI / 180);
    }
    return n;
}

TEST_F(ShowcaseSuite, TheTourEndsOnTheCrossingWithCarsOnIt) {
    ScriptClass* tour = nullptr;
    for (int32_t i = 1; i <= project->GetScriptCount(); ++i)
        if (auto* s = ZvAs<ScriptClass>(project->scriptList[size_t(i)]); s && s->name == "Fly-over tour")
            tour = s;
    ASSERT_NE(tour, nullptr);
    const double end = tour->Action(tour->GetActionCount()).time;
    const CameraPositionType* crossing = nullptr;
    for (int32_t i = 1; i <= project->GetCameraPositionCount(); ++i)
        if (project->cameraPositions[size_t(i)].name == "Crossing")
            crossing = &project->cameraPositions[size_t(i)];
    ASSERT_NE(crossing, nullptr);

    // The generators draw their cars at random, and the signals hold a side back for half a minute: at
    // least half the runs must show traffic (7 of these 10 do; none did with generators 1 km out).
    int showing = 0;
    constexpr int kRuns = 10;
    for (uint32_t seed = 1; seed <= kRuns; ++seed) {
        zvrandom::SetRandSeed(seed);
        project->ResetTraffic();
        for (double t = 0; t < end; t += 0.2) {
            project->StepSimulation(200);
            project->FreeRemovedObjects();
        }
        showing += CarsInView(*project, *crossing) > 0;
    }
    project->ResetTraffic();
    EXPECT_GE(showing, kRuns / 2) << "of " << kRuns << " runs, the tour's last picture showed cars in "
                                  << showing;
}

} // namespace
