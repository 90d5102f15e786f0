#include "render/subplot_metrics.h"

#include <cmath>

#include "records/subplot_scales.h"

void updateSubplotTextMetrics(SubplotRecord* subplot, const DrawingInterface* interface,
                              void* context) {
  double width = 10.0, height = 12.0;
  if (interface && interface->measureText)
    interface->measureText("0", 1, &width, &height, nullptr, nullptr, context);
  setSubplotTextMetrics(subplot, width, height);
  if (interface)
    setSubplotMargins(subplot, interface->leftMarginFactor, interface->rightMarginFactor,
                      interface->topMarginFactor, interface->bottomMarginFactor);
  else
    setSubplotMargins(subplot, 5.0, 0.5, 1.5, 1.5);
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
