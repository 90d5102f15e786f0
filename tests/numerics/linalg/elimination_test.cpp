#include "numerics/linalg/elimination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace elimination_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using Vec = std::vector<double>;
using Perm = std::vector<int32_t>;

bool sameBits(double a, double b) { return std::memcmp(&a, &b, 8) == 0; }

Vec randomVec(std::mt19937& gen, size_t n) {
  std::uniform_real_distribution<double> d(-1, 1);
  Vec v(n);
  for (double& x : v) x = d(gen);
  return v;
}

// A random n x n matrix, made diagonally dominant so that it is well
// conditioned (the imaginary block, if any, follows the real one).
Vec randomSystem(std::mt19937& gen, int n, bool complex) {
  Vec a = randomVec(gen, size_t(n) * n * (complex ? 2 : 1));
  for (int i = 0; i < n; i++) a[size_t(i) * n + i] += n;
  return a;
}

double realDet(Vec a, int n) {
  Perm perm(size_t(n) + 1);
  double d = NaN;
  computeDeterminantReal(a.data(), &d, n, perm.data());
  return d;
}

TEST(Elimination, EmptySystems) {
  Perm perm(1);
  double re = NaN, im = NaN;
  computeDeterminantReal(nullptr, &re, 0, perm.data());
  EXPECT_EQ(re, 1);
  computeDeterminantComplex(nullptr, nullptr, &re, &im, 0, perm.data());
  EXPECT_EQ(re, 1);
  EXPECT_TRUE(sameBits(im, 0.0));
  // n = 0 changes nothing; k = 0 reduces A and leaves B alone.
  Vec b = {7};
  solveRealLinearSystemByRows(nullptr, b.data(), 0, 0, perm.data(), false);
  solveComplexLinearSystemByColumns(nullptr, b.data(), 0, 0, perm.data());
  EXPECT_EQ(b[0], 7);
  Vec a = {2, 1, 1, 3};
  Perm perm2(2);
  solveRealLinearSystemByRows(a.data(), b.data(), 2, 0, perm2.data(), false);
  EXPECT_EQ(b[0], 7);
}

TEST(Elimination, DeterminantPivoting) {
  struct Case {
    Vec a;
    int n;
    double det;
  };
  const Case cases[] = {
      {{1, 2, -1, 3}, 2, 5},  // equal magnitudes: the first row, no exchange
      {{0, 1, 1, 0}, 2, -1},  // one exchange
      {{1, 2, 3, 4}, 2, -2},
      {{0, 1, 0, 2}, 2, 0},  // zero column
      {{2, 0, 0, 0, 3, 0, 0, 0, 4}, 3, 24},
      {{1, 2, 3, 4, 5, 6, 7, 8, 10}, 3, -3},
  };
  for (const Case& c : cases) EXPECT_NEAR(realDet(c.a, c.n), c.det, 1e-12) << c.a[0];
  // NaN never wins the pivot: the 0 below it is chosen and det stops there,
  // with the sign of the exchange.
  EXPECT_TRUE(sameBits(realDet({NaN, 1, 0, 1}, 2), -0.0));
  EXPECT_TRUE(std::isnan(realDet({NaN, 1, NaN, 1}, 2)));

  Perm perm(2);
  Vec a = {1, 2, -1, 3};
  double d;
  computeDeterminantReal(a.data(), &d, 2, perm.data());
  EXPECT_EQ(perm, (Perm{0, 1}));
}

TEST(Elimination, ComplexDeterminant) {
  // det([i 0; 0 i]) = -1; det([1+i 2; 0 1-i]) = 2; exchanges negate both parts.
  struct Case {
    Vec re, im;
    double dr, di;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {1, 0, 0, 1}, -1, 0},
      {{1, 2, 0, 1}, {1, 0, 0, -1}, 2, 0},
      {{0, 1, 1, 0}, {0, 0, 0, 0}, -1, 0},
      {{0, 0, 0, 0}, {0, 1, 1, 0}, 1, 0},  // [0 i; i 0]: -(i i) = 1
  };
  for (const Case& c : cases) {
    Vec re = c.re, im = c.im;
    Perm perm(2);
    double dr, di;
    computeDeterminantComplex(re.data(), im.data(), &dr, &di, 2, perm.data());
    EXPECT_NEAR(dr, c.dr, 1e-15);
    EXPECT_NEAR(di, c.di, 1e-15);
  }
  // The same values as the real kernel on a real matrix.
  std::mt19937 gen(1);
  Vec a = randomVec(gen, 25);
  Vec re = a, im(25, 0.0);
  Perm perm(5);
  double dr, di;
  computeDeterminantComplex(re.data(), im.data(), &dr, &di, 5, perm.data());
  EXPECT_NEAR(dr, realDet(a, 5), 1e-14);
}

TEST(Elimination, SingularSystemGivesNonFiniteValues) {
  Vec a = {1, 2, 2, 4};
  Vec b = {1, 1};
  Perm perm(2);
  solveRealLinearSystemByRows(a.data(), b.data(), 2, 1, perm.data(), false);
  EXPECT_FALSE(std::isfinite(b[0]) && std::isfinite(b[1]));
}

TEST(Elimination, ColumnKernelOnRowStoredArraysSolvesFromTheRight) {
  // X [2 0; 0 4] = [2 4] gives X = [1 1].
  Vec a = {2, 0, 0, 4};
  Vec b = {2, 4};
  Perm perm(2);
  solveRealLinearSystemByColumns(a.data(), b.data(), 2, 1, perm.data());
  EXPECT_EQ(b, (Vec{1, 1}));
  // X [1 3; 2 4] = [5 6] gives X = [-4 4.5].
  a = {1, 3, 2, 4};
  b = {5, 6};
  solveRealLinearSystemByColumns(a.data(), b.data(), 2, 1, perm.data());
  EXPECT_NEAR(b[0], -4, 1e-14);
  EXPECT_NEAR(b[1], 4.5, 1e-14);
}

