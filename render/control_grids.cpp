/*
 * Samples the curves of the z-plane, s-plane, Nyquist and Nichols grids in data coordinates and
 * passes them to the device callbacks. Polylines are built in stack buffers of at most 16 points,
 * projected to pixels in place and drawn; circles go through drawDataCircle. The four whole-grid
 * functions draw their base lines first, stop there unless full is set, then add the curves. The
 * single-curve functions can also be called directly, so they check the callbacks again
 * themselves. Nothing is kept between calls.
 */
#include "render/control_grids.h"

#include <cmath>
#include <initializer_list>

#include "records/subplot_scales.h"
#include "render/grid_lines.h"

namespace {

constexpr double TwoPi = 2 * M_PI;
// Damping ratios and frequencies of a full grid stop before 1.
constexpr double DampingBound = 0.9999;

// Borrowed pointers bundled for the helpers; a Pen lives on the stack for one curve only.
struct Pen {
  const SubplotRecord* subplot;
  const PlotStyle* style;
  const DrawingInterface* interface;
  void* context;
};

// A data-space polyline converted to pixels in place and drawn.
void drawData(const Pen& pen, double* x, double* y, int n) {
  projectToPixels(pen.subplot, x, y, nullptr, n, x, y, nullptr);
  pen.interface->drawPolyline(x, y, n, pen.style, pen.context);
}

// A data-space polyline, then its mirror image about the real axis.
void drawMirrored(const Pen& pen, const double* x, const double* y, int n) {
  // Each pass works on a fresh copy because drawData overwrites its arrays with pixels. Callers
  // may pass at most 16 points, and their own arrays stay in data space.
  double px[16], py[16];
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < n; i++) {
      px[i] = x[i];
      py[i] = pass ? -y[i] : y[i];
    }
    drawData(pen, px, py, n);
  }
}

bool canDraw(const DrawingInterface* di, bool circles) {
  return di->drawPolyline && (!circles || di->drawEllipse);
}

// The s-plane damping lines of 1/n, 2/n ... below 1 (the z-plane spirals
// likewise), the ratio accumulated by repeated addition.
template <class F>
void forEachDamping(int count, F f) {
  if (count <= 0) return;
  // A count of 4 gives 0.25, 0.5 and 0.75. Ten additions of 0.1 end just below 1 in floating
  // point, so the bound of 0.9999, not a test against 1, is what drops the last value.
  double step = 1.0 / count, zeta = step;
  for (int i = 0; i < count && zeta < DampingBound; i++, zeta += step) f(zeta);
}

// One Nichols curve of 16 points, drawn `times` times 2 pi apart from the
// repetition k0, then its mirror image about x = -pi the same way.
void drawNicholsCurve(const Pen& pen, const double* x, const double* y, double k0, int times,
                      double period) {
  for (int mirror = 0; mirror < 2; mirror++) {
    double px[16], py[16];
    for (int i = 0; i < 16; i++) {
      px[i] = mirror ? -TwoPi - x[i] : x[i];
      py[i] = y[i];
    }
    // Projected once, then repeated by shifting pixels: copy k stands for x - 2 pi (k0 + k). This
    // needs 2 pi to span the same pixel distance everywhere along x.
    projectToPixels(pen.subplot, px, py, nullptr, 16, px, py, nullptr);
    for (int i = 0; i < 16; i++) px[i] -= k0 * period;
    for (int k = 0; k < times; k++) {
      pen.interface->drawPolyline(px, py, 16, pen.style, pen.context);
      for (int i = 0; i < 16; i++) px[i] -= period;
    }
  }
}

}  // namespace

void drawUnitCircle(const SubplotRecord* subplot, const PlotStyle* style,
                    const DrawingInterface* interface, void* context) {
  // The circle is centred on 0, which has no place on a logarithmic axis.
  if (!interface->drawEllipse || (subplot->scaleFlags & (ScaleLogX | ScaleLogY))) return;
  drawDataCircle(subplot, 0, 0, 1, style, interface, context);
}

