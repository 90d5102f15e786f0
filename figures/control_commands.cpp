// slider, button, pushbutton and popupmenu: one record per control, its
// label in host bytes.
#include "figures/control_commands.h"

#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/control_labels.h"
#include "records/display_list.h"

namespace {

// Slider cells after the header: minimum, maximum, tab position, four
// reserved cells, the value count.
constexpr int32_t SliderFixedCells = 8;
// Button cells: value, three reserved cells, colour.
constexpr int32_t ButtonFixedCells = 5;
// Pop-up menu cells: selection, open entry, entry count, label bytes, entry
// bytes, four reserved cells, colour.
constexpr int32_t PopupFixedCells = 10;

// The units are 16 bits wide but reached through a byte pointer, so they are copied out rather
// than read in place, which needs no alignment. The index is not checked here: callers test the
// length first.
uint16_t unitAt(const ControlStyles& text, int32_t i) {
  uint16_t u;
  std::memcpy(&u, text.units + 2 * i, 2);
  return u;
}

// Fills the cursor even when the conversion fails, so the status must be tested before the label
// is walked.
int getLabel(EngineContext* ctx, int position, bool tabs, LabelCursor* cursor) {
  uint8_t* bytes = nullptr;
  int count = 0;
  int st = getHostCharsetString(ctx, position, false, &bytes, &count);
  *cursor = LabelCursor{bytes, count, tabs};
  return st;
}

}  // namespace

// Positions count from the top of the stack, so the first argument is the deepest: label at n - 1,
// values at n - 2, range at n - 3, then the optional kinds at n - 4 and styles at n - 5. Row i of
// the values makes slider i, with one value and one colour per column.
int sliderWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = takeControlId(ctx, &n, 6, &id);
  if (st != 0) return st;
  if (n < 3) return ErrorTooFewArgin;
  // The label is the deepest argument: converting it may move those above.
  LabelCursor label;
  st = getLabel(ctx, n - 1, true, &label);
  if (st != 0) return st;
  ControlStyles kinds, styles;
  styles.base = target->currentStyle;
  if (n >= 4) st = getControlStyles(ctx, n - 4, &kinds);
  if (st == 0 && n >= 5) st = getControlStyles(ctx, n - 5, &styles);
  PlotMatrix values, range;
  // The matrices are fetched after the texts, so their data pointers are taken once the label
  // conversion has done its moving.
  if (st == 0) st = getPlotMatrix(ctx, n - 2, &values);
  if (st == 0) st = getPlotMatrix(ctx, n - 3, &range);
  if (st != 0) return st;
  // An empty range gives no sliders whatever the values are; the call then succeeds without
  // writing a record.
  int sliders = int64_t(range.rows) * range.columns == 0 ? 0 : values.rows;
  int s = values.columns;
  if (sliders > 0 && range.columns != 2) return ErrorBadSize;
  // A single range row is shared by the sliders, otherwise there must be one row for each of them.
  if (sliders > 0 && range.rows != 1 && range.rows != sliders) return ErrorIncompatibleSize;
  int64_t cells = 0;
  // Measuring walks a copy of the cursor, so that the writing loop below still starts at the first
  // piece. The sum must agree with the length computed there: fixed cells, s values, s colours,
  // one text count and the text.
  LabelCursor walk = label;
  for (int i = 0; i < sliders; i++)
    cells += DisplayHeaderCells + SliderFixedCells + 2 * int64_t(s) + 1 +
             textCells(nextLabelPiece(&walk).length);
  st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  for (int i = 0; i < sliders; i++) {
    LabelPiece piece = nextLabelPiece(&label);
    bool logarithmic = false;
    // The kind letters repeat cyclically and setting bit 0x20 folds case: with "nL" the sliders i
    // = 1, 3, 5 are logarithmic and the others linear. Any letter but l means linear.
    if (kinds.length > 0) logarithmic = (unitAt(kinds, i % kinds.length) | 0x20) == 'l';
    int32_t at = *target->fill;
    double* p = target->list + at + DisplayCellPayload;
    // Ranges are stored row by row, so the pair of slider i starts at 2 * i; a shared row stays at
    // offset 0.
    const double* r = range.re + (range.rows == 1 ? 0 : 2 * int64_t(i));
    p[0] = r[0], p[1] = r[1], p[2] = piece.tabPosition;
    p[3] = p[4] = p[5] = p[6] = 0;
    p[7] = s;
    std::copy(values.re + int64_t(i) * s, values.re + int64_t(i + 1) * s, p + 8);
    for (int k = 0; k < s; k++) {
      // The style index is the value's column, not the slider, so value k has the same colour in
      // each slider of the call.
      uint32_t colour = 0;
      st = controlColour(ctx, styles, k, &colour);
      if (st != 0) return st;
      writeDisplayCellInt32(p + 8 + s + k, int32_t(colour));
    }
    // The label follows the s values and s colours: with s = 2 its count lies in p[12] and its
    // bytes start at p[13].
    int32_t length =
        SliderFixedCells + 2 * s + writeCountedText(p + 8 + 2 * s, piece.bytes, piece.length);
    // The header comes after the payload because the length is known only once the text is
    // written. The fill then moves on, which is where the next slider begins.
    writeDisplayRecordHeader(target->list, at,
                             logarithmic ? DisplayItemKindSliderL : DisplayItemKindSlider, id,
                             i + 1, length);
    *target->fill = at + DisplayHeaderCells + length;
  }
  // Pops n values, not nargin, since takeControlId has already popped a positional id and lowered
  // n. The label pieces must not be used after this.
  popValues(ctx, n);
  return 0;
}

