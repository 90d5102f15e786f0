// The mouse entry points: mode, tool, the subplot under the pointer, the
// throttle, mouseout, and the press, move and release that hand each event
// to the manipulation or to a view tool.
#include "render/mouse_entry.h"

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/handler_dispatch.h"
#include "kernel/idle_processing.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/subplot_layout.h"
#include "kernel/user_actions.h"
#include "kernel/variable_store.h"
#include "records/subplot_scales.h"
#include "records/subplot_view.h"
#include "render/layout_editing.h"
#include "render/mouse_tools.h"
#include "render/number_field.h"
#include "render/subplot_selection.h"

namespace {

// In the order of the item kinds from ItemKindMouseDown on: runMouseHandler uses the same offset
// for this table and for a subplot's mouseHandlers.
const char* const mouseHandlerNames[SubplotMouseHandlerCount] = {
    "mousedown", "mousedrag", "mousedragcont", "mouseup", "mousedoubleclick",
    "mouseover", "mouseout",  "mousescroll",   "dragin",  "dragout"};

// Between the two edges, whichever way they are ordered; the far edge is
// outside.
bool between(double v, double a, double b) { return (v >= a && v < b) || (v < a && v >= b); }

// The selected subplots whose scales follow the grabbed one's; none unless
// at least two do.
uint32_t compatibleSelection(const InstanceRecord* r, int32_t grabbed, bool xOnly) {
  // One bit for each subplot, bit i for index i: subplots 0 and 2 give 5. The grabbed subplot is
  // counted too if it is selected, so a selection of that one alone gives 0.
  uint32_t mask = 0;
  int count = 0;
  for (int32_t i = 0; i < countUsedSubplots(r); i++) {
    if ((r->selection & (1u << i)) == 0) continue;
    if (!haveCompatibleScales(&r->subplots[grabbed], &r->subplots[i], xOnly)) continue;
    mask |= 1u << i;
    count++;
  }
  return count < 2 ? 0 : mask;
}

}  // namespace

// Leaving manipulation first runs the pending mouseout handlers, while the old mode is still in
// force. Their status is not passed on, so the mode changes even when one fails.
void setMouseMode(KernelHandle* h, int32_t mode) {
  KernelContext* k = h->kernel;
  if (k->mouseMode == MouseModeManipulate && mode != MouseModeManipulate) {
    // Every instance's hover subplot gets its mouseout; instances are
    // looked up by id again after each, as a handler may move them.
    for (int32_t i = 0; i < h->kernel->instanceCount; i++) {
      int32_t id = instanceRecordAt(h->kernel, i)->id;
      sendMouseOut(h, id, true, nullptr);
    }
  }
  // Several mode numbers are folded into one before storing, so getMouseMode may return another
  // number than was set: 7 comes back as MouseModeZoom and 12 as MouseModeDrag.
  if (mode == 6 || mode == 7) mode = MouseModeZoom;
  if (mode >= 8 && mode <= 12) mode = MouseModeDrag;
  h->kernel->mouseMode = mode;
}

int32_t getMouseMode(const KernelContext* k) { return k->mouseMode; }

bool instanceHasFigures(KernelContext* k, int32_t instance) {
  int32_t position = -1;
  return findNextItemOfKind(k, instance, &position, ItemKindFigure) == 0 ||
         isScriptInstance(k, instance);
}

// Turns the mode into the tool for one subplot. An unused subplot is selected or manipulated,
// whatever the mode. For a 2D subplot the mode number is returned as the tool number, so the two
// sets of constants must agree. Only 3D subplots translate zoom and drag into their own tools.
int32_t getMouseTool(const KernelContext* k, bool shift, const SubplotRecord* s) {
  int32_t mode = k->mouseMode;
  if (!s->used) return mode == MouseModeSelect ? MouseToolSelect : MouseToolManipulate;
  if (!isSubplot3d(s)) return mode;
  switch (mode) {
    case MouseModeZoom:
      return MouseToolZoom;
    case MouseModeZoomX:
      return isSubplotPerspective(s) ? MouseToolDollyForward : MouseToolZoom;
    case MouseModeDrag:
      return shift ? MouseToolDollyLateral : MouseToolOrbit;
    default:
      return mode;
  }
}

// Searches from the last subplot to the first, so where two overlap the later one wins. `byLayout`
// tests the outer rectangle, which selection uses, instead of the plot area.
int32_t findSubplotAtPoint(const InstanceRecord* r, double x, double y, bool byLayout) {
  for (int32_t i = countUsedSubplots(r) - 1; i >= 0; i--) {
    const SubplotRecord* s = &r->subplots[i];
    bool inside =
        byLayout
            ? between(x, s->outerLeft, s->outerRight) && between(y, s->outerTop, s->outerBottom)
            : between(x, s->plotLeft, s->plotRight) && between(y, s->plotTop, s->plotBottom);
    if (inside) return i;
  }
  return -1;
}

