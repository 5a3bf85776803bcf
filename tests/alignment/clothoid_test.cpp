/*
 * Checks the clothoid coordinates and arc offsets of TurningPointClass. Reference values come from
 * a table file, from a plain eleven-term series where that is accurate, and from closed formulas
 * for very short and very long spirals. Further tests cover symmetry and input that has no finite
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "alignment/curves/TurningPoint.h"

namespace {

struct GoldenRow {
    double A, L, tau, x, y;
};

// Skips blank lines and lines starting with #. A file that cannot be opened yields no rows, which
// MatchesFresnelIntegralsAtAnyTangentAngle reports as a failure.
std::vector<GoldenRow> ReadGolden() {
    std::string name = KAVRO_TEST_DATA;
    name += "/../alignment/golden/clothoid_table.csv";
    std::ifstream in(name);
    std::vector<GoldenRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // With blanks for commas, the stream operators can read the five numbers in a row.
        std::replace(line.begin(), line.end(), ',', ' ');
        std::istringstream fields(line);
        GoldenRow r{};
        fields >> r.A >> r.L >> r.tau >> r.x >> r.y;
        rows.push_back(r);
    }
    return rows;
}

// The series as first written: exactly eleven terms.
double ElevenTerms(double A, double L, bool forY) {
    double tau = L * L / (2 * A * A), sum = 0;
    for (int n = 0; n <= 10; ++n) {
        // x uses the even powers of tau and y the odd ones. For n = 1 the x term is -L tau^2 / 10;
        // for n = 0 the y term is L tau / 3.
        int k = forY ? 2 * n + 1 : 2 * n;
        // A double, because the last y term needs 21!, about 5.1e19, which no 64-bit integer
        // holds.
        double fact = 1;
        for (int i = 2; i <= k; ++i)
            fact *= i;
        sum += (n % 2 ? -1.0 : 1.0) * L / fact / (forY ? 4 * n + 3 : 4 * n + 1) * std::pow(tau, k);
    }
    return sum;
}

} // namespace

TEST(Clothoid, MatchesFresnelIntegralsAtAnyTangentAngle) {
    auto rows = ReadGolden();
    ASSERT_FALSE(rows.empty());
    double widest = 0;
    for (const auto& r : rows) {
        widest = std::max(widest, r.tau);
        // A micrometre per kilometre of clothoid.
        double tol = 1e-9 * std::max(1.0, r.L);
        EXPECT_NEAR(TurningPointClass::ClothoidX(r.A, r.L), r.x, tol) << "A " << r.A << " tau " << r.tau;
        EXPECT_NEAR(TurningPointClass::ClothoidY(r.A, r.L), r.y, tol) << "A " << r.A << " tau " << r.tau;
        TPoint2D both = TurningPointClass::ClothoidPoint(r.A, r.L);
        // Exact equality: asking for both coordinates at once must give the same bits as asking
        // for each.
        EXPECT_EQ(both.x, TurningPointClass::ClothoidX(r.A, r.L));
        EXPECT_EQ(both.y, TurningPointClass::ClothoidY(r.A, r.L));
    }
    // Guards the test itself, since a table cut down to small angles would otherwise still pass.
    EXPECT_GE(widest, 1000) << "the table reaches a tangent angle of 1,000 rad";
}

TEST(Clothoid, KeepsTheElevenTermsWhereTheyAreExact) {
    for (const auto& r : ReadGolden()) {
        // At tau = 3 the first x term left out is 3^22 / 22! / 45, about 6e-13 of L, well inside
        // the tolerance.
        if (r.tau > 3) continue;
        EXPECT_NEAR(TurningPointClass::ClothoidX(r.A, r.L), ElevenTerms(r.A, r.L, false),
                    1e-9 * std::max(1.0, r.L));
        EXPECT_NEAR(TurningPointClass::ClothoidY(r.A, r.L), ElevenTerms(r.A, r.L, true),
                    1e-9 * std::max(1.0, r.L));
        // and those are exact to well below a micrometre there
        EXPECT_NEAR(ElevenTerms(r.A, r.L, false), r.x, 1e-6);
    }
}

TEST(Clothoid, ElevenTermsAloneFailBeyondTheirRange) {
    // The egg-shaped transition of the failure report: tau about 10.
    for (const auto& r : ReadGolden())
        if (r.tau == 10 && r.A == 100) {
            // At tau = 10 the first x term left out is 10^22 / 22! / 45, about 0.2 L. With A =
            // 100, L is about 447, so the error runs to tens of metres.
            EXPECT_GT(std::fabs(ElevenTerms(r.A, r.L, false) - r.x), 1.0);
        }
}

TEST(Clothoid, SmallAnglesAndOrigin) {
    EXPECT_EQ(TurningPointClass::ClothoidY(50, 0), 0);
    EXPECT_EQ(TurningPointClass::ClothoidX(50, 0), 0);
    // Here tau is 1.25e-5, so x falls short of L by only L tau^2 / 10, about 3e-11, and y is close
    // to its first term, 8 / 960000.
    double A = 400, L = 2;
    EXPECT_NEAR(TurningPointClass::ClothoidX(A, L), L, 1e-9);
    EXPECT_NEAR(TurningPointClass::ClothoidY(A, L), L * L * L / (6 * A * A), 1e-12);
}

TEST(Clothoid, FarAlongTheSpiralItNearsItsLimitPoint) {
    // x = c + A^2 sin(tau) / L, y = c - A^2 cos(tau) / L with c = A sqrt(pi) / 2, up to (A^2 / L)^3 / A.
    struct Case {
        double A, L;
    } cases[] = {{1, 1e4}, {50, 2e6}, {300, 1e7}};
    for (const Case& c : cases) {
        double limit = c.A * std::sqrt(M_PI) / 2, tau = c.L * c.L / (2 * c.A * c.A), q = c.A * c.A / c.L;
        // The part that grows with L allows for rounding in tau: a relative error e in L^2 / (2
        // A^2), multiplied by q = A^2 / L, shifts the point by about e L / 2.
        double tol = 1e-9 * c.A + 1e-13 * c.L;
        EXPECT_NEAR(TurningPointClass::ClothoidX(c.A, c.L), limit + q * std::sin(tau), tol) << c.L;
        EXPECT_NEAR(TurningPointClass::ClothoidY(c.A, c.L), limit - q * std::cos(tau), tol) << c.L;
    }
}

TEST(Clothoid, CoordinatesAreOddInTheLengthAndEvenInTheParameter) {
    for (double tau : {0.5, 3.9, 4.1, 34.0, 1000.0}) {
        // Inverts tau = L^2 / (2 A^2), so tau = 0.5 gives L = 120. The comparisons are exact:
        // changing a sign may not alter any other bit.
        const double A = 120, L = A * std::sqrt(2 * tau);
        TPoint2D p = TurningPointClass::ClothoidPoint(A, L);
        EXPECT_EQ(TurningPointClass::ClothoidX(A, -L), -p.x) << tau;
        EXPECT_EQ(TurningPointClass::ClothoidY(A, -L), -p.y) << tau;
        EXPECT_EQ(TurningPointClass::ClothoidX(-A, L), p.x) << tau;
        EXPECT_EQ(TurningPointClass::ClothoidY(-A, L), p.y) << tau;
    }
}

TEST(Clothoid, ValuesThatCannotBeComputedAreNumericErrors) {
    // The division 0 / 0 has no value, and the cases below overflow or start from infinity or NaN.
    // Each must throw instead of returning a coordinate that is not finite.
    EXPECT_THROW(TurningPointClass::ClothoidX(0, 0), EMathError);
    EXPECT_THROW(TurningPointClass::ClothoidY(0, 5), EMathError);
    // A tangent angle beyond any double.
    EXPECT_THROW(TurningPointClass::ClothoidX(1e-200, 1e200), EMathError);
    EXPECT_THROW(TurningPointClass::ClothoidY(100, std::numeric_limits<double>::infinity()), EMathError);
    EXPECT_THROW(TurningPointClass::ClothoidPoint(100, std::nan("")), EMathError);
}

TEST(ArcOffset, QuarterCircle) {
    EXPECT_NEAR(TurningPointClass::ArcOffsetX(75, M_PI / 2, 0), 75, 1e-12);
    EXPECT_NEAR(TurningPointClass::ArcOffsetY(75, M_PI / 2, 0), 75, 1e-12);
    // Starting heading rotates the offset.
    EXPECT_NEAR(TurningPointClass::ArcOffsetX(75, M_PI / 2, M_PI / 2), -75, 1e-12);
    // The quarter circle from heading 0 ends at (75, 75); turned by 90 degrees, that offset
    // becomes (-75, 75).
    EXPECT_NEAR(TurningPointClass::ArcOffsetY(75, M_PI / 2, M_PI / 2), 75, 1e-12);
}
