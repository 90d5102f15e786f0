// The cursor at a point: the tool under the pointer, and in manipulate mode
// whether the application's handlers act on what lies there.
#include "render/cursor_shape.h"

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "records/subplot_zoom.h"
#include "render/hit_test.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"

namespace {

// A subplot refusing zoom along x also refuses it with equal scales.
constexpr int32_t ZoomXRefused = ScaleUnit | ScaleEqual;

bool hitScratch(KernelContext* k, int32_t instance, int32_t i, double x, double y, bool shift,
                EventRecord* scratch) {
  *scratch = k->event;
  // The hit test writes into a copy of the current event, so asking for a cursor shape leaves
  // k->event as it was.
  return hitTestMouse(k, instance, i, x, y, shift, false, scratch);
}

bool hasPressHandlers(const SubplotRecord* s) {
  return hasMouseHandler(s, ItemKindMouseDown) || hasMouseHandler(s, ItemKindMouseDrag) ||
         hasMouseHandler(s, ItemKindMouseDragCont) || hasMouseHandler(s, ItemKindMouseUp);
}

// For a script instance the hit test alone decides. Otherwise the subplot needs a press handler,
// and without a plot also something under the pointer. The record is fetched anew after the hit
// test, so no pointer is held across it.
int32_t manipulationShape(KernelContext* k, int32_t instance, int32_t i, double x, double y,
                          bool shift) {
  EventRecord scratch;
  if (isScriptInstance(k, instance)) {
    if (!hitScratch(k, instance, i, x, y, shift, &scratch)) return CursorNotReady;
    // The arrow needs both: no element hit and no legend grabbed.
    return scratch.id < 0 && (scratch.validBits & EventLegendGrabbed) == 0 ? CursorArrow
                                                                           : CursorManipulate;
  }
  if (!hasPressHandlers(&findInstanceRecord(k, instance)->subplots[i])) return CursorArrow;
  if (!findInstanceRecord(k, instance)->subplots[i].used) {
    if (!hitScratch(k, instance, i, x, y, shift, &scratch)) return CursorNotReady;
    if (scratch.id < 0) {
      // Nothing was hit, but a nonzero y axis mode still offers the drag cursor.
      bool scrolls = findInstanceRecord(k, instance)->subplots[i].axisModes[AxisY] != 0;
      return scrolls ? CursorDrag : CursorArrow;
    }
    // Something was hit, so the flag makes the test below return the manipulate cursor.
    k->manipulationCursor = 1;
  }
  // The arrow appears only when the flag is clear and cursorSubplot is this subplot; in another
  // subplot the result is the manipulate cursor.
  return !k->manipulationCursor && k->cursorSubplot == i ? CursorArrow : CursorManipulate;
}

}  // namespace

int32_t getCursorShape(KernelContext* k, int32_t instance, double x, double y, bool shift) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  bool select = k->mouseMode == MouseModeSelect;
  int32_t i = findSubplotAtPoint(r, x, y, select);
  if (i < 0) return CursorArrow;
  SubplotRecord* s = &r->subplots[i];
  // A subplot without a draw handler shows the arrow, except in a script instance or in select
  // mode.
  if (s->drawHandler < 0 && !isScriptInstance(k, instance) && !select) return CursorArrow;
  switch (getMouseTool(k, shift, s)) {
    case MouseToolManipulate:
      return manipulationShape(k, instance, i, x, y, shift);
    case MouseToolZoom:
      // Shift means zooming out, so both zoom tools pass !shift as the direction and show the
      // arrow when that direction is refused.
      if ((s->scaleFlags & ScaleUnit) == 0 && prepareSubplotZoomLimits(s, !shift))
        return shift ? CursorZoomOut : CursorZoomIn;
      return CursorArrow;
    case MouseToolZoomX:
      // Zoom along x is stricter about scales: ScaleEqual also refuses it here, while the plain
      // zoom above tests only ScaleUnit.
      if ((s->scaleFlags & ZoomXRefused) == 0 && canZoomSubplot(s, !shift))
        return shift ? CursorZoomXOut : CursorZoomXIn;
      return CursorArrow;
    case MouseToolDrag:
      if (!s->used) return CursorArrow;
      return shift ? CursorDragX : CursorDrag;
    case MouseToolSelect:
      return CursorSelect;
    case MouseToolOrbit:
      return shift ? CursorOrbitShift : CursorOrbit;
    case MouseToolPanTilt:
      return CursorPanTilt;
    case MouseToolRoll:
      return CursorRoll;
    case MouseToolDollyLateral:
      return CursorDollyLateral;
    case MouseToolDollyForward:
      return CursorDollyForward;
    default:
      return CursorArrow;
  }
}
