/*
 * Checks LU factorization with partial pivoting at two levels. The kernel tests call the in-place
 * routines directly, first against tabulated results and then by multiplying the factors back
 * together. The built-in tests go through callLu, which pushes a matrix on the value stack, runs
 * lu in a block that may have to grow, and copies the outputs into Mat values that outlive the
 * host. The last two tests drive the host themselves, to check that the argument survives an
 * overflow or a refusal.
 */
#include "numerics/linalg/lu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace lu_test {

using namespace natives;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using Vec = std::vector<double>;
using Perm = std::vector<int32_t>;

// Row-major storage: element (i, j) sits at i * cols + j in re and, for a complex matrix, in im.
struct Mat {
  int rows = 0;
  int cols = 0;
  Vec re;
  Vec im;  // empty when real
};

// ---- kernels ----

TEST(LuKernel, CompactFormAndPermutation) {
  // The compact form holds U on and above the diagonal and the multipliers of L below it. perm[i]
  // names the row of A that ended up as row i. For {1, 2, 3, 4} the pivot is 3, so the rows swap,
  // the multiplier is 1/3 and the last element becomes 2 - 4/3.
  struct Case {
    int m, n;
    Vec a;
    Vec factored;
    Perm perm;
  };
  const Case cases[] = {
      {2, 2, {1, 2, 3, 4}, {3, 4, 1.0 / 3, 2 - 4.0 / 3}, {1, 0}},
      {2, 2, {1, 1, -1, 1}, {1, 1, -1, 2}, {0, 1}},    // tie keeps the upper row
      {2, 2, {0, 1, 0, 2}, {0, 1, 0, 2}, {0, 1}},      // zero column left alone
      {1, 3, {1, 2, 3}, {1, 2, 3}, {0}},               // no step
      {2, 2, {NaN, 1, 5, 1}, {NaN, 1, 5, 1}, {0, 1}},  // a NaN diagonal stays the pivot
  };
  for (const Case& c : cases) {
    Vec a = c.a;
    Perm perm(size_t(c.m));
    decomposeLuReal(a.data(), c.m, c.n, perm.data());
    EXPECT_EQ(perm, c.perm) << c.a[0];
    for (size_t i = 0; i < a.size(); i++) {
      // NaN equals nothing, itself included, so it needs a test of its own.
      if (std::isnan(c.factored[i])) {
        EXPECT_TRUE(std::isnan(a[i]));
      } else {
        EXPECT_DOUBLE_EQ(a[i], c.factored[i]) << i;
      }
    }
  }
}

// P A = L U from the compact form of an m x n matrix (complex when im).
void expectFactorsReproduce(const Vec& are, const Vec& aim, const Vec& fre, const Vec& fim,
                            const Perm& perm, int m, int n) {
  const bool complex = !aim.empty();
  const int k = std::min(m, n);
  for (int i = 0; i < m; i++)
    for (int j = 0; j < n; j++) {
      double sr = 0, si = 0;
      // Row i of L ends at its diagonal and L has only k columns, so the sum stops at the smaller
      // bound. For 6 x 3 and i = 5, t ends at 2.
      for (int t = 0; t <= std::min(i, k - 1); t++) {
        // U is zero below its diagonal, and those places hold multipliers of L that must not enter
        // the sum.
        if (t > j) break;
        // The unit diagonal of L is not stored; its place holds the diagonal of U.
        const double lr = t == i ? 1 : fre[size_t(i) * n + t];
        const double li = t == i ? 0 : (complex ? fim[size_t(i) * n + t] : 0);
        const double ur = fre[size_t(t) * n + j];
        const double ui = complex ? fim[size_t(t) * n + j] : 0;
        sr += lr * ur - li * ui;
        si += lr * ui + li * ur;
      }
      // Row i of P A is row perm[i] of A.
      const size_t src = size_t(perm[size_t(i)]) * n + j;
      EXPECT_NEAR(sr, are[src], 1e-12) << i << "," << j;
      if (complex) {
        EXPECT_NEAR(si, aim[src], 1e-12) << i << "," << j;
      }
    }
}

