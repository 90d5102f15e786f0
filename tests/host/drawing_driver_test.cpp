/*
 * Calls the slots of the screen drawing interface with a recording device as their context and
 * compares the text log of device calls with the expected lines. A test that draws several cases
 * clears the log between them, so each comparison sees one case only. Pen thickness, background
 * and figure font are set by free functions outside the device, so the fixture resets them around
 * each test. The last two tests check constants and pixel conversion and need no device.
 */
#include "host/drawing_driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host/recording_device.h"

namespace drawing_driver_test {

using Lines = std::vector<std::string>;

// Line and fill colours differ so that the log shows which one a call used. The top byte does not
// reach the device: 0xFF112233 is logged as 0x112233.
PlotStyle lineStyle(char line, int32_t width = 0, uint8_t flags = 0) {
  PlotStyle s{};
  s.lineStyle = line;
  s.lineWidth = width;
  s.flags = flags;
  s.lineColor = 0xFF112233;
  s.fillColor = 0xFF445566;
  return s;
}

class DriverTest : public testing::Test {
 protected:
  // Resetting before as well as after keeps a test independent of settings left by code that ran
  // outside this fixture.
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    setThickLines(0);
    setBackgroundColour(0xE5E5E5);
    setFigureFont(nullptr);
  }
  void* dc() { return &device; }
  const DrawingInterface& d = screenDrawingInterface;
  RecordingDevice device;
};

// In the first call both ends of segment one lie far left (-30000, -25000), so it yields only
// moves; the second ends at x 100 and is drawn. In the second call the middle segment, 30000 to
// 25000, is skipped the same way.
TEST_F(DriverTest, PolylineSkipsSegmentsWhollyOffTheDevice) {
  PlotStyle s = lineStyle('_');
  double x[] = {-30000, -25000, 100, 30000, 25000, 100}, y[] = {10, 50, 50, 10, 20, NAN};
  d.drawPolyline(x, y, 3, &s, dc());
  EXPECT_EQ(device.calls({"moveTo", "lineTo"}),
            (Lines{"moveTo -30000 10", "moveTo -25000 50", "lineTo 100 50"}));
  device.log.clear();
  // Both above on the right; then a NaN y counts as below on one side only.
  d.drawPolyline(x + 2, y + 2, 4, &s, dc());
  EXPECT_EQ(
      device.calls({"moveTo", "lineTo"}),
      (Lines{"moveTo 100 50", "lineTo 30000 10", "moveTo 25000 20", "lineTo 100 -2147483648"}));
  device.log.clear();
  // Without a line character or without points the log stays wholly empty: not even a pen is
  // selected.
  PlotStyle markerOnly = lineStyle(0);
  markerOnly.marker = 'o';
  d.drawPolyline(x, y, 3, &markerOnly, dc());
  d.drawPolyline(x, y, 0, &s, dc());
  EXPECT_TRUE(device.log.empty());
}

// Logged pens read style, width, colour. Widths are in millionths of a pixel, truncated: 1999999
// gives 1 and 500000 gives 0. A width of 0 in the style means 1, doubled by StyleThick and again
// by the Thick Lines setting, hence 4 with both.
TEST_F(DriverTest, PenOfAStyle) {
  struct Case {
    char line;
    int32_t width;
    uint8_t flags;
    int thick;
    const char* pen;
  } cases[] = {
      {'-', 3000000, 0, 0, "selectPen 1 3 0x112233"},  // wide pens keep their dashes
      {'_', 0, StyleThick, 0, "selectPen 0 2 0x112233"},
      {'_', 0, StyleThick, 1, "selectPen 0 4 0x112233"},
      {'-', 0, 0, 0, "selectPen 1 1 0x112233"},
      {'-', 0, 0, 1, "selectPen 1 2 0x112233"},  // Thick Lines: 'k-' stays dashed
      {':', 0, 0, 1, "selectPen 2 2 0x112233"},  // and 'k:' dotted
      {':', 0, StyleThick, 1, "selectPen 2 4 0x112233"},
      {':', 1000000, 0, 0, "selectPen 2 1 0x112233"},
      {'!', 1999999, 0, 0, "selectPen 3 1 0x112233"},
      {'-', 500000, 0, 0, "selectPen 1 0 0x112233"},         // below a pixel: width 0
      {0, 5000000, StyleFill, 0, "selectPen 0 1 0x445566"},  // no line: the fill colour
  };
  double x[] = {0, 10}, y[] = {5, 5};
  for (const Case& c : cases) {
    setThickLines(c.thick);
    device.log.clear();
    PlotStyle s = lineStyle(c.line, c.width, c.flags);
    d.drawPolyline(x, y, 2, &s, dc());
    // The pen must be the first call logged; the assertion stops the test before log[0] is read
    // from an empty log.
    ASSERT_FALSE(device.log.empty());
    EXPECT_EQ(device.log[0], c.pen) << c.line << " " << c.width;
  }
}

