/*
 * Draws rectangle outlines by falling back through the device's slots, from focus rectangle to
 * frame rectangle to polyline, and draws nothing when the interface is null or has none of them.
 */
#include "render/frame_rectangles.h"

const PlotStyle* frameOutlineStyle() {
  static const PlotStyle style = {0, 0, '-', 0, 0, 0, ColorBlack, 0, 0, 0};
  return &style;
}

void drawRectangleOutline(double left, double right, double top, double bottom,
                          const PlotStyle* style, const DrawingInterface* interface,
                          void* context) {
  if (!interface || !interface->drawPolyline) return;
  double x[5] = {left, right, right, left, left};
  double y[5] = {top, top, bottom, bottom, top};
  interface->drawPolyline(x, y, 5, style, context);
}

void drawPlainFrame(double left, double right, double top, double bottom,
                    const DrawingInterface* interface, void* context) {
  if (!interface) return;
  // The slots take left, top, right, bottom, while the functions here take left, right, top,
  // bottom, so the reordering must stay.
  if (interface->drawFrameRect)
    interface->drawFrameRect(left, top, right, bottom, context);
  else
    drawRectangleOutline(left, right, top, bottom, frameOutlineStyle(), interface, context);
}

void drawFrameRectangle(double left, double right, double top, double bottom, bool on,
                        const DrawingInterface* interface, void* context) {
  if (!interface) return;
  // Only this slot receives on; the fallback draws the same frame for either value.
  if (interface->drawFocusRect)
    interface->drawFocusRect(left, top, right, bottom, on ? 1 : 0, context);
  else
    drawPlainFrame(left, right, top, bottom, interface, context);
}
