// The interpreter keeps what it found for a compiled call across the
// interrupt poll; a host whose poll changes what that was made from (the
// recursion limit, a trace) sees the change at the calls that follow.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/frames.h"
#include "tests/engine/vm/session_fixture.h"

namespace call_memo_poll_test {

using namespace session_test;

int polls = 0;

int lowerLimitAtFirstPoll(EngineContext* ctx, void*) {
  if (polls++ == 0) setRecursionLimit(ctx, 5);
  return 0;
}

int traceAtFirstPoll(EngineContext* ctx, void*) {
  if (polls++ == 0) {
    ctx->traceFunction = -2;
    ctx->traceOption = 1;
  }
  return 0;
}

// Calls of one, two and four arguments (each entry of the planned call,
// and a recursion) from a function's loop long enough to be polled many
// times: run by calls().
void defineCallees() {
  functionSources["calls"] =
      "function calls()\ns = 0;\nfor k = 1:3000\n"
      "  s = s + one(k) + four(k, 1, 2, 3) + down(8, k);\n"
      "end\nfprintf('%d\\n', s);\n";
  functionSources["one"] = "function r = one(a)\nr = a;\n";
  functionSources["four"] = "function r = four(a, b, c, d)\nr = a + b + c + d;\n";
  functionSources["down"] =
      "function r = down(n, k)\nif n == 0\nr = k;\nelse\nr = down(n - 1, k);\nend\n";
}

TEST(CallMemoAcrossPolls, ARecursionLimitSetByThePollHoldsAtTheNextCalls) {
  Session s;
  defineCallees();
  polls = 0;
  setInterruptPollCallback(s.ctx(), lowerLimitAtFirstPoll, nullptr);
  EXPECT_EQ(s.run("calls()"), ErrorRecursionLimit) << s.host.out;
  setInterruptPollCallback(s.ctx(), nullptr, nullptr);
  // Stopped before the next poll.
  EXPECT_EQ(polls, 1);
}

TEST(CallMemoAcrossPolls, ATraceSetByThePollShowsTheCalleesLines) {
  Session s;
  defineCallees();
  polls = 0;
  setInterruptPollCallback(s.ctx(), traceAtFirstPoll, nullptr);
  EXPECT_EQ(s.run("calls()"), 0);
  setInterruptPollCallback(s.ctx(), nullptr, nullptr);
  s.ctx()->traceFunction = -1;
  EXPECT_GT(polls, 0);
  // The callee's first line is traced from the next call on.
  EXPECT_NE(s.host.out.find("r = a + b + c + d;"), std::string::npos);
  EXPECT_NE(s.host.out.find("r = a;"), std::string::npos);
}

TEST(CallMemoAcrossPolls, APollThatChangesNothingLeavesTheResults) {
  Session s;
  defineCallees();
  polls = 0;
  setInterruptPollCallback(
      s.ctx(), [](EngineContext*, void*) { return polls++, 0; }, nullptr);
  EXPECT_EQ(s.run("calls()"), 0);
  setInterruptPollCallback(s.ctx(), nullptr, nullptr);
  EXPECT_GT(polls, 10);
  // The sum of k + (k + 6) + k over 1..3000.
  EXPECT_EQ(s.host.out, "13522500\n");
}

}  // namespace call_memo_poll_test
