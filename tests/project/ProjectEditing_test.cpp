/*
 * Edits a small in-memory project and checks what each edit leaves behind: which curves, signs,
 * waypoints, movers and intersections remain, in what places, and which links between roads are
 * cleared. Most tests start from a fixture that makes its project current and fills the project's
 * arrays through small helpers, then call one deleting, adding or naming method and compare the
 * arrays with the expected pointers. The object arrays hold null at place 0, so places count from
 * 1 and an emptied array still has one element. Objects are created with new and handed to the
 * project, and the raw pointers the tests keep serve for comparing and for reading the survivors.
 */
#include <gtest/gtest.h>

#include <string>

#include "alignment/curves/CurveBasics.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionTycoon.h"
#include "alignment/curves/FlightPath.h"
#include "models/instances/MovingObjectInstance.h"
#include "scenery/CharacterInstance.h"
#include "scenery/SceneryCurves.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/WaypointClass.h"
#include "models/instances/SignInstance.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace {

// A mover that can be created and put on any curve: its Move does nothing, so it stays where the
// test attached it.
class StillMover : public MovingObjectInstanceClass {
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;
    void Move(int32_t, const MoveTime&) override {}
    std::string GetDescription() override { return "Still"; }
};

// Three roads named "Road 1" to "Road 3", numbered by place, in a project that is current.
struct ThreeRoads {
    ProjectClass project{nullptr};
    // Place 0 stays null so that road[n] is the road at place n of the project until something is
    // deleted. The array is not updated by a deletion, so the entry of a deleted road must not be
    // read through afterwards.
    RoadClass* road[4] = {};
    ThreeRoads() {
        // The destructor's body sets this back to null before the project member is destroyed, so
        // the project's own teardown runs with no current project.
        CurrentProject = &project;
        for (int i = 1; i <= 3; ++i) {
            road[i] = new RoadClass(&project);
            road[i]->FriendlyName = "Road " + std::to_string(i);
            // Set so that a deletion can be seen to clear it: a road that was linked to the
            // deleted one ends up false, an untouched road stays true.
            road[i]->built = true;
            project.roads.Add(road[i]);
        }
        project.Renumber();
    }
    // The project frees the signs it holds.
    ~ThreeRoads() { CurrentProject = nullptr; }
    // The sign belongs to the project once it is pushed. The returned pointer is for comparing,
    // and signs take places 1, 2, 3 and so on in the order of the calls.
    SignInstanceClass* SignBy(RoadClass* r) {
        auto* sign = new SignInstanceClass(&project);
        sign->SetRoad(r);
        project.SignInstances.push_back(sign);
        return sign;
    }
    // Serves roads and flight paths alike: path is set in both cases, while the cast leaves road
    // null when the curve is not a road.
    WaypointClass* WaypointOn(CurveBasicsClass* curve) {
        auto* waypoint = new WaypointClass(&project);
        waypoint->path = curve;
        waypoint->road = dynamic_cast<RoadClass*>(curve);
        project.waypoints.push_back(waypoint);
        return waypoint;
    }
    MovingObjectInstanceClass* MoverOn(CurveBasicsClass* curve) {
        auto* mover = new StillMover(&project);
        mover->SetAttachedCurve(curve);
        project.movingObjects.push_back(mover);
        return mover;
    }
    // An intersection whose road parts are the given roads.
    void IntersectionOf(std::initializer_list<RoadClass*> roads) {
        auto* x = new IntersectionClass(project.intersections.get());
        for (RoadClass* r : roads) {
            auto* part = new IntersectionRoadClass(x->intersectionRoads.get());
            part->Road = r;
            // Places count from 1, so count + 1 is the place just past the end and SetItem
            // appends.
            x->intersectionRoads->SetItem(x->intersectionRoads->GetCount() + 1, part);
        }
        project.intersections->SetIntersection(project.intersections->GetCount() + 1, x);
    }
};

} // namespace

// The curve being named is left out of the search, so road 2 may keep "Road 2" while road 1 may
// not take it. Names are compared exactly: a different case or a leading space makes a different
// name.
TEST(ProjectEditing, CurveNamesMustBeNonBlankAndUniqueWithinTheFamily) {
    ThreeRoads scene;
    std::string message = "stale";
    struct Case {
        const char* name;
        RoadClass* curve;
        bool free;
        const char* message;
    } cases[] = {
        {"   ", scene.road[1], false, "Road names cannot be blank"},
        {"Road 2", scene.road[1], false, "Road Name not Unique"},
        {"Road 2", scene.road[2], true, ""},
        {"Road 3", scene.road[1], false, "Road Name not Unique"},
        {"road 2", scene.road[1], true, ""},
        {" Road 2", scene.road[1], true, ""},
    };
    // One message string runs through all the cases, so a success must empty it: the third case
    // starts with the refusal text of the second and has to end with "".
    for (const Case& c : cases) {
        EXPECT_EQ(scene.project.IsCurveNameFree(akRoad, c.name, message, c.curve), c.free) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
    }
}

