// Terminals, drive paths and their relations on crossings built as the scene generation builds them.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/TrafficController.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace {

using D = IntersectionDrivePathDirectionType;

double PlanHeadingDegrees(const ZvPointType& v) {
    return std::atan2(v.z, v.x) * 180 / std::numbers::pi;
}

double HeadingDifference(double a, double b) {
    double d = std::fmod(a - b + 540.0, 360.0) - 180.0;
    return std::fabs(d);
}

class DrivepathTest : public isect_test::IntersectionTest {
protected:
    // Road 1 runs east through the meeting point, road 2 north.
    IntersectionClass& Crossing(const std::string& country, int lanes, int32_t extent = 50) {
        return Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(lanes),
                     "  trafficCountry = \"" + country + "\"\n", extent);
    }

    // The lane-1 path from the approach of (road, forwards) to the exit of (road, forwards).
    IntersectionDrivepathClass* Path(IntersectionDriveBaseClass& x, int fromRoad, bool fromForwards,
                                     int toRoad, bool toForwards, int lane = 1) {
        const RoadClass* from = &Road(fromRoad);
        const RoadClass* to = &Road(toRoad);
        for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
            IntersectionDrivepathClass* p = x.intersectionDrivepaths->Item(i);
            if (p->Entrypoint->RoadPart->Road == from && p->Entrypoint->forwardsAlongRoad == fromForwards &&
                p->Entrypoint->laneID == lane && p->Exitpoint->RoadPart->Road == to &&
                p->Exitpoint->forwardsAlongRoad == toForwards && p->Exitpoint->laneID == lane)
                return p;
        }
        return nullptr;
    }
    static bool GivesWayTo(const IntersectionDrivepathClass& p, const IntersectionDrivepathClass* q) {
        for (const IntersectionDrivepathClass* g : p.GiveWays)
            if (g == q) return true;
        return false;
    }
};

// ---------------------------------------------------------------------------
// Terminals and paths of a crossing

TEST_F(DrivepathTest, CrossingCountsLabelsWeightsAndBezierEnds) {
    struct Case {
        int lanes;
        int terminals;
        std::string labels;
    };
    for (const Case& c : {Case{1, 4, "ABCD"}, Case{2, 8, "ABCDEFGH"}}) {
        SCOPED_TRACE(c.lanes);
        IntersectionClass& x = Crossing("_Japan", c.lanes);
        ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
        ASSERT_EQ(x.intersectionEntrypoints->GetCount(), c.terminals);
        ASSERT_EQ(x.intersectionExitpoints->GetCount(), c.terminals);
        ASSERT_EQ(x.DrivepathCount(), c.terminals * c.terminals);
        std::string labels;
        for (int32_t k = 1; k <= c.terminals; ++k)
            labels += x.intersectionExitpoints->Item(k)->label;
        EXPECT_EQ(labels, c.labels);
        for (int32_t i = 1; i <= c.terminals; ++i)
            for (int32_t j = 1; j <= c.terminals; ++j) {
                IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item((i - 1) * c.terminals + j);
                SCOPED_TRACE(std::to_string(i) + "->" + std::to_string(j));
                EXPECT_EQ(p.Entrypoint, x.intersectionEntrypoints->Item(i));
                EXPECT_EQ(p.Exitpoint, x.intersectionExitpoints->Item(j));
                ZvPointType start, startDir, end, endDir;
                ASSERT_TRUE(p.GetEndTangents(&start, &startDir, &end, &endDir));
                const ZvPointType entry = p.Entrypoint->Position(), exit = p.Exitpoint->Position();
                EXPECT_NEAR(std::hypot(start.x - entry.x, start.z - entry.z), 0, 1e-3);
                EXPECT_NEAR(std::hypot(end.x - exit.x, end.z - exit.z), 0, 1e-3);
                // U-turns on one road part have their lanes' headings too, but run back over themselves.
                if (p.Entrypoint->RoadPart == p.Exitpoint->RoadPart) continue;
                EXPECT_LT(HeadingDifference(PlanHeadingDegrees(startDir),
                                            PlanHeadingDegrees(p.Entrypoint->Direction())),
                          0.1);
                EXPECT_LT(HeadingDifference(PlanHeadingDegrees(endDir),
                                            PlanHeadingDegrees(p.Exitpoint->Direction())),
                          0.1);
            }
        // Each straight path from lane k to lane k of the continuing road carries 10.
        for (int lane = 1; lane <= c.lanes; ++lane)
            for (int road = 1; road <= 2; ++road)
                for (bool forwards : {false, true}) {
                    IntersectionDrivepathClass* p = Path(x, road, forwards, road, forwards, lane);
                    ASSERT_TRUE(p);
                    EXPECT_EQ(p->direction, D::_straightThru);
                    EXPECT_EQ(p->weight, 10);
                }
    }
}

