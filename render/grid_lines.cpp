/*
 * Turns data positions into pixels and draws them as two-point polylines or ellipses: grids, polar
 * rings and axes, and single lines. drawGridLines picks the polar grid or the separate x and y
 * grids. Those two choose ticks in label units, data times tickLabelFactors, and take the factor
 * out again before placing a line. segment and drawDataCircle call their interface slot untested,
 * so whoever calls them must have checked it first.
 */
#include "render/grid_lines.h"

#include <cmath>

#include "records/subplot_scales.h"
#include "render/axis_ticks.h"

namespace {

void segment(double x0, double y0, double x1, double y1, const PlotStyle* style,
             const DrawingInterface* di, void* context) {
  double x[2] = {x0, x1}, y[2] = {y0, y1};
  di->drawPolyline(x, y, 2, style, context);
}

// Vertical lines at the minor ticks of the x axis.
void drawXGrid(const SubplotRecord* s, const PlotStyle* style, const DrawingInterface* di,
               void* context) {
  double xlo, xhi;
  getVisibleXRange(s, &xlo, &xhi);
  double fx = s->tickLabelFactors[0], sx = std::fabs(s->xScale);
  auto line = [&](double x) { segment(x, s->plotBottom, x, s->plotTop, style, di, context); };
  if (s->scaleFlags & ScaleLogX) {
    double decade;
    const TickSequence *ticks, *majors, *labels;
    // On a logarithmic axis a pixel distance is a ratio of values, hence the exponentials: with
    // xScale 100, a spacing of 10 pixels becomes exp(0.1), about 1.105. The factor fx cancels in a
    // ratio, so only the limits carry it.
    chooseLogTickSequences(xlo * fx, xhi * fx, std::exp(s->minTickSpacing / sx),
                           std::exp(6 * s->charWidth / sx), &decade, &ticks, &majors, &labels);
    forEachLogTick(ticks, decade, xhi * fx, [&](double t) {
      // The walk is given an upper limit but no lower one, so ticks outside the visible range are
      // dropped here.
      if (xlo <= t / fx && t / fx <= xhi) line(pixelOfX(s, t / fx));
    });
    return;
  }
  double first, step, firstMajor, majorStep;
  // Dividing by sx turns pixels into data units and fx turns those into label units: 10 pixels at
  // xScale 50 and fx 1000 give a least step of 200.
  if (!chooseTickSteps(xlo * fx, xhi * fx, xhi * fx, s->minTickSpacing / sx * fx, 0, &first, &step,
                       &firstMajor, &majorStep, nullptr, nullptr))
    return;
  forEachTickStep(first, step, xhi * fx, [&](double v) { line(pixelOfX(s, v / fx)); });
}

// Horizontal lines at the minor ticks of the (normal) y axis.
void drawYGrid(const SubplotRecord* s, const PlotStyle* style, const DrawingInterface* di,
               void* context) {
  double ylo, yhi;
  getVisibleYRange(s, &ylo, &yhi);
  double fy = s->tickLabelFactors[1], sy = std::fabs(s->yScale);
  auto line = [&](double y) { segment(s->plotLeft, y, s->plotRight, y, style, di, context); };
  double first, step, firstMajor, majorStep;
  if (s->scaleFlags & ScaleLogY) {
    double decade;
    const TickSequence *ticks, *majors, *labels;
    chooseLogTickSequences(ylo * fy, yhi * fy, std::exp(s->minTickSpacing / sy),
                           std::exp(2 * std::fabs(s->lineHeight / s->yScale)), &decade, &ticks,
                           &majors, &labels);
    forEachLogTick(ticks, decade, yhi * fy, [&](double t) {
      if (ylo <= t / fy && t / fy <= yhi) line(pixelOfY(s, t / fy));
    });
  } else if (s->scaleFlags & ScaleDbY) {
    // An upper limit of zero or less has no logarithm, so no lines are drawn.
    if (!(yhi > 0)) return;
    // In decibels the label factor becomes the offset F, and u is pixels per decibel because
    // yScale counts pixels per unit of natural logarithm. With yScale 200, u is about 23, so a
    // spacing of 46 pixels asks for steps of at least 2 dB.
    double ln10 = std::log(10.0), F = 20 * std::log10(fy), u = ln10 * s->yScale / 20;
    double top = 20 * std::log10(yhi) + F;
    if (!chooseTickSteps(20 * std::log10(ylo) + F, top, top, s->minTickSpacing / std::fabs(u), 0,
                         &first, &step, &firstMajor, &majorStep, nullptr, nullptr))
      return;
    // Steps go from decibels back to natural logarithms: 20 dB becomes ln 10, about 2.303. Since v
    // is then already the logarithm of y times fy, subtracting G leaves ln y, which is scaled
    // directly instead of through pixelOfY.
    double toLn = ln10 / 20, G = std::log(fy);
    forEachTickStep(first * toLn, step * toLn, std::log(yhi * fy),
                    [&](double v) { line((v - G) * s->yScale + s->yOffset); });
  } else {
    if (!chooseTickSteps(ylo * fy, yhi * fy, yhi * fy, s->minTickSpacing / sy * fy, 0, &first,
                         &step, &firstMajor, &majorStep, nullptr, nullptr))
      return;
    forEachTickStep(first, step, yhi * fy, [&](double v) { line(pixelOfY(s, v / fy)); });
  }
}

// Rays every 15 degrees and rings at the ticks of the radius up to the
// farthest corner.
void drawPolarGrid(const SubplotRecord* s, const PlotStyle* style, const DrawingInterface* di,
                   void* context) {
  if (s->optionFlags & OptionGridX) {
    // Each line runs through the origin in both directions, so 12 of them cover the full circle.
    // The angle is that of the normal: j = 0 gives x = 0, the vertical line.
    for (int j = 0; j < 12; j++)
      drawEquationLine(s, std::cos(j * M_PI / 12), std::sin(j * M_PI / 12), 0, style, di, context);
  }
  if (!(s->optionFlags & OptionGridY) || !di->drawEllipse) return;
  double xlo, xhi, ylo, yhi;
  getVisibleXRange(s, &xlo, &xhi);
  getVisibleYRange(s, &ylo, &yhi);
  // With x from -3 to 2 and y from -1 to 4, X is 3, Y is 4 and R is 5.
  double X = std::fmax(std::fabs(xlo), std::fabs(xhi)),
         Y = std::fmax(std::fabs(ylo), std::fabs(yhi));
  double R = std::sqrt(X * X + Y * Y);
  double first, step, firstMajor, majorStep;
  if (!chooseTickSteps(0, R, R, s->minTickSpacing / std::fabs(s->xScale), 0, &first, &step,
                       &firstMajor, &majorStep, nullptr, nullptr))
    return;
  // Starting at step instead of first leaves out a ring of radius 0.
  forEachTickStep(step, step, R, [&](double v) { drawDataCircle(s, 0, 0, v, style, di, context); });
}

}  // namespace