namespace {

// Writes `count` button records of a kind: value k from `values` (none: 0),
// label piece k, colour of style k.
int writeButtons(EngineContext* ctx, PlotTarget* target, int32_t kind, double id, int count,
                 const double* values, LabelCursor label, const ControlStyles& styles) {
  // The cursor came in by value and is copied once more for measuring, so neither the caller's
  // cursor nor the writing loop loses its start.
  int64_t cells = 0;
  LabelCursor walk = label;
  for (int i = 0; i < count; i++)
    cells += DisplayHeaderCells + ButtonFixedCells + 1 + textCells(nextLabelPiece(&walk).length);
  int st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  for (int i = 0; i < count; i++) {
    uint32_t colour = 0;
    // Here the style index is the button itself, unlike sliders, where it is the value within one
    // slider.
    st = controlColour(ctx, styles, i, &colour);
    if (st != 0) return st;
    LabelPiece piece = nextLabelPiece(&label);
    int32_t at = *target->fill;
    double* p = target->list + at + DisplayCellPayload;
    // There is no bound check on the values: a caller that passes them must have at least `count`.
    p[0] = values != nullptr ? values[i] : 0;
    p[1] = p[2] = p[3] = 0;
    writeDisplayCellInt32(p + 4, int32_t(colour));
    int32_t length = ButtonFixedCells + writeCountedText(p + 5, piece.bytes, piece.length);
    writeDisplayRecordHeader(target->list, at, kind, id, i + 1, length);
    *target->fill = at + DisplayHeaderCells + length;
  }
  return 0;
}

}  // namespace

// Arguments from the deepest: label, values, optional kind letter, optional styles, and an id as
// the fifth. Check and radio buttons come one per value, while push buttons use the values only
// for their number.
int buttonWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = takeControlId(ctx, &n, 5, &id);
  if (st != 0) return st;
  if (n < 2) return ErrorTooFewArgin;
  LabelCursor label;
  st = getLabel(ctx, n - 1, false, &label);
  if (st == 0) st = convertArgsToFloat(ctx, n - 2, false, nullptr);
  ControlStyles letter, styles;
  styles.base = target->currentStyle;
  if (st == 0 && n >= 3) st = getControlStyles(ctx, n - 3, &letter);
  if (st == 0 && n >= 4) st = getControlStyles(ctx, n - 4, &styles);
  PlotMatrix values;
  if (st == 0) st = getPlotMatrix(ctx, n - 2, &values);
  if (st != 0) return st;
  // Passes a column or a matrix without rows; a 3 x 0 matrix is refused.
  if (values.rows > 0 && values.columns != 1) return ErrorBadSize;
  int32_t kind = DisplayItemKindButton;
  if (letter.length > 0) {
    // Only the first letter counts, in either case. A missing or empty kind text leaves the push
    // button chosen above.
    switch (unitAt(letter, 0) | 0x20) {
      case 'b':
        break;
      case 'c':
        kind = DisplayItemKindCheckButton;
        break;
      case 'r':
        kind = DisplayItemKindRadioButton;
        break;
      default:
        return reportUnknownOptionArgument(
            ctx, n - 3, "the kinds of button are 'b' (push), 'c' (check) and 'r' (radio)");
    }
  }
  int count = values.columns == 0 ? 0 : values.rows;
  // Push buttons may outnumber the values: two values and a label of three lines give three
  // buttons. Five values with that label give five, the last two with empty labels. The other
  // kinds keep the count of values, because writeButtons reads one value per button.
  if (kind == DisplayItemKindButton) count = std::max(count, int(countLabelPieces(label)));
  st = writeButtons(ctx, target, kind, id, count,
                    kind == DisplayItemKindButton ? nullptr : values.re, label, styles);
  if (st != 0) return st;
  popValues(ctx, n);
  return 0;
}

