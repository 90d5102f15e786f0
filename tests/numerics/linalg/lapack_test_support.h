// Helpers of the LAPACK built-in tests: matrices pushed and read back,
// small reference arithmetic for the invariants, calls from the smallest
// block under the grow-and-retry driver and with an exact free room.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace lapacktest {

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

using Vec = std::vector<double>;
using Fn = int (*)(EngineContext*, int, int, void*);

struct Mat {
  int rows = 0;
  int cols = 0;
  Vec re;
  Vec im;  // empty when real
  bool complex() const { return !im.empty(); }
  std::complex<double> at(int i, int j) const {
    const size_t k = size_t(i) * size_t(cols) + size_t(j);
    return {re[k], complex() ? im[k] : 0.0};
  }
};

inline Mat random(std::mt19937& gen, int rows, int cols, bool complex) {
  std::uniform_real_distribution<double> d(-1, 1);
  Mat a{rows, cols, Vec(size_t(rows) * size_t(cols)), {}};
  for (double& x : a.re) x = d(gen);
  if (complex) {
    a.im.resize(a.re.size());
    for (double& x : a.im) x = d(gen);
  }
  return a;
}

inline Mat real(int rows, int cols, Vec re) { return Mat{rows, cols, std::move(re), {}}; }

inline int pushMat(EngineContext* ctx, const Mat& a) {
  double *re, *im;
  int st = pushDoubleMatrix(ctx, a.rows, a.cols, &re, a.complex() ? &im : nullptr);
  if (st) return st;
  std::copy(a.re.begin(), a.re.end(), re);
  std::copy(a.im.begin(), a.im.end(), im);
  return 0;
}

inline Mat readMat(EngineContext* ctx, int position) {
  Mat a;
  double *re, *im;
  EXPECT_EQ(getDoubleMatrix(ctx, position, &a.rows, &a.cols, &re, &im), 0);
  a.re.assign(re, re + size_t(a.rows) * size_t(a.cols));
  if (im) a.im.assign(im, im + size_t(a.rows) * size_t(a.cols));
  return a;
}

// ---- small reference arithmetic for the invariants ----

inline Mat multiply(const Mat& a, const Mat& b) {
  Mat c{a.rows, b.cols, Vec(size_t(a.rows) * size_t(b.cols)), Vec(size_t(a.rows) * size_t(b.cols))};
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < b.cols; j++) {
      std::complex<double> s = 0;
      for (int t = 0; t < a.cols; t++) s += a.at(i, t) * b.at(t, j);
      c.re[size_t(i) * size_t(b.cols) + size_t(j)] = s.real();
      c.im[size_t(i) * size_t(b.cols) + size_t(j)] = s.imag();
    }
  return c;
}

inline Mat adjoint(const Mat& a) {
  Mat t{a.cols, a.rows, Vec(a.re.size()), Vec(a.re.size())};
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++) {
      const std::complex<double> z = std::conj(a.at(i, j));
      t.re[size_t(j) * size_t(a.rows) + size_t(i)] = z.real();
      t.im[size_t(j) * size_t(a.rows) + size_t(i)] = z.imag();
    }
  return t;
}

inline Mat minus(const Mat& a, const Mat& b) {
  Mat d{a.rows, a.cols, Vec(a.re.size()), Vec(a.re.size())};
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++) {
      const std::complex<double> z = a.at(i, j) - b.at(i, j);
      d.re[size_t(i) * size_t(a.cols) + size_t(j)] = z.real();
      d.im[size_t(i) * size_t(a.cols) + size_t(j)] = z.imag();
    }
  return d;
}

inline double largest(const Mat& a) {
  double m = 0;
  for (int i = 0; i < a.rows; i++)
    for (int j = 0; j < a.cols; j++) m = std::max(m, std::abs(a.at(i, j)));
  return m;
}

inline void expectSame(const Mat& got, const Mat& want, double tolerance = 1e-12) {
  ASSERT_EQ(got.rows, want.rows);
  ASSERT_EQ(got.cols, want.cols);
  ASSERT_EQ(got.complex(), want.complex());
  for (size_t k = 0; k < got.re.size(); k++) {
    if (std::isinf(want.re[k])) {
      EXPECT_EQ(got.re[k], want.re[k]) << k;
    } else {
      EXPECT_NEAR(got.re[k], want.re[k], tolerance * std::max(1.0, std::abs(want.re[k]))) << k;
    }
  }
  for (size_t k = 0; k < got.im.size(); k++)
    EXPECT_NEAR(got.im[k], want.im[k], tolerance * std::max(1.0, std::abs(want.im[k]))) << k;
}

