#include "numerics/linalg/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/linalg/cholesky.h"

namespace svd_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
using Vec = std::vector<double>;

TEST(SvdKernel, Hypotenuse) {
  EXPECT_EQ(computeHypotenuse(3, 4), 5);
  EXPECT_EQ(computeHypotenuse(-4, 3), 5);
  EXPECT_EQ(computeHypotenuse(0, 0), 0);
  EXPECT_NEAR(computeHypotenuse(1e200, 1e200) / 1e200, std::sqrt(2.0), 1e-15);
  EXPECT_NEAR(computeHypotenuse(3e-200, 4e-200) / 1e-200, 5, 1e-14);
}

TEST(SvdKernel, SmallRealCases) {
  // [-3] with V: the sign moves to V's column... of U: w = 3, U = -1, V = 1.
  Vec a{-3}, w(1), v(1), work(2);
  EXPECT_TRUE(decomposeSvdReal(a.data(), 1, 1, w.data(), v.data(), work.data()));
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(a[0], -1);
  EXPECT_EQ(v[0], 1);

  // A wide matrix has as many values as columns, the last one 0.
  Vec b{1, 2, 3, 4, 5, 6}, w3(3), work3(3);
  EXPECT_TRUE(decomposeSvdReal(b.data(), 2, 3, w3.data(), nullptr, work3.data()));
  EXPECT_NEAR(w3[0], 9.508032000695723, 1e-13);
  EXPECT_NEAR(w3[1], 0.7728696356734838, 1e-13);
  EXPECT_EQ(w3[2], 0);
}

TEST(SvdKernel, ComplexSingularValuesOfAScalarAndAWideMatrix) {
  Vec re{3}, im{4}, s(1), work(4 + 5 + 1);
  EXPECT_TRUE(computeComplexSingularValues(re.data(), im.data(), 1, 1, s.data(), work.data()));
  EXPECT_NEAR(s[0], 5, 1e-15);

  // [1+1i 2 0] has the one value sqrt(6); the other two are 0.
  Vec wr{1, 2, 0}, wi{1, 0, 0}, s3(3), work3(4 * 3 + 5 * 3 + 1);
  EXPECT_TRUE(computeComplexSingularValues(wr.data(), wi.data(), 1, 3, s3.data(), work3.data()));
  EXPECT_NEAR(s3[0], std::sqrt(6.0), 1e-15);
  EXPECT_NEAR(s3[1], 0, 1e-15);
  EXPECT_NEAR(s3[2], 0, 1e-15);
}

// A NaN keeps every convergence test false: the sweep limits are reached
// and reported, and the kernels still return.
TEST(SvdKernel, IterationLimitIsReported) {
  Vec a{NaN, 1, 2, 3}, w(2), v(4), work(3);
  EXPECT_FALSE(decomposeSvdReal(a.data(), 2, 2, w.data(), v.data(), work.data()));
  Vec b{NaN, 1, 2, 3}, wb(2), workb(2);
  EXPECT_FALSE(decomposeSvdReal(b.data(), 2, 2, wb.data(), nullptr, workb.data()));
  Vec re{1, 2, 3, 4}, im{NaN, 0, 0, 0}, s(2), workc(4 * 4 + 5 * 2 + 1);
  EXPECT_FALSE(computeComplexSingularValues(re.data(), im.data(), 2, 2, s.data(), workc.data()));

  Vec cre{1, 2, 3, 4}, cim{0, 0, NaN, 0}, cs(2), ure(4), uim(4), vre(4), vim(4);
  Vec cwork(size_t(complexSvdWorkspace(2, 2, 2, 2)));
  EXPECT_FALSE(decomposeSvdComplex(cre.data(), cim.data(), 2, 2, cs.data(), ure.data(), uim.data(),
                                   2, vre.data(), vim.data(), 2, cwork.data()));
}

// Squares of magnitudes near 1e200 or 1e-200 overflow or underflow in the
// iterations: such matrices are scaled by a power of two.
TEST(SvdKernel, ExtremeMagnitudes) {
  for (double f : {1e200, 1e-200, 1e300}) {
    Vec a{1 * f, 2 * f, 3 * f, 4 * f, 5 * f, 6 * f}, w(2), v(4), work(3);
    EXPECT_TRUE(decomposeSvdReal(a.data(), 3, 2, w.data(), v.data(), work.data())) << f;
    EXPECT_NEAR(w[0] / f, 9.525518091565107, 1e-13) << f;
    EXPECT_NEAR(w[1] / f, 0.5143005806586443, 1e-13) << f;
    Vec re{f, 2 * f, 0, 3 * f}, im{f, 0, 0, 0}, s(2), ure(4), uim(4), vre(4), vim(4);
    Vec cwork(size_t(complexSvdWorkspace(2, 2, 2, 2)));
    EXPECT_TRUE(decomposeSvdComplex(re.data(), im.data(), 2, 2, s.data(), ure.data(), uim.data(), 2,
                                    vre.data(), vim.data(), 2, cwork.data()));
    EXPECT_NEAR(s[0] / f, 3.69927809693006, 1e-13) << f;
    EXPECT_NEAR(s[1] / f, 1.1468834123717675, 1e-13) << f;
  }
}

