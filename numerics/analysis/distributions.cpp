// The distributions' element functions. Distributions on [0, Inf) give 0
// below 0 for their density and distribution function.
#include "numerics/analysis/distributions.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "numerics/analysis/special_functions.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double Pi = 3.141592653589793;
constexpr double Sqrt2 = 1.4142135623730951;
constexpr double SqrtTwoPi = 2.5066282746310007;
constexpr double Ln2 = 0.6931471805599453;
// A prefactor at least this large was formed from normal powers, so
// dividing it by x loses nothing; below, the densities take their powers
// apart (computePowerProduct).
constexpr double SoundPrefactor = 0x1p-960;

double erf(double x) { return computeErrorFunction(x, 0); }

// The standard normal distribution function; below -0.7 from erfcx and an
// exp(-z^2/2) that keeps the square's rounding, so the tail keeps its digits.
double expMinusHalfSquare(double z) {
  const double s = z * z;
  if (!(s < 1500)) return std::isnan(s) ? s : 0;
  return std::exp(-0.5 * s) * (1 - 0.5 * std::fma(z, z, -s));
}

double standardNormalCdf(double z) {
  if (std::isnan(z)) return z;
  if (z < -0.7) return 0.5 * computeErrorFunction(-z / Sqrt2, 2) * expMinusHalfSquare(z);
  if (z > 0.7) return 1 - standardNormalCdf(-z);
  return 0.5 + 0.5 * erf(z / Sqrt2);
}

bool normalPdf(double x, double mu, double sigma, double* r) {
  *r = expMinusHalfSquare((x - mu) / sigma) / (sigma * SqrtTwoPi);
  return true;
}
bool normalCdf(double x, double mu, double sigma, double* r) {
  *r = standardNormalCdf((x - mu) / sigma);
  return true;
}
bool normalIcdf(double p, double mu, double sigma, double* r) {
  // 2p is exact, and the inverse complement keeps the lower tail's digits.
  *r = -Sqrt2 * computeInverseComplementaryErrorFunction(2 * p) * sigma + mu;
  return true;
}

bool uniformPdf(double x, double a, double b, double* r) {
  *r = a <= x && x < b ? 1 / (b - a) : 0;
  return !(b < a);
}
bool uniformCdf(double x, double a, double b, double* r) {
  *r = x < a ? 0 : x >= b ? 1 : (x - a) / (b - a);
  return !(b < a);
}
bool uniformIcdf(double p, double a, double b, double* r) {
  if (!(p >= 0 && p <= 1))
    *r = NaN;
  else
    *r = p == 0 ? a : p == 1 ? b : a + (b - a) * p;
  return !(b < a);
}

// P(k, x/theta), near 0 from its leading term in powers of x and theta
// apart (x/theta itself is subnormal or 0 for the smallest x).
bool gammaLowerTail(double x, double k, double theta, double* r) {
  if (x > 0 && x / theta < 1e-100) {
    *r = computeGammaLowerTailAtTiny(k, x, theta);
    if (!std::isnan(*r)) return true;
  }
  return computeIncompleteGamma(k, x / theta, r);
}

bool chiSquarePdf(double x, double k, double* r) {
  *r = x <= 0 ? 0 : computeGammaDensity(k / 2, x, 2);
  return true;
}
bool chiSquareCdf(double x, double k, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  return gammaLowerTail(x, k / 2, 2, r);
}
bool chiSquareIcdf(double p, double k, double* r) {
  if (!computeGammaIcdf(p, k / 2, 1, r)) return false;
  *r *= 2;
  return true;
}

// Degrees of freedom: any positive finite real (the densities and the
// incomplete beta function need no integer).
bool isDegreesOfFreedom(double n) { return n > 0 && n < Inf; }

