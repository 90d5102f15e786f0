// What the singular-value built-ins share: room checks made before anything
// changes (an overflow leaves the arguments as they were, so the rerun after
// growth gives the same result), the workspace of the values-only
// decomposition, column copies between row-major matrices and diagonal
// matrices made from a vector of values.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Room for pushes more values and cells more data cells; records the
// shortfall for the owner's growth.
int reserveRoom(EngineContext* ctx, int pushes, int64_t cells);

// Cells of workspace for the singular values alone of an m x n matrix.
int64_t singularValueCells(int m, int n, bool complex);

// The n singular values of the m x n matrix (re, im) in decreasing order, in
// a workspace of singularValueCells; a real matrix is overwritten. values
// points into the workspace. False when the iteration does not converge.
bool computeSingularValues(double* re, double* im, int m, int n, double* workspace,
                           double** values);

// The shape of [U, S, V] = svd(A) (economy when asked): U m x k1, S k1 x k2,
// V n x k2, and the data cells and values that computing them takes at its
// peak (the outputs, the kernel's workspace and, for a real matrix with more
// rows than columns, its transposed copy).
struct SvdFactorShape {
  int m, n, k1, k2;
  bool complex;
  int64_t cells;
  int pushes;
};
SvdFactorShape getSvdFactorShape(int m, int n, bool complex, bool economy);

// The arguments of rank, pinv, orth and null: A, positional arguments after
// it, and tol=. The named arguments are moved to the top (in place, so a
// rerun reads the same) and left there until the caller has its room: named
// counts their values (markers included), positional the others. tol keeps
// its value when tol= is not given. 130 for another name, 124 for more than
// maxPositional positional arguments.
struct ToleranceArgs {
  int named;
  int positional;
  double tol;
};
int readToleranceArgs(EngineContext* ctx, int nargin, int maxPositional, ToleranceArgs* args);

// S (k1 x k2) becomes diagonal with the leading values. values may be S's
// own storage: walking backwards, element (r, r) reads values[r] before
// anything at or below index r is written.
void setDiagonal(double* s, int k1, int k2, const double* values);
