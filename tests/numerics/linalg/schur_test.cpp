/*
 * Checks the Schur forms A = Q T Q^H and the functions of triangular matrices built on them. The
 * routines overwrite the matrix with T and fill Q, so the tests keep a copy of A and either
 * compare with known values or multiply the factors back. A real form may keep 2 x 2 blocks for
 * conjugate pairs, which the conversion then turns into a complex triangle. The function tests
 * supply f on the diagonal and check the elements filled in from it.
 */
#include "numerics/linalg/schur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/linalg/triangular_function.h"
#include "tests/numerics/linalg/dense_check.h"

namespace schur_test {

using namespace dense_check;

// The spacing of doubles at 1, the least error estimate the function tests accept.
constexpr double Eps = 0x1p-52;

// The eigenvalues are i and -i, so the block cannot be split by real rotations and must stay as it
// is until the conversion puts them on the diagonal.
TEST(RealSchur, RotationGeneratorStaysAndConvertsToConjugatePair) {
  Vec a = {0, 1, -1, 0}, q(4), w(2), tIm(4), qIm(4);
  uint8_t pairs = 0;
  ASSERT_TRUE(computeRealSchurForm(a.data(), 2, q.data(), &pairs, w.data()));
  EXPECT_EQ(a, (Vec{0, 1, -1, 0}));
  EXPECT_EQ(pairs, 1);
  convertRealSchurToComplexSchur(a.data(), tIm.data(), q.data(), qIm.data(), 2);
  EXPECT_NEAR(a[0], 0, 1e-15);
  EXPECT_NEAR(tIm[0], 1, 1e-15);
  EXPECT_NEAR(a[3], 0, 1e-15);
  EXPECT_NEAR(tIm[3], -1, 1e-15);
  EXPECT_TRUE(a[2] == 0 && tIm[2] == 0);
}

TEST(RealSchur, RealBlockSplitsAndTrivialCasesNeedNoSweep) {
  Vec a = {4, 1, 2, 3}, q(4), w(3);
  // Starts at 1 so that the check for 0 below proves the flag was written.
  uint8_t pairs = 1;
  ASSERT_TRUE(computeRealSchurForm(a.data(), 2, q.data(), &pairs, w.data()));
  // The trace is 7 and the determinant 10, which gives the real eigenvalues 5 and 2.
  EXPECT_NEAR(a[0], 5, 1e-15);
  EXPECT_EQ(a[2], 0);
  EXPECT_NEAR(a[3], 2, 1e-15);
  EXPECT_EQ(pairs, 0);
  Vec d = {3, 0, 0, 0, -1, 0, 0, 0, 2}, q3(9);
  // The flag pointer may be null. The diagonal keeps its order 3, -1, 2: the values are not
  // sorted.
  ASSERT_TRUE(computeRealSchurForm(d.data(), 3, q3.data(), nullptr, w.data()));
  EXPECT_EQ(d, (Vec{3, 0, 0, 0, -1, 0, 0, 0, 2}));
  EXPECT_EQ(q3, (Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}));
  Vec one = {-7}, q1(1);
  ASSERT_TRUE(computeRealSchurForm(one.data(), 1, q1.data(), &pairs, w.data()));
  EXPECT_EQ(one[0], -7);
  EXPECT_EQ(q1[0], 1);
  EXPECT_EQ(pairs, 0);
}

// The matrices the iterations are checked on: random, graded, a Jordan block
// with a perturbed corner, and zero.
CMat testMatrix(std::mt19937& g, int n, int kind, bool complex) {
  CMat a = randomMatrix(g, n, n, complex);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      if (kind == 1) {
        // The elements fall off towards the lower right corner; for n = 12 the last one is scaled
        // by 1e-11.
        const double f = std::pow(10.0, -(i + j) / 2.0);
        a.r(i, j) *= f;
        a.m(i, j) *= f;
      } else if (kind == 2) {
        a.r(i, j) = i == j ? 2 : j == i + 1 ? 1 : 0;
        a.m(i, j) = 0;
      } else if (kind == 3) {
        a.r(i, j) = a.m(i, j) = 0;
      }
    }
  // The eigenvalues become 2 plus the n-th roots of 1e-10, so for n = 2 they move by 1e-5. With n
  // = 1 the corner is the diagonal element itself and must stay 2.
  if (kind == 2 && n > 1) a.r(n - 1, 0) = 1e-10;
  return a;
}