// ---- reconstruction of random matrices ----

struct CMat {
  int rows = 0, cols = 0;
  Vec re, im;
  double r(int i, int j) const { return re[size_t(i) * cols + j]; }
  double i(int i, int j) const { return im.empty() ? 0 : im[size_t(i) * cols + j]; }
};

// A rows x cols matrix of rank at most rank (a product of two random
// factors), complex when asked.
CMat randomMatrix(std::mt19937& gen, int rows, int cols, int rank, bool complex) {
  std::uniform_real_distribution<double> d(-1, 1);
  CMat x{rows, cols, Vec(size_t(rows) * cols), complex ? Vec(size_t(rows) * cols) : Vec()};
  Vec lr(size_t(rows) * rank), li(lr.size()), rr(size_t(rank) * cols), ri(rr.size());
  for (auto* p : {&lr, &li, &rr, &ri})
    for (double& t : *p) t = d(gen);
  for (int i = 0; i < rows; i++)
    for (int j = 0; j < cols; j++) {
      double sr = 0, si = 0;
      for (int k = 0; k < rank; k++) {
        const double ar = lr[size_t(i) * rank + k], br = rr[size_t(k) * cols + j];
        const double ai = complex ? li[size_t(i) * rank + k] : 0;
        const double bi = complex ? ri[size_t(k) * cols + j] : 0;
        sr += ar * br - ai * bi;
        si += ar * bi + ai * br;
      }
      x.re[size_t(i) * cols + j] = sr;
      if (complex) x.im[size_t(i) * cols + j] = si;
    }
  return x;
}

// The first count columns of x are orthonormal.
void expectOrthonormalColumns(const CMat& x, int count, const char* what) {
  for (int p = 0; p < count; p++)
    for (int q = p; q < count; q++) {
      double sr = 0, si = 0;
      for (int k = 0; k < x.rows; k++) {
        sr += x.r(k, p) * x.r(k, q) + x.i(k, p) * x.i(k, q);
        si += x.r(k, p) * x.i(k, q) - x.i(k, p) * x.r(k, q);
      }
      EXPECT_NEAR(sr, p == q ? 1 : 0, 1e-12) << what << " " << p << "," << q;
      EXPECT_NEAR(si, 0, 1e-12) << what << " " << p << "," << q;
    }
}

// A = U(:, 1:k) diag(s(1:k)) V(:, 1:k)^H, s decreasing and nonnegative.
void expectReconstructs(const CMat& a, const CMat& u, const Vec& s, const CMat& v, int k) {
  for (int t = 0; t < k; t++) {
    EXPECT_GE(s[size_t(t)], 0);
    if (t > 0) {
      EXPECT_GE(s[size_t(t) - 1], s[size_t(t)]);
    }
  }
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++) {
      double sr = 0, si = 0;
      for (int t = 0; t < k; t++) {
        // u(i, t) s_t conj(v(j, t))
        const double ur = u.r(i, t) * s[size_t(t)], ui = u.i(i, t) * s[size_t(t)];
        sr += ur * v.r(j, t) + ui * v.i(j, t);
        si += ui * v.r(j, t) - ur * v.i(j, t);
      }
      EXPECT_NEAR(sr, a.r(i, j), 1e-12) << i << "," << j;
      EXPECT_NEAR(si, a.i(i, j), 1e-12) << i << "," << j;
    }
}

struct Shape {
  int m, n, rank;
};
// The single rows reach a bidiagonal block [a b; 0 0], whose QR sweep meets
// a rotation of two zeros.
const Shape shapes[] = {{1, 1, 1}, {4, 4, 4}, {12, 12, 12}, {9, 4, 4},  {4, 9, 4},  {1, 7, 1},
                        {7, 1, 1}, {8, 8, 3}, {10, 6, 2},   {5, 11, 2}, {12, 12, 0}};

TEST(SvdKernel, RealMatricesReconstruct) {
  std::mt19937 gen(7);
  for (const Shape& sh : shapes) {
    SCOPED_TRACE(testing::Message() << sh.m << "x" << sh.n << " rank " << sh.rank);
    const CMat a = randomMatrix(gen, sh.m, sh.n, sh.rank, false);
    CMat u = a, v{sh.n, sh.n, Vec(size_t(sh.n) * sh.n), {}};
    Vec w(size_t(sh.n)), work(size_t(sh.n) * 2);
    EXPECT_TRUE(decomposeSvdReal(u.re.data(), sh.m, sh.n, w.data(), v.re.data(), work.data()));
    expectReconstructs(a, u, w, v, sh.n);
    expectOrthonormalColumns(u, std::min(sh.m, sh.n), "U");
    expectOrthonormalColumns(v, sh.n, "V");
    // The values alone are the same.
    CMat b = a;
    Vec w2(size_t(sh.n));
    EXPECT_TRUE(decomposeSvdReal(b.re.data(), sh.m, sh.n, w2.data(), nullptr, work.data()));
    for (int t = 0; t < sh.n; t++) EXPECT_NEAR(w2[size_t(t)], w[size_t(t)], 1e-13);
  }
}

