#include "render/axes_2d.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/text/numformat.h"
#include "records/subplot_scales.h"
#include "render/axis_ticks.h"
#include "render/grid_lines.h"
#include "render/subplot_metrics.h"
#include "render/text_fit.h"
#include "render/tick_labels.h"
#include "render/title_row.h"

namespace {

// Where texts reach horizontally (pixels), for measuring the margins;
// rough: from widths no smaller than the texts' (nothing is measured).
struct TextExtent {
  bool rough = false;
  double left = INFINITY, right = -INFINITY;
};

// What the axes' texts share while one subplot's axes are laid out: the row
// above the plot area, the x label as it fits, where it ends, and the boxes
// of the texts drawn so far.
struct AxesLayout {
  TitleRow row;
  char xLabel[SubplotLabelBytes + 4];
  int xLabelLength = 0;
  double xLabelRight = 0;  // where the x label ends (right-aligned)
  PlacedTexts placed;
};

struct AxesPen {
  const SubplotRecord* subplot;
  const PlotStyle* style;
  const DrawingInterface* interface;
  void* context;
  TextExtent* measured;  // null: draw; otherwise texts only widen it
  AxesLayout* layout;
};

void line(const AxesPen& pen, double x0, double y0, double x1, double y1) {
  if (pen.measured) return;
  double x[2] = {x0, x1}, y[2] = {y0, y1};
  pen.interface->drawPolyline(x, y, 2, pen.style, pen.context);
}

// Inside of the rectangle seen from its bottom edge: up when y grows downward.
double inwardFromBottom(const SubplotRecord* s) { return s->plotTop <= s->plotBottom ? -1 : 1; }

// An x tick at both horizontal edges.
void xTick(const AxesPen& pen, double px, double length, bool bottom, bool top) {
  const SubplotRecord* s = pen.subplot;
  double d = inwardFromBottom(s) * length;
  if (bottom) line(pen, px, s->plotBottom, px, s->plotBottom + d);
  if (top) line(pen, px, s->plotTop, px, s->plotTop - d);
}
void yTick(const AxesPen& pen, double py, double length, bool left, bool right) {
  const SubplotRecord* s = pen.subplot;
  if (left) line(pen, s->plotLeft, py, s->plotLeft + length, py);
  if (right) line(pen, s->plotRight, py, s->plotRight - length, py);
}

int labelLength(const SubplotRecord* s, int slot) {
  const char* label = s->axisLabels[slot];
  int n = 0;
  while (n < SubplotLabelBytes && label[n]) n++;
  return n;
}

double textWidth(const AxesPen& pen, const char* bytes, int length) {
  double width = length * pen.subplot->charWidth;
  if (pen.interface->measureText)
    pen.interface->measureText(bytes, length, &width, nullptr, nullptr, nullptr, pen.context);
  return width;
}

double roughWidth(const AxesPen& pen, const char* bytes, int length) {
  return roughTextWidth(bytes, length, pen.subplot->charWidth);
}

// The left end of a text of width w placed at x.
double textLeft(double x, double w, int placement) {
  return placement & TextPlacementLeft ? x : placement & TextPlacementRight ? x - w - 1 : x - w / 2;
}

// The box a text covers where the device draws it.
TextBox boxOf(const AxesPen& pen, double x, double y, const char* bytes, int length,
              int placement) {
  double width = length * pen.subplot->charWidth, height = std::fabs(pen.subplot->lineHeight);
  if (pen.interface->measureText)
    pen.interface->measureText(bytes, length, &width, &height, nullptr, nullptr, pen.context);
  return textBoxAt(x, y, width, height, placement);
}

// A text of the axes: measured, or drawn when it lies within the subplot's
// rectangle (a text that the margin cannot hold is left out, never cut).
// Only a text that may reach an edge is measured.
void text(const AxesPen& pen, double x, double y, const char* bytes, int length, int placement) {
  if (pen.measured) {
    double w = pen.measured->rough ? roughWidth(pen, bytes, length) : textWidth(pen, bytes, length);
    double left = textLeft(x, w, placement);
    pen.measured->left = std::fmin(pen.measured->left, left);
    pen.measured->right = std::fmax(pen.measured->right, left + w);
    return;
  }
  const SubplotRecord* s = pen.subplot;
  double lo = std::fmin(s->outerLeft, s->outerRight), hi = std::fmax(s->outerLeft, s->outerRight);
  auto inside = [&](double w) {
    double left = textLeft(x, w, placement);
    return left >= lo - 0.5 && left + w <= hi + 0.5;
  };
  if (pen.interface->measureText && !inside(roughWidth(pen, bytes, length)) &&
      !inside(textWidth(pen, bytes, length)))
    return;
  pen.layout->placed.add(boxOf(pen, x, y, bytes, length, placement));
  pen.interface->drawText(x, y, bytes, length, placement, nullptr, pen.context);
}

// A tick label: left out where it would cover a text drawn before it (the
// labels and titles are drawn first). An x label at the left end that
// would cover the y axis's lowest label starts at the plot area's edge.
bool tickText(const AxesPen& pen, double x, double y, const char* bytes, int length,
              int placement) {
  if (pen.measured) {
    text(pen, x, y, bytes, length, placement);
    return true;
  }
  const PlacedTexts& placed = pen.layout->placed;
  if (placed.collides(boxOf(pen, x, y, bytes, length, placement))) {
    const SubplotRecord* s = pen.subplot;
    if (placement != TextPlacementBelow) return false;
    int shifted = TextPlacementLeft | TextPlacementBelow;
    double edge = std::fmin(s->plotLeft, s->plotRight);
    TextBox box = boxOf(pen, x, y, bytes, length, placement);
    if (!(box.left < edge && box.right > edge) ||
        placed.collides(boxOf(pen, edge, y, bytes, length, shifted)))
      return false;
    x = edge, placement = shifted;
  }
  text(pen, x, y, bytes, length, placement);
  return true;
}

double snapToZero(double v, double offset, double step) {
  return std::fabs((v - offset) / step) < 0.01 ? 0 : v;
}
// A label of a linear axis, in the axis's form.
void axisLabel(const AxesPen& pen, double x, double y, const AxisLabels& a, double v,
               int placement) {
  char buffer[LabelBufferBytes];
  tickText(pen, x, y, buffer, axisLabelText(a, v, buffer), placement);
}

// Width of a tick label as axisLabel writes it.
double labelWidth(const AxesPen& pen, const AxisLabels& a, double v) {
  char buffer[LabelBufferBytes];
  return textWidth(pen, buffer, axisLabelText(a, v, buffer));
}

// Whether an x label centred at px reaches into the room of the axis label
// (from edge on, when the room is not empty).
bool reachesRoom(const AxesPen& pen, double px, const char* buffer, int length, double edge,
                 double room) {
  if (!(room > 0)) return false;
  return px + roughWidth(pen, buffer, length) / 2 > edge &&
         px + textWidth(pen, buffer, length) / 2 > edge;
}

// Labels at first + k step below bound.
int labelCount(double first, double step, double bound) {
  int n = 0;
  forEachTickStep(first, step, bound, [&](double) { n++; });
  return n;
}

// Room between the labels of a step: the wider of the first and the last
// label, and a gap of one and a half characters.
double labelRoom(const AxesPen& pen, const AxisLabels& a, double first, double step) {
  double last = tickAt(first, std::fmax(0, labelCount(first, step, a.bound) - 1), step);
  return std::fmax(labelWidth(pen, a, first), labelWidth(pen, a, last)) +
         1.5 * pen.subplot->charWidth;
}

// Where the steps of 1, 2 and 5 jump past two labels: the largest whole
// multiple of the step's decade (or the one below) under the step that has
// two labels in range, apart by their width and half a character; upp is
// label units per pixel.
void finerLabels(const AxesPen& pen, double lo, double limit, double upp, AxisLabels* a) {
  double decade = std::pow(10.0, std::floor(std::log10(a->labelStep)));
  for (double unit : {decade, decade / 10})
    for (int m = 9; m >= 1; m--) {
      double finer = m * unit, f = finer * std::ceil(lo / finer);
      if (!(finer < 0.999 * a->labelStep) || labelCount(f, finer, a->bound) < 2) continue;
      AxisLabels trial = *a;
      trial.firstLabel = f, trial.labelStep = finer, trial.bound = limit;
      chooseLabelForm(3, &trial);
      trial.bound = a->bound;
      if (finer >= (labelRoom(pen, trial, f, finer) - pen.subplot->charWidth) * upp) {
        *a = trial;
        return;
      }
    }
}

// The x label as it fits in maxWidth (with an ellipsis when it must be
// shortened), at the right end of the axis.
void fitXLabel(const AxesPen& pen, double maxWidth) {
  const SubplotRecord* s = pen.subplot;
  AxesLayout* l = pen.layout;
  l->xLabelLength =
      fitTextWithEllipsis(pen.interface, pen.context, s->axisLabels[AxisX], labelLength(s, AxisX),
                          maxWidth, s->charWidth, l->xLabel, int(sizeof l->xLabel));
  l->xLabelRight = s->plotRight;
}
// Room kept free for the x axis label at the right end of the axis.
double xLabelRoom(const AxesPen& pen) {
  const SubplotRecord* s = pen.subplot;
  int n = pen.layout->xLabelLength;
  if (n == 0) return 0;
  if (!pen.interface->measureText) return (s->plotLeft - s->outerLeft) + s->charWidth;
  return textWidth(pen, pen.layout->xLabel, n) + s->charWidth;
}
// The height of a y axis label's line (a text line where nothing measures).
double yLabelHeight(const AxesPen& pen, const char* bytes, int n) {
  const SubplotRecord* s = pen.subplot;
  if (!pen.interface->measureText) return std::fabs(s->lineHeight);
  double height = 0;
  pen.interface->measureText(bytes, n, nullptr, &height, nullptr, nullptr, pen.context);
  return height;
}
bool labelAbove(const AxesPen& pen, int slot) {
  return slot == 2 ? pen.layout->row.altAbove : pen.layout->row.yAbove;
}
// Room kept free for a y axis label (and its "[dB]" line) at the top, and
// for `notes` more lines under them; none for a label above the plot area.
double yLabelRoom(const AxesPen& pen, int slot, bool db, int notes) {
  const SubplotRecord* s = pen.subplot;
  YLabel y;
  chooseYLabel(s, slot, db, pen.interface, pen.context, &y);
  double lines = std::fabs(s->lineHeight) * notes;
  if (y.length == 0 || labelAbove(pen, slot))
    return notes > 0 ? lines + 0.5 * std::fabs(s->lineHeight) : 0;
  double factor = y.dbLine ? 2 : 1;
  if (!pen.interface->measureText)
    return std::fabs(s->plotTop - s->outerTop) * factor + 0.5 * std::fabs(s->lineHeight) + lines;
  return yLabelHeight(pen, y.bytes, y.length) * factor + 0.5 * std::fabs(s->lineHeight) + lines;
}

void xAxisLabel(const AxesPen& pen, const AxisLabels* a) {
  const SubplotRecord* s = pen.subplot;
  const AxesLayout* l = pen.layout;
  double y = s->plotBottom + 0.15 * s->lineHeight;
  if (l->xLabelLength > 0)
    text(pen, l->xLabelRight, y, l->xLabel, l->xLabelLength,
         TextPlacementRight | TextPlacementBelow);
  // The note of an offset stands beyond the axis's end, above the row of
  // labels, where no tick is.
  if (a && a->noteLength > 0)
    text(pen, s->plotRight + 0.5 * s->charWidth, s->plotBottom, a->note, a->noteLength,
         TextPlacementLeft | TextPlacementAbove);
}
// Where the note of a y axis stands in the row of the title above the plot
// area: at the axis's end, after the title and the y label on the left;
// false where the row has no room for it (a low margin, texts that reach it).
bool noteAbove(const AxesPen& pen, bool alternate, const AxisLabels& a, double* x) {
  const SubplotRecord* s = pen.subplot;
  if (!(std::fabs(s->plotTop - s->outerTop) >= 1.25 * std::fabs(s->lineHeight))) return false;
  const TitleRow& row = pen.layout->row;
  double gap = 1.5 * s->charWidth, taken = s->plotLeft;
  // A title of several lines fills the row's height.
  if (row.titleLines > 1) return false;
  if (row.titleLines == 1)
    taken = row.titles[0].x + textWidth(pen, row.titles[0].bytes, row.titles[0].length) + gap;
  else if (row.yAbove && row.yLabel.length > 0)
    taken = std::fmax(taken, row.yLabel.x + gap);
  double width = textWidth(pen, a.note, a.noteLength);
  double end = std::fmax(s->outerLeft, s->outerRight);
  if (row.altAbove && row.altLabel.length > 0) end = std::fmin(end, row.altLabel.x - gap);
  *x = alternate ? s->plotRight - width : taken;
  return *x >= taken && *x + width <= end;
}
// The y or alternate y axis label, with "[dB]" under it on a dB axis: in
// the row above the plot area where the top margin holds it, else at the
// top of the margin beside it, shortened to the margin; the note of an
// offset above the axis's end, or under the labels where the row above has
// no room.
void yAxisLabel(const AxesPen& pen, bool alternate, bool db, const AxisLabels* a) {
  const SubplotRecord* s = pen.subplot;
  int slot = alternate ? 2 : 1;
  YLabel label;
  chooseYLabel(s, slot, db, pen.interface, pen.context, &label);
  double x = alternate ? s->plotRight + 0.5 * s->charWidth : s->plotLeft - 0.5 * s->charWidth;
  int placement = (alternate ? TextPlacementLeft : TextPlacementRight) | TextPlacementBelow;
  double y = s->plotTop;
  const TitleRow& row = pen.layout->row;
  if (labelAbove(pen, slot)) {
    // The row's texts lie within the subplot: nothing for the margins.
    const RowText& line = alternate ? row.altLabel : row.yLabel;
    const RowText& dbText = alternate ? row.altDb : row.yDb;
    if (!pen.measured) {
      for (const RowText* t : {&line, &dbText})
        if (t->length > 0) text(pen, t->x, t->y, t->bytes, t->length, t->placement);
    }
  } else if (label.length > 0) {
    double lo = std::fmin(s->outerLeft, s->outerRight), hi = std::fmax(s->outerLeft, s->outerRight);
    char fitted[YLabelBytes];
    int m = fitYLabel(label, alternate ? hi - x : x - 1 - lo, s->charWidth, pen.interface,
                      pen.context, fitted);
    if (m > 0) text(pen, x, y, fitted, m, placement);
    y += s->lineHeight;
    if (label.dbLine) {
      text(pen, x, y, "[dB]", 4, placement);
      y += s->lineHeight;
    }
  }
  if (!(a && a->noteLength > 0)) return;
  double noteX;
  if (noteAbove(pen, alternate, *a, &noteX))
    text(pen, noteX, (s->plotTop + s->outerTop) / 2, a->note, a->noteLength, TextPlacementLeft);
  else
    text(pen, x, y, a->note, a->noteLength, placement);
}

bool labelsWanted(const AxesPen& pen, int32_t labelBit) {
  int32_t options = pen.subplot->optionFlags;
  return (options & labelBit) && (options & OptionMargins) && pen.interface->drawText &&
         subplotMarginsHoldTexts(pen.subplot);
}

void drawFrame(const AxesPen& pen) {
  const SubplotRecord* s = pen.subplot;
  if (pen.measured) return;
  bool fx = s->optionFlags & OptionAxisLinesX, fy = s->optionFlags & OptionAxisLinesY;
  if (fx && fy) {
    double x[5] = {s->plotLeft, s->plotRight, s->plotRight, s->plotLeft, s->plotLeft};
    double y[5] = {s->plotBottom, s->plotBottom, s->plotTop, s->plotTop, s->plotBottom};
    pen.interface->drawPolyline(x, y, 5, pen.style, pen.context);
  } else if (fx) {
    line(pen, s->plotLeft, s->plotBottom, s->plotRight, s->plotBottom);
    line(pen, s->plotLeft, s->plotTop, s->plotRight, s->plotTop);
  } else if (fy) {
    line(pen, s->plotLeft, s->plotBottom, s->plotLeft, s->plotTop);
    line(pen, s->plotRight, s->plotBottom, s->plotRight, s->plotTop);
  }
}

// Radius labels of a polar plot along the positive x and y axes, in the
// form of the linear axes' labels.
void drawPolarLabels(const AxesPen& pen, double xlo, double xhi, double ylo, double yhi) {
  const SubplotRecord* s = pen.subplot;
  if (!pen.interface->drawText || !(s->optionFlags & OptionMargins) || !subplotMarginsHoldTexts(s))
    return;
  double fx = s->tickLabelFactors[0], fy = s->tickLabelFactors[1];
  double t, ts, m, ms;
  AxisLabels a{};
  if ((s->optionFlags & OptionLabelsX) && xlo * xhi < 0 && (yhi < xhi || ylo * yhi > 0)) {
    double sx = std::fabs(s->xScale);
    if (chooseTickSteps(0, xhi * fx, xhi * fx, s->minTickSpacing / sx * fx,
                        6 * s->charWidth / sx * fx, &t, &ts, &m, &ms, &a.firstLabel,
                        &a.labelStep)) {
      a.bound = xhi * fx;
      chooseLabelForm(3, &a);
      forEachTickStep(a.firstLabel, a.labelStep, a.bound, [&](double v) {
        axisLabel(pen, pixelOfX(s, v / fx), s->plotBottom + 0.15 * s->lineHeight, a, v,
                  TextPlacementBelow);
      });
    }
  }
  if ((s->optionFlags & OptionLabelsY) && ylo * yhi < 0) {
    double sy = s->yScale;
    if (chooseTickSteps(0, yhi * fy, yhi * fy, s->minTickSpacing / std::fabs(sy) * fy,
                        2 * std::fabs(s->lineHeight / sy) * fy, &t, &ts, &m, &ms, &a.firstLabel,
                        &a.labelStep)) {
      a.bound = yhi * fy;
      chooseLabelForm(1, &a);
      forEachTickStep(a.firstLabel, a.labelStep, a.bound, [&](double v) {
        axisLabel(pen, s->plotLeft - 0.5 * s->charWidth, pixelOfY(s, v / fy), a, v,
                  TextPlacementRight);
      });
    }
  }
}

// The smallest steps of a category axis: whole numbers of categories.
double categoryStep(const SubplotRecord* s, uint8_t axis, double step, double factor) {
  return (s->categoryAxes & axis) ? std::fmax(step, std::fabs(factor)) : step;
}

// The visible range of an axis and its mapping: data units per pixel for
// the tick spacing (at the upper end of a logarithmic axis: finite even
// where pixels per unit would overflow) and, on a logarithmic axis, pixels
// per logarithm unit.
struct AxisSpan {
  double lo, hi;
  double unitsPerPixel;
  bool log;
  double logScale;
};

// The upper end of the labels, room pixels below the axis's end.
double labelLimit(const AxisSpan& a, double room) {
  return a.log ? a.hi * std::exp(-room / a.logScale) : a.hi - std::fabs(room * a.unitsPerPixel);
}

// The labels of a logarithmic axis's sequence that fall in its range.
int logLabelCount(const TickSequence* labels, double decade, double lo, double limit,
                  double factor) {
  int n = 0;
  forEachLogTick(labels, decade, limit * factor, [&](double t) {
    if (lo <= t / factor && t / factor <= limit) n++;
  });
  return n;
}

// Two round values near the ends of [lo, hi], with the fewest significant
// digits that keep them apart: the labels of an axis whose steps label
// less than two values. On a logarithmic axis (0 < lo) each end is
// rounded in its own decade.
bool roundValuesWithin(double lo, double hi, double* a, double* b) {
  if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return false;
  double big = std::fmax(std::fabs(lo), std::fabs(hi));
  if (!(big > 0)) return false;
  for (int digits = 1; digits <= 3; digits++) {
    auto unit = [&](double v) {
      return std::pow(10.0, std::floor(std::log10(lo > 0 ? v : big)) - (digits - 1));
    };
    *a = std::ceil(lo / unit(lo)) * unit(lo);
    *b = std::floor(hi / unit(hi)) * unit(hi);
    if (*a < *b && *a >= lo && *b <= hi) return true;
  }
  return false;
}

// A label at the axis's end is drawn: the bound of the labels reaches just
// past an end that no axis label claims.
double endInclusive(double bound, double step, double w) {
  return w > 0 ? bound : bound + 1e-9 * std::fabs(step);
}

// The last value of the labels' steps up to top (within a millionth of a
// step past it); false when no step lies within.
bool lastLabelStep(const AxisLabels& a, double top, double* value) {
  bool any = false;
  forEachTickStep(a.firstLabel, a.labelStep, top + 1e-6 * std::fabs(a.labelStep), [&](double v) {
    *value = v;
    any = true;
  });
  return any;
}
// Whether one of the labels that forEach gives stands at px.
template <class ForEach>
bool labelsValue(ForEach forEach, double px) {
  bool found = false;
  forEach([&](double at, const char*, int) { found = found || std::fabs(at - px) < 0.5; });
  return found;
}

// The x label placed right-aligned in the widest gap between the tick
// labels of the row below the plot area (or before the first, or after the
// last), shortened to the gap; forEach(f) calls f(px, text, length) for
// each tick label in order.
template <class ForEach>
void labelInWidestGap(const AxesPen& pen, ForEach forEach) {
  const SubplotRecord* s = pen.subplot;
  double pad = 0.5 * s->charWidth;
  double left = std::fmin(s->plotLeft, s->plotRight), right = std::fmax(s->plotLeft, s->plotRight);
  double gapLeft = left, gapRight = left, edge = left;
  auto consider = [&](double from, double to) {
    if (to - from > gapRight - gapLeft) gapLeft = from, gapRight = to;
  };
  forEach([&](double px, const char* text, int length) {
    double half = textWidth(pen, text, length) / 2;
    consider(edge, px - half);
    // A label across the plot area's left edge may start at the edge.
    edge = px - half < left ? std::fmax(px + half, left + 2 * half) : px + half;
  });
  consider(edge, right);
  fitXLabel(pen, gapRight - gapLeft - 2 * pad - 1);
  pen.layout->xLabelRight = gapRight - pad;
}

// Ticks and labels at steps of equal size: a linear axis, or a logarithmic
// one narrower than a decade whose sequences leave fewer than two labels.
void drawLinearXAxis(const AxesPen& pen, const AxisSpan& span, double w) {
  const SubplotRecord* s = pen.subplot;
  const double fx = s->tickLabelFactors[0], upp = span.unitsPerPixel, xlo = span.lo, xhi = span.hi;
  const bool categories = s->categoryAxes & CategoryAxisX;
  auto tick = [&](double length) {
    return [&pen, s, fx, length](double v) { xTick(pen, pixelOfX(s, v / fx), length, true, true); };
  };
  double limit = labelLimit(span, w);
  double first, step, firstMajor, majorStep;
  AxisLabels a{};
  auto choose = [&](double labelChars) {
    return chooseTickSteps(xlo * fx, xhi * fx, limit * fx,
                           categoryStep(s, CategoryAxisX, s->minTickSpacing * upp * fx, fx),
                           categoryStep(s, CategoryAxisX, labelChars * s->charWidth * upp * fx, fx),
                           &first, &step, &firstMajor, &majorStep, &a.firstLabel, &a.labelStep);
  };
  auto chooseLabels = [&]() {
    if (!choose(6)) return false;
    // Labels that need more digits need the room of the widest of them
    // and a gap between them.
    a.bound = std::fmin(limit * fx, std::fmax(xlo * fx, xhi * fx));
    chooseLabelForm(3, &a);
    if (a.digits > 3 || a.scientific) {
      choose(std::fmax(6, labelRoom(pen, a, a.firstLabel, a.labelStep) / s->charWidth));
      chooseLabelForm(3, &a);
      if (labelCount(a.firstLabel, a.labelStep, a.bound) < 2 && !categories)
        finerLabels(pen, xlo * fx, limit * fx, upp * fx, &a);
    }
    a.bound = endInclusive(a.bound, a.labelStep, w);
    return true;
  };
  if (!chooseLabels()) return;
  // Labels that would need too many digits show their distance from an
  // offset, noted once beyond the axis's end.
  if (chooseLabelOffset(xlo * fx, xhi * fx, 3, &a) && !chooseLabels()) return;
  // Where the axis label at the end leaves fewer than two tick labels, it
  // moves between them instead: into the widest gap of their row,
  // shortened to it.
  auto eachLabel = [&](auto f) {
    forEachTickStep(a.firstLabel, a.labelStep, a.bound, [&](double v) {
      char buffer[LabelBufferBytes];
      int length = axisLabelText(a, v, buffer);
      double px = pixelOfX(s, v / fx);
      if (!reachesRoom(pen, px, buffer, length, s->plotRight - w, w)) f(px, buffer, length);
    });
  };
  auto count = [&]() {
    int n = 0;
    eachLabel([&](double, const char*, int) { n++; });
    return n;
  };
  if (w > 0 && !categories && count() < 2) {
    w = 0;
    limit = labelLimit(span, 0);
    if (!chooseLabels()) return;
    labelInWidestGap(pen, eachLabel);
  }
  forEachTickStep(first, step, xhi * fx, tick(s->minorTickLength));
  forEachTickStep(firstMajor, majorStep, xhi * fx, tick(s->majorTickLength));
  if (!labelsWanted(pen, OptionLabelsX)) return;
  double labelY = s->plotBottom + 0.15 * s->lineHeight;
  // The last label step inside the axis is always labelled, so that the
  // reader need not extrapolate the range: where the axis label's room at
  // the end takes it, it is shown where it falls and the axis label moves
  // left of it, when a label still fits before them; otherwise the axis
  // label moves between the labels of every step.
  char endText[LabelBufferBytes];
  int endLength = 0;
  double endValue = 0;
  if (w > 0 && lastLabelStep(a, std::fmax(xlo * fx, xhi * fx), &endValue) &&
      !labelsValue(eachLabel, pixelOfX(s, endValue / fx))) {
    double px = pixelOfX(s, endValue / fx);
    endLength = axisLabelText(a, endValue, endText);
    double half = textWidth(pen, endText, endLength) / 2 + 0.5 * s->charWidth;
    double reserved = std::fabs(s->plotRight - px) + half + w;
    a.bound = std::fmin(a.bound, labelLimit(span, reserved) * fx);
    w = reserved;
    if (count() >= 1) {
      pen.layout->xLabelRight = px - half;
    } else {
      endLength = 0;
      w = 0;
      limit = labelLimit(span, 0);
      if (!chooseLabels()) return;
      labelInWidestGap(pen, eachLabel);
    }
  }
  xAxisLabel(pen, &a);
  if (endLength > 0)
    tickText(pen, pixelOfX(s, endValue / fx), labelY, endText, endLength, TextPlacementBelow);
  eachLabel([&](double px, const char* buffer, int length) {
    tickText(pen, px, labelY, buffer, length, TextPlacementBelow);
  });
}

void drawXAxis(const AxesPen& pen, double xlo, double xhi) {
  const SubplotRecord* s = pen.subplot;
  double fx = s->tickLabelFactors[0], sx = std::fabs(s->xScale);
  fitXLabel(pen, std::fabs(s->plotRight - s->plotLeft));
  double w = xLabelRoom(pen);
  if (!(s->scaleFlags & ScaleLogX)) {
    drawLinearXAxis(pen, {xlo, xhi, 1 / sx, false, sx}, w);
    return;
  }
  AxisSpan span{xlo, xhi, xhi / sx, true, sx};
  double limit = labelLimit(span, w);
  double decade;
  const TickSequence *ticks, *majors, *labelSequence;
  chooseLogTickSequences(xlo * fx, xhi * fx, std::exp(s->minTickSpacing / sx),
                         std::exp(6 * s->charWidth / sx), &decade, &ticks, &majors, &labelSequence);
  // Within a decade the pixels per unit vary by less than ten: steps of one
  // size (spaced for the axis's dense end) label what the sequences leave.
  if (xhi < 10 * xlo && logLabelCount(labelSequence, decade, xlo, limit, fx) < 2) {
    drawLinearXAxis(pen, span, w);
    return;
  }
  auto inRange = [&](double length) {
    return [&pen, s, fx, xlo, xhi, length](double t) {
      if (xlo <= t / fx && t / fx <= xhi) xTick(pen, pixelOfX(s, t / fx), length, true, true);
    };
  };
  forEachLogTick(ticks, decade, xhi * fx, inRange(s->minorTickLength));
  forEachLogTick(majors, decade, xhi * fx, inRange(s->majorTickLength));
  if (!labelsWanted(pen, OptionLabelsX)) return;
  double labelY = s->plotBottom + 0.15 * s->lineHeight;
  // Where the sequence labels less than two values, two round values near
  // the ends stand for it.
  double ends[2];
  bool byEnds = false;
  auto eachLabel = [&](auto f) {
    auto one = [&](double t) {
      double px = pixelOfX(s, t / fx);
      if (!(xlo <= t / fx && t / fx <= limit)) return;
      char buffer[LabelBufferBytes];
      int length = logLabelText(buffer, t);
      if (!reachesRoom(pen, px, buffer, length, s->plotRight - w, w)) f(px, buffer, length);
    };
    if (byEnds)
      for (double t : ends) one(t);
    else
      forEachLogTick(labelSequence, decade, limit * fx, one);
  };
  auto count = [&]() {
    int n = 0;
    eachLabel([&](double, const char*, int) { n++; });
    return n;
  };
  // As on a linear axis, the axis label moves between the tick labels
  // where it would leave fewer than two.
  bool moved = w > 0 && count() < 2;
  if (moved) w = 0, limit = xhi;
  if (count() < 2 && roundValuesWithin(xlo * fx, limit * fx, &ends[0], &ends[1])) {
    byEnds = true;
    for (double t : ends) xTick(pen, pixelOfX(s, t / fx), s->majorTickLength, true, true);
  }
  if (moved) labelInWidestGap(pen, eachLabel);
  // As on a linear axis, the last label of the sequence inside the axis
  // keeps its place, the axis label moving left of it or between the labels.
  char endText[LabelBufferBytes];
  int endLength = 0;
  double endValue = NAN;
  if (w > 0 && !byEnds) {
    forEachLogTick(labelSequence, decade, xhi * fx * (1 + 1e-9), [&](double t) {
      if (xlo <= t / fx && t / fx <= xhi * (1 + 1e-9)) endValue = t;
    });
  }
  if (std::isfinite(endValue) && !labelsValue(eachLabel, pixelOfX(s, endValue / fx))) {
    double px = pixelOfX(s, endValue / fx);
    endLength = logLabelText(endText, endValue);
    double half = textWidth(pen, endText, endLength) / 2 + 0.5 * s->charWidth;
    w = std::fabs(s->plotRight - px) + half + w;
    limit = labelLimit(span, w);
    if (count() >= 1) {
      pen.layout->xLabelRight = px - half;
    } else {
      endLength = 0;
      w = 0, limit = xhi;
      labelInWidestGap(pen, eachLabel);
    }
  }
  xAxisLabel(pen, nullptr);
  if (endLength > 0)
    tickText(pen, pixelOfX(s, endValue / fx), labelY, endText, endLength, TextPlacementBelow);
  eachLabel([&](double px, const char* buffer, int length) {
    tickText(pen, px, labelY, buffer, length, TextPlacementBelow);
  });
}

// One pass over a y axis: the normal one or, with alternate, the alternate
// scale (the caller has selected it for ranges and conversions).
struct YPass {
  const AxesPen& pen;
  bool alternate;
  double scale, offset;  // pixels per unit (or per logarithm unit) and offset
  double ylo, yhi;
  bool left, right;  // tick sides
  int slot;          // label slot
  double labelX;
  int placement;

