/*
 * Builds paths from a few points and checks what they answer: position, direction, nearest
 * distance, crossings, footprint tests, and the state after editing, cloning or reading scene
 * text. Far(x, z) lies at kEast + x and kNorth + z, well away from the origin, so rounding at
 * large coordinates is part of each check. The path's arrays keep slot 0 unused, which is why
 * expected sizes are one more than the number of items. Elevations and crossings need
 * EnsureVerticalCurve first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AlignmentFixtures.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"

using namespace alignment_test;

TEST(Path, TwoPointsAreOneStraight) {
    auto path = MakePath(Points({Far(0, 0), Far(100, 0)}));
    EXPECT_DOUBLE_EQ(path->Length, 100);
    // Distances before 0 and beyond Length are not clamped: the end straights run on, so -10 gives
    // x = -10 and 120 gives x = 120.
    const std::pair<double, double> cases[] = {{50, 50}, {-10, -10}, {120, 120}, {0, 0}, {100, 100}};
    for (auto [d, x] : cases) {
        TPoint2D p = path->PlanPointAtDistance(d);
        EXPECT_NEAR(p.x, kEast + x, 1e-9) << d;
        EXPECT_NEAR(p.y, kNorth, 1e-9) << d;
        EXPECT_EQ(path->CurvatureAt(d), 0);
    }
    const auto& dp = path->drawpoints;
    // One unused slot and the two ends; a straight needs no draw points between them.
    ASSERT_EQ(dp.size(), 3u);
    EXPECT_EQ(dp[1].distance, 0);
    EXPECT_EQ(dp[2].distance, 100);
    for (size_t i : {size_t(1), size_t(2)}) {
        EXPECT_EQ(dp[i].kind, 0);
        EXPECT_EQ(dp[i].turningPoint, 1);
    }
    ZvPointType dir = path->GetDirectionAt(30);
    EXPECT_FLOAT_EQ(dir.x, 1);
    EXPECT_FLOAT_EQ(dir.z, 0);
    EXPECT_EQ(dir.w, 1);
    EXPECT_EQ(path->TurningPoints(1)->DistanceOfPoint(), 0);
    // The end points have no curve and claim no distance, not even one 10 m away, which an inner
    // point would accept.
    EXPECT_FALSE(path->TurningPoints(1)->ContainsDistance(10));
    EXPECT_FALSE(path->TurningPoints(2)->ContainsDistance(90));
}

TEST(Path, DirectionNearACurveStart) {
    auto path = MakePath(Points({Far(0, 0), Far(1000, 0), Far(1000, 1000)}));
    TurningPointClass* p = path->TurningPoints(2);
    ZvPointType onStraight = path->GetDirectionAt(p->startDistance - 50);
    EXPECT_FLOAT_EQ(onStraight.x, 1);
    EXPECT_FLOAT_EQ(onStraight.z, 0);
    // One probe on the straight, the other on the curve: the chord turns a little.
    ZvPointType atStart = path->GetDirectionAt(p->startDistance + 1);
    EXPECT_GT(atStart.z, 0);
    // The curvature grows from zero at the start of the curve, so one metre in the direction has
    // hardly turned, yet z must already be above 0.
    EXPECT_LT(atStart.z, 1e-3);
    EXPECT_NEAR(std::hypot(atStart.x, atStart.z), 1, 1e-6);
    ZvPointType after = path->GetDirectionAt(p->endDistance + 100);
    EXPECT_FLOAT_EQ(after.x, 0);
    EXPECT_FLOAT_EQ(after.z, 1);
}

TEST(Path, InnerPointHoldsItsCurveAndTenMetresEitherSide) {
    auto path = MakePath(Points({Far(0, 0), Far(1000, 0), Far(1000, 1000)}));
    TurningPointClass* p = path->TurningPoints(2);
    // The margin of 10 m counts as inside, and a hundredth more is outside. The same holds at both
    // ends of the curve.
    const std::pair<double, bool> cases[] = {{p->startDistance - 10.01, false},
                                             {p->startDistance - 10, true},
                                             {p->startDistance + 1, true},
                                             {p->endDistance + 10, true},
                                             {p->endDistance + 10.01, false}};
    for (auto [d, inside] : cases)
        EXPECT_EQ(p->ContainsDistance(d), inside) << d - p->startDistance;
}

TEST(Path, DirectionNeedsTwoPoints) {
    auto path = MakePath(Points({Far(0, 0)}));
    // A direction is a chord between two places on the path, and a single point offers none; the
    // error takes the place of a zero vector.
    EXPECT_THROW(path->GetDirectionAt(5), ERangeError);
}

TEST(Path, NearestDistanceOfADrawPoint) {
    auto path = MakePath(Points({Far(0, 0), Far(800, 0), Far(1200, 600), Far(2000, 600)}));
    for (size_t i : {size_t(1), size_t(5), size_t(17), path->drawpoints.size() - 1}) {
        const CurvePointType& dp = path->drawpoints[i];
        // A round trip: the position stored with a draw point must lead back to the distance
        // stored with it.
        EXPECT_NEAR(path->NearestDistance(dp.position), dp.distance, 1e-6) << i;
    }
    // A point on the first straight gives its own distance from the start, whether or not a draw
    // point lies there.
    EXPECT_NEAR(path->NearestDistance(Far(300, 0)), 300, 1e-6);
}

TEST(Path, VertexEditing) {
    auto path = MakePath(Points({Far(0, 0), Far(600, 0), Far(600, 600)}));
    ZvPointType v = path->GetVertex(2);
    EXPECT_FLOAT_EQ(v.x, float(kEast + 600));
    EXPECT_EQ(v.y, 0) << "no terrain yet";
    EXPECT_EQ(v.w, 1);
    // An index without a vertex gives zeros with w = 1 and no error, unlike VertexDistance, which
    // asserts on 4.
    ZvPointType none = path->GetVertex(9);
    EXPECT_EQ(none.x, 0);
    EXPECT_EQ(none.w, 1);
    // Index 0 stands for the whole length, while vertex 1, the start, is at 0.
    EXPECT_DOUBLE_EQ(path->VertexDistance(0), path->Length);
    EXPECT_DOUBLE_EQ(path->VertexDistance(1), 0);
    EXPECT_THROW(path->VertexDistance(4), EAssertionFailed);
    path->SetVertexLocked(3, true);
    EXPECT_TRUE(path->GetVertexLocked(3));
    TurningPointClass* p = path->TurningPoints(2);
    // Cleared first, so that a mark found afterwards could only come from SetVertex.
    p->recomputeMark = false;
    path->SetVertex(2, ZvPointType{float(kEast + 610), 0, float(kNorth + 5), 1});
    // ZvPointType holds floats, which round coordinates this large; the position is exact only to
    // about a centimetre.
    EXPECT_NEAR(p->position.x, kEast + 610, 0.01);
    EXPECT_FALSE(p->recomputeMark) << "clothoid points are not marked";
}

TEST(Path, RemovingTurningPoints) {
    auto path = MakePath(Points({Far(0, 0), Far(500, 0), Far(500, 500), Far(1000, 500)}));
    TurningPointClass* second = path->TurningPoints(2);
    TurningPointClass* third = path->TurningPoints(3);
    path->RemoveTurningPoint(second);
    ASSERT_EQ(path->TurningPointCount(), 3);
    // Removal has to close the chain in both directions and renumber what follows: the old third
    // point becomes number 2.
    EXPECT_EQ(path->TurningPoints(1)->next, third);
    EXPECT_EQ(third->previous, path->TurningPoints(1));
    EXPECT_EQ(third->p_number, 2);
    path->DeleteVertex(1);
    EXPECT_EQ(path->TurningPoints(1), third);
    // With the first point gone, the new first must not keep a link to it; the same goes for next
    // when the last one is removed below.
    EXPECT_EQ(third->previous, nullptr);
    path->RemoveTurningPoint(path->TurningPoints(2));
    EXPECT_EQ(third->next, nullptr);
    path->RemoveTurningPoint(third);
    EXPECT_EQ(path->TurningPointCount(), 0);
    path->RemoveTurningPoint(nullptr); // not found: nothing happens
    EXPECT_EQ(path->TurningPointCount(), 0);
}

TEST(Path, FigureOfEightCrossesItselfOnce) {
    // The first leg runs along one diagonal of the square and the last along the other, so they
    // meet in its middle, at (2000, 2000).
    auto path = MakePath(Points({Far(0, 0), Far(4000, 4000), Far(4000, 0), Far(0, 4000)}));
    ASSERT_FALSE(path->TurningPoints(2)->failed);
    ASSERT_FALSE(path->TurningPoints(3)->failed);
    path->EnsureVerticalCurve();
    path->FindSelfCrossings();
    EXPECT_TRUE(path->selfCrossing);
    // One crossing after the unused slot. The two legs can be paired in either order, but the
    // crossing is recorded once.
    ASSERT_EQ(path->crossings.size(), 2u);
    const PathCrossingType& c = path->crossings[1];
    EXPECT_NEAR(c.point.x, kEast + 2000, 1e-4);
    EXPECT_NEAR(c.point.y, kNorth + 2000, 1e-4);
    EXPECT_EQ(c.thisPath, path.get());
    EXPECT_EQ(c.otherPath, path.get());
    // The crossing has two distances on the same path, one for each leg, and both must lead to the
    // same place.
    TPoint2D a = path->PlanPointAtDistance(c.thisDistance), b = path->PlanPointAtDistance(c.otherDistance);
    EXPECT_LT(Dist(a, c.point), 1e-4);
    EXPECT_LT(Dist(b, c.point), 1e-4);
    // The default profile is 50 m above terrain, and the terrain here is at 0.
    EXPECT_DOUBLE_EQ(c.thisElevation, 50);
}

TEST(Path, RoadCrossingsWithOtherPaths) {
    auto a = MakePath(Points({Far(0, 0), Far(1000, 0)}));
    auto b = MakePath(Points({Far(400, -300), Far(400, 300)}));
    auto noProfile = MakePath(Points({Far(600, -300), Far(600, 300)}));
    a->EnsureVerticalCurve();
    b->EnsureVerticalCurve();
    // The list holds the path itself and one without a vertical curve. Neither yields a crossing,
    // though the latter does cut a in plan at 600.
    a->FindRoadCrossings({a.get(), b.get(), noProfile.get()});
    ASSERT_EQ(a->crossings.size(), 2u);
    EXPECT_NEAR(a->crossings[1].thisDistance, 400, 1e-9);
    // Path b starts at z = -300, so it reaches z = 0 after 300 m, while a has gone 400 m.
    EXPECT_NEAR(a->crossings[1].otherDistance, 300, 1e-9);
    EXPECT_EQ(a->crossings[1].otherPath, b.get());
}

TEST(Path, RepeatedCrossingsAreDropped) {
    FlightPathClass p(nullptr), q(nullptr);
    // Starts with one element for the unused slot 0.
    PathCrossingArray crossings(1);
    crossings.push_back({{}, &p, 10, 0, &q, 20, 0});
    // The same meeting seen from the other path: the paths are swapped and both distances differ
    // by 0.5 m, so it counts as a repeat.
    crossings.push_back({{}, &q, 20.5, 0, &p, 10.5, 0});
    DropRepeatedCrossing(crossings);
    EXPECT_EQ(crossings.size(), 2u);
    crossings.push_back({{}, &q, 21, 0, &p, 10, 0}); // 1 m apart is not the same
    DropRepeatedCrossing(crossings);
    EXPECT_EQ(crossings.size(), 3u);
}

TEST(Path, FootprintBatchesOfAHundred) {
    FlightPathClass path(nullptr);
    std::vector<TPoint2D> corners;
    for (int i = 0; i < 251; ++i)
        corners.push_back(Far(i, i % 7));
    // The triangles keep pointers into corners, so the vector is filled completely first; a later
    // push_back could move its elements.
    for (int i = 0; i < 250; ++i)
        path.footprint.push_back({{&corners[size_t(i)], &corners[size_t(i + 1)], &corners[0]}});
    path.BuildFootprintBatches();
    ASSERT_EQ(path.footprintBatches.size(), 4u);
    EXPECT_EQ(path.footprintBatches[1].count, 100);
    EXPECT_EQ(path.footprintBatches[2].count, 100);
    EXPECT_EQ(path.footprintBatches[3].count, 50);
    const FootprintBatchType& last = path.footprintBatches[3];
    // The last batch holds triangles 200 to 249. Each also uses corner 0, which stretches the box
    // from 0 to 250 and puts its centre at 125.
    EXPECT_NEAR(last.centreX, kEast + 125, 1e-9); // x from 0 (corner 0) to 250
    // The square of the box's whole diagonal: 250 in x and 6 in z give 62500 + 36 = 62536.
    EXPECT_NEAR(last.squaredRadius, 250.0 * 250 + 6 * 6, 1e-6);
    FootprintBatchType empty;
    // Without a triangle there are no bounds to take, so an empty batch is refused.
    EXPECT_THROW(ComputeBatchBounds(empty), EAssertionFailed);
}

// The batches' boxes only rule out triangles: the answer is that of testing every triangle, for points
// on corners and edges, just inside or outside the edge tolerance, and for a footprint of one point.
TEST(Path, FootprintHoldsAnswersAsEveryTriangleDoes) {
    FlightPathClass path(nullptr);
    std::vector<TPoint2D> corners;
    for (int i = 0; i < 251; ++i)
        corners.push_back(Far(i, (i % 7) * 0.5));
    // Neighbouring triangles share two corners and form a strip: 251 corners give 249 triangles,
    // in three batches.
    for (int i = 0; i + 2 < 251; ++i)
        path.footprint.push_back({{&corners[size_t(i)], &corners[size_t(i + 1)], &corners[size_t(i + 2)]}});
    path.BuildFootprintBatches();
    // The reference answer: it asks the triangles one by one and does not use the batches.
    auto everyTriangle = [&](const TPoint2D& p) {
        for (const PathFootprintTriangle& t : path.footprint)
            if (PointInTriangleRecord(p, t)) return true;
        return false;
    };
    std::vector<TPoint2D> points;
    // Around each corner the offsets fall inside, on and outside the tolerance of 1e-6, where a
    // box that is slightly too tight would lose points.
    for (const TPoint2D& c : corners)
        for (double dx : {-2e-6, -1e-6, -0.5e-6, 0.0, 0.5e-6, 1e-6, 2e-6})
            for (double dz : {-2e-6, -1e-6, -0.5e-6, 0.0, 0.5e-6, 1e-6, 2e-6})
                points.push_back(TPoint2D{c.x + dx, c.y + dz});
    // The grid reaches 1 to 2 units beyond the strip, which spans 0 to 250 in x and 0 to 3 in z.
    for (double x = -2; x <= 252; x += 0.25)
        for (double z = -1; z <= 4; z += 0.125)
            points.push_back(Far(x, z));
    int held = 0;
    for (const TPoint2D& p : points) {
        ASSERT_EQ(path.FootprintHolds(p), everyTriangle(p)) << p.x << ", " << p.y;
        held += everyTriangle(p);
    }
    // Both answers must occur more than a thousand times; otherwise a function that returned a
    // constant could pass.
    EXPECT_GT(held, 1000);
    EXPECT_LT(held, int(points.size()) - 1000);
    // Comparisons with NaN are false, so a box test may go either way depending on how it is
    // written; it still has to agree with the triangles.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(path.FootprintHolds(TPoint2D{nan, 0}), everyTriangle(TPoint2D{nan, 0}));

    FlightPathClass dot(nullptr);
    TPoint2D one = Far(5, 5);
    // All three corners are one point, so the triangle has no area and only the tolerance decides:
    // 0.5e-6 away is held, 2e-6 is not.
    dot.footprint.push_back({{&one, &one, &one}});
    dot.BuildFootprintBatches();
    EXPECT_TRUE(dot.FootprintHolds(one));
    EXPECT_TRUE(dot.FootprintHolds(TPoint2D{one.x + 0.5e-6, one.y}));
    EXPECT_FALSE(dot.FootprintHolds(TPoint2D{one.x + 2e-6, one.y}));
    // A path with no footprint holds no point, and asking needs no batches built beforehand.
    EXPECT_FALSE(FlightPathClass(nullptr).FootprintHolds(one));
}

namespace {

// Writes scene text for a path with a right-angled corner at its second point. The extra lines
// come after the three points and before the end line, so they are read as keys of the path
// itself.
std::string PathScene(const std::string& className, const std::string& extra) {
    std::string s = "project = " + className + "\n name = \"Over the hills\"\n turningPoint.size = 3\n";
    const double xs[] = {0, 700, 700}, zs[] = {0, 0, 700};
    for (int i = 1; i <= 3; ++i)
        s += " turningPoint[" + std::to_string(i) +
             "] = TurningPointTCTClass\n  p_number = " + std::to_string(i) +
             "\n  p_point[1] = " + std::to_string(kEast + xs[i - 1]) +
             "\n  p_point[2] = " + std::to_string(kNorth + zs[i - 1]) +
             "\n  p_R0 = 150\n  p_Lr = 40\n end TurningPointTCTClass\n";
    return s + extra + "end " + className + "\n";
}

} // namespace

TEST(Path, SceneFileWithTheOldClassName) {
    auto top = ReadSceneText(PathScene("PathClass", " number = 4\n"));
    // The text says PathClass, yet the reader must create a FlightPathClass; a plain PathClass
    // would make this cast null.
    auto* path = ZvAs<FlightPathClass>(top.get());
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->FriendlyName, "Over the hills");
    ASSERT_EQ(path->TurningPointCount(), 3);
    // The file has no links between points; they are made from the order of the array.
    EXPECT_EQ(path->TurningPoints(2)->previous, path->TurningPoints(1));
    EXPECT_EQ(path->TurningPoints(3)->next, nullptr);
    EXPECT_EQ(path->TurningPoints(2)->p_R0, 150);
    // The clone's length and draw points are compared below, so the original needs an alignment
    // first.
    path->RecalculateAlignment();
    EXPECT_FALSE(path->TurningPoints(2)->failed);
    auto copy = path->Clone(nullptr, false, nullptr);
    auto* clone = ZvAs<FlightPathClass>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->FriendlyName, path->FriendlyName);
    EXPECT_DOUBLE_EQ(clone->Length, path->Length);
    // A clone still owned by the original would tie the two lifetimes together.
    EXPECT_EQ(clone->TurningPoints(2)->Owner(), clone);
    // The clone's points link to each other, from the first to the last, never into the original.
    EXPECT_EQ(clone->TurningPoints(1)->previous, nullptr);
    EXPECT_EQ(clone->TurningPoints(1)->next, clone->TurningPoints(2));
    EXPECT_EQ(clone->TurningPoints(3)->previous, clone->TurningPoints(2));
    EXPECT_EQ(clone->drawpoints.size(), path->drawpoints.size());
}

TEST(Path, ThingsAndTheirMillimetreFiles) {
    const std::string things =
        " thing.size = 2\n thing.what = 3\n thing.position[1] = 12500\n"
        " thing.length[2] = 250\n thing.mergeRight[2] = 1\n thing.rampLeftAngle[1] = 5\n"
        " thing.bendDistance[1] = 7.5\n";
    // The index goes in brackets after the key.
    std::string fixed = things;
    // 14 is the length of "thing.what = 3", so just that key and value are replaced.
    fixed.replace(fixed.find("thing.what = 3"), 14, "thing.what[1] = 3");
    auto old = ReadSceneText(PathScene("FlightPathClass", fixed), "0.00.06");
    auto* p = ZvAs<FlightPathClass>(old.get());
    ASSERT_EQ(p->things.size(), 3u);
    EXPECT_EQ(p->things[1].what, 3);
    // Text marked 0.00.06 holds millimetres: 12500 becomes 12.5 and 250 becomes 0.25. bendDistance
    // is not scaled and stays 7.5. From 0.00.07 on, 12500 is taken as it stands.
    EXPECT_DOUBLE_EQ(p->things[1].position, 12.5);
    EXPECT_DOUBLE_EQ(p->things[2].length, 0.25);
    EXPECT_TRUE(p->things[2].mergeRight);
    EXPECT_DOUBLE_EQ(p->things[1].bendDistance, 7.5);
    auto now = ReadSceneText(PathScene("FlightPathClass", fixed), "0.00.07");
    EXPECT_DOUBLE_EQ(ZvAs<FlightPathClass>(now.get())->things[1].position, 12500);
}

TEST(Path, SceneFileErrors) {
    // In the second case the size becomes 2 while three points follow, so the third has no slot.
    // The thing cases do the same with no size or one too small, and the sizes -1 and two thousand
    // million must be refused before memory is claimed for them.
    const std::pair<const char*, std::string> cases[] = {
        {"no turning points at end", "project = FlightPathClass\nend FlightPathClass\n"},
        {"turning point beyond the size",
         PathScene("FlightPathClass", "")
             .replace(PathScene("FlightPathClass", "").find("size = 3"), 8, "size = 2")},
        {"thing beyond the size", PathScene("FlightPathClass", " thing.size = 1\n thing.what[2] = 1\n")},
        {"thing before any size", PathScene("FlightPathClass", " thing.what[1] = 1\n")},
        {"negative size", PathScene("FlightPathClass", " thing.size = -1\n")},
        {"huge size", PathScene("FlightPathClass", " turningPoint.size = 2000000000\n")},
        {"p_point without index", "project = TurningPointCClass\n p_point = 1\nend TurningPointCClass\n"},
        {"p_point index 3", "project = TurningPointCClass\n p_point[3] = 1\nend TurningPointCClass\n"},
    };
    for (const auto& [what, text] : cases)
        EXPECT_THROW(ReadSceneText(text), ERangeError) << what;
    // The index is not at fault here but the class: a turning point stands where a vertical curve
    // belongs, hence the other exception.
    EXPECT_THROW(ReadSceneText(PathScene("FlightPathClass", " verticalCurve = TurningPointCClass\n"
                                                            " end TurningPointCClass\n")),
                 EInvalidCast);
}

TEST(FlightPath, KindAndMarkerDistances) {
    FlightPathClass f(nullptr);
    EXPECT_EQ(f.CurveKind(), 2);
    EXPECT_EQ(CurveKindName(&FlightPathClass::Class), "Flightpath");
    f.Length = 120;
    // Markers stand every 50 m and strictly before the end: 120 m has one at 100, but a length of
    // exactly 100 stops at 50.
    EXPECT_EQ(f.MarkerDistances(), (std::vector<double>{0, 50, 100}));
    f.Length = 100;
    EXPECT_EQ(f.MarkerDistances(), (std::vector<double>{0, 50}));
    FlightPathListClass list(true);
    list.Add(new FlightPathClass(nullptr));
    // The list counts from 1, so the first item added is Items(1).
    EXPECT_NE(list.Items(1), nullptr);
}

TEST(FlightPath, DefaultProfileFiftyMetresAboveTheTerrain) {
    auto path = MakePath(Points({Far(0, 0), Far(900, 0), Far(900, 900)}));
    path->EnsureVerticalCurve();
    ASSERT_NE(path->verticalCurve, nullptr);
    EXPECT_EQ(path->verticalCurve->Owner(), path.get());
    ZvPointType p = path->PointAtDistance(path->Length / 2);
    EXPECT_FLOAT_EQ(p.y, 50);
    EXPECT_EQ(p.w, 1);
    VerticalCurveClass* first = path->verticalCurve.get();
    path->EnsureVerticalCurve();
    // A second call must keep the existing curve; a new one would discard a profile already edited
    // and leave pointers to the old one dangling.
    EXPECT_EQ(path->verticalCurve.get(), first);
}

TEST(Path, DeclaredPlacesLeftEmptyAreReportedNotFollowed) {
    // The dump-file marker ends the path before its end line links the points.
    auto top =
        ReadSceneText("project = FlightPathClass\n turningPoint.size = 2\n"
                      " turningPoint[1] = TurningPointCClass\n end TurningPointCClass\n EndOfDumpFile = 0\n");
    auto* path = ZvAs<FlightPathClass>(top.get());
    ASSERT_NE(path, nullptr);
    // Two places are declared and one is filled, so slot 2 is empty. Both calls must notice this
    // and assert instead of following a null pointer.
    EXPECT_THROW(path->RecalculateAlignment(), EAssertionFailed);
    EXPECT_THROW(path->PlanPointAtDistance(5), EAssertionFailed);
}

// A road's model walk asks its plan positions along a walk: each is the path's own, bit for bit, on
// the straights, the curves and past either end, and when the walk goes back.
TEST(Path, WalkGivesThePathsOwnPlanPositions) {
    // A single straight, and a path whose three inner points add curves between the straights.
    const std::vector<std::vector<TPoint2D>> shapes = {
        {Far(0, 0), Far(100, 0)},
        {Far(0, 0), Far(400, 0), Far(400, 400), Far(800, 300), Far(1200, 600)},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.size());
        auto path = MakePath(Points(shape));
        // One walk object serves all calls for a shape, so each answer may depend on what the call
        // before left in it. The plain overload takes no walk and gives the reference.
        PathPlanWalk walk;
        std::vector<double> at;
        // Steps of 0.1 from just before the start to 5 m past the end cross each boundary between
        // straight and curve going forward; the jumps added below also go back.
        for (double d = -1; d <= path->Length + 5; d += 0.1)
            at.push_back(d);
        // Back to the start and on again, back a step, and a distance that is no number.
        for (const double d : {path->Length / 2, 3.0, 2.9, path->Length + 50, 10.0})
            at.push_back(d);
        for (const double d : at) {
            const TPoint2D a = path->PlanPointAtDistance(d, walk), b = path->PlanPointAtDistance(d);
            // Bit for bit, with no tolerance: a walk may save searching but not alter the
            // arithmetic.
            ASSERT_EQ(a.x, b.x) << d;
            ASSERT_EQ(a.y, b.y) << d;
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const TPoint2D a = path->PlanPointAtDistance(nan, walk), b = path->PlanPointAtDistance(nan);
        // NaN is unequal even to itself, so the comparison is whether both results are NaN.
        EXPECT_EQ(std::isnan(a.x), std::isnan(b.x));
        // After the NaN the same walk must answer correctly again, so a bad distance may not spoil
        // the place it remembers.
        const TPoint2D c = path->PlanPointAtDistance(20, walk), e = path->PlanPointAtDistance(20);
        EXPECT_EQ(c.x, e.x);
        EXPECT_EQ(c.y, e.y);
    }
}
