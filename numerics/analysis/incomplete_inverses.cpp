// Inverses of the regularised incomplete gamma and beta functions: Newton's
// method on the logarithm of the smaller tail, in multiplicative steps of
// the unknown so it keeps its relative precision, inside a bracket that
// falls back to geometric bisection. The start for the gamma inverse is
// the Wilson-Hilferty estimate, so large shapes and any scale converge.
#include <cmath>
#include <limits>

#include "numerics/analysis/distributions.h"
#include "numerics/analysis/special_functions.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Sqrt2 = 1.4142135623730951;
constexpr int MostSteps = 200;
// Below this logarithm the unknown rounds to 0 (the smallest subnormal is e^-744.4).
constexpr double LogUnderflow = -745.2;

// The bracket [lo, hi] of the unknown and the step rule shared by both
// inverses, with the evaluated point whose tail came nearest the target.
struct Bracket {
  double lo, hi;
  double best = NaN, bestMiss = Inf;
  // Narrows the bracket by the point z whose tail misses the target by g
  // (in logarithms), the bracket's upper end when rising says so.
  void narrow(double z, double g, bool rising) {
    if (rising)
      hi = z;
    else
      lo = z;
    if (std::fabs(g) < bestMiss) {
      best = z;
      bestMiss = std::fabs(g);
    }
  }
  // Settled: the bracket is as narrow as the doubles allow, relatively or
  // (among the subnormal numbers, where relative precision runs out)
  // between neighbours, of which the nearer to the target is the answer.
  bool closed(double z, double* result) const {
    if (!(hi < Inf)) return false;
    if (hi - lo <= 4e-16 * hi) {
      *result = z;
      return true;
    }
    if (std::nextafter(lo, Inf) < hi) return false;
    *result = best;
    return true;
  }
  // Next point from z and the Newton step dw in log z: the Newton point when
  // it stays strictly inside the bracket, else a geometric bisection, or an
  // arithmetic one where that rounds onto an end among the subnormal numbers.
  double next(double z, double dw) const {
    const double n = z * std::exp(dw);
    if (std::isfinite(dw) && n > lo && n < hi) return n;
    double m;
    if (lo > 0 && hi < Inf) {
      const double product = lo * hi;  // below the normal numbers, each root apart
      m = std::isnormal(product) ? std::sqrt(product) : std::sqrt(lo) * std::sqrt(hi);
    } else {
      m = lo > 0 ? lo * 16 : hi / 16;
    }
    return m > lo && m < hi ? m : lo + (hi - lo) / 2;
  }
};

// Step size in log z below which the residual is rounding noise. A tail
// that underflows or saturates has no usable slope and only narrows the bracket.
double settled(double slope) { return 1e-15 + 8e-16 / std::fabs(slope); }

// Whether the Newton step dw in log z leaves z where it is: the nearest
// double, which among the subnormal numbers is reached long before the
// step itself is small.
bool roundsTo(double z, double dw) { return z * std::exp(dw) == z; }

// z with P(a, z) = p (Q(a, z) = 1 - p).
bool invertIncompleteGamma(double a, double p, double* result) {
  const bool lower = p <= 0.5;
  const double logTarget = std::log(lower ? p : 1 - p);
  // The lower tail's leading term P = z^a / Gamma(a + 1): a quantile below
  // the doubles is 0, not a search that cannot settle.
  if (lower && (std::log(p) + computeLogGamma(a + 1)) / a < LogUnderflow) {
    *result = 0;
    return true;
  }
  const double s = -Sqrt2 * computeInverseComplementaryErrorFunction(2 * p);
  const double c = 1 - 1 / (9 * a) + s / (3 * std::sqrt(a));
  double z = a * c * c * c;
  if (!(c > 0) || !(z > 0) || !std::isfinite(z))
    z = lower ? std::exp((std::log(p) + computeLogGamma(a + 1)) / a) : a - std::log(1 - p) + 1;
  if (!(z > 0) || !std::isfinite(z)) z = a > 0 ? a : 1;
  Bracket br{0, Inf};
  for (int i = 0; i < MostSteps; i++) {
    double pv, qv;
    if (!computeIncompleteGammaPair(a, z, &pv, &qv)) return false;
    const double t = lower ? pv : qv;
    const double g = std::log(t) - logTarget;
    // Lower tail: log P grows with z; upper tail: log Q falls.
    br.narrow(z, g, (g > 0) == lower);
    const double slope = (lower ? 1 : -1) * computeGammaPrefactor(a, z) / t;
    const double dw = t == 0 ? NaN : -g / slope;
    if (g == 0 || (std::isfinite(dw) && (std::fabs(dw) <= settled(slope) || roundsTo(z, dw)))) {
      *result = z;
      return true;
    }
    z = br.next(z, dw);
    if (br.closed(z, result)) return true;
  }
  return false;
}

