// The gamma and beta kernels: Cody's gamma, and a log-gamma that keeps its
// relative precision everywhere (a zeta series about 1 and 2, the Stirling
// series from 10 on) with the Stirling correction it shares with the
// incomplete functions.
#include "numerics/analysis/special_functions.h"

#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/value_stack.h"

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double SqrtTwoPi = 2.5066282746310005024;
constexpr double LogSqrtTwoPi = 0.91893853320467274178;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

constexpr double CodyP[8] = {-1.716185138865495,  24.76565080557592, -379.80425647094563,
                             629.3311553128184,   866.9662027904133, -31451.272968848367,
                             -36144.413418691176, 66456.14382024054};
constexpr double CodyQ[8] = {-30.840230011973897, 315.35062697960416, -1015.1563674902192,
                             -3107.771671572311,  22538.11842098015,  4755.846277527881,
                             -134659.9598649693,  -115132.25967555349};
constexpr double CodyC[6] = {-0.001910444077728,    0.00084171387781295,    -0.0005952379913043012,
                             0.0007936507935003503, -0.0027777777777776816, 0.08333333333333333};

// Cody's asymptotic series for x >= 12: Gamma(x) = h^2 e^-x sqrt(2 pi) e^c
// with the half power h = x^((x - 1/2)/2), so that no large exponent is
// rounded, and the correction c.
struct AsymptoticGamma {
  double h, c;
};

AsymptoticGamma asymptoticGamma(double x) {
  const double x2 = x * x;
  double s = 0.0057083835261;
  for (double c : CodyC) s = s / x2 + c;
  return {std::pow(x, 0.5 * (x - 0.5)), s / x};
}

// r / Gamma(x) for x >= 12, the factors of Gamma(x) divided out in turn so
// that a quotient in range is found where Gamma(x) itself overflows (the
// reflection at -170.9999999).
double divideByGamma(double r, double x) {
  const AsymptoticGamma g = asymptoticGamma(x);
  return r / g.h / (std::exp(-x) * SqrtTwoPi * std::exp(g.c)) / g.h;
}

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
  if (x > 171.7) return Inf;
  const AsymptoticGamma a = asymptoticGamma(x);
  const double g = (a.h * std::exp(-x)) * a.h * SqrtTwoPi * std::exp(a.c);
  return divisor != 0 ? g / divisor : g;
}

// log Gamma(1 + z) for |z| <= 0.25: -gamma z + sum (-1)^k zeta(k)/k z^k.
constexpr double ZetaOverK[30] = {
    0.82246703342411321824,  0.40068563438653142847,  0.27058080842778454788,
    0.20738555102867398527,  0.16955717699740818995,  0.14404989676884611812,
    0.12550966952474304242,  0.11133426586956469049,  0.10009945751278180853,
    0.090954017145829042233, 0.083353840546109004025, 0.076932516411352191473,
    0.071432946295361336059, 0.066668705882420468033, 0.062500955141213040742,
    0.058823978658684582339, 0.055555767627403611102, 0.052631679379616660734,
    0.05000004769810169364,  0.047619070330142227991, 0.045454556293204669442,
    0.043478266053040259361, 0.041666669150341210469, 0.040000001192140140586,
    0.038461539034675185706, 0.037037037312989325549, 0.035714285847333358028,
    0.034482758684919300811, 0.033333333364377581081, 0.032258064531150416339};

double logGammaOnePlusSmall(double z) {
  double sum = 0;
  for (int k = 29; k >= 0; k--) sum = ZetaOverK[k] - z * sum;
  return z * (-0.57721566490153286061 + z * sum);
}

// log Gamma(1 + z) for z > -1.
double logGammaOnePlus(double z) {
  if (std::fabs(z) <= 0.25) return logGammaOnePlusSmall(z);
  return std::log(gammaOfPositive(1 + z));
}

}  // namespace

double computeGammaFunction(double x, bool factorialMode) {
  if (factorialMode && (x < 0 || std::floor(x + 0.5) != x)) return NaN;
  if (!std::isfinite(x)) return x;
  if (factorialMode) return std::floor(gammaOfPositive(x + 1) + 0.5);
  if (x > 0) return gammaOfPositive(x);
  // A zero gives the limit from its side: Gamma(+0) is +Inf, Gamma(-0) -Inf.
  if (x == 0) return std::copysign(Inf, x);
  // Reflection; at the negative integers sin gives 0 and the result is
  // infinite, negative at the even ones. The fraction g = y - f is exact;
  // sin(pi g) from the nearer end, since pi times a g near 1 rounds away the
  // distance to the integer. Where Gamma(1 - x) overflows, the quotient is
  // formed from its factors.
  const double y = -x;
  const double f = std::floor(y);
  const double g = y - f;
  double r = Pi / std::sin(Pi * (g > 0.5 ? 1 - g : g));
  if (std::fmod(f, 2) == 0) r = -r;
  // At a pole the infinity stands, however large Gamma(1 - x) is (beyond
  // 170 it overflows too, and Inf/Inf would be NaN).
  if (g == 0) return r;
  // Beyond -200 the value is below the smallest double: |r| < 2^53 / y (g is
  // at least an ulp of y) and Gamma(1 - x) > 200!. Its factors would
  // overflow there and give 0/0.
  if (y > 200) return std::copysign(0.0, r);
  const double d = gammaOfPositive(y + 1);
  return d < Inf ? r / d : divideByGamma(r, y + 1);
}