// A path takes its approach's priority, except at signals whose controller has no phase left: there every
// path stops. A user's priority overrides both.
TEST_F(DrivepathTest, PathsTakeTheirApproachsPriorityAndStopAtSignalsWithoutPhases) {
    using P = IntersectionDrivePathPriorityType;
    IntersectionClass& x = Crossing("_Japan", 1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    ASSERT_GT(x.DrivepathCount(), 0);
    IntersectionDrivepathClass& overridden = *x.intersectionDrivepaths->Item(1);
    auto expectPaths = [&](const char* stage, auto expected) {
        SCOPED_TRACE(stage);
        for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
            IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(i);
            EXPECT_EQ(p.EffectivePriority(), expected(p)) << i;
        }
    };
    auto approach = [](IntersectionDrivepathClass& p) { return p.Entrypoint->EffectivePriority(); };

    x.SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcNoSignals);
    expectPaths("no signals", approach);
    x.SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcSignals);
    ASSERT_TRUE(x.HasController());
    ASSERT_GT(x.ControllerPhaseCount(), 0);
    expectPaths("signals with phases", [](IntersectionDrivepathClass&) { return P::_ippSignalled; });
    TrafficControllerClass& controller = *x.SignalController();
    while (controller.PhaseCount() > 0) controller.DeletePhase(controller.Phase(1));
    expectPaths("signals without phases", [](IntersectionDrivepathClass&) { return P::_ippStop; });
    overridden.overridePriority = true;
    overridden.userPriority = P::_ippGiveway;
    expectPaths("a user's priority", [&](IntersectionDrivepathClass& p) {
        return &p == &overridden ? P::_ippGiveway : P::_ippStop;
    });
    overridden.overridePriority = false;
    x.SetTypeOfTrafficControl(IntersectionTrafficControlType::_itcNoSignals);
    expectPaths("signals taken away", approach);
}

TEST_F(DrivepathTest, TurnsAreClassedByDrivingSideAndWeightedByLane) {
    // The view's z runs south in plan, so eastbound onto road 2's forwards lanes (+z) is a right turn:
    // across the median on the left, away from it on the right.
    struct Case {
        std::string country;
        D plusZ, minusZ;
    };
    for (const Case& c : {Case{"_Japan", D::_acrossMedian, D::_awayFromMedian},
                          Case{"_Korea", D::_awayFromMedian, D::_acrossMedian}}) {
        SCOPED_TRACE(c.country);
        IntersectionClass& x = Crossing(c.country, 2);
        ASSERT_TRUE(x.MakeSucceeded());
        IntersectionDrivepathClass* plusZ1 = Path(x, 1, true, 2, true, 1);
        IntersectionDrivepathClass* minusZ1 = Path(x, 1, true, 2, false, 1);
        IntersectionDrivepathClass* plusZ2 = Path(x, 1, true, 2, true, 2);
        IntersectionDrivepathClass* minusZ2 = Path(x, 1, true, 2, false, 2);
        ASSERT_TRUE(plusZ1 && minusZ1 && plusZ2 && minusZ2);
        EXPECT_EQ(plusZ1->direction, c.plusZ);
        EXPECT_EQ(minusZ1->direction, c.minusZ);
        // Turns away from the median run from the kerb lane (1), across it from the median lane (2).
        EXPECT_EQ(plusZ1->weight, c.plusZ == D::_awayFromMedian ? 5 : 0);
        EXPECT_EQ(plusZ2->weight, c.plusZ == D::_acrossMedian ? 5 : 0);
        EXPECT_EQ(minusZ1->weight, c.minusZ == D::_awayFromMedian ? 5 : 0);
        EXPECT_EQ(minusZ2->weight, c.minusZ == D::_acrossMedian ? 5 : 0);
        // No U-turns.
        EXPECT_EQ(Path(x, 1, true, 1, false, 1)->weight, 0);
        // Boundaries are numbered along the road parts.
        EXPECT_EQ(x.intersectionRoads->Item(2)->Boundary(0).BoundaryNumber, 3);
        EXPECT_EQ(x.intersectionRoads->Item(2)->Boundary(1).BoundaryNumber, 4);
    }
}

