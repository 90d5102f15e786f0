// The manipulate tool: a press hit-tests the subplot's display list, the
// application's mouse handlers (mousedown, mousedrag, mousedragcont,
// mouseup, dragout, dragin) follow the pointer, and the element drag keeps
// the event record current. Subplots without axes scroll their text, a
// grabbed legend jumps between the plot's quarters, and a script instance
// runs its script again at every move. The press opens one undo level (tag
// 9) that a failing handler drops, so a failed manipulation leaves no undo
// step; the subplot's scale is held until the release.
#include <cmath>

#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/layout_variables.h"
#include "kernel/plot_choice.h"
#include "kernel/variable_store.h"
#include "records/scale_lock.h"
#include "render/element_drag.h"
#include "render/event_record_ops.h"
#include "render/hit_test.h"
#include "render/mouse_entry.h"
#include "render/mouse_hover.h"
#include "render/mouse_tools.h"

namespace {

// Looked up afresh: a handler run may have moved the block.
SubplotRecord* subplotOf(KernelHandle* h, int32_t instance, int32_t subplot) {
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  return r == nullptr ? nullptr : &r->subplots[subplot];
}

bool has(KernelHandle* h, int32_t instance, int32_t subplot, int32_t kind) {
  SubplotRecord* s = subplotOf(h, instance, subplot);
  return s != nullptr && hasMouseHandler(s, kind);
}

// The element drag into the kernel's event record.
void dragElement(KernelContext* k, int32_t instance, int32_t subplot, double x, double y,
                 bool shift, uint8_t* clamped) {
  SubplotRecord* s = &findInstanceRecord(k, instance)->subplots[subplot];
  updateDraggedElement(k, instance, subplot, s, x, y, shift, &k->event, clamped,
                       k->drawingInterface, k->drawingContext);
}

bool isTextScrolling(const SubplotRecord* s, const EventRecord* e) {
  return !s->used && s->axisModes[AxisY] != 0 && e->id < 0;
}

// A redraw whose failure counts only when nothing failed before it.
int redrawAfter(KernelHandle* h, int32_t instance, int status) {
  int st = redrawInstance(h, instance);
  return status != 0 ? status : st;
}

// The handlers of a move (or of the press) after the element drag: the
// mousedrag handler, and the mousedragcont handler without one or when it
// cancelled. Undefined handlers leave `status` as it was; a final failure
// drops the gesture's undo level unless keepCancelled and the mousedragcont
// handler exists.
int runDragHandlers(KernelHandle* h, int32_t instance, int32_t subplot, int status,
                    bool keepCancelled) {
  bool drag = has(h, instance, subplot, ItemKindMouseDrag);
  bool cont = has(h, instance, subplot, ItemKindMouseDragCont);
  if (!drag && !cont) return status;
  int st = drag ? runMouseHandler(h, instance, subplot, ItemKindMouseDrag) : KernelStatusCancelled;
  if (st == KernelStatusCancelled && cont)
    st = runMouseHandler(h, instance, subplot, ItemKindMouseDragCont);
  bool kept = keepCancelled && st == KernelStatusCancelled && cont;
  if (st != 0 && !kept) dropMouseUndoLevel(h->kernel, instance);
  return st;
}

// The legend follows the pointer from quarter to quarter of the plot.
int moveLegend(SubplotRecord* s, const EventRecord* e, double x, double y) {
  bool left = x + e->directDx < (s->plotLeft + s->plotRight) / 2;
  // Below the middle on the screen, whichever way pixel y runs.
  bool bottom =
      (y + e->directDy < (s->plotTop + s->plotBottom) / 2) != (s->plotTop < s->plotBottom);
  bool wasLeft = (s->optionFlags & OptionLegendLeft) != 0;
  bool wasBottom = (s->optionFlags & OptionLegendBottom) != 0;
  if (left == wasLeft && bottom == wasBottom) return 0;
  s->optionFlags &= ~(OptionLegendLeft | OptionLegendBottom);
  s->optionFlags |= (left ? OptionLegendLeft : 0) | (bottom ? OptionLegendBottom : 0);
  return KernelStatusRedraw;
}

int scrollText(SubplotRecord* s, const EventRecord* e, double y) {
  double offset = s->plotBottom <= s->plotTop ? y - e->pressPixelY : e->pressPixelY - y;
  if (offset > s->limitMax[AxisY]) offset = s->limitMax[AxisY];
  if (!(offset > 0)) offset = 0;
  s->textScrollOffset = offset;
  return KernelStatusRedraw;
}

// The gesture ends: the scale follows the data again. A failed gesture
// leaves its mousedown's level as an undo step of its own.
int endGesture(KernelHandle* h, int32_t instance, int32_t subplot, int status) {
  SubplotRecord* s = subplot < 0 ? nullptr : subplotOf(h, instance, subplot);
  if (s != nullptr) holdSubplotScale(s, false);
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  if (r != nullptr) r->pressLevelBelow = 0;
  h->kernel->grabbedSubplot = -1;
  return status;
}

// The mousedown handler of a press that drag or release handlers follow
// stores into an undo level of its own: the drag and release handlers read
// the values as at the press one level back, and the release merges the
// two levels into one step, so that Undo brings back the values from before
// the press, mousedown's outputs included.
int runPressHandler(KernelHandle* h, int32_t instance, int32_t subplot) {
  VariableStore* store = getVariableStore(h->kernel);
  int opened = openUndoLevel(store, instance, MouseUndoManipulation);
  if (opened != 0 && opened != KernelErrorNoUndoSet) return opened;
  int st = runMouseHandler(h, instance, subplot, ItemKindMouseDown);
  if (st != 0 && opened == 0) dropUndoLevel(getVariableStore(h->kernel), instance);
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  if (st == 0 && r != nullptr) r->pressLevelBelow = opened == 0;
  return st;
}

// At a release whose handlers succeeded: the press's level goes under the
// gesture's (the values of the gesture stay).
void mergePressLevel(KernelHandle* h, int32_t instance, bool merge) {
  InstanceRecord* r = findInstanceRecord(h->kernel, instance);
  if (r == nullptr || !r->pressLevelBelow) return;
  r->pressLevelBelow = 0;
  VariableStore* store = getVariableStore(h->kernel);
  if (merge && !canRedoVariables(store, instance) &&
      getUndoLevelTag(store, instance) == MouseUndoManipulation)
    removeUndoLevel(store, instance, 1);
}

// A gesture that left every value as it was (a click on a popup menu that
// keeps its item, a drag back to where it started) is no undo step.
void settleGestureLevel(KernelHandle* h, int32_t instance) {
  VariableStore* store = getVariableStore(h->kernel);
  if (!canRedoVariables(store, instance) &&
      getUndoLevelTag(store, instance) == MouseUndoManipulation)
    settleUndoLevel(store, instance, true);
}

struct DragAcross {
  bool ended;  // the move's answer is `status`, nothing else runs
  int status;
};

// The pointer left subplot g (its dragout handler exists): when the subplot
// under the pointer takes the element (a dragin handler and a hit test
// there), dragout runs in g, then, unless it called cancel(false), dragin
// in the target with the element's fields, and the gesture continues there.
DragAcross dragOutAndIn(KernelHandle* h, int32_t instance, int32_t g, double x, double y,
                        bool shift) {
  KernelContext* k = h->kernel;
  int32_t target = findSubplotAtPoint(findInstanceRecord(k, instance), x, y, false);
  if (target < 0) return {false, 0};
  int st = resolveSubplotMouseHandlers(k, instance, target, k->event.id, true, nullptr);
  if (st != 0) return {false, st};
  EventRecord scratch = k->event;
  if (target == g || !has(h, instance, target, ItemKindDragIn) ||
      !hitTestMouse(k, instance, target, x, y, shift, false, &scratch))
    return {false, 0};
  dropMouseUndoLevel(k, instance);
  st = runMouseHandler(h, instance, g, ItemKindDragOut);
  if (st != 0) return {true, endGesture(h, instance, g, redrawAfter(h, instance, st))};
  k = h->kernel;
  if (k->builtinCall.flags & BuiltinCallCancelRequested) {
    st = openMouseUndoLevel(k, instance, MouseUndoManipulation);
    return {st != 0, st == 0 ? 0 : endGesture(h, instance, g, st)};
  }
  EventRecord copy = k->event;
  copyDraggedElement(&copy, &scratch);
  k->event = scratch;
  st = runMouseHandler(h, instance, target, ItemKindDragIn);
  k = h->kernel;
  int opened = openMouseUndoLevel(k, instance, MouseUndoManipulation);
  if (st != 0) {
    k->event = copy;
  } else {
    // The scale hold moves with the gesture, so that the release frees it.
    holdSubplotScale(subplotOf(h, instance, g), false);
    holdSubplotScale(subplotOf(h, instance, target), true);
    k->grabbedSubplot = target;
  }
  if (opened != 0) return {true, endGesture(h, instance, k->grabbedSubplot, opened)};
  return {false, st};
}

int moveElement(KernelHandle* h, int32_t instance, int32_t g, double x, double y, bool shift) {
  uint8_t clamped = 0;
  dragElement(h->kernel, instance, g, x, y, shift, &clamped);
  int st = 0;
  if (clamped && has(h, instance, g, ItemKindDragOut)) {
    DragAcross across = dragOutAndIn(h, instance, g, x, y, shift);
    if (across.ended) return across.status;
    st = across.status;
  }
  KernelContext* k = h->kernel;
  // A control shows its move in its own records: running the draw handlers
  // again would write them afresh and erase it.
  if (k->event.validBits & EventControlUpdated) return st != 0 ? st : KernelStatusRedraw;
  st = runDragHandlers(h, instance, k->grabbedSubplot, st, false);
  return redrawAfter(h, instance, st);
}

// A script instance runs its text again with the element where the pointer
// is; the hit test then finds the element in the new drawing.
int moveInScript(KernelHandle* h, int32_t instance, int32_t g, double x, double y, bool shift) {
  dragElement(h->kernel, instance, g, x, y, shift, nullptr);
  int st = redrawInstance(h, instance);
  KernelContext* k = h->kernel;
  hitTestMouse(k, instance, g, x, y, shift, false, &k->event);
  dragElement(k, instance, g, x, y, shift, nullptr);
  return st;
}

// No drag or release handler follows the press: the gesture is the click.
bool endsAtPress(KernelHandle* h, int32_t instance, int32_t subplot, bool script) {
  return !script && !has(h, instance, subplot, ItemKindMouseDrag) &&
         !has(h, instance, subplot, ItemKindMouseDragCont) &&
         !has(h, instance, subplot, ItemKindMouseUp);
}

// A click whose only handler is mousedown is a user action as a menu entry
// is: an undo step of its own (none when it stores nothing) and the watch
// handlers after it. No gesture follows.
int clickOnly(KernelHandle* h, int32_t instance, int32_t subplot) {
  int st = KernelStatusNothingDone;
  if (has(h, instance, subplot, ItemKindMouseDown)) {
    VariableStore* store = getVariableStore(h->kernel);
    int opened = openTentativeUndoLevel(store, instance, MouseUndoManipulation);
    if (opened != 0 && opened != KernelErrorNoUndoSet)
      return endGesture(h, instance, subplot, opened);
    st = runMouseHandler(h, instance, subplot, ItemKindMouseDown);
    if (opened == 0) settleUndoLevel(getVariableStore(h->kernel), instance, st == 0);
    if (st == 0) {
      st = redrawInstance(h, instance);
      if (handlerStoresVariables(h->kernel, instance, subplot, ItemKindMouseDown))
        runWatchHandlers(h, instance);
      if (st == 0) st = KernelStatusNothingDone;
    }
  }
  return endGesture(h, instance, subplot, st);
}

}  // namespace

