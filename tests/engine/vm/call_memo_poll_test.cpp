// The interpreter keeps what it found for a compiled call across the
// interrupt poll; a host whose poll changes what that was made from (the
// recursion limit, a trace) sees the change at the calls that follow.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/frames.h"
#include "engine/core/heap.h"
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

// Calls whose arguments are loads and constants of every kind ([push
// zero], [push one], [push small], [push real]), of one to seven
// arguments, and calls of one argument computed just before them (k - 1,
// k * 3, x * k), which the loop may enter without pushing them, alone in a
// statement and all in one; the polls must fall where the general calls
// put them.
void defineArgumentRuns() {
  functionSources["runs"] =
      "function runs()\ns = 0;\nx = 2;\n"
      "for k = 1:700, s = s + one(k); end\n"
      "for k = 1:700, s = s + two(x, k); end\n"
      "for k = 1:700, s = s + six(k, 1, x, -3, 0, 4.5); end\n"
      "for k = 1:700, s = s + seven(k, 1, 2, 3, 4, 5, 6); end\n"
      "for k = 1:700, s = s + one(k - 1) + one(k + 2) + one(k * 3); end\n"
      "for k = 1:700, s = s + one(k + x) + one(x * k); end\n"
      "for k = 1:700\n  s = s + one(k) + two(x, k) + six(k, 1, x, -3, 0, 4.5)"
      " + seven(k, 1, 2, 3, 4, 5, 6) + two(1, k) + one(k - 1);\nend\n"
      "fprintf('%d\\n', s);\n";
  functionSources["one"] = "function r = one(a)\nr = a;\n";
  functionSources["two"] = "function r = two(a, b)\nr = a - b;\n";
  functionSources["six"] = "function r = six(a, b, c, d, e, f)\nr = a + b + c + d + e + 2 * f;\n";
  functionSources["seven"] =
      "function r = seven(a, b, c, d, e, f, g)\nr = a + b + c + d + e + f + g;\n";
}

// The stacks' tops and the innermost frame at each poll.
std::vector<std::tuple<int32_t, int32_t, int32_t>> pollPoints;
int recordPollPoint(EngineContext* ctx, void*) {
  pollPoints.emplace_back(ctx->frameIndex, ctx->descTop, ctx->dataUsed);
  return 0;
}

// runs() with the polls recorded; with a breakpoint that never stops, every
// call takes the general entry.
std::string runRecordingPolls(bool generalCalls) {
  Session s;
  defineArgumentRuns();
  if (generalCalls) {
    int32_t list;
    EXPECT_EQ(allocVariableBlock(s.ctx(), 1, &list), 0);
    const int32_t pair[2] = {30000, 30000};
    std::memcpy(variableBlockData(s.ctx(), list), pair, 8);
    s.ctx()->breakpointList = list;
    s.ctx()->breakpointCount = 1;
  }
  pollPoints.clear();
  setInterruptPollCallback(s.ctx(), recordPollPoint, nullptr);
  EXPECT_EQ(s.run("runs()"), 0) << s.host.out << s.host.err;
  setInterruptPollCallback(s.ctx(), nullptr, nullptr);
  return s.host.out;
}

TEST(ArgumentRuns, CallsFromSlotsAndConstantsPollWhereGeneralCallsPoll) {
  const std::string general = runRecordingPolls(true);
  const auto generalPolls = pollPoints;
  const std::string planned = runRecordingPolls(false);
  // The sum over k of k + (2 - k) + (k + 9) + (k + 21) + (5 * k + 1) +
  // (3 * k + 2), and then of k + (2 - k) + (k + 9) + (k + 21) + (1 - k) +
  // (k - 1).
  EXPECT_EQ(general, "2991100\n");
  EXPECT_EQ(planned, general);
  EXPECT_GT(generalPolls.size(), 100u);
  EXPECT_EQ(pollPoints, generalPolls);
}

}  // namespace call_memo_poll_test
