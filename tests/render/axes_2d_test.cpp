#include "render/axes_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace axes_2d_test {

std::string xTicks(const PlotStyle& style, double value, double length) {
  double px = 50 + 40 * value;
  return polylineCall({px, px}, {320, 320 - length}, style) +
         polylineCall({px, px}, {20, 20 + length}, style);
}
std::string yTicks(const PlotStyle& style, double value, double length, bool left, bool right) {
  double py = 320 - 3 * value;
  std::string s;
  if (left) s += polylineCall({50, 50 + length}, {py, py}, style);
  if (right) s += polylineCall({450, 450 - length}, {py, py}, style);
  return s;
}

TEST(Axes2d, FramedSubplotWithDefaultOptions) {
  SubplotRecord s = framedSubplot();
  PlotStyle style;
  initPlotStyle(&style);
  RecordingInterface r;
  drawAxes2d(&s, &style, &r.interface, r.context());
  EXPECT_EQ(withoutMeasures(r.log), framedAxesLog(style));
}

TEST(Axes2d, PartialFramesAndMissingSlots) {
  PlotStyle style;
  initPlotStyle(&style);
  struct Case {
    int32_t options;
    std::string log;
  } cases[] = {
      {OptionAxisLinesX,
       polylineCall({50, 450}, {320, 320}, style) + polylineCall({50, 450}, {20, 20}, style)},
      {OptionAxisLinesY,
       polylineCall({50, 50}, {320, 20}, style) + polylineCall({450, 450}, {320, 20}, style)},
      {0, ""},
  };
  for (const Case& c : cases) {
    SubplotRecord s = framedSubplot();
    s.optionFlags = c.options;
    RecordingInterface r;
    drawAxes2d(&s, &style, &r.interface, r.context());
    EXPECT_EQ(r.log, c.log) << c.options;
  }
  // Without polylines nothing at all; without texts the ticks alone.
  SubplotRecord s = framedSubplot();
  RecordingInterface r;
  r.interface.drawPolyline = nullptr;
  drawAxes2d(&s, &style, &r.interface, r.context());
  EXPECT_EQ(r.log, "");
  r.interface = RecordingInterface().interface;
  r.interface.drawText = nullptr;
  drawAxes2d(&s, &style, &r.interface, r.context());
  EXPECT_EQ(r.log.find("drawText"), std::string::npos);
  EXPECT_NE(r.log.find("drawPolyline"), std::string::npos);
}

TEST(Axes2d, AxisLabelsAndTheirRoom) {
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  // 16 bytes without a NUL are used whole.
  std::memcpy(s.axisLabels[0], "abcdefghijklmnop", 16);
  s.optionFlags &= ~OptionTicksY;
  RecordingInterface r;
  drawAxes2d(&s, &style, &r.interface, r.context());
  // The end 10 falls on the labels' steps: it keeps its label (20 px wide)
  // and the axis label ends half a character left of it, at 435. The label
  // needs 160 + 10 px: the tick labels stop below 10 - (170 + 15)/40.
  EXPECT_NE(r.log.find(textCall(210, 321.8, "4", 4)), std::string::npos);
  EXPECT_EQ(r.log.find("\"6\""), std::string::npos);
  EXPECT_NE(r.log.find(textCall(450, 321.8, "10", 4)), std::string::npos);
  EXPECT_NE(r.log.find(textCall(435, 321.8, "abcdefghijklmnop", 6)), std::string::npos);
  // Where the end is no label step, the last step inside the axis (8, at
  // 50 + 8 x 400/9) keeps its label all the same, and the axis label ends
  // half a character left of it; the labels before them make room.
  s.limitMax[AxisX] = 9;
  s.xScale = 400.0 / 9;
  r.log.clear();
  drawAxes2d(&s, &style, &r.interface, r.context());
  double eight = 50 + 8 * 400.0 / 9;
  EXPECT_NE(r.log.find(textCall(eight, 321.8, "8", 4)), std::string::npos) << r.log;
  EXPECT_NE(r.log.find(textCall(eight - 10, 321.8, "abcdefghijklmnop", 6)), std::string::npos);
  EXPECT_NE(r.log.find(textCall(50, 321.8, "0", 4)), std::string::npos);
  EXPECT_EQ(r.log.find("\"6\""), std::string::npos);
}

