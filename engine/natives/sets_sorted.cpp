// setdiff, intersect and union of two real double arrays with one output,
// without stacking the sets: both are sorted in their own storage (they are
// the operation's arguments, replaced by its result) and one merge pass
// keeps the values, so no index rows, marks or copies are needed. The
// results are the stacked unique's: values ascending, each once, -0 and 0
// alike with the bits of the first zero in stacking order (a's before b's),
// and every NaN of a kept set last (a NaN equals nothing). Where NaNs of
// other bits would be kept, their order is the stacked sort's: the caller's
// stacked path runs for those.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/sets.h"
#include "numerics/linalg/sorting.h"

namespace {

// One of the two sets: its storage, count and census.
struct SortedSide {
  double* v = nullptr;
  int32_t count = 0;
  int32_t numbers = 0;  // the values before the NaNs once sorted
  DoubleCensus census;
};

bool readSide(EngineContext* ctx, int position, SortedSide* s) {
  int d;
  int32_t dims[MaxArrayDims];
  double* im;
  if (getDoubleArray(ctx, position, &d, dims, &s->count, &s->v, &im) != StatusOk || im)
    return false;
  s->census = takeDoubleCensus(s->v, s->count, 1);
  s->numbers = s->count - s->census.nans;
  return true;
}

// Sorts a side in its own storage: zeros made +0 and NaNs alike first, so
// that the radix sort runs (the census keeps the bits the result needs).
int64_t sortSide(SortedSide* s, uint64_t* work) {
  const double nan = std::bit_cast<double>(s->census.nanBits);
  for (int32_t k = 0; k < s->count; k++) {
    const double x = s->v[k];
    if (x == 0)
      s->v[k] = 0.0;
    else if (std::isnan(x))
      s->v[k] = nan;
  }
  return s->count + sortDoublesFast(s->v, s->count, 1, false, work);
}

// The distinct numbers of a kept (keepMembers) or dropped as they occur in
// b, into a's storage from its start; a's NaNs follow when kept. Answers
// the count.
int32_t mergeIntoFirst(const SortedSide& a, const SortedSide& b, bool keepMembers, bool keepNaNs) {
  int32_t c = 0, j = 0;
  for (int32_t k = 0; k < a.numbers; k++) {
    const double x = a.v[k];
    if (k > 0 && x == a.v[k - 1]) continue;
    while (j < b.numbers && b.v[j] < x) j++;
    if ((j < b.numbers && b.v[j] == x) == keepMembers) a.v[c++] = x == 0 ? a.census.zero : x;
  }
  if (keepNaNs) {
    const double nan = std::bit_cast<double>(a.census.nanBits);
    for (int32_t k = 0; k < a.census.nans; k++) a.v[c++] = nan;
  }
  return c;
}

// The distinct numbers of both sides into out, then every NaN of both.
int32_t mergeBoth(const SortedSide& a, const SortedSide& b, double* out) {
  const double zero =
      a.census.positiveZero || a.census.negativeZero ? a.census.zero : b.census.zero;
  int32_t c = 0, i = 0, j = 0;
  while (i < a.numbers || j < b.numbers) {
    const double x = j == b.numbers || (i < a.numbers && a.v[i] < b.v[j]) ? a.v[i] : b.v[j];
    while (i < a.numbers && a.v[i] == x) i++;
    while (j < b.numbers && b.v[j] == x) j++;
    out[c++] = x == 0 ? zero : x;
  }
  const double nan = std::bit_cast<double>(a.census.nans ? a.census.nanBits : b.census.nanBits);
  for (int32_t k = 0; k < a.census.nans + b.census.nans; k++) out[c++] = nan;
  return c;
}

// Workspace of the two sorts, taken after the last push.
int takeSortWorkspace(EngineContext* ctx, const SortedSide& a, const SortedSide& b,
                      uint64_t** work) {
  const int64_t cells = std::max(doubleSortWorkspaceCells(a.count, 1, false),
                                 doubleSortWorkspaceCells(b.count, 1, false));
  *work = nullptr;
  if (cells == 0) return StatusOk;
  void* tail;
  const int st =
      cells > INT32_MAX ? ErrorDataOverflow : getDataStackTail(ctx, int32_t(cells), &tail);
  if (st) return st;
  *work = static_cast<uint64_t*>(tail);
  return StatusOk;
}

// setdiff (keepMembers clear) and intersect: c in a's storage, b dropped.
int keepInFirst(EngineContext* ctx, SortedSide& a, SortedSide& b, bool keepMembers, bool row) {
  uint64_t* work;
  int st = takeSortWorkspace(ctx, a, b, &work);
  if (st) return st;
  ctx->valueStackSteps += sortSide(&a, work) + sortSide(&b, work);
  const int32_t c = mergeIntoFirst(a, b, keepMembers, !keepMembers);
  ctx->valueStackSteps += int64_t(a.count) + b.count;
  popValues(ctx, 1);
  if (!isPlainMatrix(ctx, 0)) {
    // An N-d array becomes a plain column in place (its header shrinks).
    const int32_t column[2] = {a.count, 1};
    st = reshapeValue(ctx, 2, column);
    if (st) return toNativeStatus(st);
  }
  cutPlainDoubleTop(ctx, c, row);
  return StatusOk;
}

// union: c pushed (room for every element first, nothing changed when it
// does not fit), then cut to its count; a and b dropped.
int mergeIntoNew(EngineContext* ctx, SortedSide& a, SortedSide& b) {
  double* out;
  int st = pushDoubleMatrix(ctx, a.count + b.count, 1, &out, nullptr);
  if (st) return st;
  uint64_t* work;
  st = takeSortWorkspace(ctx, a, b, &work);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  ctx->valueStackSteps += sortSide(&a, work) + sortSide(&b, work);
  const int32_t c = mergeBoth(a, b, out);
  ctx->valueStackSteps += int64_t(a.count) + b.count;
  cutPlainDoubleTop(ctx, c, false);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

}  // namespace

bool sortedSetOfDoubles(EngineContext* ctx, SortedSetOp op, bool row, int* status) {
  SortedSide a, b;
  if (!readSide(ctx, 1, &a) || !readSide(ctx, 0, &b)) return false;
  switch (op) {
    case SortedSetOp::Diff:
      if (a.census.nanBitsDiffer) return false;
      *status = keepInFirst(ctx, a, b, false, row);
      return true;
    case SortedSetOp::Intersect:
      *status = keepInFirst(ctx, a, b, true, false);
      return true;
    case SortedSetOp::Union: {
      const int64_t total = int64_t(a.count) + b.count;
      if (total == 0 || total > INT32_MAX || a.census.nanBitsDiffer || b.census.nanBitsDiffer ||
          (a.census.nans && b.census.nans && a.census.nanBits != b.census.nanBits))
        return false;
      *status = mergeIntoNew(ctx, a, b);
      return true;
    }
  }
  return false;
}
