#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "alignment/curves/TurningPoint.h"

namespace {

struct GoldenRow {
    double A, L, tau, x, y;
};

std::vector<GoldenRow> ReadGolden() {
    std::string name = KAVRO_TEST_DATA;
    name += "/../alignment/golden/clothoid_table.csv";
    std::ifstream in(name);
    std::vector<GoldenRow> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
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
        int k = forY ? 2 * n + 1 : 2 * n;
        double fact = 1;
        for (int i = 2; i <= k; ++i)
            fact *= i;
        sum += (n % 2 ? -1.0 : 1.0) * L / fact / (forY ? 4 * n + 3 : 4 * n + 1) * std::pow(tau, k);
    }
    return sum;
}

} // namespace

TEST(Clothoid, MatchesFresnelIntegralsUpToTangentAngleTwelve) {
    auto rows = ReadGolden();
    ASSERT_EQ(rows.size(), 65u);
    for (const auto& r : rows) {
        // Cancellation in the alternating series costs digits at large angles.
        double tol = 1e-7 * std::max(1.0, r.L) * (r.tau > 6 ? 100 : 1);
        EXPECT_NEAR(TurningPointClass::ClothoidX(r.A, r.L), r.x, tol) << "A " << r.A << " tau " << r.tau;
        EXPECT_NEAR(TurningPointClass::ClothoidY(r.A, r.L), r.y, tol) << "A " << r.A << " tau " << r.tau;
    }
}

TEST(Clothoid, KeepsTheElevenTermsWhereTheyAreExact) {
    for (const auto& r : ReadGolden()) {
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
            EXPECT_GT(std::fabs(ElevenTerms(r.A, r.L, false) - r.x), 1.0);
        }
}

TEST(Clothoid, SmallAnglesAndOrigin) {
    EXPECT_EQ(TurningPointClass::ClothoidY(50, 0), 0);
    EXPECT_EQ(TurningPointClass::ClothoidX(50, 0), 0);
    double A = 400, L = 2;
    EXPECT_NEAR(TurningPointClass::ClothoidX(A, L), L, 1e-9);
    EXPECT_NEAR(TurningPointClass::ClothoidY(A, L), L * L * L / (6 * A * A), 1e-12);
}

TEST(Clothoid, ZeroParameterIsANumericErrorNotNaN) {
    EXPECT_THROW(TurningPointClass::ClothoidX(0, 0), EMathError);
    EXPECT_THROW(TurningPointClass::ClothoidY(0, 5), EMathError);
    // Far beyond any transition: refused rather than summed into overflow.
    EXPECT_THROW(TurningPointClass::ClothoidX(1, 1e4), EMathError);
}

TEST(ArcOffset, QuarterCircle) {
    EXPECT_NEAR(TurningPointClass::ArcOffsetX(75, M_PI / 2, 0), 75, 1e-12);
    EXPECT_NEAR(TurningPointClass::ArcOffsetY(75, M_PI / 2, 0), 75, 1e-12);
    // Starting heading rotates the offset.
    EXPECT_NEAR(TurningPointClass::ArcOffsetX(75, M_PI / 2, M_PI / 2), -75, 1e-12);
    EXPECT_NEAR(TurningPointClass::ArcOffsetY(75, M_PI / 2, M_PI / 2), 75, 1e-12);
}
