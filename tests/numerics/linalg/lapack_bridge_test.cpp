// The built-ins that work on their arguments' own storage, or hand LAPACK
// the transposed problem, against the LAPACK calls on LAPACK's own layout
// (the way they were made before): seeded matrices across LAPACK's and the
// converters' block sizes. A \ B and B / A make the same calls as before,
// so their results are compared bit for bit; inv, det and chol now factor
// A' (A.' when complex) and are compared at a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "tests/numerics/linalg/lapack_test_support.h"
#include "tests/support/test_host.h"

namespace lapack_bridge_test {

using namespace natives;
using namespace lapacktest;

// LAPACK's layout: column by column, complex elements interleaved.
Vec columnMajor(const Mat& a) {
  const int parts = a.complex() ? 2 : 1;
  Vec x(size_t(parts) * a.re.size());
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++) {
      const std::complex<double> z = a.at(i, j);
      const size_t k = size_t(i) + size_t(a.rows) * size_t(j);
      x[parts * k] = z.real();
      if (parts == 2) x[2 * k + 1] = z.imag();
    }
  return x;
}

Mat fromColumnMajor(const Vec& x, int rows, int cols, bool complex) {
  Mat a{rows, cols, Vec(size_t(rows) * size_t(cols)), Vec(complex ? size_t(rows) * cols : 0)};
  const int parts = complex ? 2 : 1;
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      const size_t k = size_t(i) + size_t(rows) * size_t(j), to = size_t(i) * cols + j;
      a.re[to] = x[parts * k];
      if (complex) a.im[to] = x[2 * k + 1];
    }
  return a;
}

Mat transposed(const Mat& a) {
  Mat t{a.cols, a.rows, Vec(a.re.size()), Vec(a.im.size())};
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++) {
      t.re[size_t(j) * a.rows + i] = a.re[size_t(i) * a.cols + j];
      if (a.complex()) t.im[size_t(j) * a.rows + i] = a.im[size_t(i) * a.cols + j];
    }
  return t;
}

// A well-conditioned square matrix: uniform values and a heavier diagonal.
Mat wellConditioned(std::mt19937& gen, int n, bool complex) {
  Mat a = random(gen, n, n, complex);
  for (int i = 0; i < n; i++) a.re[size_t(i) * (n + 1)] += 2;
  return a;
}

// A \ B by LAPACK, as before: A' factored, solved with the transposed
// factors; a complex B as more columns of the real system.
Mat solveLeft(const Mat& a, const Mat& b) {
  const LapackInt n = a.rows, q = b.cols * (b.complex() ? 2 : 1);
  Vec x = columnMajor(transposed(a)), y = columnMajor(Mat{b.rows, b.cols, b.re, {}});
  if (b.complex()) {
    const Vec im = columnMajor(Mat{b.rows, b.cols, b.im, {}});
    y.insert(y.end(), im.begin(), im.end());
  }
  std::vector<LapackInt> pivots(size_t(n) + 1);
  LapackInt info = 0;
  dgetrf_(&n, &n, x.data(), &n, pivots.data(), &info);
  dgetrs_("T", &n, &q, x.data(), &n, pivots.data(), y.data(), &n, &info, 1);
  Mat r = fromColumnMajor(y, n, b.cols, false);
  if (b.complex())
    r.im = fromColumnMajor(Vec(y.begin() + int64_t(n) * b.cols, y.end()), n, b.cols, false).re;
  return r;
}

// B / A by LAPACK, as before: A' X' = B' by DGESV.
Mat solveRight(const Mat& b, const Mat& a) {
  const LapackInt n = a.rows, q = b.rows * (b.complex() ? 2 : 1);
  Vec x = columnMajor(transposed(a)), y = b.re;
  y.insert(y.end(), b.im.begin(), b.im.end());
  std::vector<LapackInt> pivots(size_t(n) + 1);
  LapackInt info = 0;
  dgesv_(&n, &q, x.data(), &n, pivots.data(), y.data(), &n, &info);
  Mat r{b.rows, b.cols, Vec(y.begin(), y.begin() + int64_t(b.rows) * b.cols), {}};
  if (b.complex()) r.im.assign(y.begin() + int64_t(b.rows) * b.cols, y.end());
  return r;
}

// inv(A) by DGESV/ZGESV of A itself with an identity right-hand side.
Mat inverse(const Mat& a) {
  const LapackInt n = a.rows;
  const bool complex = a.complex();
  const int parts = complex ? 2 : 1;
  Vec x = columnMajor(a), y(size_t(parts) * n * n, 0.0);
  for (int i = 0; i < n; i++) y[parts * (size_t(i) * (n + 1))] = 1;
  std::vector<LapackInt> pivots(size_t(n) + 1);
  LapackInt info = 0;
  if (complex)
    zgesv_(&n, &n, x.data(), &n, pivots.data(), y.data(), &n, &info);
  else
    dgesv_(&n, &n, x.data(), &n, pivots.data(), y.data(), &n, &info);
  return fromColumnMajor(y, n, n, complex);
}

// det(A) from DGETRF/ZGETRF of A itself.
std::complex<double> determinant(const Mat& a) {
  const LapackInt n = a.rows;
  Vec x = columnMajor(a);
  std::vector<LapackInt> pivots(size_t(n) + 1);
  LapackInt info = 0;
  if (a.complex())
    zgetrf_(&n, &n, x.data(), &n, pivots.data(), &info);
  else
    dgetrf_(&n, &n, x.data(), &n, pivots.data(), &info);
  std::complex<double> d = 1;
  for (int i = 0; i < n; i++) {
    const size_t k = size_t(i) * (n + 1);
    d *= a.complex() ? std::complex<double>(x[2 * k], x[2 * k + 1]) : x[k];
    if (pivots[i] != i + 1) d = -d;
  }
  return d;
}