// Residual of A X = B (by rows) or X A = B (by columns, row-stored X and B
// of k rows); complex blocks when complex.
double residual(const Vec& a, const Vec& x, const Vec& b, int n, int k, bool complex, bool byRows) {
  const size_t an = size_t(n) * n, bn = size_t(n) * k;
  double worst = 0;
  for (int r = 0; r < (byRows ? n : k); r++)
    for (int t = 0; t < (byRows ? k : n); t++) {
      double sr = 0, si = 0;
      for (int s = 0; s < n; s++) {
        // By rows: A(r, s) X(s, t); by columns: X(r, s) A(s, t).
        const size_t ai = byRows ? size_t(r) * n + s : size_t(s) * n + t;
        const size_t xi = byRows ? size_t(s) * k + t : size_t(r) * n + s;
        const double ar = a[ai], aim = complex ? a[an + ai] : 0;
        const double xr = x[xi], xim = complex ? x[bn + xi] : 0;
        sr += ar * xr - aim * xim;
        si += ar * xim + aim * xr;
      }
      const size_t bi = byRows ? size_t(r) * k + t : size_t(r) * n + t;
      worst = std::max(worst, std::fabs(sr - b[bi]));
      if (complex) worst = std::max(worst, std::fabs(si - b[bn + bi]));
    }
  return worst;
}

TEST(Elimination, SolversOnRandomSystems) {
  std::mt19937 gen(4);
  for (int n : {1, 2, 5, 17}) {
    const int k = 3;
    for (bool complex : {false, true})
      for (bool byRows : {false, true}) {
        SCOPED_TRACE(testing::Message() << n << complex << byRows);
        Vec a = randomSystem(gen, n, complex);
        Vec b = randomVec(gen, size_t(n) * k * (complex ? 2 : 1));
        Vec work = a, x = b;
        Perm perm(static_cast<size_t>(n));
        if (complex && byRows)
          solveComplexLinearSystemByRows(work.data(), x.data(), n, k, perm.data());
        if (complex && !byRows)
          solveComplexLinearSystemByColumns(work.data(), x.data(), n, k, perm.data());
        if (!complex && byRows)
          solveRealLinearSystemByRows(work.data(), x.data(), n, k, perm.data(), false);
        if (!complex && !byRows)
          solveRealLinearSystemByColumns(work.data(), x.data(), n, k, perm.data());
        EXPECT_LT(residual(a, x, b, n, k, complex, byRows), 1e-12);
      }
  }
}

TEST(Elimination, PivotingPicksTheLargestMagnitude) {
  // A tiny leading pivot would lose everything without an exchange.
  Vec a = {1e-20, 1, 1, 1};
  Vec b = {1, 2};
  Perm perm(2);
  solveRealLinearSystemByRows(a.data(), b.data(), 2, 1, perm.data(), false);
  EXPECT_NEAR(b[0], 1, 1e-15);
  EXPECT_NEAR(b[1], 1, 1e-15);
  EXPECT_EQ(perm, (Perm{1, 0}));
}

TEST(Elimination, ComplexRightHandSideUnderRealMatrix) {
  // The imaginary block follows the real one through the same pivots, so it
  // equals the solution for that block alone, bit for bit.
  std::mt19937 gen(8);
  const int n = 6, k = 2;
  Vec a = randomVec(gen, size_t(n) * n);
  Vec b = randomVec(gen, size_t(n) * k * 2);
  Vec work = a, x = b;
  Perm perm(n);
  solveRealLinearSystemByRows(work.data(), x.data(), n, k, perm.data(), true);
  Vec reOnly(b.begin(), b.begin() + n * k), imOnly(b.begin() + n * k, b.end());
  work = a;
  solveRealLinearSystemByRows(work.data(), reOnly.data(), n, k, perm.data(), false);
  work = a;
  solveRealLinearSystemByRows(work.data(), imOnly.data(), n, k, perm.data(), false);
  for (int i = 0; i < n * k; i++) {
    EXPECT_TRUE(sameBits(x[i], reOnly[i])) << i;
    EXPECT_TRUE(sameBits(x[n * k + i], imOnly[i])) << i;
  }
}

}  // namespace elimination_test

namespace elimination_test {

// The transpose of a rows x cols row-stored array.
Vec transpose(const Vec& a, int rows, int cols) {
  Vec t(a.size());
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < cols; c++) t[size_t(c) * rows + r] = a[size_t(r) * cols + c];
  return t;
}

TEST(Elimination, ColumnKernelMatchesRowKernelOnTransposes) {
  // Both perform the same operations on every element (the real reciprocal
  // is the same), so the results agree bit for bit.
  std::mt19937 gen(12);
  const int n = 23, k = 4;
  Vec a = randomVec(gen, size_t(n) * n);
  a[5] = 0;  // a zero multiplier to skip
  Vec b = randomVec(gen, size_t(k) * n);
  Vec byColumns = b, work = a;
  Perm perm(static_cast<size_t>(n));
  solveRealLinearSystemByColumns(work.data(), byColumns.data(), n, k, perm.data());
  Vec byRows = transpose(b, k, n);
  work = transpose(a, n, n);
  solveRealLinearSystemByRows(work.data(), byRows.data(), n, k, perm.data(), false);
  byRows = transpose(byRows, n, k);
  for (size_t i = 0; i < b.size(); i++) EXPECT_TRUE(sameBits(byColumns[i], byRows[i])) << i;
}

}  // namespace elimination_test
