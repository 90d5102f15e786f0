// End-to-end: plot commands typed at instance 0's prompt, and the display
// list that `nvx --list` prints after the run.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/instances.h"
#include "records/subplot_record.h"
#include "tests/tools/nvx/e2e_harness.h"

namespace e2e_plot_list_test {

using e2e::lines;
using e2e::listing;
using e2e::tokens;

// The default style block of a plot without style argument.
#define STYLE                                                                                \
  "{lw=0,ls=_,flags=0x01,color=0xFF000000,fill=0xFF000000,ms=0,marker=none,edge=0xFF000000," \
  "face=0xFFFFFFFF}"
#define MARKER "76 -1 -1 1 0\n"

// The points of a point-list record's line: header, style, n, x..., y....
void recordPoints(const std::string& line, std::vector<double>* x, std::vector<double>* y) {
  std::vector<std::string> t = tokens(line);
  ASSERT_GE(t.size(), size_t(6));
  size_t n = size_t(std::atoi(t[5].c_str()));
  ASSERT_EQ(t.size(), 6 + 2 * n);
  for (size_t i = 0; i < n; i++) {
    x->push_back(std::strtod(t[6 + i].c_str(), nullptr));
    y->push_back(std::strtod(t[6 + n + i].c_str(), nullptr));
  }
}

class PlotListing : public testing::TestWithParam<e2e::Case> {};

TEST_P(PlotListing, PrintsExactly) {
  e2e::Outcome o = listing(GetParam().source);
  // A column draws one single-point line per row, which plot says once.
  const bool column = std::string(GetParam().source) == "plot([1;2;3])";
  EXPECT_EQ(o.err, column ? "Warning: plot: each row is a line, and every row of these columns has "
                            "one point: draw them as one line with plot(y')\n"
                          : "");
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlotListing,
    testing::Values(
        e2e::Case{"plot([4 5 6])", MARKER "1 -1 1 15 " STYLE " 3 1 2 3 4 5 6\n"},
        // A column: one single-point record per row, indices 1 to 3.
        e2e::Case{"plot([1;2;3])", MARKER "1 -1 1 11 " STYLE " 1 1 1\n1 -1 2 11 " STYLE
                                          " 1 1 2\n1 -1 3 11 " STYLE " 1 1 3\n"},
        e2e::Case{"plot([1 2], [3 4], 'r', 5)",
                  MARKER "1 5 1 13 {lw=0,ls=_,flags=0x00,color=0xFF0000FF,fill=0xFF000000,ms=0,"
                         "marker=none,edge=0xFF000000,face=0xFFFFFFFF} 2 1 2 3 4\n"},
        // The named id gives the same cell as the positional one.
        e2e::Case{"plot([1 2], id=5)", MARKER "1 5 1 13 " STYLE " 2 1 2 1 2\n"},
        // Complex data: the real parts.
        e2e::Case{"plot([1+2i 3])", MARKER "1 -1 1 13 " STYLE " 2 1 2 1 3\n"},
        // Stacked areas, the last column first: the first closed along the
        // base, the second along the first one's sums.
        e2e::Case{"area([1 2; 3 4])",
                  MARKER "4 -1 2 17 {lw=0,ls=none,flags=0x04,color=0xFF000000,fill=0xFF0000FF,"
                         "ms=0,marker=none,edge=0xFF000000,face=0xFFFFFFFF} 4 1 2 2 1 3 7 3 1\n"
                         "4 -1 1 17 {lw=0,ls=none,flags=0x04,color=0xFF000000,fill=0xFFFF0000,"
                         "ms=0,marker=none,edge=0xFF000000,face=0xFFFFFFFF} 4 1 2 2 1 1 3 0 0\n"},
        // Values of both signs stack each on its own side of 0: column 2
        // reaches from 0 up to 2 where column 1 is below 0, and from 0 down
        // to -4 where column 1 is above it (plain sums, 1 and -1, would lie
        // under column 1's band and hide it).
        e2e::Case{"area([-1 2; 3 -4])",
                  MARKER "4 -1 2 17 {lw=0,ls=none,flags=0x04,color=0xFF000000,fill=0xFF0000FF,"
                         "ms=0,marker=none,edge=0xFF000000,face=0xFFFFFFFF} 4 1 2 2 1 2 -4 0 0\n"
                         "4 -1 1 17 {lw=0,ls=none,flags=0x04,color=0xFF000000,fill=0xFFFF0000,"
                         "ms=0,marker=none,edge=0xFF000000,face=0xFFFFFFFF} 4 1 2 2 1 -1 3 0 0\n"},
        e2e::Case{"polar([0 0], [1 2])", MARKER "1 -1 1 13 " STYLE " 2 1 2 0 0\n"},
        // Statements of one run append to the same section; empty data
        // records nothing and succeeds.
        e2e::Case{"plot(1); plot([]); x = 2; plot(x)",
                  MARKER "1 -1 1 11 " STYLE " 1 1 1\n1 -1 1 11 " STYLE " 1 1 2\n"},
        // Without a plot command the instance has no list.
        e2e::Case{"x = 1;", ""}));

TEST(PlotListing, WrongArgumentsFailAndRecordNothing) {
  e2e::Outcome o = listing("plot(1, 2, 3, 4, 5)");
  EXPECT_EQ(o.exit, 1);
  EXPECT_NE(o.err.find("Wrong type"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

// polar asks for equal scales in the subplot it records into.
TEST(PlotListing, PolarSetsEqualScales) {
  e2e::Captured c;
  ScriptRunner runner;
  ASSERT_EQ(openScriptRunner(&runner, e2e::optionsFor(&c)), 0);
  std::string text = "polar([0 0], [1 2])";
  ASSERT_EQ(runScriptText(&runner, text.data(), int32_t(text.size())), 0) << c.err;
  InstanceRecord* r = findInstanceRecord(runner.handle.kernel, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->subplots[0].scaleFlags & ScaleEqual, ScaleEqual);
  closeScriptRunner(&runner);
}

TEST(PlotListing, FunctionPlots) {
  e2e::Outcome o = listing("fplot(@(x) 3)");
  ASSERT_EQ(o.exit, 0) << o.err;
  std::vector<std::string> l = lines(o.out);
  ASSERT_EQ(l.size(), size_t(2));
  std::vector<double> x, y;
  recordPoints(l[1], &x, &y);
  ASSERT_GE(x.size(), size_t(2));
  EXPECT_EQ(x.front(), -5.0);
  EXPECT_EQ(x.back(), 5.0);
  for (size_t i = 0; i < x.size(); i++) {
    EXPECT_EQ(y[i], 3.0) << i;
    if (i > 0) {
      EXPECT_LE(x[i] - x[i - 1], 0.1 + 1e-12) << i;
    }
  }

  o = listing("fplot(@(x) x.^2, [0 1])");
  ASSERT_EQ(o.exit, 0) << o.err;
  l = lines(o.out);
  ASSERT_EQ(l.size(), size_t(2));
  x.clear(), y.clear();
  recordPoints(l[1], &x, &y);
  ASSERT_GE(x.size(), size_t(2));
  EXPECT_EQ(x.front(), 0.0);
  EXPECT_EQ(x.back(), 1.0);
  for (size_t i = 0; i < x.size(); i++) EXPECT_DOUBLE_EQ(y[i], x[i] * x[i]) << i;
}

// fplot of narrow peaks and fast oscillations, on a fresh plot (no y scale
// yet) and on one scaled first: every drawn point is the function's value,
// and the function between neighbouring points (at five places on each
// chord) stays within a hundredth of the curve's height of the chord.
TEST(PlotListing, FunctionPlotsFollowPeaksAndOscillations) {
  struct Curve {
    const char* source;
    std::function<double(double)> f;
    double lo, hi;
    const char* yRange;  // of the scaled plot
  };
  const Curve curves[] = {
      {"@(x) exp(-10000 * x.^2)", [](double x) { return std::exp(-10000 * x * x); }, -0.99, 1,
       "0 1"},
      {"@(x) exp(-3e4 * (x - 0.3).^2)",
       [](double x) { return std::exp(-3e4 * (x - 0.3) * (x - 0.3)); }, 0, 1, "0 1"},
      {"@(x) sin(1 ./ x)", [](double x) { return std::sin(1 / x); }, 0.01, 1, "-1 1"},
      {"@(x) sin(300 * x)", [](double x) { return std::sin(300 * x); }, 0, 1, "-1 1"},
      {"@(x) 1e-6 * sin(30 * x) + 5", [](double x) { return 1e-6 * std::sin(30 * x) + 5; }, -1, 1,
       "4.999999 5.000001"},
      {"@(x) 1 ./ (1 + 1e4 * x.^2)", [](double x) { return 1 / (1 + 1e4 * x * x); }, -2, 3, "0 1"},
  };
  for (const Curve& c : curves) {
    for (bool scaled : {false, true}) {
      char range[64], axes[128];
      std::snprintf(range, sizeof range, "[%.17g %.17g]", c.lo, c.hi);
      std::snprintf(axes, sizeof axes, "scale([%.17g %.17g %s]); ", c.lo, c.hi, c.yRange);
      std::string source =
          std::string(scaled ? axes : "") + "fplot(" + c.source + ", " + range + ")";
      e2e::Outcome o = listing(source.c_str());
      ASSERT_EQ(o.exit, 0) << source << o.err;
      std::vector<std::string> l = lines(o.out);
      ASSERT_EQ(l.size(), size_t(2)) << source;
      std::vector<double> x, y;
      recordPoints(l[1], &x, &y);
      ASSERT_GE(x.size(), size_t(2));
      EXPECT_EQ(x.front(), c.lo) << source;
      EXPECT_EQ(x.back(), c.hi) << source;
      double top = -INFINITY, bottom = INFINITY;
      for (size_t i = 0; i < x.size(); i++) {
        EXPECT_NEAR(y[i], c.f(x[i]), 1e-12 * (1 + std::fabs(y[i]))) << source << " at " << x[i];
        top = std::fmax(top, y[i]);
        bottom = std::fmin(bottom, y[i]);
      }
      double tolerance = 0.01 * (top - bottom);
      double worst = 0, where = 0;
      for (size_t i = 0; i + 1 < x.size(); i++)
        for (double t : {0.1, 0.3, 0.5, 0.7, 0.9}) {
          double at = x[i] + t * (x[i + 1] - x[i]);
          double off = std::fabs(c.f(at) - (y[i] + t * (y[i + 1] - y[i])));
          if (off > worst) worst = off, where = at;
        }
      EXPECT_LE(worst, tolerance) << source << ": the chord misses the curve at " << where;
    }
  }
}

// The reproducers: the peak of exp(-10000 x^2) reaches 0.999 and every one
// of the 16 maxima of sin(1/x) on [0.01, 1] is drawn, on a fresh plot too.
TEST(PlotListing, FunctionPlotsReachPeaksFromTheFirstCall) {
  for (const char* before : {"", "scale([-0.99 1 0 1]); "}) {
    e2e::Outcome o =
        listing((std::string(before) + "fplot(@(x) exp(-10000 * x.^2), [-0.99 1])").c_str());
    std::vector<double> x, y;
    recordPoints(lines(o.out).at(1), &x, &y);
    EXPECT_GE(*std::max_element(y.begin(), y.end()), 0.999) << before;
  }
  e2e::Outcome o = listing("fplot(@(x) sin(1 ./ x), [0.01 1])");
  std::vector<double> x, y;
  recordPoints(lines(o.out).at(1), &x, &y);
  const double pi = 3.141592653589793;
  for (int k = 0; k < 16; k++) {
    // The lobe of maximum k: 1/x from 2 pi k to 2 pi k + pi.
    double from = 1 / (2 * pi * k + pi), to = k == 0 ? 2.0 : 1 / (2 * pi * k);
    double best = -1;
    for (size_t i = 0; i < x.size(); i++)
      if (x[i] >= from && x[i] <= to) best = std::fmax(best, y[i]);
    EXPECT_GE(best, 0.99) << "maximum " << k << " near " << 1 / (2 * pi * k + pi / 2);
  }
}

// A stacked area with a value that is not finite in any column and row:
// the band of that column and every band stacked on it have a gap at that
// row; each band is the region between its lower and upper running sums,
// one polygon per run of rows (upper edge forward, lower edge back, the
// first band closed along the base), polygons apart by a NaN point.
TEST(PlotListing, StackedAreasLeaveGapsAboveValuesThatAreNotFinite) {
  const int rows = 5, columns = 3;
  auto value = [](int r, int j) { return double(1 + r + 2 * j); };
  for (const char* bad : {"NaN", "Inf", "-Inf"}) {
    for (int gr = 0; gr < rows; gr++) {
      for (int gj = 0; gj < columns; gj++) {
        std::string source = "y = [";
        for (int r = 0; r < rows; r++)
          for (int j = 0; j < columns; j++)
            source += std::to_string(int(value(r, j))) + (j + 1 < columns ? " " : "; ");
        source += "]; y(" + std::to_string(gr + 1) + ", " + std::to_string(gj + 1) + ") = " + bad +
                  "; area((0:4)', y, 0.5)";
        e2e::Outcome o = listing(source.c_str());
        ASSERT_EQ(o.exit, 0) << source << o.err;
        std::vector<std::string> l = lines(o.out);
        ASSERT_EQ(l.size(), size_t(1 + columns)) << source;
        for (int j = 0; j < columns; j++) {
          // Records from the last column down.
          std::vector<double> x, y;
          recordPoints(l[size_t(columns - j)], &x, &y);
          auto sum = [&](int r, int upTo) {
            double s = 0;
            for (int q = 0; q <= upTo; q++) s += value(r, q);
            return s;
          };
          std::vector<double> ex, ey;
          for (int r = 0; r < rows;) {
            if (r == gr && j >= gj) {
              r++;
              continue;
            }
            int a = r;
            while (r < rows && !(r == gr && j >= gj)) r++;
            if (!ex.empty()) ex.push_back(NAN), ey.push_back(NAN);
            for (int q = a; q < r; q++) ex.push_back(q), ey.push_back(sum(q, j));
            if (j == 0) {
              ex.push_back(r - 1), ey.push_back(0.5);
              ex.push_back(a), ey.push_back(0.5);
            } else {
              for (int q = r - 1; q >= a; q--) ex.push_back(q), ey.push_back(sum(q, j - 1));
            }
          }
          ASSERT_EQ(x.size(), ex.size()) << source << " band " << j;
          for (size_t i = 0; i < x.size(); i++) {
            if (std::isnan(ex[i])) {
              EXPECT_TRUE(std::isnan(x[i]) && std::isnan(y[i])) << source << " band " << j;
              continue;
            }
            EXPECT_EQ(x[i], ex[i]) << source << " band " << j << " point " << i;
            EXPECT_EQ(y[i], ey[i]) << source << " band " << j << " point " << i;
          }
        }
      }
    }
  }
}

// A plot that does not fit grows the kernel and runs again: one record,
// whatever the block the run starts from, also inside try.
TEST(PlotListing, GrowthRecordsOnce) {
  struct Run {
    int64_t area;
    const char* source;
  };
  const Run runs[] = {{EngineMinimumAreaBytes, "plot(1:300000)"},
                      {EngineMinimumAreaBytes, "try\n plot(1:300000)\ncatch\n disp('caught')\nend"},
                      {int64_t(1) << 24, "plot(1:300000)"}};
  for (const Run& run : runs) {
    e2e::Outcome o = listing(run.source, run.area);
    ASSERT_EQ(o.exit, 0) << o.err;
    EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
    std::vector<std::string> l = lines(o.out);
    ASSERT_EQ(l.size(), size_t(2)) << run.area << " " << run.source;
    EXPECT_EQ(l[0], "76 -1 -1 1 0");
    std::vector<std::string> t = tokens(l[1]);
    ASSERT_EQ(t.size(), size_t(4 + 1 + 1 + 600000));
    EXPECT_EQ(t[0] + " " + t[1] + " " + t[2] + " " + t[3], "1 -1 1 600009");
    EXPECT_EQ(t[6], "1");
    EXPECT_EQ(std::strtod(t.back().c_str(), nullptr), 300000.0);
  }
}

// Memory given back between statements moves the kernel's regions down:
// the figure recorded before and the variables stay.
TEST(PlotListing, ListSurvivesGivingMemoryBack) {
  e2e::Outcome o = listing("plot(1); x = zeros(2000); clear x\ny = 2;\nplot(y)");
  ASSERT_EQ(o.exit, 0) << o.err;
  EXPECT_NE(o.err.find("OV memory expanded to "), std::string::npos);
  EXPECT_EQ(e2e::withoutGrowthMessages(o.err), "");
  EXPECT_EQ(o.out, MARKER "1 -1 1 11 " STYLE " 1 1 1\n1 -1 1 11 " STYLE " 1 1 2\n");
}

}  // namespace e2e_plot_list_test
