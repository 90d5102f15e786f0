/*
 * Lays out and draws the controls of a section, one display-list record at a time.
 * drawControlStackRecord picks a handler by kind; the handler checks the payload length, places
 * the cursor if this is the first row, draws at the cursor and moves it on. Tab stops set by one
 * record stay in the stack for the rows after it. An open pop-up menu is only remembered, so
 * drawOpenPopupMenu must follow the last record. The stack keeps pointers into the list, which
 * must stay in place until then.
 */
#include "render/control_stack.h"

#include <cmath>
#include <cstring>

#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/plot_style.h"
#include "render/figure_controls.h"

namespace {

int32_t cellInt(double v) { return truncateToInt32(v); }

// The bytes of a text stored from `cells`.
const char* textAt(const double* cells) { return reinterpret_cast<const char*>(cells); }

// A byte count at payload[countCell] followed by its bytes inside the
// payload; false when they overrun it.
bool countedText(const double* payload, int32_t length, int32_t countCell, int32_t* bytes) {
  // length counts cells, not bytes. The sum is made in 64 bits so that a huge count cannot wrap
  // past the test, and bytes is written only on success.
  if (countCell >= length) return false;
  int32_t n = cellInt(payload[countCell]);
  if (n < 0 || int64_t(countCell) + 1 + textCells(n) > length) return false;
  *bytes = n;
  return true;
}

// The distance from one row to the next: rows always run from the plot's top
// edge toward its bottom edge.
double rowStep(const ControlStack* k) {
  // The sign follows the direction of the pixel axis: a line height of 20 gives 20 when plotTop is
  // 0 and plotBottom 200, and -20 when they are swapped. A vertical stack moves its cursor along x
  // and always adds.
  if (k->vertical || k->subplot->plotTop <= k->subplot->plotBottom) return k->lineHeight;
  return -k->lineHeight;
}

// Runs once, at the first record that passes its checks; handlers must call it before they read or
// move the cursor.
void placeStack(ControlStack* k) {
  if (k->started) return;
  placeControlStack(k->vertical, k->subplot, k->lineHeight, k->rows, &k->cursor);
  k->started = true;
}

ControlCanvas canvasOf(const ControlStack* k) {
  return {k->subplot, k->interface, k->context, k->layoutOnly};
}

// In a vertical stack the row runs from the plot's bottom to its top and the cursor is an x. The
// current tab stops are taken along, so a later tabs record does not change this row.
ControlRow rowAtCursor(const ControlStack* k) {
  const SubplotRecord* s = k->subplot;
  if (k->vertical)
    return {s->plotBottom, s->plotTop, k->cursor, k->columns, k->stops, k->stopCount};
  return {s->plotLeft, s->plotRight, k->cursor, k->columns, k->stops, k->stopCount};
}

PlotStyle controlStyle(const double* colourCell) {
  PlotStyle style;
  initPlotStyle(&style);
  style.lineColor = uint32_t(readDisplayCellInt32(colourCell));
  return style;
}

void textLine(ControlStack* k, const double* p, int32_t length) {
  int32_t bytes;
  if (k->vertical || !countedText(p, length, 0, &bytes)) return;
  placeStack(k);
  const char* text = textAt(p + 1);
  double step = rowStep(k);
  if (!k->layoutOnly) drawTabbedText(rowAtCursor(k), step, text, bytes, k->interface, k->context);
  k->cursor += step;
  // One more row for each line break except a final one: "a\nb" takes two rows, "a\n" and an empty
  // text take one.
  for (int32_t i = 0; i + 1 < bytes; i++)
    if (text[i] == '\n') k->cursor += step;
}

// Payload: minimum, maximum, label column, 4 out values, value count m, m
// values, m colours, label count, label.
void slider(ControlStack* k, const double* head, double* p, int32_t length, bool logarithmic) {
  if (length < 8) return;
  int32_t m = cellInt(p[7]);
  int32_t labelBytes;
  // The 64-bit test comes first so that 8 + 2 * m cannot overflow in the second. With m = 2 the
  // values are in cells 8 and 9, the colours in 10 and 11, the label count in 12 and the label
  // from 13.
  if (m < 0 || int64_t(8) + 2 * int64_t(m) >= length ||
      !countedText(p, length, 8 + 2 * m, &labelBytes))
    return;
  placeStack(k);
  int32_t labelColumn = cellInt(p[2]);
  double step = rowStep(k);
  // A slider with a label column shares the row of the control before it: step back, draw, then
  // step forward again, so the cursor ends where it was.
  if (labelColumn >= 1) k->cursor -= step;
  const SubplotRecord* s = k->subplot;
  SliderValues values{p + 8, p + 8 + m, m, p[0], p[1], logarithmic};
  int32_t mode = s->axisModes[k->vertical ? AxisY : AxisX];
  // While this slider, matched by id and index, is the held control, its range comes from the
  // subplot instead of the record.
  if ((mode & SubplotAxisHold) && s->activeControlId == head[DisplayCellId] &&
      s->activeControlIndex == head[DisplayCellIndex]) {
    values.minimum = s->activeControlValues[0];
    values.maximum = s->activeControlValues[1];
  }
  PlotStyle style;
  initPlotStyle(&style);
  drawSlider(rowAtCursor(k), {k->vertical, labelColumn, k->gap, k->lineHeight}, values,
             {textAt(p + 9 + 2 * m), labelBytes}, &style, p + 3, canvasOf(k));
  k->cursor += step;
}

// Payload: selection, 3 out values, colour, text count, text.
void buttonGroup(ControlStack* k, double* p, int32_t length, char kind) {
  int32_t bytes;
  // The text count is in cell 5, so a payload that passes also holds the selection, the out values
  // and the colour.
  if (k->vertical || !countedText(p, length, 5, &bytes)) return;
  placeStack(k);
  PlotStyle style = controlStyle(p + 4);
  drawButtonGroup(rowAtCursor(k), k->gap, kind, cellInt(p[0]), {textAt(p + 6), bytes}, &style,
                  p + 1, canvasOf(k));
  k->cursor += rowStep(k);
}

// Payload: selected item, open item (from 1; negative when closed), item
// count, label count, items count, 4 out values, colour, label and items.
bool readPopup(double* p, int32_t length, PopupItems* menu) {
  if (length < 10) return false;
  int32_t labelBytes = cellInt(p[3]), itemBytes = cellInt(p[4]);
  // Both sizes are checked and summed in 64 bits before the 32-bit sum is used. The label and the
  // items are one run of text, the items starting right after labelBytes. The menu is filled only
  // on success and points into the payload.
  if (labelBytes < 0 || itemBytes < 0 || int64_t(labelBytes) + itemBytes > INT32_MAX ||
      10 + int64_t(textCells(labelBytes + itemBytes)) > length)
    return false;
  const char* text = textAt(p + 10);
  int32_t count = cellInt(p[2]);
  // Every item ends with its NUL: no more items than bytes.
  if (count < 0) count = 0;
  if (count > itemBytes) count = itemBytes;
  *menu = PopupItems{text,
                     labelBytes,
                     text + labelBytes,
                     itemBytes,
                     count,
                     displayItemFromOne(p[0]),
                     displayItemFromOne(p[1])};
  return true;
}

// The cursor is a parameter because a deferred menu is drawn at its own row after k->cursor has
// moved on.
void drawPopup(ControlStack* k, double* p, double cursor, const PopupItems& menu) {
  ControlRow row = rowAtCursor(k);
  row.y = cursor;
  double menuX = rowColumnX(row, 1);
  PlotStyle style = controlStyle(p + 9);
  drawPopupMenu(row, menuX, k->gap, menu, &style, p + 5, canvasOf(k));
}

void popupMenu(ControlStack* k, double* p, int32_t length) {
  PopupItems menu;
  if (k->vertical || !readPopup(p, length, &menu)) return;
  placeStack(k);
  // A closed menu is drawn now; an open one is kept for the end, the latest replacing any before
  // it. The cursor advances either way, so the rows below do not shift.
  if (menu.open < 0) {
    drawPopup(k, p, k->cursor, menu);
  } else {
    k->openPopup = p;
    k->openLength = length;
    k->openCursor = k->cursor;
  }
  k->cursor += rowStep(k);
}

// Payload: 4 out values, label column, value, colour, buffer size, buffer
// (label and value, NUL-terminated).
void textField(ControlStack* k, int32_t at, double* p, int32_t length) {
  if (k->vertical || length < 8) return;
  placeStack(k);
  int32_t labelColumn = cellInt(p[4]);
  double step = rowStep(k);
  if (labelColumn >= 1) k->cursor -= step;
  PlotStyle style = controlStyle(p + 6);
  // Bytes left after the 8 fixed cells. A size that is negative or larger than this falls back to
  // all of it: with length 12, room is 32 and a size of 40 becomes 32.
  int64_t room = int64_t(length - 8) * 8;
  int32_t size = cellInt(p[7]);
  int32_t bytes = size >= 0 && size <= room ? size : int32_t(room);
  // -1 means no selection. The edited field is recognised by the list position of its record
  // header.
  int32_t start = -1, end = -1;
  if (k->editing && k->editPosition == at) {
    start = k->editStart;
    end = k->editEnd;
  }
  double* out[4] = {p, p + 1, p + 2, p + 3};
  ControlRow row = rowAtCursor(k);
  drawTextField(row, labelColumn, k->lineHeight, {textAt(p + 8), bytes, start, end}, &style, out,
                canvasOf(k));
  k->cursor += step;
}

// Payload: stop count t, t stops, text count, text. The stops become the
// cumulative pixel widths of the text's tab-separated segments.
void tabStops(ControlStack* k, double* p, int32_t length) {
  if (length < 1) return;
  int32_t t = cellInt(p[0]);
  int32_t bytes;
  // The text count follows the t stops, in cell t + 1, and the text starts at t + 2.
  if (t < 0 || int64_t(t) + 1 >= length || !countedText(p, length, t + 1, &bytes)) return;
  const char* text = textAt(p + t + 2);
  const DrawingInterface* di = k->interface;
  double sum = 0;
  int32_t segment = 0, start = 0;
  // Runs to i == bytes so that the end of the text closes the last segment. Without measureText
  // each byte counts as 10 pixels: "ab\tcde" gives stops 20 and 50. The sums overwrite the stops
  // in the list; the text stays, so a second pass computes them again.
  for (int32_t i = 0; i <= bytes && segment < t; i++) {
    if (i < bytes && text[i] != '\t') continue;
    const char* s = text + start;
    int32_t n = i - start;
    double w = 10.0 * n;
    if (di->measureText) {
      // A leading byte 8 is not measured as text but adds three gaps to the width.
      bool wide = n > 0 && s[0] == 8;
      w = 0;
      di->measureText(s + wide, n - wide, &w, nullptr, nullptr, nullptr, k->context);
      if (wide) w += 3 * k->gap;
    }
    sum += w;
    p[1 + segment++] = sum;
    start = i + 1;
  }
  k->stops = p + 1;
  k->stopCount = t;
}

// Payload: size, style bits, colour, face name (NUL-terminated).
void selectFont(ControlStack* k, const double* p, int32_t length, bool end) {
  const DrawingInterface* di = k->interface;
  // Fonts are left alone in 3D sections, for the reset as well as the selection.
  if (k->is3d || !di->selectFont) return;
  if (end) {
    di->selectFont(nullptr, 0, 0, nullptr, k->context);
    return;
  }
  if (length < 3) return;
  char face[256];
  // The name ends at its NUL, at the end of the payload or after 255 bytes, whichever comes first,
  // so an unterminated name is still closed by face[n] = 0.
  int64_t room = int64_t(length - 3) * 8;
  int32_t n = 0;
  const char* name = textAt(p + 3);
  while (n < room && n < int32_t(sizeof face) - 1 && name[n]) n++;
  std::memcpy(face, name, size_t(n));
  face[n] = 0;
  uint32_t colour = uint32_t(readDisplayCellInt32(p + 2));
  di->selectFont(face, p[0], cellInt(p[1]), &colour, k->context);
}

}  // namespace

