/*
 * Checks the exponential of real and complex square matrices, and a scalar raised to a matrix
 * power, against closed forms, reference numbers and exp(A) exp(-A) = I. The caller supplies the
 * argument, the result and a work array: n + 2n² doubles for a real matrix, twice that for a
 * complex one. Complex matrices hold the real parts first, then the imaginary parts. The
 * exponential overwrites its argument, so a matrix needed afterwards has to be copied before the
 * call.
 */
#include "numerics/analysis/matrix_exponential.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace matrix_exponential_test {

using Vec = std::vector<double>;

TEST(MatrixExponential, ZeroGivesTheIdentityExactly) {
  Vec a(9), r(9), w(3 + 18);
  computeMatrixExponentialReal(a.data(), 3, r.data(), w.data());
  EXPECT_EQ(r, (Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(MatrixExponential, KnownValuesRealAndComplex) {
  Vec a = {1, 2, 3, 4}, r(4), w(2 + 8);
  computeMatrixExponentialReal(a.data(), 2, r.data(), w.data());
  const Vec want = {51.968956198705, 74.736564567003, 112.104846850505, 164.07380304921};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(r[i], want[i], 1e-12 * want[i]);
  // The scaled argument is left behind: ||A|| = 7 gives the scale 16.
  EXPECT_EQ(a, (Vec{1.0 / 16, 2.0 / 16, 3.0 / 16, 4.0 / 16}));

  Vec c = {0, 0, 0, 0, 0, 1, 1, 0}, cr(8), cw(4 + 16);  // [0 1i; 1i 0]
  computeMatrixExponentialComplex(c.data(), 2, cr.data(), cw.data());
  // The matrix squares to -I, so its series sums to cos(1) I + sin(1) A: cosines on the real
  // diagonal, sines off the imaginary one.
  const Vec cwant = {std::cos(1.0), 0, 0, std::cos(1.0), 0, std::sin(1.0), std::sin(1.0), 0};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(cr[i], cwant[i], 1e-15) << i;
}

TEST(MatrixExponential, RandomMatricesInvertByNegation) {
  std::mt19937 g(6);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int n : {1, 4, 9})
    for (bool complex : {false, true}) {
      const int parts = complex ? 2 : 1;
      const size_t cells = size_t(n) * n * parts;
      // Sized for the complex case; a real matrix uses the same formula and has room to spare.
      Vec a(cells), b(cells), ea(cells), eb(cells), w(size_t(2 * n + 4 * n * n));
      // Both matrices are filled before the first call, which overwrites its argument.
      for (size_t k = 0; k < cells; k++) b[k] = -(a[k] = u(g));
      if (complex) {
        computeMatrixExponentialComplex(a.data(), n, ea.data(), w.data());
        computeMatrixExponentialComplex(b.data(), n, eb.data(), w.data());
      } else {
        computeMatrixExponentialReal(a.data(), n, ea.data(), w.data());
        computeMatrixExponentialReal(b.data(), n, eb.data(), w.data());
      }
      const size_t nn = size_t(n) * n;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
          double re = 0, im = 0;
          for (int k = 0; k < n; k++) {
            const double xr = ea[i * n + k], yr = eb[k * n + j];
            const double xi = complex ? ea[nn + i * n + k] : 0,
                         yi = complex ? eb[nn + k * n + j] : 0;
            re += xr * yr - xi * yi;
            im += xr * yi + xi * yr;
          }
          // The bound is absolute: large entries of the two factors cancel down to 0 or 1.
          EXPECT_NEAR(re, i == j ? 1 : 0, 1e-11) << n;
          EXPECT_NEAR(im, 0, 1e-11) << n;
        }
    }
}

TEST(MatrixExponential, NonFiniteArgumentsEndWithNaN) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {std::nan(""), inf}) {
    // The bad entry sits off the diagonal, yet the NaN must reach r[0].
    Vec a = {1, bad, 0, 1}, r(4), w(10);
    computeMatrixExponentialReal(a.data(), 2, r.data(), w.data());
    EXPECT_TRUE(std::isnan(r[0]));
  }
}

TEST(ScalarToMatrixPower, RealAndComplexBases) {
  // This matrix squares to zero, so 2^A is exactly I + ln(2) A.
  Vec a = {0, 1, 0, 0}, r(4), w(10);
  raiseRealScalarToMatrixPower(2, a.data(), 2, r.data(), w.data());
  EXPECT_NEAR(r[1], std::log(2.0), 1e-15);
  EXPECT_EQ(r[0], 1);
  Vec e = {1, 0, 0, 1};
  // A negative base has no real logarithm, so the real routine answers NaN throughout, even for
  // the identity.
  raiseRealScalarToMatrixPower(-2, e.data(), 2, r.data(), w.data());
  for (double x : r) EXPECT_TRUE(std::isnan(x));
  Vec c = {1, 0, 0, 1, 0, 0, 0, 0}, cr(8), cw(20);  // i^I = iI
  raiseComplexScalarToMatrixPower(0, 1, c.data(), 2, cr.data(), cw.data());
  const Vec want = {0, 0, 0, 0, 1, 0, 0, 1};
  for (int i = 0; i < 8; i++) EXPECT_NEAR(cr[i], want[i], 1e-15) << i;
}

}  // namespace matrix_exponential_test
