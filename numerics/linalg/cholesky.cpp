// Cholesky factorisation: the factor is built in the lower triangle from the
// diagonal and the upper triangle of A, then moved to the upper triangle.
#include "numerics/linalg/cholesky.h"

#include <cmath>
#include <cstdint>

namespace {

// Moves every strictly lower element of x to its transposed place and
// clears it.
void moveLowerToUpper(double* x, int n) {
  for (int i = 0; i < n; i++)
    for (int j = 0; j < i; j++) {
      x[int64_t(j) * n + i] = x[int64_t(i) * n + j];
      x[int64_t(i) * n + j] = 0;
    }
}

}  // namespace

bool decomposeCholeskyReal(double* a, int n) {
  auto at = [&](int i, int j) -> double& { return a[int64_t(i) * n + j]; };
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int k = 0; k < i; k++) sum += at(i, k) * at(i, k);
    const double d = at(i, i) - sum;
    if (!(d > 0)) return false;
    const double r = std::sqrt(d);
    for (int j = i + 1; j < n; j++) {
      double x = 0;
      for (int k = 0; k < i; k++) x += at(i, k) * at(j, k);
      at(j, i) = (at(i, j) - x) / r;
    }
    at(i, i) = r;
  }
  moveLowerToUpper(a, n);
  return true;
}

bool decomposeCholeskyComplex(double* re, double* im, int n) {
  auto r = [&](int i, int j) -> double& { return re[int64_t(i) * n + j]; };
  auto m = [&](int i, int j) -> double& { return im[int64_t(i) * n + j]; };
  for (int i = 0; i < n; i++) {
    double sum = 0;
    for (int k = 0; k < i; k++) sum += r(i, k) * r(i, k) + m(i, k) * m(i, k);
    const double d = r(i, i) - sum;
    if (!(d > 0)) return false;
    const double root = std::sqrt(d);
    for (int j = i + 1; j < n; j++) {
      // a(i, j) - sum of conj(a(i, k)) a(j, k)
      double sr = 0, si = 0;
      for (int k = 0; k < i; k++) {
        sr += r(i, k) * r(j, k) + m(i, k) * m(j, k);
        si += r(i, k) * m(j, k) - m(i, k) * r(j, k);
      }
      r(j, i) = (r(i, j) - sr) / root;
      m(j, i) = (m(i, j) - si) / root;
    }
    r(i, i) = root;
  }
  moveLowerToUpper(re, n);
  moveLowerToUpper(im, n);
  return true;
}
