// Polynomial roots: companion-matrix eigenvalues, with Laguerre's iteration
// and deflation as the fallback.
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
constexpr double DriverTolerance = 1e-7;
constexpr double SmallestTolerance = 1e-9;
// Calls of the real driver before it keeps the last iterate; restarts of
// the complex driver after NaN iterates and in all.
constexpr int RealDriverCalls = 30;
constexpr int NaNRestarts = 10;
constexpr int MaxRestarts = 100;
// A quadratic remainder whose discriminant root is below this is taken as
// a double real root.
constexpr double DoubleRootBound = 1e-7;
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

// The complex Laguerre step from the values at z: true when it is below
// the tolerance in both parts or NaN (the iteration stops), else z moves.
bool complexStep(const Values& v, int d, double tolE, double fraction, Cx* z) {
  const double dd = d;
  const Cx h = (dd - 1) * ((dd - 1) * (v.d1 * v.d1) - dd * (v.p * v.d2));
  Cx s = squareRoot(h);
  // Re(p' conj(s)) < 0: the other root makes the larger denominator.
  if (v.d1.re * s.re + v.d1.im * s.im < 0) s = {-s.re, -s.im};
  const Cx w = elementary::divideSmith(dd * v.p, v.d1 + s);
  if ((std::fabs(w.re) < tolE && std::fabs(w.im) < tolE) || std::isnan(w.re) || std::isnan(w.im))
    return true;
  *z = *z - fraction * w;
  return false;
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

// Whether z, where a complex-mode iteration ended, counts as a complex
// root: the pair (u, v) of the check recurrence with t = -2 Re z and
// q = |z|^2 stays away from zero.
bool isComplexRoot(const double* p, int d, Cx z) {
  const double t = -2 * z.re, q = z.re * z.re + z.im * z.im;
  double u = p[0], v = 0;
  for (int k = 0; k + 2 <= d; k++) {
    const double nextV = p[k + 2] - q * u;
    u = p[k + 1] - t * u;
    v = nextV;
  }
  return std::fabs(u) + std::fabs(v) >= 1e-9 * p[0];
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
// remainder; true when the quadratic has a negative discriminant.
bool solveLowDegree(const double* p, int n, double* re, double* im) {
  if (n == 1) {
    re[0] = -p[1] / p[0];
    im[0] = 0;
    return false;
  }
  const double disc = p[1] * p[1] - 4 * p[0] * p[2];
  if (!(disc < 0)) {
    const double s = std::sqrt(disc);
    re[0] = (-p[1] + s) / (2 * p[0]);
    re[1] = (-p[1] - s) / (2 * p[0]);
    im[0] = im[1] = 0;
    return false;
  }
  re[0] = re[1] = -p[1] / (2 * p[0]);
  const double s = std::sqrt(-disc);
  if (s >= DoubleRootBound) {
    im[0] = s / (2 * p[0]);
    im[1] = -s / (2 * p[0]);
  } else {
    im[0] = im[1] = 0;
  }
  return true;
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
    if (std::fabs(w) < tolE)
      converged = true;
    else
      z.re -= stepFraction(step) * w;
  }
  *zRe = z.re;
  *zIm = complexMode && std::fabs(z.im) >= tolE && isComplexRoot(p, d, z) ? std::fabs(z.im) : -1;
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
  for (int i = 0; i < n; i++) k[i] = -p[i + 1] / p[0];
  for (int i = 0; i + 1 < n; i++) k[int64_t(i + 1) * n + i] = 1;
  // Graded coefficients need scales far beyond those of the eigenvalue
  // routine's own balancing (re holds them until the roots come). The
  // routine's interchanges take the n cells after K.
  balanceCompanionMatrix(k, nullptr, n, re, CompanionBalanceLimit);
  int32_t* interchanges = reinterpret_cast<int32_t*>(work + int64_t(n) * n);
  if (!computeEigenvaluesReal(k, n, interchanges, re, im))
    return findRealPolynomialRootsLaguerre(p, n, re, im);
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
  for (int i = 0; i < n; i++) {
    const Cx c = elementary::divideSmith(Cx{pRe[i + 1], pIm[i + 1]}, lead);
    kRe[i] = -c.re;
    kIm[i] = -c.im;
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
}
