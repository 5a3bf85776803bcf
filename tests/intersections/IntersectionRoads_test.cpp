// Road parts: their stretch of road, the lanes at their boundaries, and the roads that intrude.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

// Exercises IntersectionRoadClass, both standing alone and as the parts that an IntersectionClass
// holds in intersectionRoads. Cases take a part by its number, counted from 1, and query it at
// boundary 0 or 1, the two ends of its stretch. The answers depend on the model index kept for
// that boundary and, for LanesAt and LaneAt, on the project's traffic country, so one case changes
// both between queries. The bridge case runs the generation steps by hand, since it adds to a road
// before the scene is generated.
TEST_F(IntersectionTest, APartsStretchIsClippedToItsRoad) {
    Generate(road_test::SceneSpec{{road_test::DualCarriageway(1)}, {RoadAlong({0, 150, 150}, "road 1")}});
    struct Case {
        double distance;
        float start, end;
    };
    // The stretch reaches 50 either way from the given distance and stops at the ends of the 300
    // long road: 20 would give -30 to 70 and is cut to 0, 150 gives 100 to 200 untouched, and 290
    // would give 240 to 340 and is cut to 300.
    for (const Case c : {Case{20, 0, 70}, Case{150, 100, 200}, Case{290, 240, 300}}) {
        IntersectionRoadClass part(nullptr);
        // Set before Init, so that the last check in the loop shows Init dropping a trim line left
        // from earlier.
        part.SetTrimLine(0, 1, ZvPointType{1, 0, 0, 1}, ZvPointType{0, 0, 0, 1});
        part.Init(&Road(), c.distance, 50);
        EXPECT_FLOAT_EQ(part.BoundaryDistance(0), c.start) << c.distance;
        EXPECT_NEAR(part.BoundaryDistance(1), c.end, 1e-3) << c.distance;
        // With null for both points the call only asks whether there is a trim line.
        EXPECT_FALSE(part.TrimLine(0, 1, nullptr, nullptr));
    }
}

TEST_F(IntersectionTest, ACopyReferringToObjectsKeepsItsRoads) {
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    for (bool asIndices : {false, true}) {
        std::unique_ptr<DBObjectClass> copy = x.Clone(project->intersections.get(), asIndices, nullptr);
        auto* c = ZvAs<IntersectionClass>(copy.get());
        ASSERT_TRUE(c);
        ASSERT_EQ(c->RoadCount(), 2);
        // Only the copy made with asIndices goes through AfterLoad before its roads are read; the
        // other must have usable Road pointers straight from Clone.
        if (asIndices) c->AfterLoad();
        for (int32_t k = 1; k <= 2; ++k) {
            EXPECT_EQ(c->intersectionRoads->Item(k)->Road, &Road(k)) << asIndices;
            EXPECT_EQ(c->intersectionRoads->Item(k)->RoadID, k) << asIndices;
            // The Road objects are shared with the original, but the parts must belong to the
            // copy's own collection.
            EXPECT_EQ(c->intersectionRoads->Item(k)->Owner(), c->intersectionRoads.get());
            EXPECT_FLOAT_EQ(c->intersectionRoads->Item(k)->BoundaryDistance(1), 200);
        }
        EXPECT_EQ(c->Boundary(3).Index, 3);
        EXPECT_EQ(c->CarriagewayContours->GetCount(), 4);
        EXPECT_TRUE(c->RoadHeightsOK);
    }
}

TEST_F(IntersectionTest, AStemsEndInsideHasNoLanes) {
    // The stem runs 0 before and 150 after the meeting point, so its start lies inside the
    // intersection and boundary 0 has no lanes, while boundary 1 cuts the road as usual.
    IntersectionClass& x = Build({{90, 0, 150}, {0, 150, 150}}, road_test::DualCarriageway(2));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    const IntersectionRoadClass& stem = *x.intersectionRoads->Item(1);
    CarriagewayLaneInfoArray lanes;
    EXPECT_FALSE(stem.LanesAt(true, 0, lanes));
    EXPECT_TRUE(lanes.empty());
    ASSERT_TRUE(stem.LanesAt(true, 1, lanes));
    EXPECT_EQ(lanes.size(), 3u); // lanes 1 and 2
    EXPECT_EQ(stem.LaneCountAt(1, true), 2);
    CarriagewayLaneInfoType lane;
    EXPECT_TRUE(stem.LaneAt(false, 1, 2, lane));
    EXPECT_FALSE(stem.LaneAt(false, 1, 3, lane));
    EXPECT_NEAR(stem.MedianOffset(1), 0, 1e-6);
    // The flag true asks about the road's start, which is at the meeting point here; the far end
    // is 150 away.
    EXPECT_TRUE(x.RoadEndInIntersection(stem.Road, true));
    EXPECT_FALSE(x.RoadEndInIntersection(stem.Road, false));
    EXPECT_TRUE(project->IsRoadEndInIntersection(stem.Road, true));
}