bool hitTestMouse(KernelContext* k, int32_t instance, int32_t subplot, double x, double y,
                  bool shift, bool press, EventRecord* event) {
  SubplotRecord* s = &findInstanceRecord(k, instance)->subplots[subplot];
  double distance = k->drawingInterface == nullptr ? 0 : k->drawingInterface->hitDistance;
  return hitTestSubplot(k, instance, subplot, s, {x, y, distance, shift, press}, event,
                        k->drawingInterface, k->drawingContext);
}

int resolveSubplotMouseHandlers(KernelContext* k, int32_t instance, int32_t subplot,
                                int32_t element, bool keepOver, FigureHandlers* found) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  FigureHandlers own;
  if (found == nullptr) found = &own;
  *found = FigureHandlers{};
  int st = resolveFigureHandlers(k, instance, r->subplots[subplot].plotRef, element, found);
  r = findInstanceRecord(k, instance);
  int32_t* positions = r->subplots[subplot].mouseHandlers;
  for (int32_t kind = ItemKindMouseDown; kind <= ItemKindDragOut; kind++) {
    if (kind == ItemKindMouseOut || (kind == ItemKindMouseOver && keepOver)) continue;
    positions[kind - ItemKindMouseDown] = found->mouse[kind - ItemKindMouseDown];
  }
  return st;
}

