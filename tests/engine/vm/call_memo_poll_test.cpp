// The interpreter keeps what it found for a compiled call across the
// interrupt poll; a host whose poll changes what that was made from (the
// recursion limit, a trace) sees the change at the calls that follow.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

// runs() with the polls recorded, after define() has made it and its
// callees; with a breakpoint that never stops, every call takes the
// general entry.
std::string runRecordingPolls(bool generalCalls, void (*define)() = defineArgumentRuns) {
  Session s;
  define();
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

// A seeded program as users write them: callees of zero to seven inputs
// called with variables, constants, k - 2 and x * k, in a loop of real
// scalars; then (in a function of its own: a try or a clear there sends
// every call of its frame the general way) with variables of every class,
// too few and too many arguments, variables cleared or given another class
// between the calls, errors caught; and recursions of one and two inputs.
std::mt19937 programSeed;
void defineRandomProgram() {
  std::mt19937& g = programSeed;
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(g)];
  };
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g); };
  const std::vector<std::string> values = {
      "3",     "-2.5",      "0",   "int8(7)", "single(2.5)",    "1+2i",   "'ab'",
      "true",  "[1 2 3]",   "[]",  "NaN",     "struct('a', 1)", "{1, 2}", "int32(-4)",
      "1e300", "uint16(9)", "0.1", "Inf",     "int64(5)",       "'é'"};
  const std::vector<std::string> constants = {"0", "1", "2", "-3", "2.5", "1e10", "32767", "40000"};
  const std::vector<std::string> scalars = {"t", "y0", "y1", "k"};
  const std::vector<std::string> names = {"x0", "x1", "x2", "x3", "k", "s"};
  std::vector<int> inputs;
  for (int f = 0; f < 4; f++) {
    const int n = below(8);
    inputs.push_back(n);
    std::string body = n == 0 ? "r = 5;\n" : "";
    for (int a = 0; a < n; a++) {
      const std::string x(1, char('a' + a));
      // (numel of an input leaves the short ways: the calls after it are
      // planned again.)
      const int use = below(12);
      const std::string term = use == 0 ? "numel(" + x + ")" : use < 3 ? "abs(" + x + ")" : x;
      body +=
          a == 0 ? "r = " + term + ";\n" : "r = r " + pick({"+", "-", ".*"}) + " " + term + ";\n";
    }
    std::string head = "function r = f" + std::to_string(f) + "(";
    for (int a = 0; a < n; a++) head += (a ? ", " : "") + std::string(1, char('a' + a));
    functionSources["f" + std::to_string(f)] = head + ")\n" + body;
  }
  // A call of callee f with n arguments from the variables `from`; the
  // first is most often a variable, where the loads and constants that the
  // call takes start.
  auto call = [&](int f, int n, const std::vector<std::string>& from) {
    std::string text = "f" + std::to_string(f) + "(";
    for (int a = 0; a < n; a++) {
      const int kind = a == 0 && below(4) != 0 ? 0 : below(10);
      const std::string arg = kind < 4   ? pick(from)
                              : kind < 8 ? pick(constants)
                              : kind < 9 ? "k - " + pick(constants)
                                         : pick(from) + " * " + pick(from);
      text += (a ? ", " : "") + arg;
    }
    return text + ")";
  };
  std::string runs = "function runs()\nt = 0; y0 = " + pick(constants) + "; y1 = -" +
                     pick(constants) + ";\nfor k = 1:" + std::to_string(100 + below(400)) + "\n";
  for (int c = 0, calls = 1 + below(5); c < calls; c++) {
    const int f = below(4);
    runs += "  t = t + " + call(f, inputs[size_t(f)], scalars) + ";\n";
  }
  runs += "end\ndisp(t)\ndisp(fib(" + std::to_string(below(14)) + "))\ndisp(rec(" +
          std::to_string(below(10)) + ", " + pick(constants) + "))\ntried()\n";
  std::string tried = "function tried()\ns = 0;\n";
  for (int v = 0; v < 4; v++) tried += "x" + std::to_string(v) + " = " + pick(values) + ";\n";
  tried += "for k = 1:" + std::to_string(1 + below(100)) + "\n";
  for (int c = 0, calls = 1 + below(5); c < calls; c++) {
    const int f = below(4), n = below(4) == 0 ? below(9) : inputs[size_t(f)];
    tried += "  try\n    s = s + " + call(f, n, names) +
             ";\n  catch e\n    fprintf('%s\\n', e.message);\n  end\n";
    if (below(6) == 0) tried += "  clear x" + std::to_string(below(4)) + "\n";
    if (below(6) == 0) tried += "  x" + std::to_string(below(4)) + " = " + pick(values) + ";\n";
  }
  functionSources["runs"] = runs;
  functionSources["tried"] = tried + "end\ndisp(s)\n";
  functionSources["fib"] =
      "function r = fib(n)\nif n < 2, r = n; else, r = fib(n-1) + fib(n-2); end\n";
  functionSources["rec"] =
      "function r = rec(n, k)\nif n < 1, r = k; else, r = rec(n - 1, k + 1) + rec(n - 2, k); end\n";
}

TEST(ArgumentRuns, RandomProgramsPrintAndPollAsTheGeneralCallsDo) {
  for (uint32_t seed = 1; seed <= 200; seed++) {
    programSeed.seed(seed);
    const std::string general = runRecordingPolls(true, defineRandomProgram);
    const auto generalPolls = pollPoints;
    programSeed.seed(seed);
    const std::string planned = runRecordingPolls(false, defineRandomProgram);
    const std::string program = functionSources["runs"] + functionSources["tried"];
    ASSERT_EQ(planned, general) << "seed " << seed << "\n" << program;
    ASSERT_EQ(pollPoints, generalPolls) << "seed " << seed << "\n" << program;
  }
}

}  // namespace call_memo_poll_test
