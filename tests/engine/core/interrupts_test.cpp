/*
 * Checks how a pressed break key becomes a poll answer, a yield status and calls of the abort
 * hooks. Building an InterruptHost registers the hook table and clears the recorders the tests
 * share, so it has to exist before a test sets breakKey. Once setPoll has installed the callback,
 * pollUserInterrupt and checkYieldPoint both reach pollBreakKey, and a nonzero answer runs the
 * hooks, which append their data pointers to abortData.
 */
#include "engine/core/interrupts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/core/tables.h"
#include "tests/support/test_host.h"

namespace interrupts_test {

std::vector<void*> abortData;
void abortHook(EngineContext*, void* data) { abortData.push_back(data); }

int breakKey = 0;
int polls = 0;
int pollBreakKey(EngineContext*, void* data) {
  polls++;
  EXPECT_EQ(data, &breakKey);
  return breakKey;
}

struct InterruptHost {
  int own = 0;
  // One live record carries no data and the other the address of own, so the pointer a call
  // receives tells which record it came from.
  BuiltinRecord table[4] = {
      {reinterpret_cast<void*>(&abortHook), 0, 0, "+onabort", 0, 0, 0, 0},
      {nullptr, 0, 0, "+onabort", 0, 0, 0, 0},  // no function: skipped
      {reinterpret_cast<void*>(&abortHook), reinterpret_cast<intptr_t>(&own), 0, "+onabort", 0, 0,
       0, 0},
      {nullptr, 0, 0, "", 0, 0, 0, 0},
  };
  TestHost host;
  InterruptHost() {
    abortData.clear();
    breakKey = 0;
    polls = 0;
    EXPECT_EQ(host.registerTable(table), 0);
  }
  EngineContext* ctx() { return host.ctx(); }
  void setPoll() { setInterruptPollCallback(ctx(), &pollBreakKey, &breakKey); }
};

TEST(Interrupts, WithoutCallbackNothingInterrupts) {
  InterruptHost h;
  h.ctx()->deferredInterrupt = 1;
  EXPECT_FALSE(pollUserInterrupt(h.ctx()));
  EXPECT_EQ(checkYieldPoint(h.ctx()), StatusSuspended);
  EXPECT_EQ(h.ctx()->deferredInterrupt, 0);
  h.ctx()->debugMode = 1;
  EXPECT_FALSE(pollUserInterrupt(h.ctx()));
  EXPECT_EQ(checkYieldPoint(h.ctx()), StatusSuspended);
  // A callback that answers 0 is the same.
  h.setPoll();
  EXPECT_FALSE(pollUserInterrupt(h.ctx()));
  EXPECT_EQ(checkYieldPoint(h.ctx()), StatusSuspended);
  // One poll came from pollUserInterrupt and one from checkYieldPoint; the calls made before
  // setPoll had no callback to reach.
  EXPECT_EQ(polls, 2);
  EXPECT_TRUE(abortData.empty());
}

TEST(Interrupts, AbortHooksGetTheirDataOrTheDefault) {
  InterruptHost h;
  h.setPoll();
  breakKey = 1;
  EXPECT_TRUE(pollUserInterrupt(h.ctx()));
  // Search order: both live records of the one table, in table order.
  ASSERT_EQ(abortData.size(), 2u);
  EXPECT_EQ(abortData[0], &h.host);  // the test host's default hook data
  EXPECT_EQ(abortData[1], &h.own);
  abortData.clear();
  EXPECT_EQ(checkYieldPoint(h.ctx()), StatusHalted);
  EXPECT_EQ(abortData.size(), 2u);
}

TEST(Interrupts, DebuggingModeAlternatesAndSuspendsTheInnermostFrame) {
  InterruptHost h;
  EngineContext* ctx = h.ctx();
  resetToBaseFrame(ctx);
  h.setPoll();
  breakKey = 1;
  ctx->debugMode = 1;
  const bool expected[] = {false, true, false, true};
  for (bool answer : expected) EXPECT_EQ(pollUserInterrupt(ctx), answer);
  EXPECT_EQ(abortData.size(), 8u);  // the hooks run on every poll

  // Four polls have brought the alternation back to its start, so the fifth answers false and
  // leaves deferredInterrupt set. The frame's step word stays 0 until checkYieldPoint takes up the
  // flag.
  EXPECT_FALSE(pollUserInterrupt(ctx));
  EXPECT_EQ(ctx->deferredInterrupt, 1);
  EXPECT_EQ(ctx->descBase[ctx->frameIndex + FrameDebugStepWord], 0);
  EXPECT_EQ(checkYieldPoint(ctx), StatusDebugging);
  EXPECT_EQ(ctx->deferredInterrupt, 0);
  EXPECT_EQ(ctx->descBase[ctx->frameIndex + FrameDebugStepWord], DebugStepStop);

  // Without a frame there is nothing to mark, but the status is the same.
  ctx->frameIndex = -1;
  ctx->descTop = 0;
  EXPECT_EQ(checkYieldPoint(ctx), StatusDebugging);
}

}  // namespace interrupts_test
