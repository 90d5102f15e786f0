// Polynomial roots: companion-matrix eigenvalues, with Laguerre's iteration
// and deflation as the fallback. Both work on the polynomial scaled by a
// power of two near the roots' geometric mean, so that a loop at s -> s/a
// gives the same roots times a.
#include "numerics/linalg/polynomial_roots.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "numerics/analysis/balance.h"
#include "numerics/analysis/hessenberg_eigen.h"
#include "numerics/linalg/complex_arith.h"
#include "numerics/linalg/schur.h"

namespace {

constexpr int MaxLaguerreSteps = 200;
// Step tolerances relative to |z|: roots of every magnitude are found to the
// same relative accuracy.
constexpr double DriverTolerance = 1e-7;
constexpr double SmallestTolerance = 1e-9;
// Calls of the real driver before it keeps the last iterate; restarts of
// the complex driver after NaN iterates and in all.
constexpr int RealDriverCalls = 30;
constexpr int NaNRestarts = 10;
constexpr int MaxRestarts = 100;
// A quadratic remainder whose negative discriminant is within this many
// roundings of its terms is taken as a double real root.
constexpr double DoubleRootRoundings = 4;
// A root found in complex mode is real when its real part is a root to this
// many times the rounding level of p there (the linear factor divides p to
// working precision), or its imaginary part is below rounding relative to
// its magnitude.
constexpr double RealRootRoundings = 64;
constexpr double RealRootRelative = 8 * DBL_EPSILON;
// |p| within RoundingLevelFactor (d + 1) eps sum |c_j| |z|^j counts as
// rounding noise; this many such evaluations end an iteration.
constexpr double RoundingLevelFactor = 4;
constexpr int RoundingLevelSteps = 3;
constexpr int CycleBreakStart = 20;
constexpr int CycleBreakPeriod = 10;
// Balancing scales of companion matrices stay within 2^-limit .. 2^limit,
// far enough for coefficients spread over the whole range of doubles.
constexpr int CompanionBalanceLimit = 960;

Cx squareRoot(Cx h) {
  const double m = std::hypot(h.re, h.im);
  if (m == 0) return {0, 0};
  Cx s;
  if (h.re >= 0) {
    s.re = std::sqrt((h.re + m) / 2);
    s.im = h.im / (2 * s.re);
  } else {
    s.im = std::sqrt((m - h.re) / 2);
    s.re = h.im / (2 * s.im);
  }
  return s;
}

// p, p' and p'' at z, summed over the coefficients with the powers of z
// built by repeated multiplication; pIm null for real coefficients. size is
// the sum of |c_j| |z|^j, the scale of the rounding error in p.
struct Values {
  Cx p, d1, d2;
  double size;
};

Values evaluate(const double* pRe, const double* pIm, int d, Cx z) {
  Values v{{0, 0}, {0, 0}, {0, 0}, 0};
  Cx pow0{1, 0}, pow1{0, 0}, pow2{0, 0};  // z^j, z^(j-1), z^(j-2)
  const double absZ = std::hypot(z.re, z.im);
  double absPow = 1;
  for (int j = 0; j <= d; j++) {
    const Cx c{pRe[d - j], pIm ? pIm[d - j] : 0};
    v.p = v.p + c * pow0;
    if (j >= 1) v.d1 = v.d1 + double(j) * (c * pow1);
    if (j >= 2) v.d2 = v.d2 + double(j) * (j - 1) * (c * pow2);
    v.size += (std::fabs(c.re) + std::fabs(c.im)) * absPow;
    absPow *= absZ;
    pow2 = pow1;
    pow1 = pow0;
    pow0 = pow0 * z;
  }
  return v;
}

// Near a root the computed p is rounding noise, and the step it gives can
// stay above the absolute step tolerance for good (large or clustered
// roots). After RoundingLevelSteps evaluations with |p| at that level the
// iterate cannot improve, and the iteration stops as converged; an iteration
// that meets the step test sooner ends exactly as before.
struct RoundingLevel {
  int count = 0;
  bool reached(const Values& v, int d) {
    const double noise = RoundingLevelFactor * (d + 1) * DBL_EPSILON * v.size;
    if (std::fabs(v.p.re) + std::fabs(v.p.im) <= noise) count++;
    return count >= RoundingLevelSteps;
  }
};

// The complex Laguerre step from the values at z: z moves, and true when
// the step was below the tolerance relative to |z| in both parts (the
// iteration stops; taking that last step leaves z at rounding accuracy)
// or NaN (z stays).
bool complexStep(const Values& v, int d, double tolE, double fraction, Cx* z) {
  const double dd = d;
  const Cx h = (dd - 1) * ((dd - 1) * (v.d1 * v.d1) - dd * (v.p * v.d2));
  Cx s = squareRoot(h);
  // Re(p' conj(s)) < 0: the other root makes the larger denominator.
  if (v.d1.re * s.re + v.d1.im * s.im < 0) s = {-s.re, -s.im};
  const Cx w = elementary::divideSmith(dd * v.p, v.d1 + s);
  if (std::isnan(w.re) || std::isnan(w.im)) return true;
  const double limit = tolE * std::hypot(z->re, z->im);
  *z = *z - fraction * w;
  return std::fabs(w.re) <= limit && std::fabs(w.im) <= limit;
}

// An iteration can fall into a cycle (a step from one point to another and
// back) and never meet the step test: from step CycleBreakStart on, every
// CycleBreakPeriod-th step is shortened by a changing fraction.
double stepFraction(int step) {
  static constexpr double Fractions[8] = {0.5, 0.25, 0.75, 0.13, 1, 0.38, 0.62, 0.88};
  if (step < CycleBreakStart || step % CycleBreakPeriod != 0) return 1;
  return Fractions[(step / CycleBreakPeriod) % 8];
}

double stepTolerance(int d, double tolerance) {
  return std::max(std::exp(-double(d)) * tolerance, SmallestTolerance);
}

// Whether z, where a complex-mode iteration ended, is a complex root of the
// real polynomial p: its imaginary part is above rounding relative to |z|,
// and Re z is not itself a root to the rounding level of p there (then the
// imaginary part is noise of a real, possibly multiple, root).
bool isComplexRoot(const double* p, int d, Cx z) {
  const double magnitude = std::hypot(z.re, z.im);
  if (!(std::fabs(z.im) > RealRootRelative * magnitude)) return false;
  const Values v = evaluate(p, nullptr, d, Cx{z.re, 0});
  return std::fabs(v.p.re) > RealRootRoundings * (d + 1) * DBL_EPSILON * v.size;
}

// Deflation by the root z, p(k+1) += z p(k): the quotient's coefficients
// replace p's first d.
void deflateComplex(double* pRe, double* pIm, int d, Cx z) {
  for (int k = 0; k < d; k++) {
    const Cx c = Cx{pRe[k + 1], pIm[k + 1]} + z * Cx{pRe[k], pIm[k]};
    pRe[k + 1] = c.re;
    pIm[k + 1] = c.im;
  }
}

void deflateReal(double* p, int d, double x) {
  for (int k = 0; k < d; k++) p[k + 1] += x * p[k];
}

// Deflation by x^2 - 2 Re z x + |z|^2.
void deflateQuadratic(double* p, int d, Cx z) {
  const double t = 2 * z.re, q = z.re * z.re + z.im * z.im;
  for (int k = 0; k + 1 < d; k++) {
    p[k + 1] += t * p[k];
    p[k + 2] -= q * p[k];
  }
}

// The last root or two of the real driver from the linear or quadratic
// remainder; true when the quadratic has a negative discriminant. Real
// roots by the form without cancellation, so that a small one keeps its
// relative accuracy; a negative discriminant within rounding of its terms
// is a double real root.
bool solveLowDegree(const double* p, int n, double* re, double* im) {
  if (n == 1) {
    re[0] = -p[1] / p[0];
    im[0] = 0;
    return false;
  }
  const double b2 = p[1] * p[1], ac = 4 * p[0] * p[2];
  const double disc = b2 - ac;
  const bool negative = disc < 0;
  im[0] = im[1] = 0;
  if (negative && -disc > DoubleRootRoundings * DBL_EPSILON * (b2 + std::fabs(ac))) {
    re[0] = re[1] = -p[1] / (2 * p[0]);
    const double s = std::sqrt(-disc);
    im[0] = s / (2 * p[0]);
    im[1] = -s / (2 * p[0]);
    return true;
  }
  const double s = negative ? 0 : std::sqrt(disc);
  // Root 0 is (-p1 + s) / 2p0, root 1 (-p1 - s) / 2p0.
  const double q = p[1] >= 0 ? -(p[1] + s) / 2 : (-p[1] + s) / 2;
  const double large = q / p[0], small = q == 0 ? 0 : p[2] / q;
  re[0] = p[1] >= 0 ? small : large;
  re[1] = p[1] >= 0 ? large : small;
  return negative;
}

// Zero roots in the last positions for trailing zero coefficients; returns
// the remaining degree.
template <class IsZero>
int stripZeroRoots(int n, double* re, double* im, IsZero isZero) {
  while (n > 0 && isZero(n)) {
    re[n - 1] = im[n - 1] = 0;
    n--;
  }
  return n;
}

// The power of two near the geometric mean of the roots' magnitudes,
// |p(n) / p(0)|^(1/n), as an exponent: with x = 2^e y the roots in y lie
// around 1 whatever the time scale, and the scaling is exact. 0 when a
// coefficient would leave the range of doubles (or p has no such mean).
int rootScaleExponent(const double* pRe, const double* pIm, int n) {
  auto magnitude = [&](int k) { return pIm ? std::hypot(pRe[k], pIm[k]) : std::fabs(pRe[k]); };
  const double first = magnitude(0), last = magnitude(n);
  if (n < 1 || !(first > 0) || !(last > 0) || !std::isfinite(first) || !std::isfinite(last))
    return 0;
  const int e = (std::ilogb(last) - std::ilogb(first)) / n;
  for (int k = 0; k <= n; k++) {
    const double c = magnitude(k);
    if (!(c > 0) || !std::isfinite(c)) continue;
    const int64_t scaled = int64_t(std::ilogb(c)) - int64_t(k) * e;
    if (scaled > 1000 || scaled < -1000) return 0;
  }
  return e;
}

// p(k) / 2^(k e): the coefficients of p(2^e y) / 2^(n e).
void scaleCoefficients(double* pRe, double* pIm, int n, int e) {
  if (e == 0) return;
  for (int k = 1; k <= n; k++) {
    pRe[k] = std::ldexp(pRe[k], -k * e);
    if (pIm) pIm[k] = std::ldexp(pIm[k], -k * e);
  }
}

void scaleRoots(double* re, double* im, int n, int e) {
  if (e == 0) return;
  for (int k = 0; k < n; k++) {
    re[k] = std::ldexp(re[k], e);
    im[k] = std::ldexp(im[k], e);
  }
}

}  // namespace

