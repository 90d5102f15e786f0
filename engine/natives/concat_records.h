// Small readers and writers of container element records (a 16-byte header,
// then the element's data) shared by the concatenation sources.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/value_stack.h"

inline ContainerElementHeader loadRecordHeader(const uint64_t* rec) {
  ContainerElementHeader h;
  std::memcpy(&h, rec, sizeof h);
  return h;
}
inline void storeRecordHeader(uint64_t* rec, const ContainerElementHeader& h) {
  std::memcpy(rec, &h, sizeof h);
}
// Cells of a whole record, header included.
inline int32_t recordCells(const uint64_t* rec) {
  return ContainerHeaderCells + loadRecordHeader(rec).cellCount;
}
inline const uint64_t* skipRecordsForward(const uint64_t* rec, int64_t n) {
  for (int64_t i = 0; i < n; i++) rec += recordCells(rec);
  return rec;
}

// The leading dimension element of cells and struct arrays: a record holding
// an int32 1 x m array of m values (the dimensions, and for a struct array
// its field count last).
inline int32_t dimensionElementCells(int m) { return 4 + (m + 1) / 2; }
inline void writeDimensionElement(uint64_t* rec, int m, const int32_t* values) {
  storeRecordHeader(rec, {ValueFlagTypedBlock, dimensionElementCells(m) - ContainerHeaderCells,
                          BlockKindNumericArray, 0});
  int32_t words[4 + MaxArrayDims + 2] = {ElementCodeInt32, 2, 1, m};
  for (int i = 0; i < m; i++) words[4 + i] = values[i];
  if (m % 2) words[4 + m] = 0;
  std::memcpy(rec + ContainerHeaderCells, words, size_t(4 + m + m % 2) * 4);
}
