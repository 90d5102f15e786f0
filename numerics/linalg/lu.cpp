// LU kernels: partial pivoting by physical row exchanges, multipliers kept
// below the diagonal. Unlike the solvers, a zero or NaN pivot is passed over
// rather than divided by, so a singular matrix leaves a zero on U's diagonal.
#include "numerics/linalg/lu.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The binary exponent that brings the largest part among rows i..m-1 of
// column i near 1 (0 when that part is zero, infinite or NaN). Complex
// magnitudes are squared after scaling by it, so that a column of 1e200 or
// 1e-170 neither overflows nor reads as zero; powers of two keep ordinary
// columns' comparisons exactly as unscaled.
int columnExponent(const double* re, const double* im, int m, int n, int i) {
  double largest = 0;
  for (int j = i; j < m; j++)
    largest =
        std::max({largest, std::fabs(re[int64_t(j) * n + i]), std::fabs(im[int64_t(j) * n + i])});
  if (!(largest > 0) || !std::isfinite(largest)) return 0;
  int e;
  std::frexp(largest, &e);
  return e;
}

template <bool Complex>
double magnitude(const double* re, const double* im, int64_t i, int e) {
  if (!Complex) return std::fabs(re[i]);
  const double r = std::ldexp(re[i], -e), t = std::ldexp(im[i], -e);
  return r * r + t * t;
}

// The row among i..m-1 for column i: the diagonal unless a later row is
// strictly greater, so ties keep the upper row and a NaN on the diagonal
// stays the pivot.
template <bool Complex>
int choosePivotRow(const double* re, const double* im, int m, int n, int i, int e) {
  int best = i;
  double bestMagnitude = magnitude<Complex>(re, im, int64_t(i) * n + i, e);
  for (int j = i + 1; j < m; j++) {
    const double v = magnitude<Complex>(re, im, int64_t(j) * n + i, e);
    if (v > bestMagnitude) {
      bestMagnitude = v;
      best = j;
    }
  }
  return best;
}

void eliminateReal(double* a, int m, int n, int i) {
  const double* pivotRow = a + int64_t(i) * n;
  const double pivot = pivotRow[i];
  for (int k = i + 1; k < m; k++) {
    double* row = a + int64_t(k) * n;
    const double l = row[i] / pivot;
    row[i] = l;
    for (int t = i + 1; t < n; t++) row[t] -= l * pivotRow[t];
  }
}

// The multiplier is (row element) conj(pivot) / |pivot|^2, each part
// divided, with the pivot scaled by 2^-e and the quotient by 2^-e again
// (exact, so ordinary pivots give the unscaled quotient bit for bit).
void eliminateComplex(double* re, double* im, int m, int n, int i, int e) {
  const int64_t p = int64_t(i) * n;
  const double pr = std::ldexp(re[p + i], -e);
  const double pi = std::ldexp(im[p + i], -e);
  const double g = pr * pr + pi * pi;
  for (int k = i + 1; k < m; k++) {
    const int64_t r = int64_t(k) * n;
    const double kr = re[r + i];
    const double ki = im[r + i];
    const double lr = std::ldexp((kr * pr + ki * pi) / g, -e);
    const double li = std::ldexp((ki * pr - kr * pi) / g, -e);
    re[r + i] = lr;
    im[r + i] = li;
    for (int t = i + 1; t < n; t++) {
      const double x = re[p + t];
      const double y = im[p + t];
      re[r + t] -= lr * x - li * y;
      im[r + t] -= lr * y + li * x;
    }
  }
}

template <bool Complex>
void decompose(double* re, double* im, int m, int n, int32_t* perm) {
  for (int i = 0; i < m; i++) perm[i] = i;
  for (int i = 0; i < m - 1 && i < n; i++) {
    const int e = Complex ? columnExponent(re, im, m, n, i) : 0;
    const int best = choosePivotRow<Complex>(re, im, m, n, i, e);
    std::swap(perm[i], perm[best]);
    if (best != i) {
      std::swap_ranges(re + int64_t(i) * n, re + int64_t(i + 1) * n, re + int64_t(best) * n);
      if (Complex)
        std::swap_ranges(im + int64_t(i) * n, im + int64_t(i + 1) * n, im + int64_t(best) * n);
    }
    const double g = magnitude<Complex>(re, im, int64_t(i) * n + i, e);
    if (g == 0 || std::isnan(g)) continue;
    if (Complex)
      eliminateComplex(re, im, m, n, i, e);
    else
      eliminateReal(re, m, n, i);
  }
}

}  // namespace

void decomposeLuReal(double* a, int m, int n, int32_t* perm) {
  decompose<false>(a, nullptr, m, n, perm);
}

void decomposeLuComplex(double* re, double* im, int m, int n, int32_t* perm) {
  decompose<true>(re, im, m, n, perm);
}
