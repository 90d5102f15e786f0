/*
 * Changes which subplots of an instance are selected and shows it with frames. Both ways of
 * changing the mask find the subplots whose bit differs, draw or erase those frames through one
 * shared routine, and store the new bits in the instance record. The returned status tells the
 * caller whether a redraw is still needed to show the frames.
 */
#include "render/subplot_selection.h"

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/user_interface_options.h"
#include "records/subplot_scales.h"
#include "render/frame_rectangles.h"

namespace {

constexpr double HandleHalfSize = 3;

// Clamped to 0 up to InstanceSubplotCapacity, so loops over the grid stay inside the record's
// subplot array.
int32_t gridCount(const InstanceRecord* record) {
  int32_t count = record->gridRows * record->gridColumns;
  return count < 0 ? 0 : count > InstanceSubplotCapacity ? InstanceSubplotCapacity : count;
}

// Without drawFocusRect, or without an interface, the frames appear only when the picture is
// redrawn.
int frameStatus(const KernelContext* kernel) {
  const DrawingInterface* interface = kernel->drawingInterface;
  return interface && interface->drawFocusRect ? 0 : KernelStatusRedraw;
}

}  // namespace

void drawSelectionFrame(KernelContext* kernel, int32_t id, int32_t subplot, bool on) {
  InstanceRecord* record = findInstanceRecord(kernel, id);
  if (!record || subplot < 0 || subplot >= InstanceSubplotCapacity) return;
  double left, right, top, bottom;
  getSubplotRect(&record->subplots[subplot], &left, &right, &top, &bottom);
  // While a moved outline is shown, the frame follows its displacement, so erasing needs the same
  // offsets as drawing did.
  if (kernel->outlineShown) {
    left += kernel->outlineDx;
    right += kernel->outlineDx;
    top += kernel->outlineDy;
    bottom += kernel->outlineDy;
  }
  const DrawingInterface* interface = kernel->drawingInterface;
  void* context = kernel->drawingContext;
  drawFrameRectangle(left, right, top, bottom, on, interface, context);
  if (!record->freeLayout) return;
  const double corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  for (const auto& c : corners)
    drawFrameRectangle(c[0] - HandleHalfSize, c[0] + HandleHalfSize, c[1] - HandleHalfSize,
                       c[1] + HandleHalfSize, on, interface, context);
}

int setSubplotSelection(KernelContext* kernel, int32_t id, uint32_t mask, bool redrawFrames) {
  InstanceRecord* record = findInstanceRecord(kernel, id);
  if (!record) return KernelErrorNoInstance;
  if (redrawFrames) {
    // Only differing bits matter: from 0b0011 to 0b0110 the difference is 0b0101, so subplot 0 is
    // erased, 2 is drawn and 1 is left alone.
    uint32_t changed = record->selection ^ mask;
    for (int32_t i = 0; i < gridCount(record); i++)
      if (changed & (1u << i)) drawSelectionFrame(kernel, id, i, (mask >> i) & 1);
  }
  record->selection = mask;
  return frameStatus(kernel);
}

int selectAllSubplots(KernelHandle* handle, int32_t id, bool select) {
  KernelContext* kernel = handle->kernel;
  InstanceRecord* record = findInstanceRecord(kernel, id);
  if (!record) return KernelErrorNoInstance;
  if (!isSelectAllAllowed(kernel, id)) return 0;
  for (int32_t i = 0; i < gridCount(record); i++) {
    uint32_t bit = 1u << i;
    // Subplots already in the wanted state keep their frame untouched.
    if (bool(record->selection & bit) == select) continue;
    drawSelectionFrame(kernel, id, i, select);
    record->selection = select ? record->selection | bit : record->selection & ~bit;
  }
  return frameStatus(kernel);
}

bool isSelectAllAllowed(KernelContext* kernel, int32_t id) {
  return testUserInterfaceOption(kernel, id, 9);
}
