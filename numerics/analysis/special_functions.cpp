// The special-function kernels: the error function by its power series and
// continued fraction, Cody's gamma, the Lanczos log-gamma and the modified
// Lentz continued fractions of the incomplete gamma and beta functions.
#include "numerics/analysis/special_functions.h"

#include <cmath>
#include <limits>

#include "engine/core/value_stack.h"

namespace {

constexpr double Eps = 2.220446049250313e-16;
constexpr double Tiny = 2.2251e-308;
constexpr double Huge = 4.494180036852276e+307;
constexpr double Pi = 3.141592653589793;
constexpr double Sqrt2 = 1.4142135623730951;
constexpr double SqrtTwoOverPi = 0.7978845608028654;
constexpr double TwoOverSqrtPi = 1.1283791670955126;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Keeps the Lentz denominators away from zero.
double guarded(double d) { return std::fabs(d) < Tiny ? Tiny : d; }

constexpr double CodyP[8] = {-1.716185138865495,  24.76565080557592, -379.80425647094563,
                             629.3311553128184,   866.9662027904133, -31451.272968848367,
                             -36144.413418691176, 66456.14382024054};
constexpr double CodyQ[8] = {-30.840230011973897, 315.35062697960416, -1015.1563674902192,
                             -3107.771671572311,  22538.11842098015,  4755.846277527881,
                             -134659.9598649693,  -115132.25967555349};
constexpr double CodyC[6] = {-0.001910444077728,    0.00084171387781295,    -0.0005952379913043012,
                             0.0007936507935003503, -0.0027777777777776816, 0.08333333333333333};

// Gamma of a finite x > 0 by Cody's rational form on [1, 2) and his
// asymptotic series from 12 on.
double gammaOfPositive(double x) {
  double divisor = 0;
  if (x + 1 < 2) {
    divisor = x;
    x = x + 1;
  }
  if (x < 12) {
    const int n = int(std::floor(x) - 1);
    x -= n;
    const double z = x - 1;
    double num = 0, den = 1;
    for (int i = 0; i < 8; i++) {
      num = (num + CodyP[i]) * z;
      den = den * z + CodyQ[i];
    }
    double g = num / den + 1;
    if (divisor != 0) return g / divisor;
    for (int i = 0; i < n; i++) {
      g *= x;
      x += 1;
    }
    return g;
  }
  const double x2 = x * x;
  double s = 0.0057083835261;
  for (double c : CodyC) s = s / x2 + c;
  const double e = s / x - x + 0.9189385332046728 + (x - 0.5) * std::log(x);
  return divisor != 0 ? std::exp(e) / divisor : std::exp(e);
}

}  // namespace

double computeErrorFunction(double x, int mode) {
  const double a = std::fabs(x);
  const double x2 = x * x;
  if (!(a > 1.5)) {
    // A NaN takes this branch without a term: t stays 1 and every result is NaN.
    const int n = std::isnan(a) ? 0 : int(9 * a) + 3;
    double t = 1;
    for (int k = n; k >= 1; k--) t = 1 + ((0.5 - k) * t * x2) / ((k + 0.5) * k);
    const double erf = TwoOverSqrtPi * t * x;
    if (mode == 0) return erf;
    return mode == 1 ? 1 - erf : (1 - erf) * std::exp(x2);
  }
  const int n = int(32 / a) + 3;
  double t = 0;
  for (int k = n; k >= 1; k--) t = 1 / (k * t + Sqrt2 * a);
  const double e = std::exp(-x2) * SqrtTwoOverPi * t;
  if (mode == 0) return x > 0 ? 1 - e : e - 1;
  if (mode == 1) return x > 0 ? e : 2 - e;
  return x > 0 ? SqrtTwoOverPi * t : 2 * std::exp(x2) - SqrtTwoOverPi * t;
}

double computeInverseErrorFunction(double y) {
  if (y == 1) return Inf;
  if (y == -1) return -Inf;
  if (!(y > -1 && y < 1)) return NaN;
  double x;
  if (std::fabs(y) < 0.7) {
    const double z = y * y;
    x = y * (((-0.140543331 * z + 0.914624893) * z - 1.645349621) * z + 0.886226899) /
        ((((0.012229801 * z - 0.329097515) * z + 1.442710462) * z - 2.118377725) * z + 1);
  } else {
    const double z = std::sqrt(-std::log((1 - std::fabs(y)) / 2));
    x = (((1.641345311 * z + 3.429567803) * z - 1.624906493) * z - 1.970840454) /
        ((1.6370678 * z + 3.5438892) * z + 1);
    if (y < 0) x = -x;
  }
  for (int i = 0; i < 2; i++)
    x -= (computeErrorFunction(x, 0) - y) / (TwoOverSqrtPi * std::exp(-x * x));
  return x;
}

