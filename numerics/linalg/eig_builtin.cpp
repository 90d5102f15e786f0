// The built-in eig: e = eig(A) and [V, D] = eig(A). A real symmetric matrix
// (exact equality of mirrored elements) goes to the Jacobi kernel, whose
// diagonal order is kept. Otherwise the eigenvalues come from the
// double-shift QR iteration (real A) or the complex Schur form; with two
// outputs they come from the complex Schur form and are sorted, and each
// vector is found from the Schur form by back substitution.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/interrupts.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/hessenberg_eigen.h"
#include "numerics/analysis/symmetric_eigen.h"
#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/decomposition_builtins.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/sorting.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

using decomposition::squareCells;
using decomposition::tailDoubles;

bool isSymmetric(const double* a, int n) {
  for (int64_t i = 0; i < n; i++)
    for (int64_t j = i + 1; j < n; j++)
      if (!(a[i * n + j] == a[j * n + i])) return false;
  return true;
}

// The real symmetric matrix at the top: eigenvalues in diagonal order, and
// with two outputs the eigenvectors.
int symmetricEigen(EngineContext* ctx, int n, int outputs) {
  const bool vectors = outputs == 2;
  const int64_t cells =
      squareCells(n, false) * (vectors ? 2 : 0) + (vectors ? 0 : n) + 2 * int64_t(n);
  int st = reserveRoom(ctx, outputs, cells);
  if (st) return st;
  double *d, *v = nullptr;
  pushDoubleMatrix(ctx, n, vectors ? n : 1, &d, nullptr);
  if (vectors) pushDoubleMatrix(ctx, n, n, &v, nullptr);
  double* a;
  getDoubleMatrix(ctx, outputs, nullptr, nullptr, &a, nullptr);
  computeSymmetricEigenJacobi(a, n, d, v, tailDoubles(ctx, 2 * int64_t(n)));
  if (vectors) setDiagonal(d, n, n, d);
  dropValuesBelowTop(ctx, outputs, 1);
  return StatusOk;
}

// The eigenvalues of the real matrix at position 1 into the first n
// elements of the complex array on top (A is destroyed); the array is made
// real when every imaginary part is exactly zero.
int realEigenvalues(EngineContext* ctx, int n) {
  double *a, *re, *im;
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &a, nullptr);
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &re, &im);
  void* interchanges;
  getDataStackTail(ctx, n, &interchanges);
  if (!computeEigenvaluesReal(a, n, static_cast<int32_t*>(interchanges), re, im))
    return ErrorNoConvergence;
  dropValuesBelowTop(ctx, 1, 1);
  // The values moved down over the matrix: read them where they are now.
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &re, &im);
  for (int i = 0; i < n; i++)
    if (!(im[i] == 0)) return StatusOk;
  return dropImaginaryPart(ctx);
}

// The complex matrix on top becomes its Schur form T; its diagonal is
// copied into the first n elements of both parts.
int complexEigenvaluesInPlace(EngineContext* ctx, int n) {
  double *re, *im;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &re, &im);
  if (!computeComplexSchurForm(re, im, n, nullptr, nullptr, tailDoubles(ctx, 2 * int64_t(n))))
    return ErrorNoConvergence;
  for (int64_t i = 0; i < n; i++) {
    re[i] = re[i * n + i];
    im[i] = im[i * n + i];
  }
  return StatusOk;
}

// The eigenvectors come from the complex Schur form A = Q T Q^H: for the
// eigenvalue T(k, k), x solves (T - T(k,k) I) x = 0 with x(k) = 1 and zeros
// below by back substitution, and v = Q x, scaled to unit length. Divisors
// that vanish (repeated eigenvalues) are raised to a small multiple of the
// eigenvalue, as LAPACK does, so a defective matrix repeats its vector. All
// of it costs O(n^3).
struct SchurVectors {
  SplitMatrixView t, q, v;
  double* xRe;
  double* xIm;
  int n;
};

constexpr double Eps = 0x1p-52;
constexpr double Growth = 0x1p500;

