// The select tool: selection by click, corner handles, raising the selected
// subplots in free layout, the outlines of a move, and the press, move and
// release of a layout gesture. A grid move always rebuilds from the layout
// of the press, so moving back to the first cell restores it.
#include "render/layout_editing.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_variables.h"
#include "kernel/subplot_layout.h"
#include "records/drawing_interface.h"
#include "records/subplot_scales.h"
#include "render/layout_drag.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"
#include "render/subplot_selection.h"

namespace {

constexpr double HandleReach = 3;
// The userinterface option bit that forbids layout drags.
constexpr int32_t NoLayoutDrag = 0x4;

bool near(double v, double edge) { return edge - HandleReach <= v && v <= edge + HandleReach; }

bool hasBit(uint32_t mask, int32_t i) { return (mask >> i) & 1; }

bool invertsFrames(const KernelContext* k) {
  return k->drawingInterface != nullptr && k->drawingInterface->drawFocusRect != nullptr;
}

int frameStatus(const KernelContext* k) { return invertsFrames(k) ? 0 : KernelStatusRedraw; }

void eraseOutlines(KernelContext* k, int32_t instance) {
  if (k->outlineShown)
    drawLayoutOutlines(k, instance, k->currentX - k->anchorX, k->currentY - k->anchorY, false);
  k->outlineShown = 0;
}

// The shift of a moved block limited so that every one of its cells stays
// in the grid.
void limitCellShift(uint32_t moved, int32_t rows, int32_t columns, int32_t* dc, int32_t* dr) {
  for (int32_t i = 0; i < rows * columns; i++) {
    if (!hasBit(moved, i)) continue;
    int32_t r = i / columns, c = i % columns;
    if (c + *dc < 0) *dc = -c;
    if (c + *dc > columns - 1) *dc = columns - 1 - c;
    if (r + *dr < 0) *dr = -r;
    if (r + *dr > rows - 1) *dr = rows - 1 - r;
  }
}

uint32_t shiftCells(uint32_t moved, int32_t rows, int32_t columns, int32_t dc, int32_t dr) {
  uint32_t out = 0;
  for (int32_t i = 0; i < rows * columns; i++)
    if (hasBit(moved, i)) out |= 1u << (i + dc + dr * columns);
  return out;
}

// While the pointer stays over the cell reached last, only the outlines
// follow it; entering another cell rebuilds the grid with the block moved
// there (limited to the grid).
int moveGridCells(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t grabbed = k->grabbedSubplot;
  int32_t t = findSubplotAtPoint(r, x, y, true);
  if (t < 0) t = grabbed;
  if (t == k->lastTargetCell) {
    k->currentX = x;
    k->currentY = y;
    if (x != k->anchorX || y != k->anchorY) {
      drawLayoutOutlines(k, instance, x - k->anchorX, y - k->anchorY, true);
      k->outlineShown = 1;
      k->outlineDx = x - k->anchorX;
      k->outlineDy = y - k->anchorY;
    }
    return frameStatus(k);
  }
  int32_t rows = r->gridRows, columns = r->gridColumns;
  int32_t dc = t % columns - grabbed % columns;
  int32_t dr = t / columns - grabbed / columns;
  uint32_t moved = uint32_t(k->dragSelectionMask);
  limitCellShift(moved, rows, columns, &dc, &dr);
  t = grabbed + dc + dr * columns;
  r->selection = shiftCells(moved, rows, columns, dc, dr);
  int st = rearrangeGridCells(k, instance, moved, dc, dr, shift);
  if (st == 0) {
    layoutSubplots(findInstanceRecord(k, instance));
    st = runDrawHandlers(h, instance);
  }
  k = h->kernel;
  k->lastTargetCell = t;
  k->currentX = k->anchorX;
  k->currentY = k->anchorY;
  k->outlineShown = 0;
  if (st != 0 && st != KernelStatusRedraw) {
    k->grabbedSubplot = -1;
    return st;
  }
  return KernelStatusRedraw;
}

}  // namespace

bool findCornerHandle(const InstanceRecord* r, double x, double y, int32_t* index,
                      int32_t* corner) {
  for (int32_t i = countUsedSubplots(r) - 1; i >= 0; i--) {
    if (!hasBit(r->selection, i)) continue;
    double left, right, top, bottom;
    getSubplotRect(&r->subplots[i], &left, &right, &top, &bottom);
    int32_t code = CornerNone;
    if (near(x, left) && near(y, top))
      code = CornerTopLeft;
    else if (near(x, left) && near(y, bottom))
      code = CornerBottomLeft;
    else if (near(x, right) && near(y, top))
      code = CornerTopRight;
    else if (near(x, right) && near(y, bottom))
      code = CornerBottomRight;
    if (code == CornerNone) continue;
    if (index != nullptr) *index = i;
    if (corner != nullptr) *corner = code;
    return true;
  }
  if (corner != nullptr) *corner = CornerNone;
  return false;
}

