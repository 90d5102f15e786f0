#include "render/axis_ticks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace axis_ticks_test {

struct Steps {
  double firstTick, tickStep, firstMajor, majorStep, firstLabel, labelStep;
  bool ok;
};

Steps choose(double lo, double hi, double limit, double minTick, double minLabel) {
  Steps s;
  s.ok = chooseTickSteps(lo, hi, limit, minTick, minLabel, &s.firstTick, &s.tickStep, &s.firstMajor,
                         &s.majorStep, &s.firstLabel, &s.labelStep);
  return s;
}

TEST(TickSteps, LinearCascade) {
  struct Case {
    double lo, hi, limit, minTick, minLabel;
    Steps want;
  } cases[] = {
      // Labels on every tick.
      {0, 10, 10, 0.5, 1, {0, 1, 0, 10, 0, 1, true}},
      // Just below a decade the decade is 1.
      {0, 9.99, 9.99, 0.5, 1, {0, 1, 0, 1, 0, 1, true}},
      // Reversed ends give the same choice.
      {10, 0, 10, 0.5, 1, {0, 1, 0, 10, 0, 1, true}},
      // Ticks too close for labels: every second unit.
      {0, 10, 10, 0.25, 1.5, {0, 0.5, 0, 10, 0, 2, true}},
      // No candidate reaches the label distance: one label, step 10 P; it
      // moves up one step when a second would still fit.
      {0, 10, 10, 0.5, 1000, {0, 1, 0, 10, 0, 1000, true}},
      {0, 10, 1000, 0.5, 1000, {0, 1, 0, 10, 100, 1000, true}},
      // A major step too fine for the tick distance becomes ten times larger.
      {0, 10, 10, 20, 1, {0, 50, 0, 100, 0, 5, true}},
      // Labels on the major ticks.
      {-7, -2, -2, 0.3, 1, {-7, 0.5, -7, 1, -7, 1, true}},
      // A label limit that leaves room for one label only.
      {0, 10, 1, 0.5, 1, {0, 1, 0, 10, 0, 5, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.lo << " " << c.hi << " " << c.limit << " " << c.minTick << " " << c.minLabel);
    Steps s = choose(c.lo, c.hi, c.limit, c.minTick, c.minLabel);
    EXPECT_EQ(s.ok, c.want.ok);
    EXPECT_DOUBLE_EQ(s.firstTick, c.want.firstTick);
    EXPECT_DOUBLE_EQ(s.tickStep, c.want.tickStep);
    EXPECT_DOUBLE_EQ(s.firstMajor, c.want.firstMajor);
    EXPECT_DOUBLE_EQ(s.majorStep, c.want.majorStep);
    EXPECT_DOUBLE_EQ(s.firstLabel, c.want.firstLabel);
    EXPECT_DOUBLE_EQ(s.labelStep, c.want.labelStep);
  }
}

TEST(TickSteps, DegenerateRanges) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  Steps s = choose(nan, 1, 1, 0.1, 0.1);
  EXPECT_FALSE(s.ok);
  for (double v : {s.firstTick, s.tickStep, s.firstMajor, s.majorStep, s.firstLabel, s.labelStep})
    EXPECT_EQ(v, 1.0);

  // A range of a few units in the last place of its values.
  s = choose(3, 3 + 1e-15, 4, 0.1, 0.1);
  EXPECT_FALSE(s.ok);
  EXPECT_DOUBLE_EQ(s.firstTick, 3 + 0.5e-15);
  EXPECT_EQ(s.firstMajor, s.firstTick);
  EXPECT_EQ(s.firstLabel, s.firstTick);
  EXPECT_EQ(s.tickStep, 1.0);
  EXPECT_EQ(s.majorStep, 1.0);
  EXPECT_EQ(s.labelStep, 1.0);

  double inf = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(choose(0, inf, inf, 1, 1).ok);

  // Without the label outputs nothing is written there.
  double t, ts, m, ms;
  EXPECT_TRUE(chooseTickSteps(0, 10, 10, 0.5, 1, &t, &ts, &m, &ms, nullptr, nullptr));
  EXPECT_EQ(ts, 1.0);
}

// Any finite range gets ticks and labels, up to the whole of the doubles,
// wherever it lies (the range is measured against the values).
TEST(TickSteps, RangesOfAnyWidthAndPlace) {
  const double ranges[][2] = {{-1e19, 1e19},   {-1.7e308, 1.7e308},  {0, 1e300},
                              {1, 1 + 1e-11},  {1e300, 1.00001e300}, {1e-300, 3e-300},
                              {-1e-8, 1e-300}, {1000, 1000 + 1e-8}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(testing::Message() << r[0] << " " << r[1]);
    double w = r[1] / 2 - r[0] / 2;  // half the width: the whole may overflow
    Steps s = choose(r[0], r[1], r[1], w / 50, w / 5);
    EXPECT_TRUE(s.ok);
    EXPECT_GT(s.tickStep, 0);
    EXPECT_TRUE(std::isfinite(s.tickStep) && std::isfinite(s.labelStep));
    EXPECT_GE(s.firstLabel, r[0]);
    EXPECT_LT(s.firstLabel + s.labelStep, r[1]);  // at least two labels
    EXPECT_GE(s.labelStep, w / 5 * 0.999);
  }
}

