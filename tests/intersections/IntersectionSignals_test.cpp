// An intersection that becomes signalled gets a controller with its default plan once; the plan, the
// controller's keeping across a switch off and on, and the project's signal step.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/OneRoadIntersection.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "platform/ZvAssert.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

using Cmd = SignalCommandType;
using Dir = SignalDirectionType;
using Priority = IntersectionDrivePathPriorityType;
// Checks what SetTypeOfTrafficControl does to an intersection: switching to signals gives it a
// controller with a default plan, and switching away hides that controller without discarding it.
// Tests build a scene, switch signals on and read the plan through SignalController, which answers
// null while signals are off, whereas the trafficController member still holds the object. Phases,
// settings, boundaries and drive paths are numbered from 1, and the expected plan follows the
// order of the road parts.
constexpr auto kSignals = IntersectionTrafficControlType::_itcSignals;
constexpr auto kNone = IntersectionTrafficControlType::_itcNoSignals;

class SignalPlanTest : public IntersectionTest {
protected:
    // Road 1 runs east, road 2 north, one lane each way.
    IntersectionClass& Crossing(const std::string& country) {
        // The country goes in with the scene text, so it is already in force when signals are
        // switched on and the plan is made from it.
        IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1),
                                     "  trafficCountry = \"" + country + "\"\n");
        // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
        // After a failure the test therefore goes on with the unmade crossing.
        EXPECT_TRUE(x.MakeSucceeded()) << LogText(x);
        return x;
    }
    // The paths that enter at a road part, by number.
    static std::set<int32_t> Entering(IntersectionDriveBaseClass& x, int32_t part) {
        std::set<int32_t> paths;
        // Paths are matched by the identity of the road part, so those entering from either end of
        // a road land in the same set.
        for (int32_t p = 1; p <= x.DrivepathCount(); ++p)
            if (x.intersectionDrivepaths->Item(p)->Entrypoint->RoadPart == x.intersectionRoads->Item(part))
                paths.insert(p);
        return paths;
    }
};

TEST_F(SignalPlanTest, OnePhasePerRoadWithItsApproachesGreenAndItsPathsChosen) {
    IntersectionClass& x = Crossing("_Japan");
    // Four approaches with 4 paths each; the 8 expected per phase further down are the paths of
    // the two approaches of one road.
    ASSERT_EQ(x.DrivepathCount(), 16);
    x.SetTypeOfTrafficControl(kSignals);
    TrafficControllerClass* controller = x.SignalController();
    ASSERT_TRUE(controller);
    ASSERT_EQ(controller->PhaseCount(), 2);
    for (int32_t i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        TrafficPhaseClass& phase = *controller->Phase(i);
        EXPECT_EQ(phase.GetName(), "Phase " + std::to_string(i));
        EXPECT_TRUE(phase.DrivepathsControlledByLights());
        ASSERT_EQ(phase.SettingCount(), 4);
        for (int32_t k = 1; k <= 4; ++k) {
            const TrafficPhaseSignalSettingClass& s = *phase.Setting(k);
            ASSERT_EQ(s.Boundary, &x.Boundary(k));
            // Boundaries 2i - 1 and 2i belong to road part i.
            const bool own = (k + 1) / 2 == i;
            // For phase 2, boundaries 3 and 4 give (3 + 1) / 2 = 2 and (4 + 1) / 2 = 2 in whole
            // numbers and are green, while 1 and 2 give 1 and are red.
            EXPECT_EQ(s.Command(Dir::_sdMainLight), own ? Cmd::_scGreenOn : Cmd::_scRedOn) << k;
            for (Dir arrow : {Dir::_sdLeftTurn, Dir::_sdStraight, Dir::_sdRightTurn})
                EXPECT_EQ(s.Command(arrow), Cmd::_scOff) << k;
        }
        // The paths chosen for the phase are those entering at its road; they come back when the user
        // takes the paths out of the lights' hands.
        phase.SetDrivepathsControlledByLights(false);
        // Collected as numbers in a set, so the order in which the phase keeps its paths does not
        // matter.
        std::set<int32_t> chosen;
        for (int32_t p = 1; p <= phase.DrivepathCount(); ++p)
            chosen.insert(x.IndexOfDrivepath(phase.ReleasedPath(p)));
        EXPECT_EQ(chosen, Entering(x, i));
        // Guards the comparison above, which two empty sets would also pass.
        EXPECT_EQ(chosen.size(), 8u);
    }
}

