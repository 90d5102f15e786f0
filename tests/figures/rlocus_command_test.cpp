// rlocus recording into a list and subplot of its own: the kind-9 record
// after its system record, the limits that poles and zeros widen (or not),
// the room rules, and outputs computed in the data stack's free space.
#include "figures/rlocus_command.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "kernel/base/kernel_status.h"
#include "tests/figures/plot_recorder.h"

namespace rlocus_command_test {

int live(EngineContext* ctx, int nargin, int nargout, void*) {
  return runSystemResponseCommand(ctx, nargin, nargout, &recorder->target, rlocusCommand);
}
int detached(EngineContext* ctx, int nargin, int nargout, void*) {
  return runSystemResponseCommand(ctx, nargin, nargout, nullptr, rlocusCommand);
}

const BuiltinRecord commandTable[] = {
    {reinterpret_cast<void*>(&live), 0, 0, "rlocus", 2, 65, 0, 1},
    {reinterpret_cast<void*>(&detached), 0, 0, "rlocusd", 2, 65, 0, 1},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

template <typename Prepare>
Recorded run(const std::string& text, int32_t capacity, Prepare prepare) {
  return recordWith(commandTable, text, capacity, EngineMinimumAreaBytes, prepare);
}
Recorded run(const std::string& text, int32_t capacity = 1 << 20) {
  return run(text, capacity, [](SubplotRecord*) {});
}

// Both axes locked to [-0.5, 0.5] on 10 pixels per unit; `yFixed` false
// locks x alone, to [-1.5, 0.5] (poles outside the locked x range do not
// widen y).
void fixScales(SubplotRecord* s, bool yFixed) {
  s->axisModes[AxisX] = SubplotAxisLocked;
  const double left = yFixed ? -0.5 : -1.5;
  s->limitMin[AxisX] = left, s->limitMax[AxisX] = 0.5;
  s->plotLeft = 0, s->plotRight = 10 * (0.5 - left), s->xScale = 10, s->xOffset = -10 * left;
  if (!yFixed) return;
  s->axisModes[AxisY] = SubplotAxisLocked;
  s->limitMin[AxisY] = -0.5, s->limitMax[AxisY] = 0.5;
  s->plotTop = 0, s->plotBottom = 10, s->yScale = -10, s->yOffset = 5;
}

// The branches of a kind-9 record line: point counts, and the data's
// terminator checked.
std::vector<int> branchCounts(const std::string& line) {
  std::vector<double> v = values(line);
  std::vector<int> counts;
  EXPECT_EQ(v.at(0), 9.0);
  // The length counts the branch data and the short style (4 cells).
  EXPECT_EQ(v.at(3), double(v.size()));
  size_t at = 4;
  while (at < v.size() && v[at] >= 0) {
    counts.push_back(int(v[at]));
    at += 1 + 2 * size_t(v[at]);
  }
  EXPECT_EQ(at + 1, v.size()) << line;
  if (at < v.size()) EXPECT_EQ(v[at], -1.0);
  return counts;
}

TEST(RlocusRecord, SystemRecordThenBranchesEndedByMinusOne) {
  Recorded r = run("rlocus(1, [1 2 2], 'r', 4)");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), 3u) << r.list;
  EXPECT_EQ(l[1], "47 4 1 6 0 2 1 1 2 2");
  EXPECT_EQ(l[2].rfind("9 4 1 ", 0), 0u) << l[2];
  EXPECT_NE(l[2].find("color=0xFF0000FF"), std::string::npos) << l[2];
  std::vector<int> counts = branchCounts(l[2]);
  ASSERT_EQ(counts.size(), 2u);
  for (int c : counts) EXPECT_GE(c, 2);
  // Poles -1 +- i widen the automatic limits.
  EXPECT_LE(r.subplot.limitMin[AxisX], -1.0);
  EXPECT_LE(r.subplot.limitMin[AxisY], -1.0);
  EXPECT_GE(r.subplot.limitMax[AxisY], 1.0);

