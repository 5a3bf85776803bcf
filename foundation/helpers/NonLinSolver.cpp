/*
 * Finds roots of residual functions by Newton's method with an estimated Jacobian, and separately
 * inverts 4 x 4 matrices. Each iteration evaluates the residuals, tests them, builds the Jacobian,
 * solves for the step and adds it to X. One template runs this for vectors and for a single
 * number, so Scalar and ScalarMatrix have to offer the operations of TVectorClass and TMatrixClass
 * with the same results. X is the first guess on entry and the point reached on return, also when
 * the answer is false.
 */
#include "foundation/helpers/NonLinSolver.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/ZvAssert.h"

namespace nonlinsolver {
// Each element has its own limit, which still counts as within. The negated test makes a NaN fail,
// so it cannot pass for convergence.
template <class Vector> bool AllWithin(const Vector& v, const Vector& tolerance) {
    for (int32_t k = 1; k <= v.Count(); ++k)
        if (!(std::fabs(v.GetValue(k)) <= tolerance.GetValue(k))) return false;
    return true;
}

// One unknown on the stack, with the vector and matrix operations the iteration uses, so that a
// one-unknown solve allocates nothing and still takes the same steps.
struct Scalar {
    explicit Scalar(int32_t) {}
    double value = 0;
    int32_t Count() const { return 1; }
    double GetValue(int32_t) const { return value; }
    void SetValue(int32_t, double v) { value = v; }
    void Add(const Scalar& other) { value += other.value; }
    void Scale(double factor) { value *= factor; }
    void Assign(const Scalar& other) { value = other.value; }
    bool EqualWithin(const Scalar& other, double tolerance) const {
        return std::fabs(value - other.value) <= tolerance;
    }
    double MaxAbs() const { return std::max(0.0, std::fabs(value)); }
};
struct ScalarMatrix {
    ScalarMatrix(int32_t, int32_t) {}
    double value = 0;
    int32_t Rows() const { return 1; }
    int32_t Columns() const { return 1; }
    void SetValue(int32_t, int32_t, double v) { value = v; }
    bool SolveVector(Scalar& b, bool strict) {
        // The layout crout expects for n = 1: the row stride is 2, so element (1, 1) lies at index
        // 3, and place 0 of the other arrays is unused.
        double lu[4] = {0, 0, 0, value}, scale[2], rhs[2] = {0, b.value};
        int32_t permutation[2], sign;
        const double tolerance = TMatrixClass::DefaultPivotTolerance;
        if (!crout::Decompose(lu, 1, permutation, scale, sign, strict, tolerance)) return false;
        crout::Solve(lu, 1, permutation, rhs, tolerance);
        b.value = rhs[1];
        return true;
    }
};

// Forward differences, one column per unknown, at the cost of n residual calls. F must hold the
// residuals at the X passed in. X is shifted one element at a time and each is put back from its
// saved value, so it leaves unchanged.
template <class Vector, class Matrix, class Residual>
void Jacobian(Vector& X, const Vector& F, Matrix& J, const Residual& residual) {
    const int32_t n = X.Count();
    ZV_ASSERT(F.Count() == n && J.Rows() == n && J.Columns() == n, "NonLinearJacobian: sizes differ");
    Vector fh(n);
    for (int32_t a = 1; a <= n; ++a) {
        double xa = X.GetValue(a);
        // The shift is a thousandth of the value, 0.05 for 50. Below 1e-12 it becomes 1e-12 with
        // the sign of xa, and positive for an xa of 0, so the divisor does not start from a zero
        // shift.
        double h = 0.001 * xa;
        if (std::fabs(h) < 1e-12) {
            h = (xa > 0 ? 1.0 : xa < 0 ? -1.0 : 0.0) * 1e-12;
            if (std::fabs(h) < 1e-12) h = 1e-12;
        }
        X.SetValue(a, xa + h);
        // Read back so that the quotient divides by the shift X really took after rounding, not by
        // the h asked for.
        double xh = X.GetValue(a);
        residual(X, fh);
        X.SetValue(a, xa);
        for (int32_t e = 1; e <= n; ++e)
            J.SetValue(e, a, (fh.GetValue(e) - F.GetValue(e)) / (xh - xa));
    }
}

// For x^2 - 4 at x = 3 the residual is 5 and the estimated slope 6.003, so the step is -0.833 and
// X moves to about 2.167. With maxIterations below 1 it answers false and leaves X alone.
template <class Vector, class Matrix, class Residual, class StepProc>
bool Solve(int32_t maxIterations, Vector& X, const Vector& stepTolerance, const Vector& residualTolerance,
           const Residual& residual, const StepProc& stepCallback, void* param) {
    const int32_t n = X.Count();
    Matrix jacobian(n, n);
    Vector f(n), step(n), bestX(n), previousX(n), beforePreviousX(n);
    double best = 0;
    for (int32_t i = 1; i <= maxIterations; ++i) {
        residual(X, f);
        double size = f.MaxAbs();
        // best starts at 0, so the first point has to be taken without comparing.
        if (i == 1 || size < best) {
            bestX.Assign(X);
            best = size;
        }
        // The older point must be saved before previousX is overwritten. After the step below,
        // beforePreviousX, previousX and X are three successive points.
        beforePreviousX.Assign(previousX);
        previousX.Assign(X);
        // Tested before the Jacobian, so a first guess that already fits costs one residual call
        // and stays as it is.
        if (AllWithin(f, residualTolerance)) return true;
        Jacobian(X, f, jacobian, residual);
        // Newton's step solves J * step = -f; step carries the right-hand side in and the solution
        // out.
        step.Assign(f);
        step.Scale(-1);
        jacobian.SolveVector(step, false);
        bool stop = false;
        if (stepCallback) stepCallback(step, param, X, bestX, stop);
        if (!stop) {
            // The step is added before its size is tested, so X includes the last small step when
            // the answer is true.
            X.Add(step);
            if (AllWithin(step, stepTolerance)) return true;
        }
        // Points 1, 2 and again 1 show such a jump; the next iteration then starts from (1 + 2) /
        // 2 = 1.5.
        if (i >= 3 && beforePreviousX.EqualWithin(X, 0.001)) {
            // Jumping between two points: settle between them.
            X.Add(previousX);
            X.Scale(0.5);
        }
    }
    return false;
}
} // namespace nonlinsolver