double computeLogGammaOnePlus(double z) {
  return std::isnan(z) || z <= -1 ? NaN : logGammaOnePlus(z);
}

namespace {

// The Stirling series' coefficients: B_2k / (2k (2k - 1)).
constexpr double StirlingC[8] = {1.0 / 12,   -1.0 / 360,      1.0 / 1260, -1.0 / 1680,
                                 1.0 / 1188, -691.0 / 360360, 1.0 / 156,  -3617.0 / 122400};

}  // namespace

double computeStirlingCorrection(double x) {
  // log Gamma(x) - ((x - 1/2) log x - x + log sqrt(2 pi)), for x >= 10.
  const double z = 1 / (x * x);
  double s = 0;
  for (int k = 7; k >= 0; k--) s = StirlingC[k] + z * s;
  return s / x;
}

double computeStirlingDifference(double b, double a) {
  // Term by term, b^-m - (b + a)^-m = -b^-m expm1(-m log1p(a / b)): no
  // cancellation when a is small against b.
  const double r = std::log1p(a / b), z = 1 / (b * b);
  double power = 1 / b, s = 0;
  for (int k = 0; k < 8; k++) {
    s -= StirlingC[k] * power * std::expm1(-(2 * k + 1) * r);
    power *= z;
  }
  return s;
}

double computeLogGamma(double x) {
  if (std::isnan(x) || x == Inf) return x;
  if (x <= 0) return x == 0 ? Inf : NaN;
  if (x < 0.5) return logGammaOnePlus(x) - std::log(x);
  if (x < 3) {
    if (std::fabs(x - 1) <= 0.25) return logGammaOnePlusSmall(x - 1);
    if (std::fabs(x - 2) <= 0.25) return logGammaOnePlusSmall(x - 2) + std::log1p(x - 2);
    return std::log(gammaOfPositive(x));
  }
  if (x < 10) return std::log(gammaOfPositive(x));
  return (x - 0.5) * std::log(x) - x + LogSqrtTwoPi + computeStirlingCorrection(x);
}

double computeLogGammaRatio(double a, double b) {
  // log Gamma(b) - log Gamma(a + b) without the cancellation of two large logs.
  const double c = a + b;
  return computeStirlingDifference(b, a) - (b - 0.5) * std::log1p(a / b) - a * std::log(c) + a;
}

double computeLogBeta(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return a + b;
  if (a < 0 || b < 0) return NaN;
  if (a > b) std::swap(a, b);  // a <= b
  const double c = a + b;
  if (a == 0) return Inf;
  if (b < 10) {
    if (c < 170) return std::log(gammaOfPositive(a) * (gammaOfPositive(b) / gammaOfPositive(c)));
    return computeLogGamma(a) + computeLogGamma(b) - computeLogGamma(c);
  }
  if (a < 10) return computeLogGamma(a) + computeLogGammaRatio(a, b);
  const double delta = computeStirlingCorrection(b) - computeStirlingCorrection(c);
  const double correction = computeStirlingCorrection(a) + delta;
  return LogSqrtTwoPi - 0.5 * std::log(c) + (a - 0.5) * std::log(a / c) +
         (b - 0.5) * std::log1p(-a / c) + correction;
}

double computeBetaFunction(double a, double b) {
  if (a < 0 || b < 0) return NaN;
  if (a + b < 170 && a > 0 && b > 0)
    return gammaOfPositive(a) * (gammaOfPositive(b) / gammaOfPositive(a + b));
  return std::exp(computeLogBeta(a, b));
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

namespace {

// pow(x, t) with t = 1/n rounded, times x^(1/n - t) = 1 + log(x) (1 - n t)/n:
// the residual 1 - n t is exact by fma, so the rounding of 1/n, which costs
// the root log(x)/n times its relative error (100 ulps at 1e-300), is taken
// out.
double powerOfReciprocal(double x, double n) {
  const double t = 1 / n;
  const double y = std::pow(x, t);
  const double rho = std::fma(-n, t, 1);
  if (rho == 0 || !std::isfinite(rho) || !(y > 0) || y == Inf || !(x > 0) || x == Inf) return y;
  return y + y * (std::log(x) * rho / n);
}

}  // namespace

double computeRealRoot(double x, double n) {
  const int32_t whole = truncateToInt32(n);
  if (x >= 0 || whole != n || whole % 2 == 0) return powerOfReciprocal(x, n);
  return -powerOfReciprocal(-x, n);
}
