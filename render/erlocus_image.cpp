/*
 * Paints the plot one pixel row at a time by evaluating a measure at each column and mapping it to
 * a colour. drawErlocusRecord checks the counts in the payload and passes pointers into it to
 * drawErlocusImage, which calls erlocusMeasure and cellColour and sends each row to the device.
 * The caller's scratch space is shared: 2n doubles for the measure come first, then the red, green
 * and blue bytes of one row.
 */
#include "render/erlocus_image.h"

#include <algorithm>
#include <cmath>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// v'Qw for vectors of n.
double weightedProduct(const double* matrix, int32_t n, const double* v, const double* w) {
  double sum = 0;
  for (int32_t i = 0; i < n; i++) {
    double row = 0;
    for (int32_t j = 0; j < n; j++) row += matrix[int64_t(i) * n + j] * w[j];
    sum += v[i] * row;
  }
  return sum;
}

struct Rgb {
  uint8_t r, g, b;
};

// The colour class of a measure. A measure that is not a number fails
// every comparison: black without levels, the first level's colour with
// them.
Rgb cellColour(double measure, int32_t m, const double* levels, const uint8_t* colours) {
  if (m > 0) {
    int32_t k = 0;
    // Picks the first level above the measure, so a measure equal to a level belongs to the next
    // class. With levels 1 and 4, 1 takes the second colour and 4 is white.
    if (!std::isnan(measure)) {
      while (k < m && !(measure < levels[k])) k++;
      if (k == m) return {255, 255, 255};
    }
    return {colours[3 * k], colours[3 * k + 1], colours[3 * k + 2]};
  }
  if (measure > 4) return {255, 255, 255};
  if (measure > 1) return {204, 204, 204};
  if (measure > 0.25) return {102, 102, 255};
  if (measure > 0.01) return {0, 0, 255};
  return {0, 0, 0};
}

}  // namespace

double erlocusMeasure(const double* coefficients, const double* matrix, int32_t n, double x,
                      double y, double* work) {
  const double* a = coefficients;
  double* vr = work;
  double* vi = work + n;
  // The real axis needs its own form: vi would be all zeros there, and the general quotient below
  // would be 0 / 0. For z^2 - 1 with an identity matrix, x = 2 gives p = 3, v = (2, 1) and 9 / 5 =
  // 1.8.
  if (y == 0) {
    double p = a[0];
    for (int32_t j = 1; j <= n; j++) p = x * p + a[j];
    if (n > 0) vr[n - 1] = 1;
    for (int32_t k = n - 2; k >= 0; k--) vr[k] = x * vr[k + 1];
    return p * p / weightedProduct(matrix, n, vr, vr);
  }
  double pr = a[0], pi = 0;
  for (int32_t j = 1; j <= n; j++) {
    // r holds the new real part until pi has been computed from the old one.
    double r = pr * x - pi * y + a[j];
    pi = pr * y + pi * x;
    pr = r;
  }
  if (n > 0) vr[n - 1] = 1, vi[n - 1] = 0;
  for (int32_t k = n - 2; k >= 0; k--) {
    vr[k] = x * vr[k + 1] - y * vi[k + 1];
    vi[k] = x * vi[k + 1] + y * vr[k + 1];
  }
  double srr = weightedProduct(matrix, n, vr, vr);
  double sri = weightedProduct(matrix, n, vi, vr);
  double sii = weightedProduct(matrix, n, vi, vi);
  // This is (pr, pi) times the inverse of [srr sri; sri sii] times (pr, pi)'. For z^2 + 2 at z = i
  // with an identity matrix, p = 1, srr = sii = 1 and sri = 0, so the measure is 1.
  return (srr * pi * pi + sii * pr * pr - 2 * sri * pr * pi) / (srr * sii - sri * sri);
}