std::vector<double> walk(const TickSequence* sequence, double decade, double bound) {
  std::vector<double> values;
  LogTickWalk w;
  startLogTickWalk(&w, sequence, decade);
  double v;
  while (nextLogTick(&w, bound, &v)) values.push_back(v);
  return values;
}

struct LogChoice {
  double decade;
  const TickSequence *ticks, *majors, *labels;
  bool ok;
};
LogChoice chooseLog(double lo, double hi, double tickRatio, double labelRatio) {
  LogChoice c;
  c.ok = chooseLogTickSequences(lo, hi, tickRatio, labelRatio, &c.decade, &c.ticks, &c.majors,
                                &c.labels);
  return c;
}

TEST(LogTickSequences, SequencesFollowTheRatios) {
  // 1.2 passes sequence 8 (smallest ratio 1.25) and fails 7/6 in sequence 9.
  LogChoice c = chooseLog(1, 100, 1.2, 1.5);
  EXPECT_TRUE(c.ok);
  EXPECT_EQ(walk(c.ticks, 1, 10), (std::vector<double>{1, 2, 4, 6, 8}));
  EXPECT_EQ(walk(c.majors, 1, 100), (std::vector<double>{1, 10}));
  EXPECT_EQ(walk(c.labels, 1, 10), (std::vector<double>{1, 2, 5}));

  c = chooseLog(1, 100, 1.01, 1.5);
  EXPECT_EQ(c.ticks->count, 27);
  EXPECT_DOUBLE_EQ(c.ticks->multipliers[15], 4.0);
  EXPECT_EQ(c.ticks->multipliers[16], 4.5);
  EXPECT_EQ(walk(c.majors, 1, 10), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // A few pixels per decade: one tick every six decades for both.
  c = chooseLog(1, 1e20, 1e5, 1e6);
  EXPECT_EQ(c.ticks, c.majors);
  EXPECT_EQ(walk(c.ticks, 1, 1e20), (std::vector<double>{1, 1e6, 1e12, 1e18}));
  EXPECT_EQ(walk(c.labels, 1, 1e13), (std::vector<double>{1, 1e6, 1e12}));
  // Fewer still: thinned beyond six decades, labels on the multiples of
  // their step and a tick under each.
  c = chooseLog(1e-7, 1e20, 1e7, 1e7);
  EXPECT_EQ(walk(c.labels, c.decade, 1e21), (std::vector<double>{1e-10, 1, 1e10, 1e20}));
  EXPECT_EQ(walk(c.ticks, c.decade, 1e21), walk(c.labels, c.decade, 1e21));
  c = chooseLog(1e-300, 1e300, 1e30, 1e60);
  EXPECT_EQ(walk(c.labels, c.decade, 1e301).size(), 7u);  // every 100 decades
  std::vector<double> ticks = walk(c.ticks, c.decade, 1e301);
  EXPECT_EQ(ticks.size(), 13u);  // every 50 decades
  for (double v : walk(c.labels, c.decade, 1e301))
    EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [v](double t) {
      return std::fabs(t / v - 1) < 1e-12;
    })) << v;

  // Label sequence 9 leaves out 7; 12 has its own thirds.
  c = chooseLog(1, 10, 2, 7.0 / 6 - 1e-9);
  EXPECT_EQ(walk(c.labels, 1, 10), (std::vector<double>{1, 2, 3, 4, 5, 6, 8}));
  c = chooseLog(1, 10, 2, 1.06);
  EXPECT_EQ(c.labels->count, 21);
  EXPECT_EQ(c.labels->multipliers[19], 8);

  c = chooseLog(5000, 250, 2, 2);
  EXPECT_DOUBLE_EQ(c.decade, 100);
}

TEST(LogTickSequences, DegenerateRanges) {
  double nan = std::numeric_limits<double>::quiet_NaN();
  for (LogChoice c :
       {chooseLog(nan, 10, 1.2, 1.2), chooseLog(0, 10, 1.2, 1.2), chooseLog(-5, 10, 1.2, 1.2)}) {
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.decade, 1.0);
    EXPECT_EQ(walk(c.ticks, 1, 100), (std::vector<double>{1, 10}));
    EXPECT_EQ(c.ticks, c.majors);
    EXPECT_EQ(c.ticks, c.labels);
  }
  // The decade below a range at the top of the doubles is finite.
  LogChoice top = chooseLog(1.6e308, 1.7e308, 1.2, 1.2);
  EXPECT_DOUBLE_EQ(top.decade, 1e308);
  LogChoice c = chooseLog(7, 7 + 1e-9, 1.2, 1.2);
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.decade, 7);
  // Near-empty is relative: four decades of values below 1e-8 are a range.
  LogChoice small = chooseLog(1e-13, 1e-9, 1.2, 5);
  EXPECT_TRUE(small.ok);
  EXPECT_DOUBLE_EQ(small.decade, 1e-13);
  EXPECT_EQ(chooseLog(1e-300, 1e-300 * (1 + 1e-9), 1.2, 1.2).ok, false);
  // A walk from a decade that is not positive ends at once.
  EXPECT_TRUE(walk(c.ticks, 0, 10).empty());
  EXPECT_TRUE(walk(c.ticks, -1, 10).empty());
}

}  // namespace axis_ticks_test
