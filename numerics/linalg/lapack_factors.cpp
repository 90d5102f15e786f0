// chol (DPOTRF/ZPOTRF), hess (DGEHRD and DORGHR / ZGEHRD and ZUNGHR) and
// balance (DGEBAL/ZGEBAL, scaling only) of one square matrix.
#include <algorithm>
#include <cstring>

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

// The square argument, its [] case answered: [] for each output.
int readSquareOrAnswerEmpty(EngineContext* ctx, int nargin, int nargout, int maxOutputs,
                            SquareArgument* a, bool* done) {
  *done = false;
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  if (std::max(nargout, 1) > maxOutputs) return ErrorTooManyArgout;
  if (int st = readSquareArgument(ctx, a)) return st;
  if (a->n > 0) return StatusOk;
  *done = true;
  const int outputs = std::max(nargout, 1);
  if (int st = checkLapackRoom(ctx, 0, 0, outputs, 0)) return st;
  pushEmptyResults(ctx, outputs - 1);
  return StatusOk;
}

double* packSquare(LapackWorkArea* w, const SquareArgument& a) {
  const int64_t nn = int64_t(a.n) * a.n;
  if (a.im != nullptr) {
    double* x = takeLapackComplexes(w, nn);
    packComplexForLapack(a.re, a.im, x, a.n, a.n);
    return x;
  }
  double* x = takeLapackDoubles(w, nn);
  packRealForLapack(a.re, x, a.n, a.n);
  return x;
}

LapackLayoutSize squareLayout(const SquareArgument& a, int copies) {
  LapackLayoutSize s;
  return s.doubles((a.im != nullptr ? 2 : 1) * int64_t(a.n) * a.n * copies);
}

// Whether every diagonal element of the packed factor is a positive number.
bool positiveDiagonal(const double* x, LapackInt n, bool complex) {
  for (LapackInt i = 0; i < n; i++)
    if (!(x[(complex ? 2 : 1) * (i + int64_t(n) * i)] > 0)) return false;
  return true;
}

}  // namespace

