// The regularised incomplete gamma and beta functions. Both use the series
// or the continued fraction (modified Lentz) of each, with as many rounds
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

// Temme's uniform expansion of the incomplete gamma functions for large a:
// with lambda = x/a and eta = sign(lambda - 1) sqrt(2 (lambda - 1 - log lambda)),
// Q(a, x) = erfc(eta sqrt(a/2))/2 + e^(-a eta^2/2)/sqrt(2 pi a) S and
// P(a, x) = erfc(-eta sqrt(a/2))/2 - e^(-a eta^2/2)/sqrt(2 pi a) S, where
// S = sum_k C_k(eta) a^-k. C_0 = 1/(lambda - 1) - 1/eta and
// C_k = (C'_(k-1)(eta) + c_k / (lambda - 1)) / eta with the constant that
// keeps C_k regular at eta = 0. Below, the Taylor coefficients of C_k in
// eta (computed once at 80 digits), cut where the terms fall below 1e-19
// for a >= 20 and |eta| <= 1/2, the region where the expansion serves.
// Near x = a the series and the fraction need of the order of sqrt(a)
// rounds (a + 1 rounds to a beyond 2^53); the expansion needs none.
constexpr int TemmeOrders = 11;
constexpr int TemmeStart[TemmeOrders + 1] = {0, 21, 41, 60, 77, 92, 107, 121, 133, 143, 152, 159};
constexpr double TemmeCoefficients[159] = {
    -3.3333333333333333e-1,  8.3333333333333333e-2,   -1.4814814814814815e-2,
    1.1574074074074074e-3,   3.527336860670194e-4,    -1.7875514403292181e-4,
    3.9192631785224378e-5,   -2.1854485106799922e-6,  -1.85406221071516e-6,
    8.296711340953086e-7,    -1.7665952736826079e-7,  6.7078535434014986e-9,
    1.0261809784240308e-8,   -4.3820360184533532e-9,  9.1476995822367902e-10,
    -2.551419399494625e-11,  -5.8307721325504251e-11, 2.4361948020667416e-11,
    -5.0276692801141756e-12, 1.1004392031956135e-13,  3.3717632624009854e-13,
    -1.8518518518518519e-3,  -3.4722222222222222e-3,  2.6455026455026455e-3,
    -9.9022633744855967e-4,  2.0576131687242798e-4,   -4.0187757201646091e-7,
    -1.8098550334489978e-5,  7.6491609160811101e-6,   -1.6120900894563446e-6,
    4.6471278028074343e-9,   1.378633446915721e-7,    -5.752545603517705e-8,
    1.1951628599778147e-8,   -1.7543241719747648e-11, -1.0091543710600413e-9,
    4.1627929918425826e-10,  -8.5639070264929806e-11, 6.0672151016047586e-14,
    7.1624989648114854e-12,  -2.9331866437714371e-12, 4.1335978835978836e-3,
    -2.6813271604938272e-3,  7.7160493827160494e-4,   2.0093878600823045e-6,
    -1.0736653226365161e-4,  5.2923448829120125e-5,   -1.2760635188618728e-5,
    3.4235787340961381e-8,   1.3721957309062933e-6,   -6.298992138380055e-7,
    1.4280614206064242e-7,   -2.0477098421990866e-10, -1.4092529910867521e-8,
    6.228974084922022e-9,    -1.3670488396617113e-9,  9.4283561590146782e-13,
    1.2872252400089318e-10,  -5.5645956134363321e-11, 1.1975935546366981e-11,
    6.4943415637860082e-4,   2.2947209362139918e-4,   -4.6918949439525571e-4,
    2.6772063206283885e-4,   -7.5618016718839764e-5,  -2.3965051138672967e-7,
    1.1082654115347302e-5,   -5.6749528269915966e-6,  1.4230900732435884e-6,
    -2.7861080291528142e-11, -1.6958404091930277e-7,  8.0994649053880824e-8,
    -1.9111168485973654e-8,  2.3928620439808118e-12,  2.0620131815488798e-9,
    -9.4604966618551322e-10, 2.1541049775774908e-10,  -8.618882909167117e-4,
    7.8403922172006663e-4,   -2.9907248030319018e-4,  -1.4638452578843418e-6,
    6.6414982154651222e-5,   -3.9683650471794347e-5,  1.1375726970678419e-5,
    2.5074972262375328e-10,  -1.6954149536558306e-6,  8.9075075322053097e-7,
    -2.2929348340008049e-7,  2.956794137544049e-11,   2.8865829742708784e-8,
    -1.4189739437803219e-8,  3.4463580499464897e-9,   -3.3679855336635815e-4,
    -6.9728137583658578e-5,  2.7727532449593921e-4,   -1.9932570516188848e-4,
    6.7977804779372078e-5,   1.419062920643967e-7,    -1.3594048189768693e-5,
    8.0184702563342015e-6,   -2.2914811765080952e-6,  -3.252473551298454e-10,
    3.4652846491085265e-7,   -1.8447187191171343e-7,  4.8240967037894181e-8,
    -1.7989466721743515e-14, -6.3061945000135234e-9,  5.3130793646399222e-4,
    -5.9216643735369388e-4,  2.7087820967180448e-4,   7.9023532326603279e-7,
    -8.1539693675619688e-5,  5.6116827531062497e-5,   -1.8329116582843376e-5,
    -3.0796134506033048e-9,  3.4651553688036091e-6,   -2.0291327396058604e-6,
    5.7887928631490037e-7,   2.338630673826657e-13,   -8.8286007463304835e-8,
    4.7435958880408128e-8,   3.4436760689237767e-4,   5.1717909082605922e-5,
    -3.3493161081142236e-4,  2.812695154763237e-4,    -1.0976582244684731e-4,
    -1.2741009095484485e-7,  2.7744451511563644e-5,   -1.8263488805711333e-5,
    5.7876949497350524e-6,   4.9387589339362704e-10,  -1.0595367014026043e-6,
    6.1667143761104075e-7,   -6.5262391859530942e-4,  8.3949872067208728e-4,
    -4.3829709854172101e-4,  -6.969091458420552e-7,   1.6644846642067548e-4,
    -1.2783517679769219e-4,  4.6299532636913043e-5,   4.5579098679227077e-9,
    -1.0595271125805195e-5,  6.7833429048651666e-6,   -5.9676129019274625e-4,
    -7.2048954160200106e-5,  6.7823088376673284e-4,   -6.4014752602627585e-4,
    2.7750107634328704e-4,   1.8197008380465151e-7,   -8.4795071170685032e-5,
    6.105192082501531e-5,    -2.1073920183404862e-5,  1.3324454494800656e-3,
    -1.9144384985654775e-3,  1.1089369134596637e-3,   9.932404122642299e-7,
    -5.0874501293093199e-4,  4.2735056665392884e-4,   -1.6858853767910799e-4};
