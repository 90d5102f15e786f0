// End-to-end: the precompiled ODE driver (events, event times, OnEvent,
// Past), its messages, runs from the smallest block, and the embedded code
// against a fresh compile of its source.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/context.h"
#include "numerics/analysis/ode_driver.h"
#include "tests/tools/nvx/e2e_solver_support.h"

namespace e2e_ode_driver_test {

using e2e::Case;

class OdeDriverPrograms : public ::testing::TestWithParam<Case> {};
TEST_P(OdeDriverPrograms, WriteExactlyThisText) { e2e::expectWritesExactly(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Events, OdeDriverPrograms,
    ::testing::Values(
        // A terminal event where y crosses 0 at t = 1: the step's rows up
        // to the event are kept, the last one the event's.
        Case{"[t, y, te, ye, ie] = ode45(@(t,y) -1, [0 5], 1, Events=@(t,y) deal(y, true, 0));\n"
             "fprintf('%d %d %d %d\\n', abs(te - 1) < 2e-5, abs(ye) < 1e-4, ie, t(end) == te)",
             "1 1 1 1\n"},
        // One output: a struct with the events.
        Case{"r = ode23(@(t,y) -1, [0 5], 1, Events=@(t,y) deal(y, true, 0));\n"
             "fprintf('%s ', fieldnames(r){:}); fprintf('%d\\n', abs(r.te - 1) < 2e-5)",
             "t y te ye ie 1\n"},
        // Periodic event times: negative indices, the integration goes on.
        Case{"[t, y, te, ye, ie] = ode45(@(t,y) 1, [0 1.75], 0, EventTime=[0.5 0]);\n"
             "fprintf('%g ', te, ie); fprintf('| %d %d\\n', t(end) == 1.75, "
             "max(abs(ye - te)) < 1e-12)",
             "0.5 1 1.5 -1 -1 -1 | 1 1\n"},
        // A bouncing ball: OnEvent reverses the speed at each impact.
        Case{"ev = @(t, y) deal(y(1), false, -1);\n"
             "bounce = @(t, y, i) [0; -0.9 * y(2)];\n"
             "[t, y, te] = ode45(@(t,y) [y(2); -9.81], [0 3], [1; 0], Events=ev, OnEvent=bounce);\n"
             "fprintf('%d %d %d\\n', numel(te) >= 2, abs(te(1) - sqrt(2/9.81)) < 1e-4, "
             "min(y(:, 1)) > -1e-3)",
             "1 1 1\n"},
        // Past: the derivative sees the output so far.
        Case{"[t, y] = ode45(@(t, y, tp, yp) -y + 0*numel(tp), [0 1], 1, Past=true);\n"
             "fprintf('%d\\n', abs(y(end) - exp(-1)) < 1e-6)",
             "1\n"}));

class OdeDriverErrors : public ::testing::TestWithParam<Case> {};
TEST_P(OdeDriverErrors, FailWithThisMessage) {
  std::string out = e2e::caughtMessage(GetParam().source);
  EXPECT_NE(out.find(GetParam().out), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, OdeDriverErrors,
    ::testing::Values(
        Case{"ode45(@(t,y) -1, [0 5], 1, Events=@(t,y) deal(y, 1, 0))",
             "ODE Events function result has bad type"},
        Case{"ode45(@(t,y) -1, [0 5], 1, Events=@(t,y) deal(y, [true true], 0))",
             "ODE Events function result sizes are incompatible"},
        Case{"ode45(@(t,y,tp,yp) 'a', [0 5], 1, Past=true)", "ODE state derivative is not numeric"},
        Case{"ode45(@(t,y,a,b) [y y], [0 5], 1, Past=true)",
             "ODE state derivative is not a column vector"},
        Case{"ode45(@(t,y) -1, [0 5], 1, EventTime=@(t,y) 'a')",
             "ODE EventTime result is not numeric"},
        Case{"ode45(@(t,y) -1, [0 2], 1, EventTime=[0.5 0], OnEvent=@(t,y,i) [1; 2; 3])",
             "Bad size for result of onEvent function"}));

// Errors of the user's functions pass through the driver unchanged.
TEST(OdeDriver, ErrorInsideTheEventFunctionReachesTheCatch) {
  e2e::Outcome o = e2e::runSource(
      "function [v, terminal, direction] = ev(t, y)\n  error('my:id', 'event failed');\n"
      "endfunction\n"
      "try, ode45(@(t,y) -1, [0 5], 1, Events=@ev); catch e, disp(e.identifier); end; disp(7)");
  EXPECT_NE(o.out.find("my:id"), std::string::npos) << o.out << o.err;
  EXPECT_NE(o.out.find("7\n"), std::string::npos) << o.out << o.err;
}

TEST(OdeDriver, SmallestBlockMatchesLargeBlock) {
  const std::string programs[] = {
      "[t, y, te] = ode45(@(t,y) [y(2); -9.81] + 0*sum(zeros(1, 1e4)), [0 3], [1; 0], "
      "Events=@(t, y) deal(y(1), false, -1), OnEvent=@(t, y, i) [0; -0.9 * y(2)]);\n"
      "fprintf('%.17g %.17g %.17g %d\\n', sum(t), sum(y(:)), sum(te), size(t, 1))",
      "[t, y, te] = ode23(@(t,y) -y, [0 4], ones(30, 1), EventTime=[0.3 0.1]);\n"
      "fprintf('%.17g %.17g %.17g %d\\n', sum(t), sum(y(:)), sum(te), size(t, 1))",
  };
  for (const std::string& p : programs) e2e::expectSameFromSmallestBlock(p);
}

// The embedded driver is what its source compiles to today, in a fresh
// context without any built-in table.
TEST(OdeDriver, EmbeddedCodeMatchesItsSource) {
  std::string text;
  FILE* f = std::fopen(NVX_SOURCE_DIR "/numerics/analysis/ode_driver.nvx", "rb");
  ASSERT_NE(f, nullptr);
  char chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  std::fclose(f);
  const int64_t size = int64_t(16) << 20;
  std::vector<uint64_t> block(size_t(size / 8));
  EngineContext* ctx = nullptr;
  ASSERT_EQ(createEngineContext(block.data(), size, &ctx), 0);
  std::vector<uint16_t> code(1 << 18);
  int32_t units = 0;
  char missing[33];
  ASSERT_EQ(compileOdeDriver(ctx, text.data(), int32_t(text.size()), code.data(),
                             int32_t(code.size()), &units, missing),
            0)
      << missing;
  ASSERT_EQ(units, odeDriverCodeUnits);
  EXPECT_EQ(std::vector<uint16_t>(code.begin(), code.begin() + units),
            std::vector<uint16_t>(odeDriverCode, odeDriverCode + units));
}

}  // namespace e2e_ode_driver_test