TEST(SchurForms, RandomMatricesReconstruct) {
  std::mt19937 g(3);
  for (int n = 1; n <= 12; n++)
    for (int kind = 0; kind < 4; kind++)
      for (int form = 0; form < 3; form++) {  // real, real converted, complex
        CMat a = testMatrix(g, n, kind, form == 2), t = a, q(n, n);
        Vec w(2 * size_t(n));
        uint8_t pairs = 0;
        if (form == 2) {
          ASSERT_TRUE(computeComplexSchurForm(t.re.data(), t.im.data(), n, q.re.data(), q.im.data(),
                                              w.data()));
        } else {
          ASSERT_TRUE(computeRealSchurForm(t.re.data(), n, q.re.data(), &pairs, w.data()));
          if (form == 1)
            convertRealSchurToComplexSchur(t.re.data(), t.im.data(), q.re.data(), q.im.data(), n);
        }
        for (int i = 0; i < n; i++)
          for (int j = 0; j + 1 < i; j++) ASSERT_TRUE(t.r(i, j) == 0 && t.m(i, j) == 0);
        bool blocks = false;
        for (int i = 1; i < n; i++) {
          if (form == 1) {
            EXPECT_TRUE(t.r(i, i - 1) == 0 && t.m(i, i - 1) == 0);
          }
          if (form == 0 && t.r(i, i - 1) != 0) {
            blocks = true;
            // Two neighbouring nonzero subdiagonal elements would make a block larger than 2 x 2.
            EXPECT_TRUE(i == 1 || t.r(i - 1, i - 2) == 0);
          }
        }
        if (form == 0) {
          // The flag must say exactly whether a 2 x 2 block remains.
          EXPECT_EQ(pairs, blocks ? 1 : 0);
        }
        // With true, product multiplies by the adjoint of its second factor, so qtq is Q T Q^H and
        // qq is Q Q^H.
        CMat qt = product(q, t, false), qtq = product(qt, q, true), qq = product(q, q, true),
             e = identity(n);
        // The floor keeps the bound above zero for the zero matrix, where a strict comparison of 0
        // with 0 would fail.
        const double scale = std::max(maxAbs(a), 1e-300);
        EXPECT_LT(maxDiff(qtq, a), 1e-12 * scale) << n << " kind " << kind << " form " << form;
        EXPECT_LT(maxDiff(qq, e), 1e-12) << n << " kind " << kind << " form " << form;
      }
}

TEST(SchurForms, NonFiniteElementsEndInFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (double bad : {nan, inf}) {
    std::mt19937 g(5);
    CMat a = randomMatrix(g, 6, 6, true);
    // The bad value goes into the real part, so that the real routine, which gets only that part,
    // meets it too.
    a.r(3, 2) = bad;
    Vec w(12);
    CMat r = a;
    EXPECT_FALSE(computeRealSchurForm(r.re.data(), 6, nullptr, nullptr, w.data()));
    CMat c = a;
    EXPECT_FALSE(computeComplexSchurForm(c.re.data(), c.im.data(), 6, nullptr, nullptr, w.data()));
  }
}

