// Sweeps of the special-function kernels over random points (fixed seeds)
// where a single table row would prove little: nthroot to its last bits
// over the whole range of the doubles, and the inverses of the incomplete
// gamma and beta functions down among the subnormal quantiles.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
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

}  // namespace special_sweeps_test
