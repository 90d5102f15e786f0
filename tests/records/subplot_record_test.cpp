/*
 * Checks how a subplot record is reset, changed and cleared. Each test starts from a record that
 * was filled with garbage and then reset, calls the setters and reads the fields directly. Several
 * setters depend on what was stored before, so the order of calls within a test matters: the first
 * scale or grid choice wins, and the sign of the line height follows the pixel rectangle.
 */
#include "records/subplot_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "records/subplot_scales.h"

namespace subplot_record_test {

SubplotRecord freshSubplot() {
  SubplotRecord s;
  std::memset(&s, 0x5A, sizeof s);  // garbage that the reset must overwrite
  resetSubplotRecord(&s);
  return s;
}

TEST(SubplotRecord, ResetValues) {
  SubplotRecord s = freshSubplot();
  // A minimum above its maximum stands for an empty range, which the first value taken in replaces
  // at both ends.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(s.limitMin[i], 1e30);
    EXPECT_EQ(s.limitMax[i], -1e30);
    EXPECT_EQ(s.axisModes[i], 0);
  }
  EXPECT_EQ(s.optionFlags, 0x138BBB);
  EXPECT_EQ(s.cameraFlags, 15);
  EXPECT_EQ(s.plotRight, 1000);
  EXPECT_EQ(s.layoutStale, 1);
  EXPECT_EQ(s.plotRef, -3);
  EXPECT_EQ(s.drawHandler, -2);
  EXPECT_EQ(s.mouseHandlers[9], -2);
  EXPECT_EQ(s.textScrollOffset, 0);
  EXPECT_EQ(getSubplotMenuFlags(&s), 0x100000);
  // The view matrix is computed for the default camera: D = (-3, -2, 1) / |.|.
  EXPECT_NEAR(s.viewMatrix[8], -3 / std::sqrt(14.0), 1e-15);
  EXPECT_EQ(s.viewMatrix[11], -1);
}

TEST(SubplotRecord, MenuAndOptionFlags) {
  SubplotRecord s = freshSubplot();
  setSubplotApplicableOptions(&s, 0x7FFFFF);
  // An unused subplot offers only the 0xE7000 part of the applicable options; the other bits
  // appear below, once it is used, 3-D and titled.
  EXPECT_EQ(getSubplotMenuFlags(&s), 0x100000 | 0xE7000);
  EXPECT_EQ(getSubplotOptionFlags(&s), 0x138BBB & ~0x8000 & ~0x10000);
  s.used = 1;
  s.is3d = 1;
  setSubplotTitle(&s, "t", 1);
  EXPECT_EQ(getSubplotMenuFlags(&s), 0x100000 | 0xE7000 | 0x8444 | 0x10000);
  EXPECT_EQ(getSubplotOptionFlags(&s), 0x138BBB);

  // The grid style is taken only while the options were not set.
  setSubplotContentOptions(&s, 0x7000, 0x2000);
  // The reset value 0x138BBB has none of the 0x7000 bits, so 0x2000 comes from this first call.
  EXPECT_EQ(s.optionFlags & 0x7000, 0x2000);
  setSubplotContentOptions(&s, 0x7000, 0x4000);
  EXPECT_EQ(s.optionFlags & 0x7000, 0x2000);
}

TEST(SubplotRecord, TitleAndLabelsAreCutToTheirFields) {
  SubplotRecord s = freshSubplot();
  const char* seventy = "0123456789012345678901234567890123456789012345678901234567890123456789";
  setSubplotTitle(&s, seventy, 70);
  // A title that is cut fills all 64 bytes and leaves no room for a terminator, so it is compared
  // by length and not as a C string.
  EXPECT_EQ(std::memcmp(s.title, seventy, 64), 0);
  EXPECT_EQ(s.axisLabels[0][0], 0);  // nothing ran over into the next field
  // A length of -1 reads up to the first zero byte.
  setSubplotTitle(&s, "ab\0cd", -1);
  EXPECT_STREQ(s.title, "ab");
  setSubplotAxisLabels(&s, "time", 4, nullptr, 0, "a label longer than sixteen", 27);
  EXPECT_STREQ(s.axisLabels[0], "time");
  EXPECT_EQ(std::memcmp(s.axisLabels[2], "a label longer t", 16), 0);
  EXPECT_EQ(s.scaleSet, 0);
  // Null labels leave the stored ones as they are.
  setSubplotAxisLabels(&s, nullptr, 0, nullptr, 0, nullptr, 0);
  EXPECT_STREQ(s.axisLabels[0], "time");
}

