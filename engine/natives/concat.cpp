// Concatenation: the dimension, the trivial counts, the kind check that
// decides between arrays and containers, and the natives of the matrix
// literal, horzcat, vertcat and cat.
#include "engine/natives/concat.h"

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/heap.h"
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

// ---- spreading value sequences, and putting them back ----

namespace {

int32_t* placeWords(EngineContext* ctx, SequencePlaces* places) {
  return places->block > 0 ? reinterpret_cast<int32_t*>(variableBlockData(ctx, places->block))
                           : places->local;
}

}  // namespace

int spreadValueSequences(EngineContext* ctx, int n, int* count, SequencePlaces* places) {
  places->sequences = 0;
  places->block = 0;
  *count = n;
  if (n < 0 || (n > 0 && !isValidPosition(ctx, n - 1))) return ErrorIllegal;
  int s = 0;
  for (int p = 0; p < n; p++) s += isValueSequence(ctx, p);
  if (s == 0) return StatusOk;
  // Their room is taken before anything moves, so that running short changes
  // nothing.
  int st = checkExpansionRoom(ctx, n);
  if (st) return st;
  if (s > SequencePlaces::LocalPlaces) {
    st = allocVariableBlock(ctx, s, &places->block);  // a pair a unit
    if (st) return st;
  }
  places->sequences = s;
  int32_t* w = placeWords(ctx, places);
  for (int p = 0, j = 0; p < n; p++) {
    int records = 0;
    if (!isValueSequence(ctx, p)) continue;
    if (getContainerElements(ctx, p, &records, nullptr)) records = 0;
    w[j++] = p;
    w[j++] = records;
  }
  st = expandValueSequences(ctx, n, count);
  // A sequence that could not be opened left every value as it was.
  if (st) releaseSequencePlaces(ctx, places);
  return st;
}

// The elements of each sequence, which stand where it stood, are wrapped
// into it again from the top down, so that each one finds the values above
// it as they were. The room this takes is what the spreading freed.
int putValueSequencesBack(EngineContext* ctx, int /*count*/, SequencePlaces* places) {
  int st = StatusOk;
  for (int i = 0; i < places->sequences && st == StatusOk; i++) {
    const int32_t* w = placeWords(ctx, places);
    const int p = w[2 * i], m = w[2 * i + 1];
    rotateTopValues(ctx, p + m, m);
    st = buildListOrStruct(ctx, m, false, nullptr, 0);
    if (st) break;
    descriptorAt(ctx, 0)[2] = ContainerKindValueSequence;
    rotateTopValues(ctx, p + 1, p);
  }
  releaseSequencePlaces(ctx, places);
  return st;
}

void releaseSequencePlaces(EngineContext* ctx, SequencePlaces* places) {
  if (places->block > 0) freeVariableBlock(ctx, places->block);
  places->block = 0;
  places->sequences = 0;
}

int runOnExpandedSequences(EngineContext* ctx, int n, int (*work)(EngineContext*, int)) {
  SequencePlaces places;
  int count = n;
  int st = spreadValueSequences(ctx, n, &count, &places);
  if (st) return st;
  const int32_t below = ctx->descTop - 3 * count;
  st = work(ctx, count);
  // A failed work leaves its values as they were; the sequences go back, so
  // that running the instruction again finds the n values it was given.
  if (st && ctx->descTop - below == 3 * count) {
    int back = putValueSequencesBack(ctx, count, &places);
    if (back) return back;
  }
  releaseSequencePlaces(ctx, &places);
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
