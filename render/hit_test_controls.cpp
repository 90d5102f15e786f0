/*
 * Tests the pointer against sliders, button rows, pop-up menus and text fields, using only the
 * geometry passed in. The first three have two modes: a press must land on the control and stores
 * its id and starting values in the event record, while a drag also accepts a pointer that has
 * left the control. A button drag reads back the ix or x0 of its press, so it needs the same event
 * record.
 */
#include "render/hit_test_controls.h"

#include <algorithm>
#include <cmath>

#include "render/control_stack.h"
#include "render/event_record_ops.h"

namespace {

bool within(double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// The mapping of a slider between its track and its values; `flat` when it
// has no range (then every value sits at the start and reads the minimum).
struct SliderScale {
  double start, end, minimum, maximum;
  bool logarithmic, flat;
};

SliderScale sliderScale(double start, double end, double minimum, double maximum,
                        bool logarithmic) {
  // Guards the divisions and logarithms below: equal ends would divide by 0, and a logarithmic
  // scale needs both ends above 0.
  bool flat = !(maximum != minimum) || (logarithmic && !(minimum > 0 && maximum > 0));
  return {start, end, minimum, maximum, logarithmic, flat};
}

double thumbPosition(const SliderScale& s, double v) {
  if (s.flat) return s.start;
  double t = s.logarithmic ? std::log(v / s.minimum) / std::log(s.maximum / s.minimum)
                           : (v - s.minimum) / (s.maximum - s.minimum);
  return s.start + (s.end - s.start) * t;
}

// The inverse of thumbPosition, not limited to the range. On a logarithmic slider from 1 to 100
// the middle of the track gives 1 * exp(ln 100 * 0.5) = 10.
double valueAt(const SliderScale& s, double along) {
  if (s.flat) return s.minimum;
  // A track of no length puts the pointer at its start.
  double t = s.end != s.start ? (along - s.start) / (s.end - s.start) : 0;
  if (s.logarithmic) return s.minimum * std::exp(std::log(s.maximum / s.minimum) * t);
  return s.minimum + (s.maximum - s.minimum) * t;
}

double limitToRange(double v, double a, double b) {
  double lo = std::min(a, b), hi = std::max(a, b);
  return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

bool hitTestSlider(double along, double cross, const SliderGeometry& g, const ControlHit& hit) {
  const double minimum = g.minimum, maximum = g.maximum;
  const double* values = g.values;
  EventRecord* e = hit.event;
  SliderScale s = sliderScale(g.alongStart, g.alongEnd, minimum, maximum, g.logarithmic);
  if (!hit.press) {
    double v = valueAt(s, along);
    // NaN is caught here because limitToRange lets it through: both its comparisons fail.
    e->x1 = s.flat || std::isnan(v) ? minimum : limitToRange(v, minimum, maximum);
    e->validBits |= EventHasX1;
    return true;
  }
  if (g.count < 1 || !within(cross, g.crossStart, g.crossEnd) ||
      !within(along, g.alongStart, g.alongEnd))
    return false;
  double nearest = 1e30;
  int32_t thumb = -1;
  for (int32_t i = 0; i < g.count; i++) {
    double d = std::fabs(thumbPosition(s, values[i]) - along);
    // Strict, so the first of two equally near thumbs wins and a NaN distance never does; if all
    // are NaN, thumb stays -1.
    if (d < nearest) {
      nearest = d;
      thumb = i;
    }
  }
  if (thumb < 0) return false;
  e->ix = thumb + 1;
  e->x0 = values[thumb];
  // Pressing beside a linear slider's thumb reports the thumb's own value unchanged; a logarithmic
  // slider takes the value under the pointer at once.
  e->x = g.logarithmic ? valueAt(s, along) : s.flat ? minimum : values[thumb];
  e->validBits = EventHasX | EventHasX0 | EventHasId | EventHasNb | EventHasIx;
  e->id = hit.id;
  e->nb = hit.index;
  return true;
}

double buttonBoundary(double left, double right, int32_t count, const double* stops,
                      int32_t stopCount, int32_t k) {
  // The drawing places its columns the same way: the cell that reacts is
  // the cell that is drawn.
  return getTabColumnPosition(left, right, count, stops, stopCount, k);
}

// Returns the first column whose right boundary lies beyond x. With boundaries at 100, 200 and
// 300, x = 150 gives 1 and x = 300 gives -1.
int32_t buttonIndexAt(double left, double right, int32_t count, const double* stops,
                      int32_t stopCount, double x) {
  if (!(x >= left)) return -1;
  // No row shows more cells than this; a broken count cannot make the search
  // run for ever.
  constexpr int32_t MostCells = 65536;
  for (int32_t i = 0; i < count && i < MostCells; i++)
    if (buttonBoundary(left, right, count, stops, stopCount, i + 1) > x) return i;
  return -1;
}

bool hitTestButtonRow(double x, double y, const CellColumns& c, double rowTop, double rowBottom,
                      char style, int32_t value, const ControlHit& hit) {
  EventRecord* e = hit.event;
  // Column 0 is the label, so the label gives -1 and a miss -2; both fail k >= 0.
  int32_t k = buttonIndexAt(c.left, c.right, c.count, c.stops, c.stopCount, x) - 1;
  bool over = within(y, rowTop, rowBottom) && k >= 0 && k < c.count;
  int32_t chosen = value;
  // A radio button's value is its number from 1; a check box flips bit k, so value 5 with k = 1
  // becomes 7. The shift is unsigned to keep bit 31 well defined.
  if (over) chosen = style == 'r' ? k + 1 : k < 32 ? int32_t(uint32_t(value) ^ (1u << k)) : value;
  if (!hit.press) {
    if (style == 'b') {
      bool onPressed = over && k + 1 == e->ix;
      e->x = onPressed ? e->ix : 0;
      if (onPressed)
        e->validBits |= EventHasIx;
      else
        e->validBits &= ~uint32_t(EventHasIx);
    } else {
      // Off the cells, x1 falls back to x0, the value the press stored.
      e->x1 = over ? chosen : e->x0;
      e->validBits |= EventHasX1;
    }
    return over;
  }
  if (!over) return false;
  e->validBits = EventHasId | EventHasNb;
  e->id = hit.id;
  e->nb = hit.index;
  if (style == 'b') {
    e->ix = k + 1;
    e->x = e->ix;
    e->validBits |= EventHasIx;
  } else {
    e->x = chosen;
    e->x0 = value;
    e->validBits |= EventHasX | EventHasX0;
  }
  return true;
}

bool hitTestPopupMenu(double x, double y, const CellColumns& c, const PopupBox& box,
                      const ControlHit& hit, const SubplotRecord* s) {
  EventRecord* e = hit.event;
  const double top = box.top, bottom = box.bottom;
  const int32_t currentItem = box.currentItem;
  if (!hit.press) {
    double h = bottom - top, start, d;
    if (s->plotTop >= s->plotBottom) {
      start = bottom + h * currentItem;
      d = start - y;
    } else {
      // Places the list so that the current item covers the closed box. A box from 100 to 120 with
      // current item 2 gives start 60; y = 110 lies 50 further, and floor(50 / 20) + 1 = 3, the
      // same item counted from 1.
      start = top - h * currentItem;
      d = y - start;
    }
    double item = std::floor(d / h) + 1;
    if (item > box.itemCount) item = box.itemCount;
    // Comes after the upper limit so that an empty list also gives 1; the negated test catches the
    // NaN of 0 / 0 when the box has no height.
    if (!(item >= 1)) item = 1;
    e->x1 = item;
    e->validBits |= EventHasX1;
    return true;
  }
  int32_t k = buttonIndexAt(c.left, c.right, c.count, c.stops, c.stopCount, x) - 1;
  if (!(k >= 0 && k < c.count) && x >= box.left && x < box.right) k = 0;
  if (!(k >= 0 && k < c.count) || !(top <= y && y <= bottom)) return false;
  e->validBits = EventHasX | EventHasX0 | EventHasId;
  e->x = k + 1;
  e->x0 = currentItem + 1;
  e->id = hit.id;
  return true;
}

// Unlike within, the ends must come in order: with left above right, or top not below bottom in
// value, nothing is inside.
bool isInsideTextField(double x, double y, double left, double right, double top, double bottom) {
  return left <= x && x <= right && top <= y && y < bottom;
}
