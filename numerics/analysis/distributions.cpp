// The distributions' element functions. Distributions on [0, Inf) give 0
// below 0 for their density and distribution function.
#include "numerics/analysis/distributions.h"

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
constexpr double NewtonTolerance = 5.6843418860808015e-14;  // 2^-44

double erf(double x) { return computeErrorFunction(x, 0); }

bool normalPdf(double x, double mu, double sigma, double* r) {
  const double z = x - mu;
  *r = std::exp(-z * z / (2 * sigma * sigma)) / (sigma * SqrtTwoPi);
  return true;
}
bool normalCdf(double x, double mu, double sigma, double* r) {
  *r = 0.5 * erf((x - mu) / (sigma * Sqrt2)) + 0.5;
  return true;
}
bool normalIcdf(double p, double mu, double sigma, double* r) {
  *r = computeInverseErrorFunction(2 * p - 1) * sigma * Sqrt2 + mu;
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

bool chiSquarePdf(double x, double k, double* r) {
  *r = x <= 0 ? 0
              : std::exp((k * std::log(x / 2) - x) / 2) / (x * computeGammaFunction(k / 2, false));
  return true;
}
bool chiSquareCdf(double x, double k, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  return computeIncompleteGamma(k / 2, x / 2, r);
}
bool chiSquareIcdf(double p, double k, double* r) {
  if (!computeGammaIcdf(p, k / 2, 1, r)) return false;
  *r *= 2;
  return true;
}

bool isPositiveInteger(double n) { return n > 0 && n < Inf && std::floor(n) == n; }

bool studentTPdf(double x, double n, double* r) {
  if (!isPositiveInteger(n)) {
    *r = NaN;
    return true;
  }
  *r = computeGammaFunction((n + 1) / 2, false) /
       (std::sqrt(n * Pi) * computeGammaFunction(n / 2, false) *
        std::pow(1 + x * x / n, (n + 1) / 2));
  return true;
}
bool studentTCdf(double x, double n, double* r) {
  if (!isPositiveInteger(n)) {
    *r = NaN;
  } else if (n == 1) {
    *r = std::atan(x) / Pi + 0.5;
  } else if (x == 0) {
    *r = 0.5;
  } else {
    double i;
    if (!computeIncompleteBeta(n / (x * x + n), n / 2, 0.5, &i)) return false;
    *r = (1 - i) * (x > 0 ? 0.5 : -0.5) + 0.5;
  }
  return true;
}
bool studentTIcdf(double p, double n, double* r) {
  const double q = p < 0.5 ? 1 - p : p;
  double b;
  if (!computeBetaIcdf(2 * q - 1, 0.5, n / 2, &b)) return false;
  const double t = std::sqrt(n * b / (1 - b));
  *r = p < 0.5 ? -t : t;
  return true;
}

bool fisherFPdf(double x, double d1, double d2, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  const double s = d1 * x + d2;
  *r = std::pow(d1 * x / s, d1 / 2) * std::pow(d2 / s, d2 / 2) /
       (x * std::exp(computeLogGamma(d1 / 2) + computeLogGamma(d2 / 2) -
                     computeLogGamma((d1 + d2) / 2)));
  return true;
}
bool fisherFCdf(double x, double d1, double d2, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  double i;
  if (!computeIncompleteBeta(d2 / (d1 * x + d2), d2 / 2, d1 / 2, &i)) return false;
  *r = 1 - i;
  return true;
}
bool fisherFIcdf(double p, double d1, double d2, double* r) {
  double b;
  if (!computeBetaIcdf(p, d1 / 2, d2 / 2, &b)) return false;
  *r = d2 * b / ((1 - b) * d1);
  return true;
}

bool exponentialPdf(double x, double mu, double* r) {
  *r = x < 0 ? 0 : std::exp(-x / mu) / mu;
  return true;
}
bool exponentialCdf(double x, double mu, double* r) {
  *r = x <= 0 ? 0 : 1 - std::exp(-x / mu);
  return true;
}

bool betaPdf(double x, double a, double b, double* r) {
  *r = x <= 0 || x >= 1 ? 0
                        : std::pow(x, a - 1) * std::pow(1 - x, b - 1) / computeBetaFunction(a, b);
  return true;
}
bool betaCdf(double x, double a, double b, double* r) {
  if (x <= 0 || x >= 1) {
    *r = x <= 0 ? 0 : 1;
    return true;
  }
  return computeIncompleteBeta(x, a, b, r);
}

bool rayleighPdf(double x, double b, double* r) {
  *r = x <= 0 ? 0 : x / (b * b) * std::exp(-x * x / (2 * b * b));
  return true;
}
bool rayleighCdf(double x, double b, double* r) {
  *r = x <= 0 ? 0 : 1 - std::exp(-x * x / (2 * b * b));
  return true;
}

bool cauchyPdf(double x, double x0, double g, double* r) {
  const double z = (x - x0) / g;
  *r = 1 / ((z * z + 1) * g * Pi);
  return true;
}
bool cauchyCdf(double x, double x0, double g, double* r) {
  *r = std::atan((x - x0) / g) / Pi + 0.5;
  return true;
}

bool chiPdf(double x, double k, double* r) {
  *r = x < 0 ? 0
             : std::pow(x, k - 1) * std::exp(-x * x / 2) /
                   (std::pow(2, k / 2 - 1) * computeGammaFunction(k / 2, false));
  return true;
}
bool chiCdf(double x, double k, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  return computeIncompleteGamma(k / 2, x * x / 2, r);
}

bool gammaPdf(double x, double k, double theta, double* r) {
  *r = x < 0 ? 0
             : std::pow(x, k - 1) * std::exp(-x / theta) /
                   (computeGammaFunction(k, false) * std::pow(theta, k));
  return true;
}
bool gammaCdf(double x, double k, double theta, double* r) {
  if (x < 0) {
    *r = 0;
    return true;
  }
  return computeIncompleteGamma(k, x / theta, r);
}

bool halfNormalPdf(double x, double theta, double* r) {
  *r = (2 * theta / Pi) * std::exp(-theta * theta * x * x / Pi);
  return true;
}
bool halfNormalCdf(double x, double theta, double* r) {
  *r = erf(theta * x * 0.5641895835477563);
  return true;
}

bool laplacePdf(double x, double mu, double b, double* r) {
  *r = std::exp(-std::fabs(x - mu) / b) / (2 * b);
  return true;
}
bool laplaceCdf(double x, double mu, double b, double* r) {
  const double s = x > mu ? 1 : -1;
  *r = ((1 - std::exp((mu - x) * s / b)) * s + 1) / 2;
  return true;
}

bool lognormalPdf(double x, double mu, double sigma, double* r) {
  if (x <= 0) {
    *r = 0;
    return true;
  }
  const double z = std::log(x) - mu;
  *r = std::exp(-z * z / (2 * sigma * sigma)) / (SqrtTwoPi * sigma * x);
  return true;
}
bool lognormalCdf(double x, double mu, double sigma, double* r) {
  *r = x <= 0 ? 0 : (erf((std::log(x) - mu) / (Sqrt2 * sigma)) + 1) / 2;
  return true;
}
bool lognormalIcdf(double p, double mu, double sigma, double* r) {
  if (!(p >= 0 && p <= 1))
    *r = NaN;
  else if (p == 1)
    *r = Inf;
  else
    *r = std::exp(computeInverseErrorFunction(2 * p - 1) * sigma * Sqrt2 + mu);
  return true;
}

bool weibullPdf(double x, double k, double lambda, double* r) {
  *r =
      x < 0 ? 0 : k * std::pow(x, k - 1) / std::pow(lambda, k) * std::exp(-std::pow(x / lambda, k));
  return true;
}
bool weibullCdf(double x, double k, double lambda, double* r) {
  *r = x < 0 ? 0 : 1 - std::exp(-std::pow(x / lambda, k));
  return true;
}

template <typename Fn>
void* fn(Fn f) {
  return reinterpret_cast<void*>(f);
}

const DistributionRow distributionTable[] = {
    {{"norm", "normal"}, 2, true, {0, 1}, fn(normalPdf), fn(normalCdf), fn(normalIcdf)},
    {{"unif", "uniform"}, 2, true, {0, 1}, fn(uniformPdf), fn(uniformCdf), fn(uniformIcdf)},
    {{"chi2", "chisquare"}, 1, false, {}, fn(chiSquarePdf), fn(chiSquareCdf), fn(chiSquareIcdf)},
    {{"student", "t"}, 1, false, {}, fn(studentTPdf), fn(studentTCdf), fn(studentTIcdf)},
    {{"f", nullptr}, 2, false, {}, fn(fisherFPdf), fn(fisherFCdf), fn(fisherFIcdf)},
    {{"exp", "exponential"}, 1, false, {}, fn(exponentialPdf), fn(exponentialCdf), nullptr},
    {{"beta", nullptr}, 2, false, {}, fn(betaPdf), fn(betaCdf), fn(computeBetaIcdf)},
    {{"rayl", "rayleigh"}, 1, false, {}, fn(rayleighPdf), fn(rayleighCdf), nullptr},
    {{"cauchy", nullptr}, 2, false, {}, fn(cauchyPdf), fn(cauchyCdf), nullptr},
    {{"chi", nullptr}, 1, false, {}, fn(chiPdf), fn(chiCdf), nullptr},
    {{"gamma", nullptr}, 2, false, {}, fn(gammaPdf), fn(gammaCdf), fn(computeGammaIcdf)},
    {{"half-normal", nullptr}, 1, false, {}, fn(halfNormalPdf), fn(halfNormalCdf), nullptr},
    {{"laplace", nullptr}, 2, false, {}, fn(laplacePdf), fn(laplaceCdf), nullptr},
    {{"logn", "lognormal"}, 2, true, {0, 1}, fn(lognormalPdf), fn(lognormalCdf), fn(lognormalIcdf)},
    {{"weib", "weibull"}, 2, false, {}, fn(weibullPdf), fn(weibullCdf), nullptr},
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

// Newton's method on I_x(a, b) = p from the mean, with the step rules that
// keep x inside (0, 1].
bool computeBetaIcdf(double p, double a, double b, double* result) {
  if (std::isnan(p) || std::isnan(a) || std::isnan(b) || a < 0 || b < 0 || p < 0 || p > 1) {
    *result = NaN;
    return true;
  }
  if (p == 0 || p == 1) {
    *result = p;
    return true;
  }
  double x = a / (a + b);
  if (!(x >= 1.4901e-08)) x = 1.4901e-08;
  if (x > 0.999999985099) x = 0.999999985099;
  const double scale = computeBetaFunction(a, b);
  double dx = 1;
  for (int i = 0; i < 100; i++) {
    if (std::fabs(dx) <= NewtonTolerance * std::fmax(x, 1)) {
      *result = x;
      return true;
    }
    double v;
    if (!computeIncompleteBeta(x, a, b, &v)) return false;
    dx = (v - p) * scale / (std::pow(1 - x, b - 1) * std::pow(x, a - 1));
    if (dx <= x)
      x = x - dx <= 1 ? x - dx : 1 - (1 - x) / 8;
    else
      x = x / 8;
  }
  return false;
}

// Newton's method on P(k, x / theta) = p.
bool computeGammaIcdf(double p, double k, double theta, double* result) {
  if (std::isnan(p) || std::isnan(k) || std::isnan(theta) || k < 0 || theta < 0 || p < 0 || p > 1) {
    *result = NaN;
    return true;
  }
  if (p == 0 || p == 1) {
    *result = p == 0 ? 0 : Inf;
    return true;
  }
  double x = k <= 1.1 ? 0.1 : k - 1;
  const double scale = computeGammaFunction(k, false) * std::pow(theta, k);
  double dx = 1;
  for (int i = 0; i < 100; i++) {
    if (std::fabs(dx) <= NewtonTolerance * std::fmax(x, 1)) {
      *result = x;
      return true;
    }
    double f;
    if (!computeIncompleteGamma(k, x / theta, &f)) return false;
    dx = (f - p) / (std::pow(x, k - 1) * std::exp(-x / theta) / scale);
    const double next = x - dx;
    x = next < 0 ? x / 2 : next;
  }
  return false;
}