TEST_F(DriverTest, FilledPolylineFillsThenStrokes) {
  PlotStyle s = lineStyle('_', 0, StyleFill);
  // Coordinates lose their fraction toward zero, so 1.9 becomes 1 and -3.7 becomes -3. The polygon
  // closes itself, but the stroke ends at the third point without returning to the first.
  double x[] = {1.9, 10, -3.7}, y[] = {2, 20.5, 4};
  d.drawPolyline(x, y, 3, &s, dc());
  EXPECT_EQ(device.log, (Lines{"selectPen 0 1 0x112233", "selectNullBrush",
                               "selectSolidBrush 0x445566", "polygon 3 (1,2) (10,20) (-3,4)",
                               "selectNullBrush", "moveTo 1 2", "lineTo 10 20", "lineTo -3 4"}));
}

// A radius of 0.5 or less flattens the shape to a line, or to a pixel when the other is small too.
// Otherwise the box corners are truncated: 50 - 4.5 gives 45 and 50 + 4.5 gives 54. Oversized and
// NaN radii draw nothing.
TEST_F(DriverTest, EllipseBySizeOfItsRadii) {
  struct Case {
    double rx, ry;
    Lines drawn;
  } cases[] = {
      {0.7, 0.8, {"rectangle 49 49 51 51"}},
      {0.5, 0.8, {"setPixel 50 50 0x112233"}},
      {5, 0.5, {"moveTo 45 50", "lineTo 55 50"}},
      {0.2, 3.5, {"moveTo 50 46", "lineTo 50 53"}},
      {4.5, 2.5, {"ellipse 45 47 54 52"}},
      {6000, 2, {}},
      {NAN, 2, {}},
  };
  PlotStyle s = lineStyle('_');
  for (const Case& c : cases) {
    device.log.clear();
    d.drawEllipse(50, 50, c.rx, c.ry, &s, dc());
    EXPECT_EQ(device.calls({"rectangle", "setPixel", "moveTo", "lineTo", "ellipse"}), c.drawn)
        << c.rx << " " << c.ry;
  }
  device.log.clear();
  PlotStyle filled = lineStyle(0, 0, StyleFill);
  d.drawEllipse(50, 50, 3, 3, &filled, dc());
  EXPECT_EQ(device.log, (Lines{"selectPen 0 1 0x445566", "selectSolidBrush 0x445566",
                               "ellipse 47 47 53 53", "selectNullBrush"}));
}

// Bit 1 keeps x at the anchor, bit 2 moves it 14 left, neither moves it 6 left. Bit 4 moves y down
// 16, bit 8 up 1, neither down 7. Bit 1 wins over 2, and 4 over 8.
TEST_F(DriverTest, TextPlacement) {
  struct Case {
    int placement;
    const char* out;
  } cases[] = {
      {0, "textOut 94 107 abc"},      {2 | 8, "textOut 86 99 abc"},  {1 | 4, "textOut 100 116 abc"},
      {1 | 2, "textOut 100 107 abc"}, {4 | 8, "textOut 94 116 abc"},
  };
  for (const Case& c : cases) {
    device.log.clear();
    d.drawText(100.9, 100.9, "abcdef", 3, c.placement, nullptr, dc());
    EXPECT_EQ(device.log, Lines{c.out}) << c.placement;
  }
  device.log.clear();
  d.drawText(100, 100, "abc", 0, 0, nullptr, dc());  // no text, nothing drawn
  EXPECT_TRUE(device.log.empty());
}

