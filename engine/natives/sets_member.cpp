// ismember of two lists of strings without stacking the sets: b's strings go
// into a small open-addressed hash table in the data-stack tail and every
// element of a is hashed once and looked up there, O(n + m). The answers are
// those of the stacked unique (strings equal by code units and their count).
// Real doubles: sets_member_numbers.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sets.h"
#include "engine/natives/sort.h"

namespace {

// The code units of one element record's char array (2 bytes each,
// unaligned; null when empty) and the end of the record.
struct Units {
  const uint8_t* units;
  int64_t count;
  const uint8_t* end;
};

[[gnu::always_inline]] inline Units unitsOfRecord(const uint64_t* rec, int32_t cells) {
  const uint8_t* block = reinterpret_cast<const uint8_t*>(rec + ContainerHeaderCells);
  const uint8_t* end = block + 8 * int64_t(cells > 0 ? cells : 0);
  // An empty char array may have no block cells at all.
  if (cells <= 0) return {nullptr, 0, end};
  int64_t n = 1;
  for (int i = 0; i < blockWord(block, 1); i++) n *= blockWord(block, 2 + i);
  return {n > 0 ? blockElements(block) : nullptr, n > 0 ? n : 0, end};
}

uint64_t mixWord(uint64_t h, uint64_t w) {
  h = (h ^ w) * 0xff51afd7ed558ccdull;
  return h ^ (h >> 29);
}

// A hash of the units and their count. The last partial word is read whole
// when the record's cells hold it (blocks are padded to cells), masked to the
// string's bytes; else byte-wise.
[[gnu::always_inline]] inline uint64_t hashUnits(const Units& s) {
  const int64_t bytes = 2 * s.count;
  uint64_t h = uint64_t(s.count) * 0x9e3779b97f4a7c15ull;
  int64_t k = 0;
  for (; k + 8 <= bytes; k += 8) {
    uint64_t w;
    std::memcpy(&w, s.units + k, 8);
    h = mixWord(h, w);
  }
  if (k < bytes) {
    uint64_t w = 0;
    if (s.units + k + 8 <= s.end) {
      std::memcpy(&w, s.units + k, 8);
      w &= ~uint64_t(0) >> (64 - 8 * (bytes - k));
    } else {
      std::memcpy(&w, s.units + k, size_t(bytes - k));
    }
    h = mixWord(h, w);
  }
  return h ^ (h >> 32);
}

struct SetEntry {
  uint64_t hash;
  const uint8_t* units;
  int64_t count;
};
static_assert(sizeof(SetEntry) == 24);

bool sameUnits(const SetEntry& e, uint64_t hash, const Units& s) {
  return e.hash == hash && e.count == s.count &&
         (s.count == 0 || std::memcmp(e.units, s.units, size_t(2 * s.count)) == 0);
}

// b's distinct strings in a table of 2^bits slots (entry index + 1, 0 free),
// probed linearly from the hash's top bits.
struct StringSet {
  SetEntry* entries;
  int32_t* slots;
  int bits;
  int32_t size;
  int64_t probes;
};

[[gnu::always_inline]] inline int32_t* findSlot(StringSet* set, uint64_t hash, const Units& s) {
  const uint32_t mask = (uint32_t(1) << set->bits) - 1;
  uint32_t i = uint32_t(hash >> (64 - set->bits));
  for (;; i = (i + 1) & mask) {
    set->probes++;
    const int32_t e = set->slots[i];
    if (e == 0 || sameUnits(set->entries[e - 1], hash, s)) return &set->slots[i];
  }
}

void fillSet(EngineContext* ctx, StringSet* set) {
  ContainerElementHeader* first;
  getContainerShape(ctx, 1, '?', nullptr, nullptr, nullptr, nullptr, &first);
  const uint64_t* end = dataAt(ctx, 1) + valueCells(ctx, 1);
  for (const uint64_t* rec = reinterpret_cast<const uint64_t*>(first); rec < end;) {
    const ContainerElementHeader h = loadElementHeader(rec);
    const Units s = unitsOfRecord(rec, h.cellCount);
    const uint64_t hash = hashUnits(s);
    int32_t* slot = findSlot(set, hash, s);
    if (*slot == 0) {
      set->entries[set->size] = {hash, s.units, s.count};
      *slot = ++set->size;
    }
    rec += ContainerHeaderCells + h.cellCount;
  }
}

// With a (position 1) and b (position 0) lists of n and m strings (b's
// checked, a's checked here in the same walk as the lookups): t on top and
// true. False with nothing changed when an element of a is not a string.
bool memberOfStrings(EngineContext* ctx, int32_t n, int32_t m, int* status) {
  const int32_t dims[2] = {n > 0 ? 1 : 0, n};
  uint8_t* t;
  *status = pushLogicalArray(ctx, 2, dims, &t);
  if (*status) return true;
  int bits = 4;
  while ((int64_t(1) << bits) < 2 * int64_t(m)) bits++;
  const int64_t entryCells = 3 * int64_t(m);
  const int64_t cells = entryCells + ((int64_t(1) << bits) + 1) / 2;
  void* tail;
  *status = cells > INT32_MAX ? ErrorDataOverflow : getDataStackTail(ctx, int32_t(cells), &tail);
  if (*status) {
    popValues(ctx, 1);
    return true;
  }
  StringSet set{static_cast<SetEntry*>(tail),
                reinterpret_cast<int32_t*>(static_cast<uint64_t*>(tail) + entryCells), bits, 0, 0};
  std::memset(set.slots, 0, size_t(4) << bits);
  fillSet(ctx, &set);
  // a's elements one by one from its records, in list order.
  ContainerElementHeader* first;
  getContainerShape(ctx, 2, '?', nullptr, nullptr, nullptr, nullptr, &first);
  const uint64_t* end = dataAt(ctx, 2) + valueCells(ctx, 2);
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  for (int32_t k = 0; k < n; k++) {
    const ContainerElementHeader h = loadElementHeader(rec);
    if (rec >= end || h.flags != ValueFlagTypedBlock || h.info != BlockKindCharArray) {
      popValues(ctx, 1);
      return false;
    }
    const Units s = unitsOfRecord(rec, h.cellCount);
    t[k] = *findSlot(&set, hashUnits(s), s) != 0;
    rec += ContainerHeaderCells + h.cellCount;
  }
  ctx->valueStackSteps += set.probes + n + m;
  dropValuesBelowTop(ctx, 1, 2);
  return true;
}

// Elements of the list or cell array at position: a cell array's from its
// dimensions, without walking its records.
int elementCount(EngineContext* ctx, int position, int32_t* count) {
  if (valueInfo(ctx, position) != ContainerKindCell) {
    int64_t cells;
    return countStringElements(ctx, position, count, &cells);
  }
  int d;
  int32_t dims[MaxArrayDims];
  int st = getContainerShape(ctx, position, 'c', &d, dims, nullptr, nullptr, nullptr);
  if (st) return st;
  int64_t n = 1;
  for (int i = 0; i < d; i++) n *= dims[i];
  if (n > INT32_MAX) return ErrorDataOverflow;
  *count = int32_t(n);
  return StatusOk;
}

bool isRealDoubleArray(EngineContext* ctx, int position) {
  int d, count;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  return getDoubleArray(ctx, position, &d, dims, &count, &re, &im) == StatusOk && !im;
}

}  // namespace

bool memberOfStringLists(EngineContext* ctx, int* status) {
  if (!isListOrCell(ctx, 1) || !isListOrCell(ctx, 0)) return false;
  int32_t n, m;
  int64_t cells;
  // Elements other than strings: the stacked path gives their error.
  if (elementCount(ctx, 1, &n) || countStringElements(ctx, 0, &m, &cells)) return false;
  return memberOfStrings(ctx, n, m, status);
}

bool memberWithoutStacking(EngineContext* ctx, int ad, const int32_t* adims, int* status) {
  if (!isRealDoubleArray(ctx, 1) || !isRealDoubleArray(ctx, 0)) return false;
  *status = memberOfDoubles(ctx, ad, adims);
  return true;
}
