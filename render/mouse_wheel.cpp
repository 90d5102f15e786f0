// The wheel (scrolling text, the application's mousescroll handler, the
// view drag) and the zoom about a point.
#include <cmath>

#include "kernel/base/kernel_status.h"
#include "kernel/figure_recompute.h"
#include "kernel/idle_processing.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/variable_store.h"
#include "records/subplot_view.h"
#include "records/subplot_zoom.h"
#include "render/event_record_ops.h"
#include "render/mouse_entry.h"
#include "render/mouse_hover.h"
#include "render/mouse_tools.h"

namespace {

// A wheel change is an undo step of its own, so that the level before it
// (the start, or the last drag) stays whole. The notches that follow one
// another with nothing else between share the step the first one opened:
// any other action that opened a level since (a menu entry that failed or
// changed nothing included), an undo or a redo starts a new step. A step
// whose values end as they were before it goes again (settleUndoLevel),
// whether after its first notch or after a later one that brought them back.
int openWheelLevel(KernelContext* k, int32_t instance, bool* opened, bool* extended) {
  VariableStore* store = getVariableStore(k);
  *extended = extendsUndoLevel(store, instance, MouseUndoWheel);
  if (*extended) return 0;
  int st = openTentativeUndoLevel(store, instance, MouseUndoWheel);
  *opened = st == 0;
  return st == KernelErrorNoUndoSet ? 0 : st;
}

int scrollHandler(KernelHandle* h, int32_t instance, int32_t i, double x, double y, double dx,
                  double dy, bool shift) {
  KernelContext* k = h->kernel;
  // The handler is the one of the element under the notch itself: the
  // event record still names the element of the last press or move.
  hitTestMouse(k, instance, i, x, y, shift, false, &k->event);
  int st = resolveSubplotMouseHandlers(k, instance, i, k->event.id, true, nullptr);
  if (st != 0 ||
      !hasMouseHandler(&findInstanceRecord(k, instance)->subplots[i], ItemKindMouseScroll))
    return st != 0 ? st : KernelStatusNothingDone;
  setDirectDelta(dx, dy, &k->event);
  bool opened = false, extended = false;
  st = openWheelLevel(k, instance, &opened, &extended);
  if (st != 0) return st;
  st = runMouseHandler(h, instance, i, ItemKindMouseScroll);
  k = h->kernel;
  // A later notch keeps what the run's earlier ones stored, failed or not.
  if (opened || extended) settleUndoLevel(getVariableStore(k), instance, opened ? st == 0 : true);
  // A cancelled handler changed nothing to show.
  if (st != 0) return st == KernelStatusCancelled ? 0 : st;
  findInstanceRecord(k, instance)->mouseOverSubplot = i;
  if (!handlerStoresVariables(k, instance, i, ItemKindMouseScroll)) return KernelStatusRedraw;
  st = redrawAsStatus(h, instance);
  runWatchHandlers(h, instance);
  return st;
}

}  // namespace

int handleMouseScroll(KernelHandle* h, int32_t instance, double x, double y, double dx, double dy,
                      bool shift) {
  int st = runIdleHandler(h, instance, true);
  if (st != 0 && st != KernelStatusRedraw) return st;
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  // A wheel that changes nothing (outside the subplots, in a mode the wheel
  // has no use in) says so.
  int32_t i = findSubplotAtPoint(r, x, y, false);
  if (i < 0) return KernelStatusNothingDone;
  SubplotRecord* s = &r->subplots[i];
  if (!s->used && s->axisModes[AxisY] != 0) {
    // One text line per notch, within the text's extent.
    double offset = s->textScrollOffset + dy * s->lineHeight;
    if (offset > s->limitMax[AxisY]) offset = s->limitMax[AxisY];
    s->textScrollOffset = offset > 0 ? offset : 0;
    return KernelStatusRedraw;
  }
  int32_t tool = getMouseTool(k, shift, s);
  if (tool == MouseToolManipulate) return scrollHandler(h, instance, i, x, y, dx, dy, shift);
  if (tool != MouseToolDrag) return KernelStatusNothingDone;
  dragSubplot(s, -dx * std::fabs(s->charWidth), -dy * std::fabs(s->lineHeight));
  return redrawAsStatus(h, instance);
}

int zoomAtPoint(KernelHandle* h, int32_t instance, double x, double y, double factor) {
  int st = runIdleBeforeMouse(h, instance);
  if (st != 0) return st;
  KernelContext* k = h->kernel;
  if (!passMouseThrottle(k)) return KernelStatusTooSoon;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  int32_t i = findSubplotAtPoint(r, x, y, false);
  if (r->editSubplot >= 0 || i < 0) return 0;
  // A run of zoom steps is undone at once.
  if (getUndoLevelTag(getVariableStore(k), instance) != MouseUndoZoomSteps) {
    st = openMouseUndoLevel(k, instance, MouseUndoZoomSteps);
    if (st != 0) return st;
  }
  SubplotRecord* s = &findInstanceRecord(k, instance)->subplots[i];
  if (isSubplot3d(s))
    zoomCamera(s, factor);
  else if (prepareSubplotZoomLimits(s, factor > 1))
    zoomSubplotAtPoint(s, x, y, factor);
  return KernelStatusRedraw;
}
