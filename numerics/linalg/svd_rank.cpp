// rank, cond and pinv: the singular values against a tolerance.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_builtins.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

constexpr double RankFactor = 1e-12;
constexpr double PinvFactor = 5000 * 0x1p-52;  // 1.1102230246251565e-12

// A, the tolerance (a second positional argument or tol=, a negative or NaN
// one meaning the default), and A's shape; A is the deepest argument.
struct RankArgs {
  ToleranceArgs t;
  int m, n;
  bool complex;
};

int readRankArgs(EngineContext* ctx, int nargin, RankArgs* a) {
  int st = checkArgumentSignature(ctx, nargin, "$C[r");
  if (st) return st;
  a->t.tol = -1;
  st = readToleranceArgs(ctx, nargin, 2, &a->t);
  if (st) return st;
  if (a->t.positional == 2) {
    st = getRealScalar(ctx, a->t.named, &a->t.tol);
    if (st) return toNativeStatus(st);
  }
  double* im;
  getDoubleMatrix(ctx, nargin - 1, &a->m, &a->n, nullptr, &im);
  a->complex = im != nullptr;
  return StatusOk;
}

// The given tolerance, or max(m, n) s1 factor when it is negative or NaN.
double effectiveTolerance(double tol, int m, int n, const double* values, double factor) {
  if (tol >= 0) return tol;
  if (n == 0) return 0;
  return std::max(m, n) * values[0] * factor;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// False when the matrix at position has a NaN or Inf element: it has no
// singular values.
bool argumentIsFinite(EngineContext* ctx, int position) {
  int m, n;
  double *re, *im;
  getDoubleMatrix(ctx, position, &m, &n, &re, &im);
  return allFinite(re, im, int64_t(m) * n);
}

// The singular values of the argument at position, in a workspace lent from
// the data stack's free end (room checked by the caller).
bool argumentValues(EngineContext* ctx, int position, double** values) {
  int m, n;
  double *re, *im;
  getDoubleMatrix(ctx, position, &m, &n, &re, &im);
  const int64_t cells = singularValueCells(m, n, im != nullptr);
  void* tail;
  getDataStackTail(ctx, int(cells), &tail);
  return computeSingularValues(re, im, m, n, static_cast<double*>(tail), values);
}

// X(r, t) = sum over i < q of V(r, i) (1 / s_i) conj(U(t, i)): V's columns
// are scaled first (the same product), then each element is a dot product of
// two rows. U is m x uCols, V n x vCols, X n x m.
void combinePseudoInverse(const double* ure, const double* uim, int uCols, double* vre, double* vim,
                          int vCols, const double* s, int q, int m, int n, double* xre,
                          double* xim) {
  for (int r = 0; r < n; r++)
    for (int i = 0; i < q; i++) {
      const double inverse = 1 / s[i];
      vre[int64_t(r) * vCols + i] *= inverse;
      if (vim) vim[int64_t(r) * vCols + i] *= inverse;
    }
  for (int r = 0; r < n; r++) {
    const double* vr = vre + int64_t(r) * vCols;
    const double* vi = vim ? vim + int64_t(r) * vCols : nullptr;
    for (int t = 0; t < m; t++) {
      const double* ur = ure + int64_t(t) * uCols;
      double sr = 0, si = 0;
      if (vi) {
        const double* ui = uim + int64_t(t) * uCols;
        for (int i = 0; i < q; i++) {
          sr += vr[i] * ur[i] + vi[i] * ui[i];
          si += vi[i] * ur[i] - vr[i] * ui[i];
        }
        xim[int64_t(r) * m + t] = si;
      } else {
        for (int i = 0; i < q; i++) sr += vr[i] * ur[i];
      }
      xre[int64_t(r) * m + t] = sr;
    }
  }
}

// The number of leading values above tol, at most count.
int leadingAbove(const double* s, int count, double tol) {
  int q = 0;
  while (q < count && s[q] > tol) q++;
  return q;
}

// A wide matrix is decomposed as its (conjugate) transpose, A^H = U S V^H,
// so that the workspace stays in proportion to A: then pinv(A) = U S+ V^H,
// X(r, t) = sum of U(r, i) (1 / s_i) conj(V(t, i)), the same combination
// with the roles of the two factors exchanged.
bool isWide(const RankArgs& a) { return a.m < a.n; }

// Cells of pinv's workspace after its n x m result.
int64_t pinvCells(const RankArgs& a) {
  const int64_t m = a.m, n = a.n, k = std::min(m, n), big = std::max(m, n);
  if (!a.complex) return isWide(a) ? big * k + k / 2 + k * (k + 2) + 1 : n / 2 + n * (n + 2) + 1;
  const int64_t copy = isWide(a) ? 2 * m * n : 0;
  const int rows = isWide(a) ? a.n : a.m, columns = isWide(a) ? a.m : a.n;
  return copy + 2 * k * (m + n) + big + complexSvdWorkspace(rows, columns, int(k), int(k));
}

// The conjugate transpose of the m x n matrix (re, im) into the n x m (hre,
// him); im and him null for a real one.
void conjugateTranspose(const double* re, const double* im, int m, int n, double* hre,
                        double* him) {
  for (int r = 0; r < n; r++)
    for (int c = 0; c < m; c++) {
      hre[int64_t(r) * m + c] = re[int64_t(c) * n + r];
      if (im) him[int64_t(r) * m + c] = -im[int64_t(c) * n + r];
    }
}

int pinvReal(EngineContext* ctx, const RankArgs& a, int nargin) {
  const int m = a.m, n = a.n, k = std::min(m, n);
  const bool wide = isWide(a);
  double* x;
  pushDoubleMatrix(ctx, n, m, &x, nullptr);
  void* tail;
  getDataStackTail(ctx, int(pinvCells(a)), &tail);
  double* arg;
  getDoubleMatrix(ctx, nargin, nullptr, nullptr, &arg, nullptr);
  // U over the (transposed) argument, rows x k; V k x k.
  const int rows = wide ? n : m;
  double* u = wide ? static_cast<double*>(tail) : arg;
  double* v = wide ? u + int64_t(n) * m : static_cast<double*>(tail);
  double* s = v + int64_t(k) * k;
  if (wide) conjugateTranspose(arg, nullptr, m, n, u, nullptr);
  if (!decomposeSvdReal(u, rows, k, s, v, s + k)) {
    popValues(ctx, 1);
    return ErrorNoConvergence;
  }
  const double tol = effectiveTolerance(a.t.tol, m, n, s, PinvFactor);
  const int q = leadingAbove(s, k, tol);
  if (wide)
    combinePseudoInverse(v, nullptr, k, u, nullptr, k, s, q, m, n, x, nullptr);
  else
    combinePseudoInverse(u, nullptr, n, v, nullptr, n, s, q, m, n, x, nullptr);
  return StatusOk;
}

int pinvComplex(EngineContext* ctx, const RankArgs& a, int nargin) {
  const int m = a.m, n = a.n, k = std::min(m, n);
  const bool wide = isWide(a);
  const int rows = wide ? n : m, columns = wide ? m : n;
  double *xre, *xim;
  pushDoubleMatrix(ctx, n, m, &xre, &xim);
  void* tail;
  getDataStackTail(ctx, int(pinvCells(a)), &tail);
  double *re, *im;
  getDoubleMatrix(ctx, nargin, nullptr, nullptr, &re, &im);
  double* hre = static_cast<double*>(tail);
  double* him = hre + (wide ? int64_t(m) * n : 0);
  double* ure = him + (wide ? int64_t(m) * n : 0);
  double* uim = ure + int64_t(rows) * k;
  double* vre = uim + int64_t(rows) * k;
  double* vim = vre + int64_t(columns) * k;
  double* s = vim + int64_t(columns) * k;
  if (wide) {
    conjugateTranspose(re, im, m, n, hre, him);
    re = hre;
    im = him;
  }
  if (!decomposeSvdComplex(re, im, rows, columns, s, ure, uim, k, vre, vim, k,
                           s + std::max(m, n))) {
    popValues(ctx, 1);
    return ErrorNoConvergence;
  }
  const double tol = effectiveTolerance(a.t.tol, m, n, s, PinvFactor);
  const int q = leadingAbove(s, k, tol);
  if (wide)
    combinePseudoInverse(vre, vim, k, ure, uim, k, s, q, m, n, xre, xim);
  else
    combinePseudoInverse(ure, uim, k, vre, vim, k, s, q, m, n, xre, xim);
  return StatusOk;
}

}  // namespace