bool iterateLaguerreRealPolynomial(const double* p, int d, double* zRe, double* zIm,
                                   double tolerance) {
  const double tolE = stepTolerance(d, tolerance);
  Cx z{*zRe, *zIm};
  bool complexMode = !(z.im < 0);
  bool converged = false;
  RoundingLevel level;
  for (int step = 0; step < MaxLaguerreSteps && !converged; step++) {
    const Values v = evaluate(p, nullptr, d, complexMode ? z : Cx{z.re, 0});
    if (level.reached(v, d)) {
      converged = true;
      break;
    }
    if (complexMode) {
      converged = complexStep(v, d, tolE, stepFraction(step), &z);
      continue;
    }
    const double dd = d;
    const double h = (dd - 1) * ((dd - 1) * v.d1.re * v.d1.re - dd * v.p.re * v.d2.re);
    if (h < 0) {
      // Complex roots ahead: go on off the axis from the current point.
      complexMode = true;
      converged = complexStep(v, d, tolE, stepFraction(step), &z);
      continue;
    }
    const double root = std::sqrt(h);
    const double den = v.d1.re >= 0 ? v.d1.re + root : v.d1.re - root;
    const double w = den == 0 ? 0 : dd * v.p.re / den;
    converged = std::fabs(w) <= tolE * std::fabs(z.re);
    z.re -= stepFraction(step) * w;
  }
  *zRe = z.re;
  *zIm = complexMode && isComplexRoot(p, d, z) ? std::fabs(z.im) : -1;
  return converged;
}