// Counting strips the 0x80 bit from the family code before using it, so 0x80 | akRoad counts the
// roads. The code 8 survives the masking and is refused, whereas 0 is accepted and counts nothing.
// Fetching a curve does no masking, so callers must strip the bit themselves.
TEST(ProjectEditing, CurveFamiliesAreCountedByMaskedCode) {
    ThreeRoads scene;
    EXPECT_EQ(scene.project.GetCurveCount(akRoad), 3);
    EXPECT_EQ(scene.project.GetCurveCount(0x80 | akRoad), 3);
    EXPECT_EQ(scene.project.GetCurveCount(0), 0);
    EXPECT_EQ(scene.project.GetCurveCount(akShoreline), 0);
    EXPECT_THROW(scene.project.GetCurveCount(8), EAssertionFailed);
    EXPECT_EQ(scene.project.GetFamilyCurve(akRoad, 2), scene.road[2]);
    EXPECT_EQ(scene.project.GetFamilyCurve(0, 1), nullptr);
    EXPECT_THROW(scene.project.GetFamilyCurve(0x80 | akRoad, 1), EAssertionFailed) << "not masked";
    EXPECT_THROW(scene.project.DeleteCurve(9, scene.road[1]), EAssertionFailed);
}

TEST(ProjectEditing, DeletingARoadUnlinksRenumbersAndTakesWhatStandsOnIt) {
    ThreeRoads scene;
    // After the deletion this pointer is just a value to compare with or search for.
    RoadClass* gone = scene.road[2];
    scene.road[1]->offRampRoad = gone;
    // A station other than 0, so that the reset to 0 along with the link can be seen.
    scene.road[1]->offRampAttachStation = 12;
    scene.road[3]->leftOnRampRoad = gone;
    scene.road[3]->leftOnRamp = true;
    // The control: this ramp names a road that stays, so both its pointer and its flag must
    // survive the deletion.
    scene.road[3]->rightOnRampRoad = scene.road[1];
    scene.road[3]->rightOnRamp = true;
    // Signs for roads 1, 2, 3 and 2 take places 1 to 4. Removing those of road 2 gives null,
    // keep1, keep3, null, null: still five elements, with the freed places at the end.
    SignInstanceClass* keep1 = scene.SignBy(scene.road[1]);
    scene.SignBy(gone);
    SignInstanceClass* keep3 = scene.SignBy(scene.road[3]);
    scene.SignBy(gone);
    // The first intersection does not touch the deleted road and must stay; the second has it as a
    // part and must go as a whole, although road 3 remains.
    scene.IntersectionOf({scene.road[1], scene.road[3]});
    scene.IntersectionOf({scene.road[3], gone});

    scene.project.DeleteCurve(akRoad, gone);

    // Stops the test if the count is wrong, because the next line reads place 2.
    ASSERT_EQ(scene.project.GetRoadCount(), 2);
    EXPECT_EQ(scene.project.GetRoad(2), scene.road[3]);
    EXPECT_EQ(scene.road[1]->Index, 1);
    EXPECT_EQ(scene.road[3]->Index, 2) << "numbers close up without a gap";
    EXPECT_EQ(scene.road[1]->offRampRoad, nullptr);
    EXPECT_EQ(scene.road[1]->offRampAttachStation, 0);
    EXPECT_FALSE(scene.road[1]->built);
    EXPECT_EQ(scene.road[3]->leftOnRampRoad, nullptr);
    EXPECT_FALSE(scene.road[3]->leftOnRamp);
    EXPECT_EQ(scene.road[3]->rightOnRampRoad, scene.road[1]) << "links to other roads stay";
    EXPECT_TRUE(scene.road[3]->rightOnRamp);
    EXPECT_FALSE(scene.road[3]->built) << "the road shared an intersection with the deleted one";
    // A freed sign leaves its place: the later ones move down and the array keeps its length.
    EXPECT_EQ(scene.project.SignInstances, (DBObjectArray{nullptr, keep1, keep3, nullptr, nullptr}));
    ASSERT_EQ(scene.project.GetIntersectionCount(), 1);
    EXPECT_FALSE(scene.project.intersections->Intersection(1)->ContainsRoad(gone));
}

