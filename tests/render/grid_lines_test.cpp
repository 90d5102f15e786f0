// Grids of framed subplots and the control-design grids, as recorded drawing
// calls.
#include "render/grid_lines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "render/control_grids.h"
#include "render/display_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace grid_lines_test {

PlotStyle gridStyle() {
  PlotStyle style;
  initDefaultRenderStyle(&style, 'g');
  return style;
}

// A subplot whose visible ranges are [xlo, xhi] x [ylo, yhi] on the plot
// rectangle 50..450 x 20..320, limits the same.
SubplotRecord viewOf(double xlo, double xhi, double ylo, double yhi) {
  SubplotRecord s = framedSubplot();
  s.xScale = 400 / (xhi - xlo);
  s.xOffset = 50 - s.xScale * xlo;
  s.yScale = -300 / (yhi - ylo);
  s.yOffset = 320 - s.yScale * ylo;
  s.limitMin[AxisX] = xlo;
  s.limitMax[AxisX] = xhi;
  s.limitMin[AxisY] = ylo;
  s.limitMax[AxisY] = yhi;
  return s;
}

// The grid a framed subplot draws under its contents: the calls between the
// background fill and the control measurement.
std::string renderedGrid(SubplotRecord* s) {
  RecordingInterface r;
  std::vector<double> list = ListBuilder().marker(0).cells;
  double scratch[16];
  int32_t position = 0;
  renderDisplayListSection(list.data(), int32_t(list.size()), scratch, 16, s, &position, nullptr,
                           nullptr, false, &r.interface, r.context());
  size_t from = r.log.find('\n', r.log.find("fillRect")) + 1;
  return r.log.substr(from, r.log.find("measureText") - from);
}

TEST(GridLines, LinesAtTheTicksFromEdgeToEdge) {
  SubplotRecord s = framedSubplot();
  s.optionFlags |= OptionGridX | OptionGridY;
  PlotStyle style = gridStyle();
  std::string expected;
  for (int k = 0; k < 20; k++)
    expected += polylineCall({50 + 20.0 * k, 50 + 20.0 * k}, {320, 20}, style);
  for (int k = 0; k < 20; k++)
    expected += polylineCall({50, 450}, {320 - 15.0 * k, 320 - 15.0 * k}, style);
  EXPECT_EQ(renderedGrid(&s), expected);
  // Without the grid bits, or without drawPolyline, nothing.
  s.optionFlags &= ~(OptionGridX | OptionGridY);
  EXPECT_EQ(renderedGrid(&s), "");
}

TEST(GridLines, LogarithmicXGridFollowsTheTickSequence) {
  SubplotRecord s = framedSubplot();
  s.optionFlags |= OptionGridX;
  s.scaleFlags = ScaleLogX;
  s.limitMin[AxisX] = 1;
  s.limitMax[AxisX] = 1000;
  s.xScale = 400 / std::log(1000.0);
  s.xOffset = 50;
  s.minTickSpacing = std::log(1.5) * s.xScale;  // a minimum tick ratio of 1.5
  std::vector<double> at;
  for (const RecordedCall& c : recordedCalls(renderedGrid(&s))) {
    ASSERT_EQ(c.op, "drawPolyline");
    EXPECT_EQ(c.y, (std::vector<double>{320, 20}));
    at.push_back(std::exp((c.x[0] - 50) / s.xScale));
  }
  std::vector<double> expected = {1, 2, 5, 10, 20, 50, 100, 200, 500};
  ASSERT_EQ(at.size(), expected.size());
  for (size_t i = 0; i < at.size(); i++) EXPECT_NEAR(at[i], expected[i], 1e-9 * expected[i]);
}

