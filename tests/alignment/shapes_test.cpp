/*
 * Checks the transition and arc shapes a turning point can take, placed at the middle of a
 * three-point path. General properties come first: continuity, end headings and the integral of
 * curvature, run over a table of shapes. Tabulated curves and closed formulas then pin down the
 * numbers, and the remaining tests cover draw points, curvature queries, input that cannot be
 * solved and the shrinking steps. Helpers build the path in the same frame each time, so expected
 * coordinates can be written as offsets from the first point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "AlignmentFixtures.h"

using namespace alignment_test;

namespace {

// Three points: a straight along +x, a turn by `deflection` (left for positive), a long straight.
std::vector<PointSpec> Turn(double deflection, const PointSpec& curve, double leg = 3000) {
    // The position inside the given curve is ignored: it is replaced by the corner at (leg, 0).
    PointSpec a{Far(0, 0)}, c{};
    PointSpec b = curve;
    b.position = Far(leg, 0);
    // The last straight is as long as the first. A deflection of 1 rad with a leg of 3000 puts the
    // last point at about (4621, 2524).
    c.position = Far(leg + leg * std::cos(deflection), leg * std::sin(deflection));
    return {a, b, c};
}

// The function pointer selects the turning point class of the path, so one table can drive
// different shapes through the same checks.
struct ShapeCase {
    const char* name;
    std::unique_ptr<FlightPathClass> (*make)(const std::vector<PointSpec>&);
    double deflection;
    PointSpec curve;
};

std::vector<ShapeCase> Cases() {
    // The numbers after the empty position are R0, R1, R4 and Lr, then the fitting with its entry
    // and exit parameters. Fitting 1 takes the entry parameter as given (120 here) and fitting 2
    // the exit parameter (110). For TCT a zero R1 or R4 means that end meets a straight, with
    // curvature zero.
    return {
        {"TCT symmetric", &MakePath<TurningPointTCTClass>, 1.0, {{}, 200, 0, 0, 50}},
        {"TCT right turn", &MakePath<TurningPointTCTClass>, -0.7, {{}, 350, 0, 0, 80}},
        {"TCT entry given", &MakePath<TurningPointTCTClass>, 1.0, {{}, 200, 0, 0, 50, 1, 120}},
        {"TCT exit given", &MakePath<TurningPointTCTClass>, 1.2, {{}, 200, 0, 0, 50, 2, 0, 110}},
        {"TCT between radii", &MakePath<TurningPointTCTClass>, 0.9, {{}, 200, 600, 400, 30}},
        {"TC", &MakePath<TurningPointTCClass>, 0.8, {{}, 250, 0, 0, 60}},
        {"C", &MakePath<TurningPointCClass>, 1.3, {{}, 300}},
        {"CT", &MakePath<TurningPointCTClass>, -0.9, {{}, 220, 0, 0, 40}},
        {"T tightening", &MakePath<TurningPointTClass>, 0.6, {{}, 0, 1000, 200, 0}},
        {"T opening", &MakePath<TurningPointTClass>, -0.6, {{}, 0, 200, 1000, 0}},
        {"T egg, tau about 10", &MakePath<TurningPointTClass>, 1.0, {{}, 0, 210, 200, 0}},
        {"TC egg, tau about 50", &MakePath<TurningPointTCClass>, 1.0, {{}, 200, 202, 0, 0}},
        {"CT egg, tau about 1000", &MakePath<TurningPointCTClass>, -1.0, {{}, 200, 0, 200.1, 0}},
    };
}

// One line of the table: a design, the results for the whole curve, and one point at distance s
// along it. The design and the whole-curve results are taken from the first row of a case, so rows
// under one name have to agree on them.
struct EggRow {
    std::string shape;
    double R0, R1, R4, Lr, deflection, T1, T2, length, s, x, z;
};

// Whole egg-shaped curves from an independent model: tests/alignment/golden/egg_transitions.csv.
std::map<std::string, std::vector<EggRow>> ReadEggs() {
    // A file that cannot be opened leaves the map empty; the test using it asserts that it is not,
    // so a wrong path does not pass unnoticed.
    std::ifstream in(std::string(KAVRO_TEST_DATA) + "/../alignment/golden/egg_transitions.csv");
    std::map<std::string, std::vector<EggRow>> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string name, field;
        std::getline(fields, name, ',');
        EggRow r;
        std::getline(fields, r.shape, ',');
        // This order has to match the columns after the shape. Text that is not a number makes
        // stod throw, which fails the test.
        for (double* v :
             {&r.R0, &r.R1, &r.R4, &r.Lr, &r.deflection, &r.T1, &r.T2, &r.length, &r.s, &r.x, &r.z}) {
            std::getline(fields, field, ',');
            *v = std::stod(field);
        }
        // Rows are grouped by name and keep the order they have in the file.
        cases[name].push_back(r);
    }
    return cases;
}

// Unit vector of the chord between two distances, in the direction of travel when from is less
// than to. The two points must differ, or the division is by zero.
TPoint2D Heading(const PathClass& path, double from, double to) {
    TPoint2D a = path.PlanPointAtDistance(from), b = path.PlanPointAtDistance(to);
    double len = Dist(a, b);
    return {(b.x - a.x) / len, (b.y - a.y) / len};
}

} // namespace

TEST(CurveShapes, GeometricInvariants) {
    for (const auto& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto path = c.make(Turn(c.deflection, c.curve));
        TurningPointClass* p = path->TurningPoints(2);
        ASSERT_FALSE(p->failed);
        double start = p->startDistance, end = p->endDistance, len = p->CurveLength();
        EXPECT_NEAR(end - start, len, 1e-9);
        // The stored deflection has no sign; a left and a right turn are told apart by side.
        EXPECT_NEAR(p->deflection, std::fabs(c.deflection), 1e-12);

        // The curve ends on the next straight and begins on the previous one.
        TPoint2D in = p->backDirection, out = p->aheadDirection;
        // The cross product of the offset with a direction of unit length is the perpendicular
        // distance from the line.
        auto offLine = [](const TPoint2D& q, const TPoint2D& origin, const TPoint2D& dir) {
            return std::fabs((q.x - origin.x) * dir.y - (q.y - origin.y) * dir.x);
        };
        EXPECT_LT(offLine(p->curveEnd, p->position, out), 1e-6);
        EXPECT_LT(offLine(p->curveStart, p->position, in), 1e-6);

        // Continuity at the part boundaries and at both ends.
        const double d = 1e-4;
        // The two points lie 2 * d apart along the path, so their straight distance cannot exceed
        // that by more than rounding. A gap between two parts would show up here. Boundaries that
        // coincide are just checked twice.
        for (double at : {start, p->arcStartDistance, p->arcEndDistance, end})
            EXPECT_LT(Dist(path->PlanPointAtDistance(at - d), path->PlanPointAtDistance(at + d)),
                      2 * d + 1e-6)
                << "at " << at - start;
        // The curve itself reaches the computed curve end.
        double x = 0, z = 0;
        // Reading just before the end keeps the query on the curve; past the end the next straight
        // would answer and hide an error of the curve itself.
        p->GetPositionAt(x, z, end - 1e-7);
        EXPECT_LT(Dist({x, z}, p->curveEnd), 1e-5);

        // End heading equals the outgoing tangent, start heading the incoming one.
        TPoint2D h = Heading(*path, end - 2e-3, end - 1e-3);
        // The chord is taken 1 to 2 mm inside the curve, so its heading is off by about 0.0015
        // times the curvature: 7.5e-6 at a radius of 200, within the tolerance.
        EXPECT_NEAR(h.x, out.x, 2e-5);
        EXPECT_NEAR(h.y, out.y, 2e-5);
        h = Heading(*path, start + 1e-3, start + 2e-3);
        // backDirection points from the corner back towards the curve start, against the travel,
        // hence the minus signs.
        EXPECT_NEAR(h.x, -in.x, 2e-5);
        EXPECT_NEAR(h.y, -in.y, 2e-5);

        // The integral of curvature equals the deflection.
        double total = 0;
        // The integral is taken part by part because the curvature may bend or jump at a boundary:
        // a plain circle goes from 0 to 1 / R at its start. Midpoints keep the samples off those
        // boundaries.
        const double bounds[] = {start, p->arcStartDistance, p->arcEndDistance, end};
        for (int part = 0; part < 3; ++part) {
            double a = bounds[part], b = bounds[part + 1];
            // A shape without an entry, an arc or an exit has a part of zero length, which adds
            // nothing.
            if (b <= a) continue;
            const int n = 4000;
            for (int i = 0; i < n; ++i)
                total += path->CurvatureAt(a + (i + 0.5) * (b - a) / n) * (b - a) / n;
        }
        EXPECT_NEAR(std::fabs(total), std::fabs(c.deflection), 5e-5);
        // Positive curvature for the turns of side 0.
        EXPECT_EQ(total > 0, p->side == 0);

        // Stationing: the path's length reaches the last point along the last straight.
        EXPECT_NEAR(path->Length, end + Dist(p->curveEnd, path->TurningPoints(3)->position), 1e-6);
        EXPECT_DOUBLE_EQ(path->drawpoints.back().distance, path->Length);
    }
}

TEST(CurveShapes, EggShapedTransitionsMatchAnIndependentModel) {
    using Make = std::unique_ptr<FlightPathClass> (*)(const std::vector<PointSpec>&);
    // Keys are the values of the shape column; at() throws for a shape that is not listed.
    const std::map<std::string, Make> shapes = {{"TC", &MakePath<TurningPointTCClass>},
                                                {"CT", &MakePath<TurningPointCTClass>},
                                                {"T", &MakePath<TurningPointTClass>},
                                                {"TCT", &MakePath<TurningPointTCTClass>}};
    const auto eggs = ReadEggs();
    ASSERT_FALSE(eggs.empty());
    for (const auto& [name, rows] : eggs) {
        SCOPED_TRACE(name);
        const EggRow& c = rows.front();
        // With the default leg the corner lies at x = 3000, and the table's coordinates rely on
        // that.
        auto path = shapes.at(c.shape)(Turn(c.deflection, {{}, c.R0, c.R1, c.R4, c.Lr}));
        TurningPointClass* p = path->TurningPoints(2);
        ASSERT_FALSE(p->failed);
        // A micrometre per kilometre of curve.
        const double tol = 1e-9 * c.length;
        EXPECT_NEAR(p->backTangentLength, c.T1, tol);
        EXPECT_NEAR(p->aheadTangentLength, c.T2, tol);
        EXPECT_NEAR(p->CurveLength(), c.length, tol);
        for (const EggRow& r : rows) {
            TPoint2D q = path->PlanPointAtDistance(p->startDistance + r.s);
            // The table has the first point as its origin, so just the large grid offset is taken
            // away before comparing.
            EXPECT_NEAR(q.x - kEast, r.x, tol) << "s " << r.s;
            EXPECT_NEAR(q.y - kNorth, r.z, tol) << "s " << r.s;
        }
    }
}

TEST(CurveShapes, MirroredTurnGivesTheOtherSideAndAMirroredCurve) {
    PointSpec curve{{}, 200, 0, 0, 50};
    auto left = MakePath(Turn(0.8, curve));
    auto right = MakePath(Turn(-0.8, curve));
    EXPECT_NE(left->TurningPoints(2)->side, right->TurningPoints(2)->side);
    // The arc turns 50 / 200 = 0.25, which leaves 0.275 rad for each transition, or 2 * 200 *
    // 0.275 = 110 m. The curve therefore runs from about 2860 to 3130: 100 and 3200 lie on the
    // straights, the other distances on the curve.
    for (double d : {100.0, 2900.0, 2950.0, 3000.0, 3100.0, 3200.0}) {
        TPoint2D a = left->PlanPointAtDistance(d), b = right->PlanPointAtDistance(d);
        EXPECT_NEAR(a.x, b.x, 1e-6);
        EXPECT_NEAR(a.y - kNorth, -(b.y - kNorth), 1e-6);
    }
}

TEST(CurveShapes, SymmetricTCTHasEqualTangentsAndParameters) {
    auto path = MakePath(Turn(1.1, {{}, 200, 0, 0, 50}));
    TurningPointClass* p = path->TurningPoints(2);
    // Without a given parameter the two transitions share what the arc leaves of the deflection:
    // 1.1 - 0.25 = 0.85, so 0.425 rad each.
    EXPECT_NEAR(p->backTangentLength, p->aheadTangentLength, 1e-6);
    EXPECT_NEAR(p->entryParameter, p->exitParameter, 1e-12);
}

TEST(CurveShapes, EntryParameterGivenFixesTheExit) {
    auto path = MakePath(Turn(1.0, {{}, 200, 0, 0, 50, 1, 120}));
    TurningPointClass* p = path->TurningPoints(2);
    EXPECT_DOUBLE_EQ(p->entryParameter, 120);
    double k0 = 1.0 / 200;
    // Entry, arc and exit must add up to the deflection. The arc takes 50 / 200 = 0.25, so with
    // the entry fixed the exit has to absorb the rest of 0.75. The exit's angles are subtracted
    // far from near, so that its turning counts as positive.
    double turning = (p->entryEndAngle - p->entryStartAngle) + 50 * k0 + (p->exitNearAngle - p->exitFarAngle);
    EXPECT_NEAR(turning, 1.0, 1e-12);
    EXPECT_NE(p->exitParameter, 120);
}

TEST(CurveShapes, CircularArcLengthAndTangents) {
    const double delta = 1.3, R = 300;
    auto path = MakePath<TurningPointCClass>(Turn(delta, {{}, R}));
    TurningPointClass* p = path->TurningPoints(2);
    // The arc length was not given: the calculation writes it back as 300 * 1.3 = 390. The
    // tangents are 300 * tan(0.65), about 228.1.
    EXPECT_NEAR(p->p_Lr, R * delta, 1e-9);
    EXPECT_NEAR(p->backTangentLength, R * std::tan(delta / 2), 1e-6);
    EXPECT_NEAR(p->aheadTangentLength, R * std::tan(delta / 2), 1e-6);
}

TEST(CurveShapes, DesignFieldsWrittenBack) {
    auto tc = MakePath<TurningPointTCClass>(Turn(0.8, {{}, 250, 0, 0, 60}));
    // The single transition takes the deflection the arc leaves: 0.8 - 60 / 250 = 0.56 rad. With A
    // squared = 2 * 0.56 * 250 * 250 = 70000, the parameter is about 264.6.
    EXPECT_NEAR(tc->TurningPoints(2)->p_Aa, std::sqrt(2 * (0.8 - 60.0 / 250) * 250 * 250), 1e-9);
    auto ct = MakePath<TurningPointCTClass>(Turn(0.8, {{}, 250, 0, 0, 60}));
    EXPECT_NEAR(ct->TurningPoints(2)->p_Aa, std::sqrt(2 * (0.8 - 60.0 / 250) * 250 * 250), 1e-9);
}

TEST(CurveShapes, DrawPointsOfATCTCurve) {
    auto path = MakePath(Turn(1.0, {{}, 200, 0, 0, 50}));
    TurningPointClass* p = path->TurningPoints(2);
    const auto& dp = path->drawpoints;
    // place 0 empty, the first point, then the curve
    ASSERT_GT(dp.size(), 4u);
    EXPECT_EQ(dp[1].kind, 0);
    EXPECT_EQ(dp[1].distance, 0);
    EXPECT_EQ(dp[1].turningPoint, 1);
    EXPECT_EQ(dp[2].kind, 1);
    EXPECT_EQ(dp[2].distance, dp[3].distance) << "the curve start is stored twice";
    EXPECT_LT(Dist(dp[2].position, dp[3].position), 1e-9);
    // The last draw point is the path's end, so the one before it is the curve's last. It lies up
    // to 10 m short of the curve end, never on it, and carries kind 0 again.
    size_t lastCurve = dp.size() - 2;
    EXPECT_EQ(dp[lastCurve].kind, 0);
    EXPECT_GT(dp[lastCurve].distance, p->endDistance - 10);
    EXPECT_LT(dp[lastCurve].distance, p->endDistance);
    // Kinds may only rise from part to part, starting at 1, and distances must grow strictly once
    // past the doubled start. The curve's last point is left out because its kind falls back to 0.
    uint8_t previousKind = 1;
    for (size_t i = 4; i < lastCurve; ++i) {
        EXPECT_GE(dp[i].kind, previousKind);
        EXPECT_EQ(dp[i].turningPoint, 2);
        EXPECT_GT(dp[i].distance, dp[i - 1].distance);
        previousKind = dp[i].kind;
    }
    // The path's end belongs to turning point 2, whose outgoing straight it closes, and not to
    // point 3 where it lies.
    EXPECT_EQ(dp.back().turningPoint, 2);
    EXPECT_EQ(dp.back().kind, 0);
    // Lengths on the transition do not have to start at zero, so the part's length is the
    // difference between its end and start lengths.
    EXPECT_NEAR(p->arcStartDistance - p->startDistance, p->entryEndLength - p->entryStartLength, 1e-9);
    EXPECT_NEAR(p->arcEndDistance - p->arcStartDistance, 50, 1e-9);
}

// No transition exists between equal curvatures, so the point becomes a corner of zero length
// without being marked failed.
TEST(CurveShapes, TransitionBetweenEqualRadiiHasNoLength) {
    auto path = MakePath<TurningPointTClass>(Turn(0.5, {{}, 0, 300, 300, 0}));
    TurningPointClass* p = path->TurningPoints(2);
    EXPECT_FALSE(p->failed);
    EXPECT_EQ(p->CurveLength(), 0);
    // The empty place 0, the first point, the corner and the last point.
    ASSERT_EQ(path->drawpoints.size(), 4u);
    EXPECT_EQ(path->drawpoints[2].kind, 0);
    EXPECT_LT(Dist(path->drawpoints[2].position, p->position), 1e-9);
    float rate = 1;
    p->GetCurvatureRate(rate, p->startDistance);
    EXPECT_EQ(rate, 0);
}

TEST(CurveShapes, CurvatureOnTheCurve) {
    auto path = MakePath(Turn(1.0, {{}, 200, 0, 0, 50}));
    TurningPointClass* p = path->TurningPoints(2);
    float k = 1;
    int8_t side = 5;
    // The start distance already belongs to the curve: curvature is still zero there, but side is
    // 1. A metre earlier, on the straight, side is 0.
    p->GetCurvature(k, side, p->startDistance);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(side, 1);
    p->GetCurvature(k, side, (p->arcStartDistance + p->arcEndDistance) / 2);
    EXPECT_FLOAT_EQ(k, 1.0f / 200);
    p->GetCurvature(k, side, p->startDistance - 1);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(side, 0);
    float rate = 0;
    p->GetCurvatureRate(rate, p->startDistance + 1);
    // Curvature grows evenly from 0 to 1 / 200 over the entry. Each transition turns (1 - 0.25) /
    // 2 = 0.375 rad and is 2 * 200 * 0.375 = 150 m long, so the rate is about 3.3e-5.
    EXPECT_NEAR(rate, (1.0 / 200) / (p->entryEndLength - p->entryStartLength), 1e-9);
    auto right = MakePath(Turn(-1.0, {{}, 200, 0, 0, 50}));
    right->TurningPoints(2)->GetCurvature(k, side, (right->TurningPoints(2)->arcStartDistance + 1));
    EXPECT_EQ(side, -1);
    // GetCurvature gives the direction in side, while CurvatureAt puts it into the sign of its
    // result.
    EXPECT_FLOAT_EQ(float(right->CurvatureAt(right->TurningPoints(2)->arcStartDistance + 1)), -1.0f / 200);
}

TEST(CurveShapes, PointsThatCannotBeComputedAreMarkedFailed) {
    struct FailCase {
        const char* what;
        std::unique_ptr<FlightPathClass> (*make)(const std::vector<PointSpec>&);
        double deflection;
        PointSpec curve;
    };
    // In the first case the arc alone would turn 50 / 200 = 0.25, more than the 0.2 available. In
    // the TC case the transition has to turn 0.8 - 20 / 200 = 0.7 rad with no change of curvature
    // to do it in; a lone T between equal radii succeeds because it collapses to a corner.
    const FailCase cases[] = {
        {"arc longer than the deflection", &MakePath<TurningPointTCTClass>, 0.2, {{}, 200, 0, 0, 50}},
        {"zero deflection", &MakePath<TurningPointTCTClass>, 0.0, {{}, 200, 0, 0, 0}},
        {"TC entry radius equal to the arc", &MakePath<TurningPointTCClass>, 0.8, {{}, 200, 200, 0, 20}},
        {"T with a zero radius", &MakePath<TurningPointTClass>, 0.5, {{}, 0, 300, 0, 0}},
        {"T with both radii zero", &MakePath<TurningPointTClass>, 0.5, {{}, 0, 0, 0, 0}},
        {"unknown fitting", &MakePath<TurningPointTCTClass>, 0.8, {{}, 200, 0, 0, 50, 3}},
        {"exit parameter leaves no room",
         &MakePath<TurningPointTCTClass>,
         0.5,
         {{}, 200, 0, 0, 20, 2, 0, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto path = c.make(Turn(c.deflection, c.curve));
        EXPECT_TRUE(path->TurningPoints(2)->failed);
        // The failed point contributes no draw points; the path stays usable and finite.
        EXPECT_EQ(path->drawpoints.size(), 2u);
        // Before the path, on the first straight, close to the failed corner, and beyond it.
        for (double d : {-5.0, 100.0, 2999.0, 3500.0}) {
            TPoint2D q = path->PlanPointAtDistance(d);
            EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y));
        }
    }
}

TEST(CurveShapes, CircleOfZeroRadiusIsACorner) {
    auto path = MakePath<TurningPointCClass>(Turn(0.5, {{}, 0}));
    TurningPointClass* p = path->TurningPoints(2);
    EXPECT_FALSE(p->failed);
    EXPECT_EQ(p->CurveLength(), 0);
    EXPECT_LT(Dist(p->curveStart, p->position), 1e-9);
    // A radius of zero must give curvature 0 here and not its reciprocal.
    EXPECT_EQ(path->CurvatureAt(p->startDistance), 0);
}

TEST(CurveShapes, CoincidentPointsFailInsteadOfMakingNaN) {
    std::vector<PointSpec> specs = {PointSpec{Far(0, 0)}, PointSpec{Far(100, 0)}, PointSpec{Far(100, 0)},
                                    PointSpec{Far(200, 50)}};
    auto path = MakePath(specs);
    // Points 2 and 3 coincide, so both lack a direction on one side and both fail.
    EXPECT_TRUE(path->TurningPoints(2)->failed);
    EXPECT_TRUE(path->TurningPoints(3)->failed);
    for (size_t i = 1; i < path->drawpoints.size(); ++i)
        EXPECT_TRUE(std::isfinite(path->drawpoints[i].position.x) &&
                    std::isfinite(path->drawpoints[i].distance));
}

TEST(CurveShapes, CurveThatDoesNotFitIsFailedButDrawn) {
    // The tangents need at least 2000 * tan(0.5), about 1093 m, but the legs are 400. The geometry
    // can still be computed, so unlike the unsolvable cases this point keeps its draw points.
    auto path = MakePath(Turn(1.0, {{}, 2000, 0, 0, 50}, 400));
    TurningPointClass* p = path->TurningPoints(2);
    EXPECT_TRUE(p->failed);
    EXPECT_GT(path->drawpoints.size(), 10u);
}

TEST(CurveShapes, ShrinkSteps) {
    // A null path is enough here, since the steps work on the design fields alone. A result of
    // true means that a further step remains.
    TurningPointCClass c(nullptr);
    c.p_R0 = 0.3;
    EXPECT_TRUE(c.ShrinkStep());
    EXPECT_FALSE(c.ShrinkStep());
    TurningPointTCTClass tct(nullptr);
    tct.p_Lr = 0.15;
    tct.p_R0 = 0.2;
    tct.p_R1 = 3;
    tct.p_R4 = 1;
    EXPECT_TRUE(tct.ShrinkStep());
    EXPECT_NEAR(tct.p_Lr, 0.05, 1e-12);
    // This step takes 0.1 in total off R1 and R4, shared in proportion to their size: 3 / 4 of it
    // is 0.075 and 1 / 4 is 0.025.
    EXPECT_TRUE(tct.ShrinkStep());
    EXPECT_NEAR(tct.p_R1, 3 - 0.075, 1e-12);
    EXPECT_NEAR(tct.p_R4, 1 - 0.025, 1e-12);
    TurningPointTClass t(nullptr);
    t.p_R1 = t.p_R4 = 0.2;
    EXPECT_FALSE(t.ShrinkStep()) << "the base step is never activated";
    // Activated by hand, the base step takes a tenth off the radius, 0.1 m a call.
    TurningPointTCClass tc(nullptr);
    tc.p_R0 = 2;
    tc.shrinkTargetActive = true;
    // The qualified call runs the base version even where the class overrides it. A tenth of 2 is
    // 0.2, so two calls reach 1.8; the second returns false and clears the flag.
    EXPECT_TRUE(tc.TurningPointClass::ShrinkStep());
    EXPECT_DOUBLE_EQ(tc.p_R0, 1.9);
    EXPECT_FALSE(tc.TurningPointClass::ShrinkStep());
    EXPECT_DOUBLE_EQ(tc.p_R0, 1.8);
    EXPECT_FALSE(tc.shrinkTargetActive);
}