TEST_F(DrivepathTest, FiftyTwoExitsAreLabelledAndMoreFaultKeepingTheTerminals) {
    struct Case {
        int lanes;
        bool builds;
    };
    for (const Case& c : {Case{13, true}, Case{14, false}}) {
        SCOPED_TRACE(c.lanes);
        IntersectionClass& x = Crossing("_Japan", c.lanes);
        const int terminals = 4 * c.lanes;
        EXPECT_EQ(x.intersectionEntrypoints->GetCount(), terminals);
        ASSERT_EQ(x.intersectionExitpoints->GetCount(), terminals);
        EXPECT_EQ(x.MakeSucceeded(), c.builds) << isect_test::LogText(x);
        if (c.builds) {
            EXPECT_EQ(x.intersectionExitpoints->Item(terminals)->label, 'z');
            EXPECT_EQ(x.DrivepathCount(), terminals * terminals);
        } else {
            EXPECT_EQ(x.DrivepathCount(), 0);
            EXPECT_NE(isect_test::LogText(x).find("Too many exits"), std::string::npos)
                << isect_test::LogText(x);
            x.LinkLanes();
            EXPECT_EQ(x.intersectionEntrypoints->Item(1)->ApproachCurve, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Give-ways on a priority crossing and on equal roads

TEST_F(DrivepathTest, PriorityCrossingGiveWayTable) {
    // Road 1 (east-west) is the main road; road 2's approaches give way.
    // Movements by approach: W eastbound (road 1 forwards, +x), E westbound (road 1 backwards),
    // S (road 2 forwards, +z; the view's z runs south in plan, so +z turns are right turns from W).
    struct Move {
        int road;
        bool forwards;
        int toRoad;
        bool toForwards;
    };
    const Move wStraight{1, true, 1, true}, eStraight{1, false, 1, false}, sStraight{2, true, 2, true};
    const Move wRight{1, true, 2, true}, wLeft{1, true, 2, false};
    const Move sRight{2, true, 1, false}, sLeft{2, true, 1, true};
    struct Row {
        std::string country;
        Move p, q;
        bool yields;
    };
    const std::vector<Row> table = {
        // The minor road gives way to every main-road path it crosses, whatever the side.
        {"_Japan", sStraight, wStraight, true},
        {"_Japan", sStraight, eStraight, true},
        {"_Korea", sStraight, wStraight, true},
        {"_Korea", sStraight, eStraight, true},
        // The main road never gives way to the minor road.
        {"_Japan", wStraight, sStraight, false},
        {"_Korea", eStraight, sStraight, false},
        // On the main road the turn across the oncoming lane gives way to the oncoming straight path.
        {"_Japan", wRight, eStraight, true},
        {"_Korea", wLeft, eStraight, true},
        // The turn that keeps to its own side crosses no main-road path.
        {"_Japan", wLeft, eStraight, false},
        {"_Korea", wRight, eStraight, false},
        // A minor-road turn gives way to the main-road path that it crosses or joins.
        {"_Japan", sRight, eStraight, true},
        {"_Japan", sLeft, wStraight, true},
        {"_Korea", sLeft, wStraight, true},
        {"_Korea", sRight, eStraight, true},
    };
    std::map<std::string, IntersectionClass*> built;
    for (const Row& r : table) {
        SCOPED_TRACE(r.country + " " + std::to_string(r.p.road) + std::to_string(r.p.forwards) + ">" +
                     std::to_string(r.p.toRoad) + std::to_string(r.p.toForwards) + " / " +
                     std::to_string(r.q.road) + std::to_string(r.q.forwards) + ">" +
                     std::to_string(r.q.toRoad) + std::to_string(r.q.toForwards));
        IntersectionClass& x = Crossing(r.country, 1);
        ASSERT_TRUE(x.MakeSucceeded());
        for (uint8_t side = 0; side <= 1; ++side)
            x.intersectionRoads->Item(2)->Boundary(side).Priority =
                IntersectionDrivePathPriorityType::_ippGiveway;
        x.BuildRelations();
        IntersectionDrivepathClass* p = Path(x, r.p.road, r.p.forwards, r.p.toRoad, r.p.toForwards);
        IntersectionDrivepathClass* q = Path(x, r.q.road, r.q.forwards, r.q.toRoad, r.q.toForwards);
        ASSERT_TRUE(p && q);
        ASSERT_GT(p->weight, 0);
        ASSERT_GT(q->weight, 0);
        EXPECT_EQ(GivesWayTo(*p, q), r.yields);
    }
}

TEST_F(DrivepathTest, EqualRoadsStraightPathsOneGivesWayAndTheSideSwapsWhich) {
    std::map<std::string, bool> sGivesWay;
    for (const std::string country : {"_Japan", "_Korea"}) {
        IntersectionClass& x = Crossing(country, 1);
        ASSERT_TRUE(x.MakeSucceeded());
        IntersectionDrivepathClass* s = Path(x, 2, true, 2, true);
        IntersectionDrivepathClass* w = Path(x, 1, true, 1, true);
        ASSERT_TRUE(s && w);
        EXPECT_NE(GivesWayTo(*s, w), GivesWayTo(*w, s)) << country;
        sGivesWay[country] = GivesWayTo(*s, w);
    }
    EXPECT_NE(sGivesWay["_Japan"], sGivesWay["_Korea"]);
}

TEST_F(DrivepathTest, StoppingPointsLieBeforeTheFirstSharedZone) {
    IntersectionClass& x = Crossing("_Japan", 1);
    ASSERT_TRUE(x.MakeSucceeded());
    for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
        IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(i);
        if (p.weight <= 0) continue;
        float first = p.Length();
        for (const auto& c : p.Conflicts)
            first = std::min(first, c.ThisStart);
        for (const auto& m : p.Merges)
            if (m.Other->Exitpoint == p.Exitpoint) first = std::min(first, m.ThisStart);
        EXPECT_FLOAT_EQ(p.StopPoint, std::max(first - 2.5f, 0.0f)) << i;
        EXPECT_FLOAT_EQ(p.userDefinedStoppingPoint, p.StopPoint);
    }
}

// ---------------------------------------------------------------------------
// Linking to the road lanes

TEST_F(DrivepathTest, LinkingHooksEntriesIntoTheApproachLanesAndBuildsLaneCurves) {
    // Paths of a wide intersection first meet more than 35 m in; those of a narrow one sooner.
    for (const int32_t extent : {50, 20}) {
        SCOPED_TRACE(extent);
        IntersectionClass& x = Crossing("_Japan", 1, extent);
        ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
        // After the make: terminals and paths, no lane curves, no links.
        for (int32_t i = 1; i <= x.DrivepathCount(); ++i)
            EXPECT_FALSE(x.intersectionDrivepaths->Item(i)->LaneCurve);
        x.LinkLanes();
        std::vector<IntersectionRoadLaneCurveClass*> curves;
        int moved = 0;
        for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e) {
            IntersectionEntrypointClass& entry = *x.intersectionEntrypoints->Item(e);
            SCOPED_TRACE(e);
            CarriagewayLaneInfoType lane;
            ASSERT_TRUE(entry.LaneRecord(lane));
            ASSERT_EQ(entry.ApproachCurve, lane.laneCurve);
            EXPECT_EQ(lane.laneCurve->GetPointData(entry.ApproachPointIndex).Pathfinder,
                      static_cast<IZvPathfinder*>(&entry));
            // Exactly one place of the lane carries this decision point.
            int carriers = 0;
            for (int32_t k = lane.laneCurve->FirstPointIndex(); k <= lane.laneCurve->LastPointIndex(); ++k)
                carriers += lane.laneCurve->GetPointData(k).Pathfinder == static_cast<IZvPathfinder*>(&entry);
            EXPECT_EQ(carriers, 1);
            const float entryDistance = lane.laneCurve->PointDistance(lane.curvePointIndex);
            const float decision = lane.laneCurve->PointDistance(entry.ApproachPointIndex);
            moved += decision < entryDistance;
            EXPECT_EQ(entry.TotalWeight(), 20);
            float minStop = 3.4e38f;
            for (int32_t i = 1; i <= entry.DrivepathCount(); ++i)
                if (entry.Drivepath(i)->weight > 0)
                    minStop = std::min(minStop, entry.Drivepath(i)->StoppingPoint());
            for (int32_t i = 1; i <= entry.DrivepathCount(); ++i) {
                IntersectionDrivepathClass& p = *entry.Drivepath(i);
                if (p.weight <= 0) {
                    EXPECT_FALSE(p.LaneCurve);
                    continue;
                }
                ASSERT_TRUE(p.LaneCurve);
                curves.push_back(p.LaneCurve.get());
                IntersectionRoadLaneCurveClass& c = *p.LaneCurve;
                // The decision point moves back from the entry point, toward 35 m before the nearest stop.
                EXPECT_FLOAT_EQ(c.DistanceOffset, entryDistance - decision);
                if (minStop >= 35) {
                    EXPECT_EQ(c.DistanceOffset, 0);
                    EXPECT_EQ(p.FirstOwnPoint, 1);
                } else {
                    EXPECT_GT(c.DistanceOffset, 0);
                    // At least 35 m before the nearest stop: the first lane point that far back.
                    EXPECT_GE(c.DistanceOffset, 35 - minStop - 1e-3);
                    EXPECT_LT(entryDistance - lane.laneCurve->PointDistance(entry.ApproachPointIndex + 1),
                              35 - minStop);
                    // The curve starts with the copied approach stretch, then the path's own points.
                    EXPECT_EQ(VectorDistance(c.GetPointData(1).Position,
                                             lane.laneCurve->GetPointData(entry.ApproachPointIndex).Position),
                              0);
                    EXPECT_GT(p.FirstOwnPoint, 1);
                }
                p.HasDrawpoints();
                EXPECT_LT(
                    VectorDistance(c.GetPointData(c.LastPointIndex()).Position, p.drawpoints.back().point),
                    1e-4);
                EXPECT_NEAR(c.Length(), c.DistanceOffset + p.Length(), 0.05);
                // The exit lane and the place on it where the path ends.
                CarriagewayLaneInfoType exitLane;
                ASSERT_TRUE(p.Exitpoint->LaneRecord(exitLane));
                EXPECT_EQ(p.ExitCurve, exitLane.laneCurve);
                PathDefinitionType first, second;
                p.GetSegment(1, first);
                p.GetSegment(2, second);
                EXPECT_EQ(first.Curve,
                          static_cast<IZvDrivableCurve*>(static_cast<IZvDrivableIntersectionCurve*>(&c)));
                EXPECT_FLOAT_EQ(first.EndDistance, c.Length());
                EXPECT_EQ(second.Curve, static_cast<IZvDrivableCurve*>(exitLane.laneCurve));
                EXPECT_FLOAT_EQ(second.StartDistance,
                                exitLane.laneCurve->PointDistance(exitLane.curvePointIndex));
            }
            // Inside the intersection: from the decision point to where the straight path rejoins the lane.
            IZvDrivableCurve* approach = entry.ApproachCurve;
            IntersectionDrivepathClass* straight = nullptr;
            for (int32_t i = 1; i <= entry.DrivepathCount(); ++i)
                if (entry.Drivepath(i)->direction == IntersectionDrivePathDirectionType::_straightThru)
                    straight = entry.Drivepath(i);
            ASSERT_TRUE(straight);
            EXPECT_FALSE(entry.CoversDistance(approach, decision - 0.5f));
            EXPECT_TRUE(entry.CoversDistance(approach, decision + 0.5f));
            EXPECT_TRUE(entry.CoversDistance(approach, straight->ExitDistance - 0.5f));
            EXPECT_FALSE(entry.CoversDistance(approach, straight->ExitDistance + 0.5f));
        }
        EXPECT_EQ(moved, extent == 50 ? 0 : 4);
        // Linking again refills the same lane curves and leaves the decision points where they were.
        std::vector<int32_t> decisions;
        for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e)
            decisions.push_back(x.intersectionEntrypoints->Item(e)->ApproachPointIndex);
        x.LinkLanes();
        std::vector<IntersectionRoadLaneCurveClass*> again;
        for (int32_t i = 1; i <= x.DrivepathCount(); ++i)
            if (x.intersectionDrivepaths->Item(i)->LaneCurve)
                again.push_back(x.intersectionDrivepaths->Item(i)->LaneCurve.get());
        EXPECT_EQ(again, curves);
        for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e)
            EXPECT_EQ(x.intersectionEntrypoints->Item(e)->ApproachPointIndex, decisions[size_t(e - 1)]);

        x.UnlinkLanes();
        for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e) {
            IntersectionEntrypointClass& entry = *x.intersectionEntrypoints->Item(e);
            EXPECT_EQ(entry.ApproachCurve, nullptr);
            CarriagewayLaneInfoType lane;
            ASSERT_TRUE(entry.LaneRecord(lane));
            for (int32_t k = lane.laneCurve->FirstPointIndex(); k <= lane.laneCurve->LastPointIndex(); ++k)
                EXPECT_NE(lane.laneCurve->GetPointData(k).Pathfinder, static_cast<IZvPathfinder*>(&entry));
        }
        for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
            EXPECT_FALSE(x.intersectionDrivepaths->Item(i)->LaneCurve);
            EXPECT_EQ(x.intersectionDrivepaths->Item(i)->FirstOwnPoint, 0);
        }
    }
}

