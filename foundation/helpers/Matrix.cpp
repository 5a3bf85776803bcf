/*
 * Implements 1-based vectors and matrices and solves linear systems by LU decomposition with
 * scaled partial pivoting. TMatrixClass factors a copy of its values through crout::Decompose and
 * keeps the factors, so further right-hand sides need only crout::Solve until SetValue changes an
 * element. The crout functions work on plain arrays, so a caller can solve without a matrix
 * object. SolveCircleFit repeats the same steps written out for one kind of three-row system, so a
 * change to the general steps has to be made there too, or the results drift apart.
 */
#include "foundation/helpers/Matrix.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(TVectorClass, ZvMemoryWatchClass)
ZV_DEFINE_ABSTRACT_CLASS(TMatrixClass, ZvMemoryWatchClass)

TVectorClass::TVectorClass(int32_t n)
    : ZvMemoryWatchClass(1), n_(std::max(n, 0)), values_(size_t(n_) + 1, 0.0), spare_(values_.size(), 0.0) {}

// A vector of another length is ignored and leaves this one unchanged.
void TVectorClass::Add(const TVectorClass& other) {
    if (other.n_ != n_) return;
    for (int32_t i = 1; i <= n_; ++i)
        values_[size_t(i)] += other.values_[size_t(i)];
}

void TVectorClass::Scale(double factor) {
    for (int32_t i = 1; i <= n_; ++i)
        values_[size_t(i)] *= factor;
}

// n_ is not copied with the values, so equal sizes are a precondition.
void TVectorClass::Assign(const TVectorClass& other) {
    ZV_ASSERT(other.n_ == n_, "TVectorClass.Assign: sizes differ");
    values_ = other.values_;
}

// The comparison is negated so that a NaN difference counts as unequal; two empty vectors are
// equal.
bool TVectorClass::EqualWithin(const TVectorClass& other, double tolerance) const {
    if (other.n_ != n_) return false;
    for (int32_t i = 1; i <= n_; ++i)
        if (!(std::fabs(values_[size_t(i)] - other.values_[size_t(i)]) <= tolerance)) return false;
    return true;
}

double TVectorClass::MaxAbs() const {
    double m = 0;
    for (int32_t i = 1; i <= n_; ++i)
        m = std::max(m, std::fabs(values_[size_t(i)]));
    return m;
}

// Counts 8 bytes per double, element 0 included: n = 3 gives 4 + 4 doubles, 64 bytes above the
// base figure.
int64_t TVectorClass::MemoryUsage() const {
    return ZvMemoryWatchClass::MemoryUsage() + 8 * int64_t(values_.size() + spare_.size());
}

// Negative sizes become 0. Row 0 and column 0 are allocated but unused, so a 3 x 3 matrix holds 16
// values and element (2, 3) lies at 2 * 4 + 3 = 11.
TMatrixClass::TMatrixClass(int32_t rows, int32_t columns)
    : ZvMemoryWatchClass(1), rows_(std::max(rows, 0)), columns_(std::max(columns, 0)),
      values_(size_t(rows_ + 1) * size_t(columns_ + 1), 0.0), lu_(values_.size(), 0.0),
      permutation_(size_t(rows_) + 1, 0) {}

double TMatrixClass::GetValue(int32_t row, int32_t column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return 0;
    return values_[size_t(row) * size_t(columns_ + 1) + size_t(column)];
}

// Places outside the matrix are ignored. A stored value makes the kept factors stale, so the next
// Solve factors again.
void TMatrixClass::SetValue(int32_t row, int32_t column, double value) {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
    At(values_, row, column) = value;
    decomposed_ = false;
}

