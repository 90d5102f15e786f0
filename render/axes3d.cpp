#include "render/axes3d.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "records/subplot_scales.h"
#include "render/axis_ticks.h"
#include "render/tick_labels.h"

namespace {

struct Pixel {
  double x, y;
};

Pixel project(const SubplotRecord* s, const double* p) {
  Pixel out;
  projectToPixels(s, p, p + 1, p + 2, 1, &out.x, &out.y, nullptr);
  return out;
}

bool finite(Pixel p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A point of the box: coordinate a on axis i, b on axis j, c on axis k.
void boxPoint(int i, double a, double b, double c, double* p) {
  p[i] = a;
  p[(i + 1) % 3] = b;
  p[(i + 2) % 3] = c;
}

// Segment between two box points, drawn when both project to numbers.
void drawSegment(const SubplotRecord* s, const double* a, const double* b, const PlotStyle* style,
                 const DrawingInterface* di, void* context) {
  Pixel pa = project(s, a), pb = project(s, b);
  if (!finite(pa) || !finite(pb)) return;
  double x[2] = {pa.x, pb.x}, y[2] = {pa.y, pb.y};
  di->drawPolyline(x, y, 2, style, context);
}

// Pixels per data unit along each axis, over its edge from the back
// corner (a small step would be lost in the values of a narrow axis far from
// zero); not a number where the axis has no extent or does not project.
void axisScales(const SubplotRecord* s, const AxesOutline3d& o, double* scale) {
  Pixel b = project(s, o.back);
  for (int i = 0; i < 3; i++) {
    // Halves: the whole extent of limits near the largest doubles overflows.
    double half = o.front[i] / 2 - o.back[i] / 2;
    double moved[3] = {o.back[0], o.back[1], o.back[2]};
    moved[i] = o.front[i];
    Pixel m = project(s, moved);
    scale[i] = std::hypot(m.x - b.x, m.y - b.y) / 2 / std::fabs(half);
  }
}

void drawOutline(const AxesOutline3d& o, const PlotStyle* style, const DrawingInterface* di,
                 void* context) {
  di->drawPolyline(o.pixelX, o.pixelY, 7, style, context);
}

// Tick steps over an axis: false when the axis has no scale or the choice
// fails.
struct AxisSteps {
  double firstTick, tickStep, firstMajor, majorStep, firstLabel, labelStep;
};
bool chooseAxisSteps(const SubplotRecord* s, const AxesOutline3d& o, int i, double scale,
                     double labelLimit, double minLabelPixels, AxisSteps* t) {
  if (!std::isfinite(scale)) return false;
  double factor = s->tickLabelFactors[i];
  return chooseTickSteps(o.lo[i], o.hi[i], labelLimit, s->minTickSpacing / scale * factor,
                         minLabelPixels / scale * factor, &t->firstTick, &t->tickStep,
                         &t->firstMajor, &t->majorStep, &t->firstLabel, &t->labelStep);
}

const int TickBits[3] = {OptionTicksX, OptionTicksY, OptionTicksZ};
const int GridBits[3] = {OptionGridX, OptionGridY, OptionGridZ};
const int LabelBits[3] = {OptionLabelsX, OptionLabelsY, OptionLabelsZ};

// Grid lines and ticks of axis i across the two back walls that meet along it.
void drawAxisTicks(const SubplotRecord* s, const AxesOutline3d& o, int i, const double* scale,
                   const PlotStyle* axesStyle, const PlotStyle* gridStyle,
                   const DrawingInterface* di, void* context) {
  bool ticks = s->optionFlags & TickBits[i], grid = s->optionFlags & GridBits[i];
  if (!ticks && !grid) return;
  AxisSteps t;
  if (!chooseAxisSteps(s, o, i, scale[i], o.hi[i], 6 * s->charWidth, &t)) return;
  int j = (i + 1) % 3, k = (i + 2) % 3;
  double bound = o.hi[i] * s->tickLabelFactors[i];
  if (grid) {
    forEachTickStep(t.firstMajor, t.majorStep, bound, [&](double v) {
      double a[3], b[3], c[3];
      boxPoint(i, v, o.front[j], o.back[k], a);
      boxPoint(i, v, o.back[j], o.back[k], b);
      boxPoint(i, v, o.back[j], o.front[k], c);
      drawSegment(s, a, b, gridStyle, di, context);
      drawSegment(s, c, b, gridStyle, di, context);
    });
  }
  if (!ticks) return;
  // Inward: from the front edge toward the back.
  double inJ = o.back[j] >= o.front[j] ? 1 : -1, inK = o.back[k] >= o.front[k] ? 1 : -1;
  auto tick = [&](double v, double length) {
    double a[3], b[3];
    boxPoint(i, v, o.front[j], o.back[k], a);
    boxPoint(i, v, o.front[j] + inJ * length / scale[j], o.back[k], b);
    drawSegment(s, a, b, axesStyle, di, context);
    boxPoint(i, v, o.back[j], o.front[k], a);
    boxPoint(i, v, o.back[j], o.front[k] + inK * length / scale[k], b);
    drawSegment(s, a, b, axesStyle, di, context);
  };
  forEachTickStep(t.firstTick, t.tickStep, bound, [&](double v) { tick(v, s->minorTickLength); });
  forEachTickStep(t.firstMajor, t.majorStep, bound, [&](double v) { tick(v, s->majorTickLength); });
}

int labelLength(const char* label) {
  int n = 0;
  while (n < SubplotLabelBytes && label[n]) n++;
  return n;
}

int labelCount(const AxisLabels& a) {
  int n = 0;
  forEachTickStep(a.firstLabel, a.labelStep, a.bound, [&](double) { n++; });
  return n;
}

// The text at the far end of an axis: its label, and the note of an offset
// after it.
struct EndText {
  char bytes[SubplotLabelBytes + LabelBufferBytes + 2];
  int length;
};
EndText endText(const char* label, const AxisLabels& a) {
  EndText e;
  e.length = labelLength(label);
  std::memcpy(e.bytes, label, size_t(e.length));
  if (a.noteLength > 0) {
    if (e.length > 0) {
      e.bytes[e.length++] = ' ';
      e.bytes[e.length++] = ' ';
    }
    std::memcpy(e.bytes + e.length, a.note, size_t(a.noteLength));
    e.length += a.noteLength;
  }
  return e;
}

// The tick labels and the axis label of axis i along its front edge,
// written as the 2-D axes write theirs: digits that tell neighbours apart,
// an offset noted once at the axis's end, one form for every label.
void drawAxisLabels(const SubplotRecord* s, const AxesOutline3d& o, int i, const double* scale,
                    const DrawingInterface* di, void* context) {
  if (!std::isfinite(scale[i]) || !(s->optionFlags & LabelBits[i])) return;
  int j = (i + 1) % 3, k = (i + 2) % 3;
  double factor = s->tickLabelFactors[i];
  double moved[3] = {o.back[0], o.back[1], o.back[2]};
  moved[i] = o.front[i];
  Pixel b = project(s, o.back), f = project(s, moved);
  bool steep = std::fabs(f.y - b.y) > std::fabs(f.x - b.x);
  double minLabel = steep ? 2 * std::fabs(s->lineHeight) : 6 * s->charWidth;
  AxisLabels a{};
  EndText end = endText(s->axisLabels[i], a);
  double limit = o.hi[i];
  // Steps for the room the end text leaves; fewer than two labels try a
  // smaller spacing. The limits are the box's: a label may stand on its end.
  auto choose = [&]() {
    double W = end.length * s->charWidth, H = std::fabs(s->lineHeight);
    if (di->measureText && end.length > 0)
      di->measureText(end.bytes, end.length, &W, &H, nullptr, nullptr, context);
    double room = end.length == 0 ? 0 : steep ? 1.5 * std::fabs(H) : W;
    limit = o.hi[i] - room / scale[i] * factor + 1e-9 * (o.hi[i] - o.lo[i]);
    AxisSteps t;
    for (double spacing : {minLabel, minLabel / 2}) {
      if (!chooseAxisSteps(s, o, i, scale[i], limit, spacing, &t)) return false;
      a.firstLabel = t.firstLabel, a.labelStep = t.labelStep, a.bound = limit * factor;
      if (labelCount(a) >= 2) break;
    }
    return true;
  };
  if (!choose()) return;
  if (chooseLabelOffset(o.lo[i] * factor, o.hi[i] * factor, 3, &a)) {
    end = endText(s->axisLabels[i], a);
    if (!choose()) return;
  }
  chooseLabelForm(3, &a);
  // Outward: away from the back.
  double outJ = o.back[j] >= o.front[j] ? -1 : 1;
  auto anchor = [&](double v) {
    double p[3];
    boxPoint(i, v, o.front[j] + outJ * s->charWidth / scale[j], o.back[k], p);
    return project(s, p);
  };
  auto onEdge = [&](double v) {
    double p[3];
    boxPoint(i, v, o.front[j], o.back[k], p);
    return project(s, p);
  };
  Pixel A = anchor(a.firstLabel / factor), E1 = onEdge(a.firstLabel / factor),
        E2 = onEdge((a.firstLabel + a.labelStep) / factor);
  double dy = E1.y - E2.y, dx = E2.x - E1.x;
  bool side = dy * A.x + dx * A.y > dy * E1.x + dx * E1.y;
  int placement;
  if (std::fabs(E2.y - E1.y) > std::fabs(E2.x - E1.x))
    placement = side != (dy > 0) ? TextPlacementRight : TextPlacementLeft;
  else
    placement =
        (side + (dx > 0) + (s->lineHeight > 0)) % 2 ? TextPlacementBelow : TextPlacementAbove;
  forEachTickStep(a.firstLabel, a.labelStep, a.bound, [&](double v) {
    Pixel p = anchor(v / factor);
    if (!finite(p)) return;
    char text[LabelBufferBytes];
    di->drawText(p.x, p.y, text, axisLabelText(a, v, text), placement, nullptr, context);
  });
  // The end text stands beyond the axis's end, clear of where a label of
  // the end would be.
  if (end.length > 0) {
    double W = end.length * s->charWidth;
    if (di->measureText)
      di->measureText(end.bytes, end.length, &W, nullptr, nullptr, nullptr, context);
    double beyond = steep ? std::fabs(s->lineHeight) : W / 2 + s->charWidth;
    Pixel p = anchor(o.hi[i] + beyond / scale[i]);
    if (finite(p)) di->drawText(p.x, p.y, end.bytes, end.length, placement, nullptr, context);
  }
}

}  // namespace

void computeAxesOutline3d(const SubplotRecord* s, AxesOutline3d* o) {
  getSubplotLimits(s, &o->lo[0], &o->hi[0], &o->lo[1], &o->hi[1], &o->lo[2], &o->hi[2]);
  for (int i = 0; i < 3; i++) {
    bool below =
        s->orthographic ? s->cameraPosition[i] < 0 : s->cameraPosition[i] < s->cameraTarget[i];
    o->back[i] = below ? o->hi[i] : o->lo[i];
    o->front[i] = o->lo[i] + o->hi[i] - o->back[i];
  }
  const double *f = o->front, *b = o->back;
  const double corners[7][3] = {
      {f[0], b[1], b[2]}, {f[0], f[1], b[2]}, {b[0], f[1], b[2]}, {b[0], f[1], f[2]},
      {b[0], b[1], f[2]}, {f[0], b[1], f[2]}, {f[0], b[1], b[2]},
  };
  for (int n = 0; n < 7; n++) {
    for (int c = 0; c < 3; c++) o->points[n][c] = corners[n][c];
    Pixel p = project(s, corners[n]);
    o->pixelX[n] = p.x;
    o->pixelY[n] = p.y;
  }
  // A point that does not project takes the pixels of the one before it
  // (the first: of the sixth, else the origin).
  for (int n = 0; n < 7; n++) {
    if (!std::isnan(o->pixelX[n])) continue;
    if (n > 0) {
      o->pixelX[n] = o->pixelX[n - 1];
      o->pixelY[n] = o->pixelY[n - 1];
    } else if (!std::isnan(o->pixelX[5])) {
      o->pixelX[0] = o->pixelX[5];
      o->pixelY[0] = o->pixelY[5];
    } else {
      o->pixelX[0] = o->pixelY[0] = 0;
    }
  }
}

void drawAxes3d(const SubplotRecord* s, const PlotStyle* axesStyle, const PlotStyle* gridStyle,
                const PlotStyle* boxStyle, const DrawingInterface* di, void* context) {
  if (!di || !di->drawPolyline) return;
  AxesOutline3d o;
  computeAxesOutline3d(s, &o);
  drawOutline(o, boxStyle, di, context);
  for (int i = 0; i < 3; i++) {
    double a[3] = {o.back[0], o.back[1], o.back[2]}, b[3] = {o.back[0], o.back[1], o.back[2]};
    a[i] = o.lo[i];
    b[i] = o.hi[i];
    drawSegment(s, a, b, gridStyle, di, context);
  }
  double scale[3];
  axisScales(s, o, scale);
  for (int i = 0; i < 3; i++) drawAxisTicks(s, o, i, scale, axesStyle, gridStyle, di, context);
}

void drawAxisLabels3d(const SubplotRecord* s, const PlotStyle* axesStyle,
                      const DrawingInterface* di, void* context) {
  if (!di || !di->drawPolyline) return;
  AxesOutline3d o;
  computeAxesOutline3d(s, &o);
  drawOutline(o, axesStyle, di, context);
  if (!di->drawText) return;
  double scale[3];
  axisScales(s, o, scale);
  for (int i = 0; i < 3; i++) drawAxisLabels(s, o, i, scale, di, context);
}
