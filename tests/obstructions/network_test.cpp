// The lanes an obstruction closes: its placement checks, merge curves, pathfinders and routes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "ObstructionTestSupport.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"

namespace {

using namespace obstruction_test;

// The taper stations of the default obstruction (120 to 160 m, lead-in 30, lead-out 20) in a side's
// driving order.
struct Stations {
    // Numbers for the forward side: station k lies at (k - 1) x 10 m, and each taper end rounds
    // outward while each closure end rounds inward. The lead-in starts at 90 m, so a is 9 (80 m);
    // the closure starts at 120 m, so b is 14 (130 m); it ends at 160 m, so c is 16 (150 m); the
    // lead-out ends at 180 m, so e is 20 (190 m).
    int32_t a, b, c, e;
};
// Traffic against the road's direction meets the same four stations in reverse, so its lead-in
// begins at station 20, where the forward side's lead-out ends.
Stations DrivingOrder(bool forward) {
    return forward ? Stations{9, 14, 16, 20} : Stations{20, 16, 14, 9};
}

// Routes count from 1. In these tests weight 1 picks the routes that cars drive and weight 0 the
// ones that only look onto another curve. Without a match the list is empty, so callers check its
// size or use at(0), which throws instead of reading past the end.
std::vector<RoadLanePathfinderProbabilityClass*> RoutesOf(RoadLanePathfinderClass* p, int32_t weight) {
    std::vector<RoadLanePathfinderProbabilityClass*> out;
    for (int32_t r = 1; r <= p->RouteCount(); ++r)
        if (p->Routes(r)->Weight() == weight) out.push_back(p->Routes(r));
    return out;
}

// One centimetre of slack on each axis absorbs the rounding between points reached by different
// calculations. Lanes are metres apart, so two of them cannot be mistaken for each other.
bool SamePoint(const ZvPointType& p, const ZvPointType& q) {
    return std::fabs(p.x - q.x) < 0.01 && std::fabs(p.y - q.y) < 0.01 && std::fabs(p.z - q.z) < 0.01;
}

class Network : public ObstructionTest {
protected:
    // The left side runs with increasing distance exactly when the road drives on the left. The
    // tests derive the direction from the road, so the expected stations hold under either rule.
    bool Forward(bool left) { return left != Road().DrivesOnRight(); }
    // The lane that a blocked lane's weight-1 route leads into: the lane whose point at the closure
    // start station ends its merge curve; 0 when it ends elsewhere.
    int32_t TargetOf(RoadLanePathfinderProbabilityClass* route, bool left, int lanes) {
        RoadLaneCurveClass* merge = route->SegmentData(1).curve;
        const Stations s = DrivingOrder(Forward(left));
        // Blocked lanes are tried as well, so a merge that wrongly ended in a closed lane would
        // come back as that lane's number and fail the comparison with the expected set.
        for (int32_t t = 1; t <= lanes; ++t) {
            // Sides are numbered 1 for left and 2 for right here, whereas the pathfinder tables of
            // the obstruction use index 1 for left and 0 for right. Mixing up the two looks at the
            // opposite carriageway.
            const LaneAt at = Lane(Road(), s.b, left ? 1 : 2, t);
            if (SamePoint(merge->LastPoint(), at.curve->GetPointData(at.index).Position)) return t;
        }
        return 0;
    }
};

// Each entry of targets belongs to the blocked lane at the same position, so both vectors need the
// same length. With lanes 1 and 2 closed, {{3}, {3}} means that lane 1 passes over closed lane 2
// and also ends in lane 3.
struct ClosureCase {
    const char* name;
    bool left;
    std::vector<int> blocked;
    // Per blocked lane, in order: the lanes its traffic merges into.
    std::vector<std::set<int32_t>> targets;
};

TEST_F(Network, BlockedLanesMergeIntoTheNearestOpenLanes) {
    const std::vector<ClosureCase> cases = {
        {"middle of three, left", true, {2}, {{1, 3}}},
        {"middle of three, right", false, {2}, {{1, 3}}},
        {"first and second of three", true, {1, 2}, {{3}, {3}}},
        {"outer of three, right", false, {3}, {{2}}},
        {"first and third of three", true, {1, 3}, {{2}, {2}}},
    };
    for (const ClosureCase& c : cases) {
        SCOPED_TRACE(c.name);
        ObstructionSpec spec;
        (c.left ? spec.left : spec.right) = c.blocked;
        RoadObstructionClass& o = Build({spec});
        ASSERT_TRUE(o.placementMessages.empty()) << o.placementMessages.front();
        ASSERT_TRUE(o.lanesBuilt);
        // Class 0 is the closure with more than one station gap between its inner stations, here
        // 130 to 150 m. The two-segment routes checked below depend on it.
        EXPECT_EQ(o.closureClass, 0);
        const Stations s = DrivingOrder(Forward(c.left));
        for (size_t k = 0; k < c.blocked.size(); ++k) {
            const int32_t lane = c.blocked[k];
            RoadLanePathfinderClass* p = o.leadInPathfinders[c.left ? 1 : 0][size_t(lane)];
            ASSERT_TRUE(p) << "lane " << lane;
            // With an open lane on both sides the traffic divides and the pathfinder is of kind 4;
            // with a single target it is of kind 0.
            const bool split = c.targets[k].size() == 2;
            EXPECT_EQ(p->Kind(), split ? 4 : 0);
            const LaneAt at = Lane(Road(), s.a, c.left ? 1 : 2, lane);
            // The lane point at the lead-in's first station must hold this very pathfinder, since
            // the table in the obstruction alone would not show that it was put into the lane.
            EXPECT_EQ(at.curve->GetPointData(at.index).Pathfinder, AsInterface(p))
                << "placed at the lead-in start";
            // Collecting the targets in a set makes the order of the routes irrelevant. A route
            // ending in no lane adds 0, which no expected set contains.
            std::set<int32_t> targets;
            for (RoadLanePathfinderProbabilityClass* route : RoutesOf(p, 1)) {
                targets.insert(TargetOf(route, c.left, 3));
                // The merge curve leaves from the closed lane's own point and carries its pathfinder.
                RoadLaneCurveClass* merge = route->SegmentData(1).curve;
                EXPECT_EQ(merge->Owner(), &o);
                EXPECT_EQ(merge->StartPathfinder(), AsInterface(p));
                // The merge has to begin exactly where the closed lane's curve is at station a,
                // otherwise cars would jump sideways on changing curves.
                EXPECT_TRUE(SamePoint(merge->GetPointData(merge->FirstPointIndex()).Position,
                                      at.curve->GetPointData(at.index).Position));
                ASSERT_EQ(route->SegmentCount(), 2) << "more than one station gap: on along the target lane";
            }
            EXPECT_EQ(targets, c.targets[k]) << "lane " << lane;
            // Open lanes get no pathfinder of the closure's own kind; closed ones no closure pathfinder.
            EXPECT_EQ(o.closurePathfinders[c.left ? 1 : 0][size_t(lane)], nullptr);
        }
    }
}

// Compares sampled points of the merge curve with a straight blend between the closed lane and its
// target, so an uneven taper fails even if both of its ends are right.
TEST_F(Network, MergeCurveTapersEvenlyOverTheLeadIn) {
    ObstructionSpec spec;
    spec.left = {2};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    const bool forward = Forward(true);
    RoadLanePathfinderClass* p = o.leadInPathfinders[1][2];
    ASSERT_TRUE(p);
    for (RoadLanePathfinderProbabilityClass* route : RoutesOf(p, 1)) {
        const int32_t target = TargetOf(route, true, 3);
        RoadLaneCurveClass* merge = route->SegmentData(1).curve;
        // Station point, eleven taper points, station point.
        ASSERT_EQ(merge->LastPointIndex() - merge->FirstPointIndex() + 1, 13);
        // The samples include both ends of the taper, where the point must lie wholly on the
        // closed lane (k = 0) or wholly on the target lane (k = 10).
        for (int k : {0, 3, 5, 10}) {
            // Ten equal steps cover the taper in the driving direction: 30 m from 90 m going
            // forward, or 20 m back from 180 m, since oncoming traffic uses the lead-out as its
            // lead-in. For k = 3 that gives 99 m or 174 m.
            const double d = forward ? 90 + 3.0 * k : 180 - 2.0 * k;
            ZvPointType from, to;
            Road().GetLanePointAt(2, 0, float(d), from);
            Road().GetLanePointAt(target, 0, float(d), to);
            // The share of the sideways move done so far: at k = 5, which is 105 m going forward,
            // the point lies midway between the two lanes at that same distance.
            const float f = float(k) / 10;
            const ZvPointType expected{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f,
                                       from.z + (to.z - from.z) * f, 1};
            // The extra 1 skips the station point in front of the taper, so k = 0 is the second
            // point of the curve.
            EXPECT_TRUE(SamePoint(merge->GetPointData(merge->FirstPointIndex() + 1 + k).Position, expected))
                << "taper point " << k << " toward lane " << target;
        }
    }
}

// With lanes 1 and 2 closed, both merges end in lane 3. The test follows that lane from the
// lead-in, where it must watch the merging cars, to the lead-out, where it must hand cars back.
TEST_F(Network, TargetLaneSeesTheMergesAndTheLeadOutReturns) {
    ObstructionSpec spec;
    spec.left = {1, 2};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    const Stations s = DrivingOrder(Forward(true));
    RoadLanePathfinderClass* target = o.leadInPathfinders[1][3];
    ASSERT_TRUE(target);
    EXPECT_EQ(target->Kind(), 0);
    const LaneAt t = Lane(Road(), s.a, 1, 3);
    EXPECT_EQ(t.curve->GetPointData(t.index).Pathfinder, AsInterface(target));
    // Straight on along its own lane, and one look onto each merge curve.
    const auto straight = RoutesOf(target, 1);
    // This size check must stay fatal, because the next line reads the first element.
    ASSERT_EQ(straight.size(), 1u);
    EXPECT_EQ(straight[0]->SegmentData(1).curve, t.curve);
    std::set<RoadLaneCurveClass*> merges;
    for (RoadLanePathfinderProbabilityClass* r : RoutesOf(target, 0))
        merges.insert(r->SegmentData(1).curve);
    std::set<RoadLaneCurveClass*> expected;
    // Lane 3 is the only open lane, so each closed lane has a single driving route and at(0) finds
    // its merge curve. A missing route throws here.
    for (int32_t lane : {1, 2})
        expected.insert(RoutesOf(o.leadInPathfinders[1][size_t(lane)], 1).at(0)->SegmentData(1).curve);
    // Comparing whole sets also rejects a look onto a curve that is no merge, not just a missing
    // one.
    EXPECT_EQ(merges, expected);
    // Each merge sees the other: cars of both merges into one lane find each other.
    for (int32_t lane : {1, 2}) {
        RoadLanePathfinderClass* p = o.leadInPathfinders[1][size_t(lane)];
        RoadLaneCurveClass* own = RoutesOf(p, 1).at(0)->SegmentData(1).curve;
        std::set<RoadLaneCurveClass*> seen;
        for (RoadLanePathfinderProbabilityClass* r : RoutesOf(p, 0))
            seen.insert(r->SegmentData(1).curve);
        EXPECT_TRUE(seen.count(t.curve)) << "lane " << lane << " sees the target lane";
        for (RoadLaneCurveClass* m : expected)
            if (m != own) {
                EXPECT_TRUE(seen.count(m)) << "lane " << lane << " sees the other merge";
            }
    }
    // Behind the closure the target lane's closure pathfinder leads back along the lead-out curve.
    RoadLanePathfinderClass* closure = o.closurePathfinders[1][3];
    ASSERT_TRUE(closure);
    EXPECT_EQ(closure->Kind(), 5);
    // Station c is the last one inside the closure in driving order (150 m going forward), so the
    // return routes begin before the lead-out does.
    const LaneAt c = Lane(Road(), s.c, 1, 3);
    EXPECT_EQ(c.curve->GetPointData(c.index).Pathfinder, AsInterface(closure));
    int32_t leadOuts = 0;
    for (RoadLanePathfinderProbabilityClass* r : RoutesOf(closure, 1)) {
        RoadLaneCurveClass* curve = r->SegmentData(1).curve;
        // The route straight on along lane 3 has weight 1 too. It is skipped, which leaves the
        // routes that change to another curve.
        if (curve == c.curve) continue;
        ++leadOuts;
        EXPECT_EQ(curve->StartPathfinder(), AsInterface(closure));
        ASSERT_EQ(r->SegmentCount(), 2);
        // The first segment is the lead-out curve and the second continues on a reopened lane. It
        // must start at station e, beyond the taper, so both the curve and the start distance are
        // compared.
        const RoadLanePathSegmentType back = r->SegmentData(2);
        bool backToAClosedLane = false;
        for (int32_t lane : {1, 2}) {
            const LaneAt e = Lane(Road(), s.e, 1, lane);
            backToAClosedLane =
                backToAClosedLane || (back.curve == e.curve && back.startDistance == e.distance);
        }
        EXPECT_TRUE(backToAClosedLane);
    }
    // One return for each of the two closed lanes. The count also keeps the test from passing when
    // the loop finds no lead-out at all.
    EXPECT_EQ(leadOuts, 2);
}

// With no open lane left on the side there is nothing to merge into. Each lane then gets a
// pathfinder of kind 6 whose only route stays on the lane and ends at the closure.
TEST_F(Network, EveryLaneOfASideClosedStopsCarsBeforeIt) {
    ObstructionSpec spec;
    spec.right = {1, 2, 3};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    EXPECT_EQ(o.laneCurves->Count(), 0) << "no merge curves";
    const Stations s = DrivingOrder(Forward(false));
    for (int32_t lane = 1; lane <= 3; ++lane) {
        RoadLanePathfinderClass* p = o.leadInPathfinders[0][size_t(lane)];
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Kind(), 6);
        ASSERT_EQ(p->RouteCount(), 1);
        const RoadLanePathSegmentType stop = p->Routes(1)->SegmentData(1);
        const LaneAt a = Lane(Road(), s.a, 2, lane), b = Lane(Road(), s.b, 2, lane);
        EXPECT_EQ(p->Routes(1)->Weight(), 1);
        EXPECT_EQ(stop.flag, 4) << "must stop";
        EXPECT_EQ(stop.curve, a.curve);
        EXPECT_EQ(stop.startDistance, a.distance);
        EXPECT_EQ(stop.endDistance, b.distance);
        // No pathfinder follows, so the route ends at station b and leads nowhere beyond it.
        EXPECT_EQ(stop.nextPathfinder, nullptr);
        EXPECT_EQ(a.curve->GetPointData(a.index).Pathfinder, AsInterface(p));
    }
}