void drawDataCircle(const SubplotRecord* subplot, double x, double y, double radius,
                    const PlotStyle* style, const DrawingInterface* interface, void* context) {
  double cx, cy, rx, ry, zero = 0;
  projectToPixels(subplot, &x, &y, nullptr, 1, &cx, &cy, nullptr);
  // The radius is projected as the point (radius, radius) to get one pixel radius per axis; the
  // magnitudes are taken below because an axis may run backwards in pixels.
  projectPoints3d(subplot, &radius, &radius, subplot->is3d ? &zero : nullptr, 1, &rx, &ry);
  interface->drawEllipse(cx, cy, std::fabs(rx), std::fabs(ry), style, context);
}

void drawHorizontalDataLine(const SubplotRecord* subplot, double y, const PlotStyle* style,
                            const DrawingInterface* interface, void* context) {
  double py = pixelOfY(subplot, y);
  segment(subplot->plotLeft, py, subplot->plotRight, py, style, interface, context);
}

void drawVerticalDataLine(const SubplotRecord* subplot, double x, const PlotStyle* style,
                          const DrawingInterface* interface, void* context) {
  double px = pixelOfX(subplot, x);
  segment(px, subplot->plotBottom, px, subplot->plotTop, style, interface, context);
}

// Draws a*x + b*y = k by solving for the coordinate with the larger coefficient, which keeps steep
// and flat lines away from a division by nearly zero. For a = 1, b = 2, k = 4 and x from 0 to 2, y
// is 2 and 1. Logarithmic axes are skipped, as two end points would not describe the line there.
void drawEquationLine(const SubplotRecord* subplot, double a, double b, double k,
                      const PlotStyle* style, const DrawingInterface* interface, void* context) {
  if (!interface->drawPolyline || (subplot->scaleFlags & (ScaleLogBitsX | ScaleLogBitsY))) return;
  double x[2], y[2];
  if (std::fabs(b) > std::fabs(a)) {
    getVisibleXRange(subplot, &x[0], &x[1]);
    for (int i = 0; i < 2; i++) y[i] = (k - a * x[i]) / b;
  } else {
    getVisibleYRange(subplot, &y[0], &y[1]);
    for (int i = 0; i < 2; i++) x[i] = (k - b * y[i]) / a;
  }
  // The arrays are both input and output, so the projection has to work in place.
  projectToPixels(subplot, x, y, nullptr, 2, x, y, nullptr);
  // Both coefficients 0 describe no line.
  for (int i = 0; i < 2; i++)
    if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return;
  interface->drawPolyline(x, y, 2, style, context);
}

