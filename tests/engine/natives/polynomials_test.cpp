// The convolution, division, filter and class natives from the smallest
// block: an overflow leaves the arguments as they were, so the retry after
// growth gives the result that a large block gives at once.
#include "engine/natives/polynomials.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/containers.h"
#include "engine/core/names.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/classes.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace polynomials_test {

using namespace natives;

Reals ramp(int n, double scale) {
  Reals xs(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; i++) xs[size_t(i)] = scale * (i % 7) - 2;
  return xs;
}

// Pushes the arguments (push), then runs the native once in a large block
// and once from the smallest block under the grow-and-retry driver, where
// the arguments are pushed only once; both results must agree.
void expectSameAfterGrowth(const std::function<int(EngineContext*)>& push,
                           const std::function<int(EngineContext*)>& native, int results = 1) {
  TestHost large(int64_t(1) << 22);
  ASSERT_EQ(push(large.ctx()), 0);
  ASSERT_EQ(native(large.ctx()), 0);
  std::vector<Value> expected;
  for (int k = 0; k < results; k++) expected.push_back(readValue(large.ctx(), k));

  TestHost small;
  const int32_t base = small.ctx()->descTop;
  ASSERT_EQ(small.run([&](EngineContext* c) {
    popValues(c, (c->descTop - base) / 3);
    return push(c);
  }),
            0);
  ASSERT_EQ(small.run(native), 0);
  EXPECT_GT(small.growths, 0);
  EXPECT_EQ(small.ctx()->descTop, base + 3 * results);
  for (int k = 0; k < results; k++) {
    const Value v = readValue(small.ctx(), k);
    EXPECT_EQ(v.dims, expected[size_t(k)].dims);
    EXPECT_EQ(v.re, expected[size_t(k)].re);
    EXPECT_EQ(v.im, expected[size_t(k)].im);
  }
}

TEST(PolynomialGrowth, ConvAndConv2RetryWithTheirArguments) {
  expectSameAfterGrowth(
      [](EngineContext* c) {
        int st = pushRow(c, "double", ramp(400, 1));
        return st ? st : pushRow(c, "double", ramp(300, 0.5), ramp(300, 2));
      },
      [](EngineContext* c) { return conv(c, 2); });
  expectSameAfterGrowth(
      [](EngineContext* c) {
        int st = pushArray(c, "double", {20, 20}, ramp(400, 1), {});
        return st ? st : pushArray(c, "double", {5, 5}, ramp(25, 1), {});
      },
      [](EngineContext* c) { return conv2(c, 2); });
}

TEST(PolynomialGrowth, DeconvKeepsItsNumeratorUntilTheResultsFit) {
  expectSameAfterGrowth(
      [](EngineContext* c) {
        int st = pushRow(c, "double", ramp(700, 1));
        return st ? st : pushRow(c, "double", {2, 1}, {0, 1});
      },
      [](EngineContext* c) { return deconv(c, 2); }, 2);
}

TEST(PolynomialGrowth, FilterKeepsItsStateAndCoefficients) {
  expectSameAfterGrowth(
      [](EngineContext* c) {
        int st = pushRow(c, "double", {1, 2, 1});
        if (st == 0) st = pushRow(c, "double", {2, -0.5, 0.25});
        if (st == 0) st = pushArray(c, "double", {300, 2}, ramp(600, 1), {});
        if (st == 0) st = pushArray(c, "double", {2, 2}, {1, 2, 3, 4}, {});
        return st;
      },
      [](EngineContext* c) { return filter(c, 4, 2); }, 2);
}

TEST(ClassNatives, EmbeddingParentsRetriesAndRefusesRepeatedParents) {
  TestHost host;
  const int32_t base = host.ctx()->descTop;
  // A parent object with a large field, embedded from the smallest block.
  auto pushParent = [](EngineContext* x) {
    int st = pushRow(x, "double", ramp(500, 1));
    if (st == 0) st = buildListOrStruct(x, 1, false, "data", 4);
    if (st == 0) st = pushText(x, "big");
    return st ? st : nativeClass(x, 2);
  };
  ASSERT_EQ(host.run([&](EngineContext* x) {
    popValues(x, (x->descTop - base) / 3);
    int st = pushStruct(x, {"r"}, {1});
    if (st == 0) st = pushText(x, "child");
    return st ? st : pushParent(x);
  }),
            0);
  const int growths = host.growths;
  ASSERT_EQ(host.run([](EngineContext* x) { return nativeClass(x, 3); }), 0);
  EXPECT_GT(host.growths, growths);
  ASSERT_EQ(host.ctx()->descTop, base + 3);
  const char* name = nullptr;
  int length = 0;
  ASSERT_TRUE(getValueClassName(host.ctx(), &name, &length));
  EXPECT_EQ(std::string(name, size_t(length)), "child");
  int records = 0;
  ContainerElementHeader* first = nullptr;
  ASSERT_EQ(getContainerElements(host.ctx(), 0, &records, &first), 0);
  EXPECT_EQ(records, 2);  // the parent first, then the field r

  // The same parent twice: 39, and nothing has changed.
  ASSERT_EQ(pushStruct(host.ctx(), {"r"}, {1}), 0);
  ASSERT_EQ(pushText(host.ctx(), "child"), 0);
  ASSERT_EQ(host.run(pushParent), 0);
  ASSERT_EQ(host.run([](EngineContext* x) { return copyValuesToTop(x, 0, 1); }), 0);
  const std::vector<uint64_t> before = snapshotTop(host.ctx(), 4);
  EXPECT_EQ(nativeClass(host.ctx(), 4), ErrorUndefinedField);
  EXPECT_EQ(snapshotTop(host.ctx(), 4), before);
}

TEST(ClassNatives, IsaOfAnUnknownNameLeavesThePoolAsItWas) {
  TestHost host;
  EngineContext* c = host.ctx();
  ASSERT_EQ(pushStruct(c, {"a"}, {1}), 0);
  ASSERT_EQ(pushText(c, "known"), 0);
  ASSERT_EQ(nativeClass(c, 2), 0);
  const int32_t pool = c->namePoolSize;
  ASSERT_EQ(pushText(c, "nosuchclass"), 0);
  ASSERT_EQ(isa(c), 0);
  EXPECT_EQ(readValue(c).re, Reals{0});
  EXPECT_EQ(c->namePoolSize, pool);
  EXPECT_EQ(lookupNameKey(c, "nosuchclass", 11), 0);
}

}  // namespace polynomials_test