void drawZgridFrequencyCurve(const SubplotRecord* subplot, double w, const PlotStyle* style,
                             const DrawingInterface* interface, void* context) {
  if (!canDraw(interface, false)) return;
  double x[16], y[16];
  // The curve z = exp(-w sin t) at angle w cos t, where sin t is the damping ratio. It starts
  // undamped on the unit circle and ends on the real axis; w = pi/2 runs from (0, 1) to about
  // (0.208, 0). Both end points are set directly, so that y is exactly 0 where the curve meets its
  // mirror image.
  x[0] = std::cos(w);
  y[0] = std::sin(w);
  for (int k = 1; k <= 14; k++) {
    double t = k * M_PI / 30, r = std::exp(-w * std::sin(t));
    x[k] = r * std::cos(w * std::cos(t));
    y[k] = r * std::sin(w * std::cos(t));
  }
  x[15] = std::exp(-w);
  y[15] = 0;
  drawMirrored(Pen{subplot, style, interface, context}, x, y, 16);
}

void drawZgridDampingCurve(const SubplotRecord* subplot, double zeta, const PlotStyle* style,
                           const DrawingInterface* interface, void* context) {
  // Written as a negated range so that a NaN ratio is refused too.
  if (!canDraw(interface, false) || !(zeta >= 0 && zeta <= 1)) return;
  Pen pen{subplot, style, interface, context};
  // The spiral formula divides by sqrt(1 - zeta^2), so full damping is drawn as the segment from 0
  // to 1.
  if (zeta == 1) {
    double x[2] = {0, 1}, y[2] = {0, 0};
    drawData(pen, x, y, 2);
    return;
  }
  const double c = std::cos(0.05), s = std::sin(0.05);
  // Shrink factor for each turn of 0.05 radians. A ratio of 0 gives 1, the upper half of the unit
  // circle; 0.5 gives about 0.9715.
  const double q = std::exp(-0.05 * zeta / std::sqrt(1 - zeta * zeta));
  double x[16] = {1}, y[16] = {0};
  int n = 1;
  // The turn of 0.05 per point reaches the negative real axis within 63
  // points; the bound only guards against arithmetic that never gets there.
  for (int step = 0; step < 200 && (y[n - 1] > 0 || x[n - 1] > 0); step++) {
    double px = x[n - 1], py = y[n - 1];
    double nx = q * (px * c - py * s), ny = q * (px * s + py * c);
    // The step crossed the real axis: cut it at y = 0 by linear interpolation. The exact 0 is what
    // triggers the flush below and ends the loop.
    if (ny < 0) {
      nx = px + (nx - px) * py / (py - ny);
      ny = 0;
    }
    x[n] = nx;
    y[n] = ny;
    n++;
    // Flush a full buffer or the finished curve. The last point becomes the first of the next
    // piece, so the pieces join.
    if (n == 16 || ny == 0) {
      drawMirrored(pen, x, y, n);
      x[0] = nx;
      y[0] = ny;
      n = 1;
    }
  }
  if (n > 1) drawMirrored(pen, x, y, n);
}

void drawZgrid(const SubplotRecord* subplot, int dampingCount, int frequencyCount,
               const PlotStyle* style, bool full, const DrawingInterface* interface,
               void* context) {
  if (!canDraw(interface, false)) return;
  drawUnitCircle(subplot, style, interface, context);
  if (!full) return;
  forEachDamping(dampingCount, [&](double zeta) {
    drawZgridDampingCurve(subplot, zeta, style, interface, context);
  });
  // k pi / n rather than a running sum, so that the last curve is pi itself.
  for (int k = 1; k <= frequencyCount; k++)
    drawZgridFrequencyCurve(subplot, k * M_PI / frequencyCount, style, interface, context);
}

void drawSgridFrequencyCircle(const SubplotRecord* subplot, double wn, const PlotStyle* style,
                              const DrawingInterface* interface, void* context) {
  if (!canDraw(interface, true)) return;
  drawDataCircle(subplot, 0, 0, wn, style, interface, context);
}

