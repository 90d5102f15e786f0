// Concatenation: the dimension, the trivial counts, the kind check that
// decides between arrays and containers, and the natives of the matrix
// literal, horzcat, vertcat and cat.
#include "engine/natives/concat.h"

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat_internal.h"
#include "engine/natives/natives.h"

namespace {

enum JoinKind { JoinArrays, JoinLists, JoinStructs };

bool isJoinableArray(EngineContext* ctx, int position) {
  const int32_t flags = valueFlags(ctx, position);
  return isPlainFlags(flags) || isArrayBlock(flags, valueInfo(ctx, position));
}

// The value on top decides what every other value must be; 46 for a value
// that cannot join it (an overload may then be tried).
int checkKinds(EngineContext* ctx, int k, JoinKind* kind) {
  *kind = isListOrCell(ctx, 0)            ? JoinLists
          : isStructOrStructArray(ctx, 0) ? JoinStructs
                                          : JoinArrays;
  for (int p = 0; p < k; p++) {
    bool ok = *kind == JoinLists     ? isListOrCell(ctx, p)
              : *kind == JoinStructs ? isStructOrStructArray(ctx, p)
                                     : isJoinableArray(ctx, p);
    if (!ok) return ErrorWrongType;
  }
  return StatusOk;
}

// The dimension of cat from its first argument (position n - 1), from 0.
int readDimensionArgument(EngineContext* ctx, int n, int* d) {
  if (n < 1) return ErrorTooFewArgin;
  int32_t v;
  int st = getIntegerScalar(ctx, n - 1, false, &v);
  if (st) return toNativeStatus(st);
  if (v < 1 || v > MaxConcatDimension) return ErrorBadDimension;
  *d = v - 1;
  return StatusOk;
}

}  // namespace

int concatenateValues(EngineContext* ctx, int n, int dimension) {
  if (n < 0 || (n > 0 && !isValidPosition(ctx, n - 1))) return ErrorIllegal;
  int k = n, d = dimension - 1;
  if (dimension < 0) {
    int st = readDimensionArgument(ctx, n, &d);
    if (st) return st;
    k = n - 1;
  } else if (dimension != 1 && dimension != 2) {
    return ErrorIllegal;
  }
  if (k == 0) {
    popValues(ctx, n);
    return pushEmptyMatrix(ctx);
  }
  if (k == 1) {
    // One value is the result whatever it is, even an object.
    dropValuesBelowTop(ctx, 1, n - 1);
    return StatusOk;
  }
  JoinKind kind;
  int st = checkKinds(ctx, k, &kind);
  if (st) return st;
  st = kind == JoinArrays ? joinArraysOnTop(ctx, k, d) : joinContainersOnTop(ctx, k, d);
  if (st) return toNativeStatus(st);
  dropValuesBelowTop(ctx, 1, n);
  return StatusOk;
}

namespace {

bool isValueSequence(EngineContext* ctx, int position) {
  const int32_t* desc = descriptorAt(ctx, position);
  return (desc[0] & ValueFlagContainer) && desc[2] == ContainerKindValueSequence;
}

// The descriptor room for every expansion is checked before the first one,
// so that running out of it changes nothing.
int checkExpansionRoom(EngineContext* ctx, int n) {
  int64_t extra = 0;
  for (int p = 0; p < n; p++) {
    int records;
    if (isValueSequence(ctx, p) && !getContainerElements(ctx, p, &records, nullptr))
      extra += records - 1;
  }
  return ctx->descTop + 3 * extra > ctx->descCapacity ? ErrorStackOverflow : StatusOk;
}

}  // namespace

