// Elimination to Hessenberg form and the double-shift QR iteration on it.
#include "numerics/analysis/hessenberg_eigen.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "numerics/analysis/balance.h"

namespace {

constexpr int ExceptionalShiftAt1 = 10;
constexpr int ExceptionalShiftAt2 = 20;

struct Hess {
  double* h;
  int n;
  double& operator()(int r, int t) const { return h[int64_t(r) * n + t]; }
};

// The row l (l <= en) whose subdiagonal element is negligible, scanning up
// from en; 0 when none is.
int findSmallSubdiagonal(const Hess& H, int en, double tolerance, double norm) {
  int l = en;
  for (; l > 0; l--) {
    double s = std::fabs(H(l - 1, l - 1)) + std::fabs(H(l, l));
    // Zero diagonal entries (companion matrices): the neighbouring
    // subdiagonal entries give the scale, so that the test stays relative;
    // the whole norm only when they are zero too.
    if (s == 0) {
      if (l >= 2) s += std::fabs(H(l - 1, l - 2));
      if (l < en) s += std::fabs(H(l + 1, l));
    }
    if (s == 0) s = norm / ((double(en) + 1) * (double(en) + 1) / 2);
    if (std::fabs(H(l, l - 1)) <= tolerance * s) break;
  }
  return l;
}

// The eigenvalues of the trailing block at rows na = en-1 and en.
void storePair(const Hess& H, int en, double t, double* re, double* im) {
  const int na = en - 1;
  const double x = H(en, en) + t;
  const double p = (H(na, na) - H(en, en)) / 2;
  const double w = H(en, na) * H(na, en);
  const double q = p * p + w;
  const double zz = std::sqrt(std::fabs(q));
  if (q > 0) {
    const double z = p + (p < 0 ? -zz : zz);
    re[na] = x + z;
    re[en] = z != 0 ? x - w / z : x + z;
    im[na] = im[en] = 0;
  } else {
    re[na] = re[en] = x + p;
    im[na] = zz;
    im[en] = -zz;
  }
}

// One double-shift sweep on rows l..en with shifts from x, y and w.
void sweep(const Hess& H, int l, int en, double x, double y, double w) {
  const int na = en - 1, enm2 = en - 2;
  double p = 0, q = 0, r = 0, s, zz;
  int m = enm2;
  // Two consecutive small subdiagonal elements let the sweep start at m.
  for (; m >= l; m--) {
    zz = H(m, m);
    r = x - zz;
    s = y - zz;
    p = (r * s - w) / H(m + 1, m) + H(m, m + 1);
    q = H(m + 1, m + 1) - zz - r - s;
    r = H(m + 2, m + 1);
    s = std::fabs(p) + std::fabs(q) + std::fabs(r);
    p /= s;
    q /= s;
    r /= s;
    if (m == l) break;
    const double tst1 =
        std::fabs(p) * (std::fabs(H(m - 1, m - 1)) + std::fabs(zz) + std::fabs(H(m + 1, m + 1)));
    const double tst2 = tst1 + std::fabs(H(m, m - 1)) * (std::fabs(q) + std::fabs(r));
    if (tst2 == tst1) break;
  }
  for (int i = m + 2; i <= en; i++) {
    H(i, i - 2) = 0;
    if (i != m + 2) H(i, i - 3) = 0;
  }
  for (int k = m; k <= na; k++) {
    const bool notLast = k != na;
    if (k != m) {
      p = H(k, k - 1);
      q = H(k + 1, k - 1);
      r = notLast ? H(k + 2, k - 1) : 0;
      x = std::fabs(p) + std::fabs(q) + std::fabs(r);
      if (x == 0) continue;
      p /= x;
      q /= x;
      r /= x;
    }
    const double root = std::sqrt(p * p + q * q + r * r);
    s = p < 0 ? -root : root;
    if (k != m)
      H(k, k - 1) = -s * x;
    else if (l != m)
      H(k, k - 1) = -H(k, k - 1);
    p += s;
    x = p / s;
    y = q / s;
    zz = r / s;
    q /= p;
    r /= p;
    for (int j = k; j <= en; j++) {
      double u = H(k, j) + q * H(k + 1, j);
      if (notLast) {
        u += r * H(k + 2, j);
        H(k + 2, j) -= u * zz;
      }
      H(k + 1, j) -= u * y;
      H(k, j) -= u * x;
    }
    const int last = std::min(en, k + 3);
    for (int i = l; i <= last; i++) {
      double u = x * H(i, k) + y * H(i, k + 1);
      if (notLast) {
        u += zz * H(i, k + 2);
        H(i, k + 2) -= u * r;
      }
      H(i, k + 1) -= u * q;
      H(i, k) -= u;
    }
  }
}

}  // namespace

