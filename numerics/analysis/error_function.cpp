// The error function family to double precision: a power series near zero,
// the continued fraction of the scaled complement elsewhere, and Newton
// iterations (in logarithms in the tails) for the inverses.
#include <cmath>
#include <limits>

#include "numerics/analysis/special_functions.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double TwoOverSqrtPi = 1.1283791670955126;
constexpr double OneOverSqrtPi = 0.56418958354775628695;
constexpr double SqrtPi = 1.7724538509055160273;

// erf(x) for |x| < 0.5 by its Taylor series.
double erfSeries(double x) {
  const double z = x * x;
  double term = x, sum = x;
  for (int n = 1; n < 40; n++) {
    term *= -z / n;
    const double add = term / (2 * n + 1);
    sum += add;
    if (std::fabs(add) < 1e-17 * std::fabs(sum)) break;
  }
  return TwoOverSqrtPi * sum;
}

// erfcx(x) = exp(x^2) erfc(x) for x >= 0.5 by the continued fraction
// 1/(x + (1/2)/(x + 1/(x + (3/2)/(x + ...)))) / sqrt(pi), evaluated from
// the back with enough terms for full precision.
double erfcxFraction(double x) {
  const int n = x > 1e8 ? 1 : int(240 / (x * x)) + 12;
  double t = 0;
  for (int k = n; k >= 1; k--) t = (0.5 * k) / (x + t);
  return OneOverSqrtPi / (x + t);
}

}  // namespace

double computeExpMinusSquare(double x) {
  const double s = x * x;
  if (!(s < 750)) return std::isnan(s) ? s : 0;
  // x*x = s + e exactly; exp(-e) = 1 - e to double precision.
  const double e = std::fma(x, x, -s);
  return std::exp(-s) * (1 - e);
}

double computeExpSquare(double x) {
  const double s = x * x;
  if (!(s < 710)) return std::isnan(s) ? s : Inf;
  return std::exp(s) * (1 + std::fma(x, x, -s));
}

double computeErrorFunction(double x, int mode) {
  const double a = std::fabs(x);
  if (std::isnan(x)) return x;
  if (a < 0.5) {
    const double erf = erfSeries(x);
    if (mode == 0) return erf;
    return mode == 1 ? 1 - erf : (1 - erf) * computeExpSquare(x);
  }
  const double scaled = erfcxFraction(a);                 // erfcx(|x|)
  const double tail = scaled * computeExpMinusSquare(a);  // erfc(|x|)
  if (mode == 0) return x > 0 ? 1 - tail : tail - 1;
  if (mode == 1) return x > 0 ? tail : 2 - tail;
  return x > 0 ? scaled : 2 * computeExpSquare(a) - scaled;
}

double computeInverseErrorFunction(double y) {
  if (y == 1) return Inf;
  if (y == -1) return -Inf;
  if (!(y > -1 && y < 1)) return NaN;
  if (std::fabs(y) > 0.5) {
    // 1 - |y| is exact here; the complement keeps the tail's digits.
    const double x = computeInverseComplementaryErrorFunction(1 - std::fabs(y));
    return y < 0 ? -x : x;
  }
  if (y == 0) return y;
  const double z = y * y;
  double x = y * (((-0.140543331 * z + 0.914624893) * z - 1.645349621) * z + 0.886226899) /
             ((((0.012229801 * z - 0.329097515) * z + 1.442710462) * z - 2.118377725) * z + 1);
  // Halley's iteration on erf(x) = y (erf'' = -2x erf').
  for (int i = 0; i < 6; i++) {
    const double u = (computeErrorFunction(x, 0) - y) / (TwoOverSqrtPi * std::exp(-x * x));
    const double dx = u / (1 + x * u);
    x -= dx;
    if (std::fabs(dx) <= 1e-17 * std::fabs(x)) break;
  }
  return x;
}

double computeInverseComplementaryErrorFunction(double q) {
  if (q == 0) return Inf;
  if (q == 2) return -Inf;
  if (!(q > 0 && q < 2)) return NaN;
  if (q > 1) return -computeInverseComplementaryErrorFunction(2 - q);  // 2 - q is exact
  if (q >= 0.5) return computeInverseErrorFunction(1 - q);             // 1 - q is exact
  // Start from a rational guess in sqrt(-log(q/2)), then Newton's method on
  // log erfc(x) = log q, whose slope is -2 / (sqrt(pi) erfcx(x)).
  const double z = std::sqrt(0.69314718055994531 - std::log(q));
  double x = (((1.641345311 * z + 3.429567803) * z - 1.624906493) * z - 1.970840454) /
             ((1.6370678 * z + 3.5438892) * z + 1);
  const double logQ = std::log(q);
  for (int i = 0; i < 12; i++) {
    const double scaled = computeErrorFunction(x, 2);
    const double s = x * x;
    const double logErfc = std::log(scaled) - s - std::fma(x, x, -s);
    const double dx = (logErfc - logQ) * (SqrtPi / 2) * scaled;
    x += dx;
    if (std::fabs(dx) <= 2e-16 * x) break;
  }
  return x;
}