void drawSgridDampingLines(const SubplotRecord* subplot, double zeta, const PlotStyle* style,
                           const DrawingInterface* interface, void* context) {
  if (!canDraw(interface, false) || !(zeta >= 0 && zeta <= 1)) return;
  if (zeta == 0) {
    drawVerticalDataLine(subplot, 0, style, interface, context);
    return;
  }
  double xlo, xhi;
  getVisibleXRange(subplot, &xlo, &xhi);
  // Slope of the lines y = +s x and y = -s x. A ratio of 0.6 gives 4/3, so a view starting at x =
  // -3 gets (-3, 4), (0, 0), (-3, -4) as one polyline. A ratio of 0 would divide by zero and was
  // handled above.
  double s = std::sqrt(1 - zeta * zeta) / zeta;
  double x[3] = {xlo, 0, xlo}, y[3] = {-s * xlo, 0, s * xlo};
  drawData(Pen{subplot, style, interface, context}, x, y, 3);
}

void drawSgrid(const SubplotRecord* subplot, int dampingCount, int frequencyCount,
               const PlotStyle* style, bool full, const DrawingInterface* interface,
               void* context) {
  // Only drawPolyline is required here: without drawEllipse the lines still appear and each circle
  // call returns at once.
  if (!canDraw(interface, false)) return;
  drawVerticalDataLine(subplot, 0, style, interface, context);
  if (!full) return;
  forEachDamping(dampingCount, [&](double zeta) {
    drawSgridDampingLines(subplot, zeta, style, interface, context);
  });
  double xlo, xhi;
  getVisibleXRange(subplot, &xlo, &xhi);
  double reach = std::fabs(xlo);
  // A view that ends at 0 (or nowhere) has no scale for the circles.
  if (!(reach > 0) || !std::isfinite(reach)) return;
  // Finds the smallest pi times a power of ten that is not below reach: 5 gives 31.4, 0.2 gives
  // 0.314. The circles divide that radius evenly.
  double W = M_PI;
  while (reach < W) W /= 10;
  while (reach > W) W *= 10;
  for (int j = 1; j <= frequencyCount; j++)
    drawSgridFrequencyCircle(subplot, j * W / frequencyCount, style, interface, context);
}

void drawHgrid(const SubplotRecord* subplot, const PlotStyle* style, bool full,
               const DrawingInterface* interface, void* context) {
  if (!canDraw(interface, true)) return;
  const SubplotRecord* s = subplot;
  drawUnitCircle(s, style, interface, context);
  drawHorizontalDataLine(s, 0, style, interface, context);
  if (!full) return;
  // Radius limits taken from the view: axes of -2 to 2 give d = 0.8 and D = 20, so the M = 0.5
  // circle (radius 0.67) is skipped and the M = 0.8 circle (2.22) is drawn.
  double d =
      ((s->limitMax[AxisX] - s->limitMin[AxisX]) + (s->limitMax[AxisY] - s->limitMin[AxisY])) / 10;
  double D = 25 * d;
  auto circle = [&](double x, double y, double radius) {
    if (d < radius && radius < D) drawDataCircle(s, x, y, radius, style, interface, context);
  };
  // The locus of M = 1, a straight line because its circle formula would divide by zero.
  drawVerticalDataLine(s, -0.5, style, interface, context);
  // Constant magnitude M and 1/M share a radius |M / (M^2 - 1)|.
  for (double M : {0.2, 0.5, 0.8}) {
    double m2 = M * M, radius = std::fabs(M / (m2 - 1));
    circle(-m2 / (m2 - 1), 0, radius);
    double n2 = 1 / m2;
    circle(-n2 / (n2 - 1), 0, radius);
  }
  for (double degrees : {75, 60, 45, 30, 20, 10}) {
    // Constant-phase circles pass through 0 and -1; 30 degrees gives radius 1 and centres at y =
    // +0.866 and -0.866.
    double p = degrees * M_PI / 180, radius = 0.5 / std::sin(p), y = 0.5 / std::tan(p);
    circle(-0.5, y, radius);
    circle(-0.5, -y, radius);
  }
}

