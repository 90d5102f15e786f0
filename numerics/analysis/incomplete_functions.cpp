// The regularised incomplete gamma and beta functions. Both use the series
// or continued fraction of their Part (modified Lentz), with as many rounds
// as large parameters need, and a prefactor x^a e^-x / Gamma(a) or
// x^a y^b / B(a, b) formed from the Stirling correction and log(1 + u) - u,
// so no large logarithms cancel. Each computes the smaller of the two tails
// directly and returns the other as its complement.
#include <cmath>
#include <limits>
#include <utility>

#include "numerics/analysis/special_functions.h"

namespace {

constexpr double Eps = 2.220446049250313e-16;
constexpr double Tiny = 2.2251e-308;
constexpr double Huge = 4.494180036852276e+307;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double OneOverSqrtTwoPi = 0.39894228040143267794;
constexpr double MostRounds = 5e7;

// Keeps the Lentz denominators away from zero.
double guarded(double d) { return std::fabs(d) < Tiny ? Tiny : d; }

// Rounds allowed to an iteration whose length grows as sqrt(size).
double roundsFor(double size) { return std::fmin(200 + 30 * std::sqrt(size), MostRounds); }

// u - log(1 + u) >= 0 for u > -1, without cancellation near 0: with
// t = u / (2 + u), log(1 + u) = 2 atanh t, so the value is u t - 2 (t^3/3 + ...).
double logOnePlusDeficit(double u) {
  if (u < -0.5 || u > 1) return u - std::log1p(u);
  const double t = u / (2 + u), t2 = t * t;
  double power = t * t2, sum = 0;
  for (int k = 3; k < 80; k += 2) {
    const double add = power / k;
    sum += add;
    if (std::fabs(add) <= 1e-17 * std::fabs(sum)) break;
    power *= t2;
  }
  return u * t - 2 * sum;
}

// u - log r for r = 1 + u given both: far from r = 1 the logarithm of the
// ratio itself, since 1 + u rounds away the digits of a small ratio.
double ratioDeficit(double u, double r) {
  return u < -0.5 ? u - std::log(r) : logOnePlusDeficit(u);
}

}  // namespace

double computeGammaPrefactor(double a, double x) {
  if (a >= 10) {
    const double u = (x - a) / a;
    return std::sqrt(a) * OneOverSqrtTwoPi *
           std::exp(-a * ratioDeficit(u, x / a) - computeStirlingCorrection(a));
  }
  if (x < 700 && a * std::log(x) > -700) {
    const double g = computeGammaFunction(a, false);
    return std::pow(x, a) * std::exp(-x) / g;
  }
  return std::exp(a * std::log(x) - x - computeLogGamma(a));
}

double computeBetaPrefactor(double x, double y, double a, double b) {
  if (a >= 10 && b >= 10) {
    // x0 = a / (a + b); log(x / x0) = log(1 + d/a), log(y / y0) = log(1 - d/b).
    const double c = a + b, d = b * x - a * y;
    const double e = -a * ratioDeficit(d / a, x * c / a) - b * ratioDeficit(-d / b, y * c / b) +
                     computeStirlingCorrection(c) - computeStirlingCorrection(a) -
                     computeStirlingCorrection(b);
    return std::sqrt(a * b / c) * OneOverSqrtTwoPi * std::exp(e);
  }
  // Each logarithm from the side given to full precision.
  const double logX = x > 0.5 ? std::log1p(-y) : std::log(x);
  const double logY = x < 0.5 ? std::log1p(-x) : std::log(y);
  // One small parameter whose side is the small one: its power over its
  // gamma, and the rest as one small exponent (y^b Gamma(a + b) / Gamma(b)
  // is near 1 there), free of the rounding of B(a, b).
  if (a < 10 && b >= 10 && x < 0.5 && b * -logY < 1 && a * logX > -700)
    return std::pow(x, a) / computeGammaFunction(a, false) *
           std::exp(b * logY - computeLogGammaRatio(a, b));
  if (b < 10 && a >= 10 && y < 0.5 && a * -logX < 1 && b * logY > -700)
    return std::pow(y, b) / computeGammaFunction(b, false) *
           std::exp(a * logX - computeLogGammaRatio(b, a));
  const double lb = computeLogBeta(a, b);
  const double l = a * logX + b * logY;
  // The power of the side given to full precision; the other side's from
  // its logarithm, since y^b of a rounded y = 1 - x carries b times its error.
  if (l > -700 && a + b < 170 && lb > -700 && lb < 700)
    return (x < 0.5 ? std::pow(x, a) * std::exp(b * logY) : std::exp(a * logX) * std::pow(y, b)) /
           computeBetaFunction(a, b);
  return std::exp(l - lb);
}