namespace crout {

namespace {

// One body for any size: the curve fits solve three by three for every lane point, and with the size
// known when compiled the loops unroll. The arithmetic is the same source, so the same bits.
template <class Size>
bool DecomposeSized(double* lu, Size n, int32_t* permutation, double* scale, int32_t& sign, bool strict,
                    double pivotTolerance) {
    const size_t stride = size_t(n) + 1;
    auto at = [&](int32_t r, int32_t c) -> double& { return lu[size_t(r) * stride + size_t(c)]; };
    sign = 1;
    // Each row's scale is the inverse of its largest element, so that pivots are compared relative
    // to their row. A row with nothing above the tolerance makes the matrix singular and fails in
    // either mode; the negated test catches a NaN maximum too.
    for (int32_t i = 1; i <= n; ++i) {
        double big = 0;
        for (int32_t j = 1; j <= n; ++j)
            big = std::max(big, std::fabs(at(i, j)));
        if (!(big > pivotTolerance)) return false;
        scale[i] = 1.0 / big;
    }
    // Works column by column in place: the upper factor ends on and above the diagonal, the
    // multipliers of the lower one below it, whose diagonal of ones is not stored.
    for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i < j; ++i) {
            double sum = at(i, j);
            for (int32_t k = 1; k < i; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
        }
        double big = 0;
        int32_t pivotRow = j;
        for (int32_t i = j; i <= n; ++i) {
            double sum = at(i, j);
            for (int32_t k = 1; k < j; ++k)
                sum -= at(i, k) * at(k, j);
            at(i, j) = sum;
            // Rows (1, 100) and (1, 1) have scales 0.01 and 1, so their first elements rate 0.01
            // and 1 and the second row becomes the pivot.
            double figure = scale[i] * std::fabs(sum);
            // With >= the last of several equal figures wins; SolveCircleFit must break ties the
            // same way.
            if (figure >= big) {
                big = figure;
                pivotRow = i;
            }
        }
        // Whole rows are swapped, multipliers included. Only the scale of pivotRow needs updating,
        // because row j is not searched again.
        if (pivotRow != j) {
            for (int32_t k = 1; k <= n; ++k)
                std::swap(at(pivotRow, k), at(j, k));
            sign = -sign;
            scale[pivotRow] = scale[j];
        }
        permutation[j] = pivotRow;
        // Strict mode gives up on a pivot that is too small or NaN. Otherwise the tolerance takes
        // its place, so the division below stays possible and the caller gets an approximate
        // answer.
        if (!(std::fabs(at(j, j)) >= pivotTolerance)) {
            if (strict) return false;
            at(j, j) = pivotTolerance;
        }
        double inverse = 1.0 / at(j, j);
        for (int32_t i = j + 1; i <= n; ++i)
            at(i, j) *= inverse;
    }
    return true;
}

// b enters as the right-hand side and leaves as the solution. lu and permutation must come from a
// successful decomposition of the same size.
template <class Size>
void SolveSized(const double* lu, Size n, const int32_t* permutation, double* b, double pivotTolerance) {
    const size_t stride = size_t(n) + 1;
    auto at = [&](int32_t r, int32_t c) { return lu[size_t(r) * stride + size_t(c)]; };
    // Row of the first right-hand value above the tolerance. Until one is found there is nothing
    // worth subtracting, which saves work when b starts with zeros.
    int32_t first = 0;
    for (int32_t i = 1; i <= n; ++i) {
        int32_t p = permutation[i];
        // Replays the row swaps of the decomposition one at a time, in the same order, while
        // substituting forward.
        double sum = b[p];
        b[p] = b[i];
        if (first)
            for (int32_t j = first; j < i; ++j)
                sum -= at(i, j) * b[j];
        else if (std::fabs(sum) > pivotTolerance)
            first = i;
        b[i] = sum;
    }
    // Back substitution from the last row, where each b[j] to the right is already a solution.
    // Only this pass divides by the diagonal, since the lower factor's is all ones.
    for (int32_t i = n; i >= 1; --i) {
        double sum = b[i];
        for (int32_t j = i + 1; j <= n; ++j)
            sum -= at(i, j) * b[j];
        b[i] = sum / at(i, i);
    }
}

using Three = std::integral_constant<int32_t, 3>;

} // namespace

bool DecomposeAnySize(double* lu, int32_t n, int32_t* permutation, double* scale, int32_t& sign, bool strict,
                      double pivotTolerance) {
    return DecomposeSized(lu, n, permutation, scale, sign, strict, pivotTolerance);
}

void SolveAnySize(const double* lu, int32_t n, const int32_t* permutation, double* b, double pivotTolerance) {
    SolveSized(lu, n, permutation, b, pivotTolerance);
}

// Passing the size as a type lets the compiler fix the loop bounds for n = 3; other sizes run the
// same body with n known at run time.
bool Decompose(double* lu, int32_t n, int32_t* permutation, double* scale, int32_t& sign, bool strict,
               double pivotTolerance) {
    if (n == 3) return DecomposeSized(lu, Three{}, permutation, scale, sign, strict, pivotTolerance);
    return DecomposeSized(lu, n, permutation, scale, sign, strict, pivotTolerance);
}

void Solve(const double* lu, int32_t n, const int32_t* permutation, double* b, double pivotTolerance) {
    if (n == 3) return SolveSized(lu, Three{}, permutation, b, pivotTolerance);
    SolveSized(lu, n, permutation, b, pivotTolerance);
}

