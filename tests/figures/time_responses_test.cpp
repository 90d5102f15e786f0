// Time responses recording into a list and subplot of their own: the grid
// of a visible x range, and every command's records fitting exactly or
// failing with the plot overflow, list unchanged, at any smaller capacity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/hstep_command.h"
#include "figures/lsim_command.h"
#include "figures/step_commands.h"
#include "kernel/base/kernel_status.h"
#include "tests/figures/plot_recorder.h"

namespace time_responses_test {

template <const ResponseCommand& c>
int response(EngineContext* ctx, int nargin, int nargout, void*) {
  return runSystemResponseCommand(ctx, nargin, nargout, &recorder->target, c);
}
template <bool discrete>
int initial(EngineContext* ctx, int nargin, int nargout, void*) {
  return runInitialResponseCommand(ctx, nargin, nargout, &recorder->target, discrete);
}
template <bool discrete>
int simulation(EngineContext* ctx, int nargin, int nargout, void*) {
  return runLinearSimulationCommand(ctx, nargin, nargout, &recorder->target, discrete);
}
int hybrid(EngineContext* ctx, int nargin, int, void*) {
  return runHybridStepCommand(ctx, nargin, &recorder->target);
}

#define ROW(fn, name, minIn) \
  { reinterpret_cast<void*>(&fn), 0, 0, name, minIn, 65, 0, 2 }
const BuiltinRecord commandTable[] = {
    ROW(response<stepCommand>, "step", 2),
    ROW(response<dstepCommand>, "dstep", 3),
    ROW(response<impulseCommand>, "impulse", 2),
    ROW(initial<false>, "initial", 3),
    ROW(initial<true>, "dinitial", 4),
    ROW(simulation<false>, "lsim", 4),
    ROW(simulation<true>, "dlsim", 4),
    ROW(hybrid, "hstep", 5),
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};
#undef ROW

Recorded run(const std::string& text, int32_t capacity, bool visible) {
  return recordWith(commandTable, text, capacity, EngineMinimumAreaBytes,
                    [visible](SubplotRecord* s) {
                      if (!visible) return;
                      // Pixels 0 to 100 show 5 to 15.
                      s->axisModes[AxisX] = SubplotAxisLocked;
                      s->limitMin[AxisX] = 5;
                      s->limitMax[AxisX] = 15;
                      s->plotLeft = 0;
                      s->plotRight = 100;
                      s->xScale = 10;
                      s->xOffset = -50;
                    });
}

// A visible x range [5, 15]: the samples start exactly at 5 without leading
// points and end at 15; the hybrid step likewise starts on its fine grid.
TEST(TimeResponses, VisibleRangeStartsOnTheGrid) {
  Recorded r = run("step(1, [1 1])", 1 << 20, true);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> v = values(lines(r.list).at(2));
  ASSERT_EQ(v.at(4), 201.0);
  EXPECT_EQ(v[5], 5.0);
  EXPECT_NEAR(v[5 + 200], 15.0, 1e-12);
  EXPECT_NEAR(v[5 + 201], 1 - std::exp(-5.0), 1e-9);
  EXPECT_NEAR(v[5 + 401], 1 - std::exp(-15.0), 1e-9);

  r = run("hstep(1, 1, 0.5, 1, [1 1])", 1 << 20, true);
  ASSERT_EQ(r.status, 0) << r.err;
  v = values(lines(r.list).at(1));
  size_t n = size_t(v.at(4));
  EXPECT_EQ(v[5], 5.0);
  EXPECT_NEAR(v[5 + n - 1], 15.0, 1e-12);
  EXPECT_NEAR(v[5 + n], 1 - std::exp(-5.0), 1e-9);
}

// Below the capacity a command needs it fails with 10001 and leaves the
// list empty; from there on it records the same list.
TEST(TimeResponses, RecordsFitOrOverflow) {
  const char* commands[] = {
      "step(1, [1 2 1])",
      "impulse(-1, 1, [1; 2], [0; 0])",
      "dstep(1, [1 -0.5], 0.5, 's')",
      "initial(-1, 1, 2)",
      "dinitial([0.5 0; 0 0.2], [1 1], 1, [1; 1])",
      "lsim(1, [1 1], [0 1 1 1], [0 1 2 3])",
      "lsim(-1, 1, [1; 1], [0; 0], [0 1 1 1], [0 1 2 3], 1)",
      "dlsim(1, [1 -0.5], [1 1 1], 1, 's')",
      "hstep(1, [1 -0.5], 0.5, 1, [1 1])",
  };
  for (const char* command : commands) {
    Recorded full = run(command, 1 << 20, false);
    ASSERT_EQ(full.status, 0) << command << "\n" << full.err;
    int32_t low = 0, high = 1 << 20;
    // The smallest capacity that works, by bisection.
    while (low + 1 < high) {
      int32_t mid = (low + high) / 2;
      Recorded r = run(command, mid, false);
      if (r.status == 0) {
        high = mid;
        EXPECT_EQ(r.list, full.list) << command << " at " << mid;
      } else {
        low = mid;
        EXPECT_EQ(r.status, KernelErrorPlotOverflow) << command << " at " << mid;
        EXPECT_EQ(r.list, "") << command << " at " << mid;
      }
    }
    for (int32_t capacity : {high, high + 1}) {
      Recorded r = run(command, capacity, false);
      EXPECT_EQ(r.status, 0) << command << " at " << capacity;
      EXPECT_EQ(r.list, full.list) << command << " at " << capacity;
    }
  }
}

}  // namespace time_responses_test
