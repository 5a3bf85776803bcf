// Ramps attaching to their parent roads where the parent's lanes end or begin.
#include <gtest/gtest.h>

#include <string>

#include "alignment/curves/TurningPoint.h"
#include "alignment/curves/VerticalCurve.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "foundation/helpers/ZvVector.h"
#include "tests/roads/RoadTestSupport.h"

using namespace road_test;

namespace {

// One lane each way, its edges 0.3 m above the road's centre line.
SectionSpec RampSection() {
    return SectionSpec{"ramp", {{-3.5, 0.3, 1}, {0, 0.3, 1}, {3.5, 0.3}}, 1, 1, 3.5, ""};
}

// A straight parent of 300 m that climbs, two lanes a side of section "main".
RoadSpec Parent() {
    RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth, "parent");
    road.grade = 0.03;
    return road;
}

RoadSpec OffRamp(double x, double z, const std::string& keys, int section = 2) {
    RoadSpec road = Straight(x, z, kEast + 500, kNorth + 80, "off");
    road.things = {ThingSpec{2, 0, 0, section, ""}};
    road.extra = keys;
    return road;
}

const char* const OffRampKeys =
    "    offRamp = 1\n    offRampRoad = 1\n    offRampFindSection1.name = \"main\"\n";

class RampTest : public RoadTest {
protected:
    // The road making repeated while a ramp end moves, as the generation repeats it.
    ProjectClass& GenerateSettled(const SceneSpec& spec) {
        ProjectClass& p = Read(spec);
        bool moved = true;
        // The generation sets no limit; a test that never settles must still end.
        for (int32_t pass = 1; moved && pass <= 8; ++pass)
            p.GenerateRoads(nullptr, 7, moved);
        EXPECT_FALSE(moved);
        return p;
    }
    // Where the ramp's edge meets the parent's carriageway edge at that station.
    void AttachPoint(bool left, bool atStart, int32_t station, TPoint2D& q, double& w, double& h) {
        TPoint2D e;
        ASSERT_TRUE(atStart ? Road(2).StartSectionOuterEdge(e) : Road(2).EndSectionOuterEdge(e));
        Road(2).RampAttachPoint(left, e, Road(1), station, q, w, h);
    }
};

TEST_F(RampTest, OffRampAttachesAtTheEndOfTheParentsLeftLanes) {
    GenerateSettled(SceneSpec{{DualCarriageway(2, 2.5, "main"), RampSection()},
                              {Parent(), OffRamp(kEast + 300, kNorth, OffRampKeys)}});
    RoadClass &parent = Road(1), &ramp = Road(2);
    const int32_t n = parent.ModelCount();
    ASSERT_GE(n, 2);
    EXPECT_EQ(ramp.offRampAttachStation, n);
    const RoadModelType& station = parent.models[size_t(n)];
    EXPECT_TRUE(station.flags & _rmRampLeavesLeft);
    EXPECT_FALSE(station.flags & _rmRampLeavesRight);
    EXPECT_EQ(station.leavingRamp, &ramp);
    // Attached at the parent's end in the direction of travel: the parent's own left off-ramp.
    EXPECT_TRUE(parent.leftOffRamp);
    EXPECT_EQ(parent.leftOffRampRoad, &ramp);

    TPoint2D q;
    double w, h;
    AttachPoint(true, true, n, q, w, h);
    EXPECT_DOUBLE_EQ(w, 5.0);
    EXPECT_NEAR(VectorDistance2D(ramp.TurningPoints(1)->position, q), 0, 1e-9);
    // The ramp's outer edge meets the parent's at the same height.
    EXPECT_NEAR(h, -0.3, 1e-9);
    const TPoint2D start = ramp.verticalCurve->Points(1)->point;
    EXPECT_EQ(start.x, 0);
    EXPECT_NEAR(start.y, parent.verticalCurve->ElevationAt(station.distance) - 0.3, 1e-9);
    // The parent's lanes lead onto the ramp.
    RoadLaneCurveClass* lane = station.carriageways[1].lanes[1].laneCurve;
    ASSERT_TRUE(lane);
    EXPECT_TRUE(lane->LastPathfinder());

    // Already in place: attached again to the same station, nothing moves.
    EXPECT_FALSE(ramp.AttachRamps());
    EXPECT_EQ(ramp.offRampAttachStation, n);
    // Once attached, a station far from the remembered one is not taken.
    ramp.offRampAttachStation = 1;
    EXPECT_FALSE(ramp.AttachRamps());
    EXPECT_EQ(ramp.offRampAttachStation, 0);
}

TEST_F(RampTest, OnRampJoinsWhereTheParentsLeftLanesBegin) {
    RoadSpec on = Straight(kEast - 200, kNorth + 60, kEast, kNorth + 2, "on");
    on.things = {ThingSpec{2, 0, 0, 2, ""}};
    on.extra = "    onRamp = 1\n    onRampRoad = 1\n    onRampFindSection1.name = \"main\"\n";
    GenerateSettled(SceneSpec{{DualCarriageway(2, 2.5, "main"), RampSection()}, {Parent(), on}});
    RoadClass &parent = Road(1), &ramp = Road(2);
    EXPECT_EQ(ramp.onRampAttachStation, 1);
    const RoadModelType& station = parent.models[1];
    EXPECT_TRUE(station.flags & _rmRampJoinsLeft);
    EXPECT_EQ(station.joiningRamp, &ramp);
    EXPECT_TRUE(parent.leftOnRamp);
    EXPECT_EQ(parent.leftOnRampRoad, &ramp);
    TPoint2D q;
    double w, h;
    AttachPoint(true, false, 1, q, w, h);
    EXPECT_NEAR(VectorDistance2D(ramp.TurningPoints(2)->position, q), 0, 1e-9);
    const VCTurningPointClass* end = ramp.verticalCurve->Points(ramp.verticalCurve->PointCount());
    EXPECT_NEAR(end->point.x, ramp.Length, 1e-6);
    EXPECT_NEAR(end->point.y, parent.verticalCurve->ElevationAt(0) - 0.3, 1e-9);
}