int pressToManipulate(KernelHandle* h, int32_t instance, int32_t subplot, double x, double y,
                      bool shift) {
  KernelContext* k = h->kernel;
  bool script = isScriptInstance(k, instance);
  hitTestMouse(k, instance, subplot, x, y, shift, true, &k->event);
  if (script) dragElement(k, instance, subplot, x, y, shift, nullptr);
  SubplotRecord* s = subplotOf(h, instance, subplot);
  EventRecord* e = &k->event;
  if (!s->used && e->id < 0) {
    if (s->axisModes[AxisY] == 0) {
      k->grabbedSubplot = -1;
      return 0;
    }
    e->pressPixelY =
        s->plotBottom <= s->plotTop ? y - s->textScrollOffset : y + s->textScrollOffset;
    return KernelStatusRedraw;
  }
  if (e->validBits & EventLegendGrabbed) {
    saveSubplotStateVariables(k, instance);
    int st = openMouseUndoLevel(k, instance, MouseUndoManipulation);
    if (st != 0) k->grabbedSubplot = -1;
    return st;
  }
  resolveSubplotMouseHandlers(k, instance, subplot, e->id, true, nullptr);
  if (findInstanceRecord(k, instance)->editSubplot >= 0) return KernelStatusRedraw;
  holdSubplotScale(subplotOf(h, instance, subplot), true);
  if (endsAtPress(h, instance, subplot, script)) return clickOnly(h, instance, subplot);
  int st = 0;
  if (has(h, instance, subplot, ItemKindMouseDown)) {
    st = runPressHandler(h, instance, subplot);
    if (st == 0) st = redrawInstance(h, instance);
  }
  if (st == 0) {
    k = h->kernel;
    bool drags = has(h, instance, subplot, ItemKindMouseDrag) ||
                 has(h, instance, subplot, ItemKindMouseDragCont);
    if (!drags && has(h, instance, subplot, ItemKindMouseUp)) {
      st = openMouseUndoLevel(k, instance, MouseUndoManipulation);
      dragElement(k, instance, subplot, x, y, shift, nullptr);
    } else if (!drags) {
      if (!script) st = KernelStatusNothingDone;
    } else {
      st = openMouseUndoLevel(k, instance, MouseUndoManipulation);
      if (st == 0) {
        dragElement(k, instance, subplot, x, y, shift, nullptr);
        // A control shows the press in its own records (see moveElement).
        if ((k->event.validBits & EventControlUpdated) == 0)
          st = redrawAfter(h, instance, runDragHandlers(h, instance, subplot, 0, true));
      }
    }
  }
  if (st != 0 && st != KernelStatusRedraw) return endGesture(h, instance, subplot, st);
  return KernelStatusRedraw;
}

