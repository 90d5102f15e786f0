// Densities and lower tails of the gamma and beta laws where their usual
// prefactors x^a e^-x / Gamma(a) and x^a y^b / B(a, b) underflow before the
// division by x folds one power back: products of powers kept apart from
// their binary exponents until the end, so a density of 1e-125 at
// x = 1e-250 keeps every digit. The power x^(a-1) is taken as x^a / x:
// a - 1 rounds for a < 1/2, which near x = 1e-300 costs 700 times its
// rounding.
#include <cfloat>
#include <cmath>
#include <limits>

#include "numerics/analysis/special_functions.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Ln2 = 0.6931471805599453;
// Exponents up to this size keep a power of a mantissa in [1/2, 1) normal.
constexpr double LargestExponent = 1000;
// A prefactor at least this large was formed from normal powers, so
// dividing it by x loses nothing.
constexpr double SoundPrefactor = 0x1p-960;

}  // namespace

double computePowerProduct(const double* bases, const double* exponents, int n, double factor) {
  if (!(factor > 0 && factor < INFINITY)) return NaN;
  // The product as m 2^scale: each base b = f 2^k gives f^e, which stays
  // normal, and 2^(k e), whose integer part goes to scale and whose
  // fraction (with the exact remainder of k e) joins m.
  int shift;
  double m = std::frexp(factor, &shift), scale = shift;
  for (int i = 0; i < n; i++) {
    const double b = bases[i], e = exponents[i];
    if (!(b > 0 && b < INFINITY) || !(std::fabs(e) <= LargestExponent)) return NaN;
    int k;
    const double f = std::frexp(b, &k);
    const double t = k * e, tail = std::fma(double(k), e, -t), whole = std::floor(t);
    m *= std::pow(f, e) * std::exp2(t - whole) * (1 + tail * Ln2);
    m = std::frexp(m, &shift);
    scale += whole + shift;
  }
  return std::ldexp(m, int(std::fmax(-2200, std::fmin(2200, scale))));
}

double computeGammaDensity(double a, double x, double theta) {
  const double z = x / theta;
  if (z == INFINITY) return 0;  // the limit, where x^a e^-x would be Inf/Inf
  const double p = computeGammaPrefactor(a, z);
  if (p >= SoundPrefactor && z >= DBL_MIN) return p / x;
  const double bases[3] = {x, x, theta}, exponents[3] = {a, -1, -a};
  const double g = computeGammaFunction(a, false);
  const double r = computePowerProduct(bases, exponents, 3, std::exp(-z) / g);
  if (!std::isnan(r)) return r;
  return std::exp((a - 1) * std::log(x) - a * std::log(theta) - z - computeLogGamma(a));
}

double computeGammaLowerTailAtTiny(double a, double x, double theta) {
  // P(a, z) = z^a e^-z / Gamma(a + 1) (1 + z / (a + 1) + ...), whose
  // series past its first term is below the rounding for z < 1e-100.
  const double bases[2] = {x, theta}, exponents[2] = {a, -a};
  return computePowerProduct(bases, exponents, 2, 1 / computeGammaFunction(a + 1, false));
}

double computeBetaDensity(double x, double y, double a, double b) {
  const double p = computeBetaPrefactor(x, y, a, b);
  if (p >= SoundPrefactor) return p / (x * y);
  const double bases[4] = {x, x, y, y}, exponents[4] = {a, -1, b, -1};
  const double r = computePowerProduct(bases, exponents, 4, 1 / computeBetaFunction(a, b));
  if (!std::isnan(r)) return r;
  const double logX = x > 0.5 ? std::log1p(-y) : std::log(x);
  const double logY = x < 0.5 ? std::log1p(-x) : std::log(y);
  return std::exp((a - 1) * logX + (b - 1) * logY - computeLogBeta(a, b));
}
