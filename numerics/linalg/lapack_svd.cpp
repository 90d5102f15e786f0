// svd through DGESVD/ZGESVD: the singular values, or U, S and V, full size
// or economy size.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_svd_step.h"

namespace {

// The bytes the SVD reserves besides its arrays: the matrices U, V and a
// copy of A, and the routine's own workspace, per element width.
int64_t svdFigure(int64_t m, int64_t n, bool complex) {
  const int64_t k = std::min(m, n), big = std::max(m, n);
  if (complex)
    return 16 * (n * n + m * m + big + 2 * k + m * n) + 8 * (k + std::max(3 * k, 5 * k - 4));
  return 4 * n + 8 * (n * n + m * m + std::max(3 * k + big, 5 * k) + m * n);
}

// An argument without rows or columns is the last output; the others are [].
int emptySvd(EngineContext* ctx, int nargin, int outputs) {
  if (int st = checkLapackRoom(ctx, 0, 0, outputs, 0)) return st;
  if (nargin == 2) popValues(ctx, 1);
  pushEmptyResults(ctx, outputs - 1);
  return StatusOk;
}

}  // namespace

int natives::lapackSvd(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 1 || nargin > 2) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  const int outputs = std::max(nargout, 1);
  if (outputs > 3) return ErrorTooManyArgout;
  bool economy = false;
  if (readEconomyFlag(ctx, nargin, &economy) != StatusOk) return ErrorWrongType;
  int m = 0, n = 0;
  double *re, *im;
  getDoubleMatrix(ctx, nargin - 1, &m, &n, &re, &im);
  if (m == 0 || n == 0) return emptySvd(ctx, nargin, outputs);
  const bool complex = im != nullptr;
  const int k = std::min(m, n);
  // The economy V' takes only the k rows that V keeps (JOBVT "S"), so a
  // long row vector does not ask for an n x n array.
  const SvdProblem p{m, n, complex,
                     outputs == 1 ? 'N'
                     : economy    ? 'S'
                                  : 'A',
                     outputs == 3 ? (economy ? 'S' : 'A') : 'N'};
  const int uColumns = svdUColumns(p), vColumns = svdVtRows(p);
  const int sRows = economy ? k : m, sColumns = economy ? k : n;
  LapackRoom room{svdFigure(m, n, complex), k, outputs, svdLayout(p).bytes};
  if (outputs > 1)
    room.resultCells = matrixCells(m, uColumns, complex) + matrixCells(sRows, sColumns, false) +
                       matrixCells(n, vColumns, complex);
  if (int st = reserveLapackResults(ctx, nargin, room)) return st;

  LapackWorkArea w = openLapackWorkArea(ctx);
  SvdArrays x;
  if (int st = runSvd(&w, p, re, im, &x)) {
    releaseLapackResults(ctx);
    return st;
  }
  dropLapackArguments(ctx, nargin);
  double *outRe, *outIm = nullptr;
  if (outputs == 1) {
    pushDoubleMatrix(ctx, k, 1, &outRe, nullptr);
    std::copy(x.s, x.s + k, outRe);
    return StatusOk;
  }
  if (outputs == 3) {
    pushDoubleMatrix(ctx, n, vColumns, &outRe, complex ? &outIm : nullptr);
    if (complex)
      unpackComplexConjTransposedFromLapackLd(x.vt, x.ldvt, outRe, outIm, vColumns, n);
    else
      unpackRealTransposedFromLapackLd(x.vt, x.ldvt, outRe, vColumns, n);
  }
  pushDoubleMatrix(ctx, sRows, sColumns, &outRe, nullptr);
  unpackRealDiagonalMatrix(x.s, outRe, sRows, sColumns);
  pushDoubleMatrix(ctx, m, uColumns, &outRe, complex ? &outIm : nullptr);
  if (complex)
    unpackComplexFromLapackLd(x.u, x.ldu, outRe, outIm, m, uColumns);
  else
    unpackRealFromLapackLd(x.u, x.ldu, outRe, m, uColumns);
  return StatusOk;
}
