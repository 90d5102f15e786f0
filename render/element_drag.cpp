/*
 * Applies one pointer move to the element a press has touched. updateDraggedElement first stores
 * the position in the event record, then walks the records of the subplot's section in order with
 * one Drag as shared state. Tab stop and direction records only change that state for the controls
 * behind them. A record with the touched id goes to the handler of its kind, which reads the
 * stored position and writes its result to the event, and for push buttons and popup menus also
 * into the display list.
 */
#include "render/element_drag.h"

#include <algorithm>
#include <cmath>

#include "engine/core/value_stack.h"
#include "numerics/analysis/frequency_response.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"
#include "render/event_record_ops.h"
#include "render/hit_test_controls.h"
#include "render/hit_test_sections.h"

namespace {

struct Drag {
  KernelContext* kernel;
  int32_t instance;
  SubplotRecord* subplot;
  double x, y;
  bool modifier;
  EventRecord* event;
  const DrawingInterface* interface;
  void* context;
  SectionView view{};
  int32_t marker = -1;
  // Position of the last tabs record passed, -1 before the first; it applies to controls that come
  // later in the section.
  int32_t tabsAt = -1;
  bool vertical = false;
};

int32_t cellInt(double v) { return truncateToInt32(v); }

// a and b are indices of payload cells. Record and view go in by pointer, so callers take payload
// pointers and tab stops after this call.
bool laidOut(Drag& g, SectionRecord* r, int32_t a, int32_t b) {
  return layOutControl(g.kernel, g.instance, g.marker, g.interface, g.context, &g.view, r, a, b);
}

// Payload: constraint letter, activation mask (1 without the modifier, 2
// with it), then the plane's two directions or the sphere's centre.
void dragSensor(Drag& g, const SectionRecord& r) {
  if (r.length < 2 || !(cellInt(r.p[1]) & (g.modifier ? 2 : 1))) return;
  if (r.p[0] == 'p' && r.length >= 8)
    dragPointOnPlane(g.subplot, g.x, g.y, r.p + 2, r.p + 5, g.event);
  else if (r.p[0] == 's' && r.length >= 5)
    dragPointOnSphere(g.subplot, g.x, g.y, r.p + 2, g.event);
}

// Payload: degrees d and e, the first polynomial's d + 1 coefficients, the
// second's e + 1. The gain factor compares R = second / first at the
// pointer and at the touched point.
void dragRootLocus(Drag& g, const SectionRecord& r) {
  if (r.length < 2) return;
  double d = r.p[0], e = r.p[1];
  // Written as a negated condition so that NaN degrees fail too. The sum is taken in double and
  // cannot overflow; degrees 1 and 2 need 2 + 2 + 3 = 7 cells.
  if (!(d >= 0 && e >= 0 && 2 + d + 1 + e + 1 <= r.length)) return;
  const double* first = r.p + 2;
  const double* second = first + int64_t(d) + 1;
  EventRecord* ev = g.event;
  double re1, im1, re0, im0;
  // x1, y1 must already hold this move's data position. Only the real parts are used: 3 at the
  // pointer and 1.5 at the touched point give q = 2.
  evaluateTransferFunctionAt(second, int(e), first, int(d), ev->x1, ev->y1, &re1, &im1);
  evaluateTransferFunctionAt(second, int(e), first, int(d), ev->x0, ev->y0, &re0, &im0);
  ev->q = re1 / re0;
  ev->validBits |= EventHasQ;
}

void dragSlider(Drag& g, SectionRecord& r) {
  if (r.length < 8) return;
  int32_t m = cellInt(r.p[7]);
  // The 64-bit sum keeps a huge m from wrapping past the length test. Sliders can share an id, so
  // the index must match as well.
  if (m < 0 || int64_t(8) + m > r.length || !laidOut(g, &r, 3, 4) || r.index != g.event->nb) return;
  const double* p = r.p;
  // The hit test works along the slider's own direction, so a vertical one swaps the coordinates.
  double along = g.vertical ? g.y : g.x, cross = g.vertical ? g.x : g.y;
  hitTestSlider(along, cross, sliderFromPayload(p, m, r.kind == DisplayItemKindSliderL),
                {cellInt(r.id), r.index, false, g.event});
}

// True when the scan ends (a push button took the move).
bool dragButtons(Drag& g, SectionRecord& r) {
  if (r.length < 4 || !laidOut(g, &r, 2, 3) || r.index != g.event->nb) return false;
  char style = r.kind == DisplayItemKindButton        ? 'b'
               : r.kind == DisplayItemKindCheckButton ? 'c'
                                                      : 'r';
  int32_t stopCount;
  const double* stops = readTabStops(g.view, g.tabsAt, &stopCount);
  const SubplotRecord* s = g.subplot;
  EventRecord* e = g.event;
  const CellColumns columns{s->plotLeft, s->plotRight, cellInt(r.p[1]), stops, stopCount};
  hitTestButtonRow(g.x, g.y, columns, r.p[2], r.p[3], style, cellInt(r.p[0]),
                   {cellInt(r.id), r.index, false, e});
  // Check and radio buttons leave here with p[0] untouched; only a push button that was hit is
  // rewritten and ends the walk.
  if (style != 'b' || !(e->validBits & EventHasId)) return false;
  r.p[0] = e->x;  // pressed while the pointer stays on the button
  e->validBits |= EventControlUpdated;
  return true;
}

void dragPopup(Drag& g, SectionRecord& r) {
  if (r.length < 9 || !laidOut(g, &r, 5, 6)) return;
  int32_t stopCount;
  const double* stops = readTabStops(g.view, g.tabsAt, &stopCount);
  const SubplotRecord* s = g.subplot;
  double* p = r.p;
  int32_t items = cellInt(p[2]);
  const CellColumns columns{s->plotLeft, s->plotRight, items, stops, stopCount};
  const PopupBox box{p[5], p[6], p[7], p[8], displayItemFromOne(p[0]), items};
  hitTestPopupMenu(g.x, g.y, columns, box, {cellInt(r.id), r.index, false, g.event}, s);
  p[1] = g.event->x1;  // the highlighted item
  g.event->validBits |= EventControlUpdated;
}

// True when the scan ends.
bool dragRecord(Drag& g, SectionRecord& r) {
  // State records come before the id test, which would otherwise drop them and leave later
  // controls with the wrong columns or direction.
  switch (r.kind) {
    case DisplayItemKindTabs:
      g.tabsAt = r.at;
      return false;
    case DisplayItemKindVertControls:
      if (r.length >= 1) g.vertical = r.p[0] != 0;
      return false;
    default:
      break;
  }
  // Tested before truncation: an id of -0.5 would become 0 and match element 0. NaN fails as well.
  if (!(r.id >= 0) || cellInt(r.id) != g.event->id) return false;
  switch (r.kind) {
    case DisplayItemKindSensor3:
      dragSensor(g, r);
      return false;
    case DisplayItemKindSystemLast:
      dragRootLocus(g, r);
      return false;
    case DisplayItemKindSlider:
    case DisplayItemKindSliderL:
      dragSlider(g, r);
      return false;
    case DisplayItemKindButton:
    case DisplayItemKindCheckButton:
    case DisplayItemKindRadioButton:
      return dragButtons(g, r);
    case DisplayItemKindPopupMenu:
      dragPopup(g, r);
      return false;
    default:
      return false;
  }
}

}  // namespace

