// The median selection against a sorted reference, and the natives that
// work in place in their argument (cumsum, cumprod, cross, any, all) run on
// values larger than the smallest block under the grow-and-retry driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/reduce.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace median_test {

using namespace natives;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

double sortedMedian(std::vector<double> x) {
  std::sort(x.begin(), x.end());
  const size_t n = x.size();
  return n % 2 ? x[n / 2] : (x[n / 2 - 1] + x[n / 2]) / 2;
}

// Lines of every kind the selection may meet, odd and even, with few or many
// distinct values; the median of a line without NaN is unique.
TEST(Median, MatchesTheSortedMiddleOnLinesWithoutNaN) {
  uint32_t s = 99;
  auto next = [&] { return s = s * 1664525u + 1013904223u; };
  for (int n : {2, 3, 16, 17, 18, 1000, 1001, 40000, 40001}) {
    std::vector<std::vector<double>> lines(6, std::vector<double>(size_t(n)));
    for (int i = 0; i < n; i++) {
      lines[0][size_t(i)] = i;                              // sorted
      lines[1][size_t(i)] = n - i;                          // reverse-sorted
      lines[2][size_t(i)] = 7;                              // constant
      lines[3][size_t(i)] = double(next() % 5);             // many ties
      lines[4][size_t(i)] = double(next()) / 4294967296.0;  // random
      lines[5][size_t(i)] = i % 2 ? i : n - i;              // organ-pipe like
    }
    for (size_t kind = 0; kind < lines.size(); kind++) {
      std::vector<double> x = lines[kind];
      EXPECT_EQ(selectMedian(x.data(), n, 1), sortedMedian(lines[kind]))
          << "n " << n << " kind " << kind;
    }
  }
}

// A strided line (a column of a row-major matrix) leaves the other columns
// alone.
TEST(Median, StridedLineTouchesOnlyItsElements) {
  std::vector<double> m = {5, -1, 3, -2, 9, -3, 1, -4, 7, -5};  // 5 x 2
  EXPECT_EQ(selectMedian(m.data(), 5, 2), 5);
  for (size_t i = 1; i < m.size(); i += 2) EXPECT_EQ(m[i], -double(i / 2 + 1));
}

// A line holding NaN has the median NaN wherever the NaNs sit.
TEST(Median, LinesWithNaNGiveNaN) {
  struct Case {
    std::vector<double> x;
    double want;
  };
  const Case cases[] = {{{1, NaN, 3}, NaN},
                        {{NaN, 1, 2}, NaN},
                        {{1, 2, NaN}, NaN},
                        {{3, NaN, -1, 2, NaN, 2, -INFINITY, 7}, NaN}};
  for (const Case& c : cases) {
    std::vector<double> x = c.x;
    const double got = selectMedian(x.data(), int(x.size()), 1);
    if (std::isnan(c.want)) {
      EXPECT_TRUE(std::isnan(got)) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

// ---- in-place natives from the smallest block ----

struct GrowthCase {
  const char* what;
  Dims dims;
  std::function<int(EngineContext*)> pushMore;  // arguments after the first
  std::function<int(EngineContext*)> native;
  std::function<void(const Value&)> check;
};

TEST(InPlaceReductions, RunOnValuesLargerThanTheSmallestBlock) {
  const int n = 3000;  // 24 000 bytes: more than the smallest block holds
  Reals x(n);
  for (int i = 0; i < n; i++) x[size_t(i)] = i % 3 == 0 ? 0 : 1;
  auto none = [](EngineContext*) { return 0; };
  const GrowthCase cases[] = {
      {"cumsum",
       {1, n},
       none,
       [](EngineContext* c) { return computeCumulative(c, 0, 1); },
       [&](const Value& v) { EXPECT_EQ(v.re.back(), 2000); }},
      {"cumprod",
       {1, n},
       none,
       [](EngineContext* c) { return computeCumulative(c, 1, 1); },
       [&](const Value& v) {
         EXPECT_EQ(v.re[1], 0);
         EXPECT_EQ(v.re.back(), 0);
       }},
      {"any",
       {n / 3, 3},
       none,
       [](EngineContext* c) { return reduceAnyAll(c, 0, 1); },
       [&](const Value& v) {
         EXPECT_EQ(v.ints, (std::vector<int64_t>{0, 1, 1}));
       }},
      {"all",
       {n / 3, 3},
       none,
       [](EngineContext* c) { return reduceAnyAll(c, 1, 1); },
       [&](const Value& v) {
         EXPECT_EQ(v.ints, (std::vector<int64_t>{0, 1, 1}));
       }},
      {"cross",
       {n / 3, 3},
       [&](EngineContext* c) {
         Reals y(n);
         for (int i = 0; i < n; i++) y[size_t(i)] = i % 3 == 1 ? 1 : 0;  // rows [0 1 0]
         return pushArray(c, "double", {n / 3, 3}, y);
       },
       [](EngineContext* c) { return cross(c, 2); },
       [&](const Value& v) {
         // [0 1 1] x [0 1 0] = [-1 0 0] on every row.
         EXPECT_EQ(v.dims, (Dims{n / 3, 3}));
         EXPECT_EQ((Reals(v.re.begin(), v.re.begin() + 3)), (Reals{-1, 0, 0}));
         EXPECT_EQ((Reals(v.re.end() - 3, v.re.end())), (Reals{-1, 0, 0}));
       }},
  };
  for (const GrowthCase& t : cases) {
    TestHost host;  // the smallest block
    const int32_t base = host.ctx()->descTop;
    const int status = host.run([&](EngineContext* c) {
      popValues(c, (c->descTop - base) / 3);
      int st = pushArray(c, "double", t.dims, x);
      if (!st) st = t.pushMore(c);
      return st ? st : t.native(c);
    });
    ASSERT_EQ(status, 0) << t.what;
    EXPECT_GT(host.size(), EngineHeaderSize + EngineMinimumAreaBytes) << t.what;
    EXPECT_EQ((host.ctx()->descTop - base) / 3, 1) << t.what;
    t.check(readValue(host.ctx()));
  }
}

}  // namespace median_test