TEST(LuKernel, RandomMatricesOfEveryShape) {
  std::mt19937 gen(2);
  std::uniform_real_distribution<double> d(-1, 1);
  for (auto [m, n] : {std::pair{4, 4}, {6, 3}, {3, 6}, {1, 4}, {5, 1}})
    for (bool complex : {false, true}) {
      SCOPED_TRACE(testing::Message() << m << "x" << n << " " << complex);
      Vec re(size_t(m) * n), im;
      for (double& x : re) x = d(gen);
      if (complex) {
        im.resize(re.size());
        for (double& x : im) x = d(gen);
      }
      // The kernels overwrite their input, so they work on copies and the originals stay for the
      // comparison.
      Vec fre = re, fim = im;
      // The cast keeps this a variable: Perm perm(size_t(m)) would declare a function.
      Perm perm(static_cast<size_t>(m));
      if (complex)
        decomposeLuComplex(fre.data(), fim.data(), m, n, perm.data());
      else
        decomposeLuReal(fre.data(), m, n, perm.data());
      expectFactorsReproduce(re, im, fre, fim, perm, m, n);
    }
}

// ---- built-in ----

int pushMat(EngineContext* ctx, const Mat& a) {
  double *re, *im;
  int st = pushDoubleMatrix(ctx, a.rows, a.cols, &re, a.im.empty() ? nullptr : &im);
  // A failed push returns its status before anything is written, so that host.run sees it and can
  // try again.
  if (st) return st;
  std::copy(a.re.begin(), a.re.end(), re);
  std::copy(a.im.begin(), a.im.end(), im);
  return 0;
}

Mat readMat(EngineContext* ctx, int position) {
  Mat a;
  double *re, *im;
  EXPECT_EQ(getDoubleMatrix(ctx, position, &a.rows, &a.cols, &re, &im), 0);
  a.re.assign(re, re + size_t(a.rows) * a.cols);
  // A real matrix comes back with a null im, which leaves a.im empty.
  if (im) a.im.assign(im, im + size_t(a.rows) * a.cols);
  return a;
}

// Runs lu from the smallest block with grow-and-retry and returns its
// outputs, first output first.
std::vector<Mat> callLu(const Mat& a, int nargout, int* status = nullptr) {
  TestHost host(EngineMinimumAreaBytes, false);
  const int32_t base = host.ctx()->descTop;
  // The push may run more than once. Whatever a failed attempt left above base is popped first, so
  // that exactly one argument remains.
  EXPECT_EQ(host.run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    return pushMat(c, a);
  }),
            0);
  // A retry repeats only this call and not the push, so it relies on lu leaving its argument in
  // place when it overflows.
  int st = host.run([&](EngineContext* c) { return lu(c, 1, nargout, nullptr); });
  if (status) *status = st;
  std::vector<Mat> out;
  if (st != 0) return out;
  // A call with no requested output still yields one result.
  const int results = nargout < 1 ? 1 : nargout;
  // Each value takes three descriptor words, and the outputs replace the argument: three outputs
  // end at base + 9.
  EXPECT_EQ(host.ctx()->descTop, base + 3 * results);
  for (int i = 0; i < results; i++) out.push_back(readMat(host.ctx(), i));
  return out;
}

// The sizes are asserted before any element is read. Leaving im out demands a real result, not
// merely a zero imaginary part.
void expectMat(const Mat& got, int rows, int cols, const Vec& re, const Vec& im = {}) {
  ASSERT_EQ(got.rows, rows);
  ASSERT_EQ(got.cols, cols);
  ASSERT_EQ(got.im.empty(), im.empty());
  for (size_t i = 0; i < re.size(); i++) EXPECT_NEAR(got.re[i], re[i], 1e-14) << i;
  for (size_t i = 0; i < im.size(); i++) EXPECT_NEAR(got.im[i], im[i], 1e-14) << i;
}

