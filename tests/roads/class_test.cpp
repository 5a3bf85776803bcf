// The road class: its scene keys, after-load resolution, cloning, and the queries on one station.
#include <gtest/gtest.h>

#include <cmath>

#include "RoadTestSupport.h"
#include "alignment/curves/RoadVertex.h"
#include "alignment/curves/TurningPointTCT.h"
#include "platform/ZvAssert.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/TrafficGeneratorClass.h"

using namespace road_test;

namespace {

// Tests that need only keys and links call Read. Those that look at stations call Generate, which
// also builds the model, except where a test fills the stations by hand.
class RoadClassTest : public RoadTest {};

// The first road's keys give a start generator and no finish, and the second road's give neither.
// Loading must fill whichever are absent, so both roads end up with a pair.
TEST_F(RoadClassTest, GeneratorsReadOrMade) {
    RoadSpec withGenerator = Straight(kEast, kNorth, kEast + 100, kNorth, "with");
    withGenerator.extra = "    trafficGeneratorStart = TrafficGeneratorClass\n      visibilityGroup = 7\n"
                          "    end TrafficGeneratorClass\n";
    Read(SceneSpec{{DualCarriageway()},
                   {withGenerator, Straight(kEast, kNorth, kEast + 100, kNorth, "without")}});
    for (int32_t i : {1, 2}) {
        ASSERT_TRUE(Road(i).trafficGeneratorStart && Road(i).trafficGeneratorFinish);
        // Start and finish must be separate objects, or a setting changed at one end would show at
        // the other.
        EXPECT_NE(Road(i).trafficGeneratorStart.get(), Road(i).trafficGeneratorFinish.get());
    }
    // The 7 shows that a generator read from the scene is kept, not replaced by a made one, whose
    // group is 0.
    EXPECT_EQ(Road(1).trafficGeneratorStart->VisibilityGroup, 7);
    EXPECT_EQ(Road(2).trafficGeneratorStart->VisibilityGroup, 0);
}

// A display order of 0 means not yet given. The highest given order is 5, so the first road takes
// 6 and the third 7. The first road can only get 6 once the orders of the later roads are known.
TEST_F(RoadClassTest, DisplayOrderZeroFollowsTheHighest) {
    std::vector<RoadSpec> roads;
    for (int order : {0, 5, 0}) {
        roads.push_back(Straight(kEast, kNorth, kEast + 100, kNorth));
        roads.back().extra = "    displayOrder = " + std::to_string(order) + "\n";
    }
    Read(SceneSpec{{DualCarriageway()}, roads});
    EXPECT_EQ(Road(1).displayOrder, 6);
    EXPECT_EQ(Road(2).displayOrder, 5);
    EXPECT_EQ(Road(3).displayOrder, 7);
    EXPECT_EQ(project->GetMaxRoadDisplayOrder(), 7);
}

TEST_F(RoadClassTest, RampRoadsResolvedByNumber) {
    RoadSpec ramp = Straight(kEast, kNorth, kEast + 100, kNorth, "ramp");
    // The scene holds two roads, so 2 names a road, 3 is one past the last, and 0 stands for no
    // road.
    ramp.extra = "    offRamp = 1\n    offRampRoad = 2\n    onRampRoad = 3\n    leftOnRampRoad = 0\n";
    Read(SceneSpec{{DualCarriageway()}, {ramp, Straight(kEast, kNorth, kEast + 100, kNorth, "parent")}});
    EXPECT_TRUE(Road(1).offRamp);
    EXPECT_EQ(Road(1).offRampRoad, &Road(2));
    EXPECT_EQ(Road(1).onRampRoad, nullptr); // beyond the road count
    EXPECT_EQ(Road(1).leftOnRampRoad, nullptr);

    // Numbers below 1 name no road either: the ramp stays unlinked, as for one beyond the road count.
    for (const char* number : {"-1", "-2147483648"}) {
        // The second number is the lowest a 32-bit integer can hold, so the range check must come
        // before any subtraction from it.
        RoadSpec negative = Straight(kEast, kNorth, kEast + 100, kNorth);
        negative.extra = std::string("    rightOffRampRoad = ") + number + "\n    onRampRoad = " + number + "\n";
        Read(SceneSpec{{DualCarriageway()}, {negative}});
        EXPECT_EQ(Road(1).rightOffRampRoad, nullptr) << number;
        EXPECT_EQ(Road(1).onRampRoad, nullptr) << number;
    }
}

TEST_F(RoadClassTest, StoredModelAndObstructionKeys) {
    RoadSpec road = Straight(kEast, kNorth, kEast + 100, kNorth);
    road.extra = "    p_model.size = 3\n    obstruction.size = 2\n"
                 "    obstruction = RoadObstructionClass\n    end RoadObstructionClass\n"
                 "    obstruction = RoadObstructionClass\n    end RoadObstructionClass\n"
                 "    offRampSection = 4\n    onRampFindSection2.name = \"narrow\"\n";
    Read(SceneSpec{{DualCarriageway()}, {road}});
    EXPECT_EQ(Road().storedModelCount, 3);
    // The size key and the objects that follow it must agree on 2; counting both would give 4.
    EXPECT_EQ(Road().obstructions->Count(), 2);
    EXPECT_EQ(Road().obstructions->GetItem(2)->Owner(), &Road());
    EXPECT_EQ(Road().onRampFindSection2, "narrow");

    ImportVariantClass value;
    // The first three bytes serve as the state and the last eight as two four-byte floats,
    // expected below as 1 and 10.
    const uint8_t bytes[] = {1, 2, 3, 0, 0, 0x80, 0x3f, 0, 0, 0x20, 0x41};
    value.SetBytes(ImportValueKind::ivBinary, bytes, 3);
    EXPECT_TRUE(Road().ImportField("p_model.state", {}, value));
    // Slot 0 is a filler so that stored entries count from 1, as the stations do; three bytes
    // therefore give four elements.
    EXPECT_EQ(Road().storedModelState, (std::vector<uint8_t>{0, 1, 2, 3}));
    value.SetBytes(ImportValueKind::ivBinary, bytes + 3, 8);
    EXPECT_TRUE(Road().ImportField("p_model.data", {}, value));
    EXPECT_EQ(Road().storedModelData, (std::vector<float>{0, 1, 10}));
}

TEST_F(RoadClassTest, CloneKeepsSettingsAndDropsTheModel) {
    RoadSpec ramp = Straight(kEast, kNorth, kEast + 100, kNorth, "ramp");
    ramp.extra = "    onRamp = 1\n    onRampRoad = 2\n    displayOrder = 4\n"
                 "    obstruction = RoadObstructionClass\n    end RoadObstructionClass\n";
    Generate(SceneSpec{{DualCarriageway()}, {ramp, Straight(kEast, kNorth, kEast + 100, kNorth, "parent")}});
    // Gives the parent road the number that the copy made with asIndices is expected to hold in
    // onRampRoadIndex.
    Road(2).SetIndex(2);
    ASSERT_TRUE(Road(1).built);
    for (bool asIndices : {false, true}) {
        std::unique_ptr<DBObjectClass> copy = Road(1).Clone(project.get(), asIndices, nullptr);
        auto* road = ZvAs<RoadClass>(copy.get());
        ASSERT_TRUE(road);
        EXPECT_FALSE(road->built);
        EXPECT_EQ(road->displayOrder, 4);
        EXPECT_TRUE(road->onRamp);
        EXPECT_EQ(road->ModelCount(), 0);
        EXPECT_EQ(road->TurningPointCount(), 2);
        EXPECT_NEAR(road->Length, 100, 1e-9);
        // A copy refers to the other road in just one way: by pointer with index 0, or by index
        // with a null pointer.
        EXPECT_EQ(road->onRampRoad, asIndices ? nullptr : &Road(2));
        EXPECT_EQ(road->onRampRoadIndex, asIndices ? 2 : 0);
        // The copy has generators and obstructions of its own, with itself as owner. If they still
        // pointed at the source road, they would depend on that road's lifetime.
        EXPECT_EQ(road->trafficGeneratorStart->Owner(), road);
        EXPECT_NE(road->trafficGeneratorStart.get(), Road(1).trafficGeneratorStart.get());
        ASSERT_EQ(road->obstructions->Count(), 1);
        EXPECT_EQ(road->obstructions->GetItem(1)->Owner(), road);
    }
}

TEST_F(RoadClassTest, NewTurningPoints) {
    Read(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& road = Road();
    EXPECT_TRUE(ZvAs<RoadVertexClass>(road.NewTurningPoint(true).get()));
    std::unique_ptr<TurningPointClass> normal = road.NewTurningPoint(false);
    EXPECT_TRUE(ZvAs<TurningPointTCTClass>(normal.get()));
    EXPECT_EQ(normal->p_R0, 200);
    // The starting radius depends on the ramp flags at the time of the call: 200 for an ordinary
    // road, 40 once offRamp is set.
    road.offRamp = true;
    std::unique_ptr<TurningPointClass> ramp = road.NewTurningPoint();
    EXPECT_TRUE(ZvAs<TurningPointTCTClass>(ramp.get()));
    EXPECT_EQ(ramp->p_R0, 40);
    EXPECT_EQ(ramp->Owner(), &road);
}

// A road with a raised verge: kerb points 0.15 m up outside a level 7 m carriageway.
SectionSpec Kerbed() {
    // Two points share each kerb's offset, which makes its face vertical. The right verge stands
    // at 0.25, not 0.15, so a query that mixes up the sides gives a wrong height.
    return SectionSpec{
        "kerbed", {{-5, 0.15}, {-3.5, 0.15}, {-3.5, 0, 1}, {0, 0, 1}, {3.5, 0}, {3.5, 0.25}, {5, 0.25}},
        1,        1,
        3.5,      ""};
}

TEST_F(RoadClassTest, StationQueries) {
    Generate(SceneSpec{{Kerbed(), DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    const RoadClass& road = Road();
    double ls, le, rs, re;
    EXPECT_EQ(road.FindModelCarriageways(2, ls, le, rs, re), 2);
    EXPECT_EQ(ls, -3.5);
    EXPECT_EQ(re, 3.5);
    ZvPointType a, b, c, d;
    road.GetCarriagewayEdgePoints(2, a, b, c, d);
    const RoadModelType& m = road.models[2];
    // Points count from 1, so 3, 4 and 5 are the section's points at -3.5, 0 and 3.5. The two
    // carriageways meet at point 4, which is why b and c have the same height.
    EXPECT_EQ(a.z, m.points[3].z);
    EXPECT_EQ(b.z, m.points[4].z);
    EXPECT_EQ(c.z, m.points[4].z);
    EXPECT_EQ(d.z, m.points[5].z);
    TPoint2D pa, pb, pc, pd;
    road.GetCarriagewayEdges2D(2, pa, pb, pc, pd);
    EXPECT_EQ(pd.x, d.x);
    // In the 2D form y holds the height, not the northing.
    EXPECT_EQ(pd.y, d.z);
    EXPECT_NEAR(road.GetRoadsideHeight(true, 50), 0.15, 1e-12);
    EXPECT_NEAR(road.GetRoadsideHeight(false, 50), 0.25, 1e-12);
    EXPECT_EQ(road.GetRoadsideHeight(true, 200), 0); // no station lies beyond

    Generate(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    EXPECT_EQ(Road().GetRoadsideHeight(true, 50), 0);
    EXPECT_EQ(Road().GetRoadsideHeight(false, 50), 0);
}

TEST_F(RoadClassTest, LaneOffsetOutsideTransitionsComesFromTheSection) {
    Generate(SceneSpec{{DualCarriageway(2, 3.0)}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& road = Road();
    // Puts a false offset in the stations, so a lookup that read them here would return something
    // far from the expected values.
    for (int32_t i = 1; i <= road.ModelCount(); ++i)
        road.models[size_t(i)].carriageways[2].lanes[1].offset = 99; // not read outside transitions
    // With lanes 3 m wide, lane 1 is centred at 1.5 and lane 2 at 4.5; lane 1.5 is the line
    // between them, at 3.
    EXPECT_FLOAT_EQ(road.GetLaneOffset(1, 1, 50), 1.5);
    EXPECT_FLOAT_EQ(road.GetLaneOffset(1, 1.5, 50), 3.0);
    EXPECT_FLOAT_EQ(road.GetLaneOffset(0, 2, 50), 4.5);
}

TEST_F(RoadClassTest, StationLaneOffsets) {
    RoadModelType m;
    // Slot 0 is unused, so the lanes are 1 and 2. Side 1 reads carriageways[2].
    m.carriageways[2].lanes = {{}, {1.5f}, {4.5f}};
    struct Case {
        double lane;
        float offset;
    };
    // Lane 1.5 is halfway between 1.5 and 4.5, giving 3. Lane 2.5 has no lane 3 to blend with, so
    // it keeps 4.5, while 3, 0 and -1 name no lane and give 0. Lane 1.00005 counts as lane 1;
    // blending would give 1.50015 and fail the comparison.
    for (const Case c : {Case{1, 1.5f}, Case{1.5, 3.0f}, Case{2, 4.5f}, Case{2.5, 4.5f}, Case{3, 0},
                         Case{0, 0}, Case{-1, 0}, Case{1.00005, 1.5f}})
        EXPECT_FLOAT_EQ(StationLaneOffset(m, 1, c.lane), c.offset) << c.lane;
    // The other side's carriageway has no lanes in this station, which gives 0 rather than an
    // error.
    EXPECT_FLOAT_EQ(StationLaneOffset(m, 0, 1), 0);
}

TEST_F(RoadClassTest, TransitionSpanChecksItsRun) {
    Read(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    RoadClass& road = Road();
    auto model = [&](std::vector<bool> transition) {
        // Keeps a filler in slot 0, so the first flag in the list belongs to station 1.
        road.models.assign(1, RoadModelType{});
        for (bool t : transition) {
            road.models.emplace_back();
            road.models.back().flags = t ? _rmTransition : 0;
        }
    };
    int32_t a, b;
    // Stations 2 and 3 are flagged. The span takes in the plain station on either side, so it runs
    // from 1 to 4.
    model({false, true, true, false, false});
    road.GetTransitionSpan(3, a, b);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 4);
    model({false, false, true, true});
    road.GetTransitionSpan(3, a, b); // a run to the last station ends there
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 4);
    model({false, true, true});
    EXPECT_THROW(road.GetTransitionSpan(1, a, b), EAssertionFailed); // not in a transition
    model({true, true, false});
    EXPECT_THROW(road.GetTransitionSpan(1, a, b), EAssertionFailed); // the run begins at the first station
    model({false, false, false, true});
    EXPECT_THROW(road.GetTransitionSpan(4, a, b), EAssertionFailed); // a single flagged last station
    // Only four stations exist, so 7 is out of range and must be caught before the flags are read.
    EXPECT_THROW(road.GetTransitionSpan(7, a, b), EAssertionFailed);
}

TEST_F(RoadClassTest, MarkLaneChangesAtSectionBreaks) {
    // 2 lanes each way, then 3 on the left and 1 on the right, then back.
    SectionSpec wide{"wide", {{-9, 0, 3}, {0, 0, 1}, {3, 0}}, 3, 1, 3, ""};
    RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
    road.things = {ThingSpec{}, ThingSpec{2, 100, 0, 2, ""}, ThingSpec{2, 200, 0, 1, ""}};
    road.extra = "    leftOffRamp = 1\n    rightOnRamp = 1\n";
    Generate(SceneSpec{{DualCarriageway(2, 3.0), wide}, {road}});
    const RoadClass& r = Road();
    // The scene set both flags to 1, so this shows that they do not survive Generate.
    EXPECT_FALSE(r.leftOffRamp || r.rightOnRamp);
    // Two stations share the distance of a section break. With first set the search stops at the
    // earlier one, otherwise the later one overwrites it. Bits other than the four lane marks are
    // masked off.
    auto flagsAt = [&](double distance, bool first) {
        RoadModelFlagsType flags = 0;
        for (int32_t i = 1; i <= r.ModelCount(); ++i)
            if (r.models[size_t(i)].distance == distance) {
                flags = r.models[size_t(i)].flags;
                if (first) break;
            }
        return flags & (_rmLeftLanesBegin | _rmLeftLanesEnd | _rmRightLanesBegin | _rmRightLanesEnd);
    };
    // At 100 m the closing station of the old section, then the first of the new one.
    EXPECT_EQ(flagsAt(100, true), _rmRightLanesBegin);
    // Each mark sits on whichever station has more lanes on that side. At 100 m the left goes from
    // 2 to 3, so the new section's station has it, and the right drops from 2 to 1, so the old
    // one's does. At 200 m this is reversed.
    EXPECT_EQ(flagsAt(100, false), _rmLeftLanesBegin);
    EXPECT_EQ(flagsAt(200, true), _rmLeftLanesEnd);
    EXPECT_EQ(flagsAt(200, false), _rmRightLanesEnd);
}

TEST_F(RoadClassTest, RoadWithoutFootprintHoldsNoPoint) {
    Read(SceneSpec{{DualCarriageway()}, {Straight(kEast, kNorth, kEast + 100, kNorth)}});
    // The point lies on the road's centre line, so only the lack of a footprint after Read alone
    // makes this false.
    EXPECT_FALSE(Road().IsPointOnRoad(TPoint2D{kEast + 50, kNorth}));
    // With no stations built, the lane offset falls back to 0.
    EXPECT_EQ(Road().GetLaneOffset(0, 1, 50), 0);
}

} // namespace
