// Level lines over a list and subplot of their own: Nuvex source in, the
// list text or the traced points out.
#include "figures/contours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "kernel/base/kernel_status.h"
#include "tests/figures/plot_recorder.h"

namespace contours_test {

const BuiltinRecord commandTable[] = {
    {reinterpret_cast<void*>(&command<contourWorker>), 0, 0, "contour", 1, 4, 0, 0},
    {reinterpret_cast<void*>(&command<contour3Worker>), 0, 0, "contour3", 1, 4, 0, 0},
    {nullptr, 0, 0, "", 0, 0, 0, 0},
};

Recorded record(const std::string& text, int32_t capacity = 1 << 22) {
  return recordWith(commandTable, text, capacity);
}

// The records after the marker, as numbers without their style.
std::vector<std::vector<double>> records(const Recorded& r) {
  std::vector<std::vector<double>> out;
  std::vector<std::string> l = lines(r.list);
  for (size_t k = 1; k < l.size(); k++) out.push_back(values(l[k]));
  return out;
}

double area(const std::vector<double>& v) {
  int m = int(v[4]);
  double sum = 0;
  for (int k = 0; k < m; k++) {
    int next = (k + 1) % m;
    sum += (v[5 + next] - v[5 + k]) * (v[5 + m + k] + v[5 + m + next]) / 2;
  }
  return std::fabs(sum);
}

TEST(Contours, LinesThroughTheGrid) {
  const struct {
    const char* source;
    const char* list;  // without style tokens
  } cases[] = {
      {"contour(ones(3))", "76 -1 -1 1 0\n"},
      {"contour([1 2 3])", "76 -1 -1 1 0\n"},
      {"contour([0 1; 2 3], [], [1.5 1.5])", "76 -1 -1 1 0\n1 -1 -1 13 2 2 1 1.25 1.75\n"},
      // A level equal to a grid value crosses at that grid point.
      {"contour([0 1; 2 3], [], [1 1])", "76 -1 -1 1 0\n1 -1 -1 13 2 2 1 1 1.5\n"},
      {"contour([0 1; 2 3], [0 10 0 20], [1.5 1.5])", "76 -1 -1 1 0\n1 -1 -1 13 2 10 0 5 15\n"},
      {"contour3([0 1; 2 3], [], [1.5 1.5])",
       "76 -1 -1 1 0\n15 -1 -1 15 2 2 1 1.25 1.75 1.5 1.5\n"},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, 0) << c.source << ": " << r.err;
    EXPECT_EQ(withoutStyles(r.list), c.list) << c.source;
  }
  // Colours of the levels in turn: black, blue, red ...
  Recorded r = record("contour([0 1; 0 1], [], [0.2 0.4 0.6])");
  std::vector<std::string> l = lines(r.list);
  ASSERT_EQ(l.size(), 4u) << r.list;
  std::string colours;
  for (size_t k = 1; k < l.size(); k++) colours += l[k].substr(l[k].find("color=") + 6, 10) + " ";
  std::vector<std::string> sorted = {"0xFF000000 ", "0xFFFF0000 ", "0xFF0000FF "};
  for (const std::string& c : sorted) EXPECT_NE(colours.find(c), std::string::npos) << colours;
}

TEST(Contours, LevelsAndLimits) {
  // Five levels at 1/6 .. 5/6 of the range, each a vertical line whose z is
  // its level.
  Recorded r = record("contour3([0 1; 0 1], [], 5)");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> levels;
  for (const auto& v : records(r)) {
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(v[5], 1 + v[9]);
    levels.push_back(v[9]);
  }
  std::sort(levels.begin(), levels.end());
  ASSERT_EQ(levels.size(), 5u);
  for (int k = 0; k < 5; k++) EXPECT_NEAR(levels[size_t(k)], (k + 1) / 6.0, 1e-15);
  EXPECT_TRUE(r.subplot.is3d);
  EXPECT_EQ(r.subplot.limitMin[AxisZ], 0);
  EXPECT_EQ(r.subplot.limitMax[AxisZ], 1);
  // Without levels, seven; more than 100 asked, 100.
  EXPECT_EQ(records(record("contour([0 1; 0 1])")).size(), 7u);
  EXPECT_EQ(records(record("contour([0 1; 0 1], [], 1000)")).size(), 100u);
  r = record("contour([0 1; 0 1], [2 4 6 8])");
  EXPECT_EQ(r.subplot.limitMin[AxisX], 2);
  EXPECT_EQ(r.subplot.limitMax[AxisY], 8);
  EXPECT_FALSE(r.subplot.is3d);
}