// ---- calls ----

struct Call {
  const char* name;
  Fn fn;
  std::vector<Mat> args;
  int nargout;
  intptr_t data = 0;  // the record's data word
};

inline void PrintTo(const Call& c, std::ostream* os) {
  *os << c.name << "(";
  for (const Mat& a : c.args) *os << a.rows << "x" << a.cols << (a.complex() ? "c " : " ");
  *os << ") -> " << c.nargout;
}

inline int pushArgs(EngineContext* ctx, const Call& c) {
  for (const Mat& a : c.args)
    if (int st = pushMat(ctx, a)) return st;
  return 0;
}

inline int invoke(EngineContext* ctx, const Call& c) {
  return c.fn(ctx, int(c.args.size()), c.nargout, reinterpret_cast<void*>(c.data));
}

// The results, first output first.
inline std::vector<Mat> results(EngineContext* ctx, int32_t base, int nargout) {
  std::vector<Mat> out;
  const int count = std::max(nargout, 1);
  EXPECT_EQ(ctx->descTop, base + 3 * count);
  for (int i = 0; i < count; i++) out.push_back(readMat(ctx, i));
  return out;
}

// From the smallest block, growing and running again on every overflow.
inline std::vector<Mat> callGrowing(const Call& c, int* status = nullptr) {
  TestHost host(EngineMinimumAreaBytes, false);
  const int32_t base = host.ctx()->descTop;
  EXPECT_EQ(host.run([&](EngineContext* ctx) {
    while (ctx->descTop > base) popValues(ctx, 1);
    return pushArgs(ctx, c);
  }),
            0);
  const int st = host.run([&](EngineContext* ctx) { return invoke(ctx, c); });
  if (status) *status = st;
  if (st != 0) {
    if (!status) ADD_FAILURE() << "status " << st;
    return std::vector<Mat>(size_t(std::max(c.nargout, 1)));
  }
  return results(host.ctx(), base, c.nargout);
}

// With exactly `cells` free data cells above the arguments. On 3 the
// stacks must be as given, every word of them.
inline int callWithFreeCells(const Call& c, int64_t cells, std::vector<Mat>* out) {
  TestHost host(int64_t(1) << 18, false);
  EngineContext* ctx = host.ctx();
  const int32_t base = ctx->descTop;
  EXPECT_EQ(pushArgs(ctx, c), 0);
  ctx->dataCapacity = int32_t(ctx->dataUsed + cells);
  const std::vector<int32_t> desc(ctx->descBase, ctx->descBase + ctx->descTop);
  const std::vector<uint64_t> data(ctx->dataBase, ctx->dataBase + ctx->dataUsed);
  const int st = invoke(ctx, c);
  if (st == 3) {
    EXPECT_EQ(std::vector<int32_t>(ctx->descBase, ctx->descBase + ctx->descTop), desc);
    EXPECT_EQ(std::vector<uint64_t>(ctx->dataBase, ctx->dataBase + ctx->dataUsed), data);
  } else if (st == 0 && out != nullptr) {
    *out = results(ctx, base, c.nargout);
  }
  return st;
}

// The room contract: from the smallest block the grow-and-retry driver
// gives the large block's results; the smallest room that works gives them
// too, and one cell less gives 3 with the stacks unchanged.
inline void expectRoomContract(const Call& c) {
  std::vector<Mat> want;
  ASSERT_EQ(callWithFreeCells(c, int64_t(1) << 14, &want), 0);
  // From the smallest block the retries give the large block's results.
  const std::vector<Mat> grown = callGrowing(c);
  ASSERT_EQ(grown.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) expectSame(grown[i], want[i]);
  // The smallest room that works; one cell less gives 3, stacks untouched.
  int64_t lo = 0, hi = int64_t(1) << 14;
  while (lo < hi) {
    const int64_t mid = (lo + hi) / 2;
    if (callWithFreeCells(c, mid, nullptr) == 3)
      lo = mid + 1;
    else
      hi = mid;
  }
  std::vector<Mat> tight;
  ASSERT_EQ(callWithFreeCells(c, lo, &tight), 0);
  for (size_t i = 0; i < want.size(); i++) expectSame(tight[i], want[i]);
  if (lo > 0) {
    EXPECT_EQ(callWithFreeCells(c, lo - 1, nullptr), 3);
  }
}

}  // namespace lapacktest
