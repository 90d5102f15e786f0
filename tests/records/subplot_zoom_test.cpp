// Zoom, drag and lock on subplot records with exact limits: plot area
// 0..1000 both ways, x and y limits 0..10 filling it.
#include "records/subplot_zoom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "records/scale_lock.h"
#include "records/subplot_scales.h"

namespace subplot_zoom_test {

SubplotRecord tenByTen() {
  SubplotRecord s;
  resetSubplotRecord(&s);
  setSubplotLimits(&s, 0, 10, 0, 10);
  return s;
}

struct ZoomCase {
  const char* name;
  std::function<void(SubplotRecord*)> action;
  double x0, x1, y0, y1;
  bool yLocked;
};

TEST(SubplotZoom, ZoomsLeaveTheChangedAxesLockedWithExactLimits) {
  // Pixel y grows downwards: pixel 500 is y = 5, pixel 200 is y = 8.
  const ZoomCase cases[] = {
      {"click at x = 4 zooms in by 2",
       [](SubplotRecord* s) { zoomSubplotToRect(s, 400, 400, 500, 500); }, 2, 7, 2.5, 7.5, true},
      {"rectangle left to right",
       [](SubplotRecord* s) { zoomSubplotToRect(s, 200, 600, 200, 800); }, 2, 6, 2, 8, true},
      {"rectangle right to left",
       [](SubplotRecord* s) { zoomSubplotToRect(s, 600, 200, 800, 200); }, 2, 6, 2, 8, true},
      {"zoom out about the centre", [](SubplotRecord* s) { zoomOutSubplotAtPoint(s, 500, 500); },
       -5, 15, -5, 15, true},
      {"zoom at a point", [](SubplotRecord* s) { zoomSubplotAtPoint(s, 400, 500, 2); }, 2, 7, 2.5,
       7.5, true},
      {"x interval", [](SubplotRecord* s) { zoomSubplotXToInterval(s, 300, 100); }, 1, 3, 0, 10,
       false},
      {"x click", [](SubplotRecord* s) { zoomSubplotXToInterval(s, 400, 405); }, 2.0125, 7.0125, 0,
       10, false},
      {"x zoom out", [](SubplotRecord* s) { zoomOutSubplotXAtPoint(s, 0); }, 0, 20, 0, 10, false},
      {"drag", [](SubplotRecord* s) { dragSubplot(s, 100, -200); }, -1, 9, -2, 8, true},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    SubplotRecord s = tenByTen();
    s.axisModes[AxisY] = SubplotAxisSet;  // only a change locks y
    c.action(&s);
    EXPECT_NEAR(s.limitMin[AxisX], c.x0, 1e-12);
    EXPECT_NEAR(s.limitMax[AxisX], c.x1, 1e-12);
    EXPECT_NEAR(s.limitMin[AxisY], c.y0, 1e-12);
    EXPECT_NEAR(s.limitMax[AxisY], c.y1, 1e-12);
    EXPECT_EQ(s.axisModes[AxisX], SubplotAxisLocked);
    EXPECT_EQ(isSubplotScaleLocked(&s), c.yLocked);
    // The new limits fill the plot area (a drag moves the offset with them).
    double lo, hi;
    getVisibleXRange(&s, &lo, &hi);
    EXPECT_NEAR(lo, c.x0, 1e-9);
    EXPECT_NEAR(hi, c.x1, 1e-9);
  }
}

TEST(SubplotZoom, UnusedSubplotsAndThreeDimensionalZooms) {
  SubplotRecord unused;
  resetSubplotRecord(&unused);
  zoomSubplotToRect(&unused, 0, 10, 0, 10);
  dragSubplot(&unused, 5, 5);
  EXPECT_EQ(unused.axisModes[AxisX], 0);
  EXPECT_EQ(unused.limitMin[AxisX], 1e30);

  SubplotRecord s = tenByTen();
  setSubplot3d(&s, true);
  double z[2] = {0, 1};
  double xy[2] = {0, 10};
  s.axisModes[AxisZ] = SubplotAxisAutomatic;
  extendSubplotLimits(&s, xy, xy, z, 2);
  zoomSubplotToRect(&s, 500, 500, 500, 500);
  EXPECT_EQ(s.zoomFactor, 2);
  zoomOutSubplotAtPoint(&s, 500, 500);
  EXPECT_EQ(s.zoomFactor, 1);
  EXPECT_EQ(s.cameraFlags & CameraAutoZoom, 0);
}

TEST(SubplotZoom, LogarithmicAxes) {
  SubplotRecord s;
  resetSubplotRecord(&s);
  s.scaleFlags = ScaleLogX;
  setSubplotLimits(&s, 1, 1000, 0, 10);
  // A drag of -(x scale) ln 10 pixels multiplies both x limits by 10.
  dragSubplot(&s, -s.xScale * std::log(10.0), 0);
  EXPECT_NEAR(s.limitMin[AxisX], 10, 1e-9);
  EXPECT_NEAR(s.limitMax[AxisX], 10000, 1e-8);
  SubplotRecord click = s;
  // The plot area's centre is x = sqrt(10 x 10000) = 316.2...; a click
  // there halves the logarithmic distances.
  zoomSubplotToRect(&click, 500, 500, 500, 500);
  EXPECT_NEAR(click.limitMin[AxisX], std::sqrt(10 * std::sqrt(1e5)), 1e-9);
  EXPECT_NEAR(click.limitMax[AxisX], std::sqrt(10000 * std::sqrt(1e5)), 1e-8);
  zoomOutSubplotXAtPoint(&s, 500);
  EXPECT_NEAR(s.limitMin[AxisX], 100 / std::sqrt(1e5), 1e-9);
  EXPECT_NEAR(s.limitMax[AxisX], 1e8 / std::sqrt(1e5), 1e-3);
}

TEST(SubplotZoom, ZoomExtentsBoundRepeatedZooms) {
  SubplotRecord s = tenByTen();
  int zooms = 0;
  while (prepareSubplotZoomLimits(&s, true) && zooms < 100) {
    zoomSubplotAtPoint(&s, 500, 500, 1.25);
    zooms++;
  }
  // Refused once the range is within 1 % of 0.05 of the first range.
  EXPECT_LT(zooms, 100);
  EXPECT_LE(0.99 * (s.limitMax[AxisX] - s.limitMin[AxisX]), 0.5);
  EXPECT_GT(1.25 * (s.limitMax[AxisX] - s.limitMin[AxisX]), 0.5 * 0.99);
  // A refused zoom to a rectangle changes nothing.
  SubplotRecord before = s;
  zoomSubplotToRect(&s, 500, 500, 500, 500);
  EXPECT_EQ(s.limitMin[AxisX], before.limitMin[AxisX]);

  SubplotRecord out = tenByTen();
  zooms = 0;
  while (prepareSubplotZoomLimits(&out, false) && zooms < 100) {
    zoomOutSubplotAtPoint(&out, 500, 500);
    zooms++;
  }
  EXPECT_EQ(zooms, 5);  // 10 x 2^5 = 320 > 200
  EXPECT_FALSE(canZoomSubplot(&out, false));
  EXPECT_TRUE(canZoomSubplot(&out, true));
}

// On a logarithmic axis the extents bound the logarithm of the range: clicks
// reach down to a decade of an axis that spans six hundred, at its low end
// as at its high end.
TEST(SubplotZoom, EveryDecadeOfALogarithmicAxisIsReachable) {
  for (double pixel : {1.0, 999.0}) {
    SubplotRecord s;
    resetSubplotRecord(&s);
    s.scaleFlags = ScaleLogX | ScaleLogY;
    setSubplotLimits(&s, 1e-300, 1e300, 1e-300, 1e300);
    for (int32_t& mode : s.axisModes) mode = SubplotAxisAutomatic;
    int zooms = 0;
    while (prepareSubplotZoomLimits(&s, true) && zooms < 200) {
      zoomSubplotToRect(&s, pixel, pixel, 1000 - pixel, 1000 - pixel);
      zooms++;
    }
    EXPECT_LT(zooms, 200);
    EXPECT_LE(std::log10(s.limitMax[AxisX] / s.limitMin[AxisX]), 1.01) << pixel;
    EXPECT_LE(std::log10(s.limitMax[AxisY] / s.limitMin[AxisY]), 1.01) << pixel;
    // Near the end the click chose.
    double end = pixel < 500 ? 1e-300 : 1e300;
    EXPECT_LT(std::fabs(std::log10(s.limitMin[AxisX] / end)), 20) << pixel;
  }
}

TEST(SubplotZoom, HoldAndUnlock) {
  SubplotRecord s;
  resetSubplotRecord(&s);
  double data[2] = {0, 10};
  extendSubplotLimits(&s, data, data, nullptr, 2);
  holdSubplotScale(&s, true);
  double far[2] = {-50, 50};
  resetSubplotAutoLimits(&s, true);
  extendSubplotLimits(&s, far, far, far, 2);
  includeOriginInLimits(&s, true, true, true);
  EXPECT_EQ(s.limitMin[AxisX], 0);
  EXPECT_EQ(s.limitMax[AxisY], 10);
  holdSubplotScale(&s, false);
  EXPECT_EQ(s.axisModes[AxisX], SubplotAxisAutomatic);

  // A zoom locks x and y; unlocking lets the next drawing take its limits
  // from the data again.
  zoomSubplotToRect(&s, 200, 600, 200, 800);
  EXPECT_TRUE(isSubplotScaleLocked(&s));
  resetSubplotAutoLimits(&s, true);
  extendSubplotLimits(&s, far, far, nullptr, 2);
  EXPECT_NE(s.limitMin[AxisX], -50);
  unlockSubplotScale(&s);
  EXPECT_FALSE(isSubplotXLocked(&s));
  resetSubplotAutoLimits(&s, true);
  extendSubplotLimits(&s, far, far, nullptr, 2);
  EXPECT_EQ(s.limitMin[AxisX], -50);
  EXPECT_EQ(s.limitMax[AxisY], 50);
}

}  // namespace subplot_zoom_test