int moveToManipulate(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  int32_t g = k->grabbedSubplot;
  SubplotRecord* s = subplotOf(h, instance, g);
  if (isTextScrolling(s, &k->event)) return scrollText(s, &k->event, y);
  if (k->event.validBits & EventLegendGrabbed) return moveLegend(s, &k->event, x, y);
  int st = isScriptInstance(k, instance) ? moveInScript(h, instance, g, x, y, shift)
                                         : moveElement(h, instance, g, x, y, shift);
  if (st == 0 || st == KernelStatusRedraw) return KernelStatusRedraw;
  // A failed move ends the gesture; the scale must not stay held.
  return endGesture(h, instance, h->kernel->grabbedSubplot, st);
}

int releaseToManipulate(KernelHandle* h, int32_t instance, int32_t g) {
  KernelContext* k = h->kernel;
  int st = 0;
  bool dropped = false;
  // A dragged control's final value reaches the application once.
  if ((k->event.validBits & EventControlUpdated) && has(h, instance, g, ItemKindMouseDrag)) {
    st = runMouseHandler(h, instance, g, ItemKindMouseDrag);
    if (st != 0) dropMouseUndoLevel(h->kernel, instance);
    dropped = st != 0;
  }
  if (has(h, instance, g, ItemKindMouseUp)) {
    st = runMouseHandler(h, instance, g, ItemKindMouseUp);
    if (st != 0 && !dropped) dropMouseUndoLevel(h->kernel, instance);
    dropped = dropped || st != 0;
  }
  mergePressLevel(h, instance, !dropped);
  SubplotRecord* s = subplotOf(h, instance, g);
  if (s != nullptr) holdSubplotScale(s, false);
  int redrawn = redrawInstance(h, instance);
  // After the redraw, which stores the layout (a legend moved) in the level.
  if (!dropped) settleGestureLevel(h, instance);
  runWatchHandlers(h, instance);
  clearEventRecord(&h->kernel->event);
  if (st != 0 && st != KernelStatusCancelled) return st;
  return redrawn == 0 ? KernelStatusRedraw : redrawn;
}
