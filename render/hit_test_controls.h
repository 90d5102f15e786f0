// Hit tests of the controls of a subplot's stack, shared by hitTestSubplot
// (press mode: the control starts its edit) and the element drag (drag
// mode: the value under the pointer). Geometry comes from the control's
// display record, where the renderer wrote it.
#pragma once

#include <cstdint>

#include "kernel/event_record.h"
#include "records/subplot_record.h"

// Where a hit on a control goes: the control's id and index, whether it is
// the press that starts an edit (else a drag of one under way), and the
// event record that receives the values.
struct ControlHit {
  int32_t id;
  int32_t index;
  bool press;
  EventRecord* event;
};

// A slider as its display record lays it out: along [alongStart, alongEnd]
// and across [crossStart, crossEnd] (ends included, either order), its
// count thumbs' values and its range.
struct SliderGeometry {
  double alongStart, alongEnd, crossStart, crossEnd;
  const double* values;
  int32_t count;
  double minimum, maximum;
  bool logarithmic;
};
// From a slider record's payload: minimum, maximum, label column, along
// start and end, cross start and end, value count m, m values.
inline SliderGeometry sliderFromPayload(const double* p, int32_t m, bool logarithmic) {
  return {p[3], p[4], p[5], p[6], p + 8, m, p[0], p[1], logarithmic};
}

// Press: the nearest thumb gives ix and x0, x the value there (the value
// under the pointer for a logarithmic slider), bits 0x3803; false when the
// pointer is off the slider or it has no value. Drag: x1 = the value under
// the pointer within [minimum, maximum], bit 0x4. A slider without range
// (maximum = minimum, or a logarithmic one with an end not above 0) reads
// its minimum everywhere.
bool hitTestSlider(double along, double cross, const SliderGeometry& slider, const ControlHit& hit);

// Column boundary k of a row from left to right with count columns: even
// columns (at least 80 pixels) or the tab stops.
double buttonBoundary(double left, double right, int32_t count, const double* stops,
                      int32_t stopCount, int32_t k);
// The column under x (0 holds the row's label), -1 for none.
int32_t buttonIndexAt(double left, double right, int32_t count, const double* stops,
                      int32_t stopCount, double x);

// The cells of a control row across the subplot: its left and right edges,
// the count of cells and the tab stops that place them.
struct CellColumns {
  double left, right;
  int32_t count;
  const double* stops;
  int32_t stopCount;
};

// A row of buttons spanning [rowTop, rowBottom] in y; style 'b' push
// buttons, 'c' check boxes, 'r' radio buttons; value is the row's current
// value. Press: 0x1803 with the new value in x (radio, check box) or 0x3800
// with the button in ix and x (push button); false off the buttons. Drag:
// x1 (radio, check box) or the push button's state x and bit 0x2000.
bool hitTestButtonRow(double x, double y, const CellColumns& columns, double rowTop,
                      double rowBottom, char style, int32_t value, const ControlHit& hit);

// A pop-up menu's closed box: [left, right) and [top, bottom]; its current
// item from 0 and its item count.
struct PopupBox {
  double left, right, top, bottom;
  int32_t currentItem;
  int32_t itemCount;
};
// Press: 0x803, x the column, x0 the current item. Drag: x1 the item of the
// open list under the pointer (from 1), bit 0x4. The open list lies over
// the control with the current item on it.
bool hitTestPopupMenu(double x, double y, const CellColumns& columns, const PopupBox& box,
                      const ControlHit& hit, const SubplotRecord* subplot);

// A number field's box: right edge included, bottom edge not.
bool isInsideTextField(double x, double y, double left, double right, double top, double bottom);
