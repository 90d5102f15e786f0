// qr through DGEQRF (DGEQPF with column pivoting for three outputs) and
// DORGQR (complex: ZGEQRF or ZGEQPF, ZUNG2R): the packed factors, [Q, R]
// or [Q, R, E], full size or economy size.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_workspace.h"

namespace {

struct QrShape {
  LapackInt m, n, k;
  bool complex;
  bool economy;
  int outputs;
  LapackInt qColumns() const { return economy ? k : m; }
  LapackInt rRows() const { return economy ? k : m; }
  bool pivoted() const { return outputs == 3; }
};

struct QrArrays {
  double* a;  // m x max(m, n), leading dimension m: A, then Q
  double* tau;
  LapackInt* pivots;
  double* rwork;
};

// The documented minimum workspace: DGEQRF n, DORGQR the columns of Q,
// DGEQPF 3n (ZGEQPF n complex elements, reserved as 4n doubles).
int64_t minimumWork(const QrShape& s) {
  int64_t work = std::max<int64_t>({1, s.n, s.qColumns()});
  if (s.pivoted()) work = std::max<int64_t>(work, s.complex ? 4 * s.n : 3 * s.n);
  return work;
}

LapackLayoutSize qrLayout(const QrShape& s) {
  const int64_t parts = s.complex ? 2 : 1;
  LapackLayoutSize l;
  l.doubles(parts * s.m * std::max(s.m, s.n)).doubles(parts * s.k);
  if (s.pivoted()) l.ints(s.n);
  if (s.pivoted() && s.complex) l.doubles(2 * int64_t(s.n));
  return l.doubles(parts * minimumWork(s));
}

int64_t resultCells(const QrShape& s) {
  if (s.outputs == 1) return matrixCells(s.m, s.n, s.complex);
  int64_t cells =
      matrixCells(s.m, s.qColumns(), s.complex) + matrixCells(s.rRows(), s.n, s.complex);
  if (s.pivoted()) cells += s.economy ? s.n : int64_t(s.n) * s.n;
  return cells;
}

// Factors A: R on and above the diagonal, the Householder vectors below.
int factor(LapackWorkArea* w, const QrShape& s, const double* re, const double* im, QrArrays* x) {
  const int64_t parts = s.complex ? 2 : 1;
  x->a = takeLapackDoubles(w, parts * s.m * std::max(s.m, s.n));
  x->tau = takeLapackDoubles(w, parts * s.k);
  x->pivots = s.pivoted() ? takeLapackInts(w, s.n) : nullptr;
  x->rwork = s.pivoted() && s.complex ? takeLapackDoubles(w, 2 * int64_t(s.n)) : nullptr;
  const LapackInt lwork = remainingLapackWork(*w, s.complex ? 16 : 8);
  double* work = reinterpret_cast<double*>(w->next);
  if (s.complex)
    packComplexForLapack(re, im, x->a, s.m, s.n);
  else
    packRealForLapack(re, x->a, s.m, s.n);
  LapackInt info = 0;
  clearLapackError();
  if (s.pivoted()) {
    std::fill(x->pivots, x->pivots + s.n, 0);  // every column free
    if (s.complex)
      zgeqpf_(&s.m, &s.n, x->a, &s.m, x->pivots, x->tau, work, x->rwork, &info);
    else
      dgeqpf_(&s.m, &s.n, x->a, &s.m, x->pivots, x->tau, work, &info);
  } else if (s.complex) {
    zgeqrf_(&s.m, &s.n, x->a, &s.m, x->tau, work, &lwork, &info);
  } else {
    dgeqrf_(&s.m, &s.n, x->a, &s.m, x->tau, work, &lwork, &info);
  }
  return checkLapackParameters(info);
}

// Forms Q (its first qColumns columns) in the factors' place.
int formQ(LapackWorkArea* w, const QrShape& s, QrArrays* x) {
  const LapackInt lwork = remainingLapackWork(*w, s.complex ? 16 : 8);
  double* work = reinterpret_cast<double*>(w->next);
  const LapackInt columns = s.qColumns();
  LapackInt info = 0;
  clearLapackError();
  if (s.complex)
    zung2r_(&s.m, &columns, &s.k, x->a, &s.m, x->tau, work, &info);
  else
    dorgqr_(&s.m, &columns, &s.k, x->a, &s.m, x->tau, work, &lwork, &info);
  return checkLapackParameters(info);
}

// Pushes R, the upper triangle of the factors' first rRows rows.
void pushR(EngineContext* ctx, const QrShape& s, const double* a) {
  double *re, *im = nullptr;
  pushDoubleMatrix(ctx, s.rRows(), s.n, &re, s.complex ? &im : nullptr);
  if (s.complex)
    unpackComplexUpperTriangleLd(a, s.m, re, im, s.rRows(), s.n);
  else
    unpackRealUpperTriangleLd(a, s.m, re, s.rRows(), s.n);
}

// E: the permutation matrix with A E = Q R, or (economy) the row of column
// numbers with A(:, E) = Q R.
void pushPermutation(EngineContext* ctx, const QrShape& s, const LapackInt* pivots) {
  double* e;
  if (s.economy) {
    pushDoubleMatrix(ctx, 1, s.n, &e, nullptr);
    for (LapackInt i = 0; i < s.n; i++) e[i] = pivots[i];
    return;
  }
  pushDoubleMatrix(ctx, s.n, s.n, &e, nullptr);
  std::fill(e, e + int64_t(s.n) * s.n, 0.0);
  for (LapackInt i = 0; i < s.n; i++) e[int64_t(pivots[i] - 1) * s.n + i] = 1.0;
}

}  // namespace

int natives::lapackQr(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 1 || nargin > 2) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  const int outputs = std::max(nargout, 1);
  if (outputs > 3) return ErrorTooManyArgout;
  bool economy = false;
  if (readEconomyFlag(ctx, nargin, &economy) != StatusOk) return ErrorWrongType;
  int m = 0, n = 0;
  double *re, *im;
  getDoubleMatrix(ctx, nargin - 1, &m, &n, &re, &im);
  if (m == 0 || n == 0) {
    // The argument is the last output; the others are [].
    if (int st = checkLapackRoom(ctx, 0, 0, outputs, 0)) return st;
    if (nargin == 2) popValues(ctx, 1);
    pushEmptyResults(ctx, outputs - 1);
    return StatusOk;
  }
  const QrShape s{m, n, std::min(m, n), im != nullptr, economy, outputs};
  if (int st = reserveLapackResults(ctx, nargin, {0, resultCells(s), outputs, qrLayout(s).bytes}))
    return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  QrArrays x;
  if (int st = factor(&w, s, re, im, &x)) {
    releaseLapackResults(ctx);
    return st;
  }
  dropLapackArguments(ctx, nargin);
  if (outputs == 1) {
    pushFromLapack(ctx, x.a, m, m, n, s.complex);
    return StatusOk;
  }
  // The results are pushed in the arguments' former place, below the work
  // area: R straight from the factors, then Q once formed.
  if (s.pivoted()) pushPermutation(ctx, s, x.pivots);
  pushR(ctx, s, x.a);
  if (int st = formQ(&w, s, &x)) {
    popValues(ctx, s.pivoted() ? 2 : 1);
    return st;
  }
  pushFromLapack(ctx, x.a, m, m, s.qColumns(), s.complex);
  return StatusOk;
}
