// logm and sqrtm through the complex Schur form (ZGEES): the function of
// the triangular T by the Parlett recurrence, then X = Z F(T) Z^H by ZGEMM.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>

#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_errors.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_results.h"
#include "numerics/linalg/lapack_square.h"
#include "numerics/linalg/lapack_workspace.h"
#include "numerics/linalg/matrix_function_builtin.h"
#include "numerics/linalg/parlett_recurrence.h"

namespace {

// A LAPACK complex matrix (column by column, leading dimension n) as the
// Parlett recurrence reads it.
struct InterleavedColumnView {
  double* p;
  int n;
  Cx get(int r, int c) const {
    const int64_t k = 2 * (r + int64_t(n) * c);
    return {p[k], p[k + 1]};
  }
  void set(int r, int c, Cx v) const {
    const int64_t k = 2 * (r + int64_t(n) * c);
    p[k] = v.re;
    p[k + 1] = v.im;
  }
};

struct FunctionArrays {
  double* t;  // T, then Z F
  double* values;
  double* z;
  double* f;  // F, then X
  double* rwork;
};

LapackLayoutSize functionLayout(int64_t n) {
  // ZGEES: LWORK >= 2n, RWORK n.
  LapackLayoutSize s;
  return s.complexes(n * n).complexes(n).complexes(n * n).complexes(n * n).doubles(n).complexes(
      std::max<int64_t>(1, 2 * n));
}

// T = Z' A Z, upper triangular, with Z.
int complexSchurForm(LapackWorkArea* w, const SquareArgument& a, FunctionArrays* x) {
  const LapackInt n = a.n;
  const int64_t nn = int64_t(n) * n;
  x->t = takeLapackComplexes(w, nn);
  x->values = takeLapackComplexes(w, n);
  x->z = takeLapackComplexes(w, nn);
  x->f = takeLapackComplexes(w, nn);
  x->rwork = takeLapackDoubles(w, n);
  const LapackInt lwork = remainingLapackWork(*w, 16);
  packComplexForLapack(a.re, a.im, x->t, n, n);
  LapackInt sdim = 0, info = 0, unused = 0;
  clearLapackError();
  zgees_("V", "N", nullptr, &n, x->t, &n, &sdim, x->values, x->z, &n,
         reinterpret_cast<double*>(w->next), &lwork, x->rwork, &unused, &info, 1, 1);
  if (int st = checkLapackParameters(info)) return st;
  return info > 0 ? ErrorNoConvergence : StatusOk;
}

Cx diagonalFunction(Cx t, TriangularFunctionKind kind) {
  const std::complex<double> z(t.re, t.im);
  const std::complex<double> f = kind == TriangularFunctionLogarithm ? std::log(z) : std::sqrt(z);
  return {f.real(), f.imag()};
}

// The largest, over columns 1 .. n-1, of the sum of the moduli above the
// diagonal of Z F.
double strictlyUpperColumnNorm(const InterleavedColumnView& zf, int n) {
  double best = 0;
  for (int c = 1; c < n; c++) {
    double sum = 0;
    for (int r = 0; r < c; r++) sum += std::hypot(zf.get(r, c).re, zf.get(r, c).im);
    best = std::max(best, sum);
  }
  return best;
}

// X is real when the imaginary parts are below rounding: the largest column
// sum of |Im X| under 10 n 2^-52 times that of |Re X| (not when both are 0).
bool negligibleImaginaryPart(const double* x, int n) {
  double re = 0, im = 0;
  for (int c = 0; c < n; c++) {
    double sr = 0, si = 0;
    for (int r = 0; r < n; r++) {
      const int64_t k = 2 * (r + int64_t(n) * c);
      sr += std::fabs(x[k]);
      si += std::fabs(x[k + 1]);
    }
    re = std::max(re, sr);
    im = std::max(im, si);
  }
  return im < 10 * n * DBL_EPSILON * re;
}

// The error estimate 2^-52 w / sqrt(sep), kept in [2^-52, 1]; no coupling
// (w = 0) counts as exact also when two diagonal values are equal.
double errorEstimate(double sep, double w) {
  const double e = DBL_EPSILON / std::sqrt(sep) * w;
  return !(e >= DBL_EPSILON) ? DBL_EPSILON : std::min(e, 1.0);
}

}  // namespace

int natives::lapackLogm(EngineContext* ctx, int nargin, int nargout, void* data) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  const int outputs = std::max(nargout, 1);
  if (outputs > 2) return ErrorTooManyArgout;
  const TriangularFunctionKind kind = reinterpret_cast<intptr_t>(data) == 'l'
                                          ? TriangularFunctionLogarithm
                                          : TriangularFunctionSquareRoot;
  SquareArgument a;
  if (int st = readSquareArgument(ctx, &a)) return st;
  const LapackInt n = a.n;
  if (n == 0) {
    // [] and, as the second output, 0.
    if (outputs == 1) return StatusOk;
    if (int st = checkLapackRoom(ctx, 0, 2, 2, 0)) return st;
    popValues(ctx, 1);
    double* e;
    pushDoubleMatrix(ctx, 1, 1, &e, nullptr);
    *e = 0;
    pushEmptyMatrix(ctx);
    return StatusOk;
  }
  const int64_t nn = int64_t(n) * n;
  const LapackRoom room{48 * nn + 56 * int64_t(n), 2 * nn + 1, outputs, functionLayout(n).bytes};
  if (int st = reserveLapackResults(ctx, 1, room)) return st;
  LapackWorkArea w = openLapackWorkArea(ctx);
  FunctionArrays x;
  if (int st = complexSchurForm(&w, a, &x)) {
    releaseLapackResults(ctx);
    return st;
  }
  const InterleavedColumnView t{x.t, n}, f{x.f, n};
  std::fill(x.f, x.f + 2 * nn, 0.0);
  for (int i = 0; i < n; i++) f.set(i, i, diagonalFunction(t.get(i, i), kind));
  bool exists = true;
  const double sep = fillParlettRecurrence(t, f, n, kind, &exists);
  const double scale = takeOutLogarithmScale(f, n, kind);
  // Z F in T's place, then (Z F) Z^H in F's place.
  const double one[2] = {1, 0}, zero[2] = {0, 0};
  clearLapackError();
  zgemm_("N", "N", &n, &n, &n, one, x.z, &n, x.f, &n, zero, x.t, &n, 1, 1);
  const double coupling = strictlyUpperColumnNorm(t, n);
  zgemm_("N", "C", &n, &n, &n, one, x.t, &n, x.z, &n, zero, x.f, &n, 1, 1);
  if (int st = checkLapackParameters(0)) {
    releaseLapackResults(ctx);
    return st;
  }
  for (int i = 0; i < n; i++) x.f[2 * (i + int64_t(n) * i)] += scale;
  dropLapackArguments(ctx, 1);
  double *re, *im = nullptr;
  if (outputs == 2) {
    pushDoubleMatrix(ctx, 1, 1, &re, nullptr);
    *re = exists ? errorEstimate(sep, coupling) : 1.0;
  }
  const bool real = negligibleImaginaryPart(x.f, n);
  pushDoubleMatrix(ctx, n, n, &re, real ? nullptr : &im);
  if (real) {
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) re[int64_t(i) * n + j] = x.f[2 * (i + int64_t(n) * j)];
  } else {
    unpackComplexFromLapack(x.f, re, im, n, n);
  }
  if (!exists) warnNoSquareRoot(ctx);
  return StatusOk;
}