constexpr double TemmeLeastShape = 20;
constexpr double TemmeWidestEta = 0.5;

// eta for lambda = 1 + u, from the deficit u - log(1 + u) without cancellation.
double temmeEta(double u) {
  const double e = std::sqrt(2 * logOnePlusDeficit(u));
  return u < 0 ? -e : e;
}

// P(a, x) and Q(a, x) by the expansion for a >= 20 and |eta| <= 1/2, each
// tail from its own erfc so the smaller keeps its relative precision.
void temmeTails(double a, double u, double eta, double* p, double* q) {
  double s = 0;
  for (int k = TemmeOrders - 1; k >= 0; k--) {
    double c = 0;
    for (int n = TemmeStart[k + 1] - 1; n >= TemmeStart[k]; n--) c = c * eta + TemmeCoefficients[n];
    s = s / a + c;
  }
  const double weight = std::exp(-a * logOnePlusDeficit(u));
  const double r = s * OneOverSqrtTwoPi / std::sqrt(a);
  const double t = eta * std::sqrt(a / 2);
  if (eta >= 0) {
    *q = weight * (0.5 * computeErrorFunction(t, 2) + r);
    *p = 1 - *q;
  } else {
    *p = weight * (0.5 * computeErrorFunction(-t, 2) - r);
    *q = 1 - *p;
  }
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
  if (a >= TemmeLeastShape) {
    // x - a is exact wherever |eta| <= 1/2 (x within a factor 2 of a).
    const double u = (x - a) / a;
    const double eta = temmeEta(u);
    if (std::fabs(eta) <= TemmeWidestEta) {
      temmeTails(a, u, eta, p, q);
      return true;
    }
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
