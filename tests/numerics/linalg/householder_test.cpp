/*
 * Checks the Householder kernels from the single reflector up to the QR and Hessenberg reductions
 * built on reflections. Small cases compare with values worked out by hand; seeded random
 * matrices, real and complex, are factored in place and multiplied back together. Matrices are
 * stored row by row, the caller supplies the work arrays, and a kept copy of the input is needed
 * because the kernels overwrite it with R or H.
 */
#include "numerics/linalg/householder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/numerics/linalg/dense_check.h"

namespace householder_test {

using namespace dense_check;

TEST(HouseholderVector, KnownVectors) {
  struct Case {
    Vec x, v;
    double beta;
    Vec hx;
  };
  // H = I - beta v v'. For x = (3, 4) the norm is 5, v = ((3 + 5) / 4, 4 / 4) = (2, 1) and beta =
  // 2 / (v'v) = 2 / 5. Then v'x = 10, so H x = x - 4 v = (-5, 0). The result takes the sign
  // opposite to x[0], so that the sum in v[0] does not cancel; a leading 0 counts as positive. A
  // zero vector gives v = 0, which makes H the identity.
  const Case cases[] = {
      {{3, 4}, {2, 1}, 0.4, {-5, 0}},
      {{-3, 4}, {-2, 1}, 0.4, {5, 0}},
      {{0, 1}, {1, 1}, 1, {-1, 0}},
      {{0, 0}, {0, 0}, 1, {0, 0}},
  };
  for (const Case& c : cases) {
    Vec v(2);
    double beta;
    computeHouseholderVectorReal(c.x.data(), 2, 1, v.data(), &beta);
    EXPECT_NEAR(v[0], c.v[0], 1e-15);
    EXPECT_NEAR(v[1], c.v[1], 1e-15);
    EXPECT_NEAR(beta, c.beta, 1e-15);
    Vec a = c.x;  // a 2 x 1 matrix
    applyHouseholderLeftReal(a.data(), 2, 1, v.data(), beta, 0, 2);
    EXPECT_NEAR(a[0], c.hx[0], 1e-14);
    EXPECT_NEAR(a[1], c.hx[1], 1e-14);
  }
}

TEST(HouseholderVector, StridedAndComplexMapToPhaseTimesNorm) {
  // Column 1 of a 3 x 2 matrix, and a complex vector whose leading element
  // has phase i: H x = -i ||x|| e0.
  const double a[] = {9, 3, 9, 0, 9, 4};
  Vec v(3);
  double beta;
  // The stride is the column count 2, so the elements read are 3, 0 and 4.
  computeHouseholderVectorReal(a + 1, 3, 2, v.data(), &beta);
  EXPECT_NEAR(v[0], 2, 1e-15);  // (3 + 5) / 4
  const double xr[] = {0, 4, 0}, xi[] = {3, 0, 0};
  Vec vr(3), vi(3);
  computeHouseholderVectorComplex(xr, xi, 3, 1, vr.data(), vi.data(), &beta);
  double cr[] = {0, 4, 0}, ci[] = {3, 0, 0};
  applyHouseholderLeftComplex(cr, ci, 3, 1, vr.data(), vi.data(), beta, 0, 3);
  EXPECT_NEAR(cr[0], 0, 1e-14);
  EXPECT_NEAR(ci[0], -5, 1e-14);
  EXPECT_NEAR(std::hypot(cr[1], ci[1]) + std::hypot(cr[2], ci[2]), 0, 1e-14);
}

// The range is half open, and v[0] belongs to its first row or column, not to row 0. On the left,
// rows 1 and 2 are exchanged and negated; on the right, (1, 2, 3) becomes (-2, -1, 3). Small
// integers keep this exact.
TEST(HouseholderApply, RangeLeavesOtherRowsAndColumns) {
  // I - u u' with u = [1; 1] on rows (columns) 1..2 of a 3 x 3 identity.
  const double v[] = {1, 1};
  Vec a = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  applyHouseholderLeftReal(a.data(), 3, 3, v, 1, 1, 3);
  EXPECT_EQ(a, (Vec{1, 0, 0, 0, 0, -1, 0, -1, 0}));
  Vec b = {1, 2, 3, 4, 5, 6};  // 2 x 3
  applyHouseholderRightReal(b.data(), 2, 3, v, 1, 0, 2);
  EXPECT_EQ(b, (Vec{-2, -1, 3, -5, -4, 6}));
}

TEST(QrKernel, KnownFactors) {
  Vec a = {3, 4}, q(4), w(2);
  decomposeQrReal(a.data(), 2, 1, q.data(), nullptr, w.data());
  EXPECT_NEAR(a[0], -5, 1e-15);
  // Exactly zero, not merely small: R must carry no rounding residue below the diagonal.
  EXPECT_EQ(a[1], 0);
  const Vec expectQ = {-0.6, -0.8, -0.8, 0.6};
  for (int i = 0; i < 4; i++) EXPECT_NEAR(q[i], expectQ[i], 1e-15);

  Vec b = {1, 2, 3, 4};
  decomposeQrReal(b.data(), 2, 2, q.data(), nullptr, w.data());
  EXPECT_NEAR(b[0], -std::sqrt(10), 1e-14);
  EXPECT_NEAR(b[1], -4.4271887242357, 1e-12);
  EXPECT_EQ(b[2], 0);
  // The first reflection leaves -0.632 here, so the positive value shows that the last column's
  // single remaining element is reflected too.
  EXPECT_NEAR(b[3], 0.63245553203368, 1e-12);
  EXPECT_NEAR(q[0], -0.31622776601684, 1e-12);

  Vec c = {1, 2, 3, 4}, w4(6);
  int32_t perm[2];
  decomposeQrReal(c.data(), 2, 2, nullptr, perm, w4.data());
  // The squared column norms are 10 and 20, so column 1 goes first; perm counts from 0.
  EXPECT_EQ(perm[0], 1);
  EXPECT_EQ(perm[1], 0);
  EXPECT_NEAR(c[0], -std::sqrt(20), 1e-14);
}

TEST(QrKernel, PivotingStopsAtZeroColumns) {
  // Rank one: the larger column goes first and leaves the other a zero norm.
  Vec a = {3, 6, 4, 8, 0, 0}, w(7);  // 3 x 2
  int32_t perm[2];
  decomposeQrReal(a.data(), 3, 2, nullptr, perm, w.data());
  EXPECT_EQ(perm[0], 1);
  EXPECT_EQ(perm[1], 0);
  // The column norms are 5 and 10. Reflecting (6, 8, 0) gives -10 and takes (3, 4, 0) to (-5, 0,
  // 0), so nothing is left to reduce in the second step.
  EXPECT_EQ(a, (Vec{-10, -5, 0, 0, 0, 0}));
}

TEST(QrKernel, RandomFactorsReconstruct) {
  std::mt19937 g(7);
  for (int m = 1; m <= 7; m++)
    for (int n = 1; n <= 7; n += 2)
      for (int mode = 0; mode < 4; mode++) {
        // Bit 0 of mode selects complex and bit 1 pivoting, so 3 is both.
        const bool complex = mode & 1, pivot = mode & 2;
        CMat a = randomMatrix(g, m, n, complex), r = a, q(m, m);
        Vec w(2 * size_t(m) + 2 * size_t(n));
        std::vector<int32_t> perm(n);
        if (complex)
          decomposeQrComplex(r.re.data(), r.im.data(), m, n, q.re.data(), q.im.data(),
                             pivot ? perm.data() : nullptr, w.data());
        else
          decomposeQrReal(r.re.data(), m, n, q.re.data(), pivot ? perm.data() : nullptr, w.data());
        for (int i = 0; i < m; i++)
          for (int j = 0; j < std::min(i, n); j++) ASSERT_EQ(r.r(i, j), 0);
        CMat ae(m, n);  // A E: column j of A E is column perm(j) of A
        for (int i = 0; i < m; i++)
          for (int j = 0; j < n; j++) {
            const int s = pivot ? perm[j] : j;
            ae.r(i, j) = a.r(i, s);
            ae.m(i, j) = a.m(i, s);
          }
        // A true last argument multiplies by the conjugate transpose of the second factor, so qq
        // is Q Q'.
        CMat qr = product(q, r, false), qq = product(q, q, true), e = identity(m);
        EXPECT_LT(maxDiff(qr, ae), 1e-13) << m << "x" << n << " mode " << mode;
        EXPECT_LT(maxDiff(qq, e), 1e-13);
        if (pivot) {
          // Pivoting must leave the diagonal of R non-increasing in magnitude; the factor allows
          // for rounding between nearly equal norms.
          for (int j = 1; j < std::min(m, n); j++) {
            EXPECT_GE(std::hypot(r.r(j - 1, j - 1), r.m(j - 1, j - 1)),
                      std::hypot(r.r(j, j), r.m(j, j)) * (1 - 1e-12));
          }
        }
      }
}

TEST(HessenbergKernel, ReducesAndReconstructs) {
  // Orders 1 and 2 are left as they are.
  Vec a2 = {1, 2, 3, 4}, q2(4), w2(2);
  reduceToHessenbergReal(a2.data(), 2, q2.data(), w2.data());
  EXPECT_EQ(a2, (Vec{1, 2, 3, 4}));
  EXPECT_EQ(q2, (Vec{1, 0, 0, 1}));
  std::mt19937 g(11);
  for (int n = 1; n <= 9; n++)
    for (int complex = 0; complex < 2; complex++) {
      CMat a = randomMatrix(g, n, n, complex), h = a, q(n, n);
      Vec w(2 * size_t(n));
      if (complex)
        reduceToHessenbergComplex(h.re.data(), h.im.data(), n, q.re.data(), q.im.data(), w.data());
      else
        reduceToHessenbergReal(h.re.data(), n, q.re.data(), w.data());
      // The first subdiagonal may be nonzero, so the check starts two below the diagonal: for n =
      // 3 only (2, 0) is tested.
      for (int i = 2; i < n; i++)
        for (int j = 0; j < i - 1; j++) ASSERT_TRUE(h.r(i, j) == 0 && h.m(i, j) == 0);
      CMat qh = product(q, h, false), qhq = product(qh, q, true), qq = product(q, q, true),
           e = identity(n);
      EXPECT_LT(maxDiff(qhq, a), 1e-13) << n;
      EXPECT_LT(maxDiff(qq, e), 1e-13) << n;
    }
}

}  // namespace householder_test