TEST(GridLines, PolarRaysRingsAndAxes) {
  SubplotRecord s = viewOf(-1, 1, -1, 1);
  s.polar = 1;
  s.optionFlags |= OptionGridX | OptionGridY;
  std::vector<RecordedCall> c = recordedCalls(renderedGrid(&s));
  // Twelve rays through the origin, rings below sqrt(2), then the axes.
  int rays = 0, rings = 0;
  double largest = 0;
  for (size_t i = 0; i < c.size(); i++) {
    if (c[i].op == "drawEllipse") {
      rings++;
      EXPECT_EQ(c[i].args[0], 250);
      EXPECT_EQ(c[i].args[1], 170);
      largest = std::fmax(largest, c[i].args[2] / 200);
    } else if (i < 12) {
      rays++;
    }
  }
  EXPECT_EQ(rays, 12);
  EXPECT_GT(rings, 2);
  EXPECT_LT(largest, std::sqrt(2.0));
  EXPECT_GT(largest, std::sqrt(2.0) - 0.5);
  EXPECT_EQ(c.size(), size_t(12 + rings + 2));
  PlotStyle style = gridStyle();
  EXPECT_EQ(
      renderedGrid(&s).substr(renderedGrid(&s).size() -
                              2 * polylineCall({50, 450}, {170, 170}, style).size()),
      polylineCall({50, 450}, {170, 170}, style) + polylineCall({250, 250}, {320, 20}, style));

  // Without the ring grid the polar axes draw one ring at the largest label
  // step not above 1.
  s.optionFlags &= ~OptionGridY;
  std::vector<RecordedCall> axes = recordedCalls(renderedGrid(&s));
  ASSERT_EQ(axes.back().op, "drawEllipse");
  EXPECT_EQ(axes.back().args, (std::vector<double>{250, 170, 200, 150}));
}

TEST(GridLines, EquationLinesAndDataCircles) {
  SubplotRecord s = framedSubplot();
  RecordingInterface r;
  PlotStyle style = gridStyle();
  drawEquationLine(&s, 0, 2, 100, &style, &r.interface, r.context());  // y = 50
  drawEquationLine(&s, 1, 0, 5, &style, &r.interface, r.context());    // x = 5
  drawDataCircle(&s, 5, 50, 2, &style, &r.interface, r.context());     // scales differ
  s.scaleFlags = ScaleDbY;
  drawEquationLine(&s, 0, 2, 100, &style, &r.interface, r.context());
  EXPECT_EQ(r.log, polylineCall({50, 450}, {170, 170}, style) +
                       polylineCall({250, 250}, {320, 20}, style) + "drawEllipse 250 170 80 6 " +
                       describeStyle(style) + "\n");
}

// Each polyline of the log followed by its mirror about the pixel row y0.
void expectMirrorPairs(const std::vector<RecordedCall>& c, size_t from, size_t to, double y0) {
  for (size_t i = from; i + 1 < to; i += 2) {
    ASSERT_EQ(c[i].x, c[i + 1].x) << i;
    for (size_t k = 0; k < c[i].y.size(); k++)
      EXPECT_NEAR(c[i].y[k] + c[i + 1].y[k], 2 * y0, 1e-9) << i;
  }
}

TEST(ControlGrids, ZPlaneGrid) {
  SubplotRecord s = viewOf(-1, 1, -1, 1);  // x pixel 250 + 200 x, y pixel 170 - 150 y
  PlotStyle style = gridStyle();
  RecordingInterface r;
  drawZgrid(&s, 10, 10, &style, true, &r.interface, r.context());
  std::vector<RecordedCall> c = recordedCalls(r.log);
  ASSERT_GT(c.size(), 21u);
  EXPECT_EQ(c[0].op, "drawEllipse");
  EXPECT_EQ(c[0].args, (std::vector<double>{250, 170, 200, 150}));
  expectMirrorPairs(c, 1, c.size(), 170);
  // Nine spirals start at (1, 0), each with its mirror; the last twenty
  // polylines are the ten frequency curves of 16 points from (cos w, sin w).
  int spirals = 0;
  for (size_t i = 1; i < c.size(); i++) spirals += c[i].x[0] == 450 && c[i].y[0] == 170;
  EXPECT_EQ(spirals, 18);
  for (int k = 1; k <= 10; k++) {
    const RecordedCall& curve = c[c.size() - 22 + 2 * k];
    double w = k * M_PI / 10;
    ASSERT_EQ(curve.x.size(), 16u);
    EXPECT_NEAR(curve.x[0], 250 + 200 * std::cos(w), 1e-9);
    EXPECT_NEAR(curve.y[0], 170 - 150 * std::sin(w), 1e-9);
    EXPECT_NEAR(curve.x[15], 250 + 200 * std::exp(-w), 1e-9);
  }
  // Only the unit circle without the full grid.
  RecordingInterface basic;
  drawZgrid(&s, 10, 10, &style, false, &basic.interface, basic.context());
  EXPECT_EQ(basic.log, "drawEllipse 250 170 200 150 " + describeStyle(style) + "\n");
}