  void tick(double value, double length) const {
    yTick(pen, pixelOfY(pen.subplot, value), length, left, right);
  }
  // Whether a label at py stays clear of the room w of the axis label at
  // the top (its upper half included).
  bool clearOfRoom(double py, double w) const {
    const SubplotRecord* s = pen.subplot;
    double inward = s->plotTop <= s->plotBottom ? py - s->plotTop : s->plotTop - py;
    return !(w > 0) || inward >= w + 0.5 * std::fabs(s->lineHeight);
  }
};

void drawLinearYAxis(const YPass& y, const AxisSpan& span, double w) {
  const AxesPen& pen = y.pen;
  const SubplotRecord* s = pen.subplot;
  const double f = s->tickLabelFactors[1], upp = span.unitsPerPixel;
  double limit = labelLimit(span, w);
  double first, step, firstMajor, majorStep;
  AxisLabels a{};
  auto choose = [&](double lines) {
    bool ok = chooseTickSteps(
        span.lo * f, span.hi * f, limit * f,
        categoryStep(s, CategoryAxisY, s->minTickSpacing * upp * f, f),
        categoryStep(s, CategoryAxisY, lines * std::fabs(s->lineHeight) * upp * f, f), &first,
        &step, &firstMajor, &majorStep, &a.firstLabel, &a.labelStep);
    a.bound =
        endInclusive(std::fmin(limit * f, std::fmax(span.lo * f, span.hi * f)), a.labelStep, w);
    return ok;
  };
  // Two lines between labels; where that leaves fewer than two labels (a
  // short axis), one and a quarter.
  auto chooseLabels = [&]() {
    if (!choose(2)) return false;
    if (labelCount(a.firstLabel, a.labelStep, a.bound) < 2) {
      double firstLabel = a.firstLabel, labelStep = a.labelStep;
      choose(1.25);
      if (labelCount(a.firstLabel, a.labelStep, a.bound) < 2)
        a.firstLabel = firstLabel, a.labelStep = labelStep;
    }
    return true;
  };
  if (!chooseLabels()) return;
  // The note of an offset takes a line under the axis label only where the
  // margin above the axis has no room for it.
  if (chooseLabelOffset(span.lo * f, span.hi * f, 1, &a)) {
    double noteX;
    if (!noteAbove(pen, y.alternate, a, &noteX)) {
      w = yLabelRoom(pen, y.slot, false, 1);
      limit = labelLimit(span, w);
    }
    if (!chooseLabels()) return;
  }
  forEachTickStep(first, step, span.hi * f, [&](double v) { y.tick(v / f, s->minorTickLength); });
  forEachTickStep(firstMajor, majorStep, span.hi * f,
                  [&](double v) { y.tick(v / f, s->majorTickLength); });
  if (!labelsWanted(pen, OptionLabelsY)) return;
  chooseLabelForm(1, &a);
  yAxisLabel(pen, y.alternate, false, &a);
  auto label = [&](double v) {
    double py = pixelOfY(s, v / f);
    if (y.clearOfRoom(py, w)) axisLabel(pen, y.labelX, py, a, v, y.placement);
  };
  double ends[2];
  if (labelCount(a.firstLabel, a.labelStep, a.bound) < 2 && a.noteLength == 0 &&
      roundValuesWithin(std::fmin(span.lo, span.hi) * f, a.bound, &ends[0], &ends[1])) {
    a.firstLabel = ends[0], a.labelStep = ends[1] - ends[0];
    chooseLabelForm(1, &a);
    for (double v : ends) {
      y.tick(v / f, s->majorTickLength);
      label(v);
    }
    return;
  }
  forEachTickStep(a.firstLabel, a.labelStep, a.bound, label);
}

void drawLogYAxis(const YPass& y, double w) {
  const AxesPen& pen = y.pen;
  const SubplotRecord* s = pen.subplot;
  const double f = s->tickLabelFactors[1], as = std::fabs(y.scale);
  const double ylo = y.ylo, yhi = y.yhi;
  AxisSpan span{ylo, yhi, yhi / as, true, as};
  double limit = labelLimit(span, w);
  double decade;
  const TickSequence *ticks, *majors, *labelSequence;
  chooseLogTickSequences(ylo * f, yhi * f, std::exp(s->minTickSpacing / as),
                         std::exp(2 * std::fabs(s->lineHeight / y.scale)), &decade, &ticks, &majors,
                         &labelSequence);
  // Within a decade, steps of one size label what the sequences leave.
  if (yhi < 10 * ylo && logLabelCount(labelSequence, decade, ylo, limit, f) < 2) {
    drawLinearYAxis(y, span, w);
    return;
  }
  auto inRange = [&](double length) {
    return [&y, f, ylo, yhi, length](double t) {
      if (ylo <= t / f && t / f <= yhi) y.tick(t / f, length);
    };
  };
  forEachLogTick(ticks, decade, yhi * f, inRange(s->minorTickLength));
  forEachLogTick(majors, decade, yhi * f, inRange(s->majorTickLength));
  if (!labelsWanted(pen, OptionLabelsY)) return;
  yAxisLabel(pen, y.alternate, false, nullptr);
  auto label = [&](double t) {
    double py = pixelOfY(s, t / f);
    char buffer[LabelBufferBytes];
    if (ylo <= t / f && t / f <= limit && y.clearOfRoom(py, w))
      tickText(pen, y.labelX, py, buffer, logLabelText(buffer, t), y.placement);
  };
  double a, b;
  if (logLabelCount(labelSequence, decade, ylo, limit, f) < 2 &&
      roundValuesWithin(ylo * f, limit * f, &a, &b)) {
    for (double t : {a, b}) {
      y.tick(t / f, s->majorTickLength);
      label(t);
    }
    return;
  }
  forEachLogTick(labelSequence, decade, limit * f, label);
}

void drawDecibelYAxis(const YPass& y, double w) {
  const AxesPen& pen = y.pen;
  const SubplotRecord* s = pen.subplot;
  const double f = s->tickLabelFactors[1], lh = std::fabs(s->lineHeight);
  const double scale = y.scale, offset = y.offset, yhi = y.yhi;
  if (!(yhi > 0)) return;
  double ln10 = std::log(10.0);
  double F = 20 * std::log10(f), G = std::log(f), u = ln10 * scale / 20;
  double H = 20 * std::log10(yhi);
  double limit = H - std::fabs(w / scale) * (labelLength(s, y.slot) > 0 ? 40 : 20) / ln10;
  double first, step, firstMajor, majorStep, firstLabel, labelStep;
  auto choose = [&](double lines) {
    return chooseTickSteps(20 * std::log10(y.ylo) + F, H + F, limit + F,
                           s->minTickSpacing / std::fabs(u), lines * std::fabs(lh / u), &first,
                           &step, &firstMajor, &majorStep, &firstLabel, &labelStep);
  };
  if (!choose(2)) return;
  // Two lines between labels; where that leaves fewer than two labels (a
  // short axis), one and a quarter.
  if (labelCount(firstLabel, labelStep, endInclusive(limit + F, labelStep, w)) < 2) {
    double keptFirst = firstLabel, keptStep = labelStep;
    choose(1.25);
    if (labelCount(firstLabel, labelStep, endInclusive(limit + F, labelStep, w)) < 2)
      firstLabel = keptFirst, labelStep = keptStep;
  }
  double toLn = ln10 / 20, bound = std::log(yhi * f);
  auto tick = [&](double length) {
    return [&y, G, scale, offset, length](double v) {
      yTick(y.pen, (v - G) * scale + offset, length, y.left, y.right);
    };
  };
  forEachTickStep(first * toLn, step * toLn, bound, tick(s->minorTickLength));
  forEachTickStep(firstMajor * toLn, majorStep * toLn, bound, tick(s->majorTickLength));
  if (!labelsWanted(pen, OptionLabelsY)) return;
  yAxisLabel(pen, y.alternate, true, nullptr);
  // As many digits as make neighbouring labels differ.
  AxisLabels a{};
  a.firstLabel = firstLabel, a.labelStep = labelStep;
  a.bound = endInclusive(limit + F, labelStep, w);
  chooseLabelForm(1, &a);
  auto label = [&](double v) {
    axisLabel(pen, y.labelX, (v - F) * u + offset, a, snapToZero(v, F, labelStep), y.placement);
  };
  double ends[2];
  if (labelCount(firstLabel, labelStep, a.bound) < 2 &&
      roundValuesWithin(20 * std::log10(y.ylo) + F, std::fmin(limit + F, H + F), &ends[0],
                        &ends[1])) {
    a.firstLabel = ends[0], a.labelStep = ends[1] - ends[0];
    chooseLabelForm(1, &a);
    for (double v : ends) {
      yTick(pen, (v - F) * u + offset, s->majorTickLength, y.left, y.right);
      label(v);
    }
    return;
  }
  forEachTickStep(firstLabel, labelStep, a.bound, label);
}

void drawYAxis(const AxesPen& pen, bool alternate) {
  const SubplotRecord* s = pen.subplot;
  double scale = alternate ? s->altScale : s->yScale;
  bool log = s->scaleFlags & (alternate ? ScaleLogAltY : ScaleLogY);
  bool dbBit = s->scaleFlags & (alternate ? ScaleDbAltY : ScaleDbY);
  YPass y{pen,
          alternate,
          scale,
          alternate ? s->altOffset : s->yOffset,
          0,
          0,
          !s->hasAlternateScale || !alternate,
          !s->hasAlternateScale || alternate,
          alternate ? 2 : 1,
          alternate ? s->plotRight + 0.5 * s->charWidth : s->plotLeft - 0.5 * s->charWidth,
          alternate ? TextPlacementLeft : TextPlacementRight};
  getVisibleYRange(s, &y.ylo, &y.yhi);
  double w = yLabelRoom(pen, y.slot, dbBit, 0);
  if (log)
    drawLogYAxis(y, w);
  else if (dbBit)
    drawDecibelYAxis(y, w);
  else
    drawLinearYAxis(y, {y.ylo, y.yhi, 1 / std::fabs(scale), false, std::fabs(scale)}, w);
}

// The axes' texts, drawn or measured: the row above the plot area first,
// then the y axes and the x axis, whose tick labels give way to what is
// drawn before them.
void axesTexts(SubplotRecord* subplot, const AxesPen& pen) {
  double xlo, xhi, ylo, yhi;
  getVisibleXRange(subplot, &xlo, &xhi);
  getVisibleYRange(subplot, &ylo, &yhi);
  layoutTitleRow(subplot, true, pen.interface, pen.context, &pen.layout->row);
  const TitleRow& row = pen.layout->row;
  if (!pen.measured)
    for (int i = 0; i < row.titleLines; i++) {
      const RowText& t = row.titles[i];
      text(pen, t.x, t.y, t.bytes, t.length, t.placement);
    }
  if (subplot->polar) {
    drawPolarLabels(pen, xlo, xhi, ylo, yhi);
    return;
  }
  if (!(subplot->optionFlags & OptionTicksY)) {
    // Explicit y ticks draw the axis label: the margins must hold it too.
    if (pen.measured) yAxisLabel(pen, false, subplot->scaleFlags & ScaleDbY, nullptr);
  } else {
    uint8_t range = subplot->rangeUsesAlternate, draw = subplot->drawUsesAlternate;
    for (int pass = 0; pass < (subplot->hasAlternateScale ? 2 : 1); pass++) {
      subplot->rangeUsesAlternate = subplot->drawUsesAlternate = uint8_t(pass);
      drawYAxis(pen, pass == 1);
    }
    subplot->rangeUsesAlternate = range;
    subplot->drawUsesAlternate = draw;
  }
  if (subplot->optionFlags & OptionTicksX) drawXAxis(pen, xlo, xhi);
}

}  // namespace