int natives::rank(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  RankArgs a;
  int st = readRankArgs(ctx, nargin, &a);
  if (st) return st;
  st = reserveRoom(ctx, 1, 1 + singularValueCells(a.m, a.n, a.complex));
  if (st) return st;
  double count = NaN;
  if (argumentIsFinite(ctx, nargin - 1)) {
    double* values;
    if (!argumentValues(ctx, nargin - 1, &values)) return ErrorNoConvergence;
    const double tol = effectiveTolerance(a.t.tol, a.m, a.n, values, RankFactor);
    count = 0;
    for (int i = 0; i < a.n; i++)
      if (values[i] > tol) count++;
  }
  popValues(ctx, nargin);
  pushRealScalar(ctx, count);
  return StatusOk;
}

int natives::cond(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int m, n;
  double* im;
  if (getDoubleMatrix(ctx, 0, &m, &n, nullptr, &im)) return ErrorWrongType;
  int st = reserveRoom(ctx, 1, 1 + singularValueCells(m, n, im != nullptr));
  if (st) return st;
  // Without columns there is no n-th value to divide by: Inf.
  double result = std::numeric_limits<double>::infinity();
  if (!argumentIsFinite(ctx, 0)) {
    result = NaN;
  } else if (n > 0) {
    double* values;
    if (!argumentValues(ctx, 0, &values)) return ErrorNoConvergence;
    if (values[n - 1] != 0) result = values[0] / values[n - 1];
  }
  popValues(ctx, 1);
  pushRealScalar(ctx, result);
  return StatusOk;
}

int natives::pinv(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  RankArgs a;
  int st = readRankArgs(ctx, nargin, &a);
  if (st) return st;
  const int64_t m = a.m, n = a.n;
  st = reserveRoom(ctx, 1, (a.complex ? 2 : 1) * m * n + pinvCells(a));
  if (st) return st;
  if (!argumentIsFinite(ctx, nargin - 1)) {
    double *xre, *xim = nullptr;
    pushDoubleMatrix(ctx, a.n, a.m, &xre, a.complex ? &xim : nullptr);
    fillWithNaN(xre, m * n);
    if (xim) fillWithNaN(xim, m * n);
  } else if ((st = a.complex ? pinvComplex(ctx, a, nargin) : pinvReal(ctx, a, nargin)) != 0) {
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
