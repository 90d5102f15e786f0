// inv (DGESV/ZGESV with an identity right-hand side) and pinv (from the
// economy singular value decomposition DGESVD/ZGESVD).
#include <algorithm>
#include <cfloat>
#include <cmath>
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
#include "numerics/linalg/lapack_svd_step.h"
#include "numerics/linalg/lapack_workspace.h"

namespace {

// pinv(A) = V S+ U' (n x m, row by row) from the first q singular triples:
// X(r, t) = sum over i < q of conj(Vt(i, r)) / s_i conj(U(t, i)), the
// LAPACK arrays column by column (complex ones interleaved).
void writePseudoInverse(const SvdArrays& x, int m, int n, int q, double* xre, double* xim) {
  for (int r = 0; r < n; r++)
    for (int t = 0; t < m; t++) {
      double sr = 0, si = 0;
      for (int i = 0; i < q; i++) {
        const int64_t v = i + int64_t(r) * x.ldvt, u = t + int64_t(i) * x.ldu;
        if (xim == nullptr) {
          sr += x.vt[v] * x.u[u] / x.s[i];
        } else {
          const double a = x.vt[2 * v], b = x.vt[2 * v + 1], c = x.u[2 * u], d = x.u[2 * u + 1];
          sr += (a * c - b * d) / x.s[i];
          si -= (a * d + b * c) / x.s[i];
        }
      }
      xre[int64_t(r) * m + t] = sr;
      if (xim != nullptr) xim[int64_t(r) * m + t] = si;
    }
}

}  // namespace

int natives::lapackInv(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  SquareArgument x;
  int st = readSquareArgument(ctx, &x);
  if (st) return st;
  const LapackInt n = x.n;
  if (n == 0) return StatusOk;
  const bool complex = x.im != nullptr;
  // A real scalar is inverted as 1 / x is, so that inv(-0) is -Inf like the
  // divisions.
  if (n == 1 && !complex) {
    x.re[0] = 1 / x.re[0];
    return StatusOk;
  }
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
  // From the economy decomposition A = U S V': memory in proportion to A
  // whatever its shape (a least squares solve against an identity would
  // take max(m, n)^2).
  const SvdProblem p{m, n, complex, 'S', 'S'};
  const int64_t resultCells = (complex ? 2 : 1) * int64_t(m) * n;
  const LapackLayoutSize layout = svdLayout(p);
  int st = checkLapackRoom(ctx, layout.bytes, resultCells, 1, layout.bytes);
  if (st) return st;
  if (nargin == 2) popValues(ctx, 1);
  getDoubleMatrix(ctx, 0, &m, &n, &re, &im);
  double *xre, *xim = nullptr;
  pushDoubleMatrix(ctx, n, m, &xre, complex ? &xim : nullptr);

  LapackWorkArea w = openLapackWorkArea(ctx);
  SvdArrays x{};
  st = runSvd(&w, p, re, im, &x);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  // Singular values not above t s1 (t = max(m, n) 2^-52 by default) are
  // left out.
  const double t = tolerance >= 0 ? tolerance : std::max(m, n) * DBL_EPSILON;
  const int q = std::isnan(x.s[0]) ? std::min(m, n) : svdNumericalRank(p, x.s, t * x.s[0]);
  writePseudoInverse(x, m, n, q, xre, xim);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
