// The triangulation built-ins from the smallest block under the
// grow-and-retry driver, and their refusal of a block too small for the
// simplices before any work.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/core/interrupts.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/geometry_builtins.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace geometry_builtin_test {

using namespace natives;

int polls = 0;
int countPolls(EngineContext*, void*) {
  polls++;
  return 0;
}

Reals scatter(int n, int d) {
  std::mt19937 g(107);
  std::uniform_real_distribution<double> u(0, 1);
  Reals x(static_cast<size_t>(n * d));
  for (double& v : x) v = u(g);
  return x;
}

// [T, onHull] = delaunayn(X) in a block of areaBytes that may grow.
std::pair<Value, Value> delaunayIn(TestHost* host, const Reals& x, int n, int d) {
  const int32_t base = host->ctx()->descTop;
  EXPECT_EQ(host->run([&](EngineContext* c) {
    while (c->descTop > base) popValues(c, 1);
    if (int st = pushArray(c, "double", {n, d}, x)) return st;
    return delaunaynBuiltin(c, 1, 2, nullptr);
  }),
            0);
  return {readValue(host->ctx(), 0), readValue(host->ctx(), 1)};
}

TEST(GeometryBuiltin, GrowsFromTheSmallestBlockToTheSameTriangulation) {
  for (int d : {2, 3}) {
    const int n = 60;
    const Reals x = scatter(n, d);
    TestHost small, large(int64_t(1) << 24);
    const auto a = delaunayIn(&small, x, n, d);
    const auto b = delaunayIn(&large, x, n, d);
    EXPECT_GT(small.growths, 0);
    EXPECT_EQ(a.first.re, b.first.re);
    EXPECT_EQ(a.second.re, b.second.re);
    EXPECT_EQ(a.first.dims[1], d + 1);
    // Every hull flag belongs to a point; in 2-D the triangle count follows.
    double hull = 0;
    for (double h : a.second.re) hull += h;
    if (d == 2) {
      EXPECT_EQ(a.first.dims[0], 2 * n - 2 - hull);
    }
  }
}

TEST(GeometryBuiltin, TooSmallForTheSimplicesFailsBeforeAnyWork) {
  const int n = 300;
  TestHost host(int64_t(1) << 16);
  EngineContext* c = host.ctx();
  polls = 0;
  setInterruptPollCallback(c, &countPolls, nullptr);
  ASSERT_EQ(pushArray(c, "double", {n, 2}, scatter(n, 2)), 0);
  const int32_t descTop = c->descTop, dataUsed = c->dataUsed;
  EXPECT_EQ(delaunaynBuiltin(c, 1, 2, nullptr), ErrorDataOverflow);
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(c->descTop, descTop);
  EXPECT_EQ(c->dataUsed, dataUsed);
  EXPECT_GT(c->shortfallBytes, 0);
}

}  // namespace geometry_builtin_test