// The argument's bytes are red, green, blue, while the device word holds red lowest, so FF 10 20
// becomes 0x2010FF. Black is restored after each coloured text, and selecting the default font
// drops the font's colour, so "d" sets none.
TEST_F(DriverTest, TextColourFromArgumentThenFontDefaultThenBlack) {
  const uint8_t red[] = {0xFF, 0x10, 0x20};
  const uint32_t blue = 0xFFAA0000;  // colour word 0xAABBGGRR
  d.drawText(0, 0, "a", 1, 1, red, dc());
  d.selectFont("Face", 12, 0, &blue, dc());
  d.drawText(0, 0, "b", 1, 1, nullptr, dc());
  d.drawText(0, 0, "c", 1, 1, red, dc());
  d.selectFont(nullptr, 0, 0, nullptr, dc());
  d.drawText(0, 0, "d", 1, 1, nullptr, dc());
  EXPECT_EQ(device.calls({"setTextColour", "textOut"}),
            (Lines{"setTextColour 0x2010FF", "textOut 0 7 a", "setTextColour 0x000000",
                   "setTextColour 0xAA0000", "textOut 0 7 b", "setTextColour 0x000000",
                   "setTextColour 0x2010FF", "textOut 0 7 c", "setTextColour 0x000000",
                   "textOut 0 7 d"}));
}

TEST_F(DriverTest, MeasureTextScalesTheFontMetrics) {
  device.extentWidth = 30;
  device.extentHeight = 20;
  double w = 0, h = 0, descent = 0, axis = 0;
  d.measureText("abc", 3, &w, &h, &descent, &axis, dc());
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 20);
  EXPECT_DOUBLE_EQ(descent, -3.75);
  EXPECT_DOUBLE_EQ(axis, 5.5);
  // With no metrics the descent falls back to 0 and the axis to 10, half the extent height of 20.
  device.hasMetrics = false;
  d.measureText("abc", 3, nullptr, nullptr, &descent, &axis, dc());
  EXPECT_EQ(descent, 0);
  EXPECT_EQ(axis, 10);
  // A font without height cannot scale: the text's own metrics serve.
  device.hasMetrics = true;
  device.metrics = {0, 0, 0, 0};
  d.measureText("abc", 3, nullptr, nullptr, &descent, &axis, dc());
  EXPECT_EQ(axis, 10);
  // Every output pointer is optional, even all at once.
  d.measureText("abc", 3, nullptr, nullptr, nullptr, nullptr, dc());
}

// The height is truncated and negated (12.9 gives -12), followed by bold, italic and underline
// flags. Names are cut to 31 characters.
TEST_F(DriverTest, SelectFontMakesTheRequestedFont) {
  d.selectFont("DejaVu Sans", 12.9, FontStyleBold | FontStyleUnderline, nullptr, dc());
  std::string longName(40, 'x');
  d.selectFont(longName.c_str(), 8, FontStyleItalic, nullptr, dc());
  // From here the device refuses fonts: the failed request is still logged, then retried by point
  // size in tenths, 9.5 giving 95.
  device.fontsFail = true;
  d.selectFont("Gone", 9.5, 0, nullptr, dc());
  d.selectFont(nullptr, 0, 0, nullptr, dc());
  DeviceFont figure{u"Figure", -11, false, false, false};
  setFigureFont(&figure);
  d.selectFont(nullptr, 0, 0, nullptr, dc());
  EXPECT_EQ(device.log, (Lines{"selectFont -12 1 0 1 \"DejaVu Sans\"",
                               "selectFont -8 0 1 0 \"" + std::string(31, 'x') + "\"",
                               "selectFont -9 0 0 0 \"Gone\"", "selectPointFont 95 \"Gone\"",
                               "selectDefaultFont", "selectFont -11 0 0 0 \"Figure\""}));
}