bool iterateLaguerreComplexPolynomial(const double* pRe, const double* pIm, int d, double* zRe,
                                      double* zIm, double tolerance) {
  const double tolE = stepTolerance(d, tolerance);
  Cx z{*zRe, *zIm};
  bool converged = false;
  RoundingLevel level;
  for (int step = 0; step < MaxLaguerreSteps && !converged; step++) {
    const Values v = evaluate(pRe, pIm, d, z);
    converged = level.reached(v, d) || complexStep(v, d, tolE, stepFraction(step), &z);
  }
  *zRe = z.re;
  *zIm = z.im;
  return converged;
}

bool findRealPolynomialRootsLaguerre(double* p, int n, double* re, double* im) {
  const double scale = 1 / p[0];
  for (int k = 1; k <= n; k++) p[k] *= scale;
  p[0] = 1;
  n = stripZeroRoots(n, re, im, [&](int k) { return p[k] == 0 || std::isnan(p[k]); });
  const int found = n, e = rootScaleExponent(p, nullptr, n);
  scaleCoefficients(p, nullptr, n, e);
  bool complexRoots = false;
  while (n > 2) {
    // Calls 1 and 2 start at 1 - i, call k + 1 at k - i; after the last
    // failed call its iterate is kept.
    Cx z{1, -1};
    for (int call = 1; call <= RealDriverCalls; call++) {
      z = {call == 1 ? 1.0 : double(call - 1), -1};
      if (iterateLaguerreRealPolynomial(p, n, &z.re, &z.im, DriverTolerance) && !std::isnan(z.re) &&
          !std::isnan(z.im))
        break;
    }
    if (!(z.im >= 0)) {
      re[n - 1] = z.re;
      im[n - 1] = 0;
      deflateReal(p, n, z.re);
      n--;
    } else {
      re[n - 1] = re[n - 2] = z.re;
      im[n - 1] = z.im;
      im[n - 2] = -z.im;
      complexRoots = true;
      deflateQuadratic(p, n, z);
      n -= 2;
    }
  }
  if (n > 0 && solveLowDegree(p, n, re, im)) complexRoots = true;
  scaleRoots(re, im, found, e);
  return complexRoots;
}