void NonLinearJacobian(TVectorClass& X, const TVectorClass& F, TMatrixClass& J,
                       const TResidualProc& residual) {
    nonlinsolver::Jacobian(X, F, J, residual);
}

bool SolveNonLinear(int32_t maxIterations, TVectorClass& X, const TVectorClass& stepTolerance,
                    const TVectorClass& residualTolerance, const TResidualProc& residual,
                    const TNonLinearStepProc& stepCallback, void* param) {
    return nonlinsolver::Solve<TVectorClass, TMatrixClass>(maxIterations, X, stepTolerance, residualTolerance,
                                                           residual, stepCallback, param);
}

bool SolveNonLinear(int32_t maxIterations, double& x, double stepTolerance, double residualTolerance,
                    const std::function<double(double)>& residual) {
    using nonlinsolver::Scalar;
    Scalar X(1), stepLimit(1), residualLimit(1);
    X.value = x;
    stepLimit.value = stepTolerance;
    residualLimit.value = residualTolerance;
    // Adapts a plain function of one number to the form the template calls, with the result in the
    // second argument.
    auto scalarResidual = [&residual](Scalar& at, Scalar& F) { F.value = residual(at.value); };
    // No step callback: a null pointer stands where the vector form takes one.
    const bool converged = nonlinsolver::Solve<Scalar, nonlinsolver::ScalarMatrix>(
        maxIterations, X, stepLimit, residualLimit, scalarResidual,
        static_cast<void (*)(Scalar&, void*&, Scalar&, Scalar&, bool&)>(nullptr), nullptr);
    x = X.value;
    return converged;
}

// Gauss-Jordan elimination on m with the identity at its right. Since it works on a copy, inverse
// is written only on success and may be the same array as m.
bool InvertMatrix4(double (&inverse)[16], const double (&m)[16]) {
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 8; ++c)
            a[r][c] = c < 4 ? m[r * 4 + c] : (c - 4 == r ? 1.0 : 0.0);
    // Rows are exchanged through this index, not moved: row[c] is the stored row that supplies the
    // pivot of column c.
    int row[4] = {0, 1, 2, 3};
    for (int c = 0; c < 4; ++c) {
        // Taking the largest element as pivot limits rounding errors and copes with a zero on the
        // diagonal, such as m[0] = 0 in a matrix that can still be inverted.
        int best = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[row[r]][c]) > std::fabs(a[row[best]][c])) best = r;
        std::swap(row[c], row[best]);
        double pivot = a[row[c]][c];
        // Only an exact zero counts as singular, so a nearly singular matrix still yields an
        // inverse, with large elements.
        if (pivot == 0.0) return false;
        for (int r = c + 1; r < 4; ++r) {
            double f = a[row[r]][c] / pivot;
            for (int k = c; k < 8; ++k)
                a[row[r]][k] -= f * a[row[c]][k];
        }
    }
    // Goes from the last column up, scaling each pivot row to 1 and clearing the column above it.
    // Only the right half needs the arithmetic, as the left is known to end as the identity.
    for (int c = 3; c >= 0; --c) {
        double* pr = a[row[c]];
        for (int k = 4; k < 8; ++k)
            pr[k] /= pr[c];
        pr[c] = 1;
        for (int r = 0; r < c; ++r) {
            double f = a[row[r]][c];
            for (int k = 4; k < 8; ++k)
                a[row[r]][k] -= f * pr[k];
            a[row[r]][c] = 0;
        }
    }
    // Reading through row puts the result back in order, since stored row row[r] holds row r of
    // the inverse.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            inverse[r * 4 + c] = a[row[r]][c + 4];
    return true;
}
