#include "render/subplot_metrics.h"

#include "figures/records/subplot_scales.h"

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

void eraseRectangle(double left, double right, double top, double bottom,
                    const DrawingInterface* interface, void* context) {
  if (!interface || !interface->fillRect) return;
  if (interface->pushClipRect) interface->pushClipRect(left, right, top, bottom, context);
  interface->fillRect(left, top, right, bottom, FillModeBackground, context);
  if (interface->popClipRect) interface->popClipRect(context);
}
