// The integer and elliptic kernels directly: exactness where rounding would
// show, factorization near 2^32, and the elliptic functions checked against
// each other (F(am(u)) = u, the complete integrals at phi = pi/2).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "numerics/analysis/elliptic_functions.h"
#include "numerics/analysis/integer_functions.h"

namespace integer_elliptic_kernels_test {

TEST(Binomial, ExactWhereTheProductFits) {
  // Pascal's rule over every n up to 66 (C(66, 33) ~ 7.2e18 passes 2^53).
  double row[70] = {1};
  for (int n = 1; n <= 66; n++) {
    for (int k = n; k > 0; k--) row[k] += row[k - 1];
    for (int k = 0; k <= n; k++) {
      if (row[k] >= 0x1p53) continue;
      ASSERT_EQ(computeBinomial(n, k), row[k]) << n << " " << k;
    }
  }
  EXPECT_NEAR(computeBinomial(66, 33), 7219428434016265740.0, 7.3e18 * 1e-10);
  EXPECT_EQ(computeBinomial(1e15, 1), 1e15);
}

TEST(Factorize, FactorsNearTheTopOfThe32BitRange) {
  struct Row {
    uint32_t n;
    int count;
    uint32_t first, last;
  } rows[] = {
      {1, 0, 0, 0},
      {2, 1, 2, 2},
      {4294967291u, 1, 4294967291u, 4294967291u},  // largest 32-bit prime
      {4293001441u, 2, 65521, 65521},              // 65521^2: d x d passes 2^32 after it
      {4294967295u, 5, 3, 65537},
      {2147483648u, 31, 2, 2},
      {25, 2, 5, 5},
      {49, 2, 7, 7},
  };
  for (const Row& r : rows) {
    uint32_t f[33];
    ASSERT_EQ(factorizeInteger(r.n, f), r.count) << r.n;
    EXPECT_EQ(factorizeInteger(r.n, nullptr), r.count);
    if (r.count == 0) continue;
    EXPECT_EQ(f[0], r.first) << r.n;
    EXPECT_EQ(f[r.count - 1], r.last) << r.n;
  }
}

TEST(Gcd, SixtyFourBitOperands) {
  EXPECT_EQ(computeGcd(uint64_t(1) << 40, 6), 2u);
  EXPECT_EQ(computeGcd(0, 5), 0u);
  EXPECT_EQ(computeGcd(9223372036854775807u, 7), 7u);
  EXPECT_EQ(computeGcd(1071, 462), 21u);
}

TEST(Dilogarithm, WithinTheSeriesError) {
  // -Li2(1 - x), mpmath.
  struct Row {
    double x, value;
  } rows[] = {{0.5, -0.5822405264650125},
              {0.01, -1.588625448076375},
              {1.5, 0.4484142069236462},
              {100, 12.19242166903317},
              {1, 0}};
  for (const Row& r : rows) EXPECT_NEAR(computeDilogarithm(r.x), r.value, 1e-6) << r.x;
  EXPECT_TRUE(std::isnan(computeDilogarithm(-0.5)));
}

TEST(Elliptic, AmplitudeInvertsTheFirstKindIntegral) {
  double a[64], c[64];
  for (double m : {0.0, 0.1, 0.5, 0.9, 0.999}) {
    for (double u : {-2.0, 0.3, 1.0, 1.7}) {
      JacobiValues v;
      ASSERT_TRUE(computeJacobiEllipticFunctions(u, m, 0x1p-52, a, c, 64, &v));
      EXPECT_NEAR(v.sn * v.sn + v.cn * v.cn, 1, 1e-15);
      EXPECT_NEAR(v.dn * v.dn + m * v.sn * v.sn, 1, 1e-15);
      double f;
      ASSERT_TRUE(computeIncompleteEllipticF(v.am, m, &f));
      EXPECT_NEAR(f, u, 1e-13) << m << " " << u;
    }
  }
  JacobiValues v;
  EXPECT_FALSE(computeJacobiEllipticFunctions(0.5, 0.5, 0, a, c, 2, &v));  // no room
  EXPECT_FALSE(computeJacobiEllipticFunctions(0.5, 1.5, 0x1p-52, a, c, 64, &v));
}

TEST(Elliptic, IncompleteAtAQuarterTurnIsComplete) {
  constexpr double HalfPi = std::numbers::pi / 2;
  // m < 0 by the imaginary-modulus transformation of K and E.
  for (double m : {-3.0, -0.1, 0.0, 0.2, 0.5, 0.9, 0.99}) {
    double k, e, f, e2;
    ASSERT_TRUE(computeCompleteEllipticIntegrals(m, 0x1p-52, &k, &e));
    ASSERT_TRUE(computeIncompleteEllipticF(HalfPi, m, &f));
    ASSERT_TRUE(computeIncompleteEllipticE(HalfPi, m, &e2));
    EXPECT_NEAR(f, k, 2e-12 * k) << m;  // t = 1 nudges phi off the pole
    EXPECT_NEAR(e2, e, 1e-13) << m;
  }
  double k, e;
  EXPECT_FALSE(computeCompleteEllipticIntegrals(0.5, -1, &k, &e));
  EXPECT_FALSE(computeCompleteEllipticIntegrals(std::nan(""), 0x1p-52, &k, &e));
}

}  // namespace integer_elliptic_kernels_test