TEST_F(SignalPlanTest, KoreanPlansLetPathsTurningAwayFromTheMedianGiveWay) {
    struct Case {
        std::string country;
        bool giveWay;
    };
    // Japan and New Zealand drive on the left and keep the paths' own priorities; Korea drives on
    // the right, where turning away from the median is the right turn.
    for (const Case& c : {Case{"_Japan", false}, Case{"_NewZealand", false}, Case{"_Korea", true}}) {
        SCOPED_TRACE(c.country);
        IntersectionClass& x = Crossing(c.country);
        x.SetTypeOfTrafficControl(kSignals);
        int turning = 0;
        for (int32_t p = 1; p <= x.DrivepathCount(); ++p) {
            const IntersectionDrivepathClass& path = *x.intersectionDrivepaths->Item(p);
            const bool away = path.direction == IntersectionDrivePathDirectionType::_awayFromMedian;
            turning += away;
            // Checked for each path, so an override on a path that goes straight on or turns
            // across the median fails in Korea as well.
            EXPECT_EQ(path.overridePriority, c.giveWay && away) << p;
            if (c.giveWay && away) {
                EXPECT_EQ(path.userPriority, Priority::_ippGiveway) << p;
            }
        }
        // If no path turned away from the median, the Korean case would pass without having tested
        // a give-way.
        EXPECT_GT(turning, 0);
    }
}

TEST_F(SignalPlanTest, TheControllerIsMadeOnceAndKeptWhileSignalsAreOff) {
    IntersectionClass& x = Crossing("_Japan");
    EXPECT_EQ(x.SignalController(), nullptr);
    x.SetTypeOfTrafficControl(kSignals);
    TrafficControllerClass* first = x.SignalController();
    // Setting the same type again must neither replace the controller nor add the default phases a
    // second time.
    x.SetTypeOfTrafficControl(kSignals);
    EXPECT_EQ(x.SignalController(), first);
    EXPECT_EQ(first->PhaseCount(), 2);
    // The new name tells the kept plan from a fresh default one, whose first phase would be called
    // "Phase 1" again.
    first->Phase(1)->SetName("mine");
    x.SetTypeOfTrafficControl(kNone);
    EXPECT_EQ(x.SignalController(), nullptr);
    // Read from the member, since SignalController already answers null here; the object must
    // survive for the switch back.
    EXPECT_EQ(x.trafficController.get(), first);
    x.SetTypeOfTrafficControl(kSignals);
    ASSERT_EQ(x.SignalController(), first);
    EXPECT_EQ(first->PhaseCount(), 2);
    EXPECT_EQ(first->Phase(1)->GetName(), "mine");
    // A signalled intersection without a controller is inconsistent.
    x.trafficController.reset();
    // Signals are still on at this point, so the call finds the type set but no controller, and
    // asserts instead of quietly making a new one.
    EXPECT_THROW(x.SetTypeOfTrafficControl(kSignals), EAssertionFailed);
}

TEST_F(SignalPlanTest, ASignalledOneRoadIntersectionHasNoPhases) {
    Generate(road_test::SceneSpec{{road_test::DualCarriageway(1)}, {RoadAlong({0, 0, 300}, "road 1")}});
    OneRoadIntersectionClass x(&Road(1));
    // In the middle of a 300 long road. The intersection is a local object and is not entered in
    // the project's collection.
    x.InitAt(nullptr, &Road(1), 150);
    x.SetTypeOfTrafficControl(kSignals);
    ASSERT_TRUE(x.SignalController());
    // There are no crossing roads to take turns, so the controller exists but its plan stays
    // empty.
    EXPECT_EQ(x.SignalController()->PhaseCount(), 0);
}

TEST_F(SignalPlanTest, TheProjectStepsOnlyTheControllersOfSignalledIntersections) {
    IntersectionClass& x = Crossing("_Japan");
    x.SetTypeOfTrafficControl(kSignals);
    // Needed before the timer is read: the test takes its starting value from the state that the
    // reset leaves.
    project->ResetSignals();
    TrafficControllerClass& controller = *x.trafficController;
    const double before = controller.StateTimer();
    EXPECT_GT(before, 0);
    project->AdvanceSignalControllers(500);
    EXPECT_DOUBLE_EQ(controller.StateTimer(), before - 500);
    x.SetTypeOfTrafficControl(kNone);
    // The controller still exists, but with signals off the step must pass it by, so the timer
    // stays at the value after the first 500.
    project->AdvanceSignalControllers(500);
    EXPECT_DOUBLE_EQ(controller.StateTimer(), before - 500);
}

TEST_F(SignalPlanTest, CopiesKeepTheControlAndTheirOwnController) {
    IntersectionClass& x = Crossing("_Japan");
    x.SetTypeOfTrafficControl(kSignals);
    auto copy = x.Clone(project->intersections.get(), false, nullptr);
    auto& c = static_cast<IntersectionClass&>(*copy);
    EXPECT_EQ(c.TypeOfTrafficControl(), kSignals);
    ASSERT_TRUE(c.SignalController());
    EXPECT_NE(c.SignalController(), x.SignalController());
    EXPECT_EQ(c.SignalController()->PhaseCount(), 2);
    // The copied settings must point at the copy's own boundaries; pointers to those of x would
    // tie the copy's signals to the original and dangle once it is gone.
    EXPECT_EQ(c.SignalController()->Phase(1)->Setting(1)->Boundary, &c.Boundary(1));
}

} // namespace
} // namespace isect_test