TEST(LuBuiltin, OneTwoAndThreeOutputs) {
  const Mat a = {2, 2, {1, 2, 3, 4}, {}};
  std::vector<Mat> r = callLu(a, 3);
  ASSERT_EQ(r.size(), 3u);
  expectMat(r[0], 2, 2, {1, 0, 1.0 / 3, 1});
  expectMat(r[1], 2, 2, {3, 4, 0, 2.0 / 3});
  expectMat(r[2], 2, 2, {0, 1, 1, 0});
  r = callLu(a, 2);
  ASSERT_EQ(r.size(), 2u);
  // With two outputs the first is L with its rows put back in the order of A, so that it times U
  // gives A itself. The rows {1, 0} and {1/3, 1} therefore change places.
  expectMat(r[0], 2, 2, {1.0 / 3, 1, 1, 0});
  expectMat(r[1], 2, 2, {3, 4, 0, 2.0 / 3});
  r = callLu(a, 1);
  ASSERT_EQ(r.size(), 1u);
  // A single output is the compact form, as the kernel leaves it.
  expectMat(r[0], 2, 2, {3, 4, 1.0 / 3, 2.0 / 3});
}

TEST(LuBuiltin, RectangularAndSmallShapes) {
  // Tall 3 x 2: L is 3 x 2 and U the leading 2 x 2 block.
  std::vector<Mat> r = callLu({3, 2, {1, 2, 3, 4, 5, 6}, {}}, 3);
  ASSERT_EQ(r.size(), 3u);
  // The first pivot is 5, which leaves 0.4 in the row of 3 and 0.8 in the row of 1. So 0.8 is the
  // second pivot, and the last multiplier is 0.4 / 0.8 = 0.5.
  expectMat(r[0], 3, 2, {1, 0, 0.2, 1, 0.6, 0.5});
  expectMat(r[1], 2, 2, {5, 6, 0, 0.8});
  // The rows of P pick rows 2, 0 and 1 of A, in that order.
  expectMat(r[2], 3, 3, {0, 0, 1, 1, 0, 0, 0, 1, 0});
  r = callLu({3, 2, {1, 2, 3, 4, 5, 6}, {}}, 2);
  ASSERT_EQ(r.size(), 2u);
  expectMat(r[0], 3, 2, {0.2, 1, 0.6, 0.5, 1, 0});
  expectMat(r[1], 2, 2, {5, 6, 0, 0.8});
  // Wide 2 x 3: L is 2 x 2 and U 2 x 3.
  r = callLu({2, 3, {1, 2, 3, 4, 5, 6}, {}}, 3);
  ASSERT_EQ(r.size(), 3u);
  expectMat(r[0], 2, 2, {1, 0, 0.25, 1});
  // The multiplier is 1/4, so the second row is 2 - 5/4 = 0.75 and 3 - 6/4 = 1.5.
  expectMat(r[1], 2, 3, {4, 5, 6, 0, 0.75, 1.5});
  expectMat(r[2], 2, 2, {0, 1, 1, 0});
  // 1 x n: L = 1, U = A, P = 1.
  r = callLu({1, 3, {1, 2, 3}, {}}, 3);
  ASSERT_EQ(r.size(), 3u);
  expectMat(r[0], 1, 1, {1});
  expectMat(r[1], 1, 3, {1, 2, 3});
  expectMat(r[2], 1, 1, {1});
  // [] gives empty factors.
  r = callLu({0, 0, {}, {}}, 3);
  ASSERT_EQ(r.size(), 3u);
  for (const Mat& e : r) EXPECT_EQ(e.rows, 0);
}

TEST(LuBuiltin, ComplexMatrixGivesComplexFactorsAndRealP) {
  // [1 i; 2i 1]: pivot 2i; l = 1 / 2i = -0.5i; U(1,1) = i - (-0.5i)(1) = 1.5i.
  std::vector<Mat> r = callLu({2, 2, {1, 0, 0, 1}, {0, 1, 2, 0}}, 3);
  ASSERT_EQ(r.size(), 3u);
  expectMat(r[0], 2, 2, {1, 0, 0, 1}, {0, 0, -0.5, 0});
  expectMat(r[1], 2, 2, {0, 1, 0, 0}, {2, 0, 0, 1.5});
  expectMat(r[2], 2, 2, {0, 1, 1, 0});
}