// With infinitely many degrees of freedom t is the standard normal law.
bool studentTPdf(double x, double n, double* r) {
  if (n == Inf) return normalPdf(x, 0, 1, r);
  if (!isDegreesOfFreedom(n)) {
    *r = NaN;
    return true;
  }
  // Gamma((n+1)/2) / (sqrt(n pi) Gamma(n/2)) = 1 / (sqrt(n) B(n/2, 1/2)).
  *r = std::exp(-(n + 1) / 2 * std::log1p(x * x / n)) /
       (std::sqrt(n) * computeBetaFunction(n / 2, 0.5));
  return true;
}
bool studentTCdf(double x, double n, double* r) {
  if (n == Inf) return normalCdf(x, 0, 1, r);
  if (!isDegreesOfFreedom(n)) {
    *r = NaN;
  } else if (n == 1) {
    *r = std::atan2(1, -x) / Pi;  // atan(x)/pi + 1/2 without cancellation
  } else if (x == 0) {
    *r = 0.5;
  } else {
    // z = n / (x^2 + n) and its complement, each without cancellation.
    const double x2 = x * x;
    const double z = x2 > 1e300 ? 0 : n / (x2 + n), y = x2 > 1e300 ? 1 : x2 / (x2 + n);
    double i, j;
    if (!computeIncompleteBetaPair(z, y, n / 2, 0.5, &i, &j)) return false;
    *r = x > 0 ? 1 - i / 2 : i / 2;
  }
  return true;
}
bool studentTIcdf(double p, double n, double* r) {
  if (std::isnan(p) || std::isnan(n) || n <= 0 || p < 0 || p > 1) {
    *r = NaN;
    return true;
  }
  if (n == Inf) return normalIcdf(p, 0, 1, r);
  if (p == 0.5) {
    *r = 0;
    return true;
  }
  // Both tails from the lower one: 1 - p is exact for p > 1/2.
  const double tail = p < 0.5 ? p : 1 - p;
  double z, y;
  if (!computeBetaIcdfPair(2 * tail, 1 - 2 * tail, n / 2, 0.5, &z, &y)) return false;
  // Where z underflows its leading term z = (2 tail (n/2) B(n/2, 1/2))^(2/n)
  // gives t in logarithms; one degree of freedom has the closed form.
  double t = std::sqrt(n * (y / z));
  if (n == 1)
    t = 1 / std::tan(Pi * tail);
  else if (z < 1e-280)
    t = std::exp(0.5 * std::log(n) -
                 (std::log(2 * tail) + std::log(n / 2) + computeLogBeta(n / 2, 0.5)) / n);
  *r = p < 0.5 ? -t : t;
  return true;
}

bool fisherFPdf(double x, double d1, double d2, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  // u^(d1/2) (1 - u)^(d2/2) / (x B(d1/2, d2/2)) with u = d1 x / (d1 x + d2),
  // in logarithms where the powers alone would overflow or underflow.
  const double s = d1 * x + d2;
  if (x == 0 || !std::isfinite(s)) {
    *r = x == 0 && d1 < 2 ? Inf : x == 0 && d1 == 2 ? 1 : 0;
    return true;
  }
  const double u = d1 * x / s, p = computeBetaPrefactor(u, d2 / s, d1 / 2, d2 / 2);
  *r = p / x;
  // Where u^(d1/2) underflows (or u is subnormal) before the division by
  // x: (d1/s)^(d1/2) x^(d1/2) (d2/s)^(d2/2) / (x B(d1/2, d2/2)) as one
  // product of powers, else in logarithms.
  if (!(p >= SoundPrefactor && u >= DBL_MIN)) {
    const double a = d1 / 2, b = d2 / 2;
    const double bases[4] = {d1 / s, x, x, d2 / s}, exponents[4] = {a, a, -1, b};
    *r = computePowerProduct(bases, exponents, 4, 1 / computeBetaFunction(a, b));
    if (std::isnan(*r))
      *r = std::exp(a * std::log(d1 / s) + (a - 1) * std::log(x) + b * std::log(d2 / s) -
                    computeLogBeta(a, b));
  }
  return true;
}
bool fisherFCdf(double x, double d1, double d2, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  const double s = d1 * x + d2;
  // Near 0, I_u(a, b) = u^a / (a B(a, b)) to every digit, with u = d1 x / s
  // taken in its factors (it is subnormal for the smallest x).
  if (x > 0 && d1 * x / s < 1e-100) {
    const double a = d1 / 2, b = d2 / 2;
    const double bases[2] = {d1 / s, x}, exponents[2] = {a, a};
    *r = computePowerProduct(bases, exponents, 2, 1 / (a * computeBetaFunction(a, b)));
    if (!std::isnan(*r)) return true;
  }
  double i, j;
  if (!computeIncompleteBetaPair(d2 / s, d1 * x / s, d2 / 2, d1 / 2, &i, &j)) return false;
  *r = j;
  return true;
}
bool fisherFIcdf(double p, double d1, double d2, double* r) {
  double b, c;
  if (!computeBetaIcdfPair(p, 1 - p, d1 / 2, d2 / 2, &b, &c)) return false;
  *r = d2 * b / (c * d1);
  return true;
}