TEST_F(IntersectionTest, ASingleCarriagewaySamplesItsOwnEdgesAndCentre) {
    // One pair of edges, at -3 and 3, makes a single carriageway of two lanes. With no gap between
    // carriageways to halve, the median offset comes from its own edges: (-3 + 3) / 2 = 0.
    road_test::SectionSpec single{"single", {{-3, 0, 2}, {3, 0}}, 0, 2, 3, ""};
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, single);
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    const IntersectionRoadClass& part = *x.intersectionRoads->Item(1);
    const float centre = part.MedianOffset(0);
    // The carriageway's centre: the road's centre line here.
    EXPECT_NEAR(centre, 0, 1e-4);
    ASSERT_EQ(x.MedianContours->GetCount(), 4);
    // The centre lines of both roads meet in this vertex, so it must fall on the crossing point
    // itself.
    const ZvPointType shared = x.MedianContours->Item(1)->GetVertex(2);
    EXPECT_NEAR(shared.x, kEast, 0.01);
    EXPECT_NEAR(shared.z, kNorth, 0.01);
    const Polygon carriageway = ContourPolygon(*x.CarriagewayContours);
    EXPECT_EQ(FirstSelfCrossing(carriageway), "");
    // Both roads have their edges 3 m from the centre line, so 2.9 m east and north is just inside
    // the corner; a contour sampled from narrower edges would leave it out.
    EXPECT_TRUE(Inside(carriageway, TPoint2D{kEast + 2.9, kNorth + 2.9}));
}

TEST_F(IntersectionTest, ABridgeInsideIsAFaultPerStation) {
    std::vector<road_test::RoadSpec> roads{RoadAlong({0, 150, 150}, "road 1"),
                                           RoadAlong({90, 150, 150}, "road 2")};
    // Has to be added before Generate, which builds the scene from these specs. Only road 1 gets
    // it, so the expected log lines name that road alone.
    roads[0].things.push_back(road_test::ThingSpec{0, 160, 20, 1, ""});
    Generate(road_test::SceneSpec{{road_test::DualCarriageway(1)}, roads});
    auto* x = new IntersectionClass(project->intersections.get());
    project->intersections->SetIntersection(1, x);
    x->InitFromCrossing(nullptr, TPoint2D{kEast, kNorth}, {{&Road(1), 150, 10}, {&Road(2), 150, 10}});
    // The order matters: the intersection is set up from the roads, the roads are marked and
    // generated again, and only then does Make sample their stations.
    x->MarkRoadsForRebuild();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    x->Make(nullptr, 1, 1);
    EXPECT_FALSE(x->MakeSucceeded());
    int bridgeLines = 0;
    // Each line has to be this text, so a fault of another kind in the log fails the test too.
    for (const std::string& line : x->MakeLog->Lines().Strings) {
        EXPECT_EQ(line, "Bridge Intruding into Intersection (Road=\"road 1\") ");
        ++bridgeLines;
    }
    int flagged = 0;
    const IntersectionRoadClass& part = *x->intersectionRoads->Item(1);
    // Both boundary stations are included, as a flagged station right on a boundary also gets its
    // line.
    for (int32_t f = part.ModelIndexAt(0); f <= part.ModelIndexAt(1); ++f)
        if (Road(1).models[size_t(f)].flags & _rmBridge) ++flagged;
    // Without this check, a scene in which no station is flagged would pass the next one with 0
    // equal to 0.
    EXPECT_GE(flagged, 1);
    EXPECT_EQ(bridgeLines, flagged);
    // Sampling stops nothing, but no contour is traced after a fault.
    EXPECT_EQ(x->CarriagewayContours->GetCount(), 0);
}

