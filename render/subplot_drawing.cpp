#include "render/subplot_drawing.h"

#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/plot_choice.h"
#include "records/display_list.h"
#include "records/plot_memory.h"
#include "records/subplot_scales.h"
#include "render/display_renderer.h"
#include "render/frame_rectangles.h"
#include "render/subplot_selection.h"

namespace {

struct ListView {
  double* list;
  int32_t length;
  double* scratch;
  int32_t scratchLength;
};

// The committed block of the instance, else the live list it is recording.
// Scratch space is the largest free part of the plot memory, found by
// compacting it; while a draw handler records, compaction would move blocks
// over its live list, so the live list's free capacity serves instead.
bool findInstanceList(KernelContext* k, int32_t id, ListView* view) {
  PlotMemory* memory = getPlotMemory(k);
  double* live = plotMemoryCells(memory) + k->plotBlockStart;
  int32_t liveRoom = k->plotBlockCapacity - k->plotBlockFill;
  if (liveRoom < 0) liveRoom = 0;
  double* data;
  int32_t cells;
  if (findPlotBlock(memory, id, &data, &cells)) {
    if (k->plotBlockOwner >= 0) {
      *view = {data, cells, live + k->plotBlockFill, liveRoom};
      return true;
    }
    void* address = nullptr;
    int64_t bytes = 0;
    getPlotScratchSpace(memory, &address, &bytes);
    findPlotBlock(memory, id, &data, &cells);  // compaction may have moved it
    int64_t scratchCells = bytes / 8;
    *view = {data, cells, static_cast<double*>(address),
             int32_t(scratchCells > INT32_MAX ? INT32_MAX : scratchCells)};
    return true;
  }
  if (k->plotBlockOwner == id && k->currentSubplot >= 0) {
    *view = {live, k->plotBlockFill, live + k->plotBlockFill, liveRoom};
    return true;
  }
  return false;
}

// Frames that an inverting device would show over the picture: the
// selection (or the moved outlines) and the zoom rectangle.
void drawPictureFrames(KernelContext* k, int32_t id, InstanceRecord* record,
                       const DrawingInterface* interface, void* context) {
  int32_t count = record->gridRows * record->gridColumns;
  if (count > InstanceSubplotCapacity) count = InstanceSubplotCapacity;
  if (record->selection != 0) {
    uint32_t mask = k->outlineShown ? uint32_t(k->dragSelectionMask) : record->selection;
    for (int32_t i = 0; i < count; i++)
      if (mask & (1u << i)) drawSelectionFrame(k, id, i, true);
  }
  int32_t grabbed = k->grabbedSubplot;
  if (!k->rubberBandShown || grabbed < 0 || grabbed >= InstanceSubplotCapacity) return;
  const SubplotRecord* from = &record->subplots[grabbed];
  for (int32_t i = 0; i < count; i++) {
    if (i != grabbed && !(uint32_t(k->dragSelectionMask) & (1u << i))) continue;
    double x0 = k->anchorX, y0 = k->anchorY, x1 = k->currentX, y1 = k->currentY;
    if (y0 == 0 && y1 == 0) {
      // A zoom in x only spans the grabbed subplot's plot height.
      y0 = from->plotTop;
      y1 = from->plotBottom;
    }
    getSubplotOriginOffset(from, &record->subplots[i], &x0, &y0);
    getSubplotOriginOffset(from, &record->subplots[i], &x1, &y1);
    drawPlainFrame(x0, x1, y0, y1, interface, context);
  }
}

}  // namespace

bool drawSubplotSection(KernelContext* kernel, int32_t id, int32_t* position, uint8_t layoutOnly,
                        const DrawingInterface* interface, void* context) {
  if (!interface || !position) return false;
  InstanceRecord* record = findInstanceRecord(kernel, id);
  ListView view;
  if (!record || !findInstanceList(kernel, id, &view)) return false;
  int32_t at = *position;
  if (at < 0 || at >= view.length || view.list[at] != double(DisplayItemKindSectionMarker))
    return false;
  double index = at + DisplayCellPayload < view.length ? view.list[at + DisplayCellPayload] : -1;
  if (!(index >= 0 && index < InstanceSubplotCapacity)) {
    // A marker naming no subplot record: nothing to draw, skip its section.
    *position = skipDisplayListSection(view.list, view.length, at);
    return *position < view.length;
  }
  SubplotRecord* subplot = &record->subplots[int32_t(index)];
  const PlotStyle* styles = record->styles;
  bool highlight =
      kernel->interactiveHighlight && figureHasMouseHandlers(kernel, id, subplot->plotRef);
  RenderStyles chosen{
      &styles[0], &styles[1], &styles[3], &styles[2], highlight ? &styles[5] : &styles[4],
      &styles[6]};
  RenderEditState edit{record->editSubplot >= 0, record->editRecordOffset, record->editSelStart,
                       record->editSelEnd};
  bool incomplete = false;
  bool more = renderDisplayListSection(view.list, view.length, view.scratch, view.scratchLength,
                                       subplot, position, &chosen, &edit, layoutOnly != 0,
                                       interface, context, &incomplete);
  if (incomplete) notePaintFailure(kernel, id, int32_t(index));
  if (!more) return false;
  if (!interface->drawFocusRect) drawPictureFrames(kernel, id, record, interface, context);
  return true;
}
