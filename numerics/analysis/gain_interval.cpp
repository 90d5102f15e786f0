// Gain margins as the stability interval of the gain (see gain_interval.h).
#include "numerics/analysis/gain_interval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numerics/analysis/double_double.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/linalg/polynomial_roots.h"

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();

void addGain(GainInterval* v, double nr, double ni, double dr, double di, double u) {
  double k;
  if (nr == 0 && ni == 0) return;
  if (dr == 0 && di == 0) {
    k = 0;
  } else if (std::fabs(ni) <= std::fabs(nr)) {
    const double r = ni / nr;
    k = -(dr + r * di) / (nr + r * ni);
  } else {
    const double r = nr / ni;
    k = -(r * dr + di) / (r * nr + ni);
  }
  if (std::isnan(k)) return;
  const int side = k < 1 ? 0 : 1;
  if (side == 0 ? k > v->gains[0] : k < v->gains[1]) {
    v->gains[side] = k;
    v->at[side] = u;
  }
}

// p at z = sign (1 or -1) in double-double, so that a sum cancelling to
// rounding stays exact.
double sumAt(const double* p, int d, double sign) {
  DoubleDouble s;
  double f = 1;
  for (int i = d; i >= 0; i--) {
    s = ddAdd(s, ddFromDouble(f * p[i]));
    f *= sign;
  }
  return s.hi;
}

bool schurStable(const AxisLoop& l, double k, double* work) {
  const int n = l.denDegree, offset = n - l.numDegree;
  double* hi = work;
  double* lo = work + n + 1;
  for (int i = 0; i <= n; i++) {
    DoubleDouble c = ddFromDouble(l.den[i]);
    if (i >= offset) c = ddAdd(c, ddMulDouble(ddFromDouble(k), l.num[i - offset]));
    hi[i] = c.hi;
    lo[i] = c.lo;
  }
  int first = 0, d = n;
  while (d >= 0 && hi[first] == 0) {
    first++;
    d--;
  }
  if (d < 0) return true;
  hi += first;
  lo += first;
  if (hi[0] < 0)
    for (int i = 0; i <= d; i++) {
      hi[i] = -hi[i];
      lo[i] = -lo[i];
    }
  while (d > 0) {
    const DoubleDouble q = ddDiv({hi[d], lo[d]}, {hi[0], lo[0]});
    for (int i = 0; i < d - i; i++) {
      const DoubleDouble a{hi[i], lo[i]}, b{hi[d - i], lo[d - i]};
      const DoubleDouble x = ddSub(a, ddMul(q, b)), y = ddSub(b, ddMul(q, a));
      hi[i] = x.hi;
      lo[i] = x.lo;
      hi[d - i] = y.hi;
      lo[d - i] = y.lo;
    }
    if (d % 2 == 0) {
      const DoubleDouble c = ddMul(ddSub(ddFromDouble(1), q), DoubleDouble{hi[d / 2], lo[d / 2]});
      hi[d / 2] = c.hi;
      lo[d / 2] = c.lo;
    }
    d--;
    if (!(hi[0] > 0)) return false;
  }
  return true;
}

// The closed loop's root nearest the boundary at gain k, as u.
double boundaryRootAt(const AxisLoop& l, double k, double* work) {
  const int n = l.denDegree, offset = n - l.numDegree;
  double* p = work;
  for (int i = 0; i <= n; i++) p[i] = l.den[i] + (i >= offset ? k * l.num[i - offset] : 0);
  int first = 0;
  while (first < n && p[first] == 0) first++;
  const int d = n - first;
  if (d < 1) return Infinity;
  double* re = p + n + 1;
  double* im = re + n;
  findRealPolynomialRoots(p + first, d, re, im, im + n);
  int best = 0;
  for (int i = 1; i < d; i++) {
    const double a = l.discrete ? std::hypot(re[i], im[i]) : re[i];
    const double b = l.discrete ? std::hypot(re[best], im[best]) : re[best];
    if (a > b) best = i;
  }
  if (!l.discrete) return std::fabs(im[best]);
  return std::tan(std::fabs(std::atan2(im[best], re[best])) / 2);
}

// The bound on one side when the gain kf there is unstable: the nearest
// unstable gain of a ladder from 1 towards kf, bisected against the stable
// one before it down to adjacent doubles.
void searchBound(GainInterval* v, const AxisLoop& l, int side, double kf, double* work) {
  double stable = 1, unstable = kf;
  for (int j = 60; j >= 0; j--) {
    const double k = 1 + (kf - 1) * std::ldexp(1.0, -j);
    if (k == stable) continue;
    if (!isAxisLoopStable(l, k, work)) {
      unstable = k;
      break;
    }
    stable = k;
  }
  for (int i = 0; i < 200; i++) {
    const double mid = stable + (unstable - stable) / 2;
    if (mid == stable || mid == unstable) break;
    (isAxisLoopStable(l, mid, work) ? stable : unstable) = mid;
  }
  v->gains[side] = stable + (unstable - stable) / 2;
  v->at[side] = boundaryRootAt(l, unstable, work);
}

