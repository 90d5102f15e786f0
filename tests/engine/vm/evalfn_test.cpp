// eval and fun2str at the native level: the failures that must leave the
// argument in place, and the texts fun2str reads out of function values.
#include "engine/natives/evalfn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtin_tables/engine_tables.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "tests/support/test_host.h"
#include "tests/support/values.h"

namespace evalfn_test {

using namespace natives;

TEST(EvalNative, NonCharArgumentIsWrongTypeAndStays) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushScalar(ctx, "double", 5), 0);
  auto before = snapshotTop(ctx, 1);
  int32_t top = ctx->descTop;
  EXPECT_EQ(eval(ctx, 0, 1), ErrorWrongType);
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(snapshotTop(ctx, 1), before);
}

// A text longer than the free data stack: 3, the argument unchanged, and the
// same call succeeds once there is room (the grow-and-retry contract).
TEST(EvalNative, TextTooLongForFreeDataIsOverflowAndStays) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  std::string text = "x = 1;" + std::string(200, ' ');
  ASSERT_EQ(pushText(ctx, text), 0);
  auto before = snapshotTop(ctx, 1);
  int32_t top = ctx->descTop;
  int32_t capacity = ctx->dataCapacity;
  // Room for the copy of the argument but not for the text as well.
  ctx->dataCapacity = ctx->dataUsed + valueCells(ctx, 0) + 4;
  EXPECT_EQ(eval(ctx, 0, 0), ErrorDataOverflow);
  ctx->dataCapacity = capacity;
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(snapshotTop(ctx, 1), before);
  EXPECT_EQ(readText(ctx), text);
}

// eval runs inside running code: a text prepared at base level gives the
// frame it runs in.
int enterCallerFrame(TestHost& host) {
  int st = host.run([](EngineContext* c) { return registerEngineTables(c); });
  if (st != 0) return st;
  resetToBaseFrame(host.ctx());
  static const char caller[] = "y = 1;";
  return host.run([](EngineContext* c) {
    return compileAndRunText(c, caller, 6, 0, false, false, 0, false, true, false, true, true,
                             false);
  });
}

// A compile error is returned as it is, with the argument back in place
// (as a statement too, whose void value goes again) and the capacity whole.
TEST(EvalNative, SyntaxErrorLeavesTheArgument) {
  for (int nargout : {1, 0, -1}) {
    TestHost host(1 << 18);
    ASSERT_EQ(enterCallerFrame(host), 0);
    EngineContext* ctx = host.ctx();
    ASSERT_EQ(pushText(ctx, "1 +* 2"), 0);
    auto before = snapshotTop(ctx, 1);
    int32_t top = ctx->descTop;
    int32_t used = ctx->dataUsed;
    int32_t capacity = ctx->dataCapacity;
    int st = eval(ctx, 0, nargout);
    EXPECT_NE(st, 0) << nargout;
    EXPECT_FALSE(isOverflowStatus(st)) << nargout;
    EXPECT_EQ(ctx->dataCapacity, capacity);
    EXPECT_EQ(ctx->descTop, top);
    EXPECT_EQ(ctx->dataUsed, used);
    EXPECT_EQ(snapshotTop(ctx, 1), before);
  }
}

TEST(Fun2strNative, ReferenceGivesItsName) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushFunctionReference(ctx, "cosh", 4, 0), 0);
  int32_t top = ctx->descTop;
  ASSERT_EQ(fun2str(ctx), 0);
  EXPECT_EQ(ctx->descTop, top);
  EXPECT_EQ(readText(ctx), "cosh");
}

TEST(Fun2strNative, OtherValuesAreWrongType) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  ASSERT_EQ(pushScalar(ctx, "double", 3), 0);
  EXPECT_EQ(fun2str(ctx), ErrorWrongType);
  ASSERT_EQ(pushText(ctx, "sin"), 0);
  EXPECT_EQ(fun2str(ctx), ErrorWrongType);
  EXPECT_EQ(readText(ctx), "sin");
}

// An inline function block whose text length is 0 (as an expression
// compiled without source leaves it).
TEST(Fun2strNative, InlineWithoutTextIsWrongType) {
  TestHost host;
  EngineContext* ctx = host.ctx();
  void* data = nullptr;
  ASSERT_EQ(pushTypedBlock(ctx, BlockKindInlineFunction, 8, &data), 0);
  const int16_t words[4] = {1, 0, 0, 0};  // one code unit, no text
  std::memcpy(data, words, sizeof words);
  int32_t top = ctx->descTop;
  EXPECT_EQ(fun2str(ctx), ErrorWrongTypeInternal);
  EXPECT_EQ(ctx->descTop, top);
}

}  // namespace evalfn_test
