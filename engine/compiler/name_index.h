// A hash index over a unit's table of 32-byte variable names, so that a unit
// with many variables finds each name in constant time. Slots hold a name's
// table position + 1 (0: empty) and are probed one after the other. The
// compiler lends the index words at the free end of its statement record
// area; it lives while one unit compiles, and only for long tables.
#pragma once

#include <cstdint>

struct VariableNameIndex {
  int32_t* slots = nullptr;  // null: no index, the table is searched in order
  int32_t mask = 0;          // slot count - 1 (a power of two less one)
};

// Tables shorter than this are searched in order.
constexpr int32_t NameIndexMinimumCount = 64;

// Slots an index over `count` names takes, kept at most half full.
int32_t nameIndexSlotsFor(int32_t count);

// True when an index of `slots` slots holds `count` names at most half full.
inline bool nameIndexHasRoom(const VariableNameIndex* index, int32_t count) {
  return index->slots != nullptr && 2 * int64_t(count) <= int64_t(index->mask) + 1;
}

// Builds the index in `words` (slotCount, a power of two) over the first
// `count` names of the table.
void buildNameIndex(VariableNameIndex* index, int32_t* words, int32_t slotCount, const char* table,
                    int32_t count);

// Position of the name (n bytes, 1 to 32) in the table, or -1.
int32_t findIndexedName(const VariableNameIndex* index, const char* table, const char* name,
                        int32_t n);

// Enters the table's name at `position`.
void addIndexedName(VariableNameIndex* index, const char* table, int32_t position);