// From 122 to 127 m the closure has no station inside it: the first one after its start is 14 (130
// m) and the last one before its end is 13 (120 m). The stations cross over, so the merge cannot
// end at one, and closure class 2 applies.
TEST_F(Network, ClosureWithinOneStationGapEndsTheMergeAtItsMiddle) {
    ObstructionSpec spec;
    spec.start = 122;
    spec.end = 127;
    spec.left = {3};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    EXPECT_EQ(o.closureClass, 2);
    RoadLanePathfinderClass* p = o.leadInPathfinders[1][3];
    RoadLanePathfinderClass* closure = o.closurePathfinders[1][2];
    ASSERT_TRUE(p && closure);
    const auto routes = RoutesOf(p, 1);
    ASSERT_EQ(routes.size(), 1u);
    const RoadLanePathSegmentType merge = routes[0]->SegmentData(1);
    EXPECT_EQ(routes[0]->SegmentCount(), 1);
    // The merge passes straight to the closure pathfinder of target lane 2, which is why the route
    // has one segment and not two.
    EXPECT_EQ(merge.nextPathfinder, closure);
    // The middle of the closure is (122 + 127) / 2 = 124.5 m. The segment's end is a distance
    // along the merge curve, so it is converted to road distance before the comparison.
    EXPECT_NEAR(merge.curve->RoadDistanceAt(merge.endDistance), 124.5, 0.05);
}

