/*
 * Finds what the pointer touches in one subplot by walking the records of its display-list section
 * in order. hitTestSubplot turns the pointer into data coordinates, then hands each record to
 * hitRecord, which either changes a setting in Hit for the records after it (alternate scale, tab
 * stops, vertical controls) or tests an element. Controls without geometry are laid out first;
 * plot items go to hitTestPlotItem and compete through the same HitScan. A grabbed legend or a
 * failed layout ends the walk early.
 */
#include "render/hit_test.h"

#include "engine/core/value_stack.h"
#include "kernel/instances.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"
#include "render/event_record_ops.h"
#include "render/hit_test_scan.h"
#include "render/legend.h"

namespace {

// Ends a record's rule: go on, the scan is over with a hit, or it failed.
enum class Step { Next, Done, Failed };

// State of one walk. Both view and scan hold the scratch area, scan as a copy, so the two must be
// brought back in step after a layout.
struct Hit {
  KernelContext* kernel;
  int32_t instance, subplotIndex;
  SubplotRecord* subplot;
  bool press;
  const DrawingInterface* interface;
  void* context;
  SectionView view{};
  int32_t marker = -1;
  int32_t tabsAt = -1;  // position of the last tab record, -1 none
  bool vertical = false;
  HitScan scan{};
};

int32_t cellInt(double v) { return truncateToInt32(v); }

const double* tabStops(const Hit& h, int32_t* count) {
  return readTabStops(h.view, h.tabsAt, count);
}

// Equal cells a and b mean that the control has no extent yet: a text field with left = right = 0
// is laid out here, one from 10 to 90 is not. Callers read r.p only after this call, since the
// layout works on the record. False makes the whole scan fail.
bool laidOut(Hit& h, SectionRecord* r, int32_t a, int32_t b) {
  if (r->p[a] != r->p[b]) return true;
  bool done =
      layOutControl(h.kernel, h.instance, h.marker, h.interface, h.context, &h.view, r, a, b);
  // Plot items later in the walk write their pixels through scan, so it must follow the view's
  // scratch area.
  h.scan.scratch = h.view.scratch;
  h.scan.scratchCells = h.view.scratchCells;
  // The layout walks the section's scale records too.
  selectAlternateScale(h.subplot, h.scan.alternateScale != 0);
  return done;
}

void controlCandidate(Hit& h) {
  // Nothing after a control replaces it but another control.
  h.scan.best = 0;
  // With this class a point item or bar needs a distance below best, and none is below 0; line and
  // area items are refused by the class itself.
  h.scan.candidateClass = HitClassPoint;
}

void setActiveControl(Hit& h, int32_t id, int32_t index) {
  h.subplot->activeControlId = id;
  h.subplot->activeControlIndex = index;
}

// Payload: minimum, maximum, label column, along start and end, cross start
// and end, value count m, m values.
Step hitSlider(Hit& h, SectionRecord& r) {
  if (r.length < 8) return Step::Next;
  int32_t m = cellInt(r.p[7]);
  // Summed in 64 bits so that a huge m cannot wrap past the check; m = 2 needs cells 0 to 9.
  if (m < 0 || int64_t(8) + m > r.length) return Step::Next;
  // Either way the pair compared is the slider's x span: the cross cells when it is vertical, the
  // along cells when it is not.
  if (!(h.vertical ? laidOut(h, &r, 5, 6) : laidOut(h, &r, 3, 4))) return Step::Failed;
  const double* p = r.p;
  double along = h.vertical ? h.scan.y : h.scan.x, cross = h.vertical ? h.scan.x : h.scan.y;
  int32_t id = cellInt(r.id);
  if (!hitTestSlider(along, cross, sliderFromPayload(p, m, r.kind == DisplayItemKindSliderL),
                     {id, r.index, true, h.scan.event}))
    return Step::Next;
  if (h.press) {
    setActiveControl(h, id, r.index);
    h.subplot->activeControlValues[0] = p[0];
    h.subplot->activeControlValues[1] = p[1];
  }
  controlCandidate(h);
  return Step::Next;
}

// Payload: value, column count, row's y span, ...
Step hitButtons(Hit& h, SectionRecord& r) {
  if (h.vertical || r.length < 4) return Step::Next;
  if (!laidOut(h, &r, 2, 3)) return Step::Failed;
  char style = r.kind == DisplayItemKindButton        ? 'b'
               : r.kind == DisplayItemKindCheckButton ? 'c'
                                                      : 'r';
  int32_t stopCount;
  const double* stops = tabStops(h, &stopCount);
  const SubplotRecord* s = h.subplot;
  int32_t id = cellInt(r.id);
  const CellColumns columns{s->plotLeft, s->plotRight, cellInt(r.p[1]), stops, stopCount};
  if (!hitTestButtonRow(h.scan.x, h.scan.y, columns, r.p[2], r.p[3], style, cellInt(r.p[0]),
                        {id, r.index, true, h.scan.event}))
    return Step::Next;
  if (h.press) setActiveControl(h, id, r.index);
  controlCandidate(h);
  return Step::Next;
}

// Payload: current item (from 1), open item, item count, label and items
// byte counts, left, right, top, bottom, ...
Step hitPopup(Hit& h, SectionRecord& r) {
  if (h.vertical || r.length < 9) return Step::Next;
  if (!laidOut(h, &r, 5, 6)) return Step::Failed;
  int32_t stopCount;
  const double* stops = tabStops(h, &stopCount);
  const SubplotRecord* s = h.subplot;
  double* p = r.p;
  int32_t id = cellInt(r.id), items = cellInt(p[2]);
  const CellColumns columns{s->plotLeft, s->plotRight, items, stops, stopCount};
  const PopupBox box{p[5], p[6], p[7], p[8], displayItemFromOne(p[0]), items};
  if (!hitTestPopupMenu(h.scan.x, h.scan.y, columns, box, {id, r.index, true, h.scan.event}, s))
    return Step::Next;
  if (h.press) {
    h.subplot->activeControlId = id;
    p[1] = p[0];  // opens the list on the current item
    InstanceRecord* instance = findInstanceRecord(h.kernel, h.instance);
    if (instance && instance->idleState == 2) {
      instance->idleState = 1;
      instance->idlePausedFlag = 1;
    }
  }
  controlCandidate(h);
  return Step::Next;
}

// Payload: left, right, top, bottom of the box, ... A field written
// afresh since the last paint (a commit's redraw inside the press that
// follows it) is laid out first, as the other controls are.
Step hitTextField(Hit& h, SectionRecord& r) {
  if (h.vertical || r.length < 4) return Step::Next;
  if (!laidOut(h, &r, 0, 1)) return Step::Failed;
  const double* p = r.p;
  if (!isInsideTextField(h.scan.x, h.scan.y, p[0], p[1], p[2], p[3])) return Step::Next;
  EventRecord* e = h.scan.event;
  setTouchedRecord(e, cellInt(r.id), r.index, h.scan.alternateScale);
  e->validBits |= EventHasId | EventHasNb;
  controlCandidate(h);
  // A pressed field is noted on the instance, by subplot index and record position; the subplot's
  // active control stays as it was.
  if (h.press) {
    InstanceRecord* instance = findInstanceRecord(h.kernel, h.instance);
    if (instance) {
      instance->editSubplot = h.subplotIndex;
      instance->editRecordOffset = r.at;
      instance->editSelStart = 0;
      instance->editSelEnd = 32000;
      instance->editMarks = 0;
    }
  }
  return Step::Next;
}

// Payload: entry count, text length, the entries' style blocks, the text.
bool inMovableLegend(Hit& h, const SectionRecord& r) {
  const SubplotRecord* s = h.subplot;
  if (!(s->optionFlags & OptionLegend) || r.length < 2) return false;
  int32_t n = cellInt(r.p[0]), t = cellInt(r.p[1]);
  // The text pointer is formed from n and the text has length t, so both are checked against the
  // payload first.
  if (n < 0 || t < 0 || 2 + int64_t(DisplayStyleFullCells) * n + textCells(t) > r.length)
    return false;
  const char* text = reinterpret_cast<const char*>(r.p + 2 + DisplayStyleFullCells * n);
  bool spaced = s->optionFlags & OptionFrame;
  LegendLayout box;
  if (!isPointInLegend(s, n, t, text, h.scan.x, h.scan.y, spaced, h.interface, h.context) ||
      !layoutLegend(s, n, t, text, spaced, h.interface, h.context, &box))
    return false;
  EventRecord* e = h.scan.event;
  // Assigned, not added: grabbing the legend drops the bits of any element met earlier, and the
  // pointer bits too.
  e->validBits = EventLegendGrabbed;
  // The offset from pointer to box centre: a centre at 300 and a pointer at 290 give 10.
  e->directDx = box.centreX - h.scan.x;
  e->directDy = box.centreY - h.scan.y;
  return true;
}

// Section-wide settings act whatever the record's id; elements only with an
// id of 0 or more.
Step hitRecord(Hit& h, SectionRecord& r) {
  switch (r.kind) {
    case DisplayItemKindLegend:
      return inMovableLegend(h, r) ? Step::Done : Step::Next;
    case DisplayItemKindAltScale:
      if (r.length >= 1) {
        h.scan.alternateScale = uint8_t(cellInt(r.p[0]) & 0xFF);
        // Holds for the records that follow, until the next record of this kind or the end of the
        // walk.
        selectAlternateScale(h.subplot, h.scan.alternateScale != 0);
      }
      return Step::Next;
    case DisplayItemKindTabs:
      h.tabsAt = r.at;
      return Step::Next;
    case DisplayItemKindVertControls:
      if (r.length >= 1) h.vertical = r.p[0] != 0;
      return Step::Next;
    default:
      break;
  }
  // Written as a negation so that a NaN id is refused as well.
  if (!(r.id >= 0)) return Step::Next;
  switch (r.kind) {
    case DisplayItemKindSlider:
    case DisplayItemKindSliderL:
      return hitSlider(h, r);
    case DisplayItemKindButton:
    case DisplayItemKindCheckButton:
    case DisplayItemKindRadioButton:
      return hitButtons(h, r);
    case DisplayItemKindPopupMenu:
      return hitPopup(h, r);
    case DisplayItemKindTextField:
      return hitTextField(h, r);
    default:
      hitTestPlotItem(&h.scan, r);
      return Step::Next;
  }
}

}  // namespace

