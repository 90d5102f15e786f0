/*
 * Turns pixel positions from the mouse into new axis limits. Each zoom first measures the current
 * ranges against extents stored in the record, except where the caller is left to do that, then
 * converts pixels to data with the present offsets and scales, rewrites limitMin and limitMax, and
 * ends in finishZoom, which recomputes the transform. The conversions must come before that last
 * step, because they read the transform it replaces. Drags skip the recomputation and shift offset
 * and limits by matching amounts instead.
 */
#include "records/subplot_zoom.h"

#include <cmath>
#include <utility>

#include "records/subplot_scales.h"
#include "records/subplot_view.h"

namespace {

bool isLog(const SubplotRecord* s, int32_t bits) { return (s->scaleFlags & bits) != 0; }

// Zooms use the x and y axes themselves, never the alternate y axis.
double xData(const SubplotRecord* s, double px) {
  // Inverts pixel = offset + scale * value. With offset 100 and scale 50, pixel 200 gives 2; on a
  // logarithmic axis the 2 is a natural logarithm and the data is exp(2), about 7.39.
  double v = (px - s->xOffset) / s->xScale;
  return isLog(s, ScaleLogBitsX) ? std::exp(v) : v;
}
double yData(const SubplotRecord* s, double py) {
  double v = (py - s->yOffset) / s->yScale;
  return isLog(s, ScaleLogBitsY) ? std::exp(v) : v;
}

// The width of a range: a difference, or on a logarithmic axis the
// logarithm of the ratio, so that zooms reach any decade of a wide axis.
double widthOf(double lo, double hi, bool log) {
  return log ? std::log(hi) - std::log(lo) : hi - lo;
}

double rangeOf(double lo, double hi, double edgeLo, double edgeHi, bool log) {
  // A logarithm needs a positive lower limit, so otherwise the range comes from the data at the
  // plot edges. Equal limits fall back to the edges too, as their width would be zero.
  if (log && !(lo > 0)) return std::fabs(widthOf(edgeLo, edgeHi, true));
  return lo == hi ? std::fabs(widthOf(edgeLo, edgeHi, log)) : widthOf(lo, hi, log);
}

// Sets the extents of one axis from its range when they are missing; a
// logarithmic axis can always be zoomed in to one decade.
void ensureExtents(SubplotRecord* s, int axis, uint8_t* valid, double range, bool log) {
  // Extents already valid are kept, so later zooms are measured against the range found when they
  // were first set. An axis whose mode is zero or below gets none, and extentAllows then lets it
  // pass.
  if (*valid || s->axisModes[axis] <= 0) return;
  s->zoomSmallest[axis] = 0.05 * range;
  // Matters only above 20 decades: for 40 decades the range is about 92.1 and 5% of it 4.6, which
  // is cut to ln 10, about 2.3.
  if (log) s->zoomSmallest[axis] = std::fmin(s->zoomSmallest[axis], std::log(10.0));
  s->zoomLargest[axis] = 20 * range;
  *valid = 1;
}

// The 1% margins stop a zoom when the range has all but reached its extent, despite rounding. The
// negated comparisons let a range that is not a number pass.
bool extentAllows(const SubplotRecord* s, int axis, bool valid, double range, bool zoomIn) {
  if (!valid) return true;
  if (zoomIn) return !(0.99 * range <= s->zoomSmallest[axis]);
  return !(s->zoomLargest[axis] <= 1.01 * range);
}

// Halves the distance of both limits to the centre (geometric on a
// logarithmic axis).
void halveAbout(double* lo, double* hi, double centre, bool log) {
  // Limits 1 and 100 about 10 become about 3.16 and 31.6; on a linear axis 0 and 10 about 4 become
  // 2 and 7.
  if (log) {
    // Square roots first: the product of two limits may leave the doubles.
    *lo = std::sqrt(centre) * std::sqrt(*lo);
    *hi = std::sqrt(centre) * std::sqrt(*hi);
  } else {
    *lo = (centre + *lo) / 2;
    *hi = (centre + *hi) / 2;
  }
}

void storeOrdered(SubplotRecord* s, int axis, double a, double b) {
  if (a > b) std::swap(a, b);
  s->limitMin[axis] = a;
  s->limitMax[axis] = b;
}

// The end of every zoom: the changed axes fill the plot area exactly and
// stay locked.
void finishZoom(SubplotRecord* s, bool x, bool y) {
  // The Set mode lasts only for the update; the axis ends Locked whatever its mode was before. An
  // axis not flagged keeps its mode.
  if (x) s->axisModes[AxisX] = SubplotAxisSet;
  if (y) s->axisModes[AxisY] = SubplotAxisSet;
  updateSubplotTransform(s, 0, 0);
  if (x) s->axisModes[AxisX] = SubplotAxisLocked;
  if (y) s->axisModes[AxisY] = SubplotAxisLocked;
}

// On a plot area 500 pixels wide, a span under 10 pixels is small and exactly 10 is not. The
// extent is negative when y grows downward, hence its absolute value.
bool isSmall(double a, double b, double extent) {
  return std::fabs(a - b) * 50 < std::fabs(extent);
}

// A factor above 1 narrows the range and one below 1 widens it; it must not be zero. On a
// logarithmic axis both limit and centre must be positive.
double zoomLimit(double limit, double centre, double factor, bool log) {
  if (!log) return centre + (limit - centre) / factor;
  return std::exp((std::log(limit) - std::log(centre)) / factor + std::log(centre));
}

// New limits of a zoom out by 2 about `centre`, the data at the plot-area
// edges being edgeLo and edgeHi.
void zoomOutAxis(SubplotRecord* s, int axis, double centre, double edgeLo, double edgeHi,
                 bool log) {
  if (log) {
    // This is limit squared over centre, dividing first to keep the intermediate small: 1 and 100
    // about 10 become 0.1 and 1000.
    s->limitMin[axis] = s->limitMin[axis] / centre * s->limitMin[axis];
    s->limitMax[axis] = s->limitMax[axis] / centre * s->limitMax[axis];
  } else {
    // Edges 0 and 10 about 4 give -4 and 16: twice the width, with 4 still at 40% of it.
    storeOrdered(s, axis, 2 * edgeLo - centre, 2 * edgeHi - centre);
  }
}

void dragAxis(SubplotRecord* s, int axis, double* offset, double scale, double d, bool log) {
  *offset += d;
  // Data at a fixed pixel falls by d / scale as the offset grows by d, so the limits follow: 100
  // pixels at 50 per unit lowers them by 2. On a logarithmic axis that shift is a factor.
  if (log) {
    double factor = std::exp(-d / scale);
    s->limitMin[axis] *= factor;
    s->limitMax[axis] *= factor;
  } else {
    s->limitMin[axis] -= d / scale;
    s->limitMax[axis] -= d / scale;
  }
  s->axisModes[axis] = SubplotAxisLocked;
}

}  // namespace