TEST_F(Network, RebuildingReplacesTheNetworkAndHidingRemovesIt) {
    ObstructionSpec spec;
    spec.left = {2};
    RoadObstructionClass& o = Build({spec});
    ASSERT_TRUE(o.lanesBuilt);
    // Counts the points of the road's own lane curves that hold a pathfinder owned by an
    // obstruction. Other owners are filtered out by type, and the obstruction's merge curves are
    // not searched.
    auto held = [&] {
        int32_t n = 0;
        for (const auto& curve : Road().laneCurves)
            for (int32_t i = curve->FirstPointIndex(); i <= curve->LastPointIndex(); ++i)
                if (IZvPathfinder* p = curve->GetPointData(i).Pathfinder)
                    if (ZvAs<RoadObstructionClass>(
                            static_cast<InterfacedObjectClass*>(p->GetObject())->Owner()))
                        ++n;
        return n;
    };
    const int32_t built = held();
    EXPECT_EQ(built, 5) << "lead-ins of lanes 1, 2 and 3 and closures of lanes 1 and 3";
    o.Rebuild();
    // An equal count shows that the earlier pathfinders left the lanes before the new ones came
    // in; leftovers at other points would raise it.
    EXPECT_EQ(held(), built);
    // Not shown in the selected variant: nothing of it stays in the lanes.
    o.DisplayedIn.fill(false);
    // Variant 1 is selected just for the refresh, which has to see the obstruction as hidden, and
    // variant 0 is put back before the checks.
    CurrentViewSet = 1;
    project->RefreshRoadObstructions();
    CurrentViewSet = 0;
    EXPECT_FALSE(o.lanesBuilt);
    EXPECT_EQ(held(), 0);
    EXPECT_EQ(o.laneCurves->Count(), 0);
}

