#include "numerics/analysis/resonances.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "numerics/analysis/characteristic_polynomial.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/linalg/polynomial_roots.h"

int64_t resonanceWorkCells(int d) { return int64_t(d + 1) * (d + 4); }

namespace {

// The roots of p (leading zeros skipped) into work: re at work + d + 1, im
// after it. The degree left.
int rootsOf(const double*& p, int d, double* work) {
  while (d > 0 && p[0] == 0) {
    p++;
    d--;
  }
  if (d <= 0) return 0;
  std::copy(p, p + d + 1, work);
  double* re = work + d + 1;
  findRealPolynomialRoots(work, d, re, re + d, re + 2 * d);
  return d;
}

// The number of roots of p (degree d, p[0] != 0) beyond the radius, by the
// Schur-Cohn recursion on p(radius z): each reflection coefficient k above 1
// in size flips the sign of the leading coefficient, and the number of
// negative ones is the count beyond. -1 when a coefficient comes so near 1
// that rounding may have flipped it (a root near the radius) or the
// coefficients overflow.
int countRootsBeyond(const double* p, int d, double radius, double* work) {
  double scale = 1;
  for (int i = d; i >= 0; i--, scale *= radius) work[i] = p[i] * scale;
  const double sign = work[0] > 0 ? 1 : -1;
  for (int i = 0; i <= d; i++) work[i] *= sign;
  int beyond = 0;
  for (; d > 0; d--) {
    const double k = work[d] / work[0];
    if (!std::isfinite(k) || std::fabs(1 - std::fabs(k)) < 1e-9) return -1;
    for (int i = 0; i < d - i; i++) {
      const double a = work[i], b = work[d - i];
      work[i] = a - k * b;
      work[d - i] = b - k * a;
    }
    if (d % 2 == 0) work[d / 2] = (1 - k) * work[d / 2];
    beyond += work[0] < 0;
  }
  return beyond;
}

}  // namespace

int findResonances(const double* p, int d, bool unitCircle, double maxWidth, bool atEnds,
                   Resonance* out, double* work) {
  d = rootsOf(p, d, work);
  double* re = work + d + 1;
  return selectResonances(re, re + d, d, unitCircle, maxWidth, atEnds, out);
}

int findCircleResonances(const double* p, int d, bool bilinear, double maxWidth, bool atEnds,
                         Resonance* out, double* work) {
  while (d > 0 && p[0] == 0) {
    p++;
    d--;
  }
  if (!bilinear && d > 0) {
    const int inner = countRootsBeyond(p, d, 1 - maxWidth, work);
    if (inner == 0 || (inner > 0 && inner == countRootsBeyond(p, d, 1 + maxWidth, work))) return 0;
  }
  if (!bilinear) return findResonances(p, d, true, maxWidth, atEnds, out, work);
  d = rootsOf(p, d, work);
  double* re = work + d + 1;
  double* im = re + d;
  for (int i = 0; i < d; i++) {
    // z = (1 + s)/(1 - s) by the scaled division.
    const std::complex<double> z =
        (1.0 + std::complex<double>(re[i], im[i])) / (1.0 - std::complex<double>(re[i], im[i]));
    re[i] = z.real();
    im[i] = z.imag();
  }
  return selectResonances(re, im, d, true, maxWidth, atEnds, out);
}

int selectResonances(const double* re, const double* im, int n, bool unitCircle, double maxWidth,
                     bool atEnds, Resonance* out) {
  constexpr double Pi = 3.14159265358979323846;
  int count = 0;
  for (int i = 0; i < n; i++) {
    Resonance r;
    if (unitCircle) {
      r.center = std::fabs(std::atan2(im[i], re[i]));
      r.width = std::fabs(std::hypot(re[i], im[i]) - 1);
      if (!atEnds && !(r.width < std::min(r.center, Pi - r.center))) continue;
    } else {
      r.center = std::fabs(im[i]);
      r.width = std::fabs(re[i]);
      if (!atEnds && !(r.width < r.center)) continue;
    }
    if (r.width > 0 && r.width < maxWidth) out[count++] = r;
  }
  return count;
}

int appendResonanceLadder(const Resonance& r, double reach, double lo, double hi, double* out,
                          int count) {
  auto add = [&](double w) {
    if (w > lo && w < hi) out[count++] = w;
  };
  add(r.center);
  double step = r.width / 8;
  for (int k = 0; k < 44 && step <= reach; k++, step *= 2) {
    add(r.center - step);
    add(r.center + step);
  }
  return count;
}

int64_t stateSpaceZeroWorkCells(int n) {
  const int64_t m = n + 1;
  return int64_t(n) * n + 2 * m + std::max<int64_t>(4 * int64_t(n) + 1, resonanceWorkCells(n));
}

int findStateSpaceZeroResonances(const double* a, const double* b, const double* c, const double* d,
                                 int n, int p, bool unitCircle, double maxWidth, Resonance* out,
                                 double* work) {
  constexpr double Epsilon = 0x1p-52;
  if (n <= 0) return 0;
  const int64_t nn = int64_t(n) * n;
  double* m = work;
  double* open = m + nn;          // det(sI - A)
  double* closed = open + n + 1;  // det(sI - A + b c_j)
  double* rest = closed + n + 1;
  std::copy(a, a + nn, m);
  if (!computeCharacteristicPolynomial(m, n, open, rest)) return 0;
  int count = 0;
  for (int j = 0; j < p; j++) {
    const double* cj = c + int64_t(j) * n;
    const double dj = d ? d[j] : 0;
    for (int r = 0; r < n; r++)
      for (int k = 0; k < n; k++) m[int64_t(r) * n + k] = a[int64_t(r) * n + k] - b[r] * cj[k];
    if (!computeCharacteristicPolynomial(m, n, closed, rest)) continue;
    // The numerator into closed, from its first coefficient above rounding.
    int first = -1;
    for (int i = 0; i <= n; i++) {
      const double size = std::fabs(closed[i]) + std::fabs((dj - 1) * open[i]);
      closed[i] += (dj - 1) * open[i];
      if (first < 0 && std::fabs(closed[i]) > 64 * (n + 1) * Epsilon * size) first = i;
    }
    if (first >= 0 && first < n)
      count +=
          findResonances(closed + first, n - first, unitCircle, maxWidth, false, out + count, rest);
  }
  return count;
}
