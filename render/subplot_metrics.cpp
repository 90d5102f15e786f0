#include "render/subplot_metrics.h"

#include <cmath>
#include <cstring>

#include "records/subplot_scales.h"
#include "render/axes_2d.h"
#include "render/title_row.h"

void updateSubplotTextMetrics(SubplotRecord* subplot, const DrawingInterface* interface,
                              void* context) {
  double width = 10.0, height = 12.0;
  if (interface && interface->measureText)
    interface->measureText("0", 1, &width, &height, nullptr, nullptr, context);
  setSubplotTextMetrics(subplot, width, height);
  // A title of several lines widens the top margin by a line for each line
  // after the first, up to a third of the rectangle.
  SubplotRecord* s = subplot;
  double top = interface ? interface->topMarginFactor : 1.5;
  int lines = titleLineCount(s->title, int(strnlen(s->title, SubplotTitleBytes)));
  if ((s->optionFlags & OptionTitle) && lines > 1 && std::fabs(s->lineHeight) > 0) {
    double third = std::fabs(s->outerBottom - s->outerTop) / 3 / std::fabs(s->lineHeight);
    top = std::fmax(top, std::fmin(top + lines - 1, third));
  }
  if (interface)
    setSubplotMargins(subplot, interface->leftMarginFactor, interface->rightMarginFactor, top,
                      interface->bottomMarginFactor);
  else
    setSubplotMargins(subplot, 5.0, 0.5, top, 1.5);
}

void fitSubplotMarginsToAxes(SubplotRecord* subplot, const DrawingInterface* interface,
                             void* context, double tickLabelWidth) {
  SubplotRecord* s = subplot;
  if (!interface || !interface->measureText || !(s->charWidth > 0) ||
      !(s->optionFlags & OptionMargins))
    return;
  const double base[2] = {interface->leftMarginFactor, interface->rightMarginFactor};
  const double lo = std::fmin(s->outerLeft, s->outerRight);
  const double hi = std::fmax(s->outerLeft, s->outerRight);
  const bool widened = s->marginLeft > base[0] || s->marginRight > base[1];
  double left, right;
  // The automatic texts, and the explicit y tick labels right-aligned left
  // of the plot area.
  auto measure = [&](bool rough) {
    bool any = measureAxes2dTexts(s, interface, context, rough, &left, &right);
    if (!(tickLabelWidth > 0)) return any;
    double reach = std::fmin(s->plotLeft, s->plotRight) - 0.5 * s->charWidth - tickLabelWidth - 1;
    if (!any) left = reach, right = std::fmax(s->plotLeft, s->plotRight);
    left = std::fmin(left, reach);
    return true;
  };
  // A rough look (no text measured) settles the common case: the device's
  // margins hold every text.
  if (!measure(true)) return;
  if (!widened && left >= lo && right <= hi) return;
  // Otherwise the margins are fitted from the device's ones, so that a
  // repaint finds what the first paint found.
  if (widened) setSubplotMargins(s, base[0], base[1], s->marginTop, s->marginBottom);
  // The texts may take a third of the rectangle on each side; beyond that
  // the labels that do not fit are left out.
  const double cap = (hi - lo) / 3 / s->charWidth;
  for (int pass = 0; pass < 3; pass++) {
    if (!measure(false)) return;
    // Half a character between the texts and the rectangle's edges.
    double gap = 0.5 * s->charWidth;
    double want[2] = {(s->plotLeft - left + gap) / s->charWidth,
                      (right - s->plotRight + gap) / s->charWidth};
    if (left >= lo) want[0] = 0;
    if (right <= hi) want[1] = 0;
    for (int k = 0; k < 2; k++) want[k] = std::fmax(base[k], std::fmin(want[k], cap));
    // With an alternate axis the right margin is the left one.
    if (s->hasAlternateScale) want[0] = std::fmax(want[0], want[1]);
    if (want[0] <= s->marginLeft && want[1] <= s->marginRight) return;
    setSubplotMargins(s, std::fmax(want[0], s->marginLeft), std::fmax(want[1], s->marginRight),
                      s->marginTop, s->marginBottom);
  }
}

double roughTextWidth(const char* bytes, int length, double unit) {
  double units = 0;
  for (int i = 0; i < length; i++) {
    char c = bytes[i];
    units += (c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' ? 1 : 2;
  }
  return units * unit;
}

bool subplotMarginsHoldTexts(const SubplotRecord* subplot) {
  const SubplotRecord* s = subplot;
  if (!(s->optionFlags & OptionMargins)) return true;
  // The left margin holds the y labels only whole; the top and bottom ones
  // need a line each (a rounding error away counts).
  double line = 0.999 * std::fabs(s->lineHeight);
  double top = std::fabs(s->plotTop - s->outerTop),
         bottom = std::fabs(s->outerBottom - s->plotBottom);
  return std::fabs(s->plotLeft - s->outerLeft) >= 0.999 * s->charWidth * s->marginLeft &&
         top >= std::fmin(line, std::fabs(s->lineHeight) * s->marginTop) &&
         bottom >= std::fmin(line, std::fabs(s->lineHeight) * s->marginBottom);
}

void eraseRectangle(double left, double right, double top, double bottom,
                    const DrawingInterface* interface, void* context) {
  if (!interface || !interface->fillRect) return;
  if (interface->pushClipRect) interface->pushClipRect(left, right, top, bottom, context);
  interface->fillRect(left, top, right, bottom, FillModeBackground, context);
  if (interface->popClipRect) interface->popClipRect(context);
}
