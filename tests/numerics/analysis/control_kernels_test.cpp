// Kernels of the control-design numerics that the built-ins reach only in
// part: values at a point, the bilinear substitution, the Schur test,
// default ranges and spans, state-space responses, characteristic
// polynomials.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "numerics/analysis/characteristic_polynomial.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/model_conversions.h"

namespace control_kernels_test {

using Vec = std::vector<double>;
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(TransferFunctionAt, VanishingDenominator) {
  double re, im;
  // 2 / (s + 1) at s = -1.
  const double two[] = {2}, den[] = {1, 1};
  evaluateTransferFunctionAt(two, 0, den, 1, -1, 0, &re, &im);
  EXPECT_EQ(re, Inf);
  EXPECT_EQ(im, 0);
  // (s + 1) / (s^2 - 2s + 2) at its pole s = 1 + i: 2 + i over 0.
  const double num[] = {1, 1}, quadratic[] = {1, -2, 2};
  evaluateTransferFunctionAt(num, 1, quadratic, 2, 1, 1, &re, &im);
  EXPECT_TRUE(std::isnan(re) && std::isnan(im));
  // 2 / (s + 1) at s = i by the scaled division: 1 - i.
  evaluateTransferFunctionAt(two, 0, den, 1, 0, 1, &re, &im);
  EXPECT_DOUBLE_EQ(re, 1.0);
  EXPECT_DOUBLE_EQ(im, -1.0);
}

TEST(BilinearSubstitution, TustinOfFirstOrder) {
  const double num[] = {1}, den[] = {1, 1};
  double n[2], d[2], work[2];
  substituteBilinearInTransferFunction(num, 0, den, 1, 1, -1, 1, 1, true, n, d, work);
  EXPECT_EQ(Vec(n, n + 2), Vec({0.5, 0.5}));
  EXPECT_EQ(Vec(d, d + 2), Vec({1, 0}));
  // Degree 0: the coefficients themselves, or 0 for a numerator of another
  // degree.
  const double c[] = {3}, e[] = {4};
  substituteBilinearInTransferFunction(c, 0, e, 0, 1, -1, 1, 1, false, n, d, work);
  EXPECT_EQ(n[0], 3);
  EXPECT_EQ(d[0], 4);
  substituteBilinearInTransferFunction(c, -1, e, 0, 1, -1, 1, 1, false, n, d, work);
  EXPECT_EQ(n[0], 0);
  // The denominator may serve as the workspace.
  double den2[] = {1, 3, 2}, n2[3], d2[3];
  const double num2[] = {1, 0};
  double expectN[3], expectD[3], w[3];
  const double copy[] = {1, 3, 2};
  substituteBilinearInTransferFunction(num2, 1, copy, 2, 2, -2, 1, 1, true, expectN, expectD, w);
  substituteBilinearInTransferFunction(num2, 1, den2, 2, 2, -2, 1, 1, true, n2, d2, den2);
  EXPECT_EQ(Vec(n2, n2 + 3), Vec(expectN, expectN + 3));
  EXPECT_EQ(Vec(d2, d2 + 3), Vec(expectD, expectD + 3));
  EXPECT_EQ(d2[0], 1);
}

TEST(SchurStability, Table) {
  struct Case {
    Vec p;
    bool stable;
  };
  const Case cases[] = {
      {{1, -0.5}, true},  {{1, 2}, false},        {{1, -1}, false},  // root on the circle
      {{-2, 1}, true},    {{0, 0, 1, 0.5}, true}, {{0, 0}, true},    {{1, 0, 0.25}, true},
      {{1, 0, 4}, false}, {{1, -1.5, 0.7}, true}, {{1, NAN}, false}, {{5}, true},
  };
  for (const Case& c : cases) {
    Vec p = c.p;
    EXPECT_EQ(isPolynomialSchurStable(p.data(), int(p.size()) - 1), c.stable)
        << p[0] << " " << p[1];
  }
}

TEST(DefaultRanges, FromPolynomialsAndStateMatrices) {
  double low, high, span;
  Vec work(64);
  const double constant[] = {3};
  estimateFrequencyRangeFromPolynomial(constant, 0, true, work.data(), &low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 10);
  estimateTimeRangeFromPolynomial(constant, 0, work.data(), &span);
  EXPECT_EQ(span, 10);
  // Roots at the origin: span 0, linear range [0, 10].
  const double origin[] = {1, 0, 0};
  estimateTimeRangeFromPolynomial(origin, 2, work.data(), &span);
  EXPECT_EQ(span, 0);
  estimateFrequencyRangeFromPolynomial(origin, 2, false, work.data(), &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 10);
  // (s + 1)(s + 10): [0.1, 100] on a logarithmic axis, 10/1 + 10/10.
  const double two[] = {1, 11, 10};
  estimateFrequencyRangeFromPolynomial(two, 2, true, work.data(), &low, &high);
  EXPECT_NEAR(low, 0.1, 1e-12);
  EXPECT_NEAR(high, 100, 1e-9);
  estimateTimeRangeFromPolynomial(two, 2, work.data(), &span);
  EXPECT_NEAR(span, 11, 1e-9);
  // Seven roots, the largest at 1e7.
  Vec roots = {1e7, 1, 2, 3, 4, 5, 6}, seven(8);
  buildPolynomialFromRealRoots(roots.data(), 7, seven.data());
  estimateFrequencyRangeFromPolynomial(seven.data(), 7, false, work.data(), &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 1e6);
  estimateFrequencyRangeFromPolynomial(seven.data(), 7, true, work.data(), &low, &high);
  EXPECT_EQ(low, 100);
  EXPECT_EQ(high, 1e6);
  // Discrete: z = e^-0.5 with T = 0.5 is s = -1.
  const double pole[] = {1, -std::exp(-0.5)};
  estimateDiscreteTimeRangeFromPolynomial(pole, 1, 0.5, work.data(), &span);
  EXPECT_NEAR(span, 10, 1e-12);
  // The state-matrix forms take eigenvalues.
  const double a[] = {-1, 0, 0, -10};
  estimateFrequencyRangeFromStateMatrix(a, 2, true, work.data(), &low, &high);
  EXPECT_NEAR(low, 0.1, 1e-12);
  EXPECT_NEAR(high, 100, 1e-9);
  estimateTimeRangeFromStateMatrix(a, 2, work.data(), &span);
  EXPECT_NEAR(span, 11, 1e-12);
  estimateTimeRangeFromStateMatrix(a, 0, work.data(), &span);
  EXPECT_EQ(span, 10);
  const double nan[] = {NAN, 1, 1, 0};
  estimateFrequencyRangeFromStateMatrix(nan, 2, false, work.data(), &low, &high);
  EXPECT_EQ(low, 1);
  EXPECT_EQ(high, 10);
  estimateDiscreteTimeRangeFromStateMatrix(nan, 2, 1, work.data(), &span);
  EXPECT_EQ(span, 10);
  sumPolynomialRootMagnitudes(two, 2, work.data(), &span);
  EXPECT_NEAR(span, 11, 1e-9);
}

TEST(StateSpaceAtPoint, ResponseAndSingularValues) {
  // x' = [0 1; -2 -3] x + [0; 1] u, y = x: 1/(s^2 + 3s + 2) and s/(...).
  const double a[] = {0, 1, -2, -3}, b[] = {0, 1}, c[] = {1, 0, 0, 1}, d[] = {0.5, 0};
  Vec work(2 * 4 + 2 * 4 + 2);
  double re[2], im[2];
  evaluateStateSpaceResponseAt(a, b, c, d, 2, 2, 0, 1, re, im, work.data());
  const std::complex<double> s(0, 1), g = 1.0 / (s * s + 3.0 * s + 2.0);
  EXPECT_NEAR(re[0], g.real() + 0.5, 1e-15);
  EXPECT_NEAR(im[0], g.imag(), 1e-15);
  EXPECT_NEAR(re[1], (s * g).real(), 1e-15);
  EXPECT_NEAR(im[1], (s * g).imag(), 1e-15);
  // diag(1/(s+1), 1/(s+2)) at s = 0, and one output summing both inputs.
  const double ad[] = {-1, 0, 0, -2}, eye[] = {1, 0, 0, 1}, sum[] = {1, 1};
  double sv[2];
  Vec big(size_t(stateSpaceSingularValueWorkspace(2, 2, 2)));
  ASSERT_TRUE(
      computeStateSpaceSingularValuesAt(ad, eye, eye, nullptr, 2, 2, 2, 0, 0, sv, big.data()));
  EXPECT_NEAR(sv[0], 1, 1e-15);
  EXPECT_NEAR(sv[1], 0.5, 1e-15);
  ASSERT_TRUE(
      computeStateSpaceSingularValuesAt(ad, eye, sum, nullptr, 2, 2, 1, 0, 0, sv, big.data()));
  EXPECT_NEAR(sv[0], std::sqrt(1.25), 1e-15);
  EXPECT_NEAR(sv[1], 0, 1e-15);
}

TEST(CharacteristicPolynomial, ConjugatePartnersOnceAndFailure) {
  struct Case {
    Vec re, im;
    bool paired;
  };
  const Case cases[] = {
      {{1, 1}, {2, -2}, true},
      {{1}, {2}, false},
      {{1, 3}, {2, -2}, false},
      {{1, 1, 1}, {1, -1, -1}, false},
      {{1, 1, 1, 1}, {1, 1, -1, -1}, true},
      {{2, 3}, {0, 0}, true},
      {{1, 1}, {NAN, NAN}, false},
  };
  for (const Case& c : cases) {
    const int n = int(c.re.size());
    Vec pr(n + 1), pi(n + 1);
    EXPECT_EQ(buildPolynomialFromComplexRoots(c.re.data(), c.im.data(), n, pr.data(), pi.data()),
              c.paired);
  }
  Vec r = {1, 2}, p(3);
  buildPolynomialFromRealRoots(r.data(), 2, p.data());
  EXPECT_EQ(p, Vec({1, -3, 2}));
  // A failed eigenvalue iteration leaves NaN coefficients, never stale ones.
  Vec a = {NAN, 1, 1, 0}, coeffs(3, 7), work(9);
  EXPECT_FALSE(computeCharacteristicPolynomial(a.data(), 2, coeffs.data(), work.data()));
  EXPECT_EQ(coeffs[0], 1);
  EXPECT_TRUE(std::isnan(coeffs[1]) && std::isnan(coeffs[2]));
}

}  // namespace control_kernels_test