bool clampToVisibleRect(const SubplotRecord* s, double* x, double* y) {
  // std::clamp needs its lower bound first, while the plot edges may come in either order.
  double cx =
      std::clamp(*x, std::min(s->plotLeft, s->plotRight), std::max(s->plotLeft, s->plotRight));
  double cy =
      std::clamp(*y, std::min(s->plotTop, s->plotBottom), std::max(s->plotTop, s->plotBottom));
  // Compared before the outputs are overwritten. With edges 10 and 110, x = 130 becomes 110 and
  // the result is true.
  bool moved = cx != *x || cy != *y;
  *x = cx;
  *y = cy;
  return moved;
}

void scaleByHalfExtent(const SubplotRecord* s, double* dx, double* dy) {
  // One divisor serves both axes, which keeps the direction of the displacement: in a 400 by 200
  // plot, (50, 50) becomes (0.25, 0.25).
  double half =
      std::max(std::fabs(s->plotRight - s->plotLeft), std::fabs(s->plotBottom - s->plotTop)) / 2;
  if (!(half > 0)) {
    *dx = *dy = 0;
    return;
  }
  *dx /= half;
  *dy /= half;
}

void updateDraggedElement(KernelContext* kernel, int32_t instance, int32_t subplotIndex,
                          SubplotRecord* subplot, double x, double y, bool modifier, EventRecord* e,
                          uint8_t* clamped, const DrawingInterface* interface, void* context) {
  setEventModifier(e, modifier);
  if (clamped) *clamped = 0;
  Drag g{kernel, instance, subplot, x, y, modifier, e, interface, context};
  if (!findSectionView(kernel, instance, &g.view)) return;
  if (subplot->used) {
    bool moved = clampToVisibleRect(subplot, &g.x, &g.y);
    if (clamped) *clamped = moved;
    e->pixelX = g.x;
    e->pixelY = g.y;
    // The data position is read on the y scale the touched element was drawn on; the main scale is
    // selected again at once, before the section walk uses the subplot.
    selectAlternateScale(subplot, e->alternateScale != 0);
    pixelToData(subplot, g.x, g.y, &e->x1, &e->y1);
    selectAlternateScale(subplot, false);
    e->validBits |= EventHasX1 | EventHasY1;
  }
  // Only a touched element (an id of 0 or more) is dragged.
  int32_t position;
  if (e->id < 0 || !findSubplotSection(kernel, instance, subplotIndex, &position) ||
      !findSectionView(kernel, instance, &g.view))
    return;
  SectionWalk walk = startSectionWalk(g.view, position);
  g.marker = walk.marker;
  SectionRecord r;
  // Handlers that return false let the walk go on, so several records with the touched id can each
  // react.
  while (nextSectionRecord(g.view, &walk, &r))
    if (dragRecord(g, r)) return;
}
