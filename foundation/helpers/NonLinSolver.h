#pragma once
#include <cstdint>
#include <functional>

#include "foundation/helpers/Matrix.h"

// Fills F with the residuals at X.
using TResidualProc = std::function<void(TVectorClass& X, TVectorClass& F)>;
// May change the step, the parameter, X or the best X, or stop the iteration.
using TNonLinearStepProc =
    std::function<void(TVectorClass& step, void*& param, TVectorClass& X, TVectorClass& bestX, bool& stop)>;

// Newton iteration with a forward-difference Jacobian. True when converged; X
// then holds the root, otherwise the last iterate.
bool SolveNonLinear(int32_t maxIterations, TVectorClass& X, const TVectorClass& stepTolerance,
                    const TVectorClass& residualTolerance, const TResidualProc& residual,
                    const TNonLinearStepProc& stepCallback, void* param);
// The same iteration for one unknown x, on the stack; residual gives F at x.
bool SolveNonLinear(int32_t maxIterations, double& x, double stepTolerance, double residualTolerance,
                    const std::function<double(double)>& residual);
void NonLinearJacobian(TVectorClass& X, const TVectorClass& F, TMatrixClass& J,
                       const TResidualProc& residual);

// Inverse of a 4 x 4 matrix of doubles (Gauss-Jordan with partial pivoting); False when singular.
bool InvertMatrix4(double (&inverse)[16], const double (&m)[16]);
