// The per-frame animation update.
#include <gtest/gtest.h>

#include <mutex>

#include "FrameTestSupport.h"
#include "scenery/SceneryObjects.h"
#include "tests/instances/InstanceTestScenes.h"

using namespace frame_test;

namespace {

// Reads the lift's current amount under the animation's lock, so the value is not read while
// another holder of the lock is changing it.
double LiftAmount(ObjectInstanceClass& instance) {
    std::lock_guard<std::recursive_mutex> guard(instance.Animation.Lock);
    return instance.Animation.Hierarchy[1].Movements[2].CurrentAmount;
}

} // namespace

TEST_F(FrameTest, TheFrameUpdateStepsTheCommandsOfPlacedAndRoadModelsBySeconds) {
    auto door = instancetest::DoorModel();
    auto* placed = new ModelInstanceClass(project.get());
    auto* alongRoad = new RoadModelInstanceClass(project.get());
    for (ObjectInstanceClass* instance :
         {static_cast<ObjectInstanceClass*>(placed), static_cast<ObjectInstanceClass*>(alongRoad)}) {
        // Both instances borrow the same model. Moving its owner into the fixture's list below
        // leaves the address unchanged, so these pointers stay good.
        instance->Model = door.get(); // kept by the fixture below
        instance->PrepareModelState();
        instance->ExecuteKeyCommand('L'); // lifts 1 m a second
    }
    models.push_back(std::move(door));
    project->ModelInstances.push_back(placed);
    project->RoadModelInstances.push_back(alongRoad);
    ASSERT_TRUE(view->MakeCurrent(true));
    // Half a second at 1 m a second lifts both models by 0.5 m. The second flag is the
    // environment, off for now.
    project->UpdateFrame(false, false, *view, 0.5);
    EXPECT_DOUBLE_EQ(LiftAmount(*placed), 0.5) << "dt counts in seconds";
    EXPECT_DOUBLE_EQ(LiftAmount(*alongRoad), 0.5);
    // Characters walk only with the environment.
    auto* character = new CharacterInstanceClass(project.get());
    project->characterInstances->Add(character);
    character->startPending = true;
    character->initialPosition = 7;
    // The lift goes on to 1 m, while the character's start stays pending because the environment
    // is still off.
    project->UpdateFrame(false, false, *view, 0.5);
    EXPECT_DOUBLE_EQ(LiftAmount(*placed), 1);
    EXPECT_TRUE(character->startPending);
    project->UpdateFrame(false, true, *view, 0.5);
    EXPECT_FALSE(character->startPending) << "characters walk with the environment";
    // The start places the character at its initial position; exactly 7 means that this frame adds
    // no walked distance.
    EXPECT_DOUBLE_EQ(character->pathDistance, 7);

    // A running model is drawn at once, never queued for an occlusion test.
    if (!view->HasARBOcclusionQuery) GTEST_SKIP() << "no occlusion query";
    project->characterInstances->Clear();
    project->occlusionTesting = true;
    project->occlusionMinModelSize = 0;
    placed->Position = {0, 0, 0, 1};
    // Follows the change of position, so that the bounds match where the model now stands.
    placed->UpdateBounds();
    Paint();
    // The lift started by the key command was never stopped. With testing switched on and the
    // minimum size at 0, the running animation is what keeps the model out of the queue.
    EXPECT_EQ(project->occlusionQueueCount, 0);
}

TEST_F(FrameTest, TheFrameUpdateFirstRunsTheWaypointCommandsQueuedForPlacedModels) {
    auto door = instancetest::DoorModel();
    auto* placed = new ModelInstanceClass(project.get());
    // The queued commands below address the instance by this number, not by pointer.
    placed->ID = 17;
    placed->Model = door.get();
    placed->PrepareModelState();
    models.push_back(std::move(door));
    project->ModelInstances.push_back(placed);
    project->QueueInstanceCommand(17, "Lift", 0, true);
    EXPECT_DOUBLE_EQ(LiftAmount(*placed), 0) << "queued, not run";
    ASSERT_TRUE(view->MakeCurrent(true));
    project->UpdateFrame(false, false, *view, 0.5);
    // Queued commands run before the step, so the lift already gets this frame's half second; run
    // after it, the amount would still be 0.
    EXPECT_DOUBLE_EQ(LiftAmount(*placed), 0.5) << "started before the frame stepped it";
    project->QueueInstanceCommand(17, "Lift", 0, false);
    project->UpdateFrame(false, false, *view, 0.5);
    // The stop also comes before the step: had the frame stepped first, the amount would be 1.
    EXPECT_DOUBLE_EQ(LiftAmount(*placed), 0.5) << "stopped";
}
