// Frames walk the car chain (drawing, picking) and free the finished cars while the worker steps them.
// Under ThreadSanitizer: the chain, its count and what a car's move writes are reached only under the
// project's locks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "tests/worker/WorkerTestSupport.h"

namespace worker_test {
namespace {

// A car that drives a few metres a move and finishes after a number of moves. Its fields are plain:
// only the step writes them, and frames read them under the moving-object lock.
class LappingCar : public CarInstanceClass {
public:
    LappingCar(TObject* owner, int moves, std::atomic<int>& freed)
        : CarInstanceClass(owner), movesLeft_(moves), freed_(freed) {}
    ~LappingCar() override { ++freed_; }
    void Move(int32_t, const MoveTime& dT) override {
        travelled += dT.CallerUnits() / 100;
        if (--movesLeft_ <= 0) Finished = true;
    }
    double travelled = 0;

private:
    int movesLeft_;
    std::atomic<int>& freed_;
};

TEST(TrafficWorkerReaders, FramesWalkAndFreeTheCarsWhileTheWorkerStepsThem) {
    std::atomic<int> freed{0};
    ProjectClass project(nullptr);
    ManualCounter counter;
    FrameClock clock = counter.Clock();
    TDrivingThread worker(clock, [&project] { return &project; });
    int added = 0;
    double seen = 0;
    // A loaded machine may not schedule the worker within the first frames: frames go on until one has
    // seen a stepped car, or the time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int frame = 0; frame < 400 || (seen == 0 && std::chrono::steady_clock::now() < deadline); ++frame) {
        counter.ticks += 40;
        if (frame % 4 == 0)
            for (int k = 0; k < 3; ++k, ++added)
                project.AddMovingObject(new LappingCar(&project, 1 + (frame + k) % 5, freed));
        worker.StartStep();
        {
            // What drawing and picking do with the cars.
            std::lock_guard<std::recursive_mutex> lock(project.movingObjectLock);
            int n = 0;
            for (MovingObjectInstanceClass* car = project.movingObjectHead; car; car = car->Next, ++n)
                seen += static_cast<LappingCar*>(car)->travelled;
            EXPECT_EQ(n, project.movingObjectCount);
        }
        // After the painted frame.
        project.FreeRemovedObjects();
    }
    // The last cars finish within five more steps.
    for (int step = 0; step < 6; ++step) {
        counter.ticks += 40;
        worker.StartStep();
        worker.WaitStepDone();
    }
    worker.WaitStepIdle();
    project.FreeRemovedObjects();
    EXPECT_EQ(project.movingObjectCount, 0);
    EXPECT_EQ(project.movingObjectHead, nullptr);
    EXPECT_EQ(freed, added);
    EXPECT_GT(seen, 0);
}

} // namespace
} // namespace worker_test