// Without a clock every event passes. A mouseThreshold that differs from minMouseInterval holds
// for one passed event only, since passing sets it back.
bool passMouseThrottle(KernelContext* k) {
  if (k->clockCallback == nullptr) return true;
  if (readKernelClock(k, KernelClockMouse, false) < k->mouseThreshold) return false;
  readKernelClock(k, KernelClockMouse, true);
  k->mouseThreshold = k->minMouseInterval;
  return true;
}

// `kind` must be one of the mouse kinds from ItemKindMouseDown on, as it is used as an index
// without a check. A negative entry means no handler.
bool hasMouseHandler(const SubplotRecord* s, int32_t kind) {
  return s->mouseHandlers[kind - ItemKindMouseDown] >= 0;
}

// Expects a handler to exist: callers ask hasMouseHandler first, because the position is passed on
// as it is. `r` should not be used after the run, as the handler may move the instance records.
int runMouseHandler(KernelHandle* h, int32_t instance, int32_t subplot, int32_t kind) {
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  int32_t position = r->subplots[subplot].mouseHandlers[kind - ItemKindMouseDown];
  bool previousLevel = kind == ItemKindMouseDrag || kind == ItemKindMouseUp;
  int st = runApplicationHandler(h, instance, position,
                                 {.kind = kind,
                                  .name = mouseHandlerNames[kind - ItemKindMouseDown],
                                  .subplot = subplot,
                                  .previousLevel = previousLevel,
                                  .mouse = true});
  // The pointer passing over elements is no action of the user's.
  if (st == 0 && kind != ItemKindMouseOver && kind != ItemKindMouseOut)
    takeOffRefusal(h->kernel, instance);
  return st;
}

// An instance without an undo set can still be worked with the mouse, so that status counts as
// success.
int openMouseUndoLevel(KernelContext* k, int32_t instance, int32_t tag) {
  int st = openUndoLevel(getVariableStore(k), instance, tag);
  return st == KernelErrorNoUndoSet ? 0 : st;
}

void dropMouseUndoLevel(KernelContext* k, int32_t instance) {
  dropUndoLevel(getVariableStore(k), instance);
}

// Tells the hovered subplot that the pointer has left. With `redraw` the instance is redrawn here
// and KernelStatusRedraw returned; otherwise `redrawDue` tells the caller that a handler ran and
// the redraw is still to come.
int sendMouseOut(KernelHandle* h, int32_t instance, bool redraw, bool* redrawDue) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  if (redrawDue != nullptr) *redrawDue = false;
  int32_t over = r->mouseOverSubplot;
  int st = 0;
  if (over >= 0 && over < InstanceSubplotCapacity &&
      hasMouseHandler(&r->subplots[over], ItemKindMouseOut)) {
    clearEventRecord(&k->event);
    st = runMouseHandler(h, instance, over, ItemKindMouseOut);
    if (st == 0 && redraw) {
      st = redrawInstance(h, instance);
      if (st == 0) st = KernelStatusRedraw;
    } else if (st == 0 && redrawDue != nullptr) {
      *redrawDue = true;
    }
  }
  // Looked up again because the handler may have moved or removed the instance. The hover is
  // forgotten even when the handler failed, so a mouseout is not sent twice.
  r = findInstanceRecord(h->kernel, instance);
  if (r != nullptr) r->mouseOverSubplot = -1;
  return st;
}

