// ismember of two lists of strings without stacking the sets: b's keys are
// sorted in the data-stack tail and every element of a is looked up in them
// by bisection, O((n + m) log m). The answers are those of the stacked
// unique (strings equal by code units). Real doubles: sets_member_numbers.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sets.h"
#include "engine/natives/sort.h"
#include "numerics/linalg/sorting.h"

namespace {

// The keys of the strings of the container at position, in list order.
void readStringKeys(EngineContext* ctx, int position, StringKey* keys) {
  ContainerElementHeader* first;
  getContainerShape(ctx, position, '?', nullptr, nullptr, nullptr, nullptr, &first);
  const uint64_t* end = dataAt(ctx, position) + valueCells(ctx, position);
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  for (int32_t k = 0; rec < end; k++) {
    const ContainerElementHeader h = loadElementHeader(rec);
    keys[k] =
        stringKeyOfBlock(reinterpret_cast<const uint8_t*>(rec + ContainerHeaderCells), h.cellCount);
    rec += ContainerHeaderCells + h.cellCount;
  }
}

struct SortedStrings {
  const StringKey* key;
  int64_t comparisons;
};

int compareKeysAt(int32_t a, int32_t b, void* user) {
  SortedStrings* s = static_cast<SortedStrings*>(user);
  s->comparisons++;
  return compareStringKeys(s->key[a], s->key[b]);
}

// With a (position 1) and b (position 0) lists of n and m strings: t on top.
int memberOfStrings(EngineContext* ctx, int32_t n, int32_t m, int ad, const int32_t* adims) {
  uint8_t* t;
  int st = pushLogicalArray(ctx, ad, adims, &t);
  if (st) return st;
  // The tail: b's keys, their sorted order and the sort's workspace.
  constexpr int32_t keyCells = int32_t(sizeof(StringKey) / 8);
  const int64_t cells = int64_t(m) * keyCells + 2 * int64_t(cellsForBytes(4 * m)) + 1;
  void* tail;
  st = cells > INT32_MAX ? ErrorDataOverflow : getDataStackTail(ctx, int32_t(cells), &tail);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  StringKey* keys = static_cast<StringKey*>(tail);
  int32_t* order = reinterpret_cast<int32_t*>(static_cast<uint64_t*>(tail) + int64_t(m) * keyCells);
  int32_t* work = order + 2 * cellsForBytes(4 * m);
  readStringKeys(ctx, 1, keys);
  SortedStrings sorted{keys, 0};
  sortIndicesWithComparator(m, compareKeysAt, order, &sorted, false, work);
  // a's elements one by one from its records, in list order.
  ContainerElementHeader* first;
  getContainerShape(ctx, 2, '?', nullptr, nullptr, nullptr, nullptr, &first);
  const uint64_t* rec = reinterpret_cast<const uint64_t*>(first);
  for (int32_t k = 0; k < n; k++) {
    const ContainerElementHeader h = loadElementHeader(rec);
    const StringKey v =
        stringKeyOfBlock(reinterpret_cast<const uint8_t*>(rec + ContainerHeaderCells), h.cellCount);
    rec += ContainerHeaderCells + h.cellCount;
    int32_t lo = 0, hi = m;
    int c = 1;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      c = compareStringKeys(keys[order[mid]], v);
      sorted.comparisons++;
      if (c < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    t[k] = lo < m && compareStringKeys(keys[order[lo]], v) == 0;
  }
  ctx->valueStackSteps += sorted.comparisons + n + m;
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

bool isRealDoubleArray(EngineContext* ctx, int position) {
  int d, count;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  return getDoubleArray(ctx, position, &d, dims, &count, &re, &im) == StatusOk && !im;
}

}  // namespace

bool memberWithoutStacking(EngineContext* ctx, int ad, const int32_t* adims, int* status) {
  if (isRealDoubleArray(ctx, 1) && isRealDoubleArray(ctx, 0)) {
    *status = memberOfDoubles(ctx, ad, adims);
    return true;
  }
  if (!isListOrCell(ctx, 1) || !isListOrCell(ctx, 0)) return false;
  int32_t n, m;
  int64_t cells;
  // Elements other than strings: the stacked path gives their error.
  if (countStringElements(ctx, 1, &n, &cells) || countStringElements(ctx, 0, &m, &cells))
    return false;
  *status = memberOfStrings(ctx, n, m, ad, adims);
  return true;
}
