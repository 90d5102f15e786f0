// indexValue on values pushed by hand: the output-count rules, function
// values with a colon, and a failure for room that leaves the stack as it
// was so the retry from the smallest block gives the same result.
#include "engine/vm/subsref.h"

#include <gtest/gtest.h>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "tests/support/test_host.h"

namespace subsref_test {

int pushList(EngineContext* ctx, int count) {
  for (int i = 0; i < count; i++) {
    int st = pushRealScalar(ctx, i + 1);
    if (st) return st;
  }
  return buildListOrStruct(ctx, count, false, nullptr, 0);
}

TEST(IndexValue, ListOutputCounts) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  struct {
    int nargout, status;
  } cases[] = {{2, ErrorTooManyArgout}, {0, ErrorTooFewArgout}, {-2, ErrorTooFewArgout}};
  for (auto c : cases) {
    const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
    ASSERT_EQ(pushList(ctx, 3), 0);
    ASSERT_EQ(pushRealScalar(ctx, 2), 0);
    EXPECT_EQ(indexValue(ctx, 1, 0, 1, 0, c.nargout), c.status) << c.nargout;
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
}

TEST(IndexValue, ListWithRowIndexGivesAList) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushList(ctx, 3), 0);
  double* re = nullptr;
  ASSERT_EQ(pushDoubleMatrix(ctx, 1, 2, &re, nullptr), 0);
  storeDouble(re, 3);
  storeDouble(re + 1, 1);
  ASSERT_EQ(indexValue(ctx, 1, 0, 1, 0, 1), 0);
  EXPECT_EQ(valueInfo(ctx, 0), ContainerKindList);
  int count = 0;
  ASSERT_EQ(explodeContainer(ctx, &count), 0);
  ASSERT_EQ(count, 2);
  double x = 0;
  EXPECT_EQ(getRealScalar(ctx, 1, &x), 0);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(getRealScalar(ctx, 0, &x), 0);
  EXPECT_EQ(x, 1);
}

TEST(IndexValue, ArrayIndexedFromTheSmallestBlock) {
  TestHost host;
  // The inputs first, in a block just large enough for them; then the
  // selection overflows and is retried on the same stack.
  int st = host.run([](EngineContext* ctx) {
    ctx->descTop = 0;
    ctx->dataUsed = 0;
    double* re = nullptr;
    int s = pushDoubleMatrix(ctx, 1, 2000, &re, nullptr);
    if (s) return s;
    for (int i = 0; i < 2000; i++) storeDouble(re + i, i + 1);
    // Index 2000:-1:1 as a double row.
    s = pushDoubleMatrix(ctx, 1, 2000, &re, nullptr);
    if (s) return s;
    for (int i = 0; i < 2000; i++) storeDouble(re + i, 2000 - i);
    return 0;
  });
  ASSERT_EQ(st, 0);
  int tries = 0;
  st = host.run([&tries](EngineContext* ctx) {
    tries++;
    return indexValue(ctx, 1, 0, 1, 0, 1);
  });
  EXPECT_GT(tries, 1);  // it did overflow
  ASSERT_EQ(st, 0);
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(ctx->descTop, 3);
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  ASSERT_EQ(getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im), 0);
  EXPECT_EQ(columns, 2000);
  EXPECT_EQ(loadDouble(re), 2000);
  EXPECT_EQ(loadDouble(re + 1999), 1);
}

TEST(IndexValue, StructWithColonAndCallDisallowed) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushRealScalar(ctx, 4), 0);
  ASSERT_EQ(buildListOrStruct(ctx, 1, false, "a", 1), 0);
  // s(:) of a struct is the struct itself.
  ASSERT_EQ(indexValue(ctx, 1, 1, 0, 0, 1), 0);
  EXPECT_EQ(valueInfo(ctx, 0), ContainerKindStruct);
  EXPECT_EQ(ctx->descTop, 3);
}

}  // namespace subsref_test