bool exponentialPdf(double x, double mu, double* r) {
  *r = x < 0 ? 0 : std::exp(-x / mu) / mu;
  return true;
}
bool exponentialCdf(double x, double mu, double* r) {
  *r = x <= 0 ? 0 : -std::expm1(-x / mu);
  return true;
}

bool betaPdf(double x, double a, double b, double* r) {
  *r = x <= 0 || x >= 1 ? 0 : computeBetaDensity(x, 1 - x, a, b);
  return true;
}
bool betaCdf(double x, double a, double b, double* r) {
  if (x <= 0 || x >= 1) {
    *r = x <= 0 ? 0 : 1;
    return true;
  }
  return computeIncompleteBeta(x, a, b, r);
}

// In z = x/b, so that neither x^2 nor b^2 overflows or underflows for
// scales near the ends of the doubles; the density tends to 0 at +Inf.
bool rayleighPdf(double x, double b, double* r) {
  const double z = x / b, e = std::exp(-0.5 * z * z);
  *r = x <= 0 || e == 0 ? 0 : z / b * e;
  return true;
}
bool rayleighCdf(double x, double b, double* r) {
  const double z = x / b;
  *r = x <= 0 ? 0 : -std::expm1(-0.5 * z * z);
  return true;
}

bool cauchyPdf(double x, double x0, double g, double* r) {
  // Far out, 1 + z^2 is z^2, taken as two factors so that it cannot overflow.
  const double z = (x - x0) / g;
  *r = std::fabs(z) > 1e8 ? 1 / (z * g * Pi) / z : 1 / ((z * z + 1) * g * Pi);
  return true;
}
bool cauchyCdf(double x, double x0, double g, double* r) {
  // atan(z)/pi + 1/2 without cancellation in the lower tail.
  *r = std::atan2(1, -(x - x0) / g) / Pi;
  return true;
}

// x^(k-1) e^(-x^2/2) / (2^(k/2 - 1) Gamma(k/2)) where x^2 underflows or
// x^k does before the division by x: one product of powers, else in
// logarithms.
double chiDensityNearZero(double x, double k, double t) {
  const double bases[3] = {x, x, 2}, exponents[3] = {k, -1, 1 - k / 2};
  const double g = computeGammaFunction(k / 2, false);
  const double r = computePowerProduct(bases, exponents, 3, std::exp(-t) / g);
  if (!std::isnan(r)) return r;
  return std::exp((k - 1) * std::log(x) + (1 - k / 2) * Ln2 - t - computeLogGamma(k / 2));
}

bool chiPdf(double x, double k, double* r) {
  // 2x times the chi-square density at x^2, as one scaled power.
  const double t = x * x / 2;
  if (x < 0 || t == Inf) {
    *r = 0;
  } else if (x == 0) {
    *r = std::pow(x, k - 1) / (std::pow(2, k / 2 - 1) * computeGammaFunction(k / 2, false));
  } else {
    const double p = computeGammaPrefactor(k / 2, t);
    *r = p >= SoundPrefactor && t >= DBL_MIN ? 2 * p / x : chiDensityNearZero(x, k, t);
  }
  return true;
}
bool chiCdf(double x, double k, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  // Near 0, P(k/2, x^2/2) is (x^2/2)^(k/2) / Gamma(k/2 + 1) to every digit,
  // taken as x^k 2^(-k/2): x^2 underflows for the smallest x.
  if (x > 0 && x < 1e-50) {
    const double bases[2] = {x, 2}, exponents[2] = {k, -k / 2};
    *r = computePowerProduct(bases, exponents, 2, 1 / computeGammaFunction(k / 2 + 1, false));
    if (!std::isnan(*r)) return true;
  }
  return computeIncompleteGamma(k / 2, x * x / 2, r);
}

