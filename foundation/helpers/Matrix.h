#pragma once
#include <cstdint>
#include <vector>

#include "foundation/helpers/ZvMemoryWatch.h"

// 1-based vector of doubles; element 0 is unused.
class TVectorClass : public ZvMemoryWatchClass {
    ZV_DECLARE_CLASS(TVectorClass)
public:
    explicit TVectorClass(int32_t n);
    int32_t Count() const { return n_; }
    double GetValue(int32_t i) const { return i >= 1 && i <= n_ ? values_[size_t(i)] : 0.0; }
    void SetValue(int32_t i, double value) {
        if (i >= 1 && i <= n_) values_[size_t(i)] = value;
    }
    void Add(const TVectorClass& other);
    void Scale(double factor);
    void Assign(const TVectorClass& other);
    bool EqualWithin(const TVectorClass& other, double tolerance) const;
    double MaxAbs() const;
    std::vector<double>& Values() { return values_; }
    int64_t MemoryUsage() const override;

private:
    int32_t n_;
    std::vector<double> values_;
    // A second array of the same length that no operation uses; the memory
    // figure counts it.
    std::vector<double> spare_;
};

// The LU steps of TMatrixClass on storage of the caller's: a 1-based square of n rows with row
// stride n + 1, and 1-based permutation, scale and b of n + 1 elements. A small system solves on the
// stack with them, as a matrix would.
namespace crout {
bool Decompose(double* lu, int32_t n, int32_t* permutation, double* scale, int32_t& sign, bool strict,
               double pivotTolerance);
void Solve(const double* lu, int32_t n, const int32_t* permutation, double* b, double pivotTolerance);
// The same steps with the size taken as it comes, which Decompose and Solve leave for sizes other than
// three: a three-by-three system through these gives the very bits it gives through those.
bool DecomposeAnySize(double* lu, int32_t n, int32_t* permutation, double* scale, int32_t& sign, bool strict,
                      double pivotTolerance);
void SolveAnySize(const double* lu, int32_t n, const int32_t* permutation, double* b, double pivotTolerance);
// The circle through three plan points: the rows (2x, 2z, 1) against -(x^2 + z^2), through the strict
// steps at the default tolerance, written out for that shape. b[1..3] take what Solve would give, where
// Decompose would succeed; the answer is whether it would.
bool SolveCircleFit(const double (&x)[3], const double (&z)[3], double (&b)[4]);
} // namespace crout

// Dense 1-based matrix with an LU solve (Crout, implicit row scaling, partial pivoting).
class TMatrixClass : public ZvMemoryWatchClass {
    ZV_DECLARE_CLASS(TMatrixClass)
public:
    TMatrixClass(int32_t rows, int32_t columns);
    int32_t Rows() const { return rows_; }
    int32_t Columns() const { return columns_; }
    double GetValue(int32_t row, int32_t column) const;
    void SetValue(int32_t row, int32_t column, double value);
    // b is 1-based (size rows + 1) and receives x.
    bool Solve(std::vector<double>& b, bool strict);
    bool SolveVector(TVectorClass& v, bool strict) { return Solve(v.Values(), strict); }
    bool Decompose(bool strict);
    bool Decomposed() const { return decomposed_; }
    static constexpr double DefaultPivotTolerance = 1e-50;
    double PivotTolerance = DefaultPivotTolerance;
    int64_t MemoryUsage() const override;

private:
    double& At(std::vector<double>& m, int32_t r, int32_t c) {
        return m[size_t(r) * size_t(columns_ + 1) + size_t(c)];
    }
    int32_t rows_, columns_;
    std::vector<double> values_, lu_;
    std::vector<int32_t> permutation_;
    int32_t sign_ = 1;
    bool decomposed_ = false;
};