TEST(SvdKernel, ComplexMatricesReconstruct) {
  std::mt19937 gen(11);
  for (const Shape& sh : shapes)
    for (bool economy : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << sh.m << "x" << sh.n << " rank " << sh.rank << (economy ? " economy" : ""));
      const int m = sh.m, n = sh.n, k = std::min(m, n);
      const CMat a = randomMatrix(gen, m, n, sh.rank, true);
      const int nu = economy ? k : m, nv = economy ? k : n;
      CMat u{m, nu, Vec(size_t(m) * nu), Vec(size_t(m) * nu)};
      CMat v{n, nv, Vec(size_t(n) * nv), Vec(size_t(n) * nv)};
      CMat x = a;
      Vec s(static_cast<size_t>(n)), work(static_cast<size_t>(complexSvdWorkspace(m, n, nu, nv)));
      EXPECT_TRUE(decomposeSvdComplex(x.re.data(), x.im.data(), m, n, s.data(), u.re.data(),
                                      u.im.data(), nu, v.re.data(), v.im.data(), nv, work.data()));
      expectReconstructs(a, u, s, v, k);
      expectOrthonormalColumns(u, nu, "U");
      expectOrthonormalColumns(v, nv, "V");
      // The values agree with those of the real 2m x 2n matrix.
      Vec s2(static_cast<size_t>(n)), work2(static_cast<size_t>(4 * m * n + 5 * n + 1));
      EXPECT_TRUE(
          computeComplexSingularValues(a.re.data(), a.im.data(), m, n, s2.data(), work2.data()));
      for (int t = 0; t < k; t++) EXPECT_NEAR(s2[size_t(t)], s[size_t(t)], 1e-12);
    }
}

// ---- Cholesky ----

TEST(CholeskyKernel, RealFactorsAndFailures) {
  const double r2 = 1.4142135623730951;
  for (Vec a : {Vec{4, 2, 2, 3}, Vec{4, 2, 99, 3}}) {
    ASSERT_TRUE(decomposeCholeskyReal(a.data(), 2));
    EXPECT_EQ(a, (Vec{2, 1, 0, r2}));
  }
  for (Vec a : {Vec{1, 2, 2, 1}, Vec{0}, Vec{NaN}, Vec{-1}}) {
    EXPECT_FALSE(decomposeCholeskyReal(a.data(), int(std::sqrt(double(a.size())))));
  }
  Vec none;
  EXPECT_TRUE(decomposeCholeskyReal(none.data(), 0));
}

TEST(CholeskyKernel, ComplexFactorReproducesTheMatrix) {
  // A = R^H R for R = [2 1+1i 3i; 0 1 2; 0 0 3]; the diagonal's imaginary
  // parts and the lower triangle are never read.
  const Vec rre{2, 1, 0, 0, 1, 2, 0, 0, 3}, rim{0, 1, 3, 0, 0, 0, 0, 0, 0};
  Vec are(9), aim(9);
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) {
      double sr = 0, si = 0;
      for (int k = 0; k < 3; k++) {
        // conj(r(k, i)) r(k, j)
        const double xr = rre[size_t(k) * 3 + i], xi = -rim[size_t(k) * 3 + i];
        sr += xr * rre[size_t(k) * 3 + j] - xi * rim[size_t(k) * 3 + j];
        si += xr * rim[size_t(k) * 3 + j] + xi * rre[size_t(k) * 3 + j];
      }
      are[size_t(i) * 3 + j] = i > j ? 99 : sr;
      aim[size_t(i) * 3 + j] = i >= j ? 7 : si;
    }
  ASSERT_TRUE(decomposeCholeskyComplex(are.data(), aim.data(), 3));
  for (size_t e = 0; e < 9; e++) {
    EXPECT_NEAR(are[e], rre[e], 1e-15) << e;
    if (e % 4 == 0) {
      EXPECT_EQ(aim[e], 7) << e;  // diagonal left alone
    } else {
      EXPECT_NEAR(aim[e], rim[e], 1e-15) << e;
    }
  }
  Vec bre{1, 2, 2, 1}, bim{0, 0, 0, 0};
  EXPECT_FALSE(decomposeCholeskyComplex(bre.data(), bim.data(), 2));
}

}  // namespace svd_test