double getTabColumnPosition(double left, double right, int32_t columns, const double* stops,
                            int32_t count, int32_t column) {
  // Stops are distances from left; d turns them around for a row that runs from right to left.
  double d = right > left ? 1 : -1;
  if (!stops || count < 1) {
    // Columns are spread evenly over the row, also when they get less than
    // 80 pixels each: a row of tabbed fields in a narrow subplot stays whole.
    double step = columns > 0 && right != left ? (right - left) / columns : 80 * d;
    return left + column * step;
  }
  // Column 0 has no stop, and stops[column - 1] would read before the array.
  if (column == 0) return left;
  // A single stop has no earlier one to subtract, so its own width repeats: a stop of 60 puts
  // column 3 at 180.
  if (count == 1) return left + stops[0] * d * column;
  if (column <= count) return left + stops[column - 1] * d;
  // Past the stops the last width repeats: stops 50 and 120 put column 4 at 120 + 70 * 2 = 260.
  double last = stops[count - 1];
  return left + (last + (last - stops[count - 2]) * (column - count)) * d;
}

void drawControlStackRecord(ControlStack* k, double* list, int32_t at, int32_t kind,
                            int32_t length) {
  // The slider needs the header for its id and index; the others work from the payload, which is
  // writable because results and tab stops are stored in it.
  const double* head = list + at;
  double* p = list + at + DisplayHeaderCells;
  switch (kind) {
    case DisplayItemKindText:
      return textLine(k, p, length);
    case DisplayItemKindSlider:
    case DisplayItemKindSliderL:
      return slider(k, head, p, length, kind == DisplayItemKindSliderL);
    case DisplayItemKindButton:
      return buttonGroup(k, p, length, ButtonKindPush);
    case DisplayItemKindCheckButton:
      return buttonGroup(k, p, length, ButtonKindCheck);
    case DisplayItemKindRadioButton:
      return buttonGroup(k, p, length, ButtonKindRadio);
    case DisplayItemKindPopupMenu:
      return popupMenu(k, p, length);
    case DisplayItemKindTextField:
      return textField(k, at, p, length);
    case DisplayItemKindTabs:
      return tabStops(k, p, length);
    case DisplayItemKindFontSet:
    case DisplayItemKindFontReset:
      return selectFont(k, p, length, kind == DisplayItemKindFontReset);
    default:
      return;
  }
}

void drawOpenPopupMenu(ControlStack* k) {
  if (!k->openPopup) return;
  PopupItems menu;
  if (readPopup(k->openPopup, k->openLength, &menu))
    drawPopup(k, k->openPopup, k->openCursor, menu);
  // Cleared so that a second call draws nothing.
  k->openPopup = nullptr;
}