TEST(Axes2d, AlternateScaleAndDecibelAxes) {
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  s.optionFlags &= ~OptionTicksX;
  s.hasAlternateScale = 1;
  s.outerRight = 500;  // the right margin of an alternate axis holds its labels
  s.limitMin[AxisAltY] = 0;
  s.limitMax[AxisAltY] = 100;
  s.altOffset = 320;
  s.altScale = -3;
  RecordingInterface r;
  drawAxes2d(&s, &style, &r.interface, r.context());
  std::string want = polylineCall({50, 450, 450, 50, 50}, {320, 320, 20, 20, 320}, style);
  for (int pass = 0; pass < 2; pass++) {
    for (int v = 0; v < 100; v += 5) want += yTicks(style, v, 2, pass == 0, pass == 1);
    want += yTicks(style, 0, 4, pass == 0, pass == 1);
    for (int v = 0; v <= 100; v += 10)
      want += pass == 0 ? textCall(45, 320 - 3 * v, std::to_string(v), 2)
                        : textCall(455, 320 - 3 * v, std::to_string(v), 1);
  }
  EXPECT_EQ(withoutMeasures(r.log), want);
  EXPECT_EQ(s.rangeUsesAlternate, 0);
  EXPECT_EQ(s.drawUsesAlternate, 0);

  // dB y axis over 1 .. 1000 (0 .. 60 dB), 5 px per dB.
  auto decibel = [&](const char* label) {
    SubplotRecord d = framedSubplot();
    d.optionFlags &= ~OptionTicksX;
    d.scaleFlags = ScaleDbY;
    d.limitMin[AxisY] = 1;
    d.limitMax[AxisY] = 1000;
    d.yScale = -300 / std::log(1000.0);
    d.yOffset = 320;
    std::strncpy(d.axisLabels[1], label, SubplotLabelBytes);
    RecordingInterface rec;
    drawAxes2d(&d, &style, &rec.interface, rec.context());
    return rec.log;
  };
  // The top margin (20 px) holds one line and the half line of the top
  // tick label, not two: "[dB]" follows the label on its line above the
  // plot area (slid right to stay whole), and the top end keeps its label.
  std::string labelled = decibel("G");
  EXPECT_NE(labelled.find(textCall(61, 8, "G [dB]", 2)), std::string::npos) << labelled;
  EXPECT_NE(labelled.find(textCall(45, 320, "0", 2)), std::string::npos);
  EXPECT_NE(labelled.find("\"60\""), std::string::npos);
  // Without a label the unit alone.
  std::string bare = decibel("");
  EXPECT_NE(bare.find(textCall(45, 8, "[dB]", 2)), std::string::npos) << bare;
  EXPECT_NE(bare.find(textCall(45, 320, "0", 2)), std::string::npos);
  EXPECT_NE(bare.find("\"60\""), std::string::npos);
}

TEST(Axes2d, LogarithmicAxis) {
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  s.optionFlags &= ~OptionTicksY;
  // 1 .. 90 over 400 px: labels 1, 2, 5 per decade.
  s.scaleFlags = ScaleLogX;
  s.limitMin[AxisX] = 1;
  s.limitMax[AxisX] = 90;
  s.xScale = 400 / std::log(90.0);
  s.xOffset = 50;
  RecordingInterface r;
  drawAxes2d(&s, &style, &r.interface, r.context());
  std::string labels;
  for (size_t at = r.log.find("drawText"); at != std::string::npos;
       at = r.log.find("drawText", at + 1))
    labels += r.log.substr(r.log.find('"', at),
                           r.log.find('"', r.log.find('"', at) + 1) - r.log.find('"', at) + 1);
  EXPECT_EQ(labels, "\"1\"\"2\"\"5\"\"10\"\"20\"\"50\"");
}