TEST_F(DrivepathTest, AnIgnoredIntersectionIsNeverLinked) {
    IntersectionClass& x = Crossing("_Japan", 1);
    ASSERT_TRUE(x.MakeSucceeded());
    x.SetIgnored(true);
    x.LinkLanes();
    for (int32_t e = 1; e <= x.intersectionEntrypoints->GetCount(); ++e)
        EXPECT_EQ(x.intersectionEntrypoints->Item(e)->ApproachCurve, nullptr);
    for (int32_t i = 1; i <= x.DrivepathCount(); ++i)
        EXPECT_FALSE(x.intersectionDrivepaths->Item(i)->LaneCurve);
}

TEST_F(DrivepathTest, NoPathKeepsARelationWithAPathWithoutTraffic) {
    IntersectionClass& x = Crossing("_Japan", 1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    // Straight on from the west crosses every other path's way at some point.
    IntersectionDrivepathClass* idle = Path(x, 1, true, 1, true);
    ASSERT_TRUE(idle);
    bool related = false;
    for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
        const IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(i);
        related |= GivesWayTo(p, idle);
        for (int32_t k = 1; k <= p.ConflictCount(); ++k)
            related |= p.Conflict(k).Other == idle;
    }
    ASSERT_TRUE(related) << "the path takes part before it loses its traffic";
    idle->weight = 0;
    x.BuildRelations();
    // Its own records stay as they were; the others are rebuilt without it.
    for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
        const IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(i);
        SCOPED_TRACE(i);
        EXPECT_FALSE(GivesWayTo(p, idle));
        for (int32_t k = 1; k <= p.ConflictCount(); ++k)
            EXPECT_NE(p.Conflict(k).Other, idle);
        for (int32_t k = 1; k <= p.MergeCount(); ++k)
            EXPECT_NE(p.Merge(k).Other, idle);
    }
}

