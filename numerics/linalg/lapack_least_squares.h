// The least squares solve shared by pinv, mldivide and mrdivide: DGELSS or
// ZGELSS on an m x n matrix with nrhs right-hand sides of leading
// dimension ldb, its arrays laid out in the work area in this order: the
// matrix, the right-hand sides, the singular values, for complex the real
// workspace, then the routine's workspace (all that is left).
#pragma once

#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lapack_workspace.h"

struct LeastSquaresProblem {
  LapackInt m, n, nrhs, ldb;
  bool complex;
};

struct LeastSquaresArrays {
  double* a;  // m x n, leading dimension m
  double* b;  // ldb x nrhs
  double* s;
  double* rwork;
};

// The arrays and the routine's documented minimum workspace.
LapackLayoutSize leastSquaresLayout(const LeastSquaresProblem& p);
LeastSquaresArrays takeLeastSquaresArrays(LapackWorkArea* w, const LeastSquaresProblem& p);
// Solves in place (the solution in the first n rows of b): 0, 9 when the
// singular values did not converge, or 107 for a parameter error.
int solveLeastSquares(LapackWorkArea* w, const LeastSquaresProblem& p, const LeastSquaresArrays& x,
                      double rcond);