struct PlacementCase {
    const char* name;
    std::vector<ObstructionSpec> obstructions;
    std::string message; // of the first obstruction; empty: placed
};

// Each case reads the result of its first obstruction only; a second one is there to conflict with
// it. A refused placement must leave no curves and no pathfinders behind.
TEST_F(Network, PlacementProblemsAreReportedAndLeaveTheLanesAlone) {
    auto at = [](double start, double end, double leadIn, double leadOut, std::string name = "works") {
        ObstructionSpec o;
        o.name = std::move(name);
        o.start = start;
        o.end = end;
        o.leadIn = leadIn;
        o.leadOut = leadOut;
        o.left = {1};
        return o;
    };
    // Its lead-in starts at 180 m, where the first obstruction's lead-out ends, and its stations
    // would clash with those on the same side. Blocking only the right side is what makes the pair
    // acceptable.
    ObstructionSpec otherSide = at(190, 230, 10, 10, "other");
    otherSide.left.clear();
    otherSide.right = {1};
    // The limits follow the rounding to stations. A lead-in from 10 m needs station 1 and is
    // refused, while one from 10.2 m gets by with station 2. Between neighbours, a lead-out to 180
    // m takes station 20 (190 m); a lead-in from 195 m needs station 20 as well and is too close,
    // but one from 205 m uses station 21 (200 m) and is accepted.
    const std::vector<PlacementCase> cases = {
        {"lead-in from the second station",
         {at(30, 60, 20, 10)},
         "Obstruction too close it the start of the road"},
        {"lead-in just beyond the second station", {at(30, 60, 19.8, 10)}, ""},
        // The road's last station repeats the one at its end (300 m).
        {"lead-out to the road's end",
         {at(250, 280, 10, 20)},
         "Obstruction too close it the end of the road"},
        {"lead-out just before the road's end", {at(250, 280, 10, 15)}, ""},
        {"sharing one station",
         {at(120, 160, 30, 20), at(215, 230, 20, 10, "next")},
         "[Now]Obstruction is too close to another obstruction (next)"},
        {"overlapping",
         {at(120, 160, 30, 20), at(170, 230, 20, 10, "next")},
         "[Now]Obstruction overlaps another obstruction (next)"},
        {"apart", {at(120, 160, 30, 20), at(225, 230, 20, 10, "next")}, ""},
        {"overlapping on the other side", {at(120, 160, 30, 20), otherSide}, ""},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        RoadObstructionClass& o = Build(c.obstructions);
        std::string first;
        o.GetFirstPlacementMessage(first);
        EXPECT_EQ(first, c.message);
        // Message, built lanes and fault in view must agree: an empty message goes with a built
        // network, and any other text with none.
        EXPECT_EQ(o.lanesBuilt, c.message.empty());
        EXPECT_EQ(o.PlacementFaultInView(), !c.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(o.laneCurves->Count(), 0);
            for (const auto& side : o.leadInPathfinders)
                for (RoadLanePathfinderClass* p : side)
                    EXPECT_EQ(p, nullptr);
        }
    }
}

