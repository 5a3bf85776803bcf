/*
 * Checks how a flight sequence is flown, at three levels: single calls of FlyAlongSequence through
 * the Flight helper, the PilotClass that keeps a sequence and its current entry, and whole frames
 * in which UpdateFlight moves a view's camera. Entries count from 1, since slot 0 is a
 * placeholder, and a current entry of 0 means that nothing is flown. Speeds are in km/h, distances
 * in metres and frame times in milliseconds, so 900 km/h makes 10 m in 40 ms. Changes of speed and
 * head position travel as named waypoint commands, which Receiver records and PilotClass carries
 * out.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/EglSurface.h"
#include "platform/ZvAssert.h"
#include "scenery/SceneryCurves.h"
#include "tests/flight/FlightTestSupport.h"
#include "tests/support/FlatLitView.h"
#include "traffic/PilotClass.h"
#include "view/opengl/ZvOpenGL.h"

using namespace flight_test;

namespace {

// Takes every waypoint command the flight step hands on.
struct Receiver : ISupportWaypointCommands {
    // Kept in order of arrival, so a test can check how many commands came as well as their names
    // and arguments.
    std::vector<std::pair<std::string, double>> commands;
    void ExecuteCommand(const std::string& name, double argument) override {
        commands.push_back({name, argument});
    }
    void EndCommand(const std::string&) override {}
    // No interface is handed out and no references are counted: the receiver is a plain member of
    // Flight and lives exactly as long as it does.
    int32_t QueryInterface(const TGUID&, void**) override { return -1; }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
};

// One flight step's state, handed through FlyAlongSequence.
struct Flight {
    // Starts with one element, so that the first push_back lands at index 1, where entry points.
    FlightSequenceType sequence{1};
    // While first is set, a step starts the entry instead of flying it. A test that wants to fly
    // at once clears it and sets distance and speed itself.
    bool first = true, forward = true, noRoll = false;
    double bank = 0, distance = 0, height = 0;
    int32_t speed = 0, entry = 1;
    FlightPointsType points;
    Receiver receiver;
    // dT is in milliseconds, look in metres. The step changes the members it is given, so repeated
    // calls fly on from where the last one ended.
    void Step(double dT, double look) {
        FlyAlongSequence(first, forward, sequence, false, &receiver, points, bank, distance, noRoll, speed,
                         height, dT, look, entry);
    }
};

} // namespace

// 250 km/h is 69.444 m/s, which over 50 ms makes 3.4722 m. Path 1 runs level along +x at a height
// of 50, so x equals the distance and the point ahead lies exactly the look distance further on.
TEST_F(FlightTest, AStepCoversSpeedOverTheFrameTime) {
    Flight f;
    f.sequence.push_back(Entry(Path(1), 0, 300, 250));
    f.Step(50, 35);
    EXPECT_EQ(f.distance, 0) << "the first step starts the entry and flies nothing";
    EXPECT_FALSE(f.first);
    // Set by hand, so that the length of the next step rests on this number alone.
    f.speed = 250;
    f.Step(50, 35);
    EXPECT_NEAR(f.distance, 3.4722, 1e-4);
    EXPECT_NEAR(f.points.currentX, 3.4722, 1e-3);
    EXPECT_NEAR(f.points.aheadX, 3.4722 + 35, 1e-3);
    EXPECT_NEAR(f.points.currentHeight, 50, 1e-3);
}

// Backward flight counts the distance down from finish to start. At 900 km/h a 40 ms step is 10 m:
// the second step goes from 200 to 190, and nine more reach 100. Meeting the start exactly already
// ends the entry, and as it is the only one, it begins again at 200.
TEST_F(FlightTest, BackwardFlightRunsFromTheFinishToTheStart) {
    Flight f;
    f.forward = false;
    f.sequence.push_back(Entry(Path(1), 100, 200, 900));
    f.Step(40, 10);
    EXPECT_EQ(f.distance, 200);
    f.speed = 900;
    f.Step(40, 10);
    EXPECT_EQ(f.distance, 190);
    EXPECT_NEAR(f.points.aheadX, 180, 1e-3) << "ahead lies toward the start";
    for (int i = 0; i < 9; ++i)
        f.Step(40, 10);
    EXPECT_EQ(f.distance, 200) << "at the start the entry begins again at its finish";
    EXPECT_EQ(f.entry, 1);
    // With two entries a backward flight still begins at entry 1: its finish is 200, while the
    // second entry would give 50.
    Flight two;
    two.forward = false;
    two.sequence.push_back(Entry(Path(1), 100, 200, 900));
    two.sequence.push_back(Entry(Path(2), 0, 50, 900));
    two.Step(40, 10);
    EXPECT_EQ(two.distance, 200) << "the flight begins at the first entry's finish";
}

// Start and finish are both 50, so there is nothing to fly. One step has to pass on to entry 2 and
// take over its start, speed, height and roll setting, or a frame would be spent on an entry
// without length.
TEST_F(FlightTest, AnEntryOfNoLengthIsLeftInTheStepItBecomesCurrent) {
    Flight f;
    f.sequence.push_back(Entry(Path(1), 50, 50, 100));
    f.sequence.push_back(Entry(Path(2), 20, 200, 300, 4, true));
    f.Step(50, 20);
    EXPECT_EQ(f.entry, 2);
    EXPECT_EQ(f.distance, 20);
    EXPECT_EQ(f.speed, 300);
    EXPECT_EQ(f.height, 4);
    EXPECT_TRUE(f.noRoll);
    // Passing to another entry sends one reset with the new entry's speed as its argument.
    // Starting the first entry sent none, or there would be two here.
    ASSERT_EQ(f.receiver.commands.size(), 1u);
    EXPECT_EQ(f.receiver.commands[0].first, "* RESET *");
    EXPECT_EQ(f.receiver.commands[0].second, 300);
}

// The three steps reach 0, 10 and 20 m, and the last is past the finish at 12. The next entry
// starts at exactly 100, not at 108: the 8 m left over are dropped.
TEST_F(FlightTest, TheDistanceBeyondAnEntryIsNotCarriedIntoTheNext) {
    Flight f;
    f.sequence.push_back(Entry(Path(1), 0, 12, 900));
    f.sequence.push_back(Entry(Path(1), 100, 300, 450));
    f.Step(40, 10);
    f.speed = 900;
    f.Step(40, 10);
    f.Step(40, 10); // 20 m: 8 m past the finish
    EXPECT_EQ(f.entry, 2);
    EXPECT_EQ(f.distance, 100);
}

// The cases all last 100 ms, which fixes both limits: the bank changes by at most 3 degrees (30 a
// second), and a difference of up to 0.5 degrees (5 a second) is left as it is. So 20 becomes 17,
// 0.5 stays, and 0.55 goes straight to 0, because a full step of 3 degrees would overshoot.
TEST_F(FlightTest, BankFollowsTheTurnAtAtMostThirtyDegreesASecond) {
    // Path 4: straight and level across both axes.
    auto* diagonal = new FlightPath3DClass(project.get());
    diagonal->AppendVertex({0, 50, 0, 1}, false);
    diagonal->AppendVertex({300, 50, 300, 1}, false);
    // Updates resume only once both vertices are in. The path is added behind the scene's three,
    // which makes it Path(4).
    diagonal->SetUpdatesSuspended(false);
    project->flightPaths3D->Add(diagonal);
    struct Case {
        const char* name;
        int path;
        double distance, bank, dT, look;
        double wantLow, wantHigh;
    } cases[] = {
        {"straight and level: no bank", 1, 100, 0, 100, 35, 0, 0},
        {"close to the target it stays", 1, 100, 0.4, 100, 35, 0.4, 0.4},
        {"exactly 5 degrees a second from it it stays", 1, 100, 0.5, 100, 35, 0.5, 0.5},
        {"just beyond that it reaches the target", 1, 100, 0.55, 100, 35, 0, 0},
        {"far from it, 3 degrees in 100 ms", 1, 100, 20, 100, 35, 17, 17},
        {"far below it, 3 degrees up", 1, 100, -20, 100, 35, -17, -17},
        {"straight across the axes: no bank", 4, 100, 0, 100, 35, 0, 0},
        {"in the bend it banks by at most 3 degrees", 2, 200, 0, 100, 35, -3, 3},
        {"no look distance: no bank to aim for", 2, 200, 7, 100, 0, 7, 7},
        {"a negative one likewise", 2, 200, 7, 100, -5, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Flight f;
        f.sequence.push_back(Entry(Path(c.path), 0, 1000, 250));
        // A first step would only start the entry, so it is marked as done and the flight is put
        // at the wanted distance. The finish at 1000 is far beyond the 6.9 m that this step adds.
        f.first = false;
        f.speed = 250;
        f.distance = c.distance;
        f.bank = c.bank;
        f.Step(c.dT, c.look);
        // Checked by itself so that a NaN shows up as such; the comparisons below would also fail
        // on it, but would point to the limits.
        EXPECT_FALSE(std::isnan(f.bank));
        EXPECT_GE(f.bank, c.wantLow - 1e-9);
        EXPECT_LE(f.bank, c.wantHigh + 1e-9);
    }
    // The table accepts a bank to either side in the bend. This flight pins down the sign and
    // shows that the full 3 degrees are used.
    Flight bend;
    bend.sequence.push_back(Entry(Path(2), 0, 1000, 250));
    bend.first = false;
    bend.speed = 250;
    bend.distance = 200;
    bend.Step(100, 35);
    EXPECT_NEAR(bend.bank, -3, 1e-9) << "the turn toward -z asks for more than 3 degrees of negative bank";
}

// Two preconditions of a step: the current entry must be a real one, not slot 0, and there must be
// flight paths to fly on.
TEST_F(FlightTest, TheStepRefusesAFlightWithoutEntryOrPaths) {
    Flight f;
    f.sequence.push_back(Entry(Path(1), 0, 300, 250));
    f.entry = 0;
    EXPECT_THROW(f.Step(50, 35), EAssertionFailed);
    // From here on there are no flight paths, so the entry below is a default one that names no
    // path.
    Open("");
    Flight none;
    none.sequence.push_back(FlightSequenceEntryType{});
    // Caught by hand because EXPECT_THROW compares only the type, and a different assertion would
    // pass unnoticed.
    try {
        none.Step(50, 35);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), "no flight paths defined");
    }
}

// The sum is brought into range, not refused: 3 - 5 gives 1 and 998 + 5 gives 1000. The lower
// limit is 1 here, while a waypoint command can bring the speed down to 0.
TEST_F(FlightTest, ChangeSpeedKeepsOneToAThousand) {
    struct Case {
        int32_t from, delta, want;
    } cases[] = {{3, -5, 1}, {998, 5, 1000}, {100, 5, 105}, {100, -5, 95}};
    PilotClass pilot(project.get());
    for (const Case& c : cases) {
        pilot.Speed = c.from;
        pilot.ChangeSpeed(c.delta);
        EXPECT_EQ(pilot.Speed, c.want) << c.from << " " << c.delta;
    }
}

// Removing path 2 takes out the middle entry. The one behind it moves from 3 to 2, and the current
// entry, which was the removed one, steps back from 2 to 1. Removing path 1 then takes both
// remaining entries, and stepping back from 1 gives 0, the value for not flying.
TEST_F(FlightTest, RemovingAPathTakesItsEntriesAndMovesTheCurrentOneBack) {
    PilotClass pilot(project.get());
    pilot.FlightSequence.push_back(Entry(Path(1), 0, 300, 100));
    pilot.FlightSequence.push_back(Entry(Path(2), 0, 300, 200));
    pilot.FlightSequence.push_back(Entry(Path(1), 0, 300, 300));
    pilot.CurrentEntry = 2;
    pilot.RemoveCurve(Path(2));
    EXPECT_EQ(pilot.EntryCount(), 2);
    EXPECT_EQ(pilot.CurrentEntry, 1);
    EXPECT_EQ(pilot.FlightSequence[2].speed, 300);
    pilot.RemoveCurve(Path(1));
    EXPECT_EQ(pilot.EntryCount(), 0);
    EXPECT_EQ(pilot.CurrentEntry, 0) << "entry 1 removed while current: the flight stops";
}

// Deleting through the project must reach the pilot too, since an entry left behind would refer to
// a path that the project no longer has. The 3 is the kind of curve that stands for a 3D flight
// path.
TEST_F(FlightTest, DeletingAThreeDFlightPathTakesItOutOfThePilotsSequence) {
    project->pilot->FlightSequence.push_back(Entry(Path(2), 0, 300, 100));
    project->pilot->CurrentEntry = 1;
    project->DeleteCurve(3, Path(2));
    EXPECT_EQ(project->pilot->EntryCount(), 0);
    EXPECT_EQ(project->pilot->CurrentEntry, 0);
}

// The slow commands set only the target and leave the turning to later frames. The direct ones set
// position and target together, so that no later frame turns the head back. Arguments become whole
// numbers, with halves going to the even one: 80.5 gives 80. A reset with 0 keeps the speed of
// 100, while one with -20 sets it to 0.
TEST_F(FlightTest, WaypointCommandsTurnTheHeadAndSetTheSpeed) {
    struct Case {
        const char* command;
        double argument;
        int32_t turn, turnTarget, tilt, tiltTarget, speed;
    } cases[] = {
        {"* SLOWLY TURN HEAD *", 44.6, 0, 45, 0, 0, 100},
        {"* SLOWLY TILT HEAD *", -10.4, 0, 0, 0, -10, 100},
        {"* TURN HEAD *", 30, 30, 30, 0, 0, 100},
        {"* TILT HEAD *", 15, 0, 0, 15, 15, 100},
        {"* CHANGE SPEED *", 80.5, 0, 0, 0, 0, 80},
        {"* RESET *", 0, 0, 0, 0, 0, 100},
        {"* RESET *", 60, 0, 0, 0, 0, 60},
        {"* UNKNOWN *", 60, 0, 0, 0, 0, 100},
        // Speeds outside what the keys allow are brought within 0 to 1000; no number changes nothing.
        {"* CHANGE SPEED *", -50, 0, 0, 0, 0, 0},
        {"* CHANGE SPEED *", 5000, 0, 0, 0, 0, 1000},
        {"* CHANGE SPEED *", std::nan(""), 0, 0, 0, 0, 100},
        {"* RESET *", -20, 0, 0, 0, 0, 0},
        {"* RESET *", std::nan(""), 0, 0, 0, 0, 100},
        {"* RESET *", -std::numeric_limits<double>::infinity(), 0, 0, 0, 0, 0},
    };
    // Each case gets a fresh pilot, because head and speed values would otherwise carry over from
    // the command before.
    for (const Case& c : cases) {
        PilotClass pilot(project.get());
        pilot.Speed = 100;
        pilot.ExecuteCommand(c.command, c.argument);
        EXPECT_EQ(pilot.HeadTurn, c.turn) << c.command;
        EXPECT_EQ(pilot.HeadTurnTarget, c.turnTarget) << c.command;
        EXPECT_EQ(pilot.HeadTilt, c.tilt) << c.command;
        EXPECT_EQ(pilot.HeadTiltTarget, c.tiltTarget) << c.command;
        EXPECT_EQ(pilot.Speed, c.speed) << c.command;
    }
    // The first entry's speed comes within the same bounds: a pilot never flies backwards.
    PilotClass backwards(project.get());
    backwards.FlightSequence.push_back(Entry(Path(1), 0, 100, -900, 2));
    // StartFlight takes over the entry's speed, and the limits apply at that moment: -900 becomes
    // 0.
    backwards.StartFlight();
    EXPECT_EQ(backwards.Speed, 0);
    PilotClass turned(project.get());
    turned.SetHeadTurn(40);
    turned.SetHeadTilt(20);
    // An argument of 0 leaves the speed alone but still clears the head, targets included. A
    // target left at 40 would make the following frames turn the head again.
    turned.ExecuteCommand("* RESET *", 0);
    EXPECT_EQ(turned.HeadTurn + turned.HeadTurnTarget + turned.HeadTilt + turned.HeadTiltTarget, 0);
}

// Three entries are declared, the second on path 9, which the scene does not have. It is dropped
// and the third moves up to index 2, so indices after loading can differ from those in the text.
// Loading starts no flight: the current entry stays 0.
TEST_F(FlightTest, TheSceneGivesThePilotItsSequence) {
    Open(ThreePaths() + "  pilot = PilotClass\n    flightSequence.size = 3\n"
                        "    flightSequence.path.typeOfCurve[1] = 3\n    flightSequence.path.curveID[1] = 2\n"
                        "    flightSequence.start[1] = 12.5\n    flightSequence.finish[1] = 80\n"
                        "    flightSequence.flyToEnd[1] = 1\n    flightSequence.speed[1] = 150\n"
                        "    flightSequence.height[1] = 3.5\n    flightSequence.dontRoll[1] = 1\n"
                        "    flightSequence.path.typeOfCurve[2] = 3\n    flightSequence.path.curveID[2] = 9\n"
                        "    flightSequence.path.typeOfCurve[3] = 3\n    flightSequence.path.curveID[3] = 1\n"
                        "  end PilotClass\n");
    PilotClass& pilot = *project->pilot;
    ASSERT_EQ(pilot.EntryCount(), 2) << "the entry on a path the scene lacks is dropped";
    const FlightSequenceEntryType& e = pilot.FlightSequence[1];
    EXPECT_EQ(e.kindOfCurve, 3);
    EXPECT_EQ(e.curve, Path(2));
    EXPECT_EQ(e.curveNumber, 2u);
    EXPECT_EQ(e.start, 12.5);
    EXPECT_EQ(e.finish, 80);
    EXPECT_TRUE(e.flyToEnd);
    EXPECT_EQ(e.speed, 150);
    EXPECT_EQ(e.height, 3.5);
    EXPECT_TRUE(e.noRoll);
    EXPECT_EQ(pilot.FlightSequence[2].curve, Path(1));
    EXPECT_EQ(pilot.CurrentEntry, 0);

    project->Renumber();
    // With true as the second argument, the clone refers to a path by number and leaves the
    // pointer null; with false it keeps pointing at the same path object. The returned pointer
    // owns the clone, so cloned is valid only as long as copy is.
    auto copy = pilot.Clone(nullptr, true, nullptr);
    auto* cloned = ZvAs<PilotClass>(copy.get());
    ASSERT_TRUE(cloned);
    ASSERT_EQ(cloned->EntryCount(), 2);
    EXPECT_EQ(cloned->FlightSequence[2].curveNumber, 1u) << "the reference becomes the path's index";
    EXPECT_EQ(cloned->FlightSequence[2].curve, nullptr);
    auto same = pilot.Clone(nullptr, false, nullptr);
    EXPECT_EQ(ZvAs<PilotClass>(same.get())->FlightSequence[1].curve, Path(2));
}

// Valid indices run from 1 to the declared size: 2 is too high for a size of 1, 0 is the
// placeholder slot, and without a size no index is valid. The size is checked as well, so a
// negative and a huge one both fail.
TEST_F(FlightTest, SequenceKeysOutsideTheSequenceAreRangeErrors) {
    struct Case {
        const char* keys;
    } cases[] = {
        {"    flightSequence.size = 1\n    flightSequence.speed[2] = 5\n"},
        {"    flightSequence.size = 1\n    flightSequence.start[0] = 5\n"},
        {"    flightSequence.speed[1] = 5\n"},
        {"    flightSequence.size = -1\n"},
        {"    flightSequence.size = 2000000000\n"},
    };
    for (const Case& c : cases) {
        // Cleared before each read, so that no case starts with an earlier project still set as
        // the current one.
        CurrentProject = nullptr;
        EXPECT_ANY_THROW(project_test::ReadProject(ThreePaths() + "  pilot = PilotClass\n" + c.keys +
                                                   "  end PilotClass\n"))
            << c.keys;
    }
}

// The camera flies the sequence: 10 m frames on the first entry, 5 m frames on the second, and after the
// last entry the flight begins again at the start of the first.
TEST_F(FlightTest, TheCameraFliesTheSequenceAndBeginsItAgain) {
    // The skip returns from the test, so no view is made without a display.
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    auto view = test_support::MakeFlatLitView(8, 8);
    PilotClass& pilot = *project->pilot;
    pilot.FlightSequence.push_back(Entry(Path(1), 0, 100, 900, 2));
    pilot.FlightSequence.push_back(Entry(Path(1), 200, 250, 450, 5, true));
    pilot.StartFlight();
    // Turned away before the first frame, so that the reset at the change of entry has something
    // to undo.
    pilot.SetHeadTurn(30);
    std::string text1, text2;
    auto eye = [&] { return view->Camera()->Eye; };
    pilot.UpdateFlight(*view, text1, text2, 40);
    EXPECT_NEAR(eye().x, 0, 1e-3);
    // The entry's height of 2 is added to the path's own 50.
    EXPECT_NEAR(eye().y, 52, 1e-3);
    EXPECT_NEAR(view->Camera()->ViewPoint.x, 900 / 10.0 + 10, 1e-3)
        << "the view point lies a look distance ahead";
    EXPECT_EQ(text1, "Travelled 0.00 of 0.30 km");
    EXPECT_EQ(text2, "Straight Speed 900 km/h");
    // Frame 1 only placed the camera at 0, so nine more frames of 10 m bring it to 90, still on
    // entry 1.
    for (int frame = 2; frame <= 10; ++frame)
        pilot.UpdateFlight(*view, text1, text2, 40);
    EXPECT_EQ(pilot.CurrentEntry, 1);
    EXPECT_NEAR(eye().x, 90, 1e-3);
    // Frame 11 reaches 100, the finish of entry 1, and already shows the start of entry 2: 200 m
    // along the path, at a height of 50 + 5.
    pilot.UpdateFlight(*view, text1, text2, 40);
    EXPECT_EQ(pilot.CurrentEntry, 2);
    EXPECT_NEAR(eye().x, 200, 1e-3);
    EXPECT_NEAR(eye().y, 55, 1e-3);
    // The text gives the position on the path and the path's whole length of 300 m, not the 100 m
    // flown so far.
    EXPECT_EQ(text1, "Travelled 0.20 of 0.30 km");
    EXPECT_EQ(text2, "Straight Speed 450 km/h");
    EXPECT_EQ(pilot.HeadTurn, 0) << "the entry's reset faces the head ahead";
    // Nine frames of 5 m lead from 200 to 245. The one after them reaches the finish at 250, and
    // with it the end of the sequence.
    for (int frame = 12; frame <= 20; ++frame)
        pilot.UpdateFlight(*view, text1, text2, 40);
    EXPECT_NEAR(eye().x, 245, 1e-3);
    pilot.UpdateFlight(*view, text1, text2, 40);
    EXPECT_EQ(pilot.CurrentEntry, 1);
    EXPECT_NEAR(eye().x, 0, 1e-3);
    EXPECT_NEAR(eye().y, 52, 1e-3);
    EXPECT_EQ(pilot.Speed, 900);
}

// The turn in a frame is 45 degrees times the seconds passed, rounded to whole degrees with halves
// to the even number, but at least 1 and not beyond the target. 10 ms gives 0.45, which would
// round to 0 and leave the head stuck at short frames, so 1 is used. 1000 ms gives 45, but the
// head stops at 10.
TEST_F(FlightTest, TheHeadTurnsFortyFiveDegreesASecond) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    auto view = test_support::MakeFlatLitView(8, 8);
    PilotClass& pilot = *project->pilot;
    pilot.FlightSequence.push_back(Entry(Path(1), 0, 300, 100));
    pilot.StartFlight();
    pilot.ExecuteCommand("* SLOWLY TURN HEAD *", 10);
    pilot.ExecuteCommand("* SLOWLY TILT HEAD *", -3);
    std::string t1, t2;
    pilot.UpdateFlight(*view, t1, t2, 100); // round(4.5) = 4 degrees
    EXPECT_EQ(view->HeadTurn, 4);
    EXPECT_EQ(view->HeadTilt, -3) << "the target is not passed";
    pilot.UpdateFlight(*view, t1, t2, 10); // at least 1 degree
    EXPECT_EQ(view->HeadTurn, 5);
    pilot.UpdateFlight(*view, t1, t2, 1000);
    EXPECT_EQ(view->HeadTurn, 10);
    pilot.ExecuteCommand("* SLOWLY TURN HEAD *", 90);
    pilot.UpdateFlight(*view, t1, t2, 300); // round(13.5) = 14 degrees
    EXPECT_EQ(view->HeadTurn, 24);
}

// noRoll affects only what the view shows. The pilot goes on computing its bank, so Bank differs
// from 0 in both passes, while the view's extra roll stays 0 in the second.
TEST_F(FlightTest, TheViewBanksUnlessTheEntrySaysNotTo) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    auto view = test_support::MakeFlatLitView(8, 8);
    for (bool noRoll : {false, true}) {
        PilotClass& pilot = *project->pilot;
        pilot.ClearFlightSequence();
        pilot.FlightSequence.push_back(Entry(Path(2), 150, 400, 250, 0, noRoll));
        pilot.StartFlight();
        // Both passes share one view, so roll left by the first must not be taken for a result of
        // the second.
        view->ExtraRoll = 0;
        std::string t1, t2;
        // The first frame only starts the entry, and the other nineteen fly 6.9 m each. The flight
        // ends near 282, short of the finish at 400, so the entry does not begin again.
        for (int i = 0; i < 20; ++i)
            pilot.UpdateFlight(*view, t1, t2, 100);
        EXPECT_NE(pilot.Bank, 0);
        EXPECT_EQ(view->ExtraRoll, noRoll ? 0 : pilot.Bank) << noRoll;
        // The picture itself banks: the camera's matrix turns the world's up about the line of sight,
        // without the camera's flying-roll switch, which a flight leaves off.
        ASSERT_FALSE(view->Camera()->FlyingRoll);
        // glGetDoublev reads from the current context, so the view's context must be current
        // before the camera is applied and the matrix is read.
        ASSERT_TRUE(view->MakeCurrent(true));
        view->ApplyCamera();
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        // OpenGL stores matrices by column, so m[4] and m[5] are the x and y of the world's up
        // direction as the camera sees it. A roll by b turns them into -sin b and cos b, apart
        // from a common factor due to pitch, and atan2 gives b back.
        EXPECT_NEAR(std::atan2(-m[4], m[5]) * 180 / M_PI, noRoll ? 0 : pilot.Bank, 0.01) << noRoll;
    }
}

// Covers two ways of not flying: before StartFlight, although an entry exists, and after the
// sequence is cleared during a flight. The checks come after both updates, so a change made by
// either one would show.
TEST_F(FlightTest, APilotThatIsNotFlyingLeavesTheCameraAlone) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    auto view = test_support::MakeFlatLitView(8, 8);
    view->Camera()->Eye = GLPointClass(1, 2, 3, 1);
    PilotClass& pilot = *project->pilot;
    pilot.FlightSequence.push_back(Entry(Path(1), 0, 300, 100));
    std::string t1 = "x", t2 = "y";
    pilot.UpdateFlight(*view, t1, t2, 100);
    pilot.StartFlight();
    pilot.ClearFlightSequence();
    pilot.UpdateFlight(*view, t1, t2, 100);
    EXPECT_EQ(view->Camera()->Eye.x, 1);
    EXPECT_EQ(t1, "x");
}