TEST(TriangularFunction, SquareRootAndRepeatedValues) {
  // For distinct values f01 is t01 (f1 - f0) / (t1 - t0), here (2 - 1) / (4 - 1) = 1/3. For a
  // repeated value the derivative takes its place: 1/2 for the square root at 1 and 1 for the
  // logarithm. The other kind is expected to give 0.
  struct Case {
    Vec t;
    Vec diag;  // f on the diagonal
    TriangularFunctionKind kind;
    double f01;
    bool repeated;
  };
  const Case cases[] = {
      {{1, 1, 0, 4}, {1, 2}, TriangularFunctionSquareRoot, 1.0 / 3, false},
      {{1, 1, 0, 1}, {1, 1}, TriangularFunctionSquareRoot, 0.5, true},
      {{1, 1, 0, 1}, {0, 0}, TriangularFunctionLogarithm, 1, true},
      {{1, 1, 0, 1}, {std::exp(1), std::exp(1)}, TriangularFunctionOther, 0, true},
  };
  for (const Case& c : cases) {
    // U is the identity, so the result is the function of T itself.
    Vec tRe = c.t, tIm(4), uRe = {1, 0, 0, 1}, uIm(4), fRe = {c.diag[0], 0, 0, c.diag[1]}, fIm(4);
    // Both outputs start at values the checks below reject, so a call that leaves them unwritten
    // fails.
    uint8_t significant = 1;
    double estimate = -1;
    ASSERT_TRUE(evaluateTriangularMatrixFunction(tRe.data(), tIm.data(), uRe.data(), uIm.data(), 2,
                                                 fRe.data(), fIm.data(), c.kind, &significant,
                                                 &estimate));
    EXPECT_NEAR(fRe[1], c.f01, 1e-15);
    EXPECT_EQ(fRe[2], 0);
    EXPECT_EQ(significant, 0);
    EXPECT_GE(estimate, Eps);
    EXPECT_LE(estimate, 1);
    // A repeated value must raise the estimate to its upper limit.
    if (c.repeated) {
      EXPECT_EQ(estimate, 1);
    }
  }
}

TEST(TriangularFunction, SquareRootThroughComplexSchurSquaresBack) {
  // sqrt(A) = U sqrt(T) U^H for a random complex A, with a repeated value
  // in a triangular case.
  std::mt19937 g(9);
  for (int n : {1, 3, 6}) {
    CMat a = randomMatrix(g, n, n, true), t = a, u(n, n);
    Vec w(2 * size_t(n));
    ASSERT_TRUE(
        computeComplexSchurForm(t.re.data(), t.im.data(), n, u.re.data(), u.im.data(), w.data()));
    CMat f(n, n);
    for (int i = 0; i < n; i++) {
      // Halving the angle from atan2, which lies between -pi and pi, gives the principal square
      // root.
      const double r = std::hypot(t.r(i, i), t.m(i, i)), ph = std::atan2(t.m(i, i), t.r(i, i));
      f.r(i, i) = std::sqrt(r) * std::cos(ph / 2);
      f.m(i, i) = std::sqrt(r) * std::sin(ph / 2);
    }
    uint8_t significant = 0;
    ASSERT_TRUE(evaluateTriangularMatrixFunction(
        t.re.data(), t.im.data(), u.re.data(), u.im.data(), n, f.re.data(), f.im.data(),
        TriangularFunctionSquareRoot, &significant, nullptr));
    // The routine has already applied U and U^H, so the square is compared with A and not with T.
    CMat f2 = product(f, f, false);
    EXPECT_LT(maxDiff(f2, a), 1e-12) << n;
    EXPECT_EQ(significant, 1);
  }
  // All three eigenvalues are 4. The result has 1/4 and 2/4 beside the diagonal and (5 - 1/8) / 4
  // = 1.21875 in the corner, all exact in binary, which allows the tight bound.
  Vec tRe = {4, 1, 5, 0, 4, 2, 0, 0, 4}, tIm(9), uRe = {1, 0, 0, 0, 1, 0, 0, 0, 1}, uIm(9);
  Vec fRe = {2, 0, 0, 0, 2, 0, 0, 0, 2}, fIm(9);
  CMat t(3, 3);
  t.re = tRe;
  evaluateTriangularMatrixFunction(tRe.data(), tIm.data(), uRe.data(), uIm.data(), 3, fRe.data(),
                                   fIm.data(), TriangularFunctionSquareRoot, nullptr, nullptr);
  CMat f(3, 3);
  f.re = fRe;
  CMat f2 = product(f, f, false);
  EXPECT_LT(maxDiff(f2, t), 1e-15);
}

}  // namespace schur_test
