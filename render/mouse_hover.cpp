// Moves without a button (the application's mouseover and mouseout
// handlers in manipulate mode, the tool's status text in the others), the
// double click, the context click and the pointer leaving the figure.
#include "render/mouse_hover.h"

#include <cstring>

#include "kernel/base/kernel_status.h"
#include "kernel/builtin_context.h"
#include "kernel/figure_recompute.h"
#include "kernel/instances.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "records/subplot_zoom.h"
#include "render/hit_test.h"
#include "render/layout_editing.h"
#include "render/mouse_entry.h"
#include "render/mouse_tools.h"
#include "render/subplot_selection.h"

namespace {

// Output ids whose storing changes nothing drawn: _xdata to _idleamount.
constexpr int32_t FirstQuietOutput = SpecialXdata;
constexpr int32_t LastQuietOutput = 43;

void showStatusText(KernelContext* k, int32_t instance, const char* text) {
  if (k->statusText == nullptr) return;
  k->statusText(k, instance, text, int32_t(std::strlen(text)), k->statusTextData);
}

// The status text of a view or select tool; null where none is shown.
const char* toolStatusText(SubplotRecord* s, int32_t tool, bool shift, bool corner) {
  switch (tool) {
    case MouseToolZoom:
      if ((s->scaleFlags & ScaleUnit) != 0 || !prepareSubplotZoomLimits(s, !shift)) return nullptr;
      return "Zoom (hold down the Shift key to zoom out)";
    case MouseToolZoomX:
      if ((s->scaleFlags & (ScaleUnit | ScaleEqual)) != 0 || !canZoomSubplot(s, !shift))
        return nullptr;
      return "Zoom along x axis (hold down the Shift key to zoom out)";
    case MouseToolDrag:
      return "Drag (hold down the Shift key to drag along x axis)";
    case MouseToolSelect:
      return corner ? "Resize" : "Select (hold down the Shift key for multiple selection)";
    case MouseToolOrbit:
      return "Orbit around target";
    case MouseToolPanTilt:
      return "Pan and tilt camera";
    case MouseToolRoll:
      return "Roll camera around view axis";
    case MouseToolDollyLateral:
      return "Make camera dolly laterally";
    case MouseToolDollyForward:
      return shift ? "Make camera dolly forward (fixed target)" : "Make camera dolly forward";
    default:
      return nullptr;
  }
}

// Outside manipulate mode: the status text of the tool under the pointer;
// in free layout a selected subplot's corner handle may lie outside every
// plot.
int hoverTool(KernelContext* k, int32_t instance, int32_t i, double x, double y, bool shift) {
  InstanceRecord* r = findInstanceRecord(k, instance);
  int32_t cornerSubplot = -1, corner = 0;
  bool onCorner = k->mouseMode == MouseModeSelect && r->freeLayout &&
                  findCornerHandle(r, x, y, &cornerSubplot, &corner);
  if (i < 0 && onCorner)
    i = cornerSubplot;
  else if (i < 0 || r->subplots[i].drawHandler < 0)
    return 0;
  SubplotRecord* s = &r->subplots[i];
  const char* text = toolStatusText(s, getMouseTool(k, shift, s), shift, onCorner);
  if (text != nullptr) showStatusText(k, instance, text);
  return 0;
}

// Manipulate mode over subplot i, which shows a plot.
int hoverManipulate(KernelHandle* h, int32_t instance, int32_t i, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  InstanceRecord* r = findInstanceRecord(k, instance);
  r->messageShown = 0;
  k->grabbedSubplot = i;
  bool redrawDue = false;
  int st = 0;
  if (r->mouseOverSubplot >= 0 && r->mouseOverSubplot != i) {
    st = sendMouseOut(h, instance, false, &redrawDue);
    if (st != 0) return st;
    k = h->kernel;
  }
  hitTestMouse(k, instance, i, x, y, shift, false, &k->event);
  FigureHandlers found;
  resolveSubplotMouseHandlers(k, instance, i, k->event.id, false, &found);
  const SubplotRecord* s = &findInstanceRecord(k, instance)->subplots[i];
  if (k->event.validBits & EventLegendGrabbed) {
    k->manipulationCursor = 1;
  } else if (!hasMouseHandler(s, ItemKindMouseOver)) {
    k->manipulationCursor = 0;
  } else {
    k->manipulationCursor = found.manipulation;
    st = runMouseHandler(h, instance, i, ItemKindMouseOver);
    k = h->kernel;
    // A handler that called cancel has done its work: no redraw for it.
    bool cancelled =
        st == KernelStatusCancelled || (k->builtinCall.flags & BuiltinCallCancelRequested) != 0;
    if (st == KernelStatusCancelled) st = 0;
    if (st == 0) {
      findInstanceRecord(k, instance)->mouseOverSubplot = i;
      if (!cancelled && handlerStoresVariables(k, instance, i, ItemKindMouseOver))
        return redrawAsStatus(h, instance);
    }
  }
  if (redrawDue) {
    // The mouseout changed what is drawn; a handler failure stays the answer.
    int redrawn = redrawInstance(h, instance);
    if (st == 0) st = redrawn;
    k = h->kernel;
  }
  r = findInstanceRecord(k, instance);
  if (st == 0) r->mouseOverSubplot = i;
  if (!r->messageShown) showStatusText(k, instance, "");
  return redrawDue && st == 0 ? KernelStatusRedraw : st;
}

}  // namespace

