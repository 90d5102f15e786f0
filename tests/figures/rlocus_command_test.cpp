// rlocus recording into a list and subplot of its own: the kind-9 record
// after its system record, the limits that poles and zeros widen (or not),
// the room rules, and outputs computed in the data stack's free space.
#include "figures/rlocus_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "figures/scale_commands.h"
#include "kernel/base/kernel_status.h"
#include "tests/figures/locus_reference.h"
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
    {reinterpret_cast<void*>(&settingCommand<scaleWorker>), 0, 0, "scale", 0, 3, 0, 2},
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
  if (at < v.size()) {
    EXPECT_EQ(v[at], -1.0);
  }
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

// The axes a recorded subplot shows in its plot area: its limits through
// the transform, equal scales applied.
struct Shown {
  double xlo, xhi, ylo, yhi;
};
Shown shownAxes(SubplotRecord s) {
  updateSubplotTransform(&s, 1, 0.04);
  Shown v{};
  getVisibleXRange(&s, &v.xlo, &v.xhi);
  getVisibleYRange(&s, &v.ylo, &v.yhi);
  return v;
}

std::string text(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// Automatic axes hold every branch at a readable span in both directions,
// with and without equal scales, in plot areas of either shape: loci all on
// the real axis or on one vertical line (a rounding span before), branches
// to infinity that reach the axes under equal scales, a branch that leaves
// the view of poles, zeros and crossings and comes back (one segment per
// branch), and a branch arcing to a break-in at the largest gains (every
// chord within 1% of the window of a dense reference locus); each at time
// scales from 1e-4 to 1e3.
TEST(RlocusRecord, AutomaticAxesHoldTheBranchesAtAReadableSpan) {
  struct Loop {
    std::vector<double> num, den;  // at a = 1: s -> s / a scales them
    int zeroless;                  // branches to infinity
  };
  const Loop loops[] = {
      {{1}, {1, 1}, 1},
      {{1, 2}, {1, 3, 0}, 0},
      {{1}, {1, 0.2, 1}, 2},
      {{1}, {1, 0.05, 1}, 2},
      {{1}, {1, 3, 2, 0}, 3},
      {{1, 0.2, 4}, {1, 0.02, 1, 0}, 1},
      {{3.6775566885846693, 160.06977989869819, 1469.4025091129779, 2042.2895872288709,
        -4079.6180288264613},
       {1, 0.013961353850296218, 0.36450240359105629, 0, 0},
       0},
  };
  const struct { double width, height; } areas[] = {{590, 420}, {400, 600}, {1200, 150}};
  for (const Loop& loop : loops)
    for (double a : {1e-4, 1.0, 1e3})
      for (int equal = 0; equal < 2; equal++)
        for (const auto& area : areas) {
          // Coefficient i of a polynomial of degree d scales by a^i.
          auto scaled = [&](const std::vector<double>& p) {
            std::vector<double> q(p);
            for (size_t i = 0; i < q.size(); i++) q[i] *= std::pow(a, double(i));
            return q;
          };
          const std::vector<double> num = scaled(loop.num), den = scaled(loop.den);
          auto row = [](const std::vector<double>& p) {
            std::string r = "[";
            for (double c : p) r += text(c) + " ";
            return r + "]";
          };
          const std::string script = "rlocus(" + row(num) + ", " + row(den) + ")";
          const std::string where = script + (equal ? " equal " : " ") +
                                    std::to_string(int(area.width)) + "x" +
                                    std::to_string(int(area.height));
          Recorded r = run(script, 1 << 20, [&](SubplotRecord* s) {
            s->plotLeft = 40, s->plotRight = 40 + area.width;
            s->plotTop = 30, s->plotBottom = 30 + area.height;
            if (equal) s->scaleFlags |= ScaleEqual;
          });
          ASSERT_EQ(r.status, 0) << r.err << where;
          const std::vector<double> v = values(lines(r.list).at(2));
          const auto segments = locus_reference::segmentsOf(v.data() + 4, v.size() - 4);
          const Shown shown = shownAxes(r.subplot);
          const double sx = shown.xhi - shown.xlo, sy = shown.yhi - shown.ylo;
          EXPECT_GT(sx, 1e-3 * sy) << where;
          EXPECT_GT(sy, 1e-3 * sx) << where;
          // One segment per branch: none leaves the axes and comes back.
          EXPECT_EQ(segments.size(), den.size() - 1) << where;
          const double slack = 1e-9 * (sx + sy);
          int atEdge = 0;
          for (const auto& seg : segments) {
            for (const auto& p : seg) {
              EXPECT_GE(p.x, shown.xlo - slack) << where;
              EXPECT_LE(p.x, shown.xhi + slack) << where;
              EXPECT_GE(p.y, shown.ylo - slack) << where;
              EXPECT_LE(p.y, shown.yhi + slack) << where;
            }
            // A branch to infinity ends within a tenth of the axes' edge.
            const auto& e = seg.back();
            if (std::min({e.x - shown.xlo, shown.xhi - e.x}) < 0.1 * sx ||
                std::min({e.y - shown.ylo, shown.yhi - e.y}) < 0.1 * sy)
              atEdge++;
          }
          EXPECT_GE(atEdge, loop.zeroless) << where;
          const locus_reference::Reference reference(den, num, shown.xlo, shown.xhi, shown.ylo,
                                                     shown.yhi);
          EXPECT_LT(reference.worstChord(segments), 0.01) << where;
        }
}

// Limits the user gives are kept, and under equal scales the branches are
// drawn as far as the axes then show: one axis set, the other automatic.
TEST(RlocusRecord, SetLimitsKeptAndEqualScalesWidenTheWindowOnly) {
  for (int equal = 0; equal < 2; equal++) {
    // x set to [-3, 1], y automatic, in a tall area.
    Recorded r =
        run(std::string(equal ? "scale('equal', " : "scale(") + "[-3 1]); rlocus(1, [1 3 2 0])",
            1 << 20, [&](SubplotRecord* s) {
              s->plotLeft = 40, s->plotRight = 440, s->plotTop = 30, s->plotBottom = 630;
            });
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.subplot.limitMin[AxisX], -3);
    EXPECT_EQ(r.subplot.limitMax[AxisX], 1);
    const Shown shown = shownAxes(r.subplot);
    const std::vector<double> v = values(lines(r.list).back());
    double left = 0, top = 0;
    for (const auto& seg : locus_reference::segmentsOf(v.data() + 4, v.size() - 4))
      for (const auto& p : seg) {
        left = std::min(left, p.x);
        top = std::max(top, p.y);
        EXPECT_LE(p.y, shown.yhi) << equal;
      }
    // The branch to -infinity reaches the left edge the axes show.
    EXPECT_LT(left, shown.xlo + 0.1 * (shown.xhi - shown.xlo)) << equal;
    EXPECT_GT(top, shown.yhi - 0.1 * (shown.yhi - shown.ylo)) << equal;
  }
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
