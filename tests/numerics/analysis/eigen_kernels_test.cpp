/*
 * Checks dense eigenvalue kernels on row-major matrices: the general real solver, reduction to
 * Hessenberg form, the symmetric Jacobi solver and balancing. Small matrices with known answers
 * pin down result order, signs and scale factors. Seeded random matrices are then held against an
 * independent result, the real Schur form, or against the defining equations of eigenvectors. The
 * kernels work in place, so a test that needs the input afterwards hands over a copy.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "numerics/analysis/balance.h"
#include "numerics/analysis/hessenberg_eigen.h"
#include "numerics/analysis/symmetric_eigen.h"
#include "numerics/linalg/schur.h"

namespace eigen_kernels_test {

using Vec = std::vector<double>;
using Perm = std::vector<int32_t>;

TEST(GeneralEigenvalues, OrderAndPairs) {
  struct Case {
    Vec a;
    Vec re, im;
  };
  // Results are compared index by index, so the order is part of the expectation, and it is not
  // sorted: {2, 0, 0, 3} gives 2 then 3, while {4, 1, 2, 3} gives 5 then 2.
  const Case cases[] = {
      {{0, 1, -1, 0}, {0, 0}, {1, -1}},
      {{2, 0, 0, 3}, {2, 3}, {0, 0}},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {{4, 1, 2, 3}, {5, 2}, {0, 0}},
      {{1, 1, 0, 1}, {1, 1}, {0, 0}},  // a double root has no imaginary part
  };
  for (const Case& c : cases) {
    const int n = int(c.re.size());
    // The fill of -9 is no expected value, so an output element left unwritten fails the
    // comparison.
    Vec a = c.a, re(n, -9), im(n, -9);
    Perm p(n);
    ASSERT_TRUE(computeEigenvaluesReal(a.data(), n, p.data(), re.data(), im.data()));
    for (int i = 0; i < n; i++) {
      EXPECT_NEAR(re[i], c.re[i], 1e-15) << i;
      EXPECT_NEAR(im[i], c.im[i], 1e-15) << i;
    }
  }
}

// Eigenvalues of random matrices against those of the real Schur form,
// which comes from a different iteration; conjugate pairs come positive
// imaginary part first.
std::vector<std::complex<double>> schurEigenvalues(Vec a, int n) {
  Vec w(n);
  EXPECT_TRUE(computeRealSchurForm(a.data(), n, nullptr, nullptr, w.data()));
  std::vector<std::complex<double>> e;
  for (int i = 0; i < n; i++) {
    // A nonzero element below the diagonal marks a 2 x 2 block [p q; r t], whose eigenvalues are
    // (p + t)/2 ± sqrt((p - t)^2/4 + q r). For [0 1; -1 0] that is 0 ± sqrt(-1), hence i and -i;
    // the root is taken in complex numbers because its argument may be negative.
    if (i + 1 < n && a[size_t(i + 1) * n + i] != 0) {
      const double p = a[size_t(i) * n + i], q = a[size_t(i) * n + i + 1];
      const double r = a[size_t(i + 1) * n + i], t = a[size_t(i + 1) * n + i + 1];
      const std::complex<double> mid = (p + t) / 2,
                                 disc =
                                     std::sqrt(std::complex<double>((p - t) * (p - t) / 4 + q * r));
      e.push_back(mid + disc);
      e.push_back(mid - disc);
      // The block used two rows, so the second one must not be read again as a real eigenvalue.
      i++;
    } else {
      e.push_back(a[size_t(i) * n + i]);
    }
  }
  return e;
}

TEST(GeneralEigenvalues, RandomMatricesAgreeWithSchurForm) {
  std::mt19937 g(1);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 1; n <= 20; n++) {
    Vec a(size_t(n) * n);
    for (double& x : a) x = u(g);
    // The solver overwrites h; a stays intact for the Schur reference.
    Vec h = a, re(n), im(n);
    Perm p(n);
    ASSERT_TRUE(computeEigenvaluesReal(h.data(), n, p.data(), re.data(), im.data()));
    auto expected = schurEigenvalues(a, n);
    for (int i = 0; i < n; i++) {
      if (im[i] > 0) {
        // Stops the test before the partner at i + 1 would be read past the end.
        ASSERT_LT(i + 1, n);
        EXPECT_EQ(re[i + 1], re[i]);
        EXPECT_EQ(im[i + 1], -im[i]);
      }
      // The two iterations may deliver eigenvalues in different orders, so each is matched to the
      // nearest reference value instead of the one at the same index.
      double best = 1e300;
      for (auto z : expected)
        best = std::min(best, std::abs(z - std::complex<double>(re[i], im[i])));
      EXPECT_LT(best, 1e-10) << n << " " << i;
    }
  }
}

TEST(GeneralEigenvalues, NonFiniteElementsEndInFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf}) {
    std::mt19937 g(2);
    std::uniform_real_distribution<double> u(-1, 1);
    Vec a(64);
    for (double& x : a) x = u(g);
    // Row 2, column 3 of the 8 x 8 matrix, above the diagonal.
    a[19] = bad;
    Vec re(8), im(8);
    Perm p(8);
    EXPECT_FALSE(computeEigenvaluesReal(a.data(), 8, p.data(), re.data(), im.data()));
  }
}

TEST(HessenbergByElimination, PivotsOnLargestAndKeepsSpectrum) {
  Vec a = {1, 2, 3, 1, 0, 1, 4, 1, 1};
  Perm p(3);
  reduceToHessenbergByElimination(a.data(), 3, p.data());
  // Below the diagonal, column 0 holds 1 and 4. The larger, 4, is in row 2, so rows and columns 1
  // and 2 swap, and the multiplier becomes 1/4.
  EXPECT_EQ(p[1], 2);
  // Similarity keeps the trace; the multiplier below the subdiagonal is
  // kept where the iteration ignores it.
  EXPECT_NEAR(a[0] + a[4] + a[8], 2, 1e-15);
  EXPECT_EQ(a[3], 4);
  EXPECT_NEAR(a[6], 0.25, 1e-15);
}

TEST(SymmetricEigenJacobi, RotationAndDiagonal) {
  Vec a = {2, 1, 1, 2}, d(2), v(4), w(4);
  computeSymmetricEigenJacobi(a.data(), 2, d.data(), v.data(), w.data());
  const double c = std::sqrt(0.5);
  EXPECT_NEAR(d[0], 1, 1e-15);
  EXPECT_NEAR(d[1], 3, 1e-15);
  // Eigenvectors are the columns: (c, -c) belongs to 1 and (c, c) to 3.
  const Vec expectV = {c, c, -c, c};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(v[i], expectV[i], 1e-15);
  Vec diag = {5, 0, 0, 0, -2, 0, 0, 0, 7}, d3(3), v3(9), w3(6);
  computeSymmetricEigenJacobi(diag.data(), 3, d3.data(), v3.data(), w3.data());
  // A diagonal input needs no rotation, so the values keep their places unsorted and the vectors
  // are exactly the identity.
  EXPECT_EQ(d3, (Vec{5, -2, 7}));
  EXPECT_EQ(v3, (Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(SymmetricEigenJacobi, RandomMatricesDiagonalise) {
  std::mt19937 g(4);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int n = 1; n <= 16; n++) {
    Vec a(size_t(n) * n);
    for (int i = 0; i < n; i++)
      for (int j = i; j < n; j++) a[size_t(i) * n + j] = a[size_t(j) * n + i] = u(g);
    Vec work = a, d(n), v(size_t(n) * n), w(2 * size_t(n));
    computeSymmetricEigenJacobi(work.data(), n, d.data(), v.data(), w.data());
    for (int i = 0; i < n; i++)
      for (int k = 0; k < n; k++) {
        // av is element i of A times eigenvector k, and vv the dot product of eigenvectors i and
        // k, which checks A v = d v and orthonormality.
        double av = 0, vv = 0;
        for (int j = 0; j < n; j++) {
          av += a[size_t(i) * n + j] * v[size_t(j) * n + k];
          vv += v[size_t(j) * n + i] * v[size_t(j) * n + k];
        }
        EXPECT_NEAR(av, v[size_t(i) * n + k] * d[k], 1e-13) << n;
        EXPECT_NEAR(vv, i == k ? 1 : 0, 1e-13) << n;
      }
  }
}

TEST(Balance, ScalesByPowersOfTwo) {
  Vec a = {1, 100, 0.01, 1}, s(2);
  balanceMatrix(a.data(), nullptr, 2, s.data());
  EXPECT_EQ(s, (Vec{16, 0.25}));
  // Element (i, j) is multiplied by s[j] / s[i]: 100 * 0.25 / 16 = 1.5625 and 0.01 * 16 / 0.25 =
  // 0.64. Powers of two add no rounding here, so exact comparison works.
  EXPECT_EQ(a, (Vec{1, 1.5625, 0.64, 1}));
  // The complex form adds both blocks' magnitudes; a zero row is skipped.
  Vec re = {1, 50, 0.01, 1}, im = {0, 50, 0, 0}, sc(2);
  balanceMatrix(re.data(), im.data(), 2, sc.data());
  EXPECT_EQ(sc, (Vec{16, 0.25}));
  EXPECT_EQ(im[1], 50.0 / 64);
  Vec z = {0, 0, 1, 1}, sz(2);
  balanceMatrix(z.data(), nullptr, 2, sz.data());
  EXPECT_EQ(sz, (Vec{1, 1}));
  // Non-finite elements end the sweeps too.
  Vec bad = {1, std::numeric_limits<double>::infinity(), std::nan(""), 1}, sb(2);
  // Nothing is asserted about the values; the test passes once the call returns.
  balanceMatrix(bad.data(), nullptr, 2, sb.data());
}

}  // namespace eigen_kernels_test
