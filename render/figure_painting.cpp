#include "render/figure_painting.h"

#include <algorithm>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/live_plot_block.h"
#include "kernel/subplot_layout.h"
#include "records/subplot_scales.h"
#include "render/failure_text.h"
#include "render/subplot_drawing.h"
#include "render/subplot_metrics.h"
#include "render/subplot_selection.h"

namespace {

// One axis of the erased area: the subplots' bounds taken out to the origin
// and grown by the figure's extent along the axis.
void widenToFigure(double* low, double* high, double figureLow, double figureHigh) {
  if (*high > *low) {
    *low = std::min(*low, 0.0);
    *high += figureHigh - figureLow;
  } else {
    *high = std::min(*high, 0.0);
    *low += figureLow - figureHigh;
  }
}

int32_t usedSubplots(const InstanceRecord* r) {
  int32_t count = r->gridRows * r->gridColumns;
  return count < 0 ? 0 : std::min(count, InstanceSubplotCapacity);
}

// Records subplot i alone (its draw handler as a draw event) into a fresh
// list; the list is committed in any case.
int recordOneSubplot(KernelHandle* h, int32_t instance, int32_t i) {
  freeInstancePlotBlock(h->kernel, instance);
  int st = beginPlotBlock(h->kernel, instance, true);
  if (st == 0) st = openPlotSection(h, instance, i);
  if (st == KernelErrorPlotOverflow) st = KernelErrorExhaustedResources;
  if (st == 0) {
    int32_t handler = findInstanceRecord(h->kernel, instance)->subplots[i].drawHandler;
    st = runApplicationHandler(h, instance, handler,
                               {.kind = ItemKindDraw, .name = "draw", .subplot = i, .mouse = true});
  }
  endPlotBlock(h->kernel);
  return st == KernelStatusCancelled ? 0 : st;
}

}  // namespace

void drawInstanceFigure(KernelContext* k, int32_t instance) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return;
  double left = 0, right = 0, top = 0, bottom = 0;
  getFigureBounds(k, instance, &left, &right, &top, &bottom);
  widenToFigure(&left, &right, r->figureLeft, r->figureRight);
  // Vertically the roles follow the sign of the axis: top may lie below.
  widenToFigure(&bottom, &top, r->figureBottom, r->figureTop);
  const DrawingInterface* d = k->drawingInterface;
  eraseRectangle(left, right, top, bottom, d, k->drawingContext);
  clearPaintFailure(k, instance);
  int32_t position = 0;
  for (int32_t i = 0; i < usedSubplots(r); i++) {
    if (!drawSubplotSection(k, instance, &position, 0, d, k->drawingContext)) break;
    r = findInstanceRecord(k, instance);
  }
  // A draw handler that failed shows its error where its figure would be.
  drawFailureText(k, instance);
  for (int32_t i = 0; i < usedSubplots(r); i++)
    if ((r->selection >> i) & 1) drawSelectionFrame(k, instance, i, true);
  k->rubberBandShown = 0;
  r->redrawPending = 0;
}

void getCopyBounds(KernelContext* k, int32_t instance, double* left, double* right, double* top,
                   double* bottom) {
  *left = *right = *top = *bottom = 0;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return;
  int32_t single = getSingleSelectedSubplot(k, instance);
  if (single >= 0) {
    getSubplotRect(&r->subplots[single], left, right, top, bottom);
  } else if (r->freeLayout) {
    getFigureBounds(k, instance, left, right, top, bottom);
  } else {
    *left = r->figureLeft;
    *right = r->figureRight;
    *top = r->figureTop;
    *bottom = r->figureBottom;
  }
}

int drawForCopy(KernelHandle* h, int32_t instance, double left, double right, double top,
                double bottom) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  int32_t single = getSingleSelectedSubplot(k, instance);
  if (single < 0 || r->subplots[single].drawHandler < 0) {
    drawInstanceFigure(k, instance);
    return 0;
  }
  setSubplotPixelRect(&r->subplots[single], left, right, top, bottom);
  int st = recordOneSubplot(h, instance, single);
  k = h->kernel;
  if (st == 0) {
    clearPaintFailure(k, instance);
    // The copy shows the data without the interactive highlighting.
    uint8_t highlight = k->interactiveHighlight;
    k->interactiveHighlight = 0;
    int32_t position = 0;
    drawSubplotSection(k, instance, &position, 0, k->drawingInterface, k->drawingContext);
    k->interactiveHighlight = highlight;
  }
  // The screen figure comes back at its own layout.
  layoutSubplots(findInstanceRecord(k, instance));
  int redraw = redrawInstance(h, instance);
  return st != 0 ? st : redraw == KernelStatusCancelled ? 0 : redraw;
}