namespace {

// Series of P(a, x) / (x^a e^-x / Gamma(a + 1)); false when it does not settle.
bool gammaSeries(double a, double x, double* sum) {
  double ap = a, del = 1, s = 1;
  const double rounds = roundsFor(a);
  for (double i = 0; i < rounds; i++) {
    ap += 1;
    del *= x / ap;
    s += del;
    if (std::fabs(del) < std::fabs(s) * Eps) {
      *sum = s;
      return true;
    }
  }
  return false;
}

// Q(a, x) for a < 1 below x = a + 1, where P is near 1 and 1 - P would
// lose Q's digits: with g = x^a / Gamma(a + 1),
// Q = (1 - g) + g a sum_{n>=1} (-1)^(n+1) x^n / (n! (a + n)).
double upperGammaSmallShape(double a, double x) {
  const double t = a * std::log(x) - computeLogGammaOnePlus(a);
  double term = 1, sum = 0;
  for (int n = 1; n < 60; n++) {
    term *= -x / n;
    const double add = -term / (a + n);
    sum += add;
    if (std::fabs(add) <= 1e-17 * std::fabs(sum)) break;
  }
  return -std::expm1(t) + std::exp(t) * a * sum;
}

// Legendre's continued fraction of Q(a, x) / (x^a e^-x / Gamma(a)).
bool gammaFraction(double a, double x, double* h) {
  double b = x + 1 - a, c = Huge, d = 1 / guarded(b);
  *h = d;
  const double rounds = roundsFor(a);
  for (double i = 1; i < rounds; i++) {
    const double an = (a - i) * i;
    b += 2;
    d = 1 / guarded(an * d + b);
    c = guarded(b + an / c);
    const double del = d * c;
    *h *= del;
    if (std::fabs(del - 1) < Eps) return true;
  }
  return false;
}

// Continued fraction of I_x(a, b) / (x^a y^b / (a B(a, b))).
bool betaFraction(double x, double a, double b, double* h) {
  double c = 1, d = 1 / guarded(1 - (a + b) * x / (a + 1));
  *h = d;
  const double rounds = roundsFor(a + b);
  for (double m = 1; m < rounds; m++) {
    const double m2 = 2 * m;
    double aa = m * (b - m) * x / ((a - 1 + m2) * (a + m2));
    d = 1 / guarded(1 + aa * d);
    c = guarded(1 + aa / c);
    *h *= d * c;
    aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + 1 + m2));
    d = 1 / guarded(1 + aa * d);
    c = guarded(1 + aa / c);
    const double del = d * c;
    *h *= del;
    if (std::fabs(del - 1) < Eps) return true;
  }
  return false;
}

// log(Gamma(t + s) / Gamma(t)) for s > 0 small against it: t raised past 10
// by the recurrence, each step a log1p, then the Stirling difference.
double logGammaShift(double s, double t) {
  double shift = 0;
  for (; t < 10; t += 1) shift -= std::log1p(s / t);
  return shift - computeLogGammaRatio(s, t);
}

// 1 - I_w(s, t) for s < 1 where I_w(s, t) is near 1: with G = w^s / (s B(s, t)),
// I_w(s, t) = G (1 + s S), S = sum_{n>=1} (1 - t)_n w^n / (n! (s + n)), so the
// complement is (1 - G) - G s S with 1 - G from expm1, not 1 minus a
// rounded I. The terms fall from the start where (t - 1) w <= 1.
double betaComplementSmallShape(double w, double s, double t) {
  const double logG = s * std::log(w) + logGammaShift(s, t) - computeLogGammaOnePlus(s);
  double term = 1, sum = 0;
  for (int n = 1; n < 400; n++) {
    term *= (n - t) * w / n;
    const double add = term / (s + n);
    sum += add;
    if (std::fabs(add) <= 1e-17 * std::fabs(sum)) break;
  }
  return -std::expm1(logG) - std::exp(logG) * s * sum;
}