void drawAxes2d(SubplotRecord* subplot, const PlotStyle* axesStyle,
                const DrawingInterface* interface, void* context) {
  if (!interface || !interface->drawPolyline) return;
  AxesLayout layout;
  AxesPen pen{subplot, axesStyle, interface, context, nullptr, &layout};
  drawFrame(pen);
  axesTexts(subplot, pen);
}

bool measureAxes2dTexts(SubplotRecord* subplot, const DrawingInterface* interface, void* context,
                        bool rough, double* left, double* right) {
  if (!interface || !interface->drawPolyline || !interface->measureText) return false;
  TextExtent extent;
  extent.rough = rough;
  AxesLayout layout;
  AxesPen pen{subplot, nullptr, interface, context, &extent, &layout};
  axesTexts(subplot, pen);
  if (!(extent.left <= extent.right)) return false;
  *left = extent.left;
  *right = extent.right;
  return true;
}

void drawSubplotTitle(const SubplotRecord* subplot, const DrawingInterface* interface,
                      void* context) {
  if (!interface || !interface->drawText) return;
  TitleRow row;
  layoutTitleRow(subplot, false, interface, context, &row);
  for (int i = 0; i < row.titleLines; i++) {
    const RowText& t = row.titles[i];
    interface->drawText(t.x, t.y, t.bytes, t.length, t.placement, nullptr, context);
  }
}