TEST(Axes2d, LabelsStayInsideTheRange) {
  // A negative label factor with an unbounded label room put the label limit
  // beyond the range; the labels still end there.
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  s.optionFlags &= ~OptionTicksX;
  s.tickLabelFactors[1] = -1;
  s.lineHeight = 1e308;
  std::strncpy(s.axisLabels[1], "y", SubplotLabelBytes);
  RecordingInterface r;
  drawAxes2d(&s, &style, &r.interface, r.context());
  EXPECT_LT(countCalls(r.log, "drawText"), 200);
}

TEST(Axes2d, PolarRadiusLabels) {
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  s.polar = 1;
  // x -5 .. 5 and y -5 .. 5: only the y radius labels.
  s.xScale = 40;
  s.xOffset = 250;
  s.yScale = -30;
  s.yOffset = 170;
  RecordingInterface r;
  drawAxes2d(&s, &style, &r.interface, r.context());
  std::string want = polylineCall({50, 450, 450, 50, 50}, {320, 320, 20, 20, 320}, style);
  for (int v = 0; v < 5; v++) want += textCall(45, 170 - 30 * v, std::to_string(v), 2);
  EXPECT_EQ(withoutMeasures(r.log), want);
}

TEST(ExplicitTicks, CyclicLabelsInsideTheRange) {
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  RecordingInterface r;
  const double majors[] = {0, 2.5, 5, 7.5, 10}, minors[] = {1, 11};
  drawExplicitTicks(&s, &style, 0, 5, majors, 2, minors, 5, "a\nb\nc", &r.interface, r.context());
  std::string want = xTicks(style, 1, 2);
  const char* labels[] = {"b", "c", "a"};
  for (int i = 0; i < 3; i++) {
    double v = 2.5 * (i + 1);
    want += xTicks(style, v, 4) + textCall(50 + 40 * v, 321.8, labels[i], 4);
  }
  EXPECT_EQ(r.log, want);

  // Without the margin option the texts go, the ticks stay.
  s.optionFlags &= ~OptionMargins;
  r.log.clear();
  drawExplicitTicks(&s, &style, 0, 5, majors, 0, nullptr, 5, "a\nb\nc", &r.interface, r.context());
  EXPECT_EQ(r.log.find("drawText"), std::string::npos);
}

TEST(ExplicitTicks, AlternateScaleSides) {
  PlotStyle style;
  initPlotStyle(&style);
  SubplotRecord s = framedSubplot();
  s.hasAlternateScale = 1;
  s.outerRight = 500;  // the right margin of an alternate axis holds its texts
  s.altOffset = 320;
  s.altScale = -3;
  const double majors[] = {50};
  RecordingInterface r;
  drawExplicitTicks(&s, &style, 1, 1, majors, 0, nullptr, 1, "m", &r.interface, r.context());
  EXPECT_EQ(r.log, yTicks(style, 50, 4, true, false) + textCall(45, 170, "m", 2));
  r.log.clear();
  s.drawUsesAlternate = 1;
  std::strncpy(s.axisLabels[2], "A", SubplotLabelBytes);
  drawExplicitTicks(&s, &style, 1, 1, majors, 0, nullptr, 1, "m", &r.interface, r.context());
  // The top margin (20 px) holds the label (12 px) and the half line the
  // top tick label reaches: the label stands above the plot area.
  EXPECT_EQ(withoutMeasures(r.log), yTicks(style, 50, 4, false, true) + textCall(455, 170, "m", 1) +
                                        textCall(455, 8, "A", 1));
  // So a tick near the top keeps its label.
  r.log.clear();
  const double high[] = {95};
  drawExplicitTicks(&s, &style, 1, 1, high, 0, nullptr, 1, "m", &r.interface, r.context());
  EXPECT_NE(r.log.find("\"m\""), std::string::npos);
  // A top margin of one line cannot hold it: the label stands under the
  // top edge, and a tick inside its room (12 + 6 px) keeps its tick and
  // loses its label.
  s.outerTop = 8;
  r.log.clear();
  drawExplicitTicks(&s, &style, 1, 1, high, 0, nullptr, 1, "m", &r.interface, r.context());
  EXPECT_EQ(r.log.find("\"m\""), std::string::npos);
  EXPECT_NE(r.log.find(textCall(455, 20, "A", 5)), std::string::npos) << r.log;
}

}  // namespace axes_2d_test