int expandValueSequences(EngineContext* ctx, int n, int* count) {
  *count = n;
  if (n < 0 || (n > 0 && !isValidPosition(ctx, n - 1))) return ErrorIllegal;
  int st = checkExpansionRoom(ctx, n);
  if (st) return st;
  for (int p = 0; p < *count; p++) {
    if (!isValueSequence(ctx, p)) continue;
    // Bring the sequence to the top, explode it there and put the values that
    // were above it back on top, so its elements take its place.
    rotateTopValues(ctx, p + 1, 1);
    int m = 0;
    st = explodeContainer(ctx, &m);
    if (st) {
      rotateTopValues(ctx, p + 1, p);
      return st;
    }
    rotateTopValues(ctx, p + m, p);
    *count += m - 1;
    p += m - 1;
  }
  return StatusOk;
}

namespace {

// Where each sequence among the top n values stood and how many elements it
// had, as (position, count) pairs from the top down: a 1 x 2s double row
// pushed on top. *s is 0 (nothing pushed) when no value is a sequence.
int pushSequenceRecord(EngineContext* ctx, int n, int* s) {
  *s = 0;
  for (int p = 0; p < n; p++) *s += isValueSequence(ctx, p);
  if (*s == 0) return StatusOk;
  double* row;
  int st = pushDoubleMatrix(ctx, 1, 2 * *s, &row, nullptr);
  if (st) return st;
  int j = 0;
  for (int p = 0; p < n; p++) {
    int records = 0;
    if (!isValueSequence(ctx, p + 1)) continue;
    if (getContainerElements(ctx, p + 1, &records, nullptr)) records = 0;
    row[j++] = p;
    row[j++] = records;
  }
  return StatusOk;
}

// Undoes the expansion: the elements of each recorded sequence, which stand
// where it stood, are wrapped into it again (from the top down, so each one
// finds the values above it as they were). The room this takes is what the
// expansion freed. The record, at position `count` below the values, goes.
int restoreValueSequences(EngineContext* ctx, int count, int s) {
  const int64_t recordCell = dataCellIndexAt(ctx, count);
  int n = count;
  for (int i = 0; i < s; i++) {
    const double* row = reinterpret_cast<const double*>(ctx->dataBase + recordCell);
    const int p = int(row[2 * i]), m = int(row[2 * i + 1]);
    rotateTopValues(ctx, p + m, m);
    int st = buildListOrStruct(ctx, m, false, nullptr, 0);
    if (st) return st;
    descriptorAt(ctx, 0)[2] = ContainerKindValueSequence;
    rotateTopValues(ctx, p + 1, p);
    n -= m - 1;
  }
  rotateTopValues(ctx, n + 1, 1);
  popValues(ctx, 1);
  return StatusOk;
}

}  // namespace

int runOnExpandedSequences(EngineContext* ctx, int n, int (*work)(EngineContext*, int)) {
  if (n < 0 || (n > 0 && !isValidPosition(ctx, n - 1))) return ErrorIllegal;
  int s = 0;
  int st = pushSequenceRecord(ctx, n, &s);
  if (st) return st;
  if (s == 0) return work(ctx, n);
  // The record goes under the values, where the work does not see it.
  sinkTopValue(ctx, n + 1);
  const int32_t below = ctx->descTop - 3 * (n + 1);
  int count = n;
  st = expandValueSequences(ctx, n, &count);
  if (st) {
    // Its room is checked before any sequence is opened.
    if (count == n) {
      rotateTopValues(ctx, n + 1, 1);
      popValues(ctx, 1);
    }
    return st;
  }
  st = work(ctx, count);
  if (!st) {
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  // A failed work leaves its values as they were; put the sequences back, so
  // that running the instruction again finds the n values it was given.
  if ((ctx->descTop - below) / 3 - 1 == count) {
    int back = restoreValueSequences(ctx, count, s);
    if (back) return back;
  }
  return st;
}

int natives::horzcat(EngineContext* ctx, int nargin) {
  return runOnExpandedSequences(
      ctx, nargin, [](EngineContext* c, int count) { return concatenateValues(c, count, 2); });
}

int natives::vertcat(EngineContext* ctx, int nargin) { return concatenateValues(ctx, nargin, 1); }

int natives::cat(EngineContext* ctx, int nargin) {
  return concatenateValues(ctx, nargin, ConcatDimensionFromArgument);
}
