/*
 * Checks how a waypoint hands out its commands and how it is loaded. ExecuteCommands filters the
 * commands by direction and lane; those without an instance ID go straight to the passing object,
 * while those naming a placed model wait in the project's queue until RunQueuedInstanceCommands
 * delivers them. Two recording classes stand in for the passing object and the model, and the
 * tests compare their lists of calls. The last two tests load waypoints instead, once from scene
 * text and once key by key through ImportField.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/instances/ModelInstance.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/WaypointClass.h"
#include "tests/project/SceneText.h"

namespace {

// One recorded call. An end or stop carries no argument, so it is stored with argument 0 and start
// false, which keeps it distinct from a start with argument 0.
struct Call {
    std::string command;
    double argument;
    bool start;
    // Compares all three members, which lets EXPECT_EQ compare whole vectors of calls, order
    // included.
    bool operator==(const Call&) const = default;
};

// The passing object: records what it is told.
class Receiver : public ISupportWaypointCommands {
public:
    int32_t QueryInterface(const TGUID&, void**) override { return -1; }
    // The count is constant because receivers live on a test's stack and must not be deleted by a
    // release.
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    void ExecuteCommand(const std::string& name, double argument) override {
        calls.push_back({name, argument, true});
    }
    void EndCommand(const std::string& name) override { calls.push_back({name, 0, false}); }
    std::vector<Call> calls;
};

// A placed model that records the commands it runs and the thread that runs them.
class RecordingInstance : public ModelInstanceClass {
public:
    using ModelInstanceClass::ModelInstanceClass;
    void ExecuteCommand(const std::string& name, double argument) override {
        calls.push_back({name, argument, true});
        thread = std::this_thread::get_id();
    }
    void StopCommand(const std::string& name) override {
        calls.push_back({name, 0, false});
        thread = std::this_thread::get_id();
    }
    std::vector<Call> calls;
    std::thread::id thread;
};

// The defaults address the passing object (instance ID -1) and start the command (activate 0).
// With activate 1 the command is a stop.
WaypointCommandType Command(uint8_t direction, int32_t lane, const std::string& name, int32_t instanceID = -1,
                            uint8_t activate = 0, double argument = 0) {
    WaypointCommandType c;
    c.direction = direction;
    c.lane = lane;
    c.command = name;
    c.instanceID = instanceID;
    c.activate = activate;
    c.argument = argument;
    return c;
}

// The project is also published through the global CurrentProject for the length of a test.
// TearDown clears it so that the global does not outlive the project it points to.
struct ProjectFixture : ::testing::Test {
    ProjectClass project{nullptr};
    void SetUp() override { CurrentProject = &project; }
    void TearDown() override { CurrentProject = nullptr; }
    // The waypoint is registered in the project's list and no test deletes it. The returned
    // pointer serves to finish its setup and to run it directly.
    WaypointClass* Add(std::vector<WaypointCommandType> commands) {
        auto* w = new WaypointClass(&project);
        for (auto& c : commands)
            w->commands.push_back(std::move(c));
        project.waypoints.push_back(w);
        return w;
    }
    // The ID is what a command's instanceID is matched against, so it must be set for the model to
    // be found.
    RecordingInstance* Place(int32_t id) {
        auto* instance = new RecordingInstance(&project);
        instance->ID = id;
        project.ModelInstances.push_back(instance);
        return instance;
    }
};

using WaypointFilters = ProjectFixture;

TEST_F(WaypointFilters, DirectionAndLaneDecideWhoIsTold) {
    // Direction 0 matches both ways, 1 only forward and 2 only backward. Command lanes 0 and -1
    // match any lane, as the object on lane 7 shows; other values must equal the lane, so 2 tells
    // lane 2 but not lane 3.
    struct Case {
        uint8_t direction;
        int32_t commandLane;
        bool forward;
        int32_t lane;
        bool told;
    } cases[] = {
        {0, 0, true, 1, true},   {0, 0, false, 3, true}, {1, 0, true, 1, true},
        {1, 0, false, 1, false}, {2, 0, false, 1, true}, {2, 0, true, 1, false},
        {0, 2, true, 2, true},   {0, 2, true, 3, false}, {0, -1, true, 7, true},
    };
    for (const Case& c : cases) {
        WaypointClass* w = Add({Command(c.direction, c.commandLane, "* CHANGE SPEED *", -1, 0, 30)});
        Receiver r;
        w->ExecuteCommands(c.forward, c.lane, false, &r);
        EXPECT_EQ(r.calls.size(), c.told ? 1u : 0u)
            << int(c.direction) << " " << c.commandLane << " " << c.lane;
        // The query must give the same answer as the execution, since both apply the same two
        // filters.
        EXPECT_EQ(w->HasCommandFor(c.forward, c.lane), c.told);
        if (c.told) {
            EXPECT_EQ(r.calls[0], (Call{"* CHANGE SPEED *", 30, true}));
        }
    }
}

TEST_F(WaypointFilters, StopForThePassingObjectDoesNothingAndLookAtNeedsTheCaller) {
    WaypointClass* w =
        Add({Command(0, 0, "* LOOK AT ME *"), Command(0, 0, "horn", -1, 1), Command(0, 0, "wave")});
    // "horn" is a stop for the passing object and reaches neither receiver. "wave" stands last, so
    // its arrival shows that a skipped command does not end the run.
    Receiver without, with;
    w->ExecuteCommands(true, 1, false, &without);
    w->ExecuteCommands(true, 1, true, &with);
    EXPECT_EQ(without.calls, (std::vector<Call>{{"wave", 0, true}}));
    EXPECT_EQ(with.calls, (std::vector<Call>{{"* LOOK AT ME *", 0, true}, {"wave", 0, true}}));
}

TEST_F(WaypointFilters, APassingObjectCommandWithoutReceiverIsReported) {
    WaypointClass* w = Add({Command(0, 0, "wave")});
    EXPECT_ANY_THROW(w->ExecuteCommands(true, 1, false, nullptr));
}

TEST_F(WaypointFilters, LaneIsTheMoversLaneRounded) {
    auto* road = new RoadClass(&project);
    project.roads.Add(road);
    // Addressed to a model, the command shows up in the project's queue, so the lane filter can be
    // observed without a passing object.
    WaypointClass* w = Add({Command(0, 2, "wave", 17)});
    w->road = road;
    w->distance = 50;
    Place(17);
    // 2.4 and 1.6 both round to lane 2 and 2.6 rounds to 3. Cutting off the decimals would give 2,
    // 1 and 2 and fail the last two cases.
    for (const auto& [lane, told] : {std::pair{2.4, true}, {2.6, false}, {1.6, true}}) {
        project.FireWaypoints(road, lane, 50, 1, true, static_cast<IZvInstance*>(nullptr), false);
        EXPECT_EQ(project.queuedInstanceCommands.size(), told ? 1u : 0u) << lane;
        // The queue is never run here, so it is emptied by hand to let each round count only its
        // own command.
        project.queuedInstanceCommands.clear();
    }
}

using WaypointInstanceCommands = ProjectFixture;

TEST_F(WaypointInstanceCommands, FiredOnTheWorkerTheyRunOnTheFrameThread) {
    RecordingInstance* gate = Place(17);
    WaypointClass* w =
        Add({Command(0, 0, "open", 17, 0, 2.5), Command(0, 0, "close", 17, 1), Command(0, 0, "nobody", 99)});
    Receiver car;
    // The thread is joined before anything is checked, so the test needs no lock of its own. The
    // still empty call list then shows that the worker has only queued the commands.
    std::thread worker([&] { w->ExecuteCommands(true, 1, false, &car); });
    worker.join();
    EXPECT_TRUE(gate->calls.empty());
    // Delivery happens on the calling thread. The command for ID 99, which no model has, is passed
    // over without an error or a call.
    project.RunQueuedInstanceCommands();
    EXPECT_EQ(gate->calls, (std::vector<Call>{{"open", 2.5, true}, {"close", 0, false}}));
    EXPECT_EQ(gate->thread, std::this_thread::get_id());
    EXPECT_TRUE(car.calls.empty());
    // Run once: the queue is empty afterwards.
    project.RunQueuedInstanceCommands();
    EXPECT_EQ(gate->calls.size(), 2u);
}

TEST(WaypointKeys, ReadFromASceneFile) {
    // Only the second command is filled in, so the first one shows the defaults.
    std::unique_ptr<ProjectClass> project = project_test::ReadProject(
        "  waypoint.size = 1\n  waypoint[1] = WaypointClass\n"
        "    ID = 40\n    path = 3\n    onRoad = 0\n    position = 12.5\n    command.size = 2\n"
        "    command.direction[2] = 1\n    command.lane[2] = 3\n    command.activate[2] = 1\n"
        "    command.command[2] = \"* RESET *\"\n    command.instanceID[2] = 17\n"
        "    command.argument[2] = 4.5\n  end WaypointClass\n");
    ASSERT_TRUE(project);
    auto* w = ZvAs<WaypointClass>(project->waypoints.at(1));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->ID, 40);
    EXPECT_EQ(w->pathNumber, 3);
    // The file has no key for this value here: onRoad = 0 is what turns into 2.
    EXPECT_EQ(w->attachedTo, 2);
    EXPECT_DOUBLE_EQ(w->distance, 12.5);
    // Two commands give three elements, because element 0 is unused and the indices of the file
    // apply unchanged.
    ASSERT_EQ(w->commands.size(), 3u);
    const WaypointCommandType& c = w->commands[2];
    EXPECT_EQ(c.direction, 1);
    EXPECT_EQ(c.lane, 3);
    EXPECT_EQ(c.activate, 1);
    EXPECT_EQ(c.command, "* RESET *");
    EXPECT_EQ(c.instanceID, 17);
    EXPECT_DOUBLE_EQ(c.argument, 4.5);
    EXPECT_EQ(w->commands[1].instanceID, -1);
    // The counter follows the loaded ID.
    WaypointClass next(nullptr);
    // The highest loaded ID is 40, so the next waypoint gets 41 and cannot clash with a loaded
    // one.
    EXPECT_EQ(next.ID, 41);
}

TEST(WaypointKeys, CommandCountsAndIndicesOutsideTheArrayAreRangeErrors) {
    WaypointClass w(nullptr);
    // Sends one number through ImportField as the scene reader would. The result tells whether the
    // key is known, while bad sizes and indices throw.
    auto set = [&](const std::string& key, const ImportIndexList& indices, long double number) {
        ImportVariantClass v;
        v.SetNumber(number);
        return w.ImportField(key, indices, v);
    };
    EXPECT_THROW(set("command.size", {}, -1), ERangeError);
    EXPECT_TRUE(set("command.size", {}, 2));
    // With a size of 2 the valid indices are 1 and 2. The unused element 0 is refused like those
    // beyond either end, and so is a missing index below.
    for (int32_t bad : {0, 3, -1})
        EXPECT_THROW(set("command.lane", {bad}, 1), ERangeError) << bad;
    EXPECT_THROW(set("command.lane", {}, 1), ERangeError);
    EXPECT_TRUE(set("command.lane", {2}, 4));
    EXPECT_EQ(w.commands[2].lane, 4);
    // The value is stored as given, without a range check.
    EXPECT_TRUE(set("attachedToWhat", {}, 7));
    EXPECT_EQ(w.attachedTo, 7);
    EXPECT_TRUE(set("end", {}, 0));
    // An unknown key is answered with false rather than an exception, so a caller can tell it from
    // a known key with a bad index.
    EXPECT_FALSE(set("unknownKey", {}, 0));
}

} // namespace