void reduceToHessenbergByElimination(double* a, int n, int32_t* interchanges) {
  const Hess A{a, n};
  for (int i = 0; i < n; i++) interchanges[i] = i;
  for (int i = 1; i + 1 < n; i++) {
    int r = i;
    for (int j = i + 1; j < n; j++)
      if (std::fabs(A(j, i - 1)) > std::fabs(A(r, i - 1))) r = j;
    interchanges[i] = r;
    const double pivot = A(r, i - 1);
    if (r != i) {
      for (int c = i - 1; c < n; c++) std::swap(A(r, c), A(i, c));
      for (int c = 0; c < n; c++) std::swap(A(c, r), A(c, i));
    }
    if (pivot == 0) continue;
    for (int j = i + 1; j < n; j++) {
      double y = A(j, i - 1);
      if (y == 0) continue;
      y /= pivot;
      A(j, i - 1) = y;
      for (int c = i; c < n; c++) A(j, c) -= y * A(i, c);
      for (int c = 0; c < n; c++) A(c, i) += y * A(c, j);
    }
  }
}

bool computeHessenbergEigenvalues(double* h, int n, double tolerance, double* re, double* im) {
  const Hess H{h, n};
  double norm = 0;
  for (int i = 0; i < n; i++)
    for (int j = std::max(i - 1, 0); j < n; j++) norm += std::fabs(H(i, j));
  if (norm == 0) {
    std::fill(re, re + n, 0.0);
    std::fill(im, im + n, 0.0);
    return true;
  }
  if (!std::isfinite(norm)) return false;
  int64_t budget = 30 * int64_t(n);
  double t = 0;  // accumulated exceptional shifts
  int en = n - 1;
  int its = 0;
  while (en >= 0) {
    const int l = findSmallSubdiagonal(H, en, tolerance, norm);
    if (l == en) {
      re[en] = H(en, en) + t;
      im[en] = 0;
      en--;
      its = 0;
      continue;
    }
    if (l == en - 1) {
      storePair(H, en, t, re, im);
      en -= 2;
      its = 0;
      continue;
    }
    if (budget == 0) return false;
    double x = H(en, en), y = H(en - 1, en - 1), w = H(en, en - 1) * H(en - 1, en);
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w)) return false;
    if (its == ExceptionalShiftAt1 || its == ExceptionalShiftAt2) {
      t += x;
      for (int i = 0; i <= en; i++) H(i, i) -= x;
      const double s = std::fabs(H(en, en - 1)) + std::fabs(H(en - 1, en - 2));
      x = 0.75 * s;
      y = x;
      w = -0.4375 * s * s;
    }
    its++;
    budget--;
    sweep(H, l, en, x, y, w);
  }
  return true;
}

int magnitudeExponent(const double* a, int64_t count) {
  double largest = 0;
  for (int64_t k = 0; k < count; k++) {
    const double x = std::fabs(a[k]);
    if (x > largest && std::isfinite(x)) largest = x;
  }
  if (largest == 0 || (largest >= 0x1p-100 && largest <= 0x1p100)) return 0;
  return std::ilogb(largest);
}

bool computeEigenvaluesReal(double* a, int n, int32_t* interchanges, double* re, double* im) {
  // A matrix of tiny or huge magnitude is scaled by a power of two (exactly)
  // so that the products of the iteration neither underflow nor overflow;
  // then balanced (re holds the scale factors until the eigenvalues come).
  const int e = magnitudeExponent(a, int64_t(n) * n);
  if (e != 0)
    for (int64_t k = 0; k < int64_t(n) * n; k++) a[k] = std::ldexp(a[k], -e);
  balanceMatrix(a, nullptr, n, re);
  reduceToHessenbergByElimination(a, n, interchanges);
  const bool converged = computeHessenbergEigenvalues(a, n, 0x1p-52, re, im);
  if (e != 0)
    for (int k = 0; k < n; k++) {
      re[k] = std::ldexp(re[k], e);
      im[k] = std::ldexp(im[k], e);
    }
  return converged;
}
