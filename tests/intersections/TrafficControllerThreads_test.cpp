// The traffic worker advances a controller while the user edits its phases: run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "intersections/TrafficLightsPhaseInput.h"
#include "tests/intersections/SignalTestSupport.h"

namespace signal_test {

// One thread only steps the controller while the other edits phases, times and the light widget,
// so every shared object is touched from both sides.
TEST(TrafficControllerThreads, PhasesEditedWhileTheWorkerAdvances) {
    PhaseScene scene(TrafficControlCountryType::_China);
    auto controller = scene.Controller();
    TrafficPhaseClass* first = controller->AddPhase();
    TrafficPhaseClass* second = controller->AddPhase();
    GreenAt(*first, {1, 2});
    GreenAt(*second, {3, 4});
    first->RebuildDrivepaths();
    second->RebuildDrivepaths();
    controller->Reset();
    TrafficLightsPhaseInputClass& input = scene.x->Boundary(1).PhaseInput();

    std::atomic<bool> done{false};
    std::atomic<int> steps{0};
    std::thread worker([&] {
        while (!done.load()) {
            controller->Advance(400);
            steps.fetch_add(1);
        }
    });
    for (int round = 0; round < 200; ++round) {
        TrafficPhaseClass* added = controller->AddPhase();
        GreenAt(*added, {round % 4 + 1});
        added->SetOwnPartTime(SignalTimeType::_stGreen, float(round % 3));
        added->SetOverride(SignalTimeType::_stGreen, true);
        added->RebuildDrivepaths();
        added->CopyFrom(first, round % 2 == 0);
        added->AttachLightInputs();
        // Taken only after CopyFrom, which gives the phase copies of the other phase's settings.
        input.SetSetting(added->Setting(1));
        input.SetAnchor(TPoint{100, 100 + round % 2});
        // Anchor and click both move by round % 2, so the click keeps the same offset from the
        // anchor, 51 to the left and 15 down.
        input.MouseDown(nullptr, TMouseButton::mbLeft, ssLeft, TPoint{49, 115 + round % 2});
        // The new phase is last, so this swaps it to the front: first, second, added becomes
        // added, second, first, and the deletion below leaves second, first. The next round turns
        // the order back.
        controller->ExchangePhases(1, controller->PhaseCount());
        controller->SetPartTime(SignalTimeType::_stYellow, float(round % 4));
        controller->SetOverride(SignalTimeType::_stYellow, round % 5 == 0);
        first->SetEnabled(round % 2 == 0);
        (void)controller->CycleLength();
        if (round % 3 == 0) controller->Reset();
        IZvTrafficPhase* handle = added;
        controller->DeletePhase(handle);
        ASSERT_EQ(handle, nullptr);
    }
    // However fast the 200 rounds went by, the worker must have made 100 steps before it is
    // stopped.
    while (steps.load() < 100)
        std::this_thread::yield();
    done.store(true);
    worker.join();
    EXPECT_EQ(controller->PhaseCount(), 2);
}

} // namespace signal_test