void selectSubplotByClick(KernelContext* k, int32_t id, int32_t subplot, bool extend) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr || subplot >= countUsedSubplots(r)) return;
  bool selected = subplot >= 0 && hasBit(r->selection, subplot);
  if (selected && !extend) return;
  uint32_t mask = r->selection;
  if (subplot < 0 || !extend)
    mask = subplot < 0 ? 0 : 1u << subplot;
  else
    mask ^= 1u << subplot;
  // Frames are erased before the new one is drawn.
  setSubplotSelection(k, id, r->selection & mask, true);
  setSubplotSelection(k, id, mask, true);
}

void raiseSelectedSubplots(KernelContext* k, int32_t id, int32_t* tracked) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr || !r->freeLayout) return;
  r->gridRows = countUsedSubplots(r);
  r->gridColumns = 1;
  int32_t from[InstanceSubplotCapacity];
  for (int32_t i = 0; i < InstanceSubplotCapacity; i++) from[i] = i;
  bool raised = false;
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (int32_t i = 0; i + 1 < r->gridRows && !swapped; i++) {
      if (!hasBit(r->selection, i) || hasBit(r->selection, i + 1)) continue;
      SubplotRecord below = r->subplots[i];
      r->subplots[i] = r->subplots[i + 1];
      r->subplots[i + 1] = below;
      r->selection ^= 3u << i;
      int32_t index = from[i];
      from[i] = from[i + 1];
      from[i + 1] = index;
      if (tracked != nullptr && *tracked == i)
        *tracked = i + 1;
      else if (tracked != nullptr && *tracked == i + 1)
        *tracked = i;
      swapped = raised = true;
    }
  }
  // A subplot's parameter is kept by index: it moves with the record.
  if (raised) reorderSubplotParams(k, id, from, r->gridRows);
}

void drawLayoutOutlines(KernelContext* k, int32_t id, double dx, double dy, bool show) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr || !invertsFrames(k)) return;
  for (int32_t i = 0; i < countUsedSubplots(r); i++) {
    if (!hasBit(uint32_t(k->dragSelectionMask), i)) continue;
    double left, right, top, bottom;
    getSubplotRect(&r->subplots[i], &left, &right, &top, &bottom);
    k->drawingInterface->drawFocusRect(left + dx, top + dy, right + dx, bottom + dy, show ? 1 : 0,
                                       k->drawingContext);
  }
}

int pressToSelect(KernelHandle* h, int32_t instance, int32_t subplot, double x, double y,
                  bool shift) {
  KernelContext* k = h->kernel;
  // Frames are drawn where the subplots are, not where an outline was.
  k->outlineShown = 0;
  selectSubplotByClick(k, instance, subplot, shift);
  InstanceRecord* r = findInstanceRecord(k, instance);
  k->dragSelectionMask = int32_t(r->selection);
  k->lastTargetCell = -1;
  k->anchorX = k->currentX = x;
  k->anchorY = k->currentY = y;
  saveSubplotStateVariables(k, instance);
  int st = openMouseUndoLevel(k, instance, MouseUndoLayout);
  bool freeLayout = findInstanceRecord(k, instance)->freeLayout != 0;
  if (st == 0 && freeLayout) {
    raiseSelectedSubplots(k, instance, &k->grabbedSubplot);
    k->dragSelectionMask = int32_t(findInstanceRecord(k, instance)->selection);
    saveSubplotStateVariables(k, instance);
    st = redrawInstance(h, instance);
    if (st == 0) st = KernelStatusRedraw;
    k = h->kernel;
  }
  // A Shift click only changes the selection, and a script instance's
  // layout is not dragged: no gesture follows. In a grid nothing has moved,
  // so the level of the press is given back.
  if ((shift || isScriptInstance(k, instance)) && (st == 0 || st == KernelStatusRedraw)) {
    if (!freeLayout) dropMouseUndoLevel(k, instance);
    st = KernelStatusNothingDone;
  }
  if (st != 0 && st != KernelStatusRedraw) k->grabbedSubplot = -1;
  return st;
}

int moveToSelect(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r->uiOptions & NoLayoutDrag) return 0;
  if (x == k->currentX && y == k->currentY) return 0;
  eraseOutlines(k, instance);
  if (!r->freeLayout) return moveGridCells(h, instance, x, y, shift);
  return moveFreeLayout(h, instance, x, y);
}

int releaseToSelect(KernelHandle* h, int32_t instance, bool /*shift*/) {
  KernelContext* k = h->kernel;
  eraseOutlines(k, instance);
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r->freeLayout || k->lastTargetCell >= 0)
    saveSubplotStateVariables(k, instance);
  else
    dropMouseUndoLevel(k, instance);
  return frameStatus(k);
}
