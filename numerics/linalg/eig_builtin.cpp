// The built-in eig: e = eig(A) and [V, D] = eig(A). A real symmetric matrix
// (exact equality of mirrored elements) goes to the Jacobi kernel, whose
// diagonal order is kept. Otherwise the eigenvalues come from the
// double-shift QR iteration (real A) or the complex Schur form; with two
// outputs they are sorted, and each cluster of equal eigenvalues takes its
// vectors from one singular value decomposition of A - lambda I: the right
// singular vectors of the smallest singular values. A defective matrix so
// gets an orthonormal V.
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
#include "numerics/linalg/decomposition_builtins.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/sorting.h"
#include "numerics/linalg/svd_builtins.h"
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

// Cells the eigenvector stage takes at its peak above A, whatever the
// eigenvalues turn out to be: the eigenvalue array, V, the shifted copy of
// A and the svd of it, all complex; or the first stage alone when larger.
int64_t vectorStageCells(int n, bool complexA) {
  const int64_t first = complexA ? squareCells(n, true) + 2 * int64_t(n)
                                 : squareCells(n, false) + squareCells(n, true) + n;
  const int64_t second = 3 * squareCells(n, true) + getSvdFactorShape(n, n, true, false).cells;
  return first > second ? first : second;
}

// Number of eigenvalues from index q on within tol of lambda(q).
int clusterSize(const double* re, const double* im, int n, int q) {
  const double tol =
      (std::fabs(re[q]) + (im ? std::fabs(im[q]) : 0) + 10) * n * std::ldexp(1.0, -52);
  int d = 1;
  while (q + d < n) {
    const double gap = std::fabs(re[q + d] - re[q]) + (im ? std::fabs(im[q + d] - im[q]) : 0);
    if (!(gap < tol)) break;
    d++;
  }
  return d;
}

// Columns q..q+d-1 of V (position 1 once W is on top) from the last d
// columns of W; imaginary parts zero when W is real.
void copyClusterVectors(EngineContext* ctx, int n, int q, int d) {
  double *wre, *wim, *vre, *vim;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &wre, &wim);
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &vre, &vim);
  for (int64_t r = 0; r < n; r++)
    for (int k = 0; k < d; k++) {
      const int64_t to = r * n + q + k, from = r * n + n - d + k;
      vre[to] = wre[from];
      if (vim) vim[to] = wim ? wim[from] : 0;
    }
}

// One cluster: W from svd(A - lambda I), pushed above [A, E, V].
int clusterVectors(EngineContext* ctx, int n, int q, int d) {
  double *ere, *eim, *are, *aim;
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &ere, &eim);
  getDoubleMatrix(ctx, 2, nullptr, nullptr, &are, &aim);
  const double lre = ere[q], lim = eim ? eim[q] : 0;
  int st = copyValuesToTop(ctx, 2, 1);
  if (st) return st;
  double *mre, *mim = nullptr;
  if (!aim && differsFromZero(lim)) {
    void* im;
    st = makeTopValueComplex(ctx, &im);
    if (st) return st;
  }
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &mre, &mim);
  for (int64_t i = 0; i < n; i++) {
    mre[i * n + i] -= lre;
    if (mim) mim[i * n + i] -= lim;
  }
  st = svd(ctx, 1, 3, nullptr);
  if (st) return st;
  popValues(ctx, 2);
  copyClusterVectors(ctx, n, q, d);
  popValues(ctx, 1);
  return StatusOk;
}

// [A, E] with the eigenvalues in E's first n elements -> [D, V].
int eigenvectors(EngineContext* ctx, int n) {
  double *ere, *eim, *aim;
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &ere, &eim);
  getDoubleMatrix(ctx, 1, nullptr, nullptr, nullptr, &aim);
  if (eim)
    shellSortComplexByMagnitude(ere, eim, nullptr, n, 1, false);
  else
    shellSortDoubles(ere, n, 1, false);
  double *vre, *vim;
  int st = pushDoubleMatrix(ctx, n, n, &vre, aim || eim ? &vim : nullptr);
  if (st) return st;
  for (int q = 0; q < n;) {
    if (pollUserInterrupt(ctx)) return StatusHalted;
    getDoubleMatrix(ctx, 1, nullptr, nullptr, &ere, &eim);
    const int d = clusterSize(ere, eim, n, q);
    st = clusterVectors(ctx, n, q, d);
    if (st) return st;
    q += d;
  }
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &ere, &eim);
  setDiagonal(ere, n, n, ere);
  if (eim) setDiagonal(eim, n, n, eim);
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
  int st = reserveRoom(ctx, 6, vectorStageCells(n, complexA));
  if (st) return st;
  copyValuesToTop(ctx, 0, 1);
  if (complexA) {
    st = complexEigenvaluesInPlace(ctx, n);
  } else {
    double *re, *im;
    pushDoubleMatrix(ctx, n, n, &re, &im);
    st = realEigenvalues(ctx, n);
  }
  if (st) return st;
  return eigenvectors(ctx, n);
}

}  // namespace

int eig(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int n;
  double *re, *im;
  int st = decomposition::openSquareArgument(ctx, nargin, nargout, 2, &outputs, &n, &re, &im);
  if (st) return st;
  if (!im && isSymmetric(re, n)) return symmetricEigen(ctx, n, outputs);
  return outputs == 2 ? generalEigenvectors(ctx, n, im != nullptr)
                      : generalEigenvalues(ctx, n, im != nullptr);
}