TEST(ControlGrids, UndampedSpiralRunsAlongTheUnitCircle) {
  SubplotRecord s = viewOf(-1, 1, -1, 1);
  PlotStyle style = gridStyle();
  RecordingInterface r;
  drawZgridDampingCurve(&s, 0, &style, &r.interface, r.context());
  std::vector<RecordedCall> c = recordedCalls(r.log);
  std::vector<size_t> sizes;
  for (const RecordedCall& run : c) sizes.push_back(run.x.size());
  EXPECT_EQ(sizes, (std::vector<size_t>{16, 16, 16, 16, 16, 16, 16, 16, 4, 4}));
  expectMirrorPairs(c, 0, c.size(), 170);
  EXPECT_EQ(c[0].x[0], 450);
  EXPECT_NEAR((c[8].x.back() - 250) / 200, -0.9998, 1e-4);
  EXPECT_EQ(c[8].y.back(), 170);
  // Each run starts where the one before ended.
  EXPECT_EQ(c[2].x[0], c[0].x[15]);
  // Ratios outside [0, 1] draw nothing; 1 is the segment to the origin.
  RecordingInterface other;
  drawZgridDampingCurve(&s, 1.5, &style, &other.interface, other.context());
  drawZgridDampingCurve(&s, NAN, &style, &other.interface, other.context());
  drawZgridDampingCurve(&s, 1, &style, &other.interface, other.context());
  EXPECT_EQ(other.log, polylineCall({250, 450}, {170, 170}, style));
}

TEST(ControlGrids, SPlaneGrid) {
  SubplotRecord s = viewOf(-25, 5, -10, 10);
  PlotStyle style = gridStyle();
  RecordingInterface r;
  drawSgrid(&s, 10, 10, &style, true, &r.interface, r.context());
  std::vector<RecordedCall> c = recordedCalls(r.log);
  ASSERT_EQ(c.size(), 20u);  // x = 0, nine damping lines, ten circles
  EXPECT_EQ(c[0].x, (std::vector<double>{s.xOffset, s.xOffset}));
  for (int i = 1; i <= 9; i++) {
    ASSERT_EQ(c[i].x.size(), 3u);
    EXPECT_NEAR(c[i].x[0], 50, 1e-9);  // from the left end of the view through the origin
  }
  for (int j = 1; j <= 10; j++) {
    ASSERT_EQ(c[9 + j].op, "drawEllipse");
    EXPECT_NEAR(c[9 + j].args[2] / s.xScale, j * M_PI, 1e-9);
  }
}