void findComplexPolynomialRootsLaguerre(double* pRe, double* pIm, int n, double* re, double* im) {
  bool real = true;
  for (int k = 0; k <= n && real; k++) real = pRe[k] + pIm[k] == pRe[k];
  if (real) {
    findRealPolynomialRootsLaguerre(pRe, n, re, im);
    return;
  }
  n = stripZeroRoots(n, re, im, [&](int k) { return pRe[k] == 0 && pIm[k] == 0; });
  const int found = n, e = rootScaleExponent(pRe, pIm, n);
  scaleCoefficients(pRe, pIm, n, e);
  while (n > 1) {
    // Restart k starts at k - i: a failed call is retried up to MaxRestarts
    // times, one ending in NaN up to NaNRestarts; then the last iterate is
    // the root.
    Cx z{1, -1};
    for (int restart = 0;; restart++) {
      z = {restart == 0 ? 1.0 : double(restart), -1};
      const bool ok = iterateLaguerreComplexPolynomial(pRe, pIm, n, &z.re, &z.im, DriverTolerance);
      const bool nan = std::isnan(z.re) || std::isnan(z.im);
      if ((ok && !nan) || restart >= MaxRestarts || (nan && restart >= NaNRestarts)) break;
    }
    re[n - 1] = z.re;
    im[n - 1] = z.im;
    deflateComplex(pRe, pIm, n, z);
    n--;
  }
  if (n == 1) {
    const double g = pRe[0] * pRe[0] + pIm[0] * pIm[0];
    const Cx r = Cx{pRe[0] / g, -pIm[0] / g} * Cx{pRe[1], pIm[1]};
    re[0] = -r.re;
    im[0] = -r.im;
  }
  scaleRoots(re, im, found, e);
}