bool gammaPdf(double x, double k, double theta, double* r) {
  if (x < 0 || std::isnan(x) || std::isnan(k) || std::isnan(theta)) {
    *r = x < 0 ? 0 : NaN;
    return true;
  }
  *r = x == 0 || k <= 0 || theta <= 0 ? std::pow(x, k - 1) * std::exp(-x / theta) /
                                            (computeGammaFunction(k, false) * std::pow(theta, k))
                                      : computeGammaDensity(k, x, theta);
  return true;
}
bool gammaCdf(double x, double k, double theta, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  return gammaLowerTail(x, k, theta, r);
}

// Both 0 below 0, where the law has no mass.
bool halfNormalPdf(double x, double theta, double* r) {
  *r = x < 0 ? 0 : (2 * theta / Pi) * std::exp(-theta * theta * x * x / Pi);
  return true;
}
bool halfNormalCdf(double x, double theta, double* r) {
  *r = x < 0 ? 0 : erf(theta * x * 0.5641895835477563);
  return true;
}

bool laplacePdf(double x, double mu, double b, double* r) {
  *r = std::exp(-std::fabs(x - mu) / b) / (2 * b);
  return true;
}
bool laplaceCdf(double x, double mu, double b, double* r) {
  // Each tail as the exponential itself, not 1 minus its complement.
  const double e = std::exp(-std::fabs(x - mu) / b) / 2;
  *r = x > mu ? 1 - e : e;
  return true;
}

bool lognormalPdf(double x, double mu, double sigma, double* r) {
  if (x <= 0) {
    *r = 0;
    return true;
  }
  // Divided by x last: sigma x underflows for the smallest x, and 0/0
  // would be NaN where the density is 0. Where the exponential underflows
  // before the division by a tiny x would bring it back, x joins it as
  // e^(-q - ln x).
  const double z = std::log(x) - mu, q = z * z / (2 * sigma * sigma), e = std::exp(-q);
  *r = e >= SoundPrefactor || x >= 1 ? e / (SqrtTwoPi * sigma) / x
                                     : std::exp(-q - std::log(x)) / (SqrtTwoPi * sigma);
  return true;
}
bool lognormalCdf(double x, double mu, double sigma, double* r) {
  *r = x <= 0 ? 0 : standardNormalCdf((std::log(x) - mu) / sigma);
  return true;
}
bool lognormalIcdf(double p, double mu, double sigma, double* r) {
  if (!(p >= 0 && p <= 1))
    *r = NaN;
  else if (p == 1)
    *r = Inf;
  else
    *r = std::exp(-Sqrt2 * computeInverseComplementaryErrorFunction(2 * p) * sigma + mu);
  return true;
}

// log(x / lambda) for x, lambda > 0: from the ratio where that is a normal
// number, else (a subnormal or overflowing ratio) as a difference of logs.
double logWeibullRatio(double x, double lambda) {
  const double ratio = x / lambda;
  return std::isnormal(ratio) && std::isfinite(ratio) ? std::log(ratio)
                                                      : std::log(x) - std::log(lambda);
}

// (x/lambda)^e for x, lambda > 0. A subnormal ratio has lost its digits:
// then the ratio of x 2^s (exact) and lambda, near 1, raised to e, times
// 2^(-s e) with s e split exactly into two parts, so that the power keeps
// every digit however small the ratio.
double weibullRatioPower(double x, double lambda, double e) {
  const double z = x / lambda;
  if (std::isnormal(z) || z == Inf) return std::pow(z, e);
  const int s = std::ilogb(lambda) - std::ilogb(x);
  const double t = s * e, tail = std::fma(double(s), e, -t);
  return std::pow(std::scalbn(x, s) / lambda, e) * std::exp2(-t) * (1 - tail * 0.6931471805599453);
}