double computeGammaFunction(double x, bool factorialMode) {
  if (factorialMode && (x < 0 || std::floor(x + 0.5) != x)) return NaN;
  if (!std::isfinite(x)) return x;
  if (factorialMode) return std::floor(gammaOfPositive(x + 1) + 0.5);
  if (x > 0) return gammaOfPositive(x);
  // Reflection; at 0 and the negative integers sin gives 0 and the result is
  // infinite, negative at the even ones.
  const double y = -x;
  const double f = std::floor(y);
  double r = Pi / std::sin(Pi * (y - f));
  if (std::fmod(f, 2) == 0) r = -r;
  return r / gammaOfPositive(y + 1);
}

double computeLogGamma(double x) {
  if (x == Inf) return Inf;
  const double ser = 1.000000000190015 + 76.18009172947146 / (x + 1) - 86.50532032941677 / (x + 2) +
                     24.01409824083091 / (x + 3) - 1.231739572450155 / (x + 4) +
                     0.0012086509738661 / (x + 5) - 5.395239384953e-06 / (x + 6);
  return std::log(2.5066282746310007 * ser / x) + (x + 0.5) * std::log(x + 5.5) - (x + 5.5);
}

bool computeIncompleteGamma(double a, double x, double* result) {
  // Outside the domain, and the ends where the iterations cannot settle.
  if (std::isnan(a) || std::isnan(x) || a < 0 || x < 0) {
    *result = NaN;
    return true;
  }
  if (x == 0 || x == Inf || a == 0) {
    *result = x == 0 ? 0 : 1;
    return true;
  }
  const double l = a * std::log(x) - x - computeLogGamma(a);
  if (x >= a + 1) {
    double b = x + 1 - a, c = Huge, d = 1 / b, h = d;
    for (int i = 1; i <= 99; i++) {
      const double an = (a - i) * i;
      b += 2;
      d = 1 / guarded(an * d + b);
      c = guarded(b + an / c);
      const double del = d * c;
      h *= del;
      if (std::fabs(del - 1) < Eps) {
        *result = 1 - std::exp(l) * h;
        return true;
      }
    }
    return false;
  }
  double ap = a, del = 1 / a, sum = del;
  for (int i = 0; i < 100; i++) {
    ap += 1;
    del *= x / ap;
    sum += del;
    if (std::fabs(del) < std::fabs(sum) * Eps) {
      *result = sum * std::exp(l);
      return true;
    }
  }
  return false;
}

double computeBetaFunction(double a, double b) {
  if (a < 0 || b < 0) return NaN;
  return std::exp(computeLogGamma(a) + computeLogGamma(b) - computeLogGamma(a + b));
}

bool computeIncompleteBeta(double x, double a, double b, double* result) {
  if (!(x >= 0 && x <= 1) || std::isnan(a) || std::isnan(b) || a < 0 || b < 0) {
    *result = NaN;
    return true;
  }
  double bt = 0;
  if (x != 0 && x != 1)
    bt = std::exp(computeLogGamma(a + b) - computeLogGamma(a) - computeLogGamma(b) +
                  a * std::log(x) + b * std::log(1 - x));
  const bool exchanged = x >= (a + 1) / (a + b + 2);
  if (exchanged) {
    const double t = a;
    a = b;
    b = t;
    x = 1 - x;
  }
  double c = 1, d = 1 / guarded(1 - (a + b) * x / (a + 1)), h = d;
  for (int m = 1; m <= 99; m++) {
    const int m2 = 2 * m;
    double aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
    d = 1 / guarded(1 + aa * d);
    c = guarded(1 + aa / c);
    h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
    d = 1 / guarded(1 + aa * d);
    c = guarded(1 + aa / c);
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < Eps) {
      const double v = bt * h / a;
      *result = exchanged ? 1 - v : v;
      return true;
    }
  }
  return false;
}

double computeHypotenuse(const double* components, int n) {
  double m = 0;
  bool nan = false;
  for (int i = 0; i < n; i++) {
    const double c = std::fabs(components[i]);
    if (c > m) m = c;
    nan = nan || std::isnan(c);
  }
  if (m == Inf) return m;
  if (nan) return NaN;
  if (m == 0) return m;
  double sum = 0;
  for (int i = 0; i < n; i++) {
    const double c = components[i] / m;
    sum += c * c;
  }
  return m * std::sqrt(sum);
}

double computeRealRoot(double x, double n) {
  const int32_t whole = truncateToInt32(n);
  if (x >= 0 || whole != n || whole % 2 == 0) return std::pow(x, 1 / n);
  return -std::pow(-x, 1 / n);
}