// v in (0, 1/2] with I_v(a, b) = p and 1 - I_v(a, b) = q.
bool invertSmallSide(double p, double q, double a, double b, double* result) {
  const bool lower = p <= q;
  const double logTarget = std::log(lower ? p : q);
  const double mean = a / (a + b);
  // The lower tail's leading term I = v^a / (a B(a, b)), as for the gamma.
  const double logStart = (std::log(p) + std::log(a) + computeLogBeta(a, b)) / a;
  if (lower && logStart < LogUnderflow) {
    *result = 0;
    return true;
  }
  double v = std::exp(logStart);
  if (!lower || !(v > 0) || !(v < mean)) v = mean;
  if (!(v < 0.5)) v = 0.25;
  Bracket br{0, 0.5};
  for (int i = 0; i < MostSteps; i++) {
    double iv, jv;
    const double y = 1 - v;
    if (!computeIncompleteBetaPair(v, y, a, b, &iv, &jv)) return false;
    const double t = lower ? iv : jv;
    const double g = std::log(t) - logTarget;
    br.narrow(v, g, (g > 0) == lower);
    const double slope = (lower ? 1 : -1) * computeBetaPrefactor(v, y, a, b) / (y * t);
    const double dw = t == 0 ? NaN : -g / slope;
    if (g == 0 || (std::isfinite(dw) && (std::fabs(dw) <= settled(slope) || roundsTo(v, dw)))) {
      *result = v;
      return true;
    }
    v = br.next(v, dw);
    if (br.closed(v, result)) return true;
  }
  return false;
}

}  // namespace

bool computeBetaIcdfPair(double p, double q, double a, double b, double* x, double* y) {
  if (std::isnan(p) || std::isnan(a) || std::isnan(b) || a < 0 || b < 0 || p < 0 || p > 1) {
    *x = *y = NaN;
    return true;
  }
  if (p == 0 || q == 0 || a == 0 || b == 0) {
    // The ends, and the degenerate laws whose mass sits at one end.
    *x = p == 0 ? 0 : q == 0 ? 1 : a == 0 ? 0 : 1;
    *y = 1 - *x;
    return true;
  }
  double i, j;
  if (!computeIncompleteBetaPair(0.5, 0.5, a, b, &i, &j)) return false;
  if (p <= i) {
    if (!invertSmallSide(p, q, a, b, x)) return false;
    *y = 1 - *x;
  } else {
    if (!invertSmallSide(q, p, b, a, y)) return false;
    *x = 1 - *y;
  }
  return true;
}

bool computeBetaIcdf(double p, double a, double b, double* result) {
  double y;
  return computeBetaIcdfPair(p, 1 - p, a, b, result, &y);
}

bool computeGammaIcdf(double p, double k, double theta, double* result) {
  if (std::isnan(p) || std::isnan(k) || std::isnan(theta) || k < 0 || theta < 0 || p < 0 || p > 1) {
    *result = NaN;
    return true;
  }
  if (p == 0 || p == 1 || k == 0) {
    *result = p == 1 ? Inf : 0;
    return true;
  }
  if (k == Inf) {
    *result = Inf;
    return true;
  }
  double z;
  if (!invertIncompleteGamma(k, p, &z)) return false;
  *result = z * theta;
  return true;
}