TEST(ProjectEditing, DeletingARoadTakesItsWaypointsMoversAndTheLinksThatNameIt) {
    ThreeRoads scene;
    RoadClass* gone = scene.road[2];
    // The flag and the road of a continuation are cleared together. The right one leads to road 3
    // and shows that each side is judged by the road it names.
    scene.road[1]->leftContinuation = {true, gone};
    scene.road[1]->rightContinuation = {true, scene.road[3]};
    scene.road[3]->endJoins = true;
    scene.road[3]->joinedRoad = gone;
    scene.road[3]->joinStation = 7;
    WaypointClass* keptWaypoint = scene.WaypointOn(scene.road[1]);
    // Two neighbours on the deleted road: a removal loop that stepped on after each erased element
    // would pass over the second one.
    scene.WaypointOn(gone);
    scene.WaypointOn(gone);
    MovingObjectInstanceClass* leader = scene.MoverOn(gone);
    MovingObjectInstanceClass* follower = scene.MoverOn(scene.road[3]);
    // The follower stands on road 3 and outlives its leader, so its pointer has to be cleared or
    // it would name a freed mover.
    follower->Followed = leader;

    scene.project.DeleteRoad(gone);

    EXPECT_FALSE(scene.road[1]->leftContinuation.continues);
    EXPECT_EQ(scene.road[1]->leftContinuation.road, nullptr);
    EXPECT_TRUE(scene.road[1]->rightContinuation.continues) << "a continuation onto another road stays";
    EXPECT_EQ(scene.road[1]->rightContinuation.road, scene.road[3]);
    EXPECT_FALSE(scene.road[1]->built);
    EXPECT_FALSE(scene.road[3]->endJoins);
    EXPECT_EQ(scene.road[3]->joinedRoad, nullptr);
    EXPECT_EQ(scene.road[3]->joinStation, 0);
    EXPECT_FALSE(scene.road[3]->built);
    // Waypoints and movers leave the arrays, which shrink.
    EXPECT_EQ(scene.project.waypoints, (DBObjectArray{nullptr, keptWaypoint}));
    EXPECT_EQ(scene.project.movingObjects, (DBObjectArray{nullptr, follower}));
    EXPECT_EQ(follower->Followed, nullptr) << "the follower of a freed mover follows nothing";
}

// A scene car of another road that has driven onto the deleted one (an off-ramp) is put back at its own
// start; a car that followed a freed car starts on its own.
TEST(ProjectEditing, DeletingARoadPutsTheCarsThatDroveOntoItBackAtTheirStart) {
    ThreeRoads scene;
    RoadClass* gone = scene.road[2];
    // A car's attached curve is its own road, and RoadPosition tells where it is now. The attached
    // curve decides whether a car goes with the road: this one is freed, while the next merely
    // stands on the deleted road and is kept.
    auto* leader = new CarInstanceClass(&scene.project);
    leader->SetAttachedCurve(gone);
    scene.project.movingObjects.push_back(leader);
    auto* strayed = new CarInstanceClass(&scene.project);
    strayed->SetAttachedCurve(scene.road[3]);
    strayed->Followed = leader;
    // The leader is named twice, for the present and for the start; both pointers must be cleared,
    // since either would outlive the freed car.
    strayed->StartPlacement.leader = leader;
    strayed->RoadPosition.road = gone;
    strayed->RoadPosition.distance = 80;
    scene.project.movingObjects.push_back(strayed);
    // One without a road of its own to go back to stops being on any.
    auto* roadless = new CarInstanceClass(&scene.project);
    roadless->RoadPosition.road = gone;
    scene.project.movingObjects.push_back(roadless);

    scene.project.DeleteRoad(gone);

    // Stops here if the wrong cars were removed, as the checks below read through strayed and
    // roadless.
    ASSERT_EQ(scene.project.movingObjects, (DBObjectArray{nullptr, strayed, roadless}));
    EXPECT_EQ(roadless->RoadPosition.road, nullptr);
    EXPECT_EQ(strayed->Followed, nullptr);
    EXPECT_EQ(strayed->StartPlacement.leader, nullptr) << "no start behind a freed car";
    EXPECT_EQ(strayed->RoadPosition.road, scene.road[3]) << "back on its own road";
    EXPECT_EQ(strayed->RoadPosition.distance, 0);
    EXPECT_TRUE(strayed->HiddenByCondition) << "out of sight until it is placed again";
}

