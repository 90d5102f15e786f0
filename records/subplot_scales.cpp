#include "records/subplot_scales.h"

#include <cmath>
#include <initializer_list>

#include "records/subplot_view.h"

namespace {

// One axis of the 2-D transform: where its limits, offset and scale live.
struct AxisRef {
  int index;  // into the mode and limit arrays
  double* offset;
  double* scale;
  int32_t logBits;
};

AxisRef xAxis(SubplotRecord* s) { return {AxisX, &s->xOffset, &s->xScale, ScaleLogBitsX}; }
AxisRef yAxisOf(SubplotRecord* s, bool alternate) {
  if (alternate) return {AxisAltY, &s->altOffset, &s->altScale, ScaleLogBitsAltY};
  return {AxisY, &s->yOffset, &s->yScale, ScaleLogBitsY};
}
// The y axis that limits and points refer to.
int dataYAxis(const SubplotRecord* s) { return s->rangeUsesAlternate ? AxisAltY : AxisY; }

struct Mapping {
  double offset;
  double scale;
  bool log;
};
Mapping xMapping(const SubplotRecord* s) {
  return {s->xOffset, s->xScale, (s->scaleFlags & ScaleLogBitsX) != 0};
}
// The y mapping used by conversions (alternate under the selection flag).
Mapping yMapping(const SubplotRecord* s, bool alternate) {
  if (alternate) return {s->altOffset, s->altScale, (s->scaleFlags & ScaleLogBitsAltY) != 0};
  return {s->yOffset, s->yScale, (s->scaleFlags & ScaleLogBitsY) != 0};
}
// One rounding (fma): on a narrow axis far from zero, offset and scale * v
// are both large and nearly cancel.
double toPixel(const Mapping& m, double v) {
  return std::fma(m.scale, m.log ? std::log(v) : v, m.offset);
}
double toData(const Mapping& m, double p) {
  double v = (p - m.offset) / m.scale;
  return m.log ? std::exp(v) : v;
}

bool isLogAxis(const SubplotRecord* s, int axis) {
  switch (axis) {
    case AxisX:
      return (s->scaleFlags & ScaleLogBitsX) != 0;
    case AxisY:
      return (s->scaleFlags & ScaleLogBitsY) != 0;
    case AxisAltY:
      return (s->scaleFlags & ScaleLogBitsAltY) != 0;
    default:
      return false;
  }
}

}  // namespace

double singleValueHalfWidth(double v) { return std::fmax(1, 1e-6 * std::fabs(v)); }