// The order matters: the pointer's coordinates are read on the normal scales before the walk can
// switch to the alternate one. True means that the scan ran to its end, not that something was
// hit; the event's bits tell that.
bool hitTestSubplot(KernelContext* kernel, int32_t instance, int32_t subplotIndex,
                    SubplotRecord* subplot, const PointerHit& pointer, EventRecord* e,
                    const DrawingInterface* interface, void* context) {
  const double x = pointer.x, y = pointer.y, hitDistance = pointer.hitDistance;
  const bool modifier = pointer.modifier, press = pointer.press;
  startEventHit(e, subplotIndex, x, y);
  Hit h{kernel, instance, subplotIndex, subplot, press, interface, context};
  if (!findSectionView(kernel, instance, &h.view)) return false;
  selectAlternateScale(subplot, false);
  if (subplot->used) {
    pixelToData(subplot, x, y, &e->x, &e->y);
    e->x1 = e->x;
    e->y1 = e->y;
    e->validBits = EventPointerBits;
  }
  int32_t position;
  if (!findSubplotSection(kernel, instance, subplotIndex, &position) ||
      !findSectionView(kernel, instance, &h.view))
    return false;
  // The best distance starts far above what an item can win with: for a hit distance of 5 it is
  // 5000, while a candidate must also be nearer than 5. HitClassArea leaves points, lines and
  // areas all able to win.
  h.scan = HitScan{subplot,
                   x,
                   y,
                   hitDistance,
                   1000 * hitDistance,
                   HitClassArea,
                   0,
                   h.view.scratch,
                   h.view.scratchCells,
                   e};
  SectionWalk walk = startSectionWalk(h.view, position);
  h.marker = walk.marker;
  SectionRecord r;
  Step step = Step::Next;
  while (step == Step::Next && nextSectionRecord(h.view, &walk, &r)) step = hitRecord(h, r);
  // A scale record may have left the alternate scale selected. Success and failure both pass here,
  // so the subplot ends on its normal scales.
  selectAlternateScale(subplot, false);
  if (step == Step::Failed) return false;
  // A grabbed legend ends the walk as Done with its own bits, so it gets no modifier.
  if (step == Step::Next) setEventModifier(e, modifier);
  return true;
}