bool handlerStoresVariables(KernelContext* k, int32_t instance, int32_t subplot, int32_t kind) {
  int32_t header = 0;
  if (findInstanceHeaderItem(k, instance, &header) != 0) return false;
  int32_t position =
      findInstanceRecord(k, instance)->subplots[subplot].mouseHandlers[kind - ItemKindMouseDown];
  if (position < 0) return false;
  int32_t* record = getItemStore(k) + header + position;
  for (int32_t o = 0; o < handlerOutputCount(record); o++) {
    int32_t id = handlerOutputIds(record)[o];
    if (id < FirstQuietOutput || id > LastQuietOutput) return true;
  }
  return false;
}

int redrawAsStatus(KernelHandle* h, int32_t instance) {
  int st = redrawInstance(h, instance);
  return st == 0 ? KernelStatusRedraw : st;
}

int handleMouseOver(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  if (!passMouseThrottle(k)) return KernelStatusTooSoon;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  if (r->editSubplot >= 0) return 0;
  k->grabbedSubplot = -1;
  int32_t i = findSubplotAtPoint(r, x, y, false);
  if (k->mouseMode != MouseModeManipulate) return hoverTool(k, instance, i, x, y, shift);
  if (i < 0 || r->subplots[i].drawHandler < 0) return sendMouseOut(h, instance, true, nullptr);
  return hoverManipulate(h, instance, i, x, y, shift);
}

int handleMouseDoubleClick(KernelHandle* h, int32_t instance, double x, double y, bool shift) {
  KernelContext* k = h->kernel;
  if (k->mouseMode != MouseModeManipulate) return 0;
  InstanceRecord* r = findInstanceRecord(k, instance);
  if (r == nullptr) return KernelErrorNoInstance;
  k->grabbedSubplot = -1;
  k->cornerCode = 0;
  int32_t i = findSubplotAtPoint(r, x, y, false);
  if (i < 0 || !hasMouseHandler(&r->subplots[i], ItemKindMouseDoubleClick)) return 0;
  if (r->selection == 0)
    k->dragSelectionMask = 0;
  else
    setSubplotSelection(k, instance, 0, true);
  hitTestMouse(k, instance, i, x, y, shift, false, &k->event);
  int st = runMouseHandler(h, instance, i, ItemKindMouseDoubleClick);
  // A cancelled handler changed nothing to show.
  if (st != 0) return st == KernelStatusCancelled ? 0 : st;
  st = redrawAsStatus(h, instance);
  runWatchHandlers(h, instance);
  return st;
}

int handleContextClick(KernelHandle* h, int32_t instance, double x, double y) {
  // The press selects the subplot under the pointer, as in select mode;
  // the mode comes back whatever the press answered.
  int32_t mode = h->kernel->mouseMode;
  h->kernel->mouseMode = MouseModeSelect;
  int st = handleMouseDown(h, instance, x, y, false);
  if (st == 0) st = handleMouseUp(h, instance, false);
  h->kernel->mouseMode = mode;
  return st;
}