TEST(ControlGrids, NyquistGridKeepsCirclesBetweenTheViewSizes) {
  SubplotRecord s = viewOf(-2, 2, -2, 2);  // d = 0.8, D = 20
  PlotStyle style = gridStyle();
  RecordingInterface r;
  drawHgrid(&s, &style, true, &r.interface, r.context());
  std::vector<RecordedCall> c = recordedCalls(r.log);
  ASSERT_EQ(c.size(), 11u);                            // nine circles, the real axis and x = -0.5
  EXPECT_EQ(c[1].y, (std::vector<double>{170, 170}));  // the real axis
  EXPECT_EQ(c[2].x, (std::vector<double>{200, 200}));  // x = -0.5
  auto data = [&](const RecordedCall& e) {
    return std::vector<double>{(e.args[0] - 250) / 100, (170 - e.args[1]) / 75, e.args[2] / 100};
  };
  double expected[][3] = {{0, 0, 1},
                          {16.0 / 9, 0, 20.0 / 9},
                          {-25.0 / 9, 0, 20.0 / 9},
                          {-0.5, 0.5 / std::tan(M_PI / 6), 1},
                          {-0.5, -0.5 / std::tan(M_PI / 6), 1},
                          {-0.5, 0.5 / std::tan(M_PI / 9), 0.5 / std::sin(M_PI / 9)},
                          {-0.5, -0.5 / std::tan(M_PI / 9), 0.5 / std::sin(M_PI / 9)},
                          {-0.5, 0.5 / std::tan(M_PI / 18), 0.5 / std::sin(M_PI / 18)},
                          {-0.5, -0.5 / std::tan(M_PI / 18), 0.5 / std::sin(M_PI / 18)}};
  int e = 0;
  for (const RecordedCall& shape : c) {
    if (shape.op != "drawEllipse") continue;
    std::vector<double> got = data(shape);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got[k], expected[e][k], 1e-9) << e;
    e++;
  }
  EXPECT_EQ(e, 9);
}

TEST(ControlGrids, NicholsCurvesRepeatEveryTwoPi) {
  SubplotRecord s = viewOf(-10, 0, 0, 3);
  PlotStyle style = gridStyle();
  RecordingInterface r;
  drawNicholsMagnitudeCurve(&s, &style, 2, &r.interface, r.context());
  std::vector<RecordedCall> c = recordedCalls(r.log);
  ASSERT_EQ(c.size(), 12u);  // two arcs, each three times and its mirror three times
  double period = 2 * M_PI * s.xScale;
  for (size_t i = 0; i < c.size(); i++) {
    ASSERT_EQ(c[i].x.size(), 16u);
    if (i % 3 == 0) continue;
    for (int k = 0; k < 16; k++) EXPECT_NEAR(c[i - 1].x[k] - c[i].x[k], period, 1e-9);
  }
  // The mirror about x = -pi: pixel x of -2 pi - x.
  for (int k = 0; k < 16; k++) {
    double x = (c[0].x[k] - s.xOffset) / s.xScale;
    EXPECT_NEAR((c[3].x[k] - s.xOffset) / s.xScale, -2 * M_PI - x, 1e-9);
  }
  // An empty view draws nothing; the full chart adds seven magnitudes to
  // five phase lines and the unit magnitude.
  SubplotRecord empty = viewOf(-10, 0, 0, 3);
  empty.yScale = -empty.yScale;
  RecordingInterface none;
  drawNicholsMagnitudeCurve(&empty, &style, 2, &none.interface, none.context());
  EXPECT_EQ(none.log, "");
  RecordingInterface chart;
  drawNgrid(&s, &style, false, &chart.interface, chart.context());
  EXPECT_EQ(countCalls(chart.log, "drawPolyline"), 6);
}

TEST(ControlGrids, RenderedOnlyWithAGridOption) {
  PlotStyle style = gridStyle();
  std::vector<double> list =
      ListBuilder().marker(0).styled(DisplayItemKindZgrid, style, true, {}).cells;
  struct Case {
    int32_t options;
    int ellipses, polylines;
  } cases[] = {{0, 0, 0}, {OptionGridNormal, 1, 0}, {OptionGridFull, 1, 2 * 10 + 2 * 9}};
  for (const Case& c : cases) {
    SubplotRecord s = viewOf(-1, 1, -1, 1);
    s.used = 0;
    s.optionFlags = c.options;
    RecordingInterface r;
    double scratch[16];
    int32_t position = 0;
    renderDisplayListSection(list.data(), int32_t(list.size()), scratch, 16, &s, &position, nullptr,
                             nullptr, false, &r.interface, r.context());
    EXPECT_EQ(countCalls(r.log, "drawEllipse"), c.ellipses) << c.options;
    EXPECT_GE(countCalls(r.log, "drawPolyline"), c.polylines) << c.options;
    if (c.polylines == 0) {
      EXPECT_EQ(countCalls(r.log, "drawPolyline"), 0) << c.options;
    }
  }
}

}  // namespace grid_lines_test
