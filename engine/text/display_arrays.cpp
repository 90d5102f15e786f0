// Display of integer, char and logical pages. Integers fill fixed fields by
// their class width with no blank between them, and a 1x1 value carries its
// class tag in the literal syntax (5int8); chars are shown as text; logicals
// as T and F.
#include "engine/core/value_stack.h"
#include "engine/text/display_internal.h"
#include "engine/text/numformat.h"

namespace {

// Field width of an integer class: 4, 6, 11 or 21 by size, one more signed.
int integerFieldWidth(int size, bool isUnsigned) {
  // Each width leaves a blank before the widest value, which keeps columns apart without a
  // separator: 255 takes 3 of 4, 65535 takes 5 of 6, and signed -128 takes 4 of 5.
  int w = size == 1 ? 4 : size == 2 ? 6 : size == 4 ? 11 : 21;
  return isUnsigned ? w : w + 1;
}

void putIntegerElement(DisplayOutput* out, const void* data, int size, bool isUnsigned, int64_t i,
                       int width) {
  // The formatter writes straight into the buffer, so room is reserved first; 48 covers the widest
  // field, 22 for signed 8-byte elements.
  reserveDisplayRoom(out, 48);
  // A uint64 above the int64 maximum doesn't fit v as a positive number, so isUnsigned has to go
  // along to the formatter.
  int64_t v = loadIntegerElement(data, size, isUnsigned, i);
  formatInt64Decimal(out->buffer, &out->position, v, isUnsigned, width, false, false, false, 1,
                     out->capacity);
}

// "int8", "uint16" ...
void putIntegerClassTag(DisplayOutput* out, int size, bool isUnsigned) {
  putDisplayText(out, isUnsigned ? "uint" : "int", -1);
  putDisplayInteger(out, 8 * size);
}

}  // namespace

void displayIntegerMatrix(DisplayOutput* out, int rows, int columns, const void* data, int size,
                          bool isUnsigned) {
  int64_t count = int64_t(rows) * columns;
  // A 1x1 value keeps its digits even under '+', since the class tag is appended to it.
  bool signMode = out->ctx->format.letter == '+' && count > 1;
  int width = integerFieldWidth(size, isUnsigned);
  for (int i = 0; i < rows && out->status == 0; i++) {
    for (int j = 0; j < columns; j++) {
      // Elements lie row by row: in a 2x3 page, row 1, column 2 is 1 * 3 + 2 = 5.
      int64_t k = int64_t(i) * columns + j;
      if (signMode) {
        int64_t v = loadIntegerElement(data, size, isUnsigned, k);
        // Without the isUnsigned test, a uint64 with its top bit set would show as '-'.
        bool negative = !isUnsigned && v < 0;
        putDisplayChar(out, negative ? '-' : v != 0 ? '+' : ' ');
      } else {
        putIntegerElement(out, data, size, isUnsigned, k, width);
      }
    }
    if (count == 1) putIntegerClassTag(out, size, isUnsigned);
    endDisplayLine(out);
  }
}

void putIntegerScalarSummary(DisplayOutput* out, const void* data, int size, bool isUnsigned) {
  // Width 0 leaves out the padding, giving "5int8" inside a list.
  putIntegerElement(out, data, size, isUnsigned, 0, 0);
  putIntegerClassTag(out, size, isUnsigned);
}

void displayCharMatrix(DisplayOutput* out, int rows, int columns, const uint16_t* units) {
  if (int64_t(rows) * columns <= 0) {
    putDisplayText(out, " ''", 3);
    endDisplayLine(out);
    return;
  }
  for (int i = 0; i < rows && out->status == 0; i++) {
    const uint16_t* row = units + int64_t(i) * columns;
    for (int j = 0; j < columns && out->status == 0; j++) {
      // A newline unit (10) breaks the line inside the row, so one matrix row may span several
      // output lines.
      if (row[j] == 10)
        endDisplayLine(out);
      else
        putDisplayCharUnit(out, row[j]);
    }
    endDisplayLine(out);
  }
}

void displayLogicalMatrix(DisplayOutput* out, int rows, int columns, const uint8_t* truth) {
  int64_t count = int64_t(rows) * columns;
  if (count <= 0) {
    putDisplayText(out, " []", 3);
    endDisplayLine(out);
    return;
  }
  // Tested before the letter, so a single logical reads true or false even under '+'.
  if (count == 1) {
    putDisplayText(out, truth[0] ? "true" : "false", -1);
    endDisplayLine(out);
    return;
  }
  bool signMode = out->ctx->format.letter == '+';
  for (int i = 0; i < rows && out->status == 0; i++) {
    for (int j = 0; j < columns; j++) {
      bool t = truth[int64_t(i) * columns + j] != 0;
      if (signMode)
        putDisplayChar(out, t ? '+' : ' ');
      else
        putDisplayText(out, t ? " T" : " F", 2);
    }
    endDisplayLine(out);
  }
}
