/*
 * Drives the command animation with small hand-built states and checks amounts, flags and sounds
 * after each step. A rig is filled and linked first, then a command is started by name, and
 * stepping moves the amounts in the hierarchy that the commands were linked to. The later tests
 * read a model from scene text and bind animation states to it, one of them stepped on a second
 * thread. The sound test runs in a forked child and reports through its exit code.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "ModelTestScenes.h"
#include "models/store/ModelAnimation.h"
#include "platform/ZvAssert.h"
#include "scenery/Sound.h"

using namespace modeltest;

namespace {

// One row of a test table, in the order of the brace initialisers below. A positive movementID
// names a movement of the node, a negative one a special action: -1 waits, -2 starts a sound, -3
// stops one, -4 stops a command and -5 stops an action.
struct Action {
    int32_t id;
    int32_t movementID;
    uint8_t start;
    std::vector<int32_t> ids;
    uint8_t amountType;
    double amount;
    double speed;
};

// A state of one node with movements 1 (rotation) and 2 (translation), and the given commands.
struct Rig {
    GroupHierarchyArrayType hierarchy;
    CommandArrayType commands;

    explicit Rig(const std::vector<std::vector<Action>>& cmds, bool autoRepeat = false) {
        // Nodes, movements, commands and actions count from 1, so each array gets an extra element
        // at index 0.
        hierarchy.resize(2);
        hierarchy[1].Movements.resize(3);
        hierarchy[1].Movements[1].ID = 1;
        hierarchy[1].Movements[2].ID = 2;
        hierarchy[1].Movements[2].Action = 1;
        commands.resize(1);
        for (size_t c = 0; c < cmds.size(); ++c) {
            // The reference holds only for this round, as the next emplace_back may move the
            // commands.
            CommandType& cmd = commands.emplace_back();
            cmd.Name = "C" + std::to_string(c + 1);
            cmd.AutoRepeat = autoRepeat;
            cmd.Actions.resize(1);
            for (const auto& a : cmds[c]) {
                CommandActionType& x = cmd.Actions.emplace_back();
                x.ID = a.id;
                x.MovementID = a.movementID;
                x.Start = a.start;
                // Without ids the list stays wholly empty; otherwise a 0 fills index 0 and the
                // real IDs start at 1.
                if (!a.ids.empty()) {
                    x.IDs = {0};
                    x.IDs.insert(x.IDs.end(), a.ids.begin(), a.ids.end());
                }
                x.AmountType = a.amountType;
                x.Amount = a.amount;
                x.Speed = a.speed;
            }
        }
        // Linking comes last, when the arrays have their final size. A movement ID that the node
        // lacks throws here, and so out of the constructor.
        LinkCommandActions(hierarchy, commands);
    }
    double Amount(int m) const { return hierarchy[1].Movements[m].CurrentAmount; }
    CommandActionType& A(int c, int j) { return commands[c].Actions[j]; }
    void Step(double dT = 1, AnimatedInstance* instance = nullptr) {
        StepCommandAnimation(commands, instance, {}, dT);
    }
};

// Records what a step tells the instance. Being a moving object is what makes it a receiver of the
// speed message.
struct Car : AnimatedInstance {
    bool IsMovingObject() const override { return true; }
    void ExecuteCommand(const std::string& name, double value) override { told.push_back({name, value}); }
    std::vector<std::pair<std::string, double>> told;
};

} // namespace

// A delta finishes only when a step goes past its amount: 90 at 30 per second stands at 90 after
// step 3 but finishes in step 4, which falls back to 90. For -50 at 20 the third step would reach
// -60, so it ends at -50 in that step.
TEST(ModelAnimation, MovingActionsByAmountType) {
    struct Case {
        const char* what;
        uint8_t type;
        double start, amount, speed;
        std::vector<double> amounts; // after each one-second step
        int finishesInStep;          // 0: never
    } cases[] = {
        {"delta takes back its overshoot", 0, 0, 90, 30, {30, 60, 90, 90}, 4},
        {"negative delta", 0, 0, -50, 20, {-20, -40, -50}, 3},
        {"absolute to 0 from 10", 1, 10, 0, 4, {6, 2, 0}, 3},
        {"absolute upwards", 1, 0, 5, 2, {2, 4, 5}, 3},
        {"forward", 2, 0, 1, 3, {3, 6, 9}, 0},
        {"backward", 3, 0, 1, 3, {-3, -6, -9}, 0},
        {"delta of 0 runs forever", 0, 0, 0, 5, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        Rig rig({{{1, 1, 0, {}, c.type, c.amount, c.speed}}});
        // Set before the start because absolute movement runs from the current amount: 10, then 6,
        // 2 and 0.
        rig.hierarchy[1].Movements[1].CurrentAmount = c.start;
        StartCommand(rig.commands, "C1", 0);
        int finished = 0;
        for (size_t s = 0; s < c.amounts.size(); ++s) {
            rig.Step();
            EXPECT_DOUBLE_EQ(rig.Amount(1), c.amounts[s]) << c.what << " step " << s + 1;
            // Keeps the first step that shows the flag; later steps must not overwrite it.
            if (!finished && rig.A(1, 1).Finished) finished = static_cast<int>(s) + 1;
        }
        EXPECT_EQ(finished, c.finishesInStep) << c.what;
        EXPECT_EQ(rig.commands[1].Running, c.finishesInStep == 0) << c.what;
    }
}

TEST(ModelAnimation, AfterActionsWaitForTheirIDs) {
    // The waits of 0.5 and 1.5 end in steps 1 and 2, so action 3, which needs both, becomes active
    // in step 2.
    Rig rig({{{1, -1, 0, {}, 0, 0.5, 0},
              {2, -1, 0, {}, 0, 1.5, 0},
              {3, 1, 1, {1, 2}, 0, 10, 10},
              {4, 2, 1, {77}, 0, 10, 10},
              {5, 2, 1, {}, 0, 10, 10}}});
    StartCommand(rig.commands, "C1", 0);
    rig.Step();
    EXPECT_TRUE(rig.A(1, 1).Finished);
    EXPECT_FALSE(rig.A(1, 3).Active);
    EXPECT_TRUE(rig.A(1, 4).Active) << "an ID no action has is ignored";
    rig.Step();
    EXPECT_TRUE(rig.A(1, 2).Finished);
    EXPECT_TRUE(rig.A(1, 3).Active) << "active in the step in which both finished";
    EXPECT_FALSE(rig.A(1, 5).Active) << "an empty list never activates";
    // Activation and movement fall in different steps: action 3 is active now but adds its 10 only
    // in the next one.
    EXPECT_EQ(rig.Amount(1), 0);
    rig.Step();
    EXPECT_EQ(rig.Amount(1), 10);
}

// The comparison is strict: after two steps the progress of 2 equals the amount and the wait goes
// on; the third step ends it and sets the progress back to 0.
TEST(ModelAnimation, WaitNeedsMoreThanItsAmount) {
    Rig rig({{{1, -1, 0, {}, 0, 2, 0}}});
    StartCommand(rig.commands, "C1", 0);
    rig.Step();
    rig.Step();
    EXPECT_FALSE(rig.A(1, 1).Finished);
    rig.Step();
    EXPECT_TRUE(rig.A(1, 1).Finished);
    EXPECT_EQ(rig.A(1, 1).Progress, 0);
}

// The step of 15 is cut to the delta of 10 and the action is armed again at once. The repeat does
// not reset the movement, so the next step ends at 20.
TEST(ModelAnimation, AutoRepeatRestartsInTheSameStep) {
    Rig rig({{{1, 1, 0, {}, 0, 10, 15}}}, true);
    StartCommand(rig.commands, "C1", 0);
    rig.Step();
    EXPECT_EQ(rig.Amount(1), 10);
    EXPECT_TRUE(rig.commands[1].Running);
    EXPECT_TRUE(rig.A(1, 1).Active);
    rig.Step();
    EXPECT_EQ(rig.Amount(1), 20);
}

// An argument of 0 means no speed was given, so nothing is told.
TEST(ModelAnimation, ArgumentTellsAMovingObjectItsSpeed) {
    for (double argument : {12.5, 0.0}) {
        Rig rig({{{1, 1, 0, {}, 0, 1, 2}}});
        Car car;
        StartCommand(rig.commands, "C1", argument);
        rig.Step(1, &car);
        if (argument != 0) {
            ASSERT_EQ(car.told.size(), 1u);
            EXPECT_EQ(car.told[0].first, "* CHANGE SPEED *");
            EXPECT_EQ(car.told[0].second, 12.5);
        } else {
            EXPECT_TRUE(car.told.empty());
        }
    }
}

TEST(ModelAnimation, StopAndDeactivate) {
    for (double amount : {2.9, 0.0, 3.0}) {
        // The amount of -4 is a command index cut to a whole number: 2.9 stops command 2, while 0
        // and 3 match no command of this rig. Command 2 runs forward without end, so only the stop
        // can end it.
        Rig rig({{{1, -4, 0, {}, 0, amount, 0}}, {{1, 2, 0, {}, 2, 0, 1}}});
        StartCommand(rig.commands, "C2", 0);
        StartCommand(rig.commands, "C1", 0);
        rig.Step();
        EXPECT_TRUE(rig.A(1, 1).Finished);
        EXPECT_EQ(rig.commands[2].Running, amount != 2.9) << amount;
        EXPECT_TRUE(rig.A(2, 1).Active) << "its actions keep their flags";
    }
    // The wait of 100 could not end in one step by itself; once it is finished from outside, both
    // actions are done and the command stops.
    Rig rig({{{1, -5, 0, {}, 0, 2.2, 0}, {2, -1, 0, {}, 0, 100, 0}}});
    StartCommand(rig.commands, "C1", 0);
    rig.Step();
    EXPECT_TRUE(rig.A(1, 2).Finished) << "STOP ACTION finishes the action with the rounded ID";
    EXPECT_FALSE(rig.commands[1].Running);
}

TEST(ModelAnimation, StartStopAndReset) {
    Rig rig({{{1, 2, 0, {}, 2, 0, 1}, {2, 1, 1, {1}, 0, 5, 1}}, {{1, 1, 0, {}, 2, 0, 1}}});
    rig.commands[2].Name = "C1"; // two commands of one name
    StartCommand(rig.commands, "C1", 0);
    StartCommand(rig.commands, "C1", 0);
    EXPECT_TRUE(rig.commands[2].Running) << "the first that is not running";
    rig.Step();
    // Set by hand as a marker: a start that armed the actions afresh would clear it. Action 2 is
    // still unfinished, so the command is stopped partway.
    rig.A(1, 1).Finished = true;
    StopCommandByName(rig.commands, "C1");
    EXPECT_FALSE(rig.commands[1].Running);
    StartCommand(rig.commands, "C1", 0);
    EXPECT_TRUE(rig.A(1, 1).Active) << "resumed, not re-armed";
    EXPECT_TRUE(rig.A(1, 1).Finished);
    StartCommand(rig.commands, "nothing", 0);
    // Both movements stood away from 0 after the step, so the zeros below come from the reset.
    ResetCommandStates(rig.commands, rig.hierarchy);
    EXPECT_EQ(rig.Amount(1), 0);
    EXPECT_EQ(rig.Amount(2), 0);
    EXPECT_FALSE(rig.commands[2].Running);
    EXPECT_FALSE(rig.A(1, 1).Finished);
}

// A wrong movement ID fails at linking, but an unknown amount type only shows when the action is
// stepped.
TEST(ModelAnimation, FaultsOfTheStateAreAssertions) {
    EXPECT_THROW(Rig({{{1, 9, 0, {}, 0, 1, 1}}}), EAssertionFailed) << "no movement 9";
    Rig rig({{{1, 1, 0, {}, 7, 1, 1}}});
    StartCommand(rig.commands, "C1", 0);
    EXPECT_THROW(rig.Step(), EAssertionFailed);
    EXPECT_TRUE(IsSpecialMovementID(-5));
    EXPECT_FALSE(IsSpecialMovementID(0));
}

TEST(ModelAnimation, SoundsWithoutASoundSystemStaySilent) {
    ModelSoundSystem = nullptr;
    Rig rig({{{1, -2, 0, {}, 0, 0, 0}}, {{1, -3, 0, {}, 0, 0, 0}}});
    rig.A(1, 1).SoundFile = "Horn";
    StartCommand(rig.commands, "C1", 0);
    rig.Step();
    EXPECT_EQ(rig.A(1, 1).Sound, nullptr) << "a sound that cannot load is freed";
    EXPECT_TRUE(rig.A(1, 1).Finished);
}

// A fresh process per sound library configuration.
TEST(ModelAnimation, StartSoundLoopsUntilStopSound) {
    // Empties the buffers before the fork, so that the child holds no copy of pending output that
    // it could write again.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The library reads these when it starts up, so they must be set before the sound system
        // is constructed.
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
        SoundSystemClass system;
        if (!system.Available()) _exit(0); // no null backend in this build of the library
        ModelSoundSystem = &system;
        SoundClass::SoundFolderOverride = KAVRO_TEST_DATA "/sounds";
        Rig rig({{{1, -2, 0, {}, 0, 0, 0}}, {{1, -3, 0, {}, 0, 0, 0}}});
        rig.A(1, 1).SoundFile = "tone8mono";
        rig.A(2, 1).SoundFile = "tone8mono";
        Car car;
        StartCommand(rig.commands, "C1", 0);
        rig.Step(1, &car);
        // Test assertions in the child would not reach the parent, so the exit code carries the
        // result: 1 if the sound does not play, 2 if it outlives the stop.
        int rc = 0;
        if (!rig.A(1, 1).Sound || !rig.A(1, 1).Sound->Playing()) rc = 1;
        StartCommand(rig.commands, "C2", 0);
        rig.Step(1, &car);
        if (rig.A(1, 1).Sound) rc = 2;
        ModelSoundSystem = nullptr;
        // Leaves without running destructors or exit handlers, which belong to the parent's test
        // run.
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit; a child killed by a signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ModelAnimation, InstancesOwnTheirState) {
    auto model =
        ReadModel(" hierarchy.size = 1\n hierarchy.movement.size[1] = 1\n hierarchy.movement.ID[1][1] = 4\n"
                  " command.size = 1\n command.name[1] = \"Spin\"\n command.action.size[1] = 1\n"
                  " command.action.movementID[1][1] = 4\n command.action.amountType[1][1] = 2\n"
                  " command.action.speed[1][1] = 10\n");
    // Both states bind to one model, yet a step of the first must change neither the second nor
    // the model itself.
    ModelAnimationState a, b;
    a.Bind(*model);
    b.Bind(*model);
    a.Start("Spin", 0);
    a.Step(nullptr, {}, 1);
    EXPECT_EQ(a.Hierarchy[1].Movements[1].CurrentAmount, 10);
    EXPECT_EQ(b.Hierarchy[1].Movements[1].CurrentAmount, 0);
    EXPECT_EQ(model->Hierarchy[1].Movements[1].CurrentAmount, 0);
    EXPECT_TRUE(a.AnyRunning());
    a.Reset();
    EXPECT_FALSE(a.AnyRunning());
}

// The traffic worker steps the state while the user-interface thread reads it for drawing.
TEST(ModelAnimation, StepsOnAWorkerWhileTheDrawerReads) {
    auto model =
        ReadModel(" hierarchy.size = 1\n hierarchy.movement.size[1] = 1\n hierarchy.movement.ID[1][1] = 4\n"
                  " command.size = 1\n command.name[1] = \"Spin\"\n command.autoRepeat[1] = 1\n"
                  " command.action.size[1] = 1\n command.action.movementID[1][1] = 4\n"
                  " command.action.amount[1][1] = 5\n command.action.speed[1][1] = 1\n");
    ModelAnimationState state;
    state.Bind(*model);
    state.Start("Spin", 0);
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            state.Step(nullptr, {}, 0.01);
    });
    double seen = 0;
    for (int i = 0; i < 2000; ++i) {
        // Held for one round only, so the worker can step between two reads.
        std::lock_guard<std::recursive_mutex> guard(state.Lock);
        seen = std::max(seen, state.Hierarchy[1].Movements[1].CurrentAmount);
        // No command has this name; the call goes through the commands under the lock without
        // changing them.
        if (i % 100 == 0) StopCommandByName(state.Commands, "none");
    }
    // After the join the state can be read without the lock.
    worker.join();
    // Repeats the same 2000 steps on one thread. Equal operations in equal order give the same
    // rounding, so the amounts are compared exactly instead of with 20.
    ModelAnimationState alone;
    alone.Bind(*model);
    alone.Start("Spin", 0);
    for (int i = 0; i < 2000; ++i)
        alone.Step(nullptr, {}, 0.01);
    const double expected = alone.Hierarchy[1].Movements[1].CurrentAmount;
    EXPECT_EQ(state.Hierarchy[1].Movements[1].CurrentAmount, expected);
    EXPECT_LE(seen, expected);
}