bool findRealPolynomialRoots(double* p, int n, double* re, double* im, double* work) {
  n = stripZeroRoots(n, re, im, [&](int k) { return p[k] == 0; });
  if (n == 1) {
    re[0] = -p[1] / p[0];
    im[0] = 0;
    n = 0;
  }
  if (n == 0) return false;
  double* k = work;
  std::fill(k, k + int64_t(n) * n, 0.0);
  const int e = rootScaleExponent(p, nullptr, n);
  for (int i = 0; i < n; i++) k[i] = std::ldexp(-p[i + 1] / p[0], -(i + 1) * e);
  for (int i = 0; i + 1 < n; i++) k[int64_t(i + 1) * n + i] = 1;
  // Graded coefficients need scales far beyond those of the eigenvalue
  // routine's own balancing (re holds them until the roots come). The
  // routine's interchanges take the n cells after K.
  balanceCompanionMatrix(k, nullptr, n, re, CompanionBalanceLimit);
  int32_t* interchanges = reinterpret_cast<int32_t*>(work + int64_t(n) * n);
  if (!computeEigenvaluesReal(k, n, interchanges, re, im))
    return findRealPolynomialRootsLaguerre(p, n, re, im);
  scaleRoots(re, im, n, e);
  for (int i = 0; i < n; i++)
    if (im[i] != 0) return true;  // NaN too
  return false;
}

void findComplexPolynomialRoots(double* pRe, double* pIm, int n, double* re, double* im,
                                double* work) {
  n = stripZeroRoots(n, re, im, [&](int k) { return pRe[k] == 0 && pIm[k] == 0; });
  if (n == 0) return;
  const Cx lead{pRe[0], pIm[0]};
  if (n == 1) {
    const Cx r = elementary::divideSmith(Cx{pRe[1], pIm[1]}, lead);
    re[0] = -r.re;
    im[0] = -r.im;
    return;
  }
  const int64_t cells = int64_t(n) * n;
  double* kRe = work;
  double* kIm = work + cells;
  std::fill(kRe, kRe + 2 * cells, 0.0);
  const int e = rootScaleExponent(pRe, pIm, n);
  for (int i = 0; i < n; i++) {
    const Cx c = elementary::divideSmith(Cx{pRe[i + 1], pIm[i + 1]}, lead);
    kRe[i] = std::ldexp(-c.re, -(i + 1) * e);
    kIm[i] = std::ldexp(-c.im, -(i + 1) * e);
  }
  for (int i = 0; i + 1 < n; i++) kRe[int64_t(i + 1) * n + i] = 1;
  balanceCompanionMatrix(kRe, kIm, n, re, CompanionBalanceLimit);
  if (!computeComplexSchurForm(kRe, kIm, n, nullptr, nullptr, work + 2 * cells)) {
    findComplexPolynomialRootsLaguerre(pRe, pIm, n, re, im);
    return;
  }
  for (int i = 0; i < n; i++) {
    re[i] = kRe[int64_t(i) * n + i];
    im[i] = kIm[int64_t(i) * n + i];
  }
  scaleRoots(re, im, n, e);
}