namespace {

// chol of a real A in the argument's own storage. Its rows are the columns
// of A', whose lower triangle is A's upper one: DPOTRF("L") factors that
// as L L' with L = R', and L column by column is R row by row. The
// argument is kept in the work area, to be put back when A is not
// positive definite.
int cholInPlace(EngineContext* ctx, const SquareArgument& a) {
  const LapackInt n = a.n;
  const int64_t nn = int64_t(n) * n;
  if (int st = checkLapackRoom(ctx, 8 * nn, 0, 0, squareLayout(a, 1).bytes)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  double* kept = takeLapackDoubles(&w, nn);
  std::memcpy(kept, a.re, size_t(nn) * sizeof(double));
  LapackInt info = 0;
  clearLapackError();
  dpotrf_("L", &n, a.re, &n, &info, 1);
  int st = checkLapackParameters(info);
  if (st == StatusOk && (info > 0 || !positiveDiagonal(a.re, n, false))) st = ErrorBadArgument;
  if (st) {
    std::memcpy(a.re, kept, size_t(nn) * sizeof(double));
    return st;
  }
  clearBelowDiagonals(a.re, nullptr, n, 0);
  return StatusOk;
}

}  // namespace

int natives::lapackChol(EngineContext* ctx, int nargin, int nargout, void*) {
  SquareArgument a;
  bool done = false;
  if (int st = readSquareOrAnswerEmpty(ctx, nargin, nargout, 1, &a, &done)) return st;
  if (done) return StatusOk;
  const LapackInt n = a.n;
  if (a.im == nullptr) return cholInPlace(ctx, a);
  // Complex: A interleaved in storage order is A.', whose lower triangle
  // is A's upper one transposed; ZPOTRF("L") factors the Hermitian matrix
  // it completes, conj(A), as L L^H, and R = L.' (R^H R = A) is L's
  // array read row by row.
  const int64_t nn = int64_t(n) * n;
  if (int st = checkLapackRoom(ctx, 16 * nn, 0, 0, squareLayout(a, 1).bytes)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  double* x = takeLapackComplexes(&w, nn);
  packComplexTransposedForLapack(a.re, a.im, x, n, n);
  LapackInt info = 0;
  clearLapackError();
  zpotrf_("L", &n, x, &n, &info, 1);
  int st = checkLapackParameters(info);
  // Not positive definite; a NaN that the factorisation carried through to
  // the diagonal counts as a failed pivot too.
  if (st == StatusOk && (info > 0 || !positiveDiagonal(x, n, true))) st = ErrorBadArgument;
  if (st) return st;
  unpackComplexTransposedFromLapack(x, a.re, a.im, n, n);
  clearBelowDiagonals(a.re, a.im, n, 0);
  return StatusOk;
}

int natives::lapackHess(EngineContext* ctx, int nargin, int nargout, void*) {
  SquareArgument a;
  bool done = false;
  if (int st = readSquareOrAnswerEmpty(ctx, nargin, nargout, 2, &a, &done)) return st;
  if (done) return StatusOk;
  const LapackInt n = a.n, one = 1;
  const bool complex = a.im != nullptr, vectors = nargout == 2;
  const int outputs = vectors ? 2 : 1;
  const int64_t nn = int64_t(n) * n, parts = complex ? 2 : 1;
  // H, with P also a copy of H (P is formed in the factors' place); TAU
  // n - 1; DGEHRD and DORGHR: LWORK >= n.
  LapackLayoutSize layout = squareLayout(a, vectors ? 2 : 1);
  layout.doubles(parts * std::max<LapackInt>(1, n - 1)).doubles(parts * n);
  const int64_t figure = complex ? 16 * nn * outputs + 24 * int64_t(n) + 16 * std::max(1, 2 * n)
                                 : 8 * (nn + n - 1 + std::max(1, n));
  const LapackRoom room{figure, outputs * matrixCells(n, n, complex), outputs, layout.bytes};
  if (int st = reserveLapackResults(ctx, 1, room)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  double* x = packSquare(&w, a);
  double* h = vectors ? takeLapackDoubles(&w, parts * nn) : x;
  double* tau = takeLapackDoubles(&w, parts * std::max<LapackInt>(1, n - 1));
  const LapackInt lwork = remainingLapackWork(w, complex ? 16 : 8);
  double* work = reinterpret_cast<double*>(w.next);
  LapackInt info = 0;
  clearLapackError();
  if (complex)
    zgehrd_(&n, &one, &n, x, &n, tau, work, &lwork, &info);
  else
    dgehrd_(&n, &one, &n, x, &n, tau, work, &lwork, &info);
  if (info == 0 && vectors) {
    std::copy(x, x + parts * nn, h);
    if (complex)
      zunghr_(&n, &one, &n, x, &n, tau, work, &lwork, &info);
    else
      dorghr_(&n, &one, &n, x, &n, tau, work, &lwork, &info);
  }
  if (int st = checkLapackParameters(info)) {
    releaseLapackResults(ctx);
    return st;
  }
  dropLapackArguments(ctx, 1);
  // H with zeros below the first subdiagonal, then P on top.
  pushFromLapack(ctx, h, n, n, n, complex);
  double *re, *im;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &re, &im);
  clearBelowDiagonals(re, im, n, 1);
  if (vectors) pushFromLapack(ctx, x, n, n, n, complex);
  return StatusOk;
}

int natives::lapackBalance(EngineContext* ctx, int nargin, int nargout, void*) {
  SquareArgument a;
  bool done = false;
  if (int st = readSquareOrAnswerEmpty(ctx, nargin, nargout, 2, &a, &done)) return st;
  if (done) return StatusOk;
  const LapackInt n = a.n;
  const bool complex = a.im != nullptr, scaling = nargout == 2;
  const int outputs = scaling ? 2 : 1;
  const int64_t nn = int64_t(n) * n;
  LapackLayoutSize layout = squareLayout(a, 1);
  layout.doubles(n);
  const LapackRoom room{complex ? 16 * nn + 8 * int64_t(n) : 8 * (nn + n),
                        matrixCells(n, n, complex) + (scaling ? nn : 0), outputs, layout.bytes};
  if (int st = reserveLapackResults(ctx, 1, room)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  double* x = packSquare(&w, a);
  double* scale = takeLapackDoubles(&w, n);
  LapackInt ilo = 0, ihi = 0, info = 0;
  clearLapackError();
  if (complex)
    zgebal_("S", &n, x, &n, &ilo, &ihi, scale, &info, 1);
  else
    dgebal_("S", &n, x, &n, &ilo, &ihi, scale, &info, 1);
  if (int st = checkLapackParameters(info)) {
    releaseLapackResults(ctx);
    return st;
  }
  dropLapackArguments(ctx, 1);
  // B = T^-1 A T, then T = diag(scale) on top.
  pushFromLapack(ctx, x, n, n, n, complex);
  if (scaling) {
    double* t;
    pushDoubleMatrix(ctx, n, n, &t, nullptr);
    unpackRealDiagonalMatrix(scale, t, n, n);
  }
  return StatusOk;
}