// A tail left as the complement of a value near 1 because its other
// parameter is below 1: computed directly where the series above serves.
void refineSmallShapeTail(double x, double y, double a, double b, double* i, double* j) {
  if (b < 1 && *i < 0.25 && y <= 0.5 && (a - 1) * y <= 1) {
    *i = betaComplementSmallShape(y, b, a);
    *j = 1 - *i;
  } else if (a < 1 && *j < 0.25 && x <= 0.5 && (b - 1) * x <= 1) {
    *j = betaComplementSmallShape(x, a, b);
    *i = 1 - *j;
  }
}

// I_x(a, b), or with exchanged 1 - I_x(a, b) = I_y(b, a), by the fraction.
bool betaTail(double x, double y, double a, double b, double bt, bool exchanged, double* v) {
  if (exchanged) {
    std::swap(a, b);
    std::swap(x, y);
  }
  double h;
  if (!betaFraction(x, a, b, &h)) return false;
  *v = bt * h / a;
  return true;
}

// Coefficients l_j of log(sinh t / t) = sum l_j t^(2j): 2^(2j) B_2j / (2j (2j)!).
constexpr int SinhcTerms = 20;
constexpr double LogSinhcCoefficients[SinhcTerms] = {
    0.16666666666666667,     -0.0055555555555555556,  0.0003527336860670194,
    -2.6455026455026455e-5,  2.1377799155576933e-6,   -1.803670234005331e-7,
    1.5661391322766984e-8,   -1.3884130493737299e-9,  1.2504359176004996e-10,
    -1.1402575602296091e-11, 1.0502923908637556e-12,  -9.7548778415937016e-14,
    9.1234682308590978e-15,  -8.5837197618956093e-16, 8.1173180097277896e-17,
    -7.7105275141162733e-18, 7.3528449327120026e-19,  -7.0361012103906523e-20,
    6.7538472902174438e-21,  -6.5009241150343184e-22};
// The larger parameter from which betaLargeB serves: below it the fractions
// keep their digits.
constexpr double LargeBetaParameter = 1000;

// log(Gamma(a + b) / (Gamma(b) nu^a)) with nu = b + (a - 1)/2, for b >= 10
// and a <= b / 10. Of the Stirling form a log(1 + h) - b (r - log(1 + r)),
// h = (a + 1)/(2 nu), r = a/b, each part is of size a^2/b while their
// difference is of size a/b + a^3/b^2: summed as one series in h and r,
// its first term h - r/2 formed exactly, so nothing of size a^2/b cancels.
double logGammaRatioOverPower(double a, double b, double nu) {
  const double r = a / b, h = 0.5 * (a + 1) / nu;
  double sum = (1 - 0.5 * a * ((a - 1) / b)) * 0.5 / nu;
  double hk = h, rk = r, sign = -1;
  for (int k = 2; k < 60; k++) {
    hk *= h;
    rk *= r;
    const double add = sign * (hk / k - rk / (k + 1));
    sum += add;
    sign = -sign;
    if (std::fabs(add) <= 1e-17 * std::fabs(sum)) break;
  }
  return a * sum - 0.5 * std::log1p(r) - computeStirlingDifference(b, a);
}

// I_x(a, b) and 1 - I_x(a, b) for b much larger than a. In u = -log(1 - x)
// the density is u^(a-1) e^(-nu u) (sinh(u/2) / (u/2))^(a-1) / B(a, b) with
// nu = b + (a - 1)/2; the last factor, sum e_k (u^2/4)^k, integrates term by
// term into incomplete gamma functions of nu u. Only x and log(1 - x) enter
// (from whichever of x and y is exact), so a y = 1 - x that rounded away the
// digits of a small x costs nothing, unlike the fraction in y. False when
// the series does not settle within its terms.
bool betaLargeB(double x, double y, double a, double b, double* i, double* j) {
  if (!(b >= LargeBetaParameter && a <= 0.1 * b)) return false;
  const double nu = b + 0.5 * (a - 1);
  const double u = x < 0.5 ? -std::log1p(-x) : -std::log(y);
  const double z = nu * u;
  const double scale = std::exp(logGammaRatioOverPower(a, b, nu));
  double e[SinhcTerms + 1] = {1};
  double ratio = 1, lower = 0, upper = 0;
  for (int k = 0; k <= SinhcTerms; k++) {
    if (k > 0) {
      double sum = 0;
      for (int m = 1; m <= k; m++) sum += m * LogSinhcCoefficients[m - 1] * e[k - m];
      e[k] = (a - 1) * sum / k;
      ratio *= (a + 2 * k - 2) * (a + 2 * k - 1) / (4 * nu * nu);
    }
    double p, q;
    if (!computeIncompleteGammaPair(a + 2 * k, z, &p, &q)) return false;
    const double tp = e[k] * ratio * p, tq = e[k] * ratio * q;
    lower += tp;
    upper += tq;
    if (std::fabs(tp) <= 5e-17 * std::fabs(lower) && std::fabs(tq) <= 5e-17 * std::fabs(upper)) {
      *i = scale * lower;
      *j = scale * upper;
      return true;
    }
  }
  return false;
}

}  // namespace