// For the points (1, 0), (0, 1), (-1, 0) the rows are (2, 0, 1), (0, 2, 1), (-2, 0, 1) and each
// right-hand value is -1, which gives b = (0, 0, -1). The centre is (-b[1], -b[2]) = (0, 0) and
// the squared radius b[1]^2 + b[2]^2 - b[3] = 1. b[1..3] are overwritten even when the answer is
// false, so use them only after true.
bool SolveCircleFit(const double (&x)[3], const double (&z)[3], double (&b)[4]) {
    // Every lane point asks this. The operations are those of the general steps, in their order; the
    // third column stays all ones until its own step, as row swaps only trade a one for a one.
    const double tolerance = TMatrixClass::DefaultPivotTolerance;
    double c1[3], c2[3], scale[3];
    for (int32_t r = 0; r < 3; ++r) {
        c1[r] = 2 * x[r];
        c2[r] = 2 * z[r];
        b[r + 1] = -(x[r] * x[r] + z[r] * z[r]);
        double big = 0;
        big = std::max(big, std::fabs(c1[r]));
        big = std::max(big, std::fabs(c2[r]));
        big = std::max(big, 1.0);
        if (!(big > tolerance)) return false;
        scale[r] = 1.0 / big;
    }
    // The multipliers already in c1 must travel with their rows. Row s is settled after the swap,
    // so its scale is not needed again.
    auto swapRows = [&](int32_t r, int32_t s) {
        std::swap(c1[r], c1[s]);
        std::swap(c2[r], c2[s]);
        scale[r] = scale[s];
    };
    // Column 1.
    double big = 0;
    int32_t pivot1 = 0;
    // In the example above rows 0 and 2 both rate 1, and >= makes row 2 the pivot.
    for (int32_t r = 0; r < 3; ++r) {
        const double figure = scale[r] * std::fabs(c1[r]);
        if (figure >= big) {
            big = figure;
            pivot1 = r;
        }
    }
    if (pivot1 != 0) swapRows(pivot1, 0);
    if (!(std::fabs(c1[0]) >= tolerance)) return false;
    double inverse = 1.0 / c1[0];
    c1[1] *= inverse;
    c1[2] *= inverse;
    // Column 2.
    big = 0;
    int32_t pivot2 = 1;
    for (int32_t r = 1; r < 3; ++r) {
        // Takes out column 1's share before rating the row; c2[0] is final by now.
        const double sum = c2[r] - c1[r] * c2[0];
        c2[r] = sum;
        const double figure = scale[r] * std::fabs(sum);
        if (figure >= big) {
            big = figure;
            pivot2 = r;
        }
    }
    if (pivot2 != 1) swapRows(pivot2, 1);
    if (!(std::fabs(c2[1]) >= tolerance)) return false;
    inverse = 1.0 / c2[1];
    c2[2] *= inverse;
    // Column 3: its last row is the pivot whatever its figure.
    double c3[3];
    c3[0] = 1;
    c3[1] = 1.0 - c1[1] * 1.0;
    // Subtracted in two steps, as in the general loop; folding them into one expression could
    // round differently.
    double sum = 1.0;
    sum -= c1[2] * c3[0];
    sum -= c2[2] * c3[1];
    c3[2] = sum;
    if (!(std::fabs(c3[2]) >= tolerance)) return false;
    // Forward: the rows as permuted, from the first that is not (nearly) zero.
    const int32_t permutation[4] = {0, pivot1 + 1, pivot2 + 1, 3};
    int32_t first = 0;
    for (int32_t i = 1; i <= 3; ++i) {
        const int32_t p = permutation[i];
        double s = b[p];
        b[p] = b[i];
        if (first) {
            for (int32_t j = first; j < i; ++j)
                s -= (j == 1 ? c1[i - 1] : c2[i - 1]) * b[j];
        } else if (std::fabs(s) > tolerance) {
            first = i;
        }
        b[i] = s;
    }
    // Back.
    b[3] = b[3] / c3[2];
    // c3[1] and c2[1] form the second row of the upper factor, c3[0], c2[0] and c1[0] the first.
    b[2] = (b[2] - c3[1] * b[3]) / c2[1];
    double top = b[1];
    top -= c2[0] * b[2];
    top -= c3[0] * b[3];
    b[1] = top / c1[0];
    return true;
}

} // namespace crout

// Factors lu_ and leaves values_ as set, so GetValue still answers the original elements. The flag
// is cleared first, so a matrix that is not square or cannot be factored does not count as
// decomposed.
bool TMatrixClass::Decompose(bool strict) {
    decomposed_ = false;
    if (rows_ != columns_) return false;
    lu_ = values_;
    std::vector<double> scale(size_t(rows_) + 1, 0.0);
    decomposed_ =
        crout::Decompose(lu_.data(), rows_, permutation_.data(), scale.data(), sign_, strict, PivotTolerance);
    return decomposed_;
}

// b is left untouched when the answer is false. strict matters only if this call has to factor;
// factors already kept are used as they are.
bool TMatrixClass::Solve(std::vector<double>& b, bool strict) {
    if (int64_t(b.size()) != int64_t(rows_) + 1) return false;
    if (!decomposed_ && !Decompose(strict)) return false;
    crout::Solve(lu_.data(), rows_, permutation_.data(), b.data(), PivotTolerance);
    return true;
}

int64_t TMatrixClass::MemoryUsage() const {
    return ZvMemoryWatchClass::MemoryUsage() + 8 * int64_t(values_.size() + lu_.size()) +
           4 * int64_t(permutation_.size());
}