TEST(LuBuiltin, LargerMatricesFromTheSmallestBlock) {
  // The factors of a 12 x 7 and a 7 x 12 matrix reproduce P A; the block
  // grows on the way, which exercises the retry.
  std::mt19937 gen(6);
  std::uniform_real_distribution<double> d(-1, 1);
  for (auto [m, n] : {std::pair{12, 7}, {7, 12}}) {
    Mat a = {m, n, Vec(size_t(m) * n), {}};
    for (double& x : a.re) x = d(gen);
    std::vector<Mat> r = callLu(a, 3);
    ASSERT_EQ(r.size(), 3u);
    const Mat &l = r[0], &u = r[1], &p = r[2];
    const int k = std::min(m, n);
    // The sums below use k as the stride of L, so the shapes must hold first.
    ASSERT_EQ(l.cols, k);
    ASSERT_EQ(u.rows, k);
    for (int i = 0; i < m; i++)
      for (int j = 0; j < n; j++) {
        double lu = 0, pa = 0;
        for (int t = 0; t < k; t++) lu += l.re[size_t(i) * k + t] * u.re[size_t(t) * n + j];
        for (int t = 0; t < m; t++) pa += p.re[size_t(i) * m + t] * a.re[size_t(t) * n + j];
        EXPECT_NEAR(lu, pa, 1e-12);
      }
  }
}

TEST(LuBuiltin, OverflowLeavesTheArgumentForTheRetry) {
  // Blocks of increasing size, each first just large enough for the
  // argument: every overflow must leave it as it was, so that the run after
  // growth gives the same factors.
  std::mt19937 gen(10);
  std::uniform_real_distribution<double> d(-1, 1);
  Mat a = {30, 9, Vec(270), Vec(270)};
  for (double& x : a.re) x = d(gen);
  for (double& x : a.im) x = d(gen);
  const std::vector<Mat> want = callLu(a, 3);
  int overflowed = 0;
  for (int64_t area = EngineMinimumAreaBytes;; area += area / 8) {
    TestHost host(area, false);
    // While the cap equals the current size, a block too small for the argument is passed over and
    // the next size is tried.
    host.maxSize = host.size();
    if (pushMat(host.ctx(), a) != 0) continue;
    // Raising the cap only after the push lets lu grow the block, and nothing before it.
    host.maxSize = int64_t(1) << 30;
    const int64_t before = host.size();
    ASSERT_EQ(host.run([](EngineContext* c) { return lu(c, 1, 3, nullptr); }), 0);
    ASSERT_EQ(host.ctx()->descTop, 9);
    for (int i = 0; i < 3; i++) {
      const Mat got = readMat(host.ctx(), i);
      // The comparison is exact: the same arithmetic on an unchanged argument gives the same bits,
      // while a partly overwritten one would show.
      EXPECT_EQ(got.re, want[size_t(i)].re);
      EXPECT_EQ(got.im, want[size_t(i)].im);
    }
    // The first block in which lu fits without growth ends the loop, which has no other bound.
    if (host.size() == before) break;
    overflowed++;
  }
  // Without at least one overflow the loop would have tested nothing.
  EXPECT_GT(overflowed, 0);
}

TEST(LuBuiltin, RefusesValuesThatAreNotPlainMatrices) {
  TestHost host(1 << 16, false);
  EngineContext* ctx = host.ctx();
  const int32_t dims[2] = {2, 2};
  void* data;
  ASSERT_EQ(pushIntegerArray(ctx, 2, dims, 1, false, &data), 0);
  // Fills the four one-byte elements with a known value, so that a write by lu can be noticed.
  std::memset(data, 3, 4);
  EXPECT_EQ(lu(ctx, 1, 3, nullptr), ErrorWrongType);
  // After the refusal the argument is still the only value on the stack.
  EXPECT_EQ(ctx->descTop, 3);
  EXPECT_EQ(static_cast<uint8_t*>(data)[3], 3);
}

}  // namespace lu_test