// The carriageway a side names follows the traffic's side, and every bound of a lane query holds:
// three lanes on the left carriageway and one on the right tell the two apart, and a median 2 m wide
// lies off the centre line.
TEST_F(IntersectionTest, LaneQueriesTakeTheCarriagewayOfTheTrafficsSide) {
    road_test::SectionSpec uneven{"uneven", {{-11, 0, 3}, {-2, 0}, {0, 0, 1}, {3, 0}}, 3, 1, 3, ""};
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, uneven);
    IntersectionRoadClass& part = *x.intersectionRoads->Item(1);
    // Stations count from 1, so the index 0 used further down lies before the road's first
    // station.
    ASSERT_GE(part.ModelIndexAt(0), 1);
    struct Case {
        TrafficControlCountryType country;
        bool roadSide;
        size_t lanes; // with the empty place 0
    };
    // Japan drives on the left and Korea on the right, so the road side is the three-lane
    // carriageway in Japan and the one-lane carriageway in Korea. The sizes are one more than the
    // lanes: 4 and 2.
    for (const Case c :
         {Case{TrafficControlCountryType::_Japan, true, 4}, Case{TrafficControlCountryType::_Japan, false, 2},
          Case{TrafficControlCountryType::_Korea, true, 2},
          Case{TrafficControlCountryType::_Korea, false, 4}}) {
        SCOPED_TRACE(std::to_string(int(c.country)) + (c.roadSide ? " road side" : " other side"));
        project->SetTrafficCountry(c.country);
        CarriagewayLaneInfoArray lanes;
        ASSERT_TRUE(part.LanesAt(c.roadSide, 0, lanes));
        EXPECT_EQ(lanes.size(), c.lanes);
        CarriagewayLaneInfoType lane;
        EXPECT_TRUE(part.LaneAt(c.roadSide, 0, int32_t(c.lanes) - 1, lane));
        // The last valid number is the size less one: three lanes give 4 places, and lane 3 is the
        // last entry. Asking for 4 or -1 must fail, while place 0 is accepted.
        EXPECT_FLOAT_EQ(lane.offset, lanes.back().offset);
        EXPECT_FALSE(part.LaneAt(c.roadSide, 0, int32_t(c.lanes), lane));
        EXPECT_TRUE(part.LaneAt(c.roadSide, 0, 0, lane));
        EXPECT_FALSE(part.LaneAt(c.roadSide, 0, -1, lane));
    }
    // Korea is still set from the last case, yet true gives 3 here where LanesAt with true found
    // one lane: this flag picks the left carriageway and not the road side.
    EXPECT_EQ(part.LaneCountAt(0, true), 3);
    EXPECT_EQ(part.LaneCountAt(0, false), 1);
    // At the road's last station the queries still answer; one beyond it they answer nothing.
    const int32_t last = part.Road->ModelCount();
    // Moving the index alone puts the same part on the last station, then past it, then before the
    // first, without building another scene.
    part.SetModelIndex(1, last);
    EXPECT_EQ(part.LaneCountAt(1, true), 3);
    EXPECT_NEAR(std::abs(part.MedianOffset(1)), 1, 1e-4) << "halfway between the inner edges at -2 and 0";
    CarriagewayLaneInfoArray lanes;
    EXPECT_TRUE(part.LanesAt(true, 1, lanes));
    part.SetModelIndex(1, last + 1);
    EXPECT_EQ(part.LaneCountAt(1, true), 0);
    EXPECT_EQ(part.MedianOffset(1), 0);
    EXPECT_FALSE(part.LanesAt(true, 1, lanes));
    part.SetModelIndex(1, 0);
    EXPECT_EQ(part.LaneCountAt(1, true), 0);
    EXPECT_FALSE(part.LanesAt(true, 1, lanes));
}

TEST_F(IntersectionTest, ResettingTheTrimLinesReachesEveryPart) {
    IntersectionClass& x =
        Build({{0, 150, 150}, {90, 150, 150}, {45, 150, 150}}, road_test::DualCarriageway(1));
    IntersectionRoadsClass& parts = *x.intersectionRoads;
    ASSERT_EQ(parts.GetCount(), 3);
    // Each part gets a line first, so a reset that stopped short of the last part would be
    // noticed.
    for (int32_t i = 1; i <= 3; ++i)
        parts.Item(i)->SetTrimLine(1, 0, ZvPointType{1, 0, 0, 1}, ZvPointType{0, 0, 0, 1});
    parts.ResetTrimLines();
    for (int32_t i = 1; i <= 3; ++i)
        EXPECT_FALSE(parts.Item(i)->TrimLine(1, 0, nullptr, nullptr)) << i;
}

} // namespace
} // namespace isect_test
