#include "render/legend.h"

#include <gtest/gtest.h>

#include <string>

#include "render/display_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/recording_interface.h"

namespace legend_test {

// Texts 10 pixels per byte and 16 high, so "M" is 16 high too.
void measureSixteenHigh(const char*, int length, double* w, double* h, double* d, double* a,
                        void*) {
  if (w) *w = 10.0 * length;
  if (h) *h = 16;
  if (d) *d = 0;
  if (a) *a = 8;
}

struct LegendDevice {
  RecordingInterface r;
  LegendDevice() {
    r.interface.layoutUnitX = r.interface.layoutUnitY = 8;
    r.interface.measureText = measureSixteenHigh;
  }
};

SubplotRecord legendSubplot(bool yUp = false) {
  SubplotRecord s = screenSubplot(yUp);
  s.optionFlags |= OptionLegend;
  return s;
}

TEST(Legend, LayoutOfOneEntryInTheTopRightCorner) {
  LegendDevice d;
  SubplotRecord s = legendSubplot();
  LegendLayout l;
  ASSERT_TRUE(layoutLegend(&s, 1, 4, "line", true, &d.r.interface, d.r.context(), &l));
  EXPECT_EQ(l.sampleWidth, 8);
  EXPECT_EQ(2 * l.halfWidth, 60);
  EXPECT_EQ(2 * l.halfHeight, 24);
  EXPECT_EQ(l.centreX, 362);
  EXPECT_EQ(l.centreY, 20);
  EXPECT_EQ(l.firstLineY, 20);
  EXPECT_EQ(l.lineStep, 16);
  EXPECT_EQ(l.sampleCentreX, 362 + (8 + 8 - 60) / 2.0);

  // Strictly inside: a point on the frame is outside.
  auto in = [&](double x, double y) {
    return isPointInLegend(&s, 1, 4, "line", x, y, true, &d.r.interface, d.r.context());
  };
  EXPECT_TRUE(in(362, 20));
  EXPECT_TRUE(in(391.9, 31.9));
  EXPECT_FALSE(in(392, 20));
  EXPECT_FALSE(in(362, 32));
  EXPECT_FALSE(in(332, 20));

  // Left and bottom corners; unspaced margins of 2 and gaps of 1 pixel.
  s.optionFlags |= OptionLegendLeft | OptionLegendBottom;
  ASSERT_TRUE(layoutLegend(&s, 1, 4, "line", false, &d.r.interface, d.r.context(), &l));
  EXPECT_EQ(l.centreX, 0 + 1 + 30);
  EXPECT_EQ(l.centreY, 300 - 8 - 1 - 16 + 12);
}

TEST(Legend, NoRoomNoLegend) {
  LegendDevice d;
  SubplotRecord s = legendSubplot();
  LegendLayout l;
  // TW + 16 = 76 pixels are needed.
  s.plotRight = 76;
  EXPECT_TRUE(layoutLegend(&s, 1, 4, "line", true, &d.r.interface, d.r.context(), &l));
  s.plotRight = 75.5;
  EXPECT_FALSE(layoutLegend(&s, 1, 4, "line", true, &d.r.interface, d.r.context(), &l));
  for (double x = -10; x < 100; x += 0.5)
    for (double y = -10; y < 60; y += 0.5)
      ASSERT_FALSE(isPointInLegend(&s, 1, 4, "line", x, y, true, &d.r.interface, d.r.context()));
  // Too low: TH + 16 = 40 pixels.
  s = legendSubplot();
  s.plotBottom = 39;
  EXPECT_FALSE(layoutLegend(&s, 1, 4, "line", true, &d.r.interface, d.r.context(), &l));
}

TEST(Legend, YUpEntriesRunDownFromTheTop) {
  LegendDevice d;
  SubplotRecord s = legendSubplot(true);
  LegendLayout l;
  ASSERT_TRUE(layoutLegend(&s, 2, 6, "one\ntwo", true, &d.r.interface, d.r.context(), &l));
  EXPECT_EQ(l.lineStep, -16);
  // Upper edge 300 - 8, height 2 x 16 + 8.
  EXPECT_EQ(l.centreY, 292 - 20);
  EXPECT_EQ(l.firstLineY, 292 - 12);
}

TEST(Legend, WithoutMeasuringTextsUseLayoutUnits) {
  RecordingInterface r;
  r.interface.measureText = nullptr;
  r.interface.layoutUnitX = 8;
  r.interface.layoutUnitY = 8;
  SubplotRecord s = legendSubplot();
  s.outerTop = -20;  // entry height |plotTop - outerTop|
  LegendLayout l;
  ASSERT_TRUE(layoutLegend(&s, 2, 9, "ab\nlonger", true, &r.interface, r.context(), &l));
  EXPECT_EQ(l.sampleWidth, 8);
  EXPECT_EQ(2 * l.halfWidth, 12 + 8 + 6 * 8);
  EXPECT_EQ(2 * l.halfHeight, 2 * 20 + 8);
}

// A legend record through the renderer: frame in the legend style, then per
// entry the fill square, the line sample, the marker and the text.
TEST(Legend, DrawnByTheRendererWhenTheOptionIsSet) {
  LegendDevice d;
  SubplotRecord s = legendSubplot();
  s.plotLeft = 50;  // the fixture's transform stays valid
  PlotStyle filled, lined;
  initPlotStyle(&filled);
  filled.flags = StyleFill;
  filled.lineStyle = 0;
  filled.fillColor = 0xFF0000FFu;
  initPlotStyle(&lined);
  lined.flags = 0;
  lined.lineColor = 0xFF00FF00u;
  lined.lineStyle = '-';
  lined.marker = 'x';
  ListBuilder b;
  std::vector<double> payload = {2, 3};
  payload.resize(2 + 16 + 1);
  b.marker(0).record(DisplayItemKindLegend, payload);
  int32_t at = 5;
  packPlotStyle(b.cells.data(), at + 2, &filled, false);
  packPlotStyle(b.cells.data(), at + 2 + 8, &lined, false);
  writeDisplayText(b.cells.data() + at + 4 + 18, "bar", 3);

  PlotStyle legendStyle;
  initDefaultRenderStyle(&legendStyle, 'a');
  double scratch[64];
  int32_t position = 0;
  renderDisplayListSection(b.cells.data(), int32_t(b.cells.size()), scratch, 64, &s, &position,
                           nullptr, nullptr, false, &d.r.interface, d.r.context());
  // Box: TW = 12 + 8 + 30 = 50, TH = 2 x 16 + 8 = 40, at the top right.
  double cx = 400 - 8 - 25, cy = 8 + 20, sx = cx + (16 - 50) / 2.0, y0 = 8 + 12;
  std::string expected = polylineCall({cx - 25, cx + 25, cx + 25, cx - 25, cx - 25},
                                      {cy - 20, cy - 20, cy + 20, cy + 20, cy - 20}, legendStyle);
  PlotStyle square = filled;
  expected +=
      polylineCall({sx - 4, sx - 4, sx + 4, sx + 4}, {y0 - 4, y0 + 4, y0 + 4, y0 - 4}, square) +
      textCall(sx + 8, y0, "bar", 1);
  PlotStyle line = lined;
  line.marker = 0;
  expected += polylineCall({sx - 4, sx + 4}, {y0 + 16, y0 + 16}, line);
  EXPECT_NE(d.r.log.find(expected), std::string::npos) << d.r.log;
  // The marker follows as one point, then the second entry's empty text.
  size_t marker = d.r.log.find("drawPolyline [" + std::to_string(int(sx)));
  EXPECT_NE(marker, std::string::npos);
  EXPECT_NE(d.r.log.find(textCall(sx + 8, y0 + 16, "", 1)), std::string::npos);

  // Without the option bit nothing of it is drawn.
  s.optionFlags &= ~OptionLegend;
  d.r.log.clear();
  position = 0;
  renderDisplayListSection(b.cells.data(), int32_t(b.cells.size()), scratch, 64, &s, &position,
                           nullptr, nullptr, false, &d.r.interface, d.r.context());
  EXPECT_EQ(d.r.log.find("\"bar\""), std::string::npos);
}

}  // namespace legend_test