void drawGridLines(SubplotRecord* subplot, const PlotStyle* style,
                   const DrawingInterface* interface, void* context) {
  SubplotRecord* s = subplot;
  if (!interface->drawPolyline || !(s->optionFlags & (OptionGridX | OptionGridY))) return;
  // The grid belongs to the normal axes, so both flags are cleared while ranges and pixels are
  // computed. A return added before they are restored would leave the record changed.
  uint8_t range = s->rangeUsesAlternate, draw = s->drawUsesAlternate;
  s->rangeUsesAlternate = s->drawUsesAlternate = 0;
  if (s->polar) {
    drawPolarGrid(s, style, interface, context);
  } else {
    if (s->optionFlags & OptionGridX) drawXGrid(s, style, interface, context);
    if (s->optionFlags & OptionGridY) drawYGrid(s, style, interface, context);
  }
  s->rangeUsesAlternate = range;
  s->drawUsesAlternate = draw;
}

void drawPolarAxes(const SubplotRecord* subplot, const PlotStyle* style,
                   const DrawingInterface* interface, void* context) {
  const SubplotRecord* s = subplot;
  if (!s->polar) return;
  if ((s->optionFlags & OptionTicksX) && interface->drawPolyline) {
    drawHorizontalDataLine(s, 0, style, interface, context);
    drawVerticalDataLine(s, 0, style, interface, context);
  }
  // With the y grid on, drawPolarGrid already draws rings, so the single circle is left out.
  if (!(s->optionFlags & OptionTicksY) || (s->optionFlags & OptionGridY) || !interface->drawEllipse)
    return;
  double xlo, xhi, ylo, yhi;
  getVisibleXRange(s, &xlo, &xhi);
  getVisibleYRange(s, &ylo, &yhi);
  double R = std::fmax(std::fabs(xhi), std::fabs(yhi));
  double sx = std::fabs(s->xScale), sy = std::fabs(s->yScale);
  double minTick = xhi > yhi ? s->minTickSpacing / sx : s->minTickSpacing / sy;
  double minLabel = xhi > yhi ? 6 * s->charWidth / sx : 2 * std::fabs(s->lineHeight / s->yScale);
  double t, ts, m, ms, first, labelStep;
  // The circle moves inward to a whole multiple of the label step: R = 4.7 with step 0.5 becomes
  // 4.5. If no steps can be chosen, R stays as it is.
  if (chooseTickSteps(0, R, R, minTick, minLabel, &t, &ts, &m, &ms, &first, &labelStep))
    R = std::floor(R / labelStep) * labelStep;
  drawDataCircle(s, 0, 0, R, style, interface, context);
}
