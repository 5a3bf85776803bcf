#include "foundation/helpers/Matrix.h"

#include <algorithm>
#include <cmath>

#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(TVectorClass, ZvMemoryWatchClass)
ZV_DEFINE_ABSTRACT_CLASS(TMatrixClass, ZvMemoryWatchClass)

TVectorClass::TVectorClass(int32_t n)
    : ZvMemoryWatchClass(1), n_(std::max(n, 0)), values_(size_t(n_) + 1, 0.0), spare_(values_.size(), 0.0) {}

void TVectorClass::Add(const TVectorClass& other) {
    if (other.n_ != n_) return;
    for (int32_t i = 1; i <= n_; ++i)
        values_[size_t(i)] += other.values_[size_t(i)];
}

void TVectorClass::Scale(double factor) {
    for (int32_t i = 1; i <= n_; ++i)
        values_[size_t(i)] *= factor;
}

void TVectorClass::Assign(const TVectorClass& other) {
    ZV_ASSERT(other.n_ == n_, "TVectorClass.Assign: sizes differ");
    values_ = other.values_;
}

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

int64_t TVectorClass::MemoryUsage() const {
    return ZvMemoryWatchClass::MemoryUsage() + 8 * int64_t(values_.size() + spare_.size());
}

TMatrixClass::TMatrixClass(int32_t rows, int32_t columns)
    : ZvMemoryWatchClass(1), rows_(std::max(rows, 0)), columns_(std::max(columns, 0)),
      values_(size_t(rows_ + 1) * size_t(columns_ + 1), 0.0), lu_(values_.size(), 0.0),
      permutation_(size_t(rows_) + 1, 0) {}

double TMatrixClass::GetValue(int32_t row, int32_t column) const {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return 0;
    return values_[size_t(row) * size_t(columns_ + 1) + size_t(column)];
}

void TMatrixClass::SetValue(int32_t row, int32_t column, double value) {
    if (row < 1 || row > rows_ || column < 1 || column > columns_) return;
    At(values_, row, column) = value;
    decomposed_ = false;
}

bool TMatrixClass::Decompose(bool strict) {
    decomposed_ = false;
    if (rows_ != columns_) return false;
    const int32_t n = rows_;
    lu_ = values_;
    sign_ = 1;
    std::vector<double> scale(size_t(n) + 1, 0.0);
    for (int32_t i = 1; i <= n; ++i) {
        double big = 0;
        for (int32_t j = 1; j <= n; ++j)
            big = std::max(big, std::fabs(At(lu_, i, j)));
        if (!(big > PivotTolerance)) return false;
        scale[size_t(i)] = 1.0 / big;
    }
    for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i < j; ++i) {
            double sum = At(lu_, i, j);
            for (int32_t k = 1; k < i; ++k)
                sum -= At(lu_, i, k) * At(lu_, k, j);
            At(lu_, i, j) = sum;
        }
        double big = 0;
        int32_t pivotRow = j;
        for (int32_t i = j; i <= n; ++i) {
            double sum = At(lu_, i, j);
            for (int32_t k = 1; k < j; ++k)
                sum -= At(lu_, i, k) * At(lu_, k, j);
            At(lu_, i, j) = sum;
            double figure = scale[size_t(i)] * std::fabs(sum);
            if (figure >= big) {
                big = figure;
                pivotRow = i;
            }
        }
        if (pivotRow != j) {
            for (int32_t k = 1; k <= n; ++k)
                std::swap(At(lu_, pivotRow, k), At(lu_, j, k));
            sign_ = -sign_;
            scale[size_t(pivotRow)] = scale[size_t(j)];
        }
        permutation_[size_t(j)] = pivotRow;
        if (!(std::fabs(At(lu_, j, j)) >= PivotTolerance)) {
            if (strict) return false;
            At(lu_, j, j) = PivotTolerance;
        }
        double inverse = 1.0 / At(lu_, j, j);
        for (int32_t i = j + 1; i <= n; ++i)
            At(lu_, i, j) *= inverse;
    }
    decomposed_ = true;
    return true;
}

bool TMatrixClass::Solve(std::vector<double>& b, bool strict) {
    if (int64_t(b.size()) != int64_t(rows_) + 1) return false;
    if (!decomposed_ && !Decompose(strict)) return false;
    const int32_t n = rows_;
    int32_t first = 0;
    for (int32_t i = 1; i <= n; ++i) {
        int32_t p = permutation_[size_t(i)];
        double sum = b[size_t(p)];
        b[size_t(p)] = b[size_t(i)];
        if (first)
            for (int32_t j = first; j < i; ++j)
                sum -= At(lu_, i, j) * b[size_t(j)];
        else if (std::fabs(sum) > PivotTolerance)
            first = i;
        b[size_t(i)] = sum;
    }
    for (int32_t i = n; i >= 1; --i) {
        double sum = b[size_t(i)];
        for (int32_t j = i + 1; j <= n; ++j)
            sum -= At(lu_, i, j) * b[size_t(j)];
        b[size_t(i)] = sum / At(lu_, i, i);
    }
    return true;
}

int64_t TMatrixClass::MemoryUsage() const {
    return ZvMemoryWatchClass::MemoryUsage() + 8 * int64_t(values_.size() + lu_.size()) +
           4 * int64_t(permutation_.size());
}
