/*
 * Sizes, hit-tests and draws a legend inside the plot area. The hit test and the drawing take
 * their geometry from the same layout function, so they agree as long as they get the same
 * arguments. Entries are the lines of one text, paired by index with the styles in the record.
 */
#include "render/legend.h"

#include <algorithm>
#include <cmath>

#include "records/display_list.h"

namespace {

// Line i of the text: start and length (empty beyond the last line).
void entryLine(const char* text, int32_t length, int32_t i, int32_t* start, int32_t* bytes) {
  int32_t at = 0;
  for (int32_t k = 0; k < i && at <= length; k++) {
    while (at < length && text[at] != '\n') at++;
    at++;
  }
  if (at > length) at = length;
  int32_t end = at;
  while (end < length && text[end] != '\n') end++;
  *start = at;
  *bytes = end - at;
}

}  // namespace

bool layoutLegend(const SubplotRecord* s, int32_t n, int32_t textLength, const char* text,
                  bool spaced, const DrawingInterface* di, void* context, LegendLayout* out) {
  if (n < 1 || !di) return false;
  if (!text || textLength < 0) textLength = 0;
  double ux = di->layoutUnitX, uy = di->layoutUnitY;
  double W = 0, h = 0, S;
  if (di->measureText) {
    for (int32_t i = 0; i < n; i++) {
      int32_t start, bytes;
      entryLine(text, textLength, i, &start, &bytes);
      double w = 0, lh = 0;
      di->measureText(text + start, bytes, &w, &lh, nullptr, nullptr, context);
      W = std::max(W, w);
      h = std::max(h, lh);
    }
    double m = 0;
    di->measureText("M", 1, nullptr, &m, nullptr, nullptr, context);
    S = m / 2;
  } else {
    // Without text measuring, each byte counts as one layout unit of width, and the line height is
    // the distance between the outer top and the plot top.
    for (int32_t i = 0; i < n; i++) {
      int32_t start, bytes;
      entryLine(text, textLength, i, &start, &bytes);
      W = std::max(W, bytes * ux);
    }
    S = ux;
    h = std::fabs(s->plotTop - s->outerTop);
  }
  // Half a unit goes before the sample, between sample and text, and after the text. With ux 8, S
  // 6 and W 40 the width is 58: the sample spans 4 to 10, the text 14 to 54.
  double TW = 1.5 * ux + S + W, TH = n * h + uy;
  double mx = spaced ? 2 * ux : 2, my = spaced ? 2 * uy : 2;
  // Written as "not fits" so that a NaN size gives no legend.
  if (!(s->plotRight - s->plotLeft - mx >= TW && std::fabs(s->plotTop - s->plotBottom) - my >= TH))
    return false;
  double gx = spaced ? ux : 1, gy = spaced ? uy : 1;
  LegendLayout l;
  l.sampleWidth = S;
  l.halfWidth = TW / 2;
  l.halfHeight = TH / 2;
  l.centreX =
      (s->optionFlags & OptionLegendLeft) ? s->plotLeft + gx + TW / 2 : s->plotRight - gx - TW / 2;
  l.sampleCentreX = l.centreX + (S + ux - TW) / 2;
  bool bottom = s->optionFlags & OptionLegendBottom;
  // Here y grows downwards. With plotTop 20, gy 1, uy 6 and two lines of height 10, the frame runs
  // from 21 to 47 and the lines are centred at 29 and 39. The other branch mirrors this with a
  // negative step.
  if (s->plotTop < s->plotBottom) {
    double top = bottom ? s->plotBottom - uy - gy - n * h : s->plotTop + gy;
    l.centreY = top + TH / 2;
    l.firstLineY = l.centreY - TH / 2 + (h + uy) / 2;
    l.lineStep = h;
  } else {
    double upper = bottom ? s->plotBottom + uy + gy + n * h : s->plotTop - gy;
    l.centreY = upper - TH / 2;
    l.firstLineY = l.centreY + TH / 2 - (h + uy) / 2;
    l.lineStep = -h;
  }
  *out = l;
  return true;
}

bool isPointInLegend(const SubplotRecord* s, int32_t n, int32_t textLength, const char* text,
                     double x, double y, bool spaced, const DrawingInterface* di, void* context) {
  LegendLayout l;
  if (!layoutLegend(s, n, textLength, text, spaced, di, context, &l)) return false;
  // Strict, so a point on the frame itself is outside.
  return std::fabs(x - l.centreX) < l.halfWidth && std::fabs(y - l.centreY) < l.halfHeight;
}

void drawLegend(const SubplotRecord* s, int32_t n, int32_t textLength, const char* text,
                const double* record, bool spaced, const PlotStyle* frameStyle,
                const DrawingInterface* di, void* context) {
  LegendLayout l;
  if (!di || !di->drawPolyline) return;
  if (!layoutLegend(s, n, textLength, text, spaced, di, context, &l)) return;
  // layoutLegend adjusted only its own copy of the length, and entryLine below needs the same
  // adjustment.
  if (!text || textLength < 0) textLength = 0;
  double left = l.centreX - l.halfWidth, right = l.centreX + l.halfWidth;
  double top = l.centreY - l.halfHeight, bottom = l.centreY + l.halfHeight;
  double fx[5] = {left, right, right, left, left}, fy[5] = {top, top, bottom, bottom, top};
  di->drawPolyline(fx, fy, 5, frameStyle, context);
  double S = l.sampleWidth, ux = di->layoutUnitX;
  for (int32_t i = 0; i < n; i++) {
    double x = l.sampleCentreX, y = l.firstLineY + i * l.lineStep;
    PlotStyle style;
    unpackPlotStyle(record, 2 + DisplayStyleFullCells * i, false, nullptr, &style);
    char marker = style.marker, line = style.lineStyle;
    // Cleared so that fill, line and marker are drawn in separate passes, the fill first so that
    // the others lie over it.
    style.marker = style.lineStyle = 0;
    if (style.flags & StyleFill) {
      double sx[4] = {x - S / 2, x - S / 2, x + S / 2, x + S / 2};
      double sy[4] = {y - S / 2, y + S / 2, y + S / 2, y - S / 2};
      di->drawPolyline(sx, sy, 4, &style, context);
    }
    if (line != 0) {
      style.lineStyle = line;
      double lx[2] = {x - S / 2, x + S / 2}, ly[2] = {y, y};
      di->drawPolyline(lx, ly, 2, &style, context);
      style.lineStyle = 0;
    }
    if (marker != 0) {
      style.marker = marker;
      drawStyledPolyline(&x, &y, 1, &style, di, context);
      style.marker = 0;
    }
    if (di->drawText) {
      int32_t start, bytes;
      entryLine(text, textLength, i, &start, &bytes);
      di->drawText(x + (S + ux) / 2, y, text + start, bytes, TextPlacementLeft, nullptr, context);
    }
  }
}
