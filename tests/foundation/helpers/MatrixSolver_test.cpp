/*
 * Checks dense linear solving, the vector type, the nonlinear solver and the 4 by 4 inverse.
 * Expected values come from golden tables, from small cases worked by hand, and from running a
 * general routine beside a specialised one on the same input and comparing the bits. Matrices,
 * vectors and right sides are indexed from 1, so a right side for n unknowns has n + 1 entries and
 * entry 0 is padding. Solving replaces the right side with the solution, which is why each case
 * fills a fresh one or stops when a solve is refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "foundation/helpers/Matrix.h"
#include "foundation/helpers/NonLinSolver.h"
#include "platform/ZvAssert.h"
#include "tests/foundation/golden/golden_values.inc"

namespace matrixsolvertest {
// Turns a zero-based, row-by-row list into a one-based matrix. With n = 3, the entry at r = 1, c =
// 2 is read from rowMajor[5] and written to (2, 3). The list must hold at least n * n values, as
// its length is not checked. The caller owns the result.
std::unique_ptr<TMatrixClass> MakeMatrix(int n, const std::vector<double>& rowMajor) {
    auto m = std::make_unique<TMatrixClass>(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            m->SetValue(r + 1, c + 1, rowMajor[size_t(r * n + c)]);
    return m;
}
} // namespace matrixsolvertest
using matrixsolvertest::MakeMatrix;

TEST(Matrix, SolvesGoldenSystems) {
    for (const GoldenSystem& g : GoldenSystems) {
        auto mp = MakeMatrix(g.n, g.a);
        TMatrixClass& m = *mp;
        // One entry more than there are unknowns: the golden b[0] goes to b[1], and b[0] stays 0
        // and is not compared.
        std::vector<double> b(size_t(g.n) + 1);
        for (int i = 0; i < g.n; ++i)
            b[size_t(i) + 1] = g.b[size_t(i)];
        // A failed solve ends the whole test here, since b would not hold a solution to compare.
        ASSERT_TRUE(m.Solve(b, true)) << "n=" << g.n;
        // The allowance is relative for large values and absolute near zero: about 1e-6 for an
        // expected 1000, but 1e-9 for an expected 0.
        for (int i = 0; i < g.n; ++i)
            EXPECT_NEAR(b[size_t(i) + 1], g.x[size_t(i)], 1e-9 * (1 + std::fabs(g.x[size_t(i)])));
    }
}

TEST(Matrix, OneByOneAndSizeChecks) {
    TMatrixClass m(1, 1);
    m.SetValue(1, 1, 2);
    // The leading 0 is the padding entry, so this is the single equation 2x = 4.
    std::vector<double> b{0, 4};
    ASSERT_TRUE(m.Solve(b, true));
    EXPECT_DOUBLE_EQ(b[1], 2);
    // Three entries would fit two unknowns. The matrix has one, so Solve must refuse rather than
    // ignore the extra value.
    std::vector<double> wrong{0, 1, 2};
    EXPECT_FALSE(m.Solve(wrong, true));
    TMatrixClass rect(2, 3);
    // Only a square matrix can be decomposed, and a refusal is reported through the result, not by
    // an exception.
    EXPECT_FALSE(rect.Decompose(true));
    // Writes outside the matrix are ignored and a write clears the decomposition.
    m.SetValue(0, 1, 9);
    // The Solve above left the matrix decomposed. Row 0 lies just before the first row and (2, 2)
    // just past the last, so neither write may reset that state.
    m.SetValue(2, 2, 9);
    EXPECT_TRUE(m.Decomposed());
    m.SetValue(1, 1, 4);
    EXPECT_FALSE(m.Decomposed());
    // Reading outside the matrix gives 0, to match the ignored writes.
    EXPECT_EQ(m.GetValue(5, 5), 0);
}

// Three by three takes an unrolled copy of the steps: over systems that swap rows, meet a zero or tiny
// pivot (strict and not) or are singular, it must give every bit the general steps give.
TEST(Matrix, ThreeByThreeGivesTheBitsOfTheGeneralSteps) {
    const double tolerance = TMatrixClass::DefaultPivotTolerance;
    // The circle fits' shape first: rows (2x, 2z, 1) at scene coordinates.
    auto fit = [](double x1, double z1, double x2, double z2, double x3, double z3) {
        // Three points become three rows, listed row by row. The right side is not part of this
        // list; all systems here share the one set below.
        return std::vector<double>{2 * x1, 2 * z1, 1, 2 * x2, 2 * z2, 1, 2 * x3, 2 * z3, 1};
    };
    const std::vector<std::vector<double>> systems = {
        fit(1000.25, 2000.5, 1003.75, 2001.125, 1007.5, 2003.0625),
        fit(-5e5, 3e5 + 0.1, -5e5 + 0.2, 3e5 + 0.15, -5e5 + 0.4, 3e5 + 0.3),
        fit(10, 20, 11, 21, 12, 22), // three points on a line: singular
        {1, 2, 3, 4, 5, 6, 7, 8, 10},
        {1e-30, 1, 0, 1, 1e-30, 0, 0, 0, 1},
        {0, 0, 1, 0, 1, 0, 1, 0, 0},
        {1, 1, 1, 1, 1, 1 + 1e-15, 1, 2, 3},
        {0, 1, 2, 0, 3, 4, 0, 5, 7}, // a zero column: the substituted pivot when not strict
        {0, 0, 0, 1, 2, 3, 4, 5, 6}, // a zero row
        {-3, 7.5, 0.125, 2e8, -1e-8, 4, 0.3, 0.7, -0.9},
    };
    // Counts successful runs of the first way, so that the closing checks can tell whether the
    // list really reached both outcomes.
    int solved = 0;
    for (size_t c = 0; c < systems.size(); ++c)
        for (bool strict : {true, false}) {
            // Each array has a slot 0 that the one-based steps leave alone, and lu is a 4 by 4
            // block with (r, c) at r * 4 + c. Clearing everything first matters because whole
            // arrays are compared below, unused slots included.
            double lu[2][16] = {}, scale[2][4] = {}, b[2][4] = {};
            int32_t permutation[2][4] = {}, sign[2] = {};
            bool ok[2];
            // Way 0 goes through the ordinary entry points and way 1 through the any-size ones,
            // each on its own copy of the input, because both steps work in place.
            for (int way = 0; way < 2; ++way) {
                // The zero-based list moves to one-based slots: the first value lands in lu[5] and
                // the ninth in lu[15].
                for (int r = 0; r < 3; ++r)
                    for (int k = 0; k < 3; ++k)
                        lu[way][(r + 1) * 4 + k + 1] = systems[c][size_t(r * 3 + k)];
                b[way][1] = 1.5, b[way][2] = -2.25, b[way][3] = 1e3;
                ok[way] = way == 0 ? crout::Decompose(lu[0], 3, permutation[0], scale[0], sign[0], strict,
                                                      tolerance)
                                   : crout::DecomposeAnySize(lu[1], 3, permutation[1], scale[1], sign[1],
                                                             strict, tolerance);
                // After a refusal b keeps its input values. If both ways refuse, the comparison of
                // b below therefore still holds.
                if (!ok[way]) continue;
                if (way == 0)
                    crout::Solve(lu[0], 3, permutation[0], b[0], tolerance);
                else
                    crout::SolveAnySize(lu[1], 3, permutation[1], b[1], tolerance);
            }
            SCOPED_TRACE(testing::Message() << "system " << c << (strict ? " strict" : ""));
            // Both ways must agree on refusing as well as on solving. The arrays are compared even
            // after a refusal, so the work done up to that point must match too.
            ASSERT_EQ(ok[0], ok[1]);
            EXPECT_EQ(sign[0], sign[1]);
            // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 differ here
            // although == calls them equal.
            EXPECT_EQ(std::memcmp(lu[0], lu[1], sizeof lu[0]), 0);
            EXPECT_EQ(std::memcmp(scale[0], scale[1], sizeof scale[0]), 0);
            EXPECT_EQ(std::memcmp(permutation[0], permutation[1], sizeof permutation[0]), 0);
            EXPECT_EQ(std::memcmp(b[0], b[1], sizeof b[0]), 0);
            solved += ok[0];
        }
    // Some of each: solved, and refused.
    EXPECT_GT(solved, 6);
    // Ten systems run in two modes make 20 runs; at least 7 must be solved and at least one
    // refused.
    EXPECT_LT(solved, int(systems.size()) * 2);
}

// SolveCircleFit takes only the points and builds its system itself. Here the same system is
// written out in full and sent through the any-size steps in strict mode, and both the verdict and
// the three unknowns must agree.
TEST(Matrix, CircleFitGivesTheBitsOfTheGeneralSteps) {
    const double tolerance = TMatrixClass::DefaultPivotTolerance;
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // x1, z1, x2, z2, x3, z3: each pivot order, a line, repeated points, a point at the origin and one
    // so near it that its right side is below the tolerance (the forward steps start later), a pivot at
    // the tolerance, non-numbers.
    std::vector<std::array<double, 6>> triples = {
        {1000.25, 2000.5, 1003.75, 2001.125, 1007.5, 2003.0625},
        {-5e5, 3e5 + 0.1, -5e5 + 0.2, 3e5 + 0.15, -5e5 + 0.4, 3e5 + 0.3},
        {10, 20, 11, 21, 12, 22},
        {3, 4, 3, 4, 7, 1},
        {0, 0, 0.5, 0.25, 1, 0},
        {1e-30, -1e-30, 0.5, 0.25, 1, 0},
        {0.5, 0.25, 1e-30, 0, 1, 0},
        {0.5, 0.25, 1, 0, 1e-30, 0},
        {1e-26, 0, 0, 0.5, -5e-27, 1},
        {0, 0.5, 1e-26, 1e-27, -5e-27, 1},
        {1e-26, 2e-26, -3e-26, 1e-26, 2e-26, -2e-26},
        {3e-26, -1e-26, 1e-26, 2e-26, -2e-26, 2e-27},
        {0.1, 0.2, 0.3, -0.1, 0.2, 0.4},
        {0.1, 0.2, 0.2, 0.4, 0.3, -0.1},
        {5e-51, 0, 0, 1, 0, -1}, // a first pivot of the tolerance exactly
        {nan, 1, 2, 3, 4, 5},
        {1, 2, inf, 3, 4, 5},
        {1, 2, 3, 4, 5, nan},
    };
    // Coordinates of every size, in every order.
    uint32_t seed = 12345;
    // Makes the same sequence on every run, so a failing triple number can be reproduced.
    auto next = [&] {
        // Unsigned arithmetic wraps at 2^32 by definition, so the overflow in this product is
        // intended and portable.
        seed = seed * 134775813u + 1;
        // The upper 24 bits give a fraction from -0.5 up to but not including 0.5. The remainder
        // by 7 chooses a power of ten from -2 to 4, so sizes run from below 0.005 up to 5000.
        return (double(seed >> 8) / double(1 << 24) - 0.5) * std::pow(10.0, double(seed % 7) - 2);
    };
    // Values inside braces are evaluated from left to right, so the six calls fill x1, z1, x2 and
    // so on in a fixed order. As function arguments their order would be unspecified.
    for (int i = 0; i < 3000; ++i)
        triples.push_back({next(), next(), next(), next(), next(), next()});
    int solved = 0;
    for (size_t c = 0; c < triples.size(); ++c) {
        const auto& t = triples[c];
        double lu[16] = {}, scale[4] = {}, b[4] = {};
        int32_t permutation[4] = {}, sign = 0;
        for (int r = 0; r < 3; ++r) {
            // The points lie flat in the triple: r = 1 reads entries 2 and 3, the second point.
            const double x = t[size_t(2 * r)], z = t[size_t(2 * r + 1)];
            lu[(r + 1) * 4 + 1] = 2 * x;
            lu[(r + 1) * 4 + 2] = 2 * z;
            lu[(r + 1) * 4 + 3] = 1;
            // A circle written as x^2 + z^2 + 2gx + 2fz + c = 0 is linear in g, f and c. Moving
            // the squares across gives this right side for the row (2x, 2z, 1).
            b[r + 1] = -(x * x + z * z);
        }
        const bool ok = crout::DecomposeAnySize(lu, 3, permutation, scale, sign, true, tolerance);
        if (ok) crout::SolveAnySize(lu, 3, permutation, b, tolerance);
        // The points go in zero-based, while the fitted unknowns come back in fit[1] to fit[3].
        const double x[3] = {t[0], t[2], t[4]}, z[3] = {t[1], t[3], t[5]};
        double fit[4] = {};
        SCOPED_TRACE(testing::Message() << "triple " << c);
        // Refusing must agree as well, for instance for points on a line. A mismatch ends the
        // test, because one side would have no solution to compare.
        ASSERT_EQ(crout::SolveCircleFit(x, z, fit), ok);
        if (ok) {
            // Skips slot 0 on both sides and compares just the three unknowns, bit by bit.
            EXPECT_EQ(std::memcmp(b + 1, fit + 1, 3 * sizeof(double)), 0);
        }
        solved += ok;
    }
    // There are 18 listed triples and 3000 generated ones. More than 3000 solved means at most 17
    // refusals in all, and the next check wants at least one.
    EXPECT_GT(solved, 3000);
    EXPECT_LT(solved, int(triples.size()));
}

TEST(Matrix, ZeroRowAndZeroPivot) {
    auto zeroRow = MakeMatrix(2, {1, 2, 0, 0});
    // A row of zeros is refused in both modes. The non-strict mode only gets past a zero pivot,
    // not past an empty row.
    EXPECT_FALSE(zeroRow->Decompose(true));
    EXPECT_FALSE(zeroRow->Decompose(false));
    // Rank 2 of 3: the last column becomes 0 during elimination.
    auto singular = MakeMatrix(3, {1, 2, 3, 2, 4, 7, 1, 2, 5});
    // The second column is twice the first, so clearing the first column leaves only zeros to
    // choose the second pivot from. Strict mode stops there; the other mode goes on.
    EXPECT_FALSE(singular->Decompose(true));
    EXPECT_TRUE(singular->Decompose(false));
    std::vector<double> b{0, 1, 1, 1};
    // Only success is checked, since a singular system has no unique solution to compare with.
    EXPECT_TRUE(singular->Solve(b, false));
}

TEST(Vector, Operations) {
    // A size of zero and a negative size both make an empty vector, and further down the two
    // compare as equal.
    TVectorClass a(3), b(3), c(2), empty(0), alsoEmpty(-4);
    a.SetValue(1, 1);
    a.SetValue(3, -5);
    a.SetValue(4, 99); // ignored
    EXPECT_EQ(a.GetValue(4), 0);
    EXPECT_EQ(a.GetValue(0), 0);
    b.SetValue(2, 2);
    a.Add(b);
    EXPECT_EQ(a.GetValue(2), 2);
    // Differing sizes make Add do nothing at all; it does not add the elements that both vectors
    // have.
    a.Add(c); // sizes differ: nothing
    EXPECT_EQ(a.GetValue(1), 1);
    a.Scale(2);
    // The vector was (1, 2, -5) and is now (2, 4, -10), so the largest size belongs to a negative
    // element.
    EXPECT_EQ(a.MaxAbs(), 10);
    EXPECT_TRUE(empty.EqualWithin(alsoEmpty, 0));
    // A difference in size outweighs even a huge tolerance.
    EXPECT_FALSE(a.EqualWithin(c, 1e9));
    b.Assign(a);
    EXPECT_TRUE(b.EqualWithin(a, 0));
    // Unlike Add, Assign treats differing sizes as a programming error and raises an assertion.
    EXPECT_THROW(c.Assign(a), EAssertionFailed);
    EXPECT_EQ(empty.MaxAbs(), 0);
}

TEST(Matrix, MemoryUsageCountsEveryArray) {
    // Measured rather than written out, so the checks below isolate what the arrays add to the
    // base class.
    const int64_t base = ZvMemoryWatchClass().MemoryUsage();
    // A vector holds two arrays of n + 1 doubles; a matrix two of (rows + 1) x (columns + 1)
    // doubles and rows + 1 four-byte permutation entries.
    EXPECT_EQ(TVectorClass(10).MemoryUsage(), base + 8 * 22);
    // Two arrays of 11 doubles take 176 bytes, so this literal also pins the base at 16.
    EXPECT_EQ(TVectorClass(10).MemoryUsage(), 192);
    // Each double array has 3 x 4 = 12 entries, hence 24 doubles, plus three permutation entries
    // of 4 bytes.
    EXPECT_EQ(TMatrixClass(2, 3).MemoryUsage(), base + 8 * 24 + 4 * 3);
}

TEST(NonLinSolver, GoldenRoots) {
    // The length of start gives the number of unknowns; root must have the same length.
    struct Case {
        std::vector<double> start;
        TResidualProc residual;
        std::vector<double> root;
    } cases[] = {
        {{2},
         [](TVectorClass& x, TVectorClass& f) {
             f.SetValue(1, std::pow(x.GetValue(1), 3) - 2 * x.GetValue(1) - 5);
         },
         {GoldenRootCubic}},
        {{1},
         [](TVectorClass& x, TVectorClass& f) { f.SetValue(1, std::cos(x.GetValue(1)) - x.GetValue(1)); },
         {GoldenRootCosX}},
        {{2, 0.5},
         [](TVectorClass& x, TVectorClass& f) {
             // The start (2, 0.5) already satisfies ab = 1 and misses only the circle, by 0.25, so
             // both unknowns have to move together.
             double a = x.GetValue(1), b = x.GetValue(2);
             f.SetValue(1, a * a + b * b - 4);
             f.SetValue(2, a * b - 1);
         },
         {GoldenRootCircleHyperbola[0], GoldenRootCircleHyperbola[1]}},
    };
    for (const Case& c : cases) {
        int n = int(c.start.size());
        TVectorClass x(n), stepTol(n), resTol(n);
        for (int i = 1; i <= n; ++i) {
            x.SetValue(i, c.start[size_t(i) - 1]);
            stepTol.SetValue(i, 1e-13);
            resTol.SetValue(i, 1e-13);
        }
        ASSERT_TRUE(SolveNonLinear(50, x, stepTol, resTol, c.residual, nullptr, nullptr));
        for (int i = 1; i <= n; ++i)
            EXPECT_NEAR(x.GetValue(i), c.root[size_t(i) - 1], 1e-9);
    }
}

// At x = 3 the residual is -0.1, already within 0.5. One call is enough to see that, while a
// difference quotient would need at least one more.
TEST(NonLinSolver, ConvergedAtStartBuildsNoJacobian) {
    int calls = 0;
    TVectorClass x(1), tol(1);
    x.SetValue(1, 3);
    tol.SetValue(1, 0.5);
    auto residual = [&](TVectorClass& v, TVectorClass& f) {
        ++calls;
        f.SetValue(1, v.GetValue(1) - 3.1);
    };
    EXPECT_TRUE(SolveNonLinear(50, x, tol, tol, residual, nullptr, nullptr));
    EXPECT_EQ(calls, 1);
}

TEST(NonLinSolver, JacobianStepAtZero) {
    TVectorClass x(1), f(1);
    TMatrixClass j(1, 1);
    double seen = -1;
    auto residual = [&](TVectorClass& v, TVectorClass& out) {
        // Keeps the last point asked for, which reveals the shifted x used for the difference.
        seen = v.GetValue(1);
        out.SetValue(1, 2 * v.GetValue(1));
    };
    // Both x and f are 0 here, and f is the right residual for that x. A step relative to x would
    // be 0 and lead to a division by zero, so a fixed 1e-12 is used instead: 2e-12 / 1e-12 = 2.
    NonLinearJacobian(x, f, j, residual);
    EXPECT_EQ(seen, 1e-12);
    EXPECT_NEAR(j.GetValue(1, 1), 2, 1e-9);
    EXPECT_EQ(x.GetValue(1), 0); // restored

    // Forward difference with the step 0.001 x: x^2 at 2 gives (2.002^2 - 4) / 0.002.
    x.SetValue(1, 2);
    auto square = [](TVectorClass& v, TVectorClass& out) { out.SetValue(1, v.GetValue(1) * v.GetValue(1)); };
    // Brings f up to date for the new x: it becomes 4, the value the difference is taken against.
    square(x, f);
    NonLinearJacobian(x, f, j, square);
    EXPECT_NEAR(j.GetValue(1, 1), 4.002, 1e-9);
    TMatrixClass wrong(2, 2);
    // One unknown needs a 1 by 1 matrix; any mismatch is asserted rather than cut to fit.
    EXPECT_THROW(NonLinearJacobian(x, f, wrong, residual), EAssertionFailed);
}

TEST(NonLinSolver, StopAndOscillation) {
    // A callback that always stops: X never moves and nothing converges.
    TVectorClass x(1), tol(1);
    x.SetValue(1, 5);
    tol.SetValue(1, 1e-9);
    auto residual = [](TVectorClass& v, TVectorClass& f) { f.SetValue(1, v.GetValue(1) - 1); };
    auto stopper = [](TVectorClass&, void*&, TVectorClass&, TVectorClass&, bool& stop) { stop = true; };
    EXPECT_FALSE(SolveNonLinear(5, x, tol, tol, residual, stopper, nullptr));
    // The stop comes before the step is applied, so the caller gets the starting point back
    // unchanged.
    EXPECT_EQ(x.GetValue(1), 5);
    // A step that jumps between 0 and 2 is pulled to the midpoint from iteration 3 on.
    TVectorClass y(1);
    int iteration = 0;
    std::vector<double> seen;
    // Replaces the solver's own step, so the path no longer depends on the residual: from 0 it
    // asks for +2, from anywhere else for -2. The points seen record where each iteration began.
    auto jumper = [&](TVectorClass& step, void*&, TVectorClass& v, TVectorClass&, bool&) {
        ++iteration;
        seen.push_back(v.GetValue(1));
        step.SetValue(1, v.GetValue(1) == 0 ? 2 : -2);
    };
    // The root at 10 is far from every point visited, so convergence cannot end the run before its
    // four iterations are used.
    auto farRoot = [](TVectorClass& v, TVectorClass& f) { f.SetValue(1, v.GetValue(1) - 10); };
    EXPECT_FALSE(SolveNonLinear(4, y, tol, tol, farRoot, jumper, nullptr));
    // Must stop the test on a mismatch, as the lines below index all four entries.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 2);
    EXPECT_EQ(seen[2], 0);
    EXPECT_EQ(seen[3], 1); // (2 + 0) / 2 after iteration 3
}

// The one-unknown form must take the vector form's steps exactly: the lane curves' speeds depend on it.
TEST(NonLinSolver, OneUnknownTakesTheStepsOfTheVectorForm) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case steers both forms down a different path. For the signed square root, a Newton step
    // from x is -2x, so 1 goes to about -1 and back again, which brings in the handling of
    // oscillation.
    struct Case {
        const char* what;
        double start;
        int32_t iterations;
        double tolerance;
        std::function<double(double)> residual;
    } cases[] = {
        {"cubic", 2, 50, 1e-13, [](double x) { return x * x * x - 2 * x - 5; }},
        {"converged at the start", 3, 50, 0.5, [](double x) { return x - 3.1; }},
        {"from zero", 0, 50, 1e-9, [](double x) { return std::cos(x) - x; }},
        {"jumps between two points", 1, 20, 1e-9,
         [](double x) { return std::copysign(std::sqrt(std::fabs(x)), x); }},
        {"flat: no Jacobian to solve with", 1, 6, 1e-9, [](double) { return 5.0; }},
        {"out of iterations", 40, 3, 1e-12, [](double x) { return std::exp(x) - 1; }},
        {"not a number", 1, 4, 1e-9, [nan](double) { return nan; }},
    };
    for (const Case& c : cases) {
        // The points each form asks the residual for, in order. Equal lists mean equal steps and
        // also the same number of calls, which a comparison of the final x alone would not show.
        std::vector<double> askedByVector, askedByScalar;
        TVectorClass x(1), tol(1);
        x.SetValue(1, c.start);
        tol.SetValue(1, c.tolerance);
        auto residual = [&](TVectorClass& v, TVectorClass& f) {
            askedByVector.push_back(v.GetValue(1));
            f.SetValue(1, c.residual(v.GetValue(1)));
        };
        const bool vectorConverged = SolveNonLinear(c.iterations, x, tol, tol, residual, nullptr, nullptr);
        double y = c.start;
        // Here y is both the start and the result, and the two tolerances are plain numbers
        // instead of vectors.
        const bool scalarConverged = SolveNonLinear(c.iterations, y, c.tolerance, c.tolerance, [&](double v) {
            askedByScalar.push_back(v);
            return c.residual(v);
        });
        EXPECT_EQ(scalarConverged, vectorConverged) << c.what;
        // Bit for bit, but a NaN's sign means nothing (x * -1 may be compiled as -x).
        auto same = [](double a, double b) {
            return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
        };
        EXPECT_TRUE(same(y, x.GetValue(1))) << c.what << ": " << y << " " << x.GetValue(1);
        // Stops on a mismatch so that the loop can index both lists by one count.
        ASSERT_EQ(askedByScalar.size(), askedByVector.size()) << c.what;
        for (size_t k = 0; k < askedByScalar.size(); ++k)
            EXPECT_TRUE(same(askedByScalar[k], askedByVector[k])) << c.what << " at call " << k;
    }
}

TEST(InvertMatrix4, GoldenAndSingular) {
    for (const GoldenInverse& g : GoldenInverses) {
        double inv[16];
        ASSERT_TRUE(InvertMatrix4(inv, g.m));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(inv[i], g.inv[i], 1e-9 * (1 + std::fabs(g.inv[i])));
    }
    // The identity involves no rounding, so its inverse is expected exactly and not within a
    // tolerance.
    double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, inv[16];
    ASSERT_TRUE(InvertMatrix4(inv, identity));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(inv[i], identity[i]);
    // The first two groups of four are equal, which makes the determinant 0 whether they are read
    // as rows or as columns.
    double equalRows[16] = {1, 2, 3, 4, 1, 2, 3, 4, 0, 1, 0, 1, 5, 0, 2, 1};
    EXPECT_FALSE(InvertMatrix4(inv, equalRows));
}
