/*
 * Checks how a moving object reads its keys, is cloned and is stepped through time. A small
 * subclass stands at the end of both entry points: MoveInTrafficStep takes milliseconds,
 * MoveInFrame takes seconds, and both arrive in Move as a MoveTime that knows its source. The last
 * test runs traffic steps on one thread while another sends commands to the same object.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "InstanceTestScenes.h"
#include "models/instances/MovingObjectInstance.h"

using namespace instancetest;
using namespace std::chrono_literals;

namespace {

// A moving object that steps its commands and records the times it is given.
class RecordingMover : public MovingObjectInstanceClass {
    // Pairs with ZV_DEFINE_CLASS below, which names the parent class; the clone test relies on it
    // to cast copies back with ZvAs.
    ZV_DECLARE_CLASS(RecordingMover)
public:
    explicit RecordingMover(TObject* owner) : MovingObjectInstanceClass(owner) {}
    std::string GetDescription() override { return "mover"; }
    // Steps the commands in seconds whoever the caller was, and counts the move last, so a counted
    // move has finished its step.
    void Move(int32_t pass, const MoveTime& dT) override {
        if (record) {
            passes.push_back(pass);
            times.push_back(dT);
        }
        StepCommands(dT.Seconds());
        ++moves;
    }
    // Atomic because the last test reads it on the main thread while the worker increases it.
    std::atomic<int> moves{0};
    // Turned off for the threaded test, where the vectors would otherwise grow with every step of
    // a worker that never pauses.
    bool record = true;
    std::vector<int32_t> passes;
    std::vector<MoveTime> times;
};

} // namespace

ZV_DEFINE_CLASS(RecordingMover, MovingObjectInstanceClass)

TEST(MovingObject, SpeedKeysOverwriteInReadingOrder) {
    // The key "speed" sets both fields and "initialSpeed" leaves Speed alone once it is set. Read
    // last, "speed" gives 50 and 50; read first, it keeps Speed at 50 while InitialSpeed becomes
    // 30.
    RecordingMover a(nullptr), b(nullptr);
    Feed(a, "initialSpeed", 30);
    Feed(a, "speed", 50);
    Feed(b, "speed", 50);
    Feed(b, "initialSpeed", 30);
    EXPECT_EQ(a.Speed, 50);
    EXPECT_EQ(a.InitialSpeed, 50);
    EXPECT_EQ(b.Speed, 50);
    EXPECT_EQ(b.InitialSpeed, 30);
}

TEST(MovingObject, ReadsItsStartKeys) {
    RecordingMover m(nullptr);
    // Every key listed must be reported as taken, even the one whose value is dropped, since an
    // untaken key is reported by the reader as unknown.
    const std::pair<const char*, double> keys[] = {
        {"direction", 257},
        {"initialPosition", 12.5},
        {"initialPositionAllLaps", 1},
        {"appearPosition", 300},
        {"conditions", 1},
        {"lane", 2},
        {"dontRotate", 1},
        {"followWho", 17},
        {"followDistance", 25},
        // Read and dropped: a moving object keeps no tilt.
        {"tiltAngle", 3},
        // Passed on to the instance.
        {"dy", 0.5},
    };
    for (const auto& [key, number] : keys)
        EXPECT_TRUE(Feed(m, key, number)) << key;
    EXPECT_FALSE(Feed(m, "tilt", 3)) << "a key of no class is left to the reader";
    // 257 does not fit in a byte and keeps only its remainder, 257 - 256 = 1.
    EXPECT_EQ(m.Direction, 1) << "stored as a byte";
    EXPECT_EQ(m.InitialPosition, 12.5);
    EXPECT_TRUE(m.InitialPositionAllLaps && m.Conditions && m.DontRotate);
    EXPECT_EQ(m.AppearPosition, 300);
    EXPECT_EQ(m.Lane, 2);
    EXPECT_EQ(m.FollowID, 17);
    EXPECT_EQ(m.FollowDistance, 25);
    EXPECT_EQ(m.Dy, 0.5);
}

TEST(MovingObject, CloneGivesTheFollowedCarsIDWithReferencesAsIndices) {
    RecordingMover leader(nullptr), car(nullptr);
    // The pointer and the number 99 disagree on purpose, so the copies show which of the two their
    // FollowID came from.
    car.Followed = &leader;
    car.FollowID = 99;
    car.Speed = 40;
    car.Lane = 3;
    // With references as indices the copy takes the leader's ID; without, it keeps the stored
    // number and the pointer.
    auto byIndex = car.Clone(nullptr, true, nullptr);
    auto byRef = car.Clone(nullptr, false, nullptr);
    auto* i = ZvAs<RecordingMover>(byIndex.get());
    auto* r = ZvAs<RecordingMover>(byRef.get());
    ASSERT_TRUE(i && r);
    EXPECT_EQ(i->FollowID, leader.ID);
    EXPECT_EQ(r->FollowID, 99);
    EXPECT_EQ(r->Followed, &leader);
    EXPECT_EQ(r->Speed, 40);
    EXPECT_EQ(r->Lane, 3);
}

// One step from traffic and two from the frame, checked for the seconds they mean, the number the
// caller gave and the pass, in calling order.
TEST(MovingObject, EachCallerPassesItsOwnUnit) {
    RecordingMover m(nullptr);
    m.MoveInTrafficStep(0, 200ms);
    m.MoveInFrame(0, 0.02s);
    m.MoveInFrame(1, 0.02s);
    ASSERT_EQ(m.times.size(), 3u);
    EXPECT_DOUBLE_EQ(m.times[0].Seconds(), 0.2);
    EXPECT_DOUBLE_EQ(m.times[0].CallerUnits(), 200) << "the traffic step's number stays milliseconds";
    EXPECT_EQ(m.times[0].From, MoveTime::Source::TrafficStep);
    EXPECT_DOUBLE_EQ(m.times[1].Seconds(), 0.02);
    EXPECT_DOUBLE_EQ(m.times[1].CallerUnits(), 0.02) << "the frame update's number stays seconds";
    EXPECT_DOUBLE_EQ(m.times[1].Milliseconds(), 20);
    EXPECT_EQ(m.passes, (std::vector<int32_t>{0, 0, 1}));
}

TEST(MovingObject, BothCallersAdvanceCommandsAlike) {
    // 200 ms from the traffic step and 0.2 s from the frame turn the door by the same amount.
    auto model = DoorModel();
    RecordingMover a(nullptr), b(nullptr);
    for (RecordingMover* m : {&a, &b}) {
        m->Model = model.get();
        // Comes after the model is set and before the command, because the command runs on the
        // movement state prepared here.
        m->PrepareModelState();
        m->ExecuteCommand("Lift", 0);
    }
    a.MoveInTrafficStep(0, 200ms);
    b.MoveInFrame(0, 0.2s);
    // Lift moves 1 metre a second through movement 2, so 0.2 seconds give 0.2 from either caller.
    EXPECT_DOUBLE_EQ(a.Animation.Hierarchy[1].Movements[2].CurrentAmount, 0.2);
    EXPECT_DOUBLE_EQ(b.Animation.Hierarchy[1].Movements[2].CurrentAmount, 0.2);
}

// Passes if it runs to its end: there are no values to compare, only two threads that must not
// crash or block each other.
TEST(MovingObject, TrafficWorkerMovesWhileTheInterfaceSendsCommands) {
    auto model = DoorModel();
    RecordingMover m(nullptr);
    m.record = false;
    m.Model = model.get();
    m.PrepareModelState();
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop)
            m.MoveInTrafficStep(0, 5ms);
    });
    // Goes on until there have been both 2000 rounds of commands and 2000 moves, so a slow worker
    // still gets its share of overlap with the commands.
    for (int i = 0; i < 2000 || m.moves < 2000; ++i) {
        // Cycles through lift, door and reset, so commands are started and cancelled while the
        // worker steps them.
        m.ExecuteKeyCommand(i % 3 == 0 ? 'L' : (i % 3 == 1 ? 'D' : 'R'));
        (void)m.IsCommandRunning();
        (void)m.HasCommands();
        if (i % 100 == 0) m.ResetCommands();
    }
    // Must come before join, which would otherwise wait for a loop that never ends; the join in
    // turn must come before the object and its model go out of scope.
    stop = true;
    worker.join();
    SUCCEED();
}
