// schur through DGEES/ZGEES: the Schur form T, or [U, T] with A = U T U'.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_square.h"
#include "numerics/linalg/lapack_workspace.h"

namespace {

// Computes a Schur decomposition on the engine's value stack. The built-in checks its one square
// argument, reserves room for the results and for LAPACK's arrays, and packs the matrix into the
// work area, where the routine overwrites it with T. Only after success is the argument dropped
// and T, then U, pushed. The sizes summed first must cover the same arrays as the takes made
// later, since those takes check no bounds.
LapackLayoutSize schurLayout(int64_t n, bool complex, bool vectors) {
  LapackLayoutSize s;
  if (complex)  // ZGEES: LWORK >= 2n, RWORK n
    return s.complexes(n * n)
        .complexes(n)
        .complexes(vectors ? n * n : 0)
        .doubles(n)
        .complexes(std::max<int64_t>(1, 2 * n));
  // DGEES: LWORK >= 3n
  return s.doubles(n * n)
      .doubles(n)
      .doubles(n)
      .doubles(vectors ? n * n : 0)
      .doubles(std::max<int64_t>(1, 3 * n));
}

// Only a floor in bytes: lapackMinimumBytes takes the larger of it and the results plus the
// layout. For a real 3 x 3 matrix with vectors it gives 8 * (9 + 18 + 6) = 264, while 18 result
// cells and a layout of 312 bytes need 456.
int64_t schurFigure(int64_t n, bool complex, bool vectors) {
  const int64_t squares = n * n * (vectors ? 2 : 1);
  if (complex) return 16 * squares + 24 * n + 16 * std::max<int64_t>(1, 2 * n);
  return 8 * (std::max<int64_t>(1, 3 * n) + squares + 2 * n);
}

}  // namespace

int natives::lapackSchur(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  const int outputs = std::max(nargout, 1);
  if (outputs > 2) return ErrorTooManyArgout;
  SquareArgument a;
  if (int st = readSquareArgument(ctx, &a)) return st;
  const LapackInt n = a.n;
  if (n == 0) {
    if (int st = checkLapackRoom(ctx, 0, 0, outputs, 0)) return st;
    // The empty argument itself stays as T, the last output.
    pushEmptyResults(ctx, outputs - 1);
    return StatusOk;
  }
  const bool complex = a.im != nullptr, vectors = outputs == 2;
  const int64_t nn = int64_t(n) * n;
  const LapackRoom room{schurFigure(n, complex, vectors), matrixCells(n, n, complex) * outputs,
                        outputs, schurLayout(n, complex, vectors).bytes};
  if (int st = reserveLapackResults(ctx, 1, room)) return st;

  LapackWorkArea w = openLapackWorkArea(ctx);
  const char jobvs = vectors ? 'V' : 'N';
  // LAPACK wants a leading dimension of at least 1 even when no vectors are asked for.
  const LapackInt ldvs = vectors ? n : 1;
  LapackInt sdim = 0, info = 0, unused = 0;
  double *t, *vs;
  clearLapackError();
  if (complex) {
    t = takeLapackComplexes(&w, nn);
    double* values = takeLapackComplexes(&w, n);
    vs = takeLapackComplexes(&w, vectors ? nn : 0);
    double* rwork = takeLapackDoubles(&w, n);
    const LapackInt lwork = remainingLapackWork(w, 16);
    packComplexForLapack(a.re, a.im, t, n, n);
    zgees_(&jobvs, "N", nullptr, &n, t, &n, &sdim, values, vs, &ldvs,
           reinterpret_cast<double*>(w.next), &lwork, rwork, &unused, &info, 1, 1);
  } else {
    t = takeLapackDoubles(&w, nn);
    double* wr = takeLapackDoubles(&w, n);
    double* wi = takeLapackDoubles(&w, n);
    vs = takeLapackDoubles(&w, vectors ? nn : 0);
    const LapackInt lwork = remainingLapackWork(w, 8);
    packRealForLapack(a.re, t, n, n);
    dgees_(&jobvs, "N", nullptr, &n, t, &n, &sdim, wr, wi, vs, &ldvs,
           reinterpret_cast<double*>(w.next), &lwork, &unused, &info, 1, 1);
  }
  int st = checkLapackParameters(info);
  if (st == StatusOk && info > 0) st = ErrorNoConvergence;
  if (st) {
    releaseLapackResults(ctx);
    return st;
  }
  dropLapackArguments(ctx, 1);
  pushFromLapack(ctx, t, n, n, n, complex);
  double *re, *im = nullptr;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &re, &im);
  // A real T may hold 2 x 2 blocks for complex eigenvalue pairs, so its first subdiagonal is kept.
  // This must run while T is on top, before U is pushed.
  clearBelowDiagonals(re, im, n, complex ? 0 : 1);
  if (vectors) pushFromLapack(ctx, vs, n, n, n, complex);
  return StatusOk;
}
