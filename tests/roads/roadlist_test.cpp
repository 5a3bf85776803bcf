// The typed road list and set, the road's plug-in interface, its default vertical curve and the hooks
// through which obstructions and alignment edits reach it.
#include <gtest/gtest.h>

#include "RoadTestSupport.h"
#include "foundation/objectmodel/Errors.h"
#include "roads/RoadList.h"
#include "traffic/RoadObstructionClass.h"

using namespace road_test;

namespace {

// The tests work through the shared fixture: Read or Generate makes a project from a SceneSpec,
// and Road(n) fetches its roads counted from 1. Generate is used where stations or the built flag
// matter, while Read is enough for membership and for the default curve.
class RoadLists : public RoadTest {};

TEST_F(RoadLists, ListAndSetTakeOnlyRoads) {
    Read(SceneSpec{{DualCarriageway()},
                   {Straight(kEast, kNorth, kEast + 100, kNorth, "a"),
                    Straight(kEast, kNorth + 50, kEast + 100, kNorth + 50, "b")}});
    RoadListClass list(false);
    list.Add(&Road(2));
    list.Add(&Road(1));
    EXPECT_EQ(list.GetRoad(1), &Road(2));
    EXPECT_EQ(list.GetRoad(2), &Road(1));
    // The list keeps insertion order and counts from 1, so with two entries index 3 is the first
    // one past the end and must throw.
    EXPECT_THROW(list.GetRoad(3), EListError);
    RoadObstructionClass obstruction(nullptr);
    EXPECT_THROW(list.Add(&obstruction), EListError);
    RoadSetClass set;
    set.Add(&Road(2));
    set.Add(&Road(1));
    // A repeated road is ignored without an error: three calls of Add leave two members.
    set.Add(&Road(2));
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.Contains(&Road(1)));
    EXPECT_THROW(set.Add(&obstruction), ESetError);
}

TEST_F(RoadLists, PlugInInterfaceAnswersTheRoad) {
    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 250, kNorth, "Main Street")}});
    RoadClass& r = Road();
    // What a plug-in holds of any scene object, asked for the road's own interface.
    IZvDBObject* object = static_cast<DBObjectClass*>(&r);
    IZvRoad* road = ZvQuery<IZvRoad>(object);
    ASSERT_TRUE(road);
    std::string name;
    road->GetName(name);
    EXPECT_EQ(name, "Main Street");
    EXPECT_DOUBLE_EQ(road->GetLength(), 250);
    // Stations also count from 1, so the index ModelCount() is the last one, and its distance is
    // the full 250 m.
    EXPECT_DOUBLE_EQ(road->GetLength(), r.models[size_t(r.ModelCount())].distance);
    // Both sides are compared as TObject pointers, because the base parts of one object can have
    // different addresses.
    EXPECT_EQ(road->GetObject(), static_cast<TObject*>(&r));
    EXPECT_EQ(road->GetOwner(), static_cast<TObject*>(project.get()));
    road->SetPlugInData(3, "k", "v");
    EXPECT_EQ(road->GetPlugInData(3, "k"), "v");
    // Data written through the road interface is read back through the general one, so both must
    // reach the same store.
    EXPECT_EQ(object->GetPlugInData(3, "k"), "v");
    EXPECT_EQ(ZvQuery<IZvDBObject>(road), object);
}

class CountingObstruction : public RoadObstructionClass {
public:
    using RoadObstructionClass::RoadObstructionClass;
    int validated = 0, invalidated = 0, rebuilt = 0;
    bool displayed = true;
    void ValidatePlacement() override { ++validated; }
    void InvalidateDisplayList() override { ++invalidated; }
    bool IsDisplayedInCurrentView() const override { return displayed; }
    // Recording the displayed state in shownState matters: UpdateObstructionsForView rebuilds an
    // obstruction whose two states differ, and a stale value would leave them different.
    void Rebuild() override {
        ++rebuilt;
        shownState = displayed;
    }
};

TEST_F(RoadLists, ObstructionsFollowTheView) {
    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& r = Road();
    r.UpdateObstructionsForView();
    EXPECT_EQ(r.GetObstructionCount(), 0);
    auto* shown = new CountingObstruction(&r);
    auto* hidden = new CountingObstruction(&r);
    r.obstructions->Add(shown);
    r.obstructions->Add(hidden);
    shown->shownState = true;
    hidden->displayed = false;
    EXPECT_EQ(r.GetObstruction(2), hidden);
    r.UpdateObstructionsForView();
    // One update invalidates twice in total although neither obstruction changes visibility, so
    // invalidation does not depend on a rebuild.
    EXPECT_EQ(shown->invalidated + hidden->invalidated, 2);
    EXPECT_EQ(shown->rebuilt, 0);
    EXPECT_EQ(hidden->rebuilt, 0);
    hidden->displayed = true;
    r.UpdateObstructionsForView();
    EXPECT_EQ(hidden->rebuilt, 1);
    static_cast<IZvRoad&>(r).ResetObstructions();
    EXPECT_EQ(shown->validated + hidden->validated, 2);
}

TEST_F(RoadLists, DefaultVerticalCurveStandsHalfAMetreAboveTheGround) {
    const std::string ground = TerrainText(101, 101, 10, 10, [](double x, double) { return 12 + 0.02 * x; });
    Read(SceneSpec{{DualCarriageway()}, {Straight(105, 205, 705, 205)}, ground});
    RoadClass& r = Road();
    // The road already has a curve after reading, and EnsureVerticalCurve keeps an existing one,
    // so it is dropped first.
    r.verticalCurve.reset();
    r.EnsureVerticalCurve();
    ASSERT_TRUE(r.verticalCurve);
    // The ground rises only with x: 12 + 0.02 * 105 = 14.1 at the start and 12 + 0.02 * 705 = 26.1
    // at the end, each raised by 0.5.
    EXPECT_NEAR(r.verticalCurve->ElevationAt(0), 14.1 + 0.5, 1e-6);
    EXPECT_NEAR(r.verticalCurve->ElevationAt(r.Length), 26.1 + 0.5, 1e-6);
    ASSERT_EQ(r.things.size(), 2u);
    EXPECT_EQ(r.things[1].what, 2);
    EXPECT_EQ(r.things[1].position, 0);
    EXPECT_EQ(r.things[1].sectionIndex, 1);
    // A road that has one keeps it.
    VerticalCurveClass* kept = r.verticalCurve.get();
    r.EnsureVerticalCurve();
    EXPECT_EQ(r.verticalCurve.get(), kept);
}

TEST_F(RoadLists, AlignmentChangeAsksForANewBuild) {
    RoadSpec bent = Straight(kEast, kNorth, kEast + 400, kNorth);
    bent.points.insert(bent.points.begin() + 1, TurningSpec{kEast + 200, kNorth + 50});
    Generate(SceneSpec{{DualCarriageway()}, {bent}});
    RoadClass& r = Road();
    ASSERT_TRUE(r.built);
    // The inserted bend is point 2 of three, so its removal leaves the two ends. The edit only
    // clears the flag; the road is not rebuilt within the call.
    r.RemoveTurningPoint(r.TurningPoints(2));
    EXPECT_FALSE(r.built);
}

} // namespace
