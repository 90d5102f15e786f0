#include "records/subplot_scales.h"

#include <gtest/gtest.h>

#include <cmath>

namespace subplot_scales_test {

// A 2-D subplot whose plot area is 0..1000 both ways (no margins).
SubplotRecord plainSubplot() {
  SubplotRecord s;
  resetSubplotRecord(&s);
  return s;
}

double pixelX(const SubplotRecord& s, double x) {
  double p;
  projectToPixels(&s, &x, nullptr, nullptr, 1, &p, nullptr, nullptr);
  return p;
}

TEST(SubplotScales, LinearLimitsFillTheMiddleOfThePlotArea) {
  SubplotRecord s = plainSubplot();
  double x[10], y[10];
  for (int i = 0; i < 10; i++) x[i] = y[i] = i + 1;
  extendSubplotLimits(&s, x, y, nullptr, 10);
  EXPECT_NEAR(pixelX(s, 1), 20, 1e-9);
  EXPECT_NEAR(pixelX(s, 10), 980, 1e-9);
  // Pixel y grows downwards: y = 1 at the bottom.
  double py;
  projectToPixels(&s, nullptr, y, nullptr, 1, nullptr, &py, nullptr);
  EXPECT_NEAR(py, 980, 1e-9);
  EXPECT_EQ(s.used, 1);
  double dx, dy;
  pixelToData(&s, 980, 20, &dx, &dy);
  EXPECT_NEAR(dx, 10, 1e-12);
  EXPECT_NEAR(dy, 10, 1e-12);

  SubplotRecord single = plainSubplot();
  double five = 5;
  extendSubplotLimits(&single, &five, nullptr, nullptr, 1);
  EXPECT_NEAR(pixelX(single, 4), 20, 1e-9);
  EXPECT_NEAR(pixelX(single, 6), 980, 1e-9);
}

TEST(SubplotScales, LogarithmicAxis) {
  SubplotRecord s = plainSubplot();
  s.scaleFlags = ScaleLogX;
  // Values a logarithmic axis cannot show do not widen it.
  double x[4] = {0, 0.001, -5, 1000};
  extendSubplotLimits(&s, x, nullptr, nullptr, 4);
  EXPECT_EQ(s.limitMin[AxisX], 0.001);
  EXPECT_NEAR(pixelX(s, 0.001), 20, 1e-9);
  EXPECT_NEAR(pixelX(s, 1000), 980, 1e-9);
  // ... and are gaps, as NaN is.
  double points[4] = {1, 0, -1, 10}, px[4];
  projectToPixels(&s, points, nullptr, nullptr, 4, px, nullptr, nullptr);
  EXPECT_TRUE(std::isnan(px[1]));
  EXPECT_TRUE(std::isnan(px[2]));
  EXPECT_EQ(px[3], pixelX(s, 10));
  EXPECT_EQ(px[0], pixelX(s, 1));
  double factor;
  pixelDeltaToData(&s, -s.xScale * std::log(10.0), 0, &factor, nullptr);
  EXPECT_NEAR(factor, 10, 1e-12);

  // Any span: 600 decades fill the axis.
  SubplotRecord wide = plainSubplot();
  wide.scaleFlags = ScaleLogX;
  double ends[2] = {1e-300, 1e300};
  extendSubplotLimits(&wide, ends, nullptr, nullptr, 2);
  EXPECT_NEAR(pixelX(wide, 1e-300), 20, 1e-9);
  EXPECT_NEAR(pixelX(wide, 1e300), 980, 1e-9);

  // Limits taken before the axis turned logarithmic keep a lower end of 0:
  // the axis then starts at 1e-6 of the upper one.
  SubplotRecord late = plainSubplot();
  double zeroTo[2] = {0, 1000};
  extendSubplotLimits(&late, zeroTo, nullptr, nullptr, 2);
  late.scaleFlags = ScaleLogX;
  updateSubplotTransform(&late, 1, 0.04);
  EXPECT_NEAR(pixelX(late, 0.001), 20, 1e-9);
  // No positive value at all: one decade from 1.
  SubplotRecord none = plainSubplot();
  none.scaleFlags = ScaleLogX | ScaleLogY;
  double negative[2] = {-3, 0};
  extendSubplotLimits(&none, zeroTo, negative, nullptr, 2);
  double py[2], one[2] = {1, 10};
  projectToPixels(&none, nullptr, one, nullptr, 2, nullptr, py, nullptr);
  EXPECT_NEAR(py[0], 980, 1e-9);
  EXPECT_NEAR(py[1], 20, 1e-9);
}

// Linear axes of any width and place: the scale stays finite from the
// smallest doubles to the largest.
TEST(SubplotScales, LinearAxesOfExtremeRanges) {
  const double ranges[][2] = {{-1.7e308, 1.7e308},
                              {1e-300, 1e-300 * (1 + 1e-12)},
                              {4.9e-324, 1e-310},
                              {1e300, 1e300 * (1 + 1e-12)}};
  for (const auto& r : ranges) {
    SCOPED_TRACE(testing::Message() << r[0] << " " << r[1]);
    SubplotRecord s = plainSubplot();
    extendSubplotLimits(&s, r, nullptr, nullptr, 2);
    double a = pixelX(s, r[0]), b = pixelX(s, r[1]);
    EXPECT_TRUE(std::isfinite(s.xScale) && s.xScale > 0);
    EXPECT_GE(a, 0);
    EXPECT_LE(b, 1000);
    EXPECT_LE(a, b);
    double lo, hi;
    getVisibleXRange(&s, &lo, &hi);
    EXPECT_LE(lo, r[0]);
    EXPECT_GE(hi, r[1]);
  }
}

TEST(SubplotScales, EmptySubplotHasTinyScales) {
  SubplotRecord s = plainSubplot();
  updateSubplotTransform(&s, 1, 0.04);
  EXPECT_EQ(s.xScale, 1e-9);
  EXPECT_EQ(s.yScale, 1e-9);
  EXPECT_EQ(s.altScale, 1e-9);
  EXPECT_EQ(s.used, 0);
}

TEST(SubplotScales, LockedAxisFiltersThePointsOfTheOther) {
  SubplotRecord s = plainSubplot();
  setSubplotLimits(&s, 1, 0, 0, 1);  // x range empty: only y is locked
  EXPECT_EQ(s.axisModes[AxisX], 0);
  EXPECT_EQ(s.axisModes[AxisY], SubplotAxisLocked);
  double x[3] = {0, 1, 2}, y[3] = {5, 0.5, 0.7};
  extendSubplotLimits(&s, x, y, nullptr, 3);
  EXPECT_EQ(s.limitMin[AxisX], 1);
  EXPECT_EQ(s.limitMax[AxisX], 2);
  EXPECT_EQ(s.limitMax[AxisY], 1);
  // Without z the z limits take in 0.
  EXPECT_EQ(s.limitMin[AxisZ], 0);
  // With the hold bit no limit changes.
  for (int32_t& mode : s.axisModes) mode |= SubplotAxisHold;
  double far[1] = {100};
  extendSubplotLimits(&s, far, far, nullptr, 1);
  resetSubplotAutoLimits(&s, true);
  EXPECT_EQ(s.limitMax[AxisX], 2);
}

TEST(SubplotScales, ExplicitLimitsFillThePlotAreaExactly) {
  SubplotRecord s = plainSubplot();
  setSubplotLimits(&s, 0, 10, -1, 1);
  EXPECT_EQ(pixelX(s, 0), 0);
  EXPECT_EQ(pixelX(s, 10), 1000);
  double lo, hi;
  getVisibleXRange(&s, &lo, &hi);
  EXPECT_NEAR(lo, 0, 1e-12);
  EXPECT_NEAR(hi, 10, 1e-12);
  getVisibleYRange(&s, &lo, &hi);
  EXPECT_NEAR(lo, -1, 1e-12);
  EXPECT_NEAR(hi, 1, 1e-12);
  // A mapping that gives no finite data falls back on the stored limits.
  s.xScale = std::nan("");
  getVisibleXRange(&s, &lo, &hi);
  EXPECT_EQ(hi, 10);
}

TEST(SubplotScales, ScaleLimitsLeaveEmptyRangesAndLockedAxesAlone) {
  SubplotRecord s = plainSubplot();
  double x[2] = {0, 4};
  extendSubplotLimits(&s, x, x, nullptr, 2);
  s.zoomValidX = s.zoomValidY = 1;
  setSubplotScaleLimits(&s, 1, 3, 5, 5, 0, 0);
  EXPECT_EQ(s.limitMin[AxisX], 1);
  EXPECT_EQ(s.axisModes[AxisX], SubplotAxisSet);
  EXPECT_EQ(s.zoomValidX, 0);
  EXPECT_EQ(s.zoomValidY, 1);
  EXPECT_EQ(s.axisModes[AxisY], SubplotAxisAutomatic);
  EXPECT_EQ(s.limitMax[AxisY], 4);
}

TEST(SubplotScales, PixelRectKeepsLockedMappings) {
  SubplotRecord s = plainSubplot();
  setSubplotLimits(&s, 0, 10, 0, 10);
  double before = pixelX(s, 5);
  setSubplotPixelRect(&s, 0, 500, 0, 1000);
  EXPECT_NEAR(pixelX(s, 5), before / 2, 1e-9);
  EXPECT_NEAR(pixelX(s, 10), 500, 1e-9);
}

TEST(SubplotScales, EqualAndUnitScales) {
  SubplotRecord s = plainSubplot();
  setSubplotPixelRect(&s, 0, 1000, 0, 500);
  s.scaleFlags = ScaleEqual;
  double x[2] = {0, 10}, y[2] = {0, 1};
  extendSubplotLimits(&s, x, y, nullptr, 2);
  EXPECT_NEAR(std::fabs(s.yScale), std::fabs(s.xScale), 1e-12);
  EXPECT_LT(s.yScale, 0);
  s.scaleFlags = ScaleUnit;
  updateSubplotTransform(&s, 1, 0.04);
  EXPECT_EQ(s.xScale, 1);
  EXPECT_EQ(s.yScale, -1);
  // The data value at the centre stays there.
  double cx, cy;
  pixelToData(&s, 500, 250, &cx, &cy);
  EXPECT_NEAR(cx, 5, 1e-12);
  EXPECT_NEAR(cy, 0.5, 1e-12);
}

TEST(SubplotScales, AlternateAxisAndHomogeneousLines) {
  SubplotRecord s = plainSubplot();
  setSubplotAltScaleActive(&s, true);
  double x[2] = {0, 1}, y[2] = {100, 200};
  extendSubplotLimits(&s, x, y, nullptr, 2);
  EXPECT_EQ(s.limitMax[AxisAltY], 200);
  EXPECT_EQ(s.limitMax[AxisY], -1e30);
  selectAlternateScale(&s, true);
  double py;
  projectToPixels(&s, nullptr, y, nullptr, 1, nullptr, &py, nullptr);
  EXPECT_NEAR(py, 980, 1e-9);
  double a, b, c;
  projectHomogeneousPoint(&s, 0, 1, 100, &a, &b, &c);
  EXPECT_EQ(a, 0);
  EXPECT_NEAR(c, 980, 1e-9);
  // x + y = 1 in data goes through the pixels of (0, 1) and (1, 0).
  selectAlternateScale(&s, false);
  setSubplotLimits(&s, 0, 1, 0, 1);
  projectHomogeneousPoint(&s, 1, 1, 1, &a, &b, &c);
  EXPECT_NEAR(a * pixelX(s, 0) + b * 0, c, 1e-9);
}

TEST(SubplotScales, CompatibleScales) {
  SubplotRecord a = plainSubplot(), b = plainSubplot();
  setSubplotLimits(&a, 0, 10, 0, 1);
  setSubplotLimits(&b, 0, 10, 0, 2);
  EXPECT_TRUE(haveCompatibleScales(&a, &b, true));
  EXPECT_FALSE(haveCompatibleScales(&a, &b, false));
  b.scaleFlags = ScaleDbX;
  EXPECT_FALSE(haveCompatibleScales(&a, &b, true));
}

}  // namespace subplot_scales_test
