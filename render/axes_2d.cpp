#include "render/axes_2d.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/text/numformat.h"
#include "records/subplot_scales.h"
#include "render/axis_ticks.h"
#include "render/grid_lines.h"
#include "render/subplot_metrics.h"

namespace {

constexpr int LabelBufferBytes = 20;

struct AxesPen {
  const SubplotRecord* subplot;
  const PlotStyle* style;
  const DrawingInterface* interface;
  void* context;
};

void line(const AxesPen& pen, double x0, double y0, double x1, double y1) {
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

void text(const AxesPen& pen, double x, double y, const char* bytes, int length, int placement) {
  pen.interface->drawText(x, y, bytes, length, placement, nullptr, pen.context);
}

// A tick label: 'K' numbers with the given digits, a value that is a
// rounding error away from zero written as 0.
void numberLabel(const AxesPen& pen, double x, double y, double value, int digits, int placement) {
  char buffer[LabelBufferBytes];
  int length = 0;
  formatDoubleText(buffer, &length, value, digits, 'K', 0, true, false, false, false, false, false,
                   LabelBufferBytes);
  text(pen, x, y, buffer, length, placement);
}
// Fraction digits of the labels: at least base, more when the step is small
// against the values, so that neighbouring labels always read differently.
int labelDigits(int base, double first, double step, double bound) {
  double big = std::fmax(std::fabs(first), std::fabs(bound));
  if (!(step > 0) || !(big > step) || !std::isfinite(big)) return base;
  int need = int(std::floor(std::log10(big)) - std::floor(std::log10(step) + 1e-9));
  return need < base ? base : need > 15 ? 15 : need;
}
double snapToZero(double v, double offset, double step) {
  return std::fabs((v - offset) / step) < 0.01 ? 0 : v;
}

// Width of a tick label as numberLabel writes it, measured where the
// interface can, else in character widths.
double labelWidth(const AxesPen& pen, double value, int digits) {
  char buffer[LabelBufferBytes];
  int length = 0;
  formatDoubleText(buffer, &length, value, digits, 'K', 0, true, false, false, false, false, false,
                   LabelBufferBytes);
  double width = length * pen.subplot->charWidth;
  if (pen.interface->measureText)
    pen.interface->measureText(buffer, length, &width, nullptr, nullptr, nullptr, pen.context);
  return width;
}

// Labels at first + k step below bound.
int labelCount(double first, double step, double bound) {
  int n = 0;
  forEachTickStep(first, step, bound, [&](double) { n++; });
  return n;
}

// Room between the labels of a step: the wider of the first and the last
// label, and a gap of one and a half characters.
double labelRoom(const AxesPen& pen, double first, double step, double bound, int digits) {
  double last = first + std::fmax(0, labelCount(first, step, bound) - 1) * step;
  return std::fmax(labelWidth(pen, first, digits), labelWidth(pen, last, digits)) +
         1.5 * pen.subplot->charWidth;
}

// Where the steps of 1, 2 and 5 jump past two labels: the largest whole
// multiple of the step's decade (or the one below) under the step that has
// two labels in range, apart by their width and half a character. scale is
// pixels per label unit.
void finerLabels(const AxesPen& pen, double lo, double bound, double limit, double scale,
                 double* first, double* step, int* digits) {
  double decade = std::pow(10.0, std::floor(std::log10(*step)));
  for (double unit : {decade, decade / 10})
    for (int m = 9; m >= 1; m--) {
      double finer = m * unit, f = finer * std::ceil(lo / finer);
      if (!(finer < 0.999 * *step) || labelCount(f, finer, bound) < 2) continue;
      int d = labelDigits(3, f, finer, limit);
      if (finer * scale >= labelRoom(pen, f, finer, bound, d) - pen.subplot->charWidth) {
        *first = f, *step = finer, *digits = d;
        return;
      }
    }
}

// Room kept free for the x axis label at the right end of the axis.
double xLabelRoom(const AxesPen& pen) {
  const SubplotRecord* s = pen.subplot;
  int n = labelLength(s, AxisX);
  if (n == 0) return 0;
  if (!pen.interface->measureText) return (s->plotLeft - s->outerLeft) + s->charWidth;
  double width = 0;
  pen.interface->measureText(s->axisLabels[AxisX], n, &width, nullptr, nullptr, nullptr,
                             pen.context);
  return width + s->charWidth;
}
// Room kept free for a y axis label (and its "[dB]" line) at the top.
double yLabelRoom(const AxesPen& pen, int slot, bool db) {
  const SubplotRecord* s = pen.subplot;
  int n = labelLength(s, slot);
  if (n == 0 && !db) return 0;
  double factor = n > 0 && db ? 2 : 1;
  if (!pen.interface->measureText)
    return std::fabs(s->plotTop - s->outerTop) * factor + 0.5 * std::fabs(s->lineHeight);
  double height = 0;
  pen.interface->measureText(s->axisLabels[slot], n, nullptr, &height, nullptr, nullptr,
                             pen.context);
  return height * factor + 0.5 * std::fabs(s->lineHeight);
}

void xAxisLabel(const AxesPen& pen) {
  const SubplotRecord* s = pen.subplot;
  int n = labelLength(s, AxisX);
  if (n > 0)
    text(pen, s->plotRight, s->plotBottom + 0.15 * s->lineHeight, s->axisLabels[AxisX], n,
         TextPlacementRight | TextPlacementBelow);
}
// The y or alternate y axis label, with "[dB]" under it on a dB axis.
void yAxisLabel(const AxesPen& pen, bool alternate, bool db) {
  const SubplotRecord* s = pen.subplot;
  int slot = alternate ? 2 : 1;
  int n = labelLength(s, slot);
  if (n == 0) return;
  double x = alternate ? s->plotRight + 0.5 * s->charWidth : s->plotLeft - 0.5 * s->charWidth;
  int placement = (alternate ? TextPlacementLeft : TextPlacementRight) | TextPlacementBelow;
  text(pen, x, s->plotTop, s->axisLabels[slot], n, placement);
  if (db) text(pen, x, s->plotTop + s->lineHeight, "[dB]", 4, placement);
}

bool labelsWanted(const AxesPen& pen, int32_t labelBit) {
  int32_t options = pen.subplot->optionFlags;
  return (options & labelBit) && (options & OptionMargins) && pen.interface->drawText &&
         subplotMarginsHoldTexts(pen.subplot);
}

void drawFrame(const AxesPen& pen) {
  const SubplotRecord* s = pen.subplot;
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

// Radius labels of a polar plot along the positive x and y axes.
void drawPolarLabels(const AxesPen& pen, double xlo, double xhi, double ylo, double yhi) {
  const SubplotRecord* s = pen.subplot;
  if (!pen.interface->drawText || !(s->optionFlags & OptionMargins) || !subplotMarginsHoldTexts(s))
    return;
  double fx = s->tickLabelFactors[0], fy = s->tickLabelFactors[1];
  double t, ts, m, ms, first, step;
  if ((s->optionFlags & OptionLabelsX) && xlo * xhi < 0 && (yhi < xhi || ylo * yhi > 0)) {
    double sx = std::fabs(s->xScale);
    if (chooseTickSteps(0, xhi * fx, xhi * fx, s->minTickSpacing / sx * fx,
                        6 * s->charWidth / sx * fx, &t, &ts, &m, &ms, &first, &step))
      forEachTickStep(first, step, xhi * fx, [&](double v) {
        v = snapToZero(v, 0, step);
        numberLabel(pen, pixelOfX(s, v / fx), s->plotBottom + 0.15 * s->lineHeight, v, 3,
                    TextPlacementBelow);
      });
  }
  if ((s->optionFlags & OptionLabelsY) && ylo * yhi < 0) {
    double sy = s->yScale;
    if (chooseTickSteps(0, yhi * fy, yhi * fy, s->minTickSpacing / std::fabs(sy) * fy,
                        2 * std::fabs(s->lineHeight / sy) * fy, &t, &ts, &m, &ms, &first, &step))
      forEachTickStep(first, step, yhi * fy, [&](double v) {
        v = snapToZero(v, 0, step);
        numberLabel(pen, s->plotLeft - 0.5 * s->charWidth, pixelOfY(s, v / fy), v, 1,
                    TextPlacementRight);
      });
  }
}

void drawXAxis(const AxesPen& pen, double xlo, double xhi) {
  const SubplotRecord* s = pen.subplot;
  double fx = s->tickLabelFactors[0], sx = std::fabs(s->xScale);
  double w = xLabelRoom(pen);
  bool labels = labelsWanted(pen, OptionLabelsX);
  double labelY = s->plotBottom + 0.15 * s->lineHeight;
  auto tick = [&](double length) {
    return [&pen, s, fx, length](double v) { xTick(pen, pixelOfX(s, v / fx), length, true, true); };
  };
  if (!(s->scaleFlags & ScaleLogX)) {
    double limit = xhi - std::fabs(w / sx);
    double first, step, firstMajor, majorStep, firstLabel, labelStep;
    auto choose = [&](double labelChars) {
      return chooseTickSteps(xlo * fx, xhi * fx, limit * fx, s->minTickSpacing / sx * fx,
                             labelChars * s->charWidth / sx * fx, &first, &step, &firstMajor,
                             &majorStep, &firstLabel, &labelStep);
    };
    if (!choose(6)) return;
    // Labels that need more digits need the room of the widest of them
    // and a gap between them.
    double bound = std::fmin(limit * fx, std::fmax(xlo * fx, xhi * fx));
    int digits = labelDigits(3, firstLabel, labelStep, limit * fx);
    if (digits > 3) {
      choose(std::fmax(6, labelRoom(pen, firstLabel, labelStep, bound, digits) / s->charWidth));
      digits = labelDigits(3, firstLabel, labelStep, limit * fx);
      if (labelCount(firstLabel, labelStep, bound) < 2)
        finerLabels(pen, xlo * fx, bound, limit * fx, sx / fx, &firstLabel, &labelStep, &digits);
    }
    forEachTickStep(first, step, xhi * fx, tick(s->minorTickLength));
    forEachTickStep(firstMajor, majorStep, xhi * fx, tick(s->majorTickLength));
    if (!labels) return;
    forEachTickStep(firstLabel, labelStep, bound, [&](double v) {
      v = snapToZero(v, 0, labelStep);
      numberLabel(pen, pixelOfX(s, v / fx), labelY, v, digits, TextPlacementBelow);
    });
  } else {
    double limit = xhi * std::exp(-w / sx);
    double decade;
    const TickSequence *ticks, *majors, *labelSequence;
    chooseLogTickSequences(xlo * fx, xhi * fx, std::exp(s->minTickSpacing / sx),
                           std::exp(6 * s->charWidth / sx), &decade, &ticks, &majors,
                           &labelSequence);
    auto inRange = [&](double length) {
      return [&pen, s, fx, xlo, xhi, length](double t) {
        if (xlo <= t / fx && t / fx <= xhi) xTick(pen, pixelOfX(s, t / fx), length, true, true);
      };
    };
    forEachLogTick(ticks, decade, xhi * fx, inRange(s->minorTickLength));
    forEachLogTick(majors, decade, xhi * fx, inRange(s->majorTickLength));
    if (!labels) return;
    forEachLogTick(labelSequence, decade, limit * fx, [&](double t) {
      if (xlo <= t / fx && t / fx <= limit)
        numberLabel(pen, pixelOfX(s, t / fx), labelY, t, 3, TextPlacementBelow);
    });
  }
  xAxisLabel(pen);
}

// One y axis: the normal one or, with alternate, the alternate scale (the
// caller has selected it for ranges and conversions).
void drawYAxis(const AxesPen& pen, bool alternate) {
  const SubplotRecord* s = pen.subplot;
  double scale = alternate ? s->altScale : s->yScale;
  double offset = alternate ? s->altOffset : s->yOffset;
  double f = s->tickLabelFactors[1], as = std::fabs(scale), lh = std::fabs(s->lineHeight);
  bool log = s->scaleFlags & (alternate ? ScaleLogAltY : ScaleLogY);
  bool db = !log && (s->scaleFlags & (alternate ? ScaleDbAltY : ScaleDbY));
  int slot = alternate ? 2 : 1;
  bool left = !s->hasAlternateScale || !alternate;
  bool right = !s->hasAlternateScale || alternate;
  double ylo, yhi;
  getVisibleYRange(s, &ylo, &yhi);
  double w = yLabelRoom(pen, slot, s->scaleFlags & (alternate ? ScaleDbAltY : ScaleDbY));
  bool labels = labelsWanted(pen, OptionLabelsY);
  double labelX = alternate ? s->plotRight + 0.5 * s->charWidth : s->plotLeft - 0.5 * s->charWidth;
  int placement = alternate ? TextPlacementLeft : TextPlacementRight;
  auto tickAt = [&](double length) {
    return [&pen, s, f, left, right, length](double v) {
      yTick(pen, pixelOfY(s, v / f), length, left, right);
    };
  };
  if (log) {
    double limit = yhi * std::exp(-w / as);
    double decade;
    const TickSequence *ticks, *majors, *labelSequence;
    chooseLogTickSequences(ylo * f, yhi * f, std::exp(s->minTickSpacing / as),
                           std::exp(2 * std::fabs(s->lineHeight / scale)), &decade, &ticks, &majors,
                           &labelSequence);
    auto inRange = [&](double length) {
      return [&pen, s, f, ylo, yhi, left, right, length](double t) {
        if (ylo <= t / f && t / f <= yhi) yTick(pen, pixelOfY(s, t / f), length, left, right);
      };
    };
    forEachLogTick(ticks, decade, yhi * f, inRange(s->minorTickLength));
    forEachLogTick(majors, decade, yhi * f, inRange(s->majorTickLength));
    if (!labels) return;
    forEachLogTick(labelSequence, decade, limit * f, [&](double t) {
      if (ylo <= t / f && t / f <= limit)
        numberLabel(pen, labelX, pixelOfY(s, t / f), t, 1, placement);
    });
  } else if (db) {
    if (!(yhi > 0)) return;
    double ln10 = std::log(10.0);
    double F = 20 * std::log10(f), G = std::log(f), u = ln10 * scale / 20;
    double H = 20 * std::log10(yhi);
    double limit = H - std::fabs(w / scale) * (labelLength(s, slot) > 0 ? 40 : 20) / ln10;
    double first, step, firstMajor, majorStep, firstLabel, labelStep;
    if (!chooseTickSteps(20 * std::log10(ylo) + F, H + F, limit + F,
                         s->minTickSpacing / std::fabs(u), 2 * std::fabs(lh / u), &first, &step,
                         &firstMajor, &majorStep, &firstLabel, &labelStep))
      return;
    double toLn = ln10 / 20, bound = std::log(yhi * f);
    auto tick = [&](double length) {
      return [&pen, G, scale, offset, left, right, length](double v) {
        yTick(pen, (v - G) * scale + offset, length, left, right);
      };
    };
    forEachTickStep(first * toLn, step * toLn, bound, tick(s->minorTickLength));
    forEachTickStep(firstMajor * toLn, majorStep * toLn, bound, tick(s->majorTickLength));
    if (!labels) return;
    forEachTickStep(firstLabel, labelStep, limit + F, [&](double v) {
      double shown = snapToZero(v, F, labelStep);
      numberLabel(pen, labelX, (v - F) * u + offset, shown, 1, placement);
    });
  } else {
    double limit = yhi - std::fabs(w / scale);
    double first, step, firstMajor, majorStep, firstLabel, labelStep;
    if (!chooseTickSteps(ylo * f, yhi * f, limit * f, s->minTickSpacing / as * f,
                         2 * std::fabs(s->lineHeight / scale) * f, &first, &step, &firstMajor,
                         &majorStep, &firstLabel, &labelStep))
      return;
    forEachTickStep(first, step, yhi * f, tickAt(s->minorTickLength));
    forEachTickStep(firstMajor, majorStep, yhi * f, tickAt(s->majorTickLength));
    if (!labels) return;
    double labelBound = std::fmin(limit * f, std::fmax(ylo * f, yhi * f));
    int digits = labelDigits(1, firstLabel, labelStep, labelBound);
    forEachTickStep(firstLabel, labelStep, labelBound, [&](double v) {
      v = snapToZero(v, 0, labelStep);
      numberLabel(pen, labelX, pixelOfY(s, v / f), v, digits, placement);
    });
  }
  yAxisLabel(pen, alternate, db);
}

}  // namespace

void drawAxes2d(SubplotRecord* subplot, const PlotStyle* axesStyle,
                const DrawingInterface* interface, void* context) {
  if (!interface || !interface->drawPolyline) return;
  AxesPen pen{subplot, axesStyle, interface, context};
  drawFrame(pen);
  double xlo, xhi, ylo, yhi;
  getVisibleXRange(subplot, &xlo, &xhi);
  getVisibleYRange(subplot, &ylo, &yhi);
  if (subplot->polar) {
    drawPolarLabels(pen, xlo, xhi, ylo, yhi);
    return;
  }
  if (subplot->optionFlags & OptionTicksX) drawXAxis(pen, xlo, xhi);
  if (!(subplot->optionFlags & OptionTicksY)) return;
  uint8_t range = subplot->rangeUsesAlternate, draw = subplot->drawUsesAlternate;
  for (int pass = 0; pass < (subplot->hasAlternateScale ? 2 : 1); pass++) {
    subplot->rangeUsesAlternate = subplot->drawUsesAlternate = uint8_t(pass);
    drawYAxis(pen, pass == 1);
  }
  subplot->rangeUsesAlternate = range;
  subplot->drawUsesAlternate = draw;
}

void drawExplicitTicks(const SubplotRecord* subplot, const PlotStyle* axesStyle, int axis,
                       int32_t majorCount, const double* majorValues, int32_t minorCount,
                       const double* minorValues, int32_t textLength, const char* text,
                       const DrawingInterface* interface, void* context) {
  if (!interface || !interface->drawPolyline) return;
  const SubplotRecord* s = subplot;
  AxesPen pen{s, axesStyle, interface, context};
  bool isX = axis == 0, alternate = !isX && s->drawUsesAlternate;
  int slot = isX ? 0 : alternate ? 2 : 1;
  bool db = !isX && (s->scaleFlags & (alternate ? ScaleDbAltY : ScaleDbY));
  double w = isX ? xLabelRoom(pen) : yLabelRoom(pen, slot, db);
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
    xAxisLabel(pen);
  else
    yAxisLabel(pen, alternate, db);
}