TEST_F(DrivepathTest, EveryLinkedPathIsDrapedOnTheSurface) {
    IntersectionClass& x = Crossing("_Japan", 1);
    ASSERT_TRUE(x.MakeSucceeded()) << isect_test::LogText(x);
    x.LinkLanes();
    // A level surface 7 m up over the whole intersection.
    auto at = [](double dx, double dz) {
        return ZvPointType{float(isect_test::kEast + dx), 7, float(isect_test::kNorth + dz), 1};
    };
    TTrianglesArray triangles(1);
    triangles.push_back(TSurfaceTriangle{{at(-80, -80), at(80, -80), at(-80, 80)}});
    triangles.push_back(TSurfaceTriangle{{at(80, -80), at(80, 80), at(-80, 80)}});
    x.DrapeLaneCurves(triangles);
    int draped = 0;
    for (int32_t i = 1; i <= x.DrivepathCount(); ++i) {
        const IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(i);
        if (!p.LaneCurve) continue;
        SCOPED_TRACE(i);
        EXPECT_NEAR(p.LaneCurve->GetPointData(p.LaneCurve->LastPointIndex()).Position.y, 7, 1e-4);
        ++draped;
    }
    EXPECT_GT(draped, 1);
    EXPECT_TRUE(x.intersectionDrivepaths->Item(x.DrivepathCount())->LaneCurve)
        << "the last path is linked too";
}

} // namespace
