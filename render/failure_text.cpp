/*
 * Fetches an instance's stored failure message with the number of its subplot, and paints it there
 * through the drawing interface. The loop skips spaces, asks fittingLength how much of the rest
 * goes on one line, draws that much and advances by it.
 */
#include "render/failure_text.h"

#include <cstring>

#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "records/subplot_scales.h"
#include "render/subplot_metrics.h"

namespace {

constexpr uint8_t FailureColour[3] = {0xC0, 0, 0};

double textWidth(const DrawingInterface* d, const char* text, int length, void* context) {
  double width = 0;
  d->measureText(text, length, &width, nullptr, nullptr, nullptr, context);
  return width;
}

// The length of the longest run of whole words from text that fits the
// width; a single word wider than that is taken whole.
int fittingLength(const DrawingInterface* d, const char* text, int length, double width,
                  void* context) {
  int fit = 0;
  // Stops are tried at spaces and at the end of the text. The first is accepted unmeasured, so
  // text that starts with a word yields at least one byte and the caller's loop moves on. For
  // "draw failed here" the stops are 4, 11 and 16; if 16 is too wide, 11 is returned.
  for (int end = 0; end <= length; end++) {
    if (end < length && text[end] != ' ') continue;
    if (fit > 0 && textWidth(d, text, end, context) > width) break;
    fit = end;
  }
  return fit > 0 ? fit : length;
}

}  // namespace

void drawFailureText(KernelContext* k, int32_t instance) {
  int32_t subplot = -1;
  const char* text = getDrawFailure(k, instance, &subplot);
  InstanceRecord* r = findInstanceRecord(k, instance);
  const DrawingInterface* d = k->drawingInterface;
  if (text == nullptr || r == nullptr || subplot >= r->gridRows * r->gridColumns ||
      subplot >= InstanceSubplotCapacity || d == nullptr || d->drawText == nullptr ||
      d->measureText == nullptr)
    return;
  double left, right, top, bottom;
  getSubplotRect(&r->subplots[subplot], &left, &right, &top, &bottom);
  eraseRectangle(left, right, top, bottom, d, k->drawingContext);
  if (d->selectFont != nullptr) d->selectFont(nullptr, 0, 0, nullptr, k->drawingContext);
  double lineHeight = 0;
  // This height serves both as line step and as margin, with 10 when none is reported.
  d->measureText("Xg", 2, nullptr, &lineHeight, nullptr, nullptr, k->drawingContext);
  double margin = lineHeight > 0 ? lineHeight : 10;
  // The edges may come in either order. A subplot 100 wide with lines of 15 leaves 70.
  double width = (right > left ? right - left : left - right) - 2 * margin;
  double x = (right > left ? left : right) + margin;
  double y = (bottom > top ? top : bottom) + margin;
  if (d->pushClipRect != nullptr) d->pushClipRect(left, right, top, bottom, k->drawingContext);
  int length = int(std::strlen(text));
  for (int at = 0; at < length;) {
    while (at < length && text[at] == ' ') at++;
    int n = fittingLength(d, text + at, length - at, width, k->drawingContext);
    d->drawText(x, y, text + at, n, TextPlacementLeft | TextPlacementBelow, FailureColour,
                k->drawingContext);
    y += margin;
    at += n;
  }
  if (d->popClipRect != nullptr) d->popClipRect(k->drawingContext);
}