TEST(ProjectEditing, DeletingACurveOfEachFamilyTakesItOutOfItsList) {
    ThreeRoads scene;
    auto* path = new FlightPathClass(&scene.project);
    scene.project.flightPaths->Add(path);
    auto* path3D = new FlightPath3DClass(&scene.project);
    scene.project.flightPaths3D->Add(path3D);
    auto* river = new RiverClass(&scene.project);
    scene.project.rivers->Add(river);
    scene.WaypointOn(path);
    scene.MoverOn(path);
    scene.WaypointOn(path3D);
    scene.MoverOn(path3D);
    MovingObjectInstanceClass* onRoad = scene.MoverOn(scene.road[1]);

    // The family code and the curve's class must agree. A mismatch throws before the path leaves
    // its list, which the count of 1 below confirms.
    EXPECT_THROW(scene.project.DeleteCurve(akRiver, path), EInvalidCast);
    EXPECT_THROW(scene.project.DeleteCurve(akFlightPath, scene.road[1]), EInvalidCast);
    EXPECT_EQ(scene.project.GetCurveCount(akFlightPath), 1);

    scene.project.DeleteCurve(akFlightPath, path);
    EXPECT_EQ(scene.project.GetCurveCount(akFlightPath), 0);
    // Three waypoint elements, counting the null at place 0, become two.
    EXPECT_EQ(scene.project.waypoints.size(), 2u) << "the 3D path's waypoint stays";
    auto* walker = new CharacterInstanceClass(&scene.project);
    walker->SetAttachedCurve(path3D);
    scene.project.characterInstances->Add(walker);
    auto* elsewhere = new CharacterInstanceClass(&scene.project);
    // This character is attached to no curve, so it stays and moves from place 2 to place 1 when
    // the walker is removed.
    scene.project.characterInstances->Add(elsewhere);
    scene.project.DeleteCurve(akFlightPath3D, path3D);
    ASSERT_EQ(scene.project.characterInstances->Count(), 1) << "the path's walker goes with it";
    EXPECT_EQ(scene.project.characterInstances->GetItem(1), elsewhere);
    EXPECT_EQ(scene.project.GetCurveCount(akFlightPath3D), 0);
    EXPECT_EQ(scene.project.waypoints, DBObjectArray{nullptr});
    EXPECT_EQ(scene.project.movingObjects, (DBObjectArray{nullptr, onRoad}));
    scene.project.DeleteCurve(akRiver, river);
    EXPECT_EQ(scene.project.GetCurveCount(akRiver), 0);
}

TEST(ProjectEditing, AddedCurvesTakeTheFirstFreeNumberFromTheirCount) {
    ProjectClass project(nullptr);
    CurrentProject = &project;
    CurveBasicsClass* first = project.AddCurve(akShoreline);
    CurveBasicsClass* second = project.AddCurve(akShoreline);
    EXPECT_EQ(first->FriendlyName, "Shoreline 1");
    EXPECT_EQ(second->FriendlyName, "Shoreline 2");
    EXPECT_EQ(project.AddCurve(akShoreline)->FriendlyName, "Shoreline 3");
    // The only backdrop bears the name the count gives the next one: that name is refused.
    project.AddCurve(akBackdrop)->FriendlyName = "Backdrop 2";
    // With one backdrop present the search starts at count + 1 = 2, finds "Backdrop 2" taken and
    // settles on 3. It does not go back to the unused number 1.
    CurveBasicsClass* backdrop = project.AddCurve(akBackdrop);
    EXPECT_EQ(backdrop->FriendlyName, "Backdrop 3");
    EXPECT_TRUE(backdrop->InheritsFrom(&BackdropClass::Class));
    CurveBasicsClass* path = project.AddCurve(akFlightPath3D);
    EXPECT_EQ(path->FriendlyName, "3D Flightpath 1");
    EXPECT_TRUE(path->InheritsFrom(&FlightPath3DClass::Class));
    EXPECT_EQ(project.GetCurveCount(akShoreline), 3);
    // Roads, flight paths and rivers cannot be added this way, nor can 0 or 8. The casts give the
    // braced list a single element type, which the loop needs.
    for (int32_t family : {0, int32_t(akRoad), int32_t(akFlightPath), int32_t(akRiver), 8})
        EXPECT_THROW(project.AddCurve(family), EAssertionFailed) << family;
    CurrentProject = nullptr;
}