// Finds the subplot under the pointer, makes it the grabbed one and hands the press to its tool.
// The grab left in the kernel is what handleMouseDrag and handleMouseUp act on; a press that
// returns before setting it leaves -1, and they then do nothing.
int handleMouseDown(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  if (!instanceHasFigures(k, instance)) return KernelStatusNothingDone;
  r->idlePausedFlag = 0;
  // A press commits the number field under edit and ends its edit; a
  // committed number is shown as Enter shows it, whatever the press does.
  if (r->editSubplot >= 0) {
    if (commitNumberField(h, instance) == KernelStatusRedraw) {
      redrawInstance(h, instance);
      runWatchHandlers(h, instance);
    }
    // The commit, the redraw and the watch handlers may move records, so both pointers are fetched
    // again before use.
    k = h->kernel;
    r = findInstanceRecord(k, instance);
    r->editSubplot = -1;
  }
  k->grabbedSubplot = -1;
  k->cornerCode = 0;
  r->pressLevelBelow = 0;
  bool select = k->mouseMode == MouseModeSelect;
  int32_t subplot = -1;
  // A corner handle of a selected subplot resizes it in free layout.
  if (!select || !r->freeLayout || !findCornerHandle(r, x, y, &subplot, &k->cornerCode))
    subplot = findSubplotAtPoint(r, x, y, select);
  if (subplot < 0) {
    if (select) selectSubplotByClick(k, instance, -1, false);
    return KernelStatusNothingDone;
  }
  // A subplot without a draw handler has nothing to manipulate or view, but it can still be
  // selected and moved in the layout.
  if (r->subplots[subplot].drawHandler < 0 && !isScriptInstance(k, instance) && !select)
    return KernelStatusNothingDone;
  k->grabbedSubplot = subplot;
  int32_t tool = getMouseTool(k, shift, &r->subplots[subplot]);
  if (r->selection == 0) {
    k->dragSelectionMask = 0;
  } else if (tool == MouseToolManipulate) {
    setSubplotSelection(k, instance, 0, true);
  } else if (tool != MouseToolSelect) {
    bool xOnly = tool == MouseToolZoomX || (tool == MouseToolDrag && shift);
    // The mask must be taken before the selection is set to 0 on the next line. Only the
    // horizontal scales have to agree when the tool moves in x alone: the x zoom, or a drag with
    // shift.
    k->dragSelectionMask = int32_t(compatibleSelection(r, subplot, xOnly));
    setSubplotSelection(k, instance, 0, true);
  }
  if (tool == MouseToolManipulate) return pressToManipulate(h, instance, subplot, x, y, shift);
  if (isViewTool(tool)) return pressViewTool(h, instance, subplot, tool, x, y, shift);
  if (tool == MouseToolSelect) return pressToSelect(h, instance, subplot, x, y, shift);
  // No tool took the press, so the grab is undone and the drags that follow are ignored.
  k->grabbedSubplot = -1;
  return KernelStatusNothingDone;
}

// Lets pending idle work finish before the event. A redraw counts as success; any other status is
// returned and ends the grab, so the rest of the gesture is dropped.
int runIdleBeforeMouse(KernelHandle* h, int32_t instance) {
  int st = runIdleHandler(h, instance, true);
  if (st == 0 || st == KernelStatusRedraw) return 0;
  h->kernel->grabbedSubplot = -1;
  return st;
}

// The idle handler runs first, and the kernel and the instance are read only after it, since it
// may change both.
int handleMouseDrag(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  int st = runIdleBeforeMouse(h, instance);
  if (st != 0) return st;
  KernelContext* k = h->kernel;
  if (k->grabbedSubplot < 0) return KernelStatusNothingDone;
  // Asked after the grab test, so that moves without a grab do not use up the interval. A refused
  // move is lost; the next one that passes brings the newer position.
  if (!passMouseThrottle(k)) return KernelStatusTooSoon;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) {
    k->grabbedSubplot = -1;
    return KernelErrorNoInstance;
  }
  if (r->editSubplot >= 0) return 0;
  // Worked out anew for each move, so pressing shift in the middle of a 3D drag changes from orbit
  // to lateral dolly.
  int32_t tool = getMouseTool(k, shift, &r->subplots[k->grabbedSubplot]);
  if (tool == MouseToolManipulate) return moveToManipulate(h, instance, x, y, shift);
  if (isViewTool(tool)) return moveViewTool(h, instance, tool, x, y, shift);
  if (tool == MouseToolSelect) return moveToSelect(h, instance, x, y, shift);
  k->grabbedSubplot = -1;
  return KernelStatusNothingDone;
}

int handleMouseUp(KernelHandle* h, int32_t instance, bool shift) {
  KernelContext* k = h->kernel;
  if (k->grabbedSubplot < 0) return KernelStatusNothingDone;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) {
    k->grabbedSubplot = -1;
    return KernelErrorNoInstance;
  }
  // The press cleared idlePausedFlag, so a set flag means the idle work was paused during this
  // gesture.
  if (r->idlePausedFlag) r->idleState = 2;
  if (r->editSubplot >= 0) return 0;
  int32_t subplot = k->grabbedSubplot;
  // Cleared before the release is handed over, so the grab is gone even when the tool's release
  // fails; the index travels on in `subplot`.
  k->grabbedSubplot = -1;
  const SubplotRecord* s = &r->subplots[subplot];
  int32_t mode = k->mouseMode;
  // getMouseTool answers manipulation for an unused subplot even in the zoom and drag modes.
  // Without this test such a release would reach releaseToManipulate although no event is
  // recorded.
  if (!s->used && k->event.id < 0 &&
      (mode == MouseModeZoom || mode == MouseModeZoomX || mode == MouseModeDrag))
    return 0;
  int32_t tool = getMouseTool(k, shift, s);
  if (tool == MouseToolManipulate) return releaseToManipulate(h, instance, subplot);
  if (isViewTool(tool)) return releaseViewTool(h, instance, subplot, tool, shift);
  if (tool == MouseToolSelect) return releaseToSelect(h, instance, shift);
  return 0;
}
