/*
 * Writes and reads the records of a display list held as a flat array of doubles. A reader starts
 * at cell 0 and steps on with nextDisplayRecord until it reaches the fill or gets -1. Integers and
 * text go into cells as raw bytes, so such a cell must be read with the matching function and not
 * as a number.
 */
#include "records/display_list.h"

#include <climits>
#include <cstring>

#include "engine/core/value_stack.h"

bool appendSubplotSectionMarker(double* list, int32_t capacity, int32_t* fill, int32_t subplot) {
  // Summed in 64 bits, so a fill near INT32_MAX cannot wrap round and pass the test.
  if (int64_t(*fill) + DisplaySectionMarkerCells > capacity) return false;
  writeDisplayRecordHeader(list, *fill, DisplayItemKindSectionMarker, -1, -1, 1);
  list[*fill + DisplayCellPayload] = subplot;
  *fill += DisplaySectionMarkerCells;
  return true;
}

void writeDisplayRecordHeader(double* list, int32_t at, int32_t kind, double id, double index,
                              int32_t length) {
  list[at + DisplayCellKind] = kind;
  list[at + DisplayCellId] = id;
  list[at + DisplayCellIndex] = index;
  list[at + DisplayCellLength] = length;
}

int32_t getDisplayRecordKind(const double* list, int32_t at) {
  double k = list[at + DisplayCellKind];
  int32_t i = truncateToInt32(k);
  // Converting back exposes a fraction: 2.5 differs from its integer and gives INT32_MIN.
  return k == double(i) ? i : INT32_MIN;
}

int32_t nextDisplayRecord(const double* list, int32_t fill, int32_t at) {
  if (at < 0 || int64_t(at) + DisplayHeaderCells > fill) return -1;
  double n = list[at + DisplayCellLength];
  // A count is a whole number not below 0 whose payload ends within the fill.
  if (!(n >= 0 && n <= double(fill)) || n != double(int64_t(n))) return -1;
  int64_t next = int64_t(at) + DisplayHeaderCells + int64_t(n);
  return next <= fill ? int32_t(next) : -1;
}

int32_t displayItemFromOne(double cell) {
  int32_t n = truncateToInt32(cell);
  return n > 0 ? n - 1 : -1;
}

int32_t readDisplayCellInt32(const double* cell) {
  int32_t v;
  std::memcpy(&v, cell, 4);
  return v;
}

void writeDisplayCellInt32(double* cell, int32_t value) {
  *cell = 0;
  std::memcpy(cell, &value, 4);
}

void writeDisplayText(double* cell, const char* text, int32_t bytes) {
  int32_t cells = textCells(bytes);
  if (cells == 0) return;
  // Cleared before the copy: 10 bytes take 2 cells, and bytes 10 to 15 stay zero.
  cell[cells - 1] = 0;
  std::memcpy(cell, text, size_t(bytes));
}

void readDisplayText(const double* cell, int32_t bytes, char* text) {
  if (bytes > 0) std::memcpy(text, cell, size_t(bytes));
}