void drawExplicitTicks(const SubplotRecord* subplot, const PlotStyle* axesStyle, int axis,
                       int32_t majorCount, const double* majorValues, int32_t minorCount,
                       const double* minorValues, int32_t textLength, const char* text,
                       const DrawingInterface* interface, void* context) {
  if (!interface || !interface->drawPolyline) return;
  const SubplotRecord* s = subplot;
  AxesLayout layout;
  AxesPen pen{s, axesStyle, interface, context, nullptr, &layout};
  layoutTitleRow(s, true, interface, context, &layout.row);
  bool isX = axis == 0, alternate = !isX && s->drawUsesAlternate;
  if (isX) fitXLabel(pen, std::fabs(s->plotRight - s->plotLeft));
  int slot = isX ? 0 : alternate ? 2 : 1;
  bool db = !isX && (s->scaleFlags & (alternate ? ScaleDbAltY : ScaleDbY));
  double w = isX ? xLabelRoom(pen) : yLabelRoom(pen, slot, db, 0);
  double lo, hi;
  if (isX)
    getVisibleXRange(s, &lo, &hi);
  else
    getVisibleYRange(s, &lo, &hi);
  bool first = !(s->hasAlternateScale && s->drawUsesAlternate);
  bool second = !(s->hasAlternateScale && !s->drawUsesAlternate);
  bool whole = subplotMarginsHoldTexts(s);
  bool labels =
      interface->drawText && (s->optionFlags & OptionMargins) && whole && textLength > 0 && text;

  auto ticks = [&](const double* values, int32_t count, double length, bool withLabels) {
    int lineStart = 0;
    for (int32_t i = 0; i < count; i++) {
      // The labels are the text's lines in turn, one per value drawn or not.
      int lineEnd = lineStart;
      if (withLabels) {
        if (lineStart > textLength) lineStart = 0;
        lineEnd = lineStart;
        while (lineEnd < textLength && text[lineEnd] != '\n') lineEnd++;
      }
      double v = values[i];
      if (lo < v && v < hi) {
        if (isX) {
          double px = pixelOfX(s, v);
          xTick(pen, px, length, first, second);
          if (withLabels && !(w > 0 && px >= s->plotRight - 2 * w))
            pen.interface->drawText(px, s->plotBottom + 0.15 * s->lineHeight, text + lineStart,
                                    lineEnd - lineStart, TextPlacementBelow, nullptr, context);
        } else {
          double py = pixelOfY(s, v);
          yTick(pen, py, length, first, second);
          double room = 0.5 * s->lineHeight;
          bool inRoom =
              interface->yAxisUp ? py > s->plotTop - w - room : py < s->plotTop + w + room;
          if (withLabels && !(w > 0 && inRoom)) {
            double x =
                alternate ? s->plotRight + 0.5 * s->charWidth : s->plotLeft - 0.5 * s->charWidth;
            pen.interface->drawText(x, py, text + lineStart, lineEnd - lineStart,
                                    alternate ? TextPlacementLeft : TextPlacementRight, nullptr,
                                    context);
          }
        }
      }
      lineStart = lineEnd + 1;
    }
  };
  ticks(minorValues, minorCount, s->minorTickLength, false);
  ticks(majorValues, majorCount, s->majorTickLength, labels);
  if (!interface->drawText || !whole) return;
  if (isX)
    xAxisLabel(pen, nullptr);
  else
    yAxisLabel(pen, alternate, db, nullptr);
}