// x for the eigenvalue lambda at T(k, k), in xRe/xIm[0..k].
void backSubstitute(const SchurVectors& w, int k, Cx lambda, double smallest) {
  const double smin = std::max({Eps * elementary::abs1(lambda), smallest, DBL_MIN});
  w.xRe[k] = 1;
  w.xIm[k] = 0;
  for (int j = k - 1; j >= 0; j--) {
    Cx s{0, 0};
    for (int m = j + 1; m <= k; m++) s = s - w.t.get(j, m) * Cx{w.xRe[m], w.xIm[m]};
    Cx d = w.t.get(j, j) - lambda;
    if (elementary::abs1(d) < smin) d = {smin, 0};
    const Cx x = elementary::divideSmith(s, d);
    w.xRe[j] = x.re;
    w.xIm[j] = x.im;
    if (elementary::abs1(x) > Growth)  // keep the growth of x finite
      for (int m = j; m <= k; m++) {
        w.xRe[m] /= Growth;
        w.xIm[m] /= Growth;
      }
  }
}

// Column c of V := Q x, of unit length; a complex vector turned so that its
// largest element is real, a real one (realVector) cleared of rounding in
// its imaginary part.
void storeVector(const SchurVectors& w, int k, int c, bool realVector) {
  double largest = 0;
  int at = 0;
  for (int r = 0; r < w.n; r++) {
    Cx s{0, 0};
    for (int m = 0; m <= k; m++) s = s + w.q.get(r, m) * Cx{w.xRe[m], w.xIm[m]};
    if (realVector) s.im = 0;
    w.v.set(r, c, s);
    const double size = std::hypot(s.re, s.im);
    if (size > largest) {
      largest = size;
      at = r;
    }
  }
  if (!(largest > 0)) return;
  double sum = 0;
  for (int r = 0; r < w.n; r++) {
    const Cx x = w.v.get(r, c);
    const double a = x.re / largest, b = x.im / largest;
    sum += a * a + b * b;
  }
  const Cx top = w.v.get(at, c);
  const double scale = 1 / (largest * std::sqrt(sum));
  const Cx turn =
      realVector ? Cx{scale, 0} : Cx{top.re / largest * scale, -top.im / largest * scale};
  for (int r = 0; r < w.n; r++) w.v.set(r, c, w.v.get(r, c) * turn);
  if (!realVector) w.v.set(at, c, {std::hypot(top.re, top.im) * scale, 0});
}

// The Schur index, not taken yet, whose diagonal value is nearest lambda;
// taken[] marks it.
int nearestDiagonal(const SplitMatrixView& t, Cx lambda, double* taken) {
  int best = -1;
  double distance = 0;
  for (int k = 0; k < t.n; k++) {
    if (taken[k] != 0) continue;
    const Cx d = t.get(k, k) - lambda;
    const double e = std::hypot(d.re, d.im);
    if (best < 0 || e < distance) {
      best = k;
      distance = e;
    }
  }
  taken[best] = 1;
  return best;
}