// The clip takes both x before both y, whereas the fill and focus rectangles take corner by
// corner. The device gets left, top, right, bottom. Fill mode 1 is white; 0 and 2 use the
// background colour.
TEST_F(DriverTest, ClipAndRectangles) {
  d.pushClipRect(10.7, 2.2, 30, 4, dc());  // left, right, top, bottom; corners normalised
  d.popClipRect(dc());
  d.fillRect(9, 8, 1.5, 2, 1, dc());
  setBackgroundColour(0x00336699);
  d.fillRect(0, 0, 5, 5, 0, dc());
  d.fillRect(0, 0, 5, 5, 2, dc());
  d.drawFocusRect(-5, 3, -1, 9, 1, dc());      // both x below 0
  d.drawFocusRect(NAN, 3, -1, 9, 1, dc());     // a NaN counts as below
  d.drawFocusRect(2001, 3, 2500, 9, 0, dc());  // both beyond the device
  d.drawFocusRect(-5, 9.9, 20, 3, 0, dc());
  EXPECT_EQ(device.log, (Lines{"saveState", "intersectClip 2 4 10 30", "restoreState",
                               "fillSolidRect 1 2 9 8 0xFFFFFF", "fillSolidRect 0 0 5 5 0x336699",
                               "fillSolidRect 0 0 5 5 0x336699", "focusRect -5 3 20 9"}));
}

// Pixels go out as blue, green, red. Each 2 by 3 cell repeats its pixel twice across, and the
// second row starts at 20 + 3 = 23.
TEST_F(DriverTest, ImageRowsOfCells) {
  const uint8_t r[] = {1, 2, 3, 4}, g[] = {5, 6, 7, 8}, b[] = {9, 10, 11, 12};
  d.drawImage(10, 20, 2, 2, 2, 3, r, g, b, dc());
  d.drawImage(0, 0, 2, 1, 1, 1, r, g, nullptr, dc());  // grey from the first plane
  d.drawImage(0, 0, 2, 1, 0, 1, r, g, b, dc());        // cell below 1: nothing
  EXPECT_EQ(device.log, (Lines{"imageRow 10 20 4 3 9 5 1 9 5 1 10 6 2 10 6 2",
                               "imageRow 10 23 4 3 11 7 3 11 7 3 12 8 4 12 8 4",
                               "imageRow 0 0 2 1 1 1 1 2 2 2"}));
}

TEST(DriverInstances, ParametersAndEmptySlots) {
  const DrawingInterface* both[] = {&screenDrawingInterface, &printerDrawingInterface};
  for (const DrawingInterface* d : both) {
    EXPECT_EQ(d->reserved, nullptr);
    EXPECT_EQ(d->drawFrameRect, nullptr);
    EXPECT_NE(d->fillRect, nullptr);
    EXPECT_EQ(d->leftMarginFactor, 5.0);
    EXPECT_EQ(d->bottomMarginFactor, 1.5);
    EXPECT_EQ(d->hitDistance, 20.0);
    double sx = 0, sy = 0;
    // The null context requires this slot to answer without a device.
    d->getPixelScale(&sx, &sy, nullptr);
    EXPECT_EQ(sx * sy, 1.0);
  }
  EXPECT_EQ(screenDrawingInterface.layoutUnitX, 8.0);
  EXPECT_EQ(printerDrawingInterface.layoutUnitY, 24.0);
}

// NaN maps to INT32_MIN, which is why the polyline test expects lineTo 100 -2147483648.
TEST(DriverPixels, TruncateTowardZeroAndSaturate) {
  EXPECT_EQ(truncateToDevicePixel(-2.9), -2);
  EXPECT_EQ(truncateToDevicePixel(2.9), 2);
  EXPECT_EQ(truncateToDevicePixel(1e300), INT32_MAX);
  EXPECT_EQ(truncateToDevicePixel(-1e300), INT32_MIN);
  EXPECT_EQ(truncateToDevicePixel(NAN), INT32_MIN);
}

}  // namespace drawing_driver_test
