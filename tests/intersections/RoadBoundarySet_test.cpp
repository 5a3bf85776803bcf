// An approach as the set of drive paths that enter there, and as plug-ins see it.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "intersections/TrafficLightsPhaseInput.h"
#include "tests/intersections/SignalTestSupport.h"

namespace signal_test {

TEST(RoadBoundarySet, AnApproachHoldsThePathsEnteringThere) {
    PhaseScene scene;
    IntersectionRoadBoundaryClass& b = scene.x->Boundary(3);
    EXPECT_EQ(b.DrivepathCount(), 3);
    // Drivepath() counts from 1 while the direction enum counts from 0, hence d + 1. Numbers
    // outside 1 to 3 give null, as the checks for 0 and 4 show.
    for (int32_t d = 0; d < 3; ++d)
        EXPECT_EQ(b.Drivepath(d + 1), static_cast<IZvIntersectionDrivepath*>(&scene.Path(3, PathDir(d))));
    EXPECT_EQ(b.Drivepath(0), nullptr);
    EXPECT_EQ(b.Drivepath(4), nullptr);
    EXPECT_TRUE(b.ContainsDrivepath(&scene.Path(3, PathDir::_acrossMedian)));
    // Same direction but another approach: membership depends on the path itself, not on its
    // direction.
    EXPECT_FALSE(b.ContainsDrivepath(&scene.Path(4, PathDir::_acrossMedian)));
    EXPECT_FALSE(b.ContainsDrivepath(nullptr));

    IZvDrivepathSet* set = nullptr;
    ASSERT_EQ(b.QueryInterface(IZvDrivepathSet::IID, reinterpret_cast<void**>(&set)), S_OK);
    IZvIntersectionDrivepath* path = nullptr;
    set->Drivepath(2, path);
    EXPECT_EQ(path, static_cast<IZvIntersectionDrivepath*>(&scene.Path(3, PathDir::_straightThru)));
    EXPECT_TRUE(set->Contains(path));
    IZvRoadBoundary* boundary = nullptr;
    ASSERT_EQ(b.QueryInterface(IZvRoadBoundary::IID, reinterpret_cast<void**>(&boundary)), S_OK);
    EXPECT_EQ(set->RelatedSet(), boundary);
    EXPECT_EQ(boundary->GetSignalModels(), static_cast<IZvEnumerator*>(b.SignalModels.get()));
    boundary->SetPriority(IntersectionDrivePathPriorityType::_ippStop);
    EXPECT_EQ(boundary->EffectivePriority(), IntersectionDrivePathPriorityType::_ippStop);
    scene.x->typeOfTrafficControl = IntersectionTrafficControlType::_itcSignals;
    // The stop priority set above is still stored, but signal control at the intersection
    // overrides it in the effective value.
    EXPECT_EQ(boundary->EffectivePriority(), IntersectionDrivePathPriorityType::_ippSignalled);
}

TEST(RoadBoundarySet, ASettingReleasesThePathsOfItsLampsAtThatApproachOnly) {
    PhaseScene scene(TrafficControlCountryType::_NewZealand);
    IntersectionRoadBoundaryClass& b = scene.x->Boundary(2);
    // With false as first argument the setting is not consulted, so null is accepted and all three
    // paths are released.
    EXPECT_EQ(b.ReleasedDrivepaths(false, nullptr)->Count(), 3);
    TrafficPhaseSignalSettingClass setting(nullptr);
    setting.SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    setting.SetCommand(Dir::_sdLeftTurn, Cmd::_scOff);
    setting.SetCommand(Dir::_sdRightTurn, Cmd::_scRedOn);
    // Main green releases straight ahead, the left arrow is off and follows it, and the red right
    // arrow holds its turn back. That leaves two of the three paths, in direction order.
    auto released = b.ReleasedDrivepaths(true, &setting);
    ASSERT_EQ(released->Count(), 2);
    EXPECT_EQ(released->Item(1), &scene.Path(2, PathDir::_awayFromMedian));
    EXPECT_EQ(released->Item(2), &scene.Path(2, PathDir::_straightThru));
    // The list borrows the paths from the scene. If it owned them, destroying it would free paths
    // the approach still uses.
    EXPECT_FALSE(released->OwnsObjects);
    // The approach's own widget is New Zealand's, made once.
    TrafficLightsPhaseInputClass& input = b.PhaseInput();
    EXPECT_NE(dynamic_cast<NewZealandTrafficLightsPhaseInputClass*>(&input), nullptr);
    EXPECT_EQ(&b.PhaseInput(), &input);
}

TEST(RoadBoundarySet, SignalModelsNeedTheApproachsLaneOneEntryPoint) {
    PhaseScene scene;
    // Moves the approach's entry point from lane 1 to lane 2, so the search for lane 1 finds
    // nothing to take a direction from.
    scene.x->intersectionEntrypoints->Item(4)->laneID = 2;
    // A try block is used because the message is checked too. ADD_FAILURE catches the case where
    // nothing is thrown.
    try {
        scene.x->Boundary(4).OrientSignalModels();
        ADD_FAILURE() << "no lane-1 entry point";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No entry point found for roadBoundary");
    }
}

} // namespace signal_test
