/*
 * Checks how subplot metrics, erasing and frame drawing adapt to what a device offers. Each test
 * nulls slots of a recording interface to stand for missing operations, then compares the log text
 * exactly, clearing it between cases so that only the latest calls count.
 */
#include "render/subplot_metrics.h"

#include <gtest/gtest.h>

#include "records/subplot_scales.h"
#include "render/frame_rectangles.h"
#include "tests/support/recording_interface.h"

namespace subplot_metrics_test {

TEST(SubplotMetrics, TextUnitsAndMarginsFromTheDevice) {
  SubplotRecord s;
  resetSubplotRecord(&s);
  setSubplotPixelRect(&s, 0, 500, 0, 400);
  markSubplotLayoutStale(&s);
  updateSubplotTextMetrics(&s, nullptr, nullptr);
  EXPECT_EQ(s.charWidth, 10);
  EXPECT_EQ(s.lineHeight, 12);
  EXPECT_EQ(s.marginLeft, 5.0);
  EXPECT_EQ(s.marginRight, 0.5);
  EXPECT_EQ(s.marginTop, 1.5);
  EXPECT_EQ(s.marginBottom, 1.5);
  EXPECT_TRUE(isSubplotLayoutValid(&s));

  RecordingInterface r;
  r.interface.measureText = nullptr;
  // The layout is already valid and is not marked stale again, yet the new interface's margins
  // must replace the defaults: the top goes from 1.5 to 2.0.
  updateSubplotTextMetrics(&s, &r.interface, r.context());
  EXPECT_EQ(s.charWidth, 10);
  EXPECT_EQ(s.lineHeight, 12);
  EXPECT_EQ(s.marginTop, 2.0);
  EXPECT_EQ(s.marginBottom, 2.0);

  // The recorder measures 10 px per byte by 12.
  RecordingInterface m;
  m.interface.leftMarginFactor = 3;
  updateSubplotTextMetrics(&s, &m.interface, m.context());
  EXPECT_EQ(m.log, "measureText \"0\" 1\n");
  EXPECT_EQ(s.marginLeft, 3);
  // The left margin counts character widths: 3 times the measured 10 px, from an outer left of 0,
  // gives 30.
  EXPECT_EQ(s.plotLeft, 30);
}

TEST(SubplotMetrics, EraseRectangle) {
  RecordingInterface r;
  eraseRectangle(1, 2, 3, 4, &r.interface, r.context());
  // Arguments run left, right, top, bottom; fillRect logs left, top, right, bottom, hence 1 3 2 4.
  EXPECT_EQ(r.log, "pushClipRect 1 2 3 4\nfillRect 1 3 2 4 0\npopClipRect\n");
  r.log.clear();
  r.interface.pushClipRect = nullptr;
  r.interface.popClipRect = nullptr;
  eraseRectangle(1, 2, 3, 4, &r.interface, r.context());
  EXPECT_EQ(r.log, "fillRect 1 3 2 4 0\n");
  r.log.clear();
  r.interface.fillRect = nullptr;
  eraseRectangle(1, 2, 3, 4, &r.interface, r.context());
  eraseRectangle(1, 2, 3, 4, nullptr, nullptr);
  EXPECT_EQ(r.log, "");
}

TEST(FrameRectangles, FallBackFromInvertingToPlainToDashed) {
  RecordingInterface r;
  drawFrameRectangle(1, 2, 3, 4, true, &r.interface, r.context());
  drawFrameRectangle(1, 2, 3, 4, false, &r.interface, r.context());
  // The last field is the on/off flag, which the fallbacks below do not carry.
  EXPECT_EQ(r.log, "drawFocusRect 1 3 2 4 1\ndrawFocusRect 1 3 2 4 0\n");
  r.log.clear();
  r.interface.drawFocusRect = nullptr;
  drawFrameRectangle(1, 2, 3, 4, true, &r.interface, r.context());
  EXPECT_EQ(r.log, "drawFrameRect 1 3 2 4\n");
  r.log.clear();
  r.interface.drawFrameRect = nullptr;
  drawFrameRectangle(1, 2, 3, 4, true, &r.interface, r.context());
  const PlotStyle dashed = {0, 0, '-', 0, 0, 0, ColorBlack, 0, 0, 0};
  // Five points, the first repeated to close the outline.
  EXPECT_EQ(r.log, polylineCall({1, 2, 2, 1, 1}, {3, 3, 4, 4, 3}, dashed));
  r.log.clear();
  r.interface.drawPolyline = nullptr;
  drawFrameRectangle(1, 2, 3, 4, true, &r.interface, r.context());
  EXPECT_EQ(r.log, "");
}

}  // namespace subplot_metrics_test