  // Two rows: a system record and its locus each.
  r = run("rlocus([1; 1], [1 1; 1 3])");
  ASSERT_EQ(r.status, 0) << r.err;
  l = lines(r.list);
  ASSERT_EQ(l.size(), 5u) << r.list;
  EXPECT_EQ(l[1], "47 -1 1 5 0 1 1 1 1");
  EXPECT_EQ(l[2].rfind("9 -1 1 ", 0), 0u) << l[2];
  EXPECT_EQ(l[3], "47 -1 2 5 0 1 1 1 3");
  EXPECT_EQ(l[4].rfind("9 -1 2 ", 0), 0u) << l[4];
}

TEST(RlocusRecord, FixedScalesAreNotWidenedAndBoundTheBranches) {
  Recorded r = run("rlocus(1, [1 2 2])", 1 << 20, [](SubplotRecord* s) { fixScales(s, true); });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMin[AxisX], -0.5);
  EXPECT_EQ(r.subplot.limitMax[AxisX], 0.5);
  EXPECT_EQ(r.subplot.limitMin[AxisY], -0.5);
  EXPECT_EQ(r.subplot.limitMax[AxisY], 0.5);
  // The branches run outside the window from their start: nothing is drawn.
  std::vector<int> counts = branchCounts(lines(r.list).at(2));
  EXPECT_EQ(counts.size(), 0u);

  // With the y axis automatic the poles still widen it.
  r = run("rlocus(1, [1 2 2])", 1 << 20, [](SubplotRecord* s) { fixScales(s, false); });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.subplot.limitMin[AxisX], -1.5);
  EXPECT_LE(r.subplot.limitMin[AxisY], -1.0);
  EXPECT_GE(r.subplot.limitMax[AxisY], 1.0);
}

// The locus needs 1000 doubles per branch after the marker (5), the system
// record (10) and its own header and style (8); with less the list grows
// rather than shorten the branches.
TEST(RlocusRecord, RoomForWholeBranches) {
  Recorded full = run("rlocus(1, [1 2 2])");
  Recorded r = run("rlocus(1, [1 2 2])", 15 + 8 + 2000);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.list, full.list);
  r = run("rlocus(1, [1 2 2])", 15 + 8 + 1999);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow) << r.err;
}

// Outputs leave the list empty; without a subplot they are computed in the
// data stack's free space with the same values, from the smallest block. A
// subplot whose axes have no mode yet traces the same default window.
TEST(RlocusOutputs, SameListLiveAndDetached) {
  Recorded r =
      run("den = real(poly([-1 -2 -3 -4 -1+2i -1-2i]));\n"
          "a = rlocus([1 5 6], den); b = rlocusd([1 5 6], den);\n"
          "fprintf('%d %d %d\\n', numel(a), isequal(a, b), numel(a{1}) > 1)",
          1 << 20, [](SubplotRecord* s) { s->axisModes[AxisX] = s->axisModes[AxisY] = 0; });
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "6 1 1\n");
  EXPECT_EQ(r.list, "");
}

// The locus is traced in a window taken from the limits, not the pixels: a
// subplot not laid out yet (the first drawing of a window) and one laid out
// at another size record the same branches.
TEST(RlocusRecord, SameBranchesWhateverThePixels) {
  const char script[] = "rlocus(1, [1 3 2 0])";
  Recorded first = run(script, 1 << 20, [](SubplotRecord* s) {
    s->plotLeft = s->plotTop = 0;
    s->plotRight = s->plotBottom = 1;
  });
  Recorded laidOut = run(script, 1 << 20, [](SubplotRecord* s) {
    s->plotLeft = 40, s->plotRight = 630, s->plotTop = 30, s->plotBottom = 450;
  });
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.list, laidOut.list);
}

// Degree 21 with three zeros: the matching of roots between steps and the
// halving of steps stay bounded (the benchmark measures degrees 10 to 40;
// here only a bound that no sanitizer build comes near).
TEST(RlocusRecord, HighDegreeFinishesInBoundedTime) {
  auto start = std::chrono::steady_clock::now();
  Recorded r = run("den = poly(-(1:21)/4); num = poly(-(1:3) - 0.25); rlocus(num, den)");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(branchCounts(lines(r.list).at(2)).size(), 21u);
  EXPECT_LT(seconds, 60);
}

}  // namespace rlocus_command_test