// The label alone sets the number of buttons, one per line, so an empty label still gives one
// button.
int pushbuttonWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = takeControlId(ctx, &n, 3, &id);
  if (st != 0) return st;
  if (n < 1) return ErrorTooFewArgin;
  LabelCursor label;
  st = getLabel(ctx, n - 1, false, &label);
  ControlStyles styles;
  styles.base = target->currentStyle;
  if (st == 0 && n >= 2) st = getControlStyles(ctx, n - 2, &styles);
  if (st == 0)
    st = writeButtons(ctx, target, DisplayItemKindButton, id, countLabelPieces(label), nullptr,
                      label, styles);
  if (st != 0) return st;
  popValues(ctx, n);
  return 0;
}

// Writes a single record for the whole menu, with the label and the entries packed into one run of
// bytes. The entries are first pushed as converted texts to learn their sizes, then copied once
// the record is reserved.
int popupmenuWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "$Sli[Si");
  int n = nargin;
  double id = -1;
  if (st == 0) st = takeControlId(ctx, &n, 5, &id);
  if (st != 0) return st;
  if (n < 3) return ErrorTooFewArgin;
  LabelCursor label;
  st = getLabel(ctx, n - 1, false, &label);
  ControlStyles styles;
  styles.base = target->currentStyle;
  if (st == 0 && n >= 4) st = getControlStyles(ctx, n - 4, &styles);
  double selection = 0;
  int entries = 0;
  if (st == 0) st = getRealScalar(ctx, n - 3, &selection);
  if (st == 0) st = getValueSize(ctx, n - 2, nullptr, nullptr, &entries);
  uint32_t colour = 0;
  if (st == 0) st = controlColour(ctx, styles, 0, &colour);
  if (st != 0) return st;
  // Written as a negated range test so that NaN fails too. An empty list also ends here, as no
  // selection fits it.
  if (!(selection >= 1 && selection <= entries)) return ErrorIndexOutOfRange;
  // The entries in host bytes, pushed one by one above the arguments.
  int64_t entryBytes = 0;
  // Each pushed entry puts the list one position deeper, hence n - 2 + k: with n = 3 the list is
  // at 1 at first and at 3 once two entries lie above it.
  for (int k = 0; k < entries && st == 0; k++) {
    st = pushContainerElementResumed(ctx, n - 2 + k, k + 1);
    uint8_t* bytes = nullptr;
    int count = 0;
    if (st == 0) st = getHostCharsetString(ctx, 0, false, &bytes, &count);
    // One byte more per entry for its terminating zero.
    entryBytes += count + 1;
  }
  // The walk's cursor must not serve another list at the same place.
  forgetStackCursorsFrom(ctx, 0);
  // Tested only after the cursors are forgotten, so that a failed walk clears them as well.
  if (st != 0) return st;
  int64_t textBytes = label.bytes + entryBytes;
  // The sum is formed in 64 bits and bounded before it is narrowed to int32_t.
  if (textBytes > INT32_MAX / 2) return ErrorObjTooLarge;
  int32_t length = PopupFixedCells + textCells(int32_t(textBytes));
  st = reservePlotRecords(target, DisplayHeaderCells + int64_t(length));
  if (st != 0) return st;
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindPopupMenu, id, 0, length);
  double* p = target->list + at + DisplayCellPayload;
  p[0] = selection, p[1] = -1, p[2] = entries, p[3] = label.bytes, p[4] = double(entryBytes);
  p[5] = p[6] = p[7] = p[8] = 0;
  writeDisplayCellInt32(p + 9, int32_t(colour));
  // Clearing the text cells supplies the zero after each entry, which the copying below merely
  // steps over, and the padding of the last cell.
  std::memset(p + PopupFixedCells, 0, size_t(length - PopupFixedCells) * 8);
  uint8_t* text = reinterpret_cast<uint8_t*>(p + PopupFixedCells);
  // The label gets no terminator; its byte count in p[3] tells where the entries begin. For the
  // label "Unit" with entries "m" and "ft" these start at bytes 4 and 6, and entryBytes is 2 + 3 =
  // 5.
  if (label.bytes > 0) std::memcpy(text, label.text, size_t(label.bytes));
  text += label.bytes;
  // The entries lie on top, the last one uppermost.
  for (int k = 0; k < entries; k++) {
    int count = 0;
    void* data = nullptr;
    getIntegerArray(ctx, entries - 1 - k, nullptr, nullptr, &count, nullptr, nullptr, &data);
    if (count > 0) std::memcpy(text, data, size_t(count));
    text += count + 1;
  }
  *target->fill = at + DisplayHeaderCells + length;
  // Removes the pushed entries together with the arguments beneath them.
  popValues(ctx, n + entries);
  return 0;
}