// chol(A) from DPOTRF("U")/ZPOTRF("U") of A itself, zeros below the
// diagonal.
Mat cholesky(const Mat& a) {
  const LapackInt n = a.rows;
  Vec x = columnMajor(a);
  LapackInt info = 0;
  if (a.complex())
    zpotrf_("U", &n, x.data(), &n, &info, 1);
  else
    dpotrf_("U", &n, x.data(), &n, &info, 1);
  Mat r = fromColumnMajor(x, n, n, a.complex());
  for (int i = 0; i < n; i++)
    for (int j = 0; j < i; j++) {
      r.re[size_t(i) * n + j] = 0;
      if (a.complex()) r.im[size_t(i) * n + j] = 0;
    }
  return r;
}

void expectBits(const Mat& got, const Mat& want) {
  ASSERT_EQ(got.rows, want.rows);
  ASSERT_EQ(got.cols, want.cols);
  EXPECT_EQ(got.re, want.re);
  EXPECT_EQ(got.im, want.im);
}

// Sizes around the 32 x 32 tiles of the converters and LAPACK's blocks.
constexpr int Sizes[] = {2, 5, 31, 33, 70};

TEST(LapackBridge, DivisionsGiveTheSameBitsAsBefore) {
  std::mt19937 gen(117);
  for (int n : Sizes)
    for (int columns : {1, 3})
      for (bool complexB : {false, true}) {
        SCOPED_TRACE(testing::Message() << n << " x " << columns << (complexB ? " complex" : ""));
        const Mat a = wellConditioned(gen, n, false);
        const Mat b = random(gen, n, columns, complexB);
        expectBits(callGrowing({"mldivide", lapackMldivide, {a, b}, 1})[0], solveLeft(a, b));
        const Mat c = random(gen, columns, n, complexB);
        expectBits(callGrowing({"mrdivide", lapackMrdivide, {c, a}, 1})[0], solveRight(c, a));
      }
}

TEST(LapackBridge, TransposedFactorsAgreeWithTheFactorsOfA) {
  std::mt19937 gen(118);
  for (int n : Sizes)
    for (bool complex : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (complex ? " complex" : ""));
      const Mat a = wellConditioned(gen, n, complex);
      const Mat inv = callGrowing({"inv", lapackInv, {a}, 1})[0];
      EXPECT_EQ(inv.complex(), complex);
      expectSame(inv, inverse(a), 1e-11);
      const Mat det = callGrowing({"det", lapackDet, {a}, 1})[0];
      const std::complex<double> want = determinant(a);
      EXPECT_NEAR(det.re[0], want.real(), 1e-11 * std::abs(want));
      EXPECT_NEAR(complex ? det.im[0] : 0.0, want.imag(), 1e-11 * std::abs(want));
      // A Hermitian positive definite matrix, and one whose lower triangle
      // differs: only the upper triangle is read.
      Mat spd = multiply(adjoint(a), a);
      if (!complex) spd.im.clear();
      Mat upper = spd;
      for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++) {
          upper.re[size_t(i) * n + j] = 99;
          if (complex) upper.im[size_t(i) * n + j] = -7;
        }
      for (const Mat& s : {spd, upper}) {
        const Mat r = callGrowing({"chol", lapackChol, {s}, 1})[0];
        expectSame(r, cholesky(s), 1e-11);
      }
    }
}

TEST(LapackBridge, FailedCholeskyAndSingularSolvesLeaveTheirStack) {
  // Not positive definite: 107, the argument as it was.
  for (const Mat& a : {real(2, 2, {1, 2, 2, 1}), real(3, 3, {4, 1, 1, 1, -4, 1, 1, 1, 4}),
                       real(2, 2, {1, 0, 0, NaN}), Mat{2, 2, {1, 2, 2, 1}, {0, 1, -1, 0}}}) {
    TestHost host(int64_t(1) << 20, false);
    ASSERT_EQ(pushMat(host.ctx(), a), 0);
    const int32_t top = host.ctx()->descTop;
    EXPECT_EQ(lapackChol(host.ctx(), 1, 1, nullptr), 107);
    EXPECT_EQ(host.ctx()->descTop, top);
    const Mat kept = readMat(host.ctx(), 0);
    for (size_t k = 0; k < a.re.size(); k++)
      EXPECT_TRUE(kept.re[k] == a.re[k] || (std::isnan(kept.re[k]) && std::isnan(a.re[k])));
    EXPECT_EQ(kept.im, a.im);
  }
  // A factor whose argument's lower triangle is not read.
  expectSame(callGrowing({"chol", lapackChol, {real(2, 2, {4, 2, 99, 3})}, 1})[0],
             real(2, 2, {2, 1, 0, std::sqrt(2.0)}));
  // Singular square systems, real A with a real or complex B of one or
  // more columns: a real +Inf result of the result's shape.
  const Mat singular = real(3, 3, {1, 2, 3, 2, 4, 6, 1, 1, 1});
  for (bool complexB : {false, true})
    for (int columns : {1, 2}) {
      std::mt19937 gen(119);
      const Mat b = random(gen, 3, columns, complexB), c = random(gen, columns, 3, complexB);
      expectSame(callGrowing({"mldivide", lapackMldivide, {singular, b}, 1})[0],
                 real(3, columns, Vec(size_t(3) * columns, Inf)));
      expectSame(callGrowing({"mrdivide", lapackMrdivide, {c, singular}, 1})[0],
                 real(columns, 3, Vec(size_t(3) * columns, Inf)));
    }
  expectSame(callGrowing({"det", lapackDet, {singular}, 1})[0], real(1, 1, {0}));
}

}  // namespace lapack_bridge_test