// Whether the closed loop at a large gain k is unstable beyond doubt: a
// root of num + den / k (discrete: in y = z - 1, shifted exactly in
// double-double, so that roots crowded at z = 1 keep their digits) lies
// outside the stability region by more than 1e-9 of its size. Near k =
// 2^52 the coefficients of den + k num no longer hold den, and a stability
// test on them takes a loop whose roots tend to the boundary (zeros on or
// next to the unit circle) for an unstable one.
bool clearlyUnstable(const AxisLoop& l, double k, double* work) {
  const int n = l.denDegree, offset = n - l.numDegree;
  double* hi = work;
  double* lo = work + n + 1;
  auto at = [&](int i) { return DoubleDouble{hi[i], lo[i]}; };
  auto put = [&](int i, DoubleDouble v) { hi[i] = v.hi, lo[i] = v.lo; };
  for (int i = 0; i <= n; i++) {
    DoubleDouble c = ddDiv(ddFromDouble(l.den[i]), ddFromDouble(k));
    if (i >= offset) c = ddAdd(c, ddFromDouble(l.num[i - offset]));
    put(i, c);
  }
  if (l.discrete)
    for (int j = 0; j < n; j++)
      for (int i = 1; i <= n - j; i++) put(i, ddAdd(at(i), at(i - 1)));
  int first = 0;
  while (first < n && hi[first] == 0) first++;
  const int d = n - first;
  if (d < 1) return false;
  double* c = work + 2 * (int64_t(n) + 1);
  double* re = c + d + 1;
  double* im = re + d;
  for (int i = 0; i <= d; i++) c[i] = hi[first + i];
  findRealPolynomialRoots(c, d, re, im, im + d);
  for (int i = 0; i < d; i++) {
    const double size = std::hypot(re[i], im[i]);
    // Discrete: |1 + y|^2 - 1 without the difference of numbers near 1.
    const double outside = l.discrete ? 2 * re[i] + size * size : re[i];
    if (!(outside <= 1e-9 * size)) return true;
  }
  return false;
}

}  // namespace

int64_t gainIntervalWorkCells(int denDegree) {
  const int64_t n = int64_t(denDegree) + 1;
  return n * n + 6 * n + hurwitzStabilityWorkCells(denDegree);
}

bool isAxisLoopStable(const AxisLoop& l, double k, double* work) {
  if (l.discrete) return schurStable(l, k, work);
  const int n = l.denDegree, offset = n - l.numDegree;
  for (int i = 0; i <= n; i++) work[i] = l.den[i] + (i >= offset ? k * l.num[i - offset] : 0);
  return isPolynomialHurwitzStable(work, n, work + n + 1);
}

void startGainInterval(GainInterval* v, const AxisLoop& l) {
  *v = GainInterval{{-Infinity, Infinity}, {Infinity, Infinity}};
  const bool proper = l.numDegree == l.denDegree;
  if (l.discrete) {
    addGain(v, sumAt(l.num, l.numDegree, 1), 0, sumAt(l.den, l.denDegree, 1), 0, 0);
    addGain(v, sumAt(l.num, l.numDegree, -1), 0, sumAt(l.den, l.denDegree, -1), 0, Infinity);
  } else {
    addGain(v, l.num[l.numDegree], 0, l.den[l.denDegree], 0, 0);
    addGain(v, proper ? l.num[0] : 0, 0, l.den[0], 0, Infinity);
  }
}

void addAxisGain(GainInterval* v, const AxisValue& value, double u) {
  const bool numZero = std::hypot(value.nr, value.ni) <= value.numLevel;
  const bool denZero = std::hypot(value.dr, value.di) <= value.denLevel;
  addGain(v, numZero ? 0 : value.nr, numZero ? 0 : value.ni, denZero ? 0 : value.dr,
          denZero ? 0 : value.di, u);
}

namespace {

// Whether the loop at gain k counts as stable: by the stability test, and
// at large gains only when no root lies clearly outside (near 2^52 the
// test on den + k num cannot tell a root on the boundary from one beside).
bool stableAt(const AxisLoop& l, double k, double* work) {
  if (isAxisLoopStable(l, k, work)) return true;
  return std::fabs(k) >= 16 && !clearlyUnstable(l, k, work);
}

}  // namespace

void confirmGainInterval(GainInterval* v, const AxisLoop& l, double* work) {
  for (int side = 0; side < 2; side++) {
    double b = v->gains[side];
    const double direction = side ? 1 : -1;
    // A finite bound beyond which the loop is still stable bounds nothing:
    // -1/F at a zero of num on the boundary whose value is just above
    // rounding (a notch on the unit circle), or a root that touches the
    // boundary and turns back. The side is then searched as an open one.
    if (std::isfinite(b) && stableAt(l, 1 + (b - 1) * 1.01, work)) {
      b = v->gains[side] = direction * Infinity;
      v->at[side] = Infinity;
    }
    double probes[8];
    int count = 0;
    if (std::isfinite(b)) {
      for (double t : {0.1, 0.5, 0.999}) probes[count++] = 1 + (b - 1) * t;
    } else {
      for (int j : {-4, 0, 4, 10, 20, 35, 52}) probes[count++] = 1 + direction * std::ldexp(1.0, j);
    }
    for (int i = 0; i < count; i++)
      if (!isAxisLoopStable(l, probes[i], work) &&
          (std::isfinite(b) || std::fabs(probes[i]) < 16 || clearlyUnstable(l, probes[i], work))) {
        searchBound(v, l, side, probes[i], work);
        break;
      }
  }
}
