// The figure view's forwarders: mouse, wheel, keys, cursor, copy, printing,
// selection and undo. Without a kernel the mouse operations answer
// KernelStatusNothingDone, the wheel, the context click and the cursor 0,
// the copy rectangle 0, 100, 0, 100.
#include "host/runtime_host.h"
#include "kernel/base/kernel_status.h"
#include "kernel/layout_undo.h"
#include "kernel/subplot_layout.h"
#include "render/cursor_shape.h"
#include "render/figure_painting.h"
#include "render/key_events.h"
#include "render/mouse_entry.h"
#include "render/subplot_selection.h"

// The fallback is a constant and not createStatus, so the answer without a kernel does not depend
// on what creation stored.
int RuntimeHost::handleMouseDown(int32_t id, double x, double y, bool shift) {
  return block ? ::handleMouseDown(&kernel, id, x, y, shift) : KernelStatusNothingDone;
}

int RuntimeHost::handleMouseDrag(int32_t id, double x, double y, bool shift) {
  return block ? ::handleMouseDrag(&kernel, id, x, y, shift) : KernelStatusNothingDone;
}

// Takes no position, unlike the other mouse forwarders, so the kernel function is told only that
// the button went up and whether shift was held.
int RuntimeHost::handleMouseUp(int32_t id, bool shift) {
  return block ? ::handleMouseUp(&kernel, id, shift) : KernelStatusNothingDone;
}

int RuntimeHost::handleMouseOver(int32_t id, double x, double y, bool shift) {
  return block ? ::handleMouseOver(&kernel, id, x, y, shift) : KernelStatusNothingDone;
}

int RuntimeHost::handleMouseDoubleClick(int32_t id, double x, double y, bool shift) {
  return block ? ::handleMouseDoubleClick(&kernel, id, x, y, shift) : KernelStatusNothingDone;
}

// x and y come before the two scroll amounts; all four are doubles, so a swapped pair would still
// compile.
int RuntimeHost::handleMouseScroll(int32_t id, double x, double y, double horizontal,
                                   double vertical, bool shift) {
  return block ? ::handleMouseScroll(&kernel, id, x, y, horizontal, vertical, shift) : 0;
}

int RuntimeHost::handleContextClick(int32_t id, double x, double y) {
  return block ? ::handleContextClick(&kernel, id, x, y) : 0;
}

int32_t RuntimeHost::getCursorShape(int32_t id, double x, double y, bool shift) {
  return block ? ::getCursorShape(context(), id, x, y, shift) : 0;
}

// Answers createStatus without a block, unlike the mouse operations above.
int RuntimeHost::handleKeyDown(int32_t id, uint16_t key) {
  return block ? ::handleKeyDown(&kernel, id, key) : createStatus;
}

// The four pointers must not be null: the fallback writes through them untested. Its rectangle is
// 100 wide and 100 high, so a caller dividing by either extent does not meet zero.
void RuntimeHost::getCopyBounds(int32_t id, double* left, double* right, double* top,
                                double* bottom) {
  if (block) {
    ::getCopyBounds(context(), id, left, right, top, bottom);
    return;
  }
  *left = 0, *right = 100, *top = 0, *bottom = 100;
}

// Takes the edges in the order getCopyBounds gives them: left, right, top, bottom. It is not the
// left, top, right, bottom order of a window rectangle, and the compiler cannot tell the
// difference.
int RuntimeHost::drawForCopy(int32_t id, double left, double right, double top, double bottom) {
  return block ? ::drawForCopy(&kernel, id, left, right, top, bottom) : createStatus;
}

void RuntimeHost::invalidateSubplotLayouts(int32_t id) {
  if (block) ::invalidateSubplotLayouts(context(), id);
}

int RuntimeHost::selectAllSubplots(int32_t id, bool on) {
  return block ? ::selectAllSubplots(&kernel, id, on) : createStatus;
}

// Needs the handle, while canUndoInstance needs only the context.
int RuntimeHost::undoInstance(int32_t id) {
  return block ? ::undoInstance(&kernel, id) : createStatus;
}

int RuntimeHost::redoInstance(int32_t id) {
  return block ? ::redoInstance(&kernel, id) : createStatus;
}

// False without a block, so undo then reads as unavailable.
bool RuntimeHost::canUndoInstance(int32_t id) { return block && ::canUndoInstance(context(), id); }

bool RuntimeHost::canRedoInstance(int32_t id) { return block && ::canRedoInstance(context(), id); }
