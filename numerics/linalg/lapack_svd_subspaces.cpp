// cond, rank, orth and null from the singular value decomposition.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_svd_step.h"

namespace {

// Derives the condition number, the rank and orthonormal bases of the range and null space from
// one SVD. Each built-in reads its matrix, picks the job letters for the vectors it needs and
// calls decompose, which reserves room, runs the SVD and then drops the arguments. The result is
// pushed from arrays that still lie in the work area above it. After decompose, only the copied
// dimensions of the argument may be used, not its element pointers.
struct SvdArgument {
  int m = 0, n = 0;
  double *re = nullptr, *im = nullptr;
};

int readSvdArgument(EngineContext* ctx, int position, SvdArgument* a) {
  if (!isPlainMatrix(ctx, position)) return ErrorWrongType;
  return getDoubleMatrix(ctx, position, &a->m, &a->n, &a->re, &a->im) == StatusOk ? StatusOk
                                                                                  : ErrorWrongType;
}

// Byte floor for cond and rank only; orth and null pass 0 and let the layout decide. A real 3 x 2
// matrix gives 8 + 8 * (6 + 2 + 9) = 144.
int64_t condFigure(int64_t m, int64_t n, bool complex) {
  const int64_t k = std::min(m, n), big = std::max(m, n);
  if (complex)
    return 16 * (n * n + m * m + big + 2 * k + m * n) + 8 * (k + std::max(3 * k, 5 * k - 4));
  return 4 * n + 8 * (m * n + k + std::max(3 * k + big, 5 * k - 4));
}

// Decomposes the argument below the reservation; on success the arguments
// are dropped, the arrays stay readable above the results to come.
int decompose(EngineContext* ctx, int nargin, const SvdArgument& a, const SvdProblem& p,
              LapackRoom room, SvdArrays* x) {
  room.workBytes = svdLayout(p).bytes;
  if (int st = reserveLapackResults(ctx, nargin, room)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  if (int st = runSvd(&w, p, a.re, a.im, x)) {
    releaseLapackResults(ctx);
    return st;
  }
  dropLapackArguments(ctx, nargin);
  return StatusOk;
}

int pushRealResult(EngineContext* ctx, double value) {
  double* p;
  int st = pushDoubleMatrix(ctx, 1, 1, &p, nullptr);
  if (st == StatusOk) *p = value;
  return st;
}

}  // namespace

int natives::lapackCond(EngineContext* ctx, int nargin, int, void* data) {
  // One function serves two table records, told apart by the letter in their data field.
  const bool rank = reinterpret_cast<intptr_t>(data) == 'r';
  if (nargin < 1 || nargin > (rank ? 2 : 1))
    return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  if (checkArgumentSignature(ctx, nargin, "C[r") != 0) return ErrorWrongType;
  double tolerance = -1;
  if (nargin == 2) getRealScalar(ctx, 0, &tolerance);
  SvdArgument a;
  readSvdArgument(ctx, nargin - 1, &a);
  const bool complex = a.im != nullptr;
  if (a.m == 0 || a.n == 0) {
    if (int st = checkLapackRoom(ctx, 0, 2, 1, 0)) return st;
    popValues(ctx, nargin);
    return pushRealResult(ctx, rank ? 0.0 : std::numeric_limits<double>::infinity());
  }
  const SvdProblem p{a.m, a.n, complex, 'N', 'N'};
  SvdArrays x;
  if (int st = decompose(ctx, nargin, a, p, {condFigure(a.m, a.n, complex), 1, 1, 0}, &x))
    return st;
  const int k = std::min(a.m, a.n);
  // A smallest value of exactly 0 under a nonzero largest one gives Inf.
  if (!rank) return pushRealResult(ctx, x.s[0] / x.s[k - 1]);
  // Without this test a matrix with NaN or Inf would report rank 0, since NaN exceeds no
  // tolerance.
  if (std::isnan(x.s[0])) return pushRealResult(ctx, x.s[0]);
  return pushRealResult(ctx, svdNumericalRank(p, x.s, tolerance));
}

int natives::lapackOrth(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  SvdArgument a;
  if (int st = readSvdArgument(ctx, 0, &a)) return st;
  if (a.m == 0 || a.n == 0) return StatusOk;
  // runSvd reports success on such input, and its NaN values would count as rank 0 and yield an
  // empty basis.
  if (!allFinite(a.re, a.im, int64_t(a.m) * a.n)) return refuseNonFiniteMatrix(ctx);
  const bool complex = a.im != nullptr;
  const SvdProblem p{a.m, a.n, complex, 'S', 'N'};
  SvdArrays x;
  const int k = std::min(a.m, a.n);
  // The rank is not known yet, so room is reserved for all k columns: a real 5 x 3 matrix of rank
  // 2 reserves for 15 elements and pushes 10.
  if (int st = decompose(ctx, 1, a, p, {0, matrixCells(a.m, k, complex), 1, 0}, &x)) return st;
  // The first r columns of U span the range.
  const int r = svdNumericalRank(p, x.s);
  double *re, *im = nullptr;
  pushDoubleMatrix(ctx, a.m, r, &re, complex ? &im : nullptr);
  if (r == 0) return StatusOk;
  if (complex)
    unpackComplexFromLapackLd(x.u, x.ldu, re, im, a.m, r);
  else
    unpackRealFromLapackLd(x.u, x.ldu, re, a.m, r);
  return StatusOk;
}

int natives::lapackNull(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  SvdArgument a;
  if (int st = readSvdArgument(ctx, 0, &a)) return st;
  if (a.m == 0 || a.n == 0) return StatusOk;
  if (!allFinite(a.re, a.im, int64_t(a.m) * a.n)) return refuseNonFiniteMatrix(ctx);
  const bool complex = a.im != nullptr;
  // Job A is needed because a wide matrix has null vectors beyond its min(m, n) values: a 2 x 5
  // matrix of rank 2 has three, in rows 2 to 4 of V'.
  const SvdProblem p{a.m, a.n, complex, 'N', 'A'};
  SvdArrays x;
  if (int st = decompose(ctx, 1, a, p, {0, matrixCells(a.n, a.n, complex), 1, 0}, &x)) return st;
  // Rows r .. n-1 of V', transposed, span the null space.
  const int r = svdNumericalRank(p, x.s), n = a.n;
  double *re, *im = nullptr;
  pushDoubleMatrix(ctx, n, n - r, &re, complex ? &im : nullptr);
  if (r == n) return StatusOk;
  // V' is stored by columns, so row r starts r elements in, which is 2r doubles when complex.
  const int64_t offset = (complex ? 2 : 1) * int64_t(r);
  if (complex)
    unpackComplexConjTransposedFromLapackLd(x.vt + offset, x.ldvt, re, im, n - r, n);
  else
    unpackRealTransposedFromLapackLd(x.vt + offset, x.ldvt, re, n - r, n);
  return StatusOk;
}