// Only a ramp at the parent's end in the direction of travel is registered on the parent; one that
// leaves where a section change drops a lane only marks the station.
TEST_F(RampTest, OffRampAtAnInteriorStationIsNotTheParentsOwn) {
    RoadSpec parent = Parent();
    parent.things = {ThingSpec{2, 0, 0, 1, ""}, ThingSpec{2, 150, 0, 3, ""}};
    const std::string keys =
        std::string(OffRampKeys).replace(std::string(OffRampKeys).find("main"), 4, "three") +
        "    offRampFindSection2.name = \"main\"\n";
    GenerateSettled(
        SceneSpec{{DualCarriageway(3, 2.5, "three"), RampSection(), DualCarriageway(2, 2.5, "main")},
                  {parent, OffRamp(kEast + 150, kNorth, keys)}});
    RoadClass &p = Road(1), &ramp = Road(2);
    const int32_t i = ramp.offRampAttachStation;
    ASSERT_GT(i, 1);
    ASSERT_LT(i, p.ModelCount());
    EXPECT_TRUE(p.models[size_t(i)].flags & _rmLeftLanesEnd);
    EXPECT_TRUE(p.models[size_t(i)].flags & _rmRampLeavesLeft);
    EXPECT_EQ(p.models[size_t(i)].leavingRamp, &ramp);
    EXPECT_FALSE(p.leftOffRamp);
    EXPECT_EQ(p.leftOffRampRoad, nullptr);
}

// A ramp that finds no station stays where it is, and its parent is left unmarked.
TEST_F(RampTest, RampsThatFindNoStationStayPut) {
    const struct {
        const char* name;
        RoadSpec ramp;
    } cases[] = {
        {"no parent road", OffRamp(kEast + 300, kNorth, "    offRamp = 1\n")},
        {"a parent number beyond the roads",
         OffRamp(kEast + 300, kNorth, "    offRamp = 1\n    offRampRoad = 9\n")},
        {"a first thing without a section", OffRamp(kEast + 300, kNorth, OffRampKeys, 0)},
        {"a first thing naming no section", OffRamp(kEast + 300, kNorth, OffRampKeys, 7)},
        {"other section names",
         OffRamp(kEast + 300, kNorth,
                 "    offRamp = 1\n    offRampRoad = 1\n    offRampFindSection1.name = \"Main\"\n")},
        {"too far from the parent's edge", OffRamp(kEast + 300, kNorth + 12, OffRampKeys)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GenerateSettled(SceneSpec{{DualCarriageway(2, 2.5, "main"), RampSection()}, {Parent(), c.ramp}});
        RoadClass &parent = Road(1), &ramp = Road(2);
        const TPoint2D before = ramp.TurningPoints(1)->position;
        EXPECT_FALSE(ramp.AttachRamps());
        EXPECT_EQ(ramp.offRampAttachStation, 0);
        EXPECT_EQ(ramp.TurningPoints(1)->position.x, before.x);
        EXPECT_EQ(ramp.TurningPoints(1)->position.y, before.y);
        for (int32_t s = 1; s <= parent.ModelCount(); ++s) {
            EXPECT_FALSE(parent.models[size_t(s)].flags & (_rmRampLeavesLeft | _rmRampLeavesRight));
            EXPECT_EQ(parent.models[size_t(s)].leavingRamp, nullptr);
        }
        EXPECT_FALSE(parent.leftOffRamp || parent.rightOffRamp);
    }
}

} // namespace

namespace {

// A road that leaves itself 1 m after its start, where its left lanes end: each time it is built its start
// moves on to that place, 1 m further, and it is built again. Once another ramp has moved in the first pass
// it would be found and built again pass after pass; the generation stops after its last allowed pass.
TEST_F(RampTest, ARampThatNeverSettlesStopsTheGenerationAfterItsLastPass) {
    RoadSpec chasing = Straight(kEast, kNorth + 500, kEast + 300, kNorth + 500, "chasing");
    chasing.things = {ThingSpec{2, 0, 0, 1, ""}, ThingSpec{2, 1, 0, 3, ""}};
    chasing.extra = "    offRamp = 1\n    offRampRoad = 3\n    offRampFindSection1.name = \"main\"\n"
                    "    offRampFindSection2.name = \"narrow\"\n";
    const SectionSpec narrow{"narrow", {{-2.5, 0, 1}, {0, 0, 2}, {5, 0}}, 1, 2, 2.5, ""};
    ProjectClass& p = Read(SceneSpec{{DualCarriageway(2, 2.5, "main"), RampSection(), narrow},
                                     {Parent(), OffRamp(kEast + 300, kNorth, OffRampKeys), chasing}});
    DebugLines log;
    p.GenerateRoadsAndIntersections(nullptr, _gfModels);
    const double travelled = Road(3).TurningPoints(1)->position.x - kEast;
    EXPECT_GE(travelled, 1);
    EXPECT_LE(travelled, ProjectClass::MaxRampPasses);
    EXPECT_TRUE(log.Contains("still moved after 8 passes"));
    EXPECT_GE(Road(3).ModelCount(), 2);
}

} // namespace