bool computeIncompleteGammaPair(double a, double x, double* p, double* q) {
  // Outside the domain, and the ends where the iterations cannot settle.
  if (std::isnan(a) || std::isnan(x) || a < 0 || x < 0) {
    *p = *q = NaN;
    return true;
  }
  if (x == 0 || x == INFINITY || a == 0) {
    *p = x == 0 ? 0 : 1;
    *q = 1 - *p;
    return true;
  }
  if (a == INFINITY) {
    *p = 0;
    *q = 1;
    return true;
  }
  if (x >= a + 1) {
    double h;
    if (!gammaFraction(a, x, &h)) return false;
    *q = computeGammaPrefactor(a, x) * h;
    *p = 1 - *q;
    return true;
  }
  double s;
  if (!gammaSeries(a, x, &s)) return false;
  *p = computeGammaPrefactor(a, x) / a * s;
  *q = a < 1 && *p > 0.5 ? upperGammaSmallShape(a, x) : 1 - *p;
  return true;
}

bool computeIncompleteGamma(double a, double x, double* result) {
  double q;
  return computeIncompleteGammaPair(a, x, result, &q);
}

bool computeIncompleteBetaPair(double x, double y, double a, double b, double* i, double* j) {
  if (!(x >= 0 && x <= 1) || std::isnan(a) || std::isnan(b) || a < 0 || b < 0) {
    *i = *j = NaN;
    return true;
  }
  // The ends, judged on both sides: x rounds to 1 long before y = 1 - x
  // (exact from the caller) reaches 0.
  if (x == 0 || y == 0) {
    *i = x == 0 ? 0 : 1;
    *j = 1 - *i;
    return true;
  }
  // One parameter far larger than the other: the expansion about the gamma law.
  if (a > 0 && b > 0 && (b >= a ? betaLargeB(x, y, a, b, i, j) : betaLargeB(y, x, b, a, j, i)))
    return true;
  const double bt = a == 0 || b == 0 ? 0 : computeBetaPrefactor(x, y, a, b);
  if (bt == 0 && (a == 0 || b == 0)) {
    // One parameter zero: all the mass sits at one end.
    *i = a == 0 ? 1 : 0;
    *j = 1 - *i;
    return true;
  }
  // The fraction of the side where it settles fast; when that side's value
  // is the larger tail and x lies on the other side's half of the mean
  // (where its fraction is still sound), that fraction gives the smaller
  // tail directly rather than as 1 - v.
  const bool exchanged = x >= (a + 1) / (a + b + 2);
  double v;
  if (!betaTail(x, y, a, b, bt, exchanged, &v)) return false;
  double w;
  const bool belowMean = x < a / (a + b);
  if (v > 0.5 && belowMean == exchanged && betaTail(x, y, a, b, bt, !exchanged, &w) && w >= 0 &&
      w < 0.5) {
    *i = exchanged ? w : 1 - w;
    *j = exchanged ? 1 - w : w;
  } else {
    *i = exchanged ? 1 - v : v;
    *j = exchanged ? v : 1 - v;
  }
  refineSmallShapeTail(x, y, a, b, i, j);
  return true;
}

bool computeIncompleteBeta(double x, double a, double b, double* result) {
  double j;
  return computeIncompleteBetaPair(x, 1 - x, a, b, result, &j);
}