// The first obstruction reaches to 180 m and the second begins its lead-in at 140 m, so they
// overlap, but variant 1 is the only one showing both. The fault and its [Before] prefix belong to
// that variant alone.
TEST_F(Network, ProblemsBetweenObstructionsCountOnlyInVariantsShowingBoth) {
    ObstructionSpec first, second;
    first.left = second.left = {1};
    second.name = "next";
    second.start = 170;
    second.end = 230;
    first.extra = "      displayAll = 1\n      displayBefore = 1\n      displayAfter = 0\n";
    second.extra = "      displayAll = 0\n      displayBefore = 1\n      displayAfter = 1\n";
    RoadObstructionClass& o = Build({first, second});
    EXPECT_EQ(o.placementMessages,
              std::vector<std::string>{"[Before]Obstruction overlaps another obstruction (next)"});
    EXPECT_FALSE(o.placementFault[0]);
    EXPECT_TRUE(o.placementFault[1]);
    EXPECT_FALSE(o.placementFault[2]);
    EXPECT_TRUE(o.lanesBuilt) << "shown in variant 0, where it has no problem";
}

TEST_F(Network, ObstructionsNearALaneDropAreRefused) {
    // Three lanes a side to 200 m, two beyond, through a transition from 100 m.
    struct Case {
        double start, end;
        const char* message;
    };
    // With 10 m tapers the three cases cover 80 to 150 m, across the start of the transition; 180
    // to 240 m, across the lane drop at 200 m; and 230 to 270 m, wholly within the two-lane part.
    // Each of the first two has a message of its own.
    for (const Case& c :
         {Case{90, 140, "Obstruction too close to a transition"},
          Case{190, 230, "The number of lanes changes within the obstruction area"}, Case{240, 260, ""}}) {
        SCOPED_TRACE(c.message);
        SectionSpec three = DualCarriageway(3, 3.5, "three"), two = DualCarriageway(2, 3.5, "two");
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        road.things = {ThingSpec{}, ThingSpec{2, 100, 0, 0, ""}, ThingSpec{2, 200, 0, 2, ""}};
        ObstructionSpec o;
        o.start = c.start;
        o.end = c.end;
        o.leadIn = o.leadOut = 10;
        o.left = {1};
        road.extra = ObstructionsText({o});
        Generate(SceneSpec{{three, two}, {road}});
        RoadObstructionClass& obstruction = *Road().GetObstruction(1);
        std::string first;
        obstruction.GetFirstPlacementMessage(first);
        EXPECT_EQ(first, c.message);
        EXPECT_EQ(obstruction.lanesBuilt, first.empty());
    }
}