TEST(Contours, ClosedLinesAndAreaOrder) {
  // A cone: each level a closed line around the centre, smaller for higher
  // levels; the records come out largest first.
  Recorded r = record(
      "[x, y] = meshgrid(-5:5, -5:5); z = 10 - sqrt(x.^2 + y.^2); "
      "contour(z, [], [6.5 7.5 8.5 9.5]); contour(z, [], [8.2 6.2])");
  ASSERT_EQ(r.status, 0) << r.err;
  auto v = records(r);
  ASSERT_EQ(v.size(), 6u) << r.list;
  for (size_t k = 0; k < v.size(); k++) {
    int m = int(v[k][4]);
    // Closed: the last point is the first.
    EXPECT_EQ(v[k][5], v[k][4 + m]);
    EXPECT_EQ(v[k][5 + m], v[k][4 + 2 * m]);
  }
  for (size_t k = 1; k < 4; k++) EXPECT_GE(area(v[k - 1]), area(v[k]));
  EXPECT_GE(area(v[4]), area(v[5]));
  EXPECT_GT(area(v[5]), area(v[3]));  // each call is ordered on its own
}

TEST(Contours, FilledLevels) {
  // Filled levels close along the boundary; a level below every value adds
  // the background rectangle in its style, painted first.
  Recorded r = record("contour([5 6; 7 8], [], [1 6.5], 'f')");
  ASSERT_EQ(r.status, 0) << r.err;
  auto v = records(r);
  ASSERT_EQ(v.size(), 2u) << r.list;
  EXPECT_EQ(v[0], (std::vector<double>{1, -1, -1, 17, 4, 1, 1, 2, 2, 1, 2, 2, 1}));
  std::vector<std::string> l = lines(r.list);
  EXPECT_NE(l[1].find("color=0xFF000000"), std::string::npos) << l[1];
  EXPECT_NE(l[2].find("color=0xFFFF0000"), std::string::npos) << l[2];
  // The region above 6.5: across the grid from the right column to the
  // left one, up to the top-left corner, along the top row to the top-right
  // corner and down to the start.
  EXPECT_EQ(std::vector<double>(v[1].begin() + 4, v[1].end()),
            (std::vector<double>{5, 2, 1, 1, 2, 2, 1.25, 1.75, 2, 2, 1.25}));
  // Without a level below the data there is no rectangle.
  EXPECT_EQ(records(record("contour([5 6; 7 8], [], [6.5 6.5], 'f')")).size(), 1u);
}

TEST(Contours, Errors) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"contour({1})", 46},
      {"contour([1 2; 3 4], [1 2 3])", 21},
      {"contour([1 2; 3 4], [], 3, 5)", 45},
  };
  for (const auto& c : cases) {
    Recorded r = record(c.source);
    EXPECT_EQ(r.status, c.status) << c.source << ": " << r.err;
    EXPECT_EQ(r.list, "") << c.source;
  }
  // A line that does not fit asks for more memory.
  Recorded r = record("contour([0 1; 2 3], [], [1.5 1.5])", 5 + 16);
  EXPECT_EQ(r.status, KernelErrorPlotOverflow);
  EXPECT_EQ(withoutStyles(r.list), "");
  EXPECT_EQ(record("contour([0 1; 2 3], [], [1.5 1.5])", 5 + 17 + 4).status, 0);
  EXPECT_EQ(record("contour3([0 1; 2 3], [], [1.5 1.5])", 5 + 19).status, KernelErrorPlotOverflow);
}

}  // namespace contours_test