bool weibullPdf(double x, double k, double lambda, double* r) {
  // (k/lambda) z^(k-1) e^(-z^k) with z = x/lambda, by powers of z; in
  // logarithms only where a factor overflows or underflows and the product
  // need not (k/x overflows for a subnormal x).
  if (x <= 0 || x == Inf || !(k > 0) || !(lambda > 0)) {
    *r = x < 0 || x == Inf
             ? 0
             : k * std::pow(x, k - 1) / std::pow(lambda, k) * std::exp(-std::pow(x / lambda, k));
    return true;
  }
  const double below = weibullRatioPower(x, lambda, k - 1);
  *r = k / lambda * below * std::exp(-weibullRatioPower(x, lambda, k));
  // A zero or subnormal product of normal factors is a true underflow; an
  // overflowing factor times e^(-z^k) = 0 (NaN) or a product that overflows
  // is formed in logarithms.
  if (std::isnormal(*r) || (std::isfinite(*r) && std::isnormal(below) && std::isnormal(k / lambda)))
    return true;
  const double logZ = logWeibullRatio(x, lambda);
  *r = std::exp(std::log(k) - std::log(lambda) + (k - 1) * logZ - std::exp(k * logZ));
  return true;
}
bool weibullCdf(double x, double k, double lambda, double* r) {
  *r = x < 0 ? 0
             : -std::expm1(-(x > 0 && k > 0 && lambda > 0 ? weibullRatioPower(x, lambda, k)
                                                          : std::pow(x / lambda, k)));
  return true;
}

template <typename Fn>
void* fn(Fn f) {
  return reinterpret_cast<void*>(f);
}

// Parameters that have no law below 0 (bit 1 the first, bit 2 the second).
constexpr unsigned First = 1, Second = 2, Both = 3;

const DistributionRow distributionTable[] = {
    {{"norm", "normal"}, 2, true, {0, 1}, fn(normalPdf), fn(normalCdf), fn(normalIcdf), Second},
    {{"unif", "uniform"}, 2, true, {0, 1}, fn(uniformPdf), fn(uniformCdf), fn(uniformIcdf), 0},
    {{"chi2", "chisquare"},
     1,
     false,
     {},
     fn(chiSquarePdf),
     fn(chiSquareCdf),
     fn(chiSquareIcdf),
     First},
    {{"student", "t"}, 1, false, {}, fn(studentTPdf), fn(studentTCdf), fn(studentTIcdf), 0},
    {{"f", nullptr}, 2, false, {}, fn(fisherFPdf), fn(fisherFCdf), fn(fisherFIcdf), Both},
    {{"exp", "exponential"}, 1, false, {}, fn(exponentialPdf), fn(exponentialCdf), nullptr, First},
    {{"beta", nullptr}, 2, false, {}, fn(betaPdf), fn(betaCdf), fn(computeBetaIcdf), Both},
    {{"rayl", "rayleigh"}, 1, false, {}, fn(rayleighPdf), fn(rayleighCdf), nullptr, First},
    {{"cauchy", nullptr}, 2, false, {}, fn(cauchyPdf), fn(cauchyCdf), nullptr, Second},
    {{"chi", nullptr}, 1, false, {}, fn(chiPdf), fn(chiCdf), nullptr, First},
    {{"gamma", nullptr}, 2, false, {}, fn(gammaPdf), fn(gammaCdf), fn(computeGammaIcdf), Both},
    {{"half-normal", nullptr}, 1, false, {}, fn(halfNormalPdf), fn(halfNormalCdf), nullptr, First},
    {{"laplace", nullptr}, 2, false, {}, fn(laplacePdf), fn(laplaceCdf), nullptr, Second},
    {{"logn", "lognormal"},
     2,
     true,
     {0, 1},
     fn(lognormalPdf),
     fn(lognormalCdf),
     fn(lognormalIcdf),
     Second},
    {{"weib", "weibull"}, 2, false, {}, fn(weibullPdf), fn(weibullCdf), nullptr, Both},
};

bool nameIs(const char* name, const char* text, int length) {
  return name && int(std::strlen(name)) == length && std::memcmp(name, text, size_t(length)) == 0;
}

}  // namespace

const DistributionRow* findDistribution(const char* text, int length) {
  for (const DistributionRow& row : distributionTable)
    if (nameIs(row.names[0], text, length) || nameIs(row.names[1], text, length)) return &row;
  return nullptr;
}
