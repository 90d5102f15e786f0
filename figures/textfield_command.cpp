// textfield: editable number fields, each a record holding its label and
// the formatted value in a buffer with room to edit the value in place.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/numformat.h"
#include "figures/control_commands.h"
#include "figures/control_labels.h"
#include "records/display_list.h"

namespace {

// Cells before the buffer: four reserved, tab position, value, colour,
// buffer size.
constexpr int32_t FieldFixedCells = 8;
// Room for editing after the label and its NUL.
constexpr int32_t FieldSpareBytes = 17;
// Widths and precisions beyond this are taken as this: a field shows one
// number typed by hand.
constexpr int FieldFormatLimit = 99;
constexpr int FieldValueCapacity = 400;

struct FieldFormat {
  int width = 0;
  int precision = 4;
  char letter = 'g';
  bool upperCase = false;
};

// The field formats of a format text: '%', optional width digits, optional
// point and precision digits, a letter g, e, f or k (upper case: upper-case
// output). An empty text is one %g.
struct FormatText {
  const uint8_t* units = nullptr;
  int count = 0;
  int at = 0;
};

uint16_t unitOf(const FormatText& f, int i) {
  uint16_t u;
  std::memcpy(&u, f.units + 2 * i, 2);
  return u;
}

int readDigits(const FormatText& f, int* at) {
  int v = 0;
  while (*at < f.count && unitOf(f, *at) >= '0' && unitOf(f, *at) <= '9') {
    v = std::min(FieldFormatLimit, v * 10 + (unitOf(f, *at) - '0'));
    ++*at;
  }
  return v;
}

// The next field format, restarting from the first at the end of the text.
int nextFieldFormat(FormatText* f, FieldFormat* out) {
  *out = FieldFormat{};
  if (f->count == 0) return 0;
  if (f->at >= f->count) f->at = 0;
  int at = f->at;
  if (unitOf(*f, at) != '%') return ErrorUnknownOption;
  at++;
  out->width = readDigits(*f, &at);
  if (at < f->count && unitOf(*f, at) == '.') {
    at++;
    out->precision = readDigits(*f, &at);
  }
  if (at >= f->count) return ErrorUnknownOption;
  uint16_t letter = unitOf(*f, at++);
  uint16_t lower = letter | 0x20;
  if (lower != 'g' && lower != 'e' && lower != 'f' && lower != 'k') return ErrorUnknownOption;
  out->letter = char(lower);
  out->upperCase = letter != lower;
  f->at = at;
  return 0;
}

int formatFieldValue(double value, const FieldFormat& f, char* text) {
  int length = 0;
  formatDoubleText(
      text, &length, value,
      {.precision = f.precision, .style = f.letter, .width = f.width, .upperCase = f.upperCase},
      FieldValueCapacity);
  return length;
}

// The buffer: label, NUL, value, NUL, zero bytes; whole cells.
int32_t fieldBufferBytes(int32_t label, int value) {
  int32_t bytes = label + 1 + std::max(value + 1, FieldSpareBytes);
  return (bytes + 7) / 8 * 8;
}

}  // namespace

int textfieldWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "$SSR[Si");
  int n = nargin;
  double id = -1;
  if (st == 0) st = takeControlId(ctx, &n, 5, &id);
  if (st != 0) return st;
  if (n < 3) return ErrorTooFewArgin;
  uint8_t* labelBytes = nullptr;
  int labelCount = 0;
  st = getHostCharsetString(ctx, n - 1, false, &labelBytes, &labelCount);
  FormatText format;
  ControlStyles styles;
  styles.base = target->currentStyle;
  if (st == 0) st = getCharArrayUnits(ctx, n - 2, &format.units, &format.count);
  if (st == 0 && n >= 4) st = getControlStyles(ctx, n - 4, &styles);
  PlotMatrix values;
  if (st == 0) st = getPlotMatrix(ctx, n - 3, &values);
  if (st != 0) return st;
  int64_t fields = int64_t(values.rows) * values.columns;
  // Every format is checked, whether or not a field uses it.
  FieldFormat f;
  do {
    st = nextFieldFormat(&format, &f);
    if (st == ErrorUnknownOption)
      return reportUnknownOptionArgument(ctx, n - 2,
                                         "the formats are '%' with an optional width and "
                                         "precision and a letter g, e, f or k ('%g', '%8.3f', "
                                         "'%e', '%k'), upper case for upper-case output");
    if (st != 0) return st;
  } while (format.at < format.count);
  char text[FieldValueCapacity];
  int64_t cells = 0;
  LabelCursor walk{labelBytes, labelCount, true};
  for (int64_t k = 0; k < fields; k++) {
    nextFieldFormat(&format, &f);
    int32_t bytes =
        fieldBufferBytes(nextLabelPiece(&walk).length, formatFieldValue(values.re[k], f, text));
    cells += DisplayHeaderCells + FieldFixedCells + bytes / 8;
  }
  st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  format.at = 0;
  LabelCursor label{labelBytes, labelCount, true};
  for (int64_t k = 0; k < fields; k++) {
    uint32_t colour = 0;
    st = controlColour(ctx, styles, int32_t(k), &colour);
    if (st != 0) return st;
    nextFieldFormat(&format, &f);
    LabelPiece piece = nextLabelPiece(&label);
    int value = formatFieldValue(values.re[k], f, text);
    int32_t bytes = fieldBufferBytes(piece.length, value);
    int32_t at = *target->fill;
    double* p = target->list + at + DisplayCellPayload;
    p[0] = p[1] = p[2] = p[3] = 0;
    p[4] = piece.tabPosition;
    p[5] = values.re[k];
    writeDisplayCellInt32(p + 6, int32_t(colour));
    p[7] = bytes;
    uint8_t* buffer = reinterpret_cast<uint8_t*>(p + FieldFixedCells);
    std::memset(buffer, 0, size_t(bytes));
    if (piece.length > 0) std::memcpy(buffer, piece.bytes, size_t(piece.length));
    std::memcpy(buffer + piece.length + 1, text, size_t(value));
    int32_t length = FieldFixedCells + bytes / 8;
    writeDisplayRecordHeader(target->list, at, DisplayItemKindTextField, id, double(k + 1), length);
    *target->fill = at + DisplayHeaderCells + length;
  }
  popValues(ctx, n);
  return 0;
}