TEST(ProjectEditing, AnObstructionNameIsFreeUnlessAnotherObstructionOfAnyRoadBearsIt) {
    ThreeRoads scene;
    // Adds the obstruction to the given road's own list, so the name check has to go through the
    // lists of all roads to find "Crash" on road 3.
    auto obstruction = [&](RoadClass* road, const char* name) {
        auto* o = new RoadObstructionClass(road);
        o->Description = name;
        road->obstructions->Add(o);
        return o;
    };
    RoadObstructionClass* works = obstruction(scene.road[1], "Works");
    obstruction(scene.road[3], "Crash");
    EXPECT_TRUE(scene.project.IsObstructionNameFree(works, "Works")) << "its own name";
    EXPECT_FALSE(scene.project.IsObstructionNameFree(works, "Crash")) << "on another road";
    EXPECT_TRUE(scene.project.IsObstructionNameFree(works, "crash")) << "names compare exactly";
    // The first argument is the obstruction to leave out of the search. Null leaves none out, as
    // for one not yet created, so even "Works" is taken.
    EXPECT_FALSE(scene.project.IsObstructionNameFree(nullptr, "Works"));
    EXPECT_TRUE(scene.project.IsObstructionNameFree(nullptr, "Lane closed"));
}

// The counterpart of the link tests: clearing built is limited to roads that had to do with the
// deleted one.
TEST(ProjectEditing, ARoadLinkedToNothingKeepsItsBuild) {
    ThreeRoads scene;
    scene.project.DeleteRoad(scene.road[3]);
    EXPECT_TRUE(scene.road[1]->built);
    EXPECT_TRUE(scene.road[2]->built);
    EXPECT_EQ(scene.project.GetRoadCount(), 2);
}

// Instances resolve their curves by family and number: a deleted curve leaves no number behind.
TEST(ProjectEditing, CurveNumbersCloseUpWhenACurveIsDeleted) {
    ThreeRoads scene;
    ProjectClass& project = scene.project;
    // The fixture adds its roads straight to the road list, so the table that GetCurve reads is
    // filled by hand here. AddCurve, used further down, enters its curves by itself.
    project.CurveFamilies[akRoad] = {nullptr, scene.road[1], scene.road[2], scene.road[3]};
    project.DeleteRoad(scene.road[1]);
    EXPECT_EQ(project.GetCurve(akRoad, 1), scene.road[2]);
    EXPECT_EQ(project.GetCurve(akRoad, 2), scene.road[3]);
    // A number past the end gives null rather than an error; only a bad family code throws.
    EXPECT_EQ(project.GetCurve(akRoad, 3), nullptr);

    CurveBasicsClass* first = project.AddCurve(akBackdrop);
    CurveBasicsClass* second = project.AddCurve(akBackdrop);
    EXPECT_EQ(project.GetCurve(akBackdrop, 2), second) << "an added curve takes the next number";
    project.DeleteCurve(akBackdrop, first);
    EXPECT_EQ(project.GetCurve(akBackdrop, 1), second);
    EXPECT_EQ(project.GetCurve(akBackdrop, 2), nullptr);
    EXPECT_EQ(project.GetCurve(0, 1), nullptr) << "family 0 names no curve";
    for (int32_t family : {8, -1, 0x81})
        EXPECT_THROW(project.GetCurve(family, 1), EAssertionFailed) << family << " is not masked";
}

// The result tells whether the curve still exists. From three vertices the first call leaves two
// and returns true; the second would leave one, so the whole road is deleted and false comes back.
// After false the caller must not use the curve again.
TEST(ProjectEditing, DeletingVerticesDeletesTheCurveOnceFewerThanTwoRemain) {
    ThreeRoads scene;
    RoadClass* road = scene.road[2];
    for (int i = 0; i < 3; ++i)
        road->turningPoints.push_back(road->NewTurningPoint());
    EXPECT_TRUE(scene.project.DeleteCurveVertex(akRoad, road, 2));
    EXPECT_EQ(road->VertexCount(), 2);
    EXPECT_EQ(scene.project.GetRoadCount(), 3);
    EXPECT_FALSE(scene.project.DeleteCurveVertex(akRoad, road, 1));
    EXPECT_EQ(scene.project.GetRoadCount(), 2);
    EXPECT_EQ(scene.project.GetRoad(2), scene.road[3]);
}
