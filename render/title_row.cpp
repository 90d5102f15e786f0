#include "render/title_row.h"

#include <cmath>
#include <cstring>

#include "render/subplot_metrics.h"
#include "render/text_fit.h"

namespace {

int boundedLength(const char* text, int capacity) {
  int n = 0;
  while (n < capacity && text[n]) n++;
  return n;
}

double lineOf(const SubplotRecord* s) { return std::fabs(s->lineHeight); }

double textHeight(const SubplotRecord* s, const DrawingInterface* interface, void* context,
                  const char* bytes, int length) {
  if (!interface->measureText) return lineOf(s);
  double height = 0;
  interface->measureText(bytes, length, nullptr, &height, nullptr, nullptr, context);
  return height;
}

bool dbAxis(const SubplotRecord* s, bool alternate) {
  return s->scaleFlags & (alternate ? ScaleDbAltY : ScaleDbY);
}

void setText(RowText* t, double x, double y, int placement, const char* bytes, int length) {
  t->x = x, t->y = y, t->placement = placement;
  t->length = length;
  std::memcpy(t->bytes, bytes, size_t(length));
}

// A label above the plot area at its margin's edge (the y label ends half a
// character left of the plot area, the alternate one starts half a
// character right of it), slid along the row to stay within the subplot,
// and no wider than maxWidth. The edge it reaches toward the row's middle.
double placeLabelAbove(const SubplotRecord* s, const DrawingInterface* interface, void* context,
                       bool alternate, double maxWidth, TitleRow* row) {
  YLabel y;
  chooseYLabel(s, alternate ? 2 : 1, dbAxis(s, alternate), interface, context, &y);
  char fitted[YLabelBytes];
  int m = fitYLabel(y, maxWidth, s->charWidth, interface, context, fitted);
  if (m == 0) return alternate ? INFINITY : -INFINITY;
  // The "[dB]" line under a label is aligned with it: the wider of them
  // stays within the subplot.
  double w = measuredTextWidth(interface, context, fitted, m, s->charWidth);
  if (y.dbLine) w = std::fmax(w, measuredTextWidth(interface, context, "[dB]", 4, s->charWidth));
  double h = textHeight(s, interface, context, fitted, m);
  double lo = std::fmin(s->outerLeft, s->outerRight), hi = std::fmax(s->outerLeft, s->outerRight);
  double up = s->plotTop <= s->plotBottom ? -1 : 1;
  double lineY = s->plotTop + up * (0.5 * lineOf(s) + (y.dbLine ? 1.5 : 0.5) * h);
  double x = alternate ? std::fmin(s->plotRight + 0.5 * s->charWidth, hi - w)
                       : std::fmax(s->plotLeft - 0.5 * s->charWidth, lo + w + 1);
  int placement = alternate ? TextPlacementLeft : TextPlacementRight;
  setText(alternate ? &row->altLabel : &row->yLabel, x, lineY, placement, fitted, m);
  if (y.dbLine)
    setText(alternate ? &row->altDb : &row->yDb, x, lineY - up * h, placement, "[dB]", 4);
  return alternate ? x : x - 1;
}

}  // namespace

void chooseYLabel(const SubplotRecord* s, int slot, bool db, const DrawingInterface* interface,
                  void* context, YLabel* y) {
  *y = YLabel{s->axisLabels[slot],
              boundedLength(s->axisLabels[slot], SubplotLabelBytes),
              "",
              0,
              false,
              false};
  bool labelled = y->length > 0;
  if (!labelled && db) y->bytes = "[dB]", y->length = 4;
  if (y->length == 0) return;
  double room = std::fabs(s->plotTop - s->outerTop);
  double h = textHeight(s, interface, context, y->bytes, y->length);
  auto fits = [&](int lines) { return room >= 0.999 * (h * lines + 0.5 * lineOf(s)); };
  if (labelled && db && fits(2)) {
    y->dbLine = y->above = true;
    return;
  }
  if (labelled && db) y->suffix = " [dB]", y->suffixLength = 5;
  y->above = fits(1);
}

