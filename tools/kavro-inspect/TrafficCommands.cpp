/*
 * Loads a scene, drives its traffic through a worker in lockstep for a fixed number of steps, then
 * prints the totals and turns the findings into an exit status. In a pass the moving objects are
 * counted, one step is started and waited for, the optional checker looks at the result, and after
 * that finished cars are freed and queued commands run. The worker lives in an inner block, so it
 * is destroyed before the totals are read.
 */
#include "TrafficCommands.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>

#include "RoadCommands.h"
#include "TrafficChecker.h"
#include "foundation/helpers/ZvRandom.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/TrafficGeneratorClass.h"

int InspectTraffic(const std::string& file, double seconds, std::optional<uint32_t> seed, bool check) {
    const std::unique_ptr<ProjectClass> project = BuildSceneOrReport(file);
    if (!project) return 1;
    if (seed)
        zvrandom::SetRandSeed(*seed);
    else
        zvrandom::Randomize();
    FrameClock clock;
    // Five frames a second: every step covers 200 ms.
    clock.FixedFrameRate = 5;
    // Rounded to the nearest whole step: 2.5 s gives 12.5, which llround takes up to 13 steps.
    const int64_t steps = std::llround(seconds * 5);
    int64_t updates = 0, finished = 0;
    std::unique_ptr<TrafficChecker> checker = check ? std::make_unique<TrafficChecker>() : nullptr;
    const auto started = std::chrono::steady_clock::now();
    {
        TDrivingThread worker(clock, [&] { return project.get(); });
        for (int64_t i = 0; i < steps; ++i) {
            {
                // Counted before the step starts, so a car added during a step enters the total
                // with the next one.
                std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
                updates += project->movingObjectCount;
            }
            worker.StartStep();
            worker.WaitStepDone();
            // Given the simulated time at the end of the step: i = 0 is reported as 0.2 s.
            if (checker) checker->Check(*project, double(i + 1) / 5);
            // What a frame does between steps: the finished cars freed, queued commands run.
            finished += project->FreeRemovedObjects();
            project->RunQueuedInstanceCommands();
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int64_t spawned = 0;
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        spawned += project->GetRoad(i)->trafficGeneratorStart->spawnedCount +
                   project->GetRoad(i)->trafficGeneratorFinish->spawnedCount;
    int32_t running;
    {
        std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
        running = project->movingObjectCount;
    }
    std::printf("cars=%d spawned=%lld finished=%lld updates=%lld ups=%.0f\n", running, (long long)spawned,
                (long long)finished, (long long)updates, wall > 0 ? double(updates) / wall : 0.0);
    int status = 0;
    if (checker) {
        checker->Finish(spawned, running, finished);
        std::printf("check collisions=%lld red=%lld lost=%lld nan=%lld overlaps=%lld through=%lld\n",
                    (long long)checker->collisions, (long long)checker->red, (long long)checker->lost,
                    (long long)checker->nan, (long long)checker->overlaps, (long long)checker->through);
        if (checker->collisions || checker->red || checker->lost || checker->nan) status = 3;
    }
    const int leftOut = ReportRoadsLeftOut(*project);
    project->ResetTraffic();
    CurrentProject = nullptr;
    // A fault found by the checker outranks roads left out: status 3 is returned whatever leftOut
    // holds.
    return status ? status : leftOut;
}