bool prepareSubplotZoomLimits(SubplotRecord* subplot, bool zoomIn) {
  SubplotRecord* s = subplot;
  bool logX = isLog(s, ScaleLogBitsX), logY = isLog(s, ScaleLogBitsY);
  double xr = rangeOf(s->limitMin[AxisX], s->limitMax[AxisX], xData(s, s->plotLeft),
                      xData(s, s->plotRight), logX);
  double yr = rangeOf(s->limitMin[AxisY], s->limitMax[AxisY], yData(s, s->plotBottom),
                      yData(s, s->plotTop), logY);
  // Both axes get their extents before either is tested, so a refusal on x does not leave y
  // without them.
  ensureExtents(s, AxisX, &s->zoomValidX, xr, logX);
  ensureExtents(s, AxisY, &s->zoomValidY, yr, logY);
  return extentAllows(s, AxisX, s->zoomValidX, xr, zoomIn) &&
         extentAllows(s, AxisY, s->zoomValidY, yr, zoomIn);
}

bool canZoomSubplot(SubplotRecord* subplot, bool zoomIn) {
  SubplotRecord* s = subplot;
  bool log = isLog(s, ScaleLogBitsX);
  double xr = rangeOf(s->limitMin[AxisX], s->limitMax[AxisX], xData(s, s->plotLeft),
                      xData(s, s->plotRight), log);
  ensureExtents(subplot, AxisX, &subplot->zoomValidX, xr, log);
  return extentAllows(subplot, AxisX, subplot->zoomValidX, xr, zoomIn);
}