TEST(SubplotRecord, FirstScaleCommandDecidesTheLogAxes) {
  SubplotRecord s = freshSubplot();
  setSubplotScaleOptions(&s, 5, ScaleLogX);
  EXPECT_EQ(s.scaleFlags, ScaleLogX);
  EXPECT_EQ(s.scaleSet, 1);
  // The second command can no longer add ScaleLogY, but its ScaleDbX is still taken.
  setSubplotScaleOptions(&s, 6, ScaleLogY | ScaleDbX);
  EXPECT_EQ(s.scaleFlags, ScaleLogX | ScaleDbX);
  EXPECT_EQ(s.secondaryScale, 6);
  // This setter takes values and a mask: ScaleLogX is in the mask but not in the values, so it is
  // cleared, while ScaleDbX lies outside the mask and stays.
  setSubplotScaleFlags(&s, ScaleEqual, ScaleEqual | ScaleLogX);
  EXPECT_EQ(s.scaleFlags, ScaleEqual | ScaleDbX);
}

TEST(SubplotRecord, OptionChangesMoveThePlotAreaOnlyForMarginBits) {
  SubplotRecord s = freshSubplot();
  setSubplotMargins(&s, 5, 0.5, 2, 2);
  EXPECT_EQ(s.plotLeft, 60);
  EXPECT_EQ(s.plotTop, 40);
  changeSubplotOptionFlags(&s, 0, OptionGridX);
  EXPECT_EQ(s.plotLeft, 60);
  changeSubplotOptionFlags(&s, 0, OptionMargins);
  EXPECT_EQ(s.plotLeft, 0);
  EXPECT_EQ(s.plotBottom, 1000);
}

TEST(SubplotRecord, ClearKeepsRectanglesAndHandlers) {
  SubplotRecord s = freshSubplot();
  setSubplotPixelRect(&s, 10, 110, 20, 220);
  s.drawHandler = 7;
  // Zero differs from the reset value, so it shows that clearing with false keeps the options and
  // clearing with true restores them.
  s.optionFlags = 0;
  const double x[2] = {1, 2};
  extendSubplotLimits(&s, x, x, nullptr, 2);
  setSubplotTitle(&s, "title", 5);
  clearSubplotContents(&s, false);
  EXPECT_EQ(s.limitMin[0], 1e30);
  EXPECT_EQ(s.axisModes[0], 0);
  EXPECT_EQ(s.title[0], 0);
  EXPECT_EQ(s.outerRight, 110);
  EXPECT_EQ(s.drawHandler, 7);
  EXPECT_EQ(s.optionFlags, 0);
  clearSubplotContents(&s, true);
  EXPECT_EQ(s.optionFlags, 0x138BBB);
}

TEST(SubplotRecord, TextMetricsFollowTheDirectionOfTheYAxis) {
  SubplotRecord s = freshSubplot();
  setSubplotTextMetrics(&s, 8, 14);
  EXPECT_EQ(s.lineHeight, 14);
  setSubplotPixelRect(&s, 0, 100, 100, 0);  // y axis up
  EXPECT_EQ(s.lineHeight, -14);
  // The height is passed as a positive number again, yet the stored sign still follows the
  // rectangle.
  setSubplotTextMetrics(&s, 8, 14);
  EXPECT_EQ(s.lineHeight, -14);
  EXPECT_FALSE(isSubplotTopAboveBottom(&s));
}

}  // namespace subplot_record_test
