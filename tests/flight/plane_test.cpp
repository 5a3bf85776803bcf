/*
 * Checks how a PlaneInstanceClass moves along a flight path frame by frame, and how it takes
 * commands and hands them on to its follower. The fixture's Plane function sets a plane on one of
 * the scene's paths and places it at its start; Move then runs single frames, and the tests read
 * the result from the plane's fields. Speeds are in km/h and frame times in seconds here, so 900
 * km/h makes 50 m in 0.2 s. Path 1 is 300 m long, which decides when a lap on it ends.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "models/store/ThreeDeeStudio.h"
#include "platform/ZvAssert.h"
#include "scenery/SceneryObjects.h"
#include "tests/flight/FlightTestSupport.h"

using namespace flight_test;

namespace plane_test {

constexpr double Pi = 3.14159265358979323846;

class PlaneTest : public FlightTest {
protected:
    // A plane on path i whose model reaches `nose` metres ahead, put where traffic movement puts it.
    PlaneInstanceClass& Plane(int path, uint8_t direction, double initialPosition, int32_t initialSpeed,
                              double nose = 10) {
        // The planes of a test share this one model, so a later call with another nose also
        // changes the planes made earlier.
        model.Maximum = ZvPointType{2, 3, float(nose), 1};
        model.Minimum = ZvPointType{-2, 0, -8, 1};
        auto* plane = new PlaneInstanceClass(project.get());
        project->movingObjects.push_back(plane);
        plane->flightPathType = 3;
        plane->AttachedCurve = Path(path);
        plane->Model = &model;
        plane->Direction = direction;
        plane->InitialPosition = initialPosition;
        plane->InitialSpeed = initialSpeed;
        plane->Speed = initialSpeed;
        // Comes last, because the start depends on path, direction and initial position: on path 1
        // with direction 1 and position 100 it lies at 200.
        plane->PlaceAtStart();
        return *plane;
    }
    static void Move(PlaneInstanceClass& plane, double seconds) {
        plane.MoveInFrame(0, std::chrono::duration<double>(seconds));
    }
    ThreeDeeStudioClass model{nullptr};
};

// Counts the commands an instance receives.
class Listener : public PlaneInstanceClass {
public:
    using PlaneInstanceClass::PlaneInstanceClass;
    std::vector<std::string> received;
    void ExecuteCommand(const std::string& name, double argument) override {
        // Recorded before the base class acts, so a command that the base class then ignores is
        // counted too.
        received.push_back(name);
        PlaneInstanceClass::ExecuteCommand(name, argument);
    }
};

} // namespace plane_test

using namespace plane_test;

// The fourth frame would reach 300, the end of the path, and puts the plane back at 100 instead,
// with nothing of the step carried over.
TEST_F(PlaneTest, FlyingFromTheStartItBeginsAgainAtItsInitialPosition) {
    PlaneInstanceClass& plane = Plane(1, 0, 100, 900); // 50 m a 0.2 s frame
    EXPECT_EQ(plane.Distance, 100);
    // Rounded to 900. A fraction kept would make the exact distances below fail.
    plane.ExecuteCommand("* CHANGE SPEED *", 900.4);
    const double want[] = {150, 200, 250, 100, 150};
    for (double d : want) {
        Move(plane, 0.2);
        EXPECT_EQ(plane.Distance, d);
        EXPECT_NEAR(plane.Position.x, d, 1e-3);
        EXPECT_NEAR(plane.Position.y, 50, 1e-3);
    }
    EXPECT_NEAR(plane.Angle, 0, 1e-3) << "heading along +x";
    plane.ExecuteCommand("* CHANGE SPEED *", 450);
    Move(plane, 0.2);
    EXPECT_EQ(plane.Distance, 175);
}

// Direction 1 measures the initial position from the far end: 300 - 100 = 200. Distance still
// counts from the path's start, so it falls by 50 a frame, and reaching 0 ends the lap.
TEST_F(PlaneTest, FlyingFromTheEndItBeginsAgainAtLengthLessItsInitialPosition) {
    PlaneInstanceClass& plane = Plane(1, 1, 100, 900);
    EXPECT_NEAR(plane.Distance, 200, 1e-6);
    const double want[] = {150, 100, 50, 200, 150};
    for (double d : want) {
        Move(plane, 0.2);
        EXPECT_NEAR(plane.Distance, d, 1e-6);
    }
    // Pi and -Pi are the same heading, so the sign is left out.
    EXPECT_NEAR(std::fabs(plane.Angle), Pi, 1e-3) << "heading along -x";
}

// A step of 100 m from 250 passes the end at 300. The plane returns to 250, and the reset replaces
// the commanded 1800 with the initial 900.
TEST_F(PlaneTest, ALapEndsWithAResetToTheInitialSpeed) {
    PlaneInstanceClass& plane = Plane(1, 0, 250, 900);
    plane.ExecuteCommand("* CHANGE SPEED *", 1800); // 100 m a frame
    auto* follower = new Listener(project.get());
    project->movingObjects.push_back(follower);
    // Linked only after the speed change, so the reset is the one command the follower hears.
    plane.Follower = follower;
    Move(plane, 0.2);
    EXPECT_EQ(plane.Distance, 250);
    EXPECT_EQ(plane.Speed, 900);
    ASSERT_EQ(follower->received.size(), 1u);
    EXPECT_EQ(follower->received[0], "* RESET *") << "the follower hears the plane's commands";
}

// A reset with 0 keeps the current 300 and does not go back to the initial 250; any speed given
// with it is taken over.
TEST_F(PlaneTest, CommandsToAPlane) {
    struct Case {
        const char* command;
        double argument;
        int32_t want;
    } cases[] = {
        {"* CHANGE SPEED *", 120.6, 121},
        {"* RESET *", 0, 300},
        {"* RESET *", 80, 80},
        {"* OTHER *", 80, 300},
    };
    for (const Case& c : cases) {
        PlaneInstanceClass& plane = Plane(1, 0, 0, 250);
        plane.Speed = 300;
        plane.ExecuteCommand(c.command, c.argument);
        EXPECT_EQ(plane.Speed, c.want) << c.command << " " << c.argument;
    }
}

// The command goes from a to b and back to a, where it ends. Listener records before the base
// class can stop it, hence two entries for a and one for b.
TEST_F(PlaneTest, ARingOfFollowersEndsWhereItBegan) {
    auto* a = new Listener(project.get());
    auto* b = new Listener(project.get());
    project->movingObjects.push_back(a);
    project->movingObjects.push_back(b);
    a->Follower = b;
    b->Follower = a;
    a->ExecuteCommand("* CHANGE SPEED *", 90);
    EXPECT_EQ(a->received.size(), 2u);
    EXPECT_EQ(b->received.size(), 1u);
    EXPECT_EQ(b->Speed, 90);
    a->Followed = b;
    b->Followed = a;
    a->StopCommand("* ANY *"); // would recurse for ever without the guard
}

// The frame covers 10 m, from 50 to 60, where the height is 6. A climb gives a negative pitch.
TEST_F(PlaneTest, HeadingAndPitchFollowThePath) {
    PlaneInstanceClass& plane = Plane(3, 0, 50, 360); // along +z, rising 1 m in 10
    Move(plane, 0.1);
    EXPECT_NEAR(plane.Angle, -Pi / 2, 2e-3) << "a plan direction with z > 0 turns the heading negative";
    EXPECT_NEAR(plane.Pitch, std::atan(-0.1), 1e-3) << "the height 10 m ahead over ten";
    EXPECT_NEAR(plane.Position.y, 0.1 * plane.Distance, 1e-2);
}

TEST_F(PlaneTest, AFlightPathTypeOtherThanTwoOrThreeIsTwo) {
    struct Case {
        int value, want;
    } cases[] = {{2, 2}, {3, 3}, {7, 2}, {0, 2}, {255, 2}};
    for (const Case& c : cases) {
        PlaneInstanceClass plane(project.get());
        plane.flightPathType = uint8_t(c.value);
        // The call also writes the corrected value back to the field, so reading the kind can
        // change the plane.
        EXPECT_EQ(plane.GetAttachmentKind(), c.want) << c.value;
        EXPECT_EQ(plane.flightPathType, c.want) << "and is kept";
    }
}

// Without a model there is no look distance to fly with, and without a path nothing to fly along.
TEST_F(PlaneTest, APlaneWithoutModelOrPathStaysWhereItIs) {
    PlaneInstanceClass& noModel = Plane(1, 0, 100, 900);
    noModel.Model = nullptr;
    Move(noModel, 0.2);
    EXPECT_EQ(noModel.Distance, 100);
    PlaneInstanceClass& noPath = Plane(1, 0, 100, 900);
    noPath.AttachedCurve = nullptr;
    Move(noPath, 0.2);
    EXPECT_EQ(noPath.Distance, 100);
}

// With a nose of 0 there is no point ahead to aim the bank at. The plane still flies its 34.7 m,
// but the bank stays at 5.
TEST_F(PlaneTest, AModelWithoutLengthAheadFliesWithoutBanking) {
    PlaneInstanceClass& plane = Plane(2, 0, 150, 250, 0);
    plane.Bank = 5;
    Move(plane, 0.5);
    EXPECT_GT(plane.Distance, 150);
    EXPECT_EQ(plane.Bank, 5);
}

TEST_F(PlaneTest, MovingInAnotherPassIsAnInternalError) {
    PlaneInstanceClass& plane = Plane(1, 0, 100, 900);
    EXPECT_THROW(plane.MoveInFrame(1, std::chrono::duration<double>(0.1)), EAssertionFailed);
}

// At scale 2 the half width is 4, half the height is 3, and the reach along z is 20, taken from
// the longer end (10 ahead, 8 behind). The centre lies 3 above the position's 40.
TEST_F(PlaneTest, BoundsCoverTheModelAboutItsMiddleHeight) {
    PlaneInstanceClass& plane = Plane(1, 0, 100, 900, 10); // x 2, y 3, z 10 (back 8)
    plane.Scale = 2;
    plane.Position = ZvPointType{5, 40, 7, 1};
    plane.UpdateBounds();
    EXPECT_NEAR(plane.Radius, std::sqrt(4.0 * 4 + 3.0 * 3 + 20.0 * 20), 1e-4);
    EXPECT_NEAR(plane.Centre.y, 43, 1e-4);
    EXPECT_NEAR(plane.Centre.x, 5, 1e-4);
}

// With FlightpathType 3, the number given as road is looked up among the 3D flight paths.
TEST_F(PlaneTest, TheSceneAttachesAPlaneToItsPath) {
    Open(ThreePaths() +
         "  movingObject.size = 1\n  movingObject[1] = PlaneInstanceClass\n    FlightpathType = 3\n"
         "    road = 2\n    initialSpeed = 120\n    direction = 1\n  end PlaneInstanceClass\n");
    auto* plane = ZvAs<PlaneInstanceClass>(project->movingObjects.at(1));
    ASSERT_TRUE(plane);
    EXPECT_EQ(plane->AttachedCurve, Path(2));
    auto copy = plane->Clone(nullptr, false, nullptr);
    EXPECT_EQ(ZvAs<PlaneInstanceClass>(copy.get())->flightPathType, 3);
}