// [A] -> [D, V]. D (n x n complex, zero), V, T and Q are pushed. The
// eigenvalues are those eig(A) gives alone (the double-shift QR iteration
// of a real A, the Schur form's diagonal of a complex one), sorted as
// before (real ones ascending, complex ones by magnitude); each takes the
// vector of the nearest diagonal element of the Schur form.
int eigenvectors(EngineContext* ctx, int n, bool complexA) {
  const int64_t nn = int64_t(n) * n;
  int st = reserveRoom(ctx, 6, 8 * nn + 7 * int64_t(n));
  if (st) return st;
  double *dRe, *dIm, *vRe, *vIm, *tRe, *tIm, *qRe, *qIm, *aRe, *aIm;
  pushZeroMatrix(ctx, n, n, true);
  pushDoubleMatrix(ctx, n, n, &vRe, &vIm);
  pushDoubleMatrix(ctx, n, n, &tRe, &tIm);
  pushDoubleMatrix(ctx, n, n, &qRe, &qIm);
  getDoubleMatrix(ctx, 3, nullptr, nullptr, &dRe, &dIm);
  getDoubleMatrix(ctx, 4, nullptr, nullptr, &aRe, &aIm);
  double* work = tailDoubles(ctx, 7 * int64_t(n));
  std::memcpy(tRe, aRe, size_t(nn) * 8);
  bool converged;
  if (complexA) {
    std::memcpy(tIm, aIm, size_t(nn) * 8);
    converged = computeComplexSchurForm(tRe, tIm, n, qRe, qIm, work);
    for (int k = 0; k < n && converged; k++) {
      dRe[k] = tRe[int64_t(k) * n + k];
      dIm[k] = tIm[int64_t(k) * n + k];
    }
  } else {
    std::memcpy(vRe, aRe, size_t(nn) * 8);  // V lends room for the copy
    converged = computeEigenvaluesReal(vRe, n, reinterpret_cast<int32_t*>(work), dRe, dIm) &&
                computeRealSchurForm(tRe, n, qRe, nullptr, work);
    if (converged) convertRealSchurToComplexSchur(tRe, tIm, qRe, qIm, n);
  }
  if (!converged) {
    popValues(ctx, 4);
    return ErrorNoConvergence;
  }
  bool realValues = !complexA;
  double smallest = 0;
  for (int k = 0; k < n; k++) {
    realValues = realValues && dIm[k] == 0;
    for (int j = k; j < n; j++)
      smallest = std::max(smallest,
                          std::fabs(tRe[int64_t(k) * n + j]) + std::fabs(tIm[int64_t(k) * n + j]));
  }
  // Eigenvalues of the separate pass within this of the Schur form's own
  // are kept as they are; farther ones (defective eigenvalues, split by up
  // to eps^(1/m) differently in the two passes) give way to the Schur form's.
  const double agreement = 64 * Eps * smallest;
  smallest *= Eps * Eps;
  if (realValues)
    shellSortDoubles(dRe, n, 1, false);
  else
    shellSortComplexByMagnitude(dRe, dIm, nullptr, n, 1, false);
  double* taken = work + 2 * int64_t(n);
  std::fill(taken, taken + n, 0.0);
  const SchurVectors w{{tRe, tIm, n},         {qRe, qIm, n},         {vRe, vIm, n},
                       work + 3 * int64_t(n), work + 5 * int64_t(n), n};
  for (int c = 0; c < n; c++) {
    if (pollUserInterrupt(ctx)) return StatusHalted;
    const Cx given{dRe[c], dIm[c]};
    const int k = nearestDiagonal(w.t, given, taken);
    // The vector is back-substituted with the eigenvalue D shows, so that
    // A V - V D is as small as the Schur form allows.
    const Cx diagonal = w.t.get(k, k);
    const Cx gap = diagonal - given;
    const Cx lambda = std::fabs(gap.re) + std::fabs(gap.im) <= agreement ? given : diagonal;
    const bool realVector = !complexA && dIm[c] == 0 && lambda.im == 0;
    backSubstitute(w, k, lambda, smallest);
    storeVector(w, k, c, realVector);
    dRe[c] = lambda.re;
    dIm[c] = lambda.im;
    realValues = realValues && lambda.im == 0;
  }
  setDiagonal(dRe, n, n, dRe);
  setDiagonal(dIm, n, n, dIm);
  popValues(ctx, 2);
  if (realValues) {
    dropImaginaryPart(ctx);
    rotateTopValues(ctx, 2, 1);
    dropImaginaryPart(ctx);
    rotateTopValues(ctx, 2, 1);
  }
  dropValuesBelowTop(ctx, 2, 1);
  return StatusOk;
}

int generalEigenvalues(EngineContext* ctx, int n, bool complexA) {
  int st = reserveRoom(ctx, 2, 4 * int64_t(n));
  if (st) return st;
  if (complexA) {
    st = complexEigenvaluesInPlace(ctx, n);
    if (st) return st;
    double *re, *im, *e, *eim;
    pushDoubleMatrix(ctx, n, 1, &e, &eim);
    getDoubleMatrix(ctx, 1, nullptr, nullptr, &re, &im);
    std::memcpy(e, re, size_t(n) * 8);
    std::memcpy(eim, im, size_t(n) * 8);
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  double *re, *im;
  pushDoubleMatrix(ctx, n, 1, &re, &im);
  return realEigenvalues(ctx, n);
}

int generalEigenvectors(EngineContext* ctx, int n, bool complexA) {
  return eigenvectors(ctx, n, complexA);
}

}  // namespace

int natives::eig(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int n;
  double *re, *im;
  int st = decomposition::openSquareArgument(ctx, nargin, nargout, 2, &outputs, &n, &re, &im);
  if (st) return st;
  if (!im && isSymmetric(re, n)) return symmetricEigen(ctx, n, outputs);
  return outputs == 2 ? generalEigenvectors(ctx, n, im != nullptr)
                      : generalEigenvalues(ctx, n, im != nullptr);
}