int fitYLabel(const YLabel& y, double maxWidth, double unit, const DrawingInterface* interface,
              void* context, char* out) {
  double suffix = y.suffixLength > 0
                      ? measuredTextWidth(interface, context, y.suffix, y.suffixLength, unit)
                      : 0;
  int n = fitTextWithEllipsis(interface, context, y.bytes, y.length, maxWidth - suffix, unit, out,
                              YLabelBytes - y.suffixLength);
  if (n == 0 && y.suffixLength > 0) {
    // No room for the label beside its unit: the unit alone.
    std::memcpy(out, "[dB]", 4);
    return measuredTextWidth(interface, context, out, 4, unit) <= maxWidth ? 4 : 0;
  }
  if (n == 0) return 0;
  std::memcpy(out + n, y.suffix, size_t(y.suffixLength));
  return n + y.suffixLength;
}

int titleLineCount(const char* title, int length) {
  int lines = 1;
  for (int i = 0; i + 1 < length; i++) lines += title[i] == '\n';
  return lines < MaxTitleLines ? lines : MaxTitleLines;
}

bool isTitleShown(const SubplotRecord* s, const DrawingInterface* interface) {
  return (s->optionFlags & OptionMargins) && (s->optionFlags & OptionTitle) && s->title[0] &&
         interface->drawText && subplotMarginsHoldTexts(s);
}

void layoutTitleRow(const SubplotRecord* s, bool axes2d, const DrawingInterface* interface,
                    void* context, TitleRow* row) {
  *row = TitleRow{};
  double lo = std::fmin(s->outerLeft, s->outerRight), hi = std::fmax(s->outerLeft, s->outerRight);
  double width = hi - lo, gap = 1.5 * s->charWidth;
  int titleLength = boundedLength(s->title, SubplotTitleBytes);
  bool title = titleLength > 0 && isTitleShown(s, interface);
  YLabel y;
  chooseYLabel(s, 1, dbAxis(s, false), interface, context, &y);
  row->yAbove = axes2d && y.above;
  chooseYLabel(s, 2, dbAxis(s, true), interface, context, &y);
  row->altAbove = axes2d && s->hasAlternateScale && y.above;
  // Labels wider than their margins take a share of the row; the title
  // has the rest.
  double share = title ? 0.35 : (row->yAbove && row->altAbove) ? 0.48 : 1.0;
  double start = s->plotLeft, end = hi;
  if (row->yAbove) {
    double margin = s->plotLeft - 0.5 * s->charWidth - 1 - lo;
    double reach =
        placeLabelAbove(s, interface, context, false, std::fmax(margin, share * width - 1), row);
    start = std::fmax(start, reach + gap);
  }
  if (row->altAbove) {
    double margin = hi - s->plotRight - 0.5 * s->charWidth;
    double reach =
        placeLabelAbove(s, interface, context, true, std::fmax(margin, share * width), row);
    end = std::fmin(end, reach - gap);
  }
  if (!title) return;
  // As many lines as the top margin holds (one at least), centred in it.
  while (titleLength > 0 && s->title[titleLength - 1] == '\n') titleLength--;
  int lines = titleLineCount(s->title, titleLength);
  double h = textHeight(s, interface, context, "M", 1);
  double room = std::fabs(s->plotTop - s->outerTop);
  int shown = lines;
  while (shown > 1 && !(room >= 0.999 * shown * h)) shown--;
  double down = s->plotTop >= s->outerTop ? 1 : -1;
  double centre = (s->plotTop + s->outerTop) / 2;
  int at = 0;
  for (int i = 0; i < shown; i++) {
    // A line ends at a line feed; the last shown one runs to the end, its
    // line feeds read as spaces.
    char line[SubplotTitleBytes];
    int n = 0;
    while (at < titleLength && (i == shown - 1 || s->title[at] != '\n')) {
      char c = s->title[at++];
      line[n++] = c == '\n' ? ' ' : c;
    }
    at++;
    char fitted[SubplotTitleBytes + 4];
    int m = fitTextWithEllipsis(interface, context, line, n, end - start, s->charWidth, fitted,
                                int(sizeof fitted));
    double y = centre + down * (i - (shown - 1) / 2.0) * h;
    setText(&row->titles[row->titleLines], start, y, TextPlacementLeft, fitted, m);
    if (m > 0) row->titleLines++;
  }
}