// All cases run on the same obstruction, one after the other, so each must replace the message of
// the one before. The accepted case comes last because the final checks read the values it stored.
TEST_F(Network, NameAndPlacementAreCheckedTogether) {
    ObstructionSpec other;
    other.name = "taken";
    other.start = 230;
    other.end = 240;
    other.leadIn = other.leadOut = 5;
    other.right = {1};
    ObstructionSpec spec;
    spec.left = {1};
    RoadObstructionClass& o = Build({spec, other});
    std::string first;
    struct Case {
        std::string name;
        double start;
        bool ok;
        std::string message;
    };
    // A name of only spaces and tabs counts as blank. The name "taken" is refused although its
    // holder blocks the other side, so names are unique along the whole road. The start at 20 m
    // with a 10 m lead-in reaches the second station.
    for (const Case& c : {Case{" \t ", 120, false, "Obstruction name can not be blank"},
                          Case{"", 120, false, "Obstruction name can not be blank"},
                          Case{"taken", 120, false, "Obstruction must have a unique name"},
                          Case{"mine", 20, false, "Obstruction too close it the start of the road"},
                          Case{"works", 110, true, ""}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(o.SetNameAndPlacement(c.name, c.start, c.start + 30, 10, 10), c.ok);
        o.GetFirstPlacementMessage(first);
        EXPECT_EQ(first, c.message);
        if (!c.ok) {
            // A refusal here marks all 20 variants, unlike a conflict between two obstructions,
            // which marks just those showing both.
            for (int v = 0; v < 20; ++v)
                EXPECT_TRUE(o.placementFault[size_t(v)]) << "variant " << v;
        }
    }
    EXPECT_EQ(o.StartObstruction, 110);
    EXPECT_EQ(o.GetDescription(), "works");
}

TEST_F(Network, StationsAroundADistance) {
    RoadObstructionClass& o = Build({ObstructionSpec{}});
    // Station k lies at (k - 1) x 10 m.
    struct Case {
        bool before;
        double distance;
        int32_t station;
    };
    // The station found lies strictly before or after the distance: 90 m is itself station 10, so
    // the one before it is 9. Distances within 10 cm of a station count as being on it, so 90.05
    // still gives 9 while 90.15 gives 10.
    for (const Case& c :
         {Case{true, 90, 9}, Case{true, 95, 10}, Case{true, 90.05, 9}, Case{true, 90.15, 10},
          Case{false, 120, 14}, Case{false, 115, 13}, Case{false, 119.95, 14}, Case{false, 119.85, 13}}) {
        EXPECT_EQ(o.StationIndexAt(c.before, c.distance), c.station) << c.before << " " << c.distance;
    }
}

TEST_F(Network, SceneKeysAndCopies) {
    ObstructionSpec spec;
    spec.left = {2};
    spec.right = {-1, 12};
    spec.displayType = "_displayDestroyRoad";
    RoadObstructionClass& o = Build({spec});
    EXPECT_TRUE(o.IsLaneBlocked(true, 2));
    EXPECT_TRUE(o.IsLaneBlocked(false, -1));
    EXPECT_TRUE(o.IsLaneBlocked(false, 12));
    EXPECT_FALSE(o.IsLaneBlocked(false, 2));
    // Lane 13 is one past the table's range of -12 to 12. The query must answer false for it and
    // not read outside the table.
    EXPECT_FALSE(o.IsLaneBlocked(true, 13));
    // Both sides have a blocked lane here, which gives 3.
    EXPECT_EQ(o.BlockedSides(), 3);
    EXPECT_EQ(o.displayType, ObstructionDisplayType::_displayDestroyRoad);
    EXPECT_EQ(o.LeadIn, 30);
    EXPECT_EQ(o.LeadOut, 20);
    // The copy must carry over the settings that were read, but not the built network, whose
    // pathfinders sit in the lanes on behalf of the original.
    std::unique_ptr<DBObjectClass> copy = o.Clone(nullptr, false, nullptr);
    auto* c = ZvAs<RoadObstructionClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->blockedLanes.left, o.blockedLanes.left);
    EXPECT_EQ(c->blockedLanes.right, o.blockedLanes.right);
    EXPECT_EQ(c->StartObstruction, 120);
    EXPECT_EQ(c->EndObstruction, 160);
    EXPECT_EQ(c->LeadIn, 30);
    EXPECT_EQ(c->LeadOut, 20);
    EXPECT_EQ(c->displayType, ObstructionDisplayType::_displayDestroyRoad);
    EXPECT_FALSE(c->lanesBuilt) << "a copy has no network of its own yet";

    ObstructionSpec unknown;
    unknown.displayType = "_DisplaySomethingElse";
    // An unknown display type is no read error: the obstruction still loads and falls back to the
    // default hole.
    EXPECT_EQ(Build({unknown}).displayType, ObstructionDisplayType::_DiaplayDefaultHole);
}

TEST_F(Network, LaneIndexOutsideTheTableIsAReadError) {
    // The first index beyond each end of the table is tried, and also the key without an index.
    // Each must throw while the scene is being read, before anything could be written outside the
    // table.
    for (const char* key : {"blockedLanes.left[13]", "blockedLanes.right[-13]", "blockedLanes.left"}) {
        SCOPED_TRACE(key);
        ObstructionSpec spec;
        spec.extra = std::string("      ") + key + " = 1\n";
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth);
        road.extra = ObstructionsText({spec});
        EXPECT_THROW(Read(SceneSpec{{DualCarriageway(3, 3.5)}, {road}}), EImportError);
    }
}

} // namespace
