// Sweeps of the special-function kernels over random points (fixed seeds)
// where a single table row would prove little: nthroot to its last bits
// over the whole range of the doubles, and the inverses of the incomplete
// gamma and beta functions down among the subnormal quantiles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

#include "numerics/analysis/distributions.h"
#include "numerics/analysis/special_functions.h"

namespace special_sweeps_test {

// nthroot(x, n) against the long double root (whose own error, from the
// rounding of 1/n, is below a tenth of an ulp of a double), for |x| from
// 1e-307 to 1e307 and whole, fractional and negative n.
TEST(RealRoot, WithinTwoUlpsOverTheRange) {
  std::mt19937_64 random(20260101);
  std::uniform_real_distribution<double> exponent(-307, 307), mantissa(1, 10);
  const double degrees[] = {2, 3, 4, 5, 7, 9, 17, 101, -3, -5, 2.5, 1.5, 0.7};
  int worst = 0;
  for (int i = 0; i < 20000; i++) {
    const double n = degrees[i % (sizeof degrees / sizeof degrees[0])];
    double x = mantissa(random) * std::pow(10.0, std::floor(exponent(random)));
    const bool odd = std::fmod(std::fabs(n), 2) == 1;
    if (odd && i % 3 == 0) x = -x;
    const long double want =
        (x < 0 ? -1 : 1) * std::pow(std::fabs(static_cast<long double>(x)), 1.0L / n);
    if (!(std::fabs(want) < DBL_MAX && std::fabs(want) >= DBL_MIN)) continue;  // out of range
    const double got = computeRealRoot(x, n);
    const double ulp = std::nextafter(std::fabs(double(want)), INFINITY) - std::fabs(double(want));
    const double error = double(std::fabs(static_cast<long double>(got) - want) / ulp);
    EXPECT_LE(error, 2) << "nthroot(" << x << ", " << n << ") = " << got;
    if (error > worst) worst = int(error);
  }
  EXPECT_LE(worst, 2);
}

// The quantile x of a tail P(x) = p taken from its computed values at x's
// neighbours: P just below x stays at most p, just above at least p (to the
// tails' own precision); x = 0 when even the smallest subnormal has more.
template <class Tail>
void expectBrackets(double p, double x, Tail tail, const char* what) {
  ASSERT_GE(x, 0) << what << " p = " << p;
  const double above = tail(std::nextafter(x, INFINITY));
  EXPECT_GE(above, p * (1 - 1e-9)) << what << " p = " << p << " x = " << x;
  if (x > 0) {
    const double below = tail(std::nextafter(x, 0.0));
    EXPECT_LE(below, p * (1 + 1e-9)) << what << " p = " << p << " x = " << x;
  }
}

// Probabilities from 1e-323 to 1e-150 with shapes from 0.3 to 3: every
// inverse settles (none reports "Algorithm does not converge"), on a
// quantile among the subnormal numbers where that is where it lies.
TEST(IncompleteInverses, ReachSubnormalQuantiles) {
  std::mt19937_64 random(20260102);
  std::uniform_real_distribution<double> logP(-323, -150), shape(0.3, 3);
  int subnormal = 0;
  for (int i = 0; i < 1500; i++) {
    const double p = std::pow(10.0, logP(random));
    const double a = shape(random), b = shape(random);
    double x;
    ASSERT_TRUE(computeGammaIcdf(p, a, 1, &x)) << "gamma p = " << p << " a = " << a;
    expectBrackets(
        p, x,
        [&](double t) {
          double v;
          EXPECT_TRUE(computeIncompleteGamma(a, t, &v));
          return v;
        },
        "gamma");
    if (x > 0 && x < DBL_MIN) subnormal++;
    double y;
    ASSERT_TRUE(computeBetaIcdfPair(p, 1 - p, a, b, &x, &y)) << "beta p = " << p << " a = " << a;
    expectBrackets(
        p, x,
        [&](double t) {
          double v;
          EXPECT_TRUE(computeIncompleteBeta(t, a, b, &v));
          return v;
        },
        "beta");
    if (x > 0 && x < DBL_MIN) subnormal++;
  }
  EXPECT_GT(subnormal, 20);  // the sweep reaches the subnormal range
}

// Gamma(x) at 0 and every negative integer down to -5000: an infinity,
// negative at the even ones (Gamma(1 - x) overflows from -170 on, and the
// pole's infinity must not become Inf/Inf).
TEST(GammaFunction, EveryPoleIsAnInfinityOfItsSign) {
  EXPECT_EQ(computeGammaFunction(0.0, false), INFINITY);
  for (int n = 0; n <= 5000; n++) {
    const double g = computeGammaFunction(-double(n), false);
    EXPECT_EQ(g, n % 2 == 0 ? -INFINITY : INFINITY) << "gamma(" << -n << ")";
  }
}

// Between the poles below -170 Gamma is a number of the sign of its
// interval, (-1)^(n + 1) on (-n - 1, -n): against the long double
// reflection where that is in range, and a zero of that sign below it (down
// to the last doubles with a fraction, where the factors of Gamma(1 - x)
// used to overflow to 0/0).
TEST(GammaFunction, BetweenThePolesANumberOfItsSign) {
  std::mt19937_64 random(126);
  std::uniform_real_distribution<double> exponent(2.2, 15.6);
  for (int i = 0; i < 4000; i++) {
    double x = -std::pow(10.0, exponent(random));
    if (x == std::floor(x)) x -= 0.5;
    const double g = computeGammaFunction(x, false);
    const double n = std::floor(-x);
    const bool negative = std::fmod(n, 2) == 0;
    ASSERT_FALSE(std::isnan(g)) << "gamma(" << x << ")";
    EXPECT_EQ(std::signbit(g), negative) << "gamma(" << x << ")";
    const long double ref = 3.14159265358979323846264338327950288L /
                            (std::sin(3.14159265358979323846264338327950288L * (long double)x) *
                             std::tgamma(1.0L - (long double)x));
    if (std::fabs(ref) > 1e-290L) {
      EXPECT_NEAR(g / double(ref), 1.0, 1e-12) << "gamma(" << x << ")";
    } else if (std::fabs(ref) < 1e-330L) {
      EXPECT_EQ(g, 0.0) << "gamma(" << x << ")";
    }
  }
}

using Ld = long double;
const Ld Ln2 = 0.693147180559945309417232121458176568L;
Ld lg(Ld a) { return std::lgamma(a); }
Ld lbeta(Ld a, Ld b) { return lg(a) + lg(b) - lg(a + b); }

// A law's density or lower tail near 0 by its logarithm, with how its
// parameters are drawn: shapes from 0.3 to 5 (times 2 for degrees of
// freedom), a scale from 0.1 to 10.
struct NearZeroLaw {
  const char* name;
  bool pdf;
  int parameters;
  double shapeFactor;
  bool secondIsScale;
  Ld (*log)(Ld x, Ld p, Ld q);
};

const NearZeroLaw nearZeroLaws[] = {
    {"gamma", true, 2, 1, true,
     [](Ld x, Ld k, Ld t) { return (k - 1) * std::log(x) - k * std::log(t) - x / t - lg(k); }},
    {"chi2", true, 1, 2, false,
     [](Ld x, Ld k, Ld) { return (k / 2 - 1) * std::log(x) - k / 2 * Ln2 - x / 2 - lg(k / 2); }},
    {"chi", true, 1, 1, false,
     [](Ld x, Ld k, Ld) {
       return (k - 1) * std::log(x) - (k / 2 - 1) * Ln2 - x * x / 2 - lg(k / 2);
     }},
    {"beta", true, 2, 1, false,
     [](Ld x, Ld a, Ld b) {
       return (a - 1) * std::log(x) + (b - 1) * std::log1p(-x) - lbeta(a, b);
     }},
    {"f", true, 2, 2, false,
     [](Ld x, Ld d1, Ld d2) {
       const Ld a = d1 / 2, b = d2 / 2;
       return a * std::log(d1) + (a - 1) * std::log(x) + b * std::log(d2) -
              (a + b) * std::log(d1 * x + d2) - lbeta(a, b);
     }},
    {"gamma", false, 2, 1, true, [](Ld x, Ld k, Ld t) { return k * std::log(x / t) - lg(k + 1); }},
    {"chi2", false, 1, 2, false,
     [](Ld x, Ld k, Ld) { return k / 2 * std::log(x / 2) - lg(k / 2 + 1); }},
    {"chi", false, 1, 1, false,
     [](Ld x, Ld k, Ld) { return k * std::log(x) - k / 2 * Ln2 - lg(k / 2 + 1); }},
    {"f", false, 2, 2, false,
     [](Ld x, Ld d1, Ld d2) {
       const Ld a = d1 / 2;
       return a * std::log(d1 * x / (d1 * x + d2)) - std::log(a) - lbeta(a, d2 / 2);
     }},
};

// The densities and lower tails that near 0 are a product of powers, against
// their logarithms in long double (64-bit mantissas, so the exponent's
// rounding stays below an ulp of a double), at x log-uniform from the
// smallest subnormal to 1e-100: every family whose prefactor once
// underflowed before the division by x (the tails' further terms are below
// 1e-100 there).
TEST(DensitiesNearZero, MatchTheirLogarithms) {
  std::mt19937_64 random(20261217);
  std::uniform_real_distribution<double> logX(-323.3, -100), shape(0.3, 5), logScale(-1, 1);
  int checked = 0;
  for (const NearZeroLaw& law : nearZeroLaws) {
    const DistributionRow* row = findDistribution(law.name, int(std::strlen(law.name)));
    ASSERT_NE(row, nullptr);
    for (int i = 0; i < 2000; i++) {
      const double x = std::pow(10.0, logX(random));
      const double p = law.shapeFactor * shape(random);
      const double q =
          law.secondIsScale ? std::pow(10.0, logScale(random)) : law.shapeFactor * shape(random);
      const Ld want = std::exp(law.log(x, p, q));
      if (!(want >= DBL_MIN && want <= DBL_MAX)) continue;
      void* fn = law.pdf ? row->pdf : row->cdf;
      double got = NAN;
      if (law.parameters == 1) {
        ASSERT_TRUE(reinterpret_cast<DistributionFn1>(fn)(x, p, &got));
      } else {
        ASSERT_TRUE(reinterpret_cast<DistributionFn2>(fn)(x, p, q, &got));
      }
      EXPECT_LE(std::fabs(got - double(want)), 4e-15 * double(want))
          << (law.pdf ? "pdf " : "cdf ") << law.name << " x = " << x << " p = " << p << " q = " << q
          << " got " << got << " want " << double(want);
      checked++;
    }
  }
  EXPECT_GT(checked, 5000);
}

}  // namespace special_sweeps_test
