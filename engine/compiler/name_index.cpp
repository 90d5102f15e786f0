/*
 * Hashes names into caller-supplied words with linear probing. Slots hold only positions, so
 * lookups compare against the name table, which must stay in place and unchanged for the entries
 * already indexed.
 */
#include "engine/compiler/name_index.h"

#include <bit>
#include <cstring>

#include "engine/core/names.h"

namespace {

constexpr int32_t NameBytes = 32;

int32_t entryLength(const char* entry) { return int32_t(strnlen(entry, NameBytes)); }

// A 32-byte name fills its entry without a closing zero, so entry[n] is read only for shorter
// names.
bool entryIs(const char* entry, const char* name, int32_t n) {
  return std::memcmp(entry, name, size_t(n)) == 0 && (n == NameBytes || entry[n] == 0);
}

}  // namespace

int32_t nameIndexSlotsFor(int32_t count) {
  // For example, 100 names want 400 slots, rounded up to 512.
  uint32_t wanted = uint32_t(count < NameIndexMinimumCount ? NameIndexMinimumCount : count) * 4u;
  return int32_t(std::bit_ceil(wanted));
}

void buildNameIndex(VariableNameIndex* index, int32_t* words, int32_t slotCount, const char* table,
                    int32_t count) {
  std::memset(words, 0, 4 * size_t(slotCount));
  index->slots = words;
  index->mask = slotCount - 1;
  for (int32_t i = 0; i < count; i++) addIndexedName(index, table, i);
}

int32_t findIndexedName(const VariableNameIndex* index, const char* table, const char* name,
                        int32_t n) {
  // Only a match or an empty slot ends the probing, so the index must never be full.
  for (uint32_t h = hashNameBytes(name, n);; h++) {
    int32_t at = index->slots[h & uint32_t(index->mask)];
    if (at == 0) return -1;
    if (entryIs(table + int64_t(at - 1) * NameBytes, name, n)) return at - 1;
  }
}

void addIndexedName(VariableNameIndex* index, const char* table, int32_t position) {
  const char* entry = table + int64_t(position) * NameBytes;
  uint32_t h = hashNameBytes(entry, entryLength(entry));
  while (index->slots[h & uint32_t(index->mask)] != 0) h++;
  index->slots[h & uint32_t(index->mask)] = position + 1;
}
