// inv (DGESV/ZGESV with an identity right-hand side) and pinv (the least
// squares solution DGELSS/ZGELSS of a tall problem with an identity
// right-hand side).
#include <algorithm>
#include <cfloat>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_least_squares.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lapack_square.h"
#include "numerics/linalg/lapack_workspace.h"

int natives::lapackInv(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  SquareArgument x;
  int st = readSquareArgument(ctx, &x);
  if (st) return st;
  const LapackInt n = x.n;
  if (n == 0) return StatusOk;
  const bool complex = x.im != nullptr;
  const int64_t nn = int64_t(n) * n;
  // A real right-hand side is the argument's own storage: the identity is
  // written there, and the solution takes its place. A is solved as its
  // transpose, which its rows present to LAPACK as they lie (a complex one
  // interleaved in storage order): the solution inv(A.') = inv(A).', column
  // by column, is inv(A) row by row.
  LapackLayoutSize layout;
  if (complex)
    layout.complexes(2 * nn);
  else
    layout.doubles(nn);
  layout.ints(n);
  st = checkLapackRoom(ctx, (complex ? 32 : 16) * nn + 4 * int64_t(n), 0, 0, layout.bytes);
  if (st) return st;

  LapackWorkArea w = openLapackWorkArea(ctx);
  double* a = complex ? takeLapackComplexes(&w, nn) : takeLapackDoubles(&w, nn);
  double* b = complex ? takeLapackComplexes(&w, nn) : x.re;
  LapackInt* pivots = takeLapackInts(&w, n);
  LapackInt info = 0;
  clearLapackError();
  if (complex) {
    packComplexTransposedForLapack(x.re, x.im, a, n, n);
    setLapackComplexIdentity(b, n);
    zgesv_(&n, &n, a, &n, pivots, b, &n, &info);
  } else {
    std::memcpy(a, x.re, size_t(nn) * sizeof(double));
    setLapackRealIdentity(b, n);
    dgesv_(&n, &n, a, &n, pivots, b, &n, &info);
  }
  st = checkLapackParameters(info);
  if (st) return st;
  // An exactly singular matrix gives a real matrix of +Inf.
  if (info > 0) {
    fillWithInfinity(x.re, n, n);
    if (complex) dropImaginaryPart(ctx);
  } else if (complex) {
    unpackComplexTransposedFromLapack(b, x.re, x.im, n, n);
  }
  return StatusOk;
}

int natives::lapackPinv(EngineContext* ctx, int nargin, int, void*) {
  if (nargin < 1 || nargin > 2) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  if (checkArgumentSignature(ctx, nargin, "C[r") != 0) return ErrorWrongType;
  double tolerance = -1;
  if (nargin == 2) getRealScalar(ctx, 0, &tolerance);
  const int position = nargin - 1;
  int m = 0, n = 0;
  double *re, *im;
  getDoubleMatrix(ctx, position, &m, &n, &re, &im);
  const bool complex = im != nullptr;
  if (m == 0 || n == 0) {
    if (nargin == 2) popValues(ctx, 1);
    return StatusOk;
  }
  // The problem is made tall: a wide A is handed over as its (conjugate)
  // transpose, and the solution read back transposed.
  const int big = std::max(m, n), small = std::min(m, n);
  LeastSquaresProblem p{big, small, big, big, complex};
  const int64_t resultCells = (complex ? 2 : 1) * int64_t(m) * n;
  const int64_t bb = int64_t(big) * big, bs = int64_t(big) * small;
  const int64_t figure = complex ? 16 * (bb + big + bs) + 80 * int64_t(small) - 8
                                 : 8 * (bb + std::max(big, 2 * small) + bs + 4 * int64_t(small));
  int st = checkLapackRoom(ctx, figure, resultCells, 1, leastSquaresLayout(p).bytes);
  if (st) return st;
  if (nargin == 2) popValues(ctx, 1);
  double *xre, *xim = nullptr;
  pushDoubleMatrix(ctx, n, m, &xre, complex ? &xim : nullptr);

  LapackWorkArea w = openLapackWorkArea(ctx);
  LeastSquaresArrays arrays = takeLeastSquaresArrays(&w, p);
  if (complex) {
    if (m >= n)
      packComplexForLapack(re, im, arrays.a, m, n);
    else
      packComplexConjTransposedForLapack(re, im, arrays.a, m, n);
    setLapackComplexIdentity(arrays.b, big);
  } else {
    if (m >= n)
      packRealForLapack(re, arrays.a, m, n);
    else
      packRealTransposedForLapack(re, arrays.a, m, n);
    setLapackRealIdentity(arrays.b, big);
  }
  const double rcond = tolerance >= 0 ? tolerance : big * DBL_EPSILON;
  st = solveLeastSquares(&w, p, arrays, rcond);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  if (complex) {
    if (m >= n)
      unpackComplexFromLapackLd(arrays.b, big, xre, xim, small, big);
    else
      unpackComplexConjTransposedFromLapackLd(arrays.b, big, xre, xim, small, big);
  } else {
    if (m >= n)
      unpackRealFromLapackLd(arrays.b, big, xre, small, big);
    else
      unpackRealTransposedFromLapackLd(arrays.b, big, xre, small, big);
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