void drawErlocusImage(const double* coefficients, const double* matrix, int32_t n, int32_t m,
                      const double* levels, const uint8_t* colours, double* scratch,
                      int32_t capacity, SubplotRecord* subplot, const DrawingInterface* interface,
                      void* context) {
  if (!interface->drawImage || n < 0 || m < 0) return;
  double sx, sy, dx, dy;
  readPixelScale(interface, context, &sx, &sy);
  pixelDeltaToData(subplot, sx, sy, &dx, &dy);
  dy = std::fabs(dy);
  if (!(dx > 0 && dy > 0 && std::isfinite(dx) && std::isfinite(dy))) return;
  double xlo, xhi, ylo, yhi;
  getVisibleXRange(subplot, &xlo, &xhi);
  getVisibleYRange(subplot, &ylo, &yhi);
  // Columns: the steps from xlo by dx below xhi.
  int64_t room = (int64_t(capacity) - 2 * int64_t(n)) * 8;
  double steps = std::ceil((xhi - xlo) / dx);
  // Bounds the estimate by the bytes left for planes before it becomes an integer; the loops below
  // then correct its rounding.
  if (!(steps >= 1 && steps <= double(room))) return;
  int64_t w = int64_t(steps);
  while (w > 0 && !(xlo + double(w - 1) * dx < xhi)) w--;
  while (xlo + double(w) * dx < xhi) w++;
  // Three planes of w bytes are rounded up to whole doubles: w = 5 takes 2, and with n = 2 the
  // total is 6.
  if (w < 1 || (3 * w + 8) / 8 + 2 * int64_t(n) > capacity || w > INT32_MAX) return;
  double* work = scratch;
  uint8_t* red = reinterpret_cast<uint8_t*>(scratch + 2 * int64_t(n));
  uint8_t* green = red + w;
  uint8_t* blue = green + w;

  // Rows are computed for |y| and drawn on both sides of the real axis.
  double ymax = std::max(std::fabs(ylo), std::fabs(yhi));
  // A range across the axis starts at 0; one on a single side starts at its nearer edge, so -3 to
  // -1 runs over |y| from 1 to 3.
  double ymin = ylo * yhi > 0 ? std::min(std::fabs(ylo), std::fabs(yhi)) : 0;
  double zero = 0, length = ymin;
  projectToPixels(subplot, nullptr, &zero, nullptr, 1, nullptr, &zero, nullptr);
  projectPoints3d(subplot, nullptr, &length, nullptr, 1, nullptr, &length);
  // Snaps the axis to a whole row; first counts the whole rows from there to ymin.
  double y0 = std::floor(zero / sy + 0.5) * sy;
  double first = std::trunc(std::fabs(length) / sy);
  double lo = std::min(subplot->plotTop, subplot->plotBottom);
  double hi = std::max(subplot->plotTop, subplot->plotBottom);
  if (!std::isfinite(y0) || !(first < 0x1p52)) return;
  auto inside = [lo, hi](double row) { return row > lo && row < hi; };
  // No more rows than the plot is high can show (a bound that also holds
  // where y + dy rounds back to y).
  double rowLimit = (hi - lo) / sy + 2;
  int32_t left = truncateToInt32(subplot->plotLeft);
  for (int64_t k = 0; double(k) <= rowLimit; k++) {
    double y = ymin + double(k) * dy;
    if (!(y < ymax)) break;
    double i = first + double(k);
    double below = y0 + i * sy, above = y0 - i * sy;
    // With real coefficients, conjugate points have equal measures, so one row serves both sides.
    // The axis row, i = 0, is sent once.
    bool drawBelow = inside(below), drawAbove = i > 0 && inside(above);
    if (!drawBelow && !drawAbove) continue;
    // The row next to the axis is evaluated exactly on it, using the real-axis form.
    double cy = y >= 0 && y < dy ? 0 : y;
    for (int64_t c = 0; c < w; c++) {
      Rgb rgb = cellColour(erlocusMeasure(coefficients, matrix, n, xlo + double(c) * dx, cy, work),
                           m, levels, colours);
      red[c] = rgb.r, green[c] = rgb.g, blue[c] = rgb.b;
    }
    if (drawBelow)
      interface->drawImage(left, truncateToInt32(below), int(w), 1, 1, 1, red, green, blue,
                           context);
    if (drawAbove)
      interface->drawImage(left, truncateToInt32(above), int(w), 1, 1, 1, red, green, blue,
                           context);
  }
}

void drawErlocusRecord(const RasterPass& g, const double* record, int32_t length) {
  const double* p = record + DisplayHeaderCells;
  if (length < 1 || !(p[0] >= 0 && p[0] <= double(length))) return;
  int64_t n = int64_t(p[0]);
  // n is at most length here, so n * n fits in 64 bits. For n = 2 the level count is at cell 8;
  // with m = 3 the payload needs 8 + 1 + 3 + 2 = 14 cells.
  int64_t at = 1 + (n + 1) + n * n;  // the level count
  if (at >= length || !(p[at] >= 0 && p[at] <= double(length))) return;
  int64_t m = int64_t(p[at]);
  if (at + 1 + m + (3 * m + 7) / 8 > length) return;
  drawErlocusImage(p + 1, p + n + 2, int32_t(n), int32_t(m), p + at + 1,
                   reinterpret_cast<const uint8_t*>(p + at + 1 + m), g.scratch, g.scratchLength,
                   g.subplot, g.interface, g.context);
}