void drawNicholsMagnitudeCurve(const SubplotRecord* subplot, const PlotStyle* style, double M,
                               const DrawingInterface* interface, void* context) {
  if (!canDraw(interface, false)) return;
  double xlo, xhi, ylo, yhi;
  getVisibleXRange(subplot, &xlo, &xhi);
  getVisibleYRange(subplot, &ylo, &yhi);
  if (!(yhi > 0 && xlo < xhi && ylo < yhi)) return;
  // Repetitions that reach the view, at most five. A view from -10 to 0 gives k0 = 0 and k1 = 2,
  // so three copies.
  double k0 = xhi <= 0 ? std::floor(-xhi / TwoPi) : 0;
  double k1 = std::fmin(std::ceil(-xlo / TwoPi), k0 + 4);
  if (!(k1 >= k0)) return;
  int times = int(k1 - k0) + 1;
  double twoPi = TwoPi, period, unused;
  projectPoints3d(subplot, &twoPi, &twoPi, nullptr, 1, &period, &unused);
  Pen pen{subplot, style, interface, context};
  double x[16], y[16];
  if (M == 1) {
    if (!(yhi >= 0.5)) return;
    double R = std::sqrt(yhi * yhi - 0.25);
    for (int i = 0; i < 16; i++) {
      // Samples the line -0.5 + i t with t growing as i squared, which puts the points closest
      // together near the minimum magnitude 0.5. When R exceeds 10, the first 15 points stay below
      // 10 and the last jumps to R, the top of the view.
      double t = (R > 10 && i < 15 ? 10 : R) * i * i / 225;
      x[i] = std::atan2(t, -0.5) - TwoPi;
      y[i] = std::sqrt(t * t + 0.25);
    }
    drawNicholsCurve(pen, x, y, k0, times, period);
    return;
  }
  // Centre a and signed radius g of the M circle. For M = 0.5 they are 1/3 and 2/3; v is positive,
  // so subtracting 2 pi puts the phase between -2 pi and -pi. For M above 1, g is negative and
  // atan2 already lies between -pi and 0.
  double a = M * M / (1 - M * M), g = M / (1 - M * M), o = M >= 1 ? 0 : TwoPi;
  for (int arc = 0; arc < 2; arc++) {
    double sign = arc ? -1 : 1;
    // The first point lies on the real axis, where atan2 could return either pi or -pi, so its
    // phase is chosen by hand. The two arcs meet at t = pi/2 and form half the circle;
    // drawNicholsCurve mirrors the rest.
    x[0] = arc ? -M_PI : M <= 1 ? -TwoPi : -M_PI;
    y[0] = std::fabs(a + sign * g);
    for (int i = 1; i < 16; i++) {
      double t = i * M_PI / 30, u = a + sign * g * std::cos(t), v = g * std::sin(t);
      x[i] = std::atan2(v, u) - o;
      y[i] = std::sqrt(u * u + v * v);
    }
    drawNicholsCurve(pen, x, y, k0, times, period);
  }
}

void drawNgrid(const SubplotRecord* subplot, const PlotStyle* style, bool full,
               const DrawingInterface* interface, void* context) {
  if (!canDraw(interface, false)) return;
  // The phases -pi, -3 pi to -9 pi; they cross the line of magnitude 1 at the images of the point
  // -1.
  for (int k = 0; k <= 4; k++)
    drawVerticalDataLine(subplot, -M_PI - TwoPi * k, style, interface, context);
  drawHorizontalDataLine(subplot, 1, style, interface, context);
  if (!full) return;
  for (double M : {4.0, 2.0, std::sqrt(2.0), 1.0, 1 / std::sqrt(2.0), 0.5, 0.25})
    drawNicholsMagnitudeCurve(subplot, style, M, interface, context);
}
