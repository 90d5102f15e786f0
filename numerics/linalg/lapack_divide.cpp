// mldivide (A\B) and mrdivide (B/A) through LAPACK: an LU solve for a
// square A, the least squares solution DGELSS/ZGELSS otherwise. A \ B
// factors A' (A's rows as LAPACK's columns) and solves with the transposed
// factors. B/A is solved as the transposed problem A' X' = B', which the
// row-stored engine matrices present to LAPACK without reordering. A real
// square A is factored in its own storage: the arguments are the native's
// to overwrite, and A is dropped once the solution stands.
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/interp_internal.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_least_squares.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lapack_workspace.h"
#include "numerics/linalg/scalar_operands.h"

namespace {

struct Operand {
  int rows = 0, columns = 0;
  double* re = nullptr;
  double* im = nullptr;
};

Operand readOperand(EngineContext* ctx, int position) {
  Operand o;
  getDoubleMatrix(ctx, position, &o.rows, &o.columns, &o.re, &o.im);
  return o;
}

int callElementwise(EngineContext* ctx, const char* name) {
  return callFunctionByName(ctx, name, currentLibraryScope(ctx), 2, 1, false, false, true);
}

// The operand kinds that LAPACK does not solve: 1 when the caller goes on,
// else the status to return (the element-wise call by name, or 46).
int screenOperands(EngineContext* ctx, int divisor, const char* scalarSignature,
                   const char* elementwise, bool* solve) {
  *solve = false;
  if (scaleByRealScalar(ctx, divisor, 1 - divisor, true)) return StatusOk;
  const bool matrices = checkArgumentSignature(ctx, 2, "CC") == 0;
  if (!matrices && checkArgumentSignature(ctx, 2, scalarSignature) != 0)
    return isSingleScalar(ctx, divisor) ? callElementwise(ctx, elementwise) : ErrorWrongType;
  const Operand a = readOperand(ctx, divisor);
  if (!matrices || (a.rows == 1 && a.columns == 1)) return callElementwise(ctx, elementwise);
  *solve = true;
  return StatusOk;
}

// Drops both operands and pushes [].
int pushEmptyResult(EngineContext* ctx) {
  if (int st = checkLapackRoom(ctx, 0, 0, 0, 8)) return st;
  popValues(ctx, 2);
  return pushEmptyMatrix(ctx);
}

// The +Inf result of an exactly singular square system, real: the top
// value, filled and stripped of its imaginary part.
void makeInfiniteResult(EngineContext* ctx, double* re, int rows, int columns, bool complex) {
  fillWithInfinity(re, rows, columns);
  if (complex) dropImaginaryPart(ctx);
}

// Least squares: the result pushed above both operands, the arrays above it.
int checkLeastSquaresRoom(EngineContext* ctx, const LeastSquaresProblem& p, int64_t resultCells,
                          int m, int n, int q, int p0) {
  const int64_t big = std::max(m, n), small = std::min(m, n);
  const int64_t figure =
      p.complex
          ? 16 * (big * p0 + std::max<int64_t>(big, p0) + int64_t(m) * n + 2 * small) + 48 * small -
                8
          : 8 * (big * q + std::max({big, 2 * small, int64_t(q)}) + int64_t(m) * n + 4 * small);
  return checkLapackRoom(ctx, figure, resultCells, 1, leastSquaresLayout(p).bytes);
}

// A \ B with A square (n x n) and B n x p: the solution takes B's place.
int solveSquareLeft(EngineContext* ctx, const Operand& a, Operand b) {
  const LapackInt n = a.rows, p = b.columns;
  const int64_t nn = int64_t(n) * n, np = int64_t(n) * p;
  LapackLayoutSize layout;
  int st;
  if (a.im == nullptr) {
    const LapackInt q = b.im ? 2 * p : p;  // the imaginary parts as more columns
    // A's rows are the columns of A': it is factored where it lies (A is
    // dropped afterwards), and the solve uses the transposed factors. A
    // single column B (its imaginary part right after its real part) is
    // already LAPACK's n x q array and is solved in place.
    const bool inPlace = p == 1;
    layout.doubles(inPlace ? 0 : int64_t(n) * q).ints(n);
    st = checkLapackRoom(ctx, 8 * int64_t(n) * (n + 2 * int64_t(q)) + 4 * int64_t(n), 0, 0,
                         layout.bytes);
    if (st) return st;
    LapackWorkArea w = openLapackWorkArea(ctx);
    double* y = inPlace ? b.re : takeLapackDoubles(&w, int64_t(n) * q);
    LapackInt* pivots = takeLapackInts(&w, n);
    if (!inPlace) {
      packRealForLapack(b.re, y, n, p);
      if (b.im) packRealForLapack(b.im, y + np, n, p);
    }
    LapackInt info = 0;
    clearLapackError();
    dgetrf_(&n, &n, a.re, &n, pivots, &info);
    if ((st = checkLapackParameters(info))) return st;
    if (info == 0) dgetrs_("T", &n, &q, a.re, &n, pivots, y, &n, &info, 1);
    if ((st = checkLapackParameters(info))) return st;
    if (info > 0) {
      makeInfiniteResult(ctx, b.re, n, p, b.im != nullptr);
    } else if (!inPlace) {
      unpackRealFromLapack(y, b.re, n, p);
      if (b.im) unpackRealFromLapack(y + np, b.im, n, p);
    }
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  // Complex A: a real B gets zero imaginary parts, once the room is known.
  layout.complexes(nn).complexes(np).ints(n);
  st = checkLapackRoom(ctx, 16 * n * (int64_t(n) + p) + 4 * int64_t(n), b.im ? 0 : np, 0,
                       layout.bytes);
  if (st) return st;
  if (!b.im) {
    makeTopValueComplex(ctx, nullptr);
    b = readOperand(ctx, 0);
  }
  LapackWorkArea w = openLapackWorkArea(ctx);
  double* x = takeLapackComplexes(&w, nn);
  double* y = takeLapackComplexes(&w, np);
  LapackInt* pivots = takeLapackInts(&w, n);
  packComplexTransposedForLapack(a.re, a.im, x, n, n);
  packComplexForLapack(b.re, b.im, y, n, p);
  LapackInt info = 0;
  clearLapackError();
  zgetrf_(&n, &n, x, &n, pivots, &info);
  if ((st = checkLapackParameters(info))) return st;
  if (info == 0) zgetrs_("T", &n, &p, x, &n, pivots, y, &n, &info, 1);
  if ((st = checkLapackParameters(info))) return st;
  if (info > 0)
    makeInfiniteResult(ctx, b.re, n, p, true);
  else
    unpackComplexFromLapack(y, b.re, b.im, n, p);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// A \ B with A m x n (m != n), B m x p: the n x p least squares solution.
int solveLeastSquaresLeft(EngineContext* ctx, const Operand& a, const Operand& b) {
  const int m = a.rows, n = a.columns, p = b.columns;
  const int big = std::max(m, n);
  const bool complex = a.im != nullptr;
  const int q = !complex && b.im ? 2 * p : p;
  const LeastSquaresProblem problem{m, n, q, big, complex};
  const bool complexResult = complex || b.im != nullptr;
  int st =
      checkLeastSquaresRoom(ctx, problem, (complexResult ? 2 : 1) * int64_t(n) * p, m, n, q, p);
  if (st) return st;
  double *xre, *xim = nullptr;
  pushDoubleMatrix(ctx, n, p, &xre, complexResult ? &xim : nullptr);
  LapackWorkArea w = openLapackWorkArea(ctx);
  LeastSquaresArrays arrays = takeLeastSquaresArrays(&w, problem);
  if (complex) {
    packComplexForLapack(a.re, a.im, arrays.a, m, n);
    packComplexForLapackLd(b.re, b.im, arrays.b, big, m, p);
  } else {
    packRealForLapack(a.re, arrays.a, m, n);
    packRealForLapackLd(b.re, arrays.b, big, m, p);
    if (b.im) packRealForLapackLd(b.im, arrays.b + int64_t(big) * p, big, m, p);
  }
  st = solveLeastSquares(&w, problem, arrays, big * DBL_EPSILON);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  if (complex) {
    unpackComplexFromLapackLd(arrays.b, big, xre, xim, n, p);
  } else {
    unpackRealFromLapackLd(arrays.b, big, xre, n, p);
    if (b.im) unpackRealFromLapackLd(arrays.b + int64_t(big) * p, big, xim, n, p);
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

// B / A with A square (n x n) and B r x n, as A' X' = B'.
int solveSquareRight(EngineContext* ctx, const Operand& a, const Operand& b) {
  const LapackInt n = a.rows, r = b.rows;
  const int64_t nn = int64_t(n) * n, rn = int64_t(r) * n;
  LapackLayoutSize layout;
  int st;
  if (a.im == nullptr) {
    // A's storage is A' and B's (real rows, then imaginary rows) is B' with
    // 2r columns, as LAPACK reads them: both are solved where they lie, B'
    // becoming X', which is X row by row. A is dropped afterwards.
    const LapackInt q = b.im ? 2 * r : r;
    layout.ints(n);
    st = checkLapackRoom(ctx, 8 * (nn + int64_t(n) * q) + 4 * int64_t(n), 0, 0, layout.bytes);
    if (st) return st;
    LapackWorkArea w = openLapackWorkArea(ctx);
    LapackInt* pivots = takeLapackInts(&w, n);
    LapackInt info = 0;
    clearLapackError();
    dgesv_(&n, &q, a.re, &n, pivots, b.re, &n, &info);
    if ((st = checkLapackParameters(info))) return st;
    popValues(ctx, 1);
    if (info > 0) makeInfiniteResult(ctx, b.re, r, n, b.im != nullptr);
    return StatusOk;
  }
  // Complex A: the r x n complex result is pushed above both operands.
  layout.complexes(nn).complexes(rn).ints(n);
  st = checkLapackRoom(ctx, 16 * n * (int64_t(n) + r) + 4 * int64_t(n), 2 * rn, 1, layout.bytes);
  if (st) return st;
  double *xre, *xim;
  pushDoubleMatrix(ctx, r, n, &xre, &xim);
  LapackWorkArea w = openLapackWorkArea(ctx);
  double* x = takeLapackComplexes(&w, nn);
  double* y = takeLapackComplexes(&w, rn);
  LapackInt* pivots = takeLapackInts(&w, n);
  packComplexTransposedForLapack(a.re, a.im, x, n, n);
  packComplexTransposedForLapack(b.re, b.im, y, r, n);
  LapackInt info = 0;
  clearLapackError();
  zgesv_(&n, &r, x, &n, pivots, y, &n, &info);
  if ((st = checkLapackParameters(info))) {
    popValues(ctx, 1);
    return st;
  }
  if (info > 0)
    makeInfiniteResult(ctx, xre, r, n, true);
  else
    unpackComplexTransposedFromLapack(y, xre, xim, r, n);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

// B / A with A m x n (m != n), B r x n: the r x m least squares solution of
// A' X' = B' (A^H X^H = B^H for a complex A).
int solveLeastSquaresRight(EngineContext* ctx, const Operand& a, const Operand& b) {
  const int m = a.rows, n = a.columns, r = b.rows;
  const int big = std::max(m, n);
  const bool complex = a.im != nullptr;
  const int q = !complex && b.im ? 2 * r : r;
  const LeastSquaresProblem problem{n, m, q, big, complex};
  const bool complexResult = complex || b.im != nullptr;
  int st =
      checkLeastSquaresRoom(ctx, problem, (complexResult ? 2 : 1) * int64_t(r) * m, n, m, q, r);
  if (st) return st;
  double *xre, *xim = nullptr;
  pushDoubleMatrix(ctx, r, m, &xre, complexResult ? &xim : nullptr);
  LapackWorkArea w = openLapackWorkArea(ctx);
  LeastSquaresArrays arrays = takeLeastSquaresArrays(&w, problem);
  if (complex) {
    packComplexConjTransposedForLapack(a.re, a.im, arrays.a, m, n);
    packComplexConjTransposedForLapackLd(b.re, b.im, arrays.b, big, r, n);
  } else {
    packRealTransposedForLapack(a.re, arrays.a, m, n);
    packRealTransposedForLapackLd(b.re, arrays.b, big, r, n);
    if (b.im) packRealTransposedForLapackLd(b.im, arrays.b + int64_t(big) * r, big, r, n);
  }
  st = solveLeastSquares(&w, problem, arrays, big * DBL_EPSILON);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  if (complex) {
    unpackComplexConjTransposedFromLapackLd(arrays.b, big, xre, xim, m, r);
  } else {
    unpackRealTransposedFromLapackLd(arrays.b, big, xre, m, r);
    if (b.im) unpackRealTransposedFromLapackLd(arrays.b + int64_t(big) * r, big, xim, m, r);
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

}  // namespace

int natives::lapackMldivide(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return nargin < 2 ? ErrorTooFewArgin : ErrorTooManyArgin;
  bool solve = false;
  int st = screenOperands(ctx, 1, "cA", "ldivide", &solve);
  if (!solve) return st;
  const Operand a = readOperand(ctx, 1), b = readOperand(ctx, 0);
  if (b.rows != a.rows && b.rows != 0) return ErrorIncompatibleSize;
  if (a.rows == 0 || b.rows == 0) return pushEmptyResult(ctx);
  if (a.rows == a.columns) return solveSquareLeft(ctx, a, b);
  return solveLeastSquaresLeft(ctx, a, b);
}

int natives::lapackMrdivide(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return nargin < 2 ? ErrorTooFewArgin : ErrorTooManyArgin;
  bool solve = false;
  int st = screenOperands(ctx, 0, "Ac", "rdivide", &solve);
  if (!solve) return st;
  const Operand a = readOperand(ctx, 0), b = readOperand(ctx, 1);
  if (b.columns != a.columns && b.columns != 0) return ErrorIncompatibleSize;
  if (a.columns == 0 || b.columns == 0) return pushEmptyResult(ctx);
  if (a.rows == a.columns) return solveSquareRight(ctx, a, b);
  return solveLeastSquaresRight(ctx, a, b);
}