bool isRoundingSpan(double lo, double hi, double* mid) {
  if (!(lo <= hi) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  double big = std::fmax(std::fabs(lo), std::fabs(hi));
  double ulp = std::nextafter(big, INFINITY) - big;
  if (hi - lo > 32 * ulp) return false;
  *mid = lo / 2 + hi / 2;
  return true;
}

namespace {

// The narrowest width of an axis whose values reach `big` (in axis units,
// logarithms on a log axis): offset holds about room / width * big, and its
// rounding then moves the picture by at most eight pixels (within the
// margin of an axis of some hundred pixels); the scale stays
// finite down to the smallest widths.
double narrowestWidth(double room, double big) {
  return std::fabs(room) * std::fmax(0x1p-56 * big, 1e-307);
}

// Offset and scale of one axis from its limits; length is the signed pixel
// extent of the plot area and base the pixel of the low end. Limits that
// differ by more than rounding fill the axis whatever their span; one value
// (or a span of rounding) stands in the middle of a range about it (a decade each way on a log
// axis).
void fitAxis(SubplotRecord* s, const AxisRef& axis, double length, double base, double t, double f,
             bool emptyIsUnit) {
  double lo = s->limitMin[axis.index];
  double hi = s->limitMax[axis.index];
  double room = length * (1 - f);
  const bool log = s->scaleFlags & axis.logBits;
  // Values that differ only by rounding (-1 and -0.9999999999999999 from
  // two root computations) are one value, not a range to magnify.
  double mid;
  if (isRoundingSpan(lo, hi, &mid)) lo = hi = mid;
  if (log) {
    // Limits come from positive values, over any span; a lower limit that
    // is not positive (values taken before the axis turned logarithmic)
    // starts the axis a relative tolerance below the upper one, and an axis
    // without a positive value shows one decade.
    if (!(hi > 0 && lo <= hi)) {
      lo = 1;
      hi = 10;
    } else if (!(lo > 0)) {
      lo = hi * t;
    }
    lo = std::log(lo);
    hi = std::log(hi);
  } else if (lo > hi && emptyIsUnit) {
    lo = -1;
    hi = 1;
  }
  if (!(lo < hi)) {
    // One value: a decade each way on a log axis; on a linear one plus and
    // minus 1 about it, or a millionth of it where 1 would be lost in its
    // precision.
    double half = log ? std::log(10.0) : singleValueHalfWidth(lo);
    lo -= half;
    hi = lo + 2 * half;
  }
  double big = std::fmax(std::fabs(lo), std::fabs(hi));
  double width = narrowestWidth(room, big);
  if (hi / 2 - lo / 2 < width / 2) {
    double mid = lo / 2 + hi / 2;
    lo = mid - width / 2;
    hi = mid + width / 2;
  }
  // Half the range first: the whole one may exceed the largest double.
  double scale = room / 2 / (hi / 2 - lo / 2);
  double offset = std::fma(-scale, lo, base);
  if (!std::isfinite(scale) || !std::isfinite(offset)) {
    scale = 1e6;
    offset = 0;
  }
  *axis.offset = offset;
  *axis.scale = scale;
}

void avoidZeroScale(double* scale) {
  if (*scale == 0) *scale = 1e-30;
}

void widen(SubplotRecord* s, int axis, double v) {
  // Empty limits (+1e30, -1e30 at the start) take the first value as they
  // are, also one beyond 1e30.
  if (s->limitMin[axis] > s->limitMax[axis]) {
    s->limitMin[axis] = s->limitMax[axis] = v;
    return;
  }
  if (v < s->limitMin[axis]) s->limitMin[axis] = v;
  if (v > s->limitMax[axis]) s->limitMax[axis] = v;
}

bool inside(const SubplotRecord* s, int axis, double v) {
  return v >= s->limitMin[axis] && v <= s->limitMax[axis];
}

// Widens one axis with the values whose companion lies inside the
// companion axis' limits (when filter is set).
void widenWithValues(SubplotRecord* s, int axis, const double* v, const double* other,
                     int otherAxis, bool filter, int32_t n) {
  const bool log = isLogAxis(s, axis);
  for (int32_t i = 0; i < n; i++) {
    // Inf is a gap like NaN: limits come from the finite values only; a
    // logarithmic axis cannot show a value that is not positive.
    if (!std::isfinite(v[i]) || (log && !(v[i] > 0))) continue;
    if (filter && !inside(s, otherAxis, other[i])) continue;
    widen(s, axis, v[i]);
  }
  s->axisModes[axis] = SubplotAxisAutomatic;
}

// Keeps the data value at the centre pixel when a scale changes.
void rescaleAbout(double centre, double newScale, double* offset, double* scale) {
  *offset = centre - newScale / *scale * (centre - *offset);
  *scale = newScale;
}

void storeRange(SubplotRecord* s, int axis, double lo, double hi, int32_t mode) {
  s->limitMin[axis] = lo;
  s->limitMax[axis] = hi;
  s->axisModes[axis] = mode;
}

void setLimitsAndLock(SubplotRecord* s, const int* axes, const double* lo, const double* hi,
                      int n) {
  bool set[3] = {false, false, false};
  for (int i = 0; i < n; i++) {
    if (lo[i] < hi[i]) {
      storeRange(s, axes[i], lo[i], hi[i], SubplotAxisSet);
      set[i] = true;
    }
  }
  updateSubplotTransform(s, 0, 0);
  for (int i = 0; i < n; i++) {
    if (set[i]) s->axisModes[axes[i]] = SubplotAxisLocked;
  }
}

// Signed ratio of new to old extent; an old extent of zero keeps the scale.
double extentRatio(double now, double before) { return before != 0 ? now / before : 1; }

// The factor on margins that take `margins` of an extent: 1 while they take
// at most half of it, else what brings them to half.
double marginShare(double extent, double margins) {
  return margins > 0.5 * extent ? 0.5 * extent / margins : 1;
}

void projectAxis(const Mapping& m, const double* v, int32_t n, double* out) {
  if (!m.log) {
    for (int32_t i = 0; i < n; i++) out[i] = std::fma(m.scale, v[i], m.offset);
    return;
  }
  // A value that is not positive has no place on the axis: a gap, as NaN.
  for (int32_t i = 0; i < n; i++)
    out[i] = v[i] > 0 ? std::fma(m.scale, std::log(v[i]), m.offset) : std::nan("");
}

}  // namespace

void resetSubplotAutoLimits(SubplotRecord* subplot, bool clearAltFlags) {
  for (int i = 0; i < 4; i++) {
    if (subplot->axisModes[i] < SubplotAxisLocked) {
      subplot->limitMin[i] = subplot->initialMin[i];
      subplot->limitMax[i] = subplot->initialMax[i];
      subplot->axisModes[i] = SubplotAxisAutomatic;
    }
  }
  if (clearAltFlags) {
    subplot->categoryAxes = 0;
    subplot->placeholderLimits = 0;
    subplot->rangeUsesAlternate = 0;
    subplot->drawUsesAlternate = 0;
    subplot->hasAlternateScale = 0;
  }
}

namespace {

// The unit square of an empty plot gives way to the first data.
void dropPlaceholderLimits(SubplotRecord* s) {
  for (int axis : {int(AxisX), dataYAxis(s)}) {
    if (!(s->placeholderLimits & (axis == AxisX ? 1 : 2))) continue;
    if (s->axisModes[axis] < SubplotAxisSet) {
      s->limitMin[axis] = s->initialMin[axis];
      s->limitMax[axis] = s->initialMax[axis];
    }
  }
  s->placeholderLimits = 0;
}

}  // namespace

void showAxesOfEmptyPlot(SubplotRecord* subplot) {
  SubplotRecord* s = subplot;
  if (s->limitMin[AxisX] <= s->limitMax[AxisX] || s->axisModes[AxisX] >= SubplotAxisSet) return;
  int yAxis = dataYAxis(s);
  // A logarithmic axis shows the decade from 1 instead.
  auto unit = [s](int axis) {
    bool log = isLogAxis(s, axis);
    storeRange(s, axis, log ? 1 : 0, log ? 10 : 1, SubplotAxisAutomatic);
  };
  s->placeholderLimits = 1;
  unit(AxisX);
  if (s->limitMin[yAxis] > s->limitMax[yAxis] && s->axisModes[yAxis] < SubplotAxisSet) {
    s->placeholderLimits |= 2;
    unit(yAxis);
  }
  updateSubplotTransform(s, 1, 0.04);
}

void extendSubplotLimits(SubplotRecord* subplot, const double* x, const double* y, const double* z,
                         int32_t count) {
  if (subplot->placeholderLimits) dropPlaceholderLimits(subplot);
  int yAxis = dataYAxis(subplot);
  if (x && subplot->axisModes[AxisX] < SubplotAxisSet) {
    bool filter = y && subplot->axisModes[yAxis] >= SubplotAxisSet;
    widenWithValues(subplot, AxisX, x, y, yAxis, filter, count);
  }
  if (y && subplot->axisModes[yAxis] < SubplotAxisSet) {
    bool filter = x && subplot->axisModes[AxisX] >= SubplotAxisSet;
    widenWithValues(subplot, yAxis, y, x, AxisX, filter, count);
  }
  if (subplot->axisModes[AxisZ] < SubplotAxisSet) {
    if (z) {
      widenWithValues(subplot, AxisZ, z, nullptr, AxisZ, false, count);
      // No finite z at all: a flat surface's axis rather than the empty marks.
      if (subplot->limitMin[AxisZ] > subplot->limitMax[AxisZ]) widen(subplot, AxisZ, 0);
    } else {
      widen(subplot, AxisZ, 0);
      subplot->axisModes[AxisZ] = SubplotAxisAutomatic;
    }
  }
  updateSubplotTransform(subplot, 1, 0.04);
}

void includeOriginInLimits(SubplotRecord* subplot, bool includeX, bool includeY, bool includeZ) {
  if (subplot->placeholderLimits) dropPlaceholderLimits(subplot);
  const int axes[3] = {AxisX, dataYAxis(subplot), AxisZ};
  const bool flags[3] = {includeX, includeY, includeZ};
  for (int i = 0; i < 3; i++) {
    int axis = axes[i];
    if (!flags[i] || subplot->axisModes[axis] >= SubplotAxisSet) continue;
    widen(subplot, axis, isLogAxis(subplot, axis) ? 1 : 0);
    subplot->axisModes[axis] = SubplotAxisAutomatic;
  }
  updateSubplotTransform(subplot, 1, 0.04);
}

void setSubplotLimits(SubplotRecord* subplot, double xMin, double xMax, double yMin, double yMax) {
  const int axes[2] = {AxisX, dataYAxis(subplot)};
  const double lo[2] = {xMin, yMin};
  const double hi[2] = {xMax, yMax};
  setLimitsAndLock(subplot, axes, lo, hi, 2);
}

void setSubplotLimits3(SubplotRecord* subplot, double xMin, double xMax, double yMin, double yMax,
                       double zMin, double zMax) {
  const int axes[3] = {AxisX, AxisY, AxisZ};
  const double lo[3] = {xMin, yMin, zMin};
  const double hi[3] = {xMax, yMax, zMax};
  setLimitsAndLock(subplot, axes, lo, hi, 3);
}

void setSubplotScaleLimits(SubplotRecord* subplot, double xMin, double xMax, double yMin,
                           double yMax, double zMin, double zMax) {
  const int axes[3] = {AxisX, dataYAxis(subplot), AxisZ};
  const double lo[3] = {xMin, yMin, zMin};
  const double hi[3] = {xMax, yMax, zMax};
  uint8_t* valid[3] = {&subplot->zoomValidX, &subplot->zoomValidY, nullptr};
  int32_t saved[3];
  for (int i = 0; i < 3; i++) {
    int32_t& mode = subplot->axisModes[axes[i]];
    saved[i] = mode;
    if (!(lo[i] < hi[i])) {
      mode = SubplotAxisLocked;  // treated as locked for the update only
    } else if (saved[i] < SubplotAxisLocked) {
      storeRange(subplot, axes[i], lo[i], hi[i], SubplotAxisSet);
      saved[i] = SubplotAxisSet;
      if (valid[i]) *valid[i] = 0;
    }
  }
  updateSubplotTransform(subplot, 1, 0.04);
  for (int i = 0; i < 3; i++) subplot->axisModes[axes[i]] = saved[i];
}

void getSubplotLimits(const SubplotRecord* subplot, double* xMin, double* xMax, double* yMin,
                      double* yMax, double* zMin, double* zMax) {
  if (xMin) *xMin = subplot->limitMin[AxisX];
  if (xMax) *xMax = subplot->limitMax[AxisX];
  if (yMin) *yMin = subplot->limitMin[AxisY];
  if (yMax) *yMax = subplot->limitMax[AxisY];
  if (zMin) *zMin = subplot->limitMin[AxisZ];
  if (zMax) *zMax = subplot->limitMax[AxisZ];
}

void setSubplotPixelRect(SubplotRecord* subplot, double left, double right, double top,
                         double bottom) {
  SubplotRecord* s = subplot;
  double unit = std::fabs(s->lineHeight);
  s->lineHeight = top <= bottom ? unit : -unit;
  double pl = left, pr = right, pt = top, pb = bottom;
  if (s->optionFlags & OptionMargins) {
    // Margins that would take more than half the rectangle shrink to half
    // of it, so that the plot area stays inside its rectangle.
    double ml = s->charWidth * s->marginLeft;
    double mr = s->charWidth * (s->hasAlternateScale ? s->marginLeft : s->marginRight);
    double mt = s->lineHeight * s->marginTop, mb = s->lineHeight * s->marginBottom;
    double kx = marginShare(std::fabs(right - left), std::fabs(ml + mr));
    double ky = marginShare(std::fabs(bottom - top), std::fabs(mt + mb));
    pl = left + kx * ml;
    pr = right - kx * mr;
    pt = top + ky * mt;
    pb = bottom - ky * mb;
  }
  // Locked axes keep their mapping relative to the plot area.
  double oldWidth = s->plotRight - s->plotLeft, newWidth = pr - pl;
  double oldHeight = s->plotTop - s->plotBottom, newHeight = pt - pb;
  double rx = extentRatio(newWidth, oldWidth);
  double ry = extentRatio(newHeight, oldHeight);
  if (s->scaleFlags & ScaleEqual) {
    double g = extentRatio(std::fabs(newWidth) + std::fabs(newHeight),
                           std::fabs(oldWidth) + std::fabs(oldHeight));
    rx = rx < 0 ? -g : g;
    ry = ry < 0 ? -g : g;
  }
  double oldCx = (s->plotLeft + s->plotRight) / 2, newCx = (pl + pr) / 2;
  double oldCy = (s->plotTop + s->plotBottom) / 2, newCy = (pt + pb) / 2;
  if (s->axisModes[AxisX] > SubplotAxisSet) s->xOffset = newCx - (oldCx - s->xOffset) * rx;
  if (s->axisModes[AxisY] > SubplotAxisSet) s->yOffset = newCy - (oldCy - s->yOffset) * ry;
  if (s->axisModes[AxisAltY] > SubplotAxisSet) {
    s->altOffset = newCy - (oldCy - s->altOffset) * ry;
  }
  s->xScale *= rx;
  s->yScale *= ry;
  s->altScale *= ry;
  s->plotLeft = pl;
  s->plotRight = pr;
  s->plotTop = pt;
  s->plotBottom = pb;
  s->outerLeft = left;
  s->outerRight = right;
  s->outerTop = top;
  s->outerBottom = bottom;
  updateSubplotTransform(s, 1, 0.04);
}

void setSubplotMargins(SubplotRecord* subplot, double left, double right, double top,
                       double bottom) {
  subplot->marginLeft = left;
  subplot->marginRight = right;
  subplot->marginTop = top;
  subplot->marginBottom = bottom;
  setSubplotPixelRect(subplot, subplot->outerLeft, subplot->outerRight, subplot->outerTop,
                      subplot->outerBottom);
  subplot->layoutStale = 0;
}

void getSubplotMarginSize(const SubplotRecord* subplot, double* horizontal, double* vertical) {
  if (horizontal) {
    *horizontal = 2 * (subplot->marginLeft + subplot->marginRight) * subplot->charWidth;
  }
  if (vertical) {
    *vertical = 2 * (subplot->marginTop + subplot->marginBottom) * std::fabs(subplot->lineHeight);
  }
}

void getSubplotRect(const SubplotRecord* subplot, double* left, double* right, double* top,
                    double* bottom) {
  if (left) *left = subplot->outerLeft;
  if (right) *right = subplot->outerRight;
  if (top) *top = subplot->outerTop;
  if (bottom) *bottom = subplot->outerBottom;
}

bool isSubplotTopAboveBottom(const SubplotRecord* subplot) {
  return !(subplot->plotTop > subplot->plotBottom);
}

void getSubplotOriginOffset(const SubplotRecord* first, const SubplotRecord* second, double* x,
                            double* y) {
  if (x) *x += second->plotLeft - first->plotLeft;
  if (y) *y += second->plotTop - first->plotTop;
}

void updateSubplotTransform(SubplotRecord* subplot, int toleranceFlag, double marginFraction) {
  SubplotRecord* s = subplot;
  if (s->limitMin[AxisX] > s->limitMax[AxisX]) {
    s->xOffset = s->yOffset = s->altOffset = 0;
    s->xScale = s->yScale = s->altScale = 1e-9;
    return;
  }
  if (s->is3d && s->axisModes[AxisZ] < SubplotAxisLocked) {
    update3dViewTransform(s);
    s->used = 1;
    return;
  }
  double t = toleranceFlag ? 1e-6 : 1e-24;
  double f = marginFraction;
  if (s->axisModes[AxisX] < SubplotAxisLocked) {
    fitAxis(s, xAxis(s), s->plotRight - s->plotLeft,
            f * s->plotRight / 2 + (1 - f / 2) * s->plotLeft, t, f, false);
  }
  double height = s->plotTop - s->plotBottom;
  double base = f * s->plotTop / 2 + (1 - f / 2) * s->plotBottom;
  for (bool alternate : {false, true}) {
    AxisRef axis = yAxisOf(s, alternate);
    if (s->axisModes[axis.index] < SubplotAxisLocked) fitAxis(s, axis, height, base, t, f, true);
  }
  avoidZeroScale(&s->xScale);
  avoidZeroScale(&s->yScale);
  avoidZeroScale(&s->altScale);
  s->used = 1;
  if (s->scaleFlags & ScaleEqual) equalizeSubplotScales(s);
  if (s->scaleFlags & ScaleUnit) setUnitSubplotScales(s);
}

void equalizeSubplotScales(SubplotRecord* subplot) {
  SubplotRecord* s = subplot;
  if (s->axisModes[AxisX] >= SubplotAxisLocked || s->axisModes[AxisY] >= SubplotAxisLocked) {
    return;
  }
  double ax = std::fabs(s->xScale), ay = std::fabs(s->yScale);
  if (ay >= ax) {
    rescaleAbout((s->plotTop + s->plotBottom) / 2, std::copysign(ax, s->yScale), &s->yOffset,
                 &s->yScale);
  } else {
    rescaleAbout((s->plotLeft + s->plotRight) / 2, std::copysign(ay, s->xScale), &s->xOffset,
                 &s->xScale);
  }
}

void setUnitSubplotScales(SubplotRecord* subplot) {
  SubplotRecord* s = subplot;
  if (s->axisModes[AxisX] >= SubplotAxisLocked || s->axisModes[AxisY] >= SubplotAxisLocked) {
    return;
  }
  rescaleAbout((s->plotLeft + s->plotRight) / 2, std::copysign(1.0, s->xScale), &s->xOffset,
               &s->xScale);
  rescaleAbout((s->plotTop + s->plotBottom) / 2, std::copysign(1.0, s->yScale), &s->yOffset,
               &s->yScale);
}

bool haveCompatibleScales(const SubplotRecord* first, const SubplotRecord* second, bool xOnly) {
  auto bitsDiffer = [&](int32_t mask) {
    return ((first->scaleFlags ^ second->scaleFlags) & mask) != 0;
  };
  if (bitsDiffer(ScaleLogBitsX) || bitsDiffer(ScaleEqual) || bitsDiffer(ScaleUnit)) return false;
  if (!(std::fabs(first->xScale / second->xScale - 1) <= 0.001)) return false;
  if (!(std::fabs((first->xOffset - first->plotLeft) - (second->xOffset - second->plotLeft)) <=
        0.1)) {
    return false;
  }
  if (xOnly) return true;
  if (bitsDiffer(ScaleLogBitsY)) return false;
  if (!(std::fabs(first->yScale / second->yScale - 1) <= 0.001)) return false;
  return std::fabs((first->yOffset - first->plotTop) - (second->yOffset - second->plotTop)) <= 0.1;
}

void projectToPixels(const SubplotRecord* subplot, const double* x, const double* y,
                     const double* z, int32_t count, double* xOut, double* yOut, double* depthOut) {
  if (subplot->is3d) {
    projectToPixels3d(subplot, x, y, z, count, xOut, yOut, depthOut);
    return;
  }
  if (x) projectAxis(xMapping(subplot), x, count, xOut);
  if (y) projectAxis(yMapping(subplot, subplot->drawUsesAlternate), y, count, yOut);
  if (depthOut) {
    for (int32_t i = 0; i < count; i++) depthOut[i] = 0;
  }
}

void projectPoints3d(const SubplotRecord* subplot, const double* x, const double* y,
                     const double* z, int32_t count, double* xOut, double* yOut) {
  if (subplot->is3d) {
    projectVectors3d(subplot, x, y, z, count, xOut, yOut);
    return;
  }
  Mapping mx = xMapping(subplot);
  Mapping my = yMapping(subplot, subplot->drawUsesAlternate);
  mx.offset = my.offset = 0;
  for (int32_t i = 0; i < count; i++) {
    if (x) xOut[i] = toPixel(mx, x[i]);
    if (y) yOut[i] = toPixel(my, y[i]);
  }
}

void pixelToData(const SubplotRecord* subplot, double px, double py, double* x, double* y) {
  if (x) *x = toData(xMapping(subplot), px);
  if (y) *y = toData(yMapping(subplot, subplot->drawUsesAlternate), py);
}

void pixelDeltaToData(const SubplotRecord* subplot, double dx, double dy, double* ddx,
                      double* ddy) {
  auto delta = [](const Mapping& m, double d) {
    return m.log ? std::exp(-d / m.scale) : d / m.scale;
  };
  if (ddx) *ddx = delta(xMapping(subplot), dx);
  if (ddy) *ddy = delta(yMapping(subplot, subplot->drawUsesAlternate), dy);
}

namespace {

void visibleRange(const Mapping& m, double p0, double p1, double storedMin, double storedMax,
                  double* min, double* max) {
  double lo = toData(m, p0), hi = toData(m, p1);
  if (!std::isfinite(lo) || !std::isfinite(hi)) {
    lo = storedMin;
    hi = storedMax;
  }
  if (min) *min = lo;
  if (max) *max = hi;
}

}  // namespace

void getVisibleXRange(const SubplotRecord* subplot, double* min, double* max) {
  visibleRange(xMapping(subplot), subplot->plotLeft, subplot->plotRight, subplot->limitMin[AxisX],
               subplot->limitMax[AxisX], min, max);
}

void getVisibleYRange(const SubplotRecord* subplot, double* min, double* max) {
  int axis = dataYAxis(subplot);
  visibleRange(yMapping(subplot, axis == AxisAltY), subplot->plotBottom, subplot->plotTop,
               subplot->limitMin[axis], subplot->limitMax[axis], min, max);
}

void projectHomogeneousPoint(const SubplotRecord* subplot, double a, double b, double c, double* pa,
                             double* pb, double* pc) {
  Mapping mx = xMapping(subplot);
  Mapping my = yMapping(subplot, subplot->drawUsesAlternate);
  if (a == 0) {
    *pa = 0;
    *pb = 1;
    *pc = toPixel(my, c / b);
  } else if (b == 0) {
    *pa = 1;
    *pb = 0;
    *pc = toPixel(mx, c / a);
  } else {
    *pa = a / mx.scale;
    *pb = b / my.scale;
    *pc = c + *pa * mx.offset + *pb * my.offset;
  }
}