void zoomSubplotToRect(SubplotRecord* subplot, double x0, double x1, double y0, double y1) {
  SubplotRecord* s = subplot;
  if (!s->used || !prepareSubplotZoomLimits(s, true)) return;
  // One short side is enough: a long thin rectangle also counts as small and zooms both axes about
  // its centre.
  bool small =
      isSmall(x0, x1, s->plotRight - s->plotLeft) || isSmall(y0, y1, s->plotTop - s->plotBottom);
  if (s->is3d) {
    if (small) zoomCamera(s, 2);
  } else if (small) {
    double cx = xData(s, (x0 + x1) / 2), cy = yData(s, (y0 + y1) / 2);
    halveAbout(&s->limitMin[AxisX], &s->limitMax[AxisX], cx, isLog(s, ScaleLogBitsX));
    halveAbout(&s->limitMin[AxisY], &s->limitMax[AxisY], cy, isLog(s, ScaleLogBitsY));
  } else {
    storeOrdered(s, AxisX, xData(s, x0), xData(s, x1));
    storeOrdered(s, AxisY, yData(s, y0), yData(s, y1));
  }
  finishZoom(s, true, true);
}

void zoomSubplotAtPoint(SubplotRecord* subplot, double px, double py, double factor) {
  SubplotRecord* s = subplot;
  double cx = xData(s, px), cy = yData(s, py);
  bool logX = isLog(s, ScaleLogBitsX), logY = isLog(s, ScaleLogBitsY);
  for (int i : {0, 1}) {
    double* lx = i == 0 ? &s->limitMin[AxisX] : &s->limitMax[AxisX];
    double* ly = i == 0 ? &s->limitMin[AxisY] : &s->limitMax[AxisY];
    *lx = zoomLimit(*lx, cx, factor, logX);
    *ly = zoomLimit(*ly, cy, factor, logY);
  }
  finishZoom(s, true, true);
}

void zoomSubplotXToInterval(SubplotRecord* subplot, double px0, double px1) {
  SubplotRecord* s = subplot;
  if (!s->used || !canZoomSubplot(s, true)) return;
  // Only the horizontal span counts here, and y keeps its limits and mode.
  if (isSmall(px0, px1, s->plotRight - s->plotLeft)) {
    halveAbout(&s->limitMin[AxisX], &s->limitMax[AxisX], xData(s, (px0 + px1) / 2),
               isLog(s, ScaleLogBitsX));
  } else {
    storeOrdered(s, AxisX, xData(s, px0), xData(s, px1));
  }
  finishZoom(s, true, false);
}

void zoomOutSubplotAtPoint(SubplotRecord* subplot, double px, double py) {
  SubplotRecord* s = subplot;
  if (!s->used || !prepareSubplotZoomLimits(s, false)) return;
  if (s->is3d) {
    zoomCamera(s, 0.5);
    return;
  }
  zoomOutAxis(s, AxisX, xData(s, px), xData(s, s->plotLeft), xData(s, s->plotRight),
              isLog(s, ScaleLogBitsX));
  zoomOutAxis(s, AxisY, yData(s, py), yData(s, s->plotBottom), yData(s, s->plotTop),
              isLog(s, ScaleLogBitsY));
  finishZoom(s, true, true);
}

void zoomOutSubplotXAtPoint(SubplotRecord* subplot, double px) {
  SubplotRecord* s = subplot;
  if (!s->used || !canZoomSubplot(s, false)) return;
  zoomOutAxis(s, AxisX, xData(s, px), xData(s, s->plotLeft), xData(s, s->plotRight),
              isLog(s, ScaleLogBitsX));
  finishZoom(s, true, false);
}

void dragSubplot(SubplotRecord* subplot, double dx, double dy) {
  SubplotRecord* s = subplot;
  if (!s->used) return;
  dragAxis(s, AxisX, &s->xOffset, s->xScale, dx, isLog(s, ScaleLogBitsX));
  dragAxis(s, AxisY, &s->yOffset, s->yScale, dy, isLog(s, ScaleLogBitsY));
  // The alternate y axis has its own scale and offset but moves by the same pixels as y, so curves
  // on both stay together.
  dragAxis(s, AxisAltY, &s->altOffset, s->altScale, dy, isLog(s, ScaleLogBitsAltY));
}

void dragSubplotX(SubplotRecord* subplot, double dx) {
  SubplotRecord* s = subplot;
  if (!s->used) return;
  // With either flag set the drag goes through all axes: a dy of 0 leaves the y limits as they
  // are, but locks y and the alternate y axis as well.
  if (s->scaleFlags & (ScaleEqual | ScaleUnit)) {
    dragSubplot(s, dx, 0);
    return;
  }
  dragAxis(s, AxisX, &s->xOffset, s->xScale, dx, isLog(s, ScaleLogBitsX));
}
