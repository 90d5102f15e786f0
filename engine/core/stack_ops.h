// Rearranging values on the value stack, packed copies of values, named
// arguments and the transpose of the top value.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/names.h"
#include "engine/core/stack_poison.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

void dropValuesBelowTop(EngineContext* ctx, int keep, int drop);
void rotateTopValues(EngineContext* ctx, int n, int k);
void reverseTopValues(EngineContext* ctx, int n);
void sinkTopValue(EngineContext* ctx, int n);
int copyValuesToTop(EngineContext* ctx, int depth, int m);
void repushPoppedValue(EngineContext* ctx);

// Keeps those of the top n values for which keep(k) holds, k from 0 for the
// deepest, in their order: each kept value's data moves once, so the whole
// pass is linear (dropping them one by one moves what lies above each).
// Gives the number kept.
template <typename Keep>
int keepTopValues(EngineContext* ctx, int n, Keep keep);

// Replaces the top n values by copies of m of them, in order: copy j is
// the value that was at position pick(j) (0: the top one). cell is scratch
// for n entries that no push reaches (the data-stack tail). ErrorDataOverflow
// or ErrorStackOverflow, with nothing changed, when the copies do not fit
// below the scratch.
template <typename Pick>
int pickTopValues(EngineContext* ctx, int n, int m, Pick pick, int32_t* cell);

// Scratch memory lent from the free data stack until the next push.
int getDataStackTail(EngineContext* ctx, int n, void** p);
int getDataStackFreeSpace(EngineContext* ctx, int* bytes, void** p);

// PackedValue: {flags, cellCount, info, 0} then the cells; 8-byte aligned.
struct PackedValueHeader {
  int32_t flags;
  int32_t cellCount;
  int32_t info;
  int32_t zero;
};
static_assert(sizeof(PackedValueHeader) == 16);

int getPackedValueSize(EngineContext* ctx, int position, int* cells);
int copyValueToBuffer(EngineContext* ctx, int position, void* buffer);
int pushValueFromBuffer(EngineContext* ctx, const void* buffer);

// Named arguments: a marker (info = NameKey) with its value directly above.
bool hasNamedArgs(EngineContext* ctx, int n);
int findNamedArg(EngineContext* ctx, int n, NameKey key);
int takeNamedRealArg(EngineContext* ctx, int n, NameKey key, double* x);
int takeNamedIntegerArg(EngineContext* ctx, int n, NameKey key, bool isUnsigned, int32_t* out);
int takeNamedLogicalArg(EngineContext* ctx, int n, NameKey key, bool* out);
void moveNamedArgsToTop(EngineContext* ctx, int n);

int transposeTopValue(EngineContext* ctx);

template <typename Keep>
int keepTopValues(EngineContext* ctx, int n, Keep keep) {
  int32_t* words = ctx->descBase + ctx->descTop - 3 * n;
  int32_t cells = 0;
  for (int k = 0; k < n; k++) cells += words[3 * k + 1];
  uint64_t* from = ctx->dataBase + ctx->dataUsed - cells;
  uint64_t* to = from;
  int kept = 0;
  for (int k = 0; k < n; k++) {
    const int32_t c = words[3 * k + 1];
    if (keep(k)) {
      if (to != from && c > 0) std::memmove(to, from, size_t(c) * 8);
      if (kept != k) std::memmove(words + 3 * kept, words + 3 * k, 12);
      to += c;
      kept++;
    }
    from += c;
  }
  ctx->valueStackSteps += n + cells;
  poisonVacatedCells(to, from - to);
  ctx->dataUsed = int32_t(to - ctx->dataBase);
  ctx->descTop -= 3 * (n - kept);
  return kept;
}

template <typename Pick>
int pickTopValues(EngineContext* ctx, int n, int m, Pick pick, int32_t* cell) {
  tableDataCells(ctx, n, cell);
  int64_t cells = 0;
  for (int j = 0; j < m; j++) cells += valueCells(ctx, pick(j));
  if (int64_t(ctx->descTop) + 3 * int64_t(m) >= ctx->descCapacity) return ErrorStackOverflow;
  if (ctx->dataBase + ctx->dataUsed + cells > reinterpret_cast<const uint64_t*>(cell))
    return ErrorDataOverflow;
  // The copies go above the originals (one value may be picked twice), then
  // the originals are dropped by one move.
  uint64_t* to = ctx->dataBase + ctx->dataUsed;
  int32_t* words = ctx->descBase + ctx->descTop;
  for (int j = 0; j < m; j++) {
    const int32_t p = pick(j);
    const int32_t* d = descriptorAt(ctx, p);
    std::memcpy(words + 3 * j, d, 12);
    if (d[1] > 0) std::memcpy(to, ctx->dataBase + cell[p], size_t(d[1]) * 8);
    to += d[1];
  }
  ctx->valueStackSteps += m + cells;
  ctx->descTop += 3 * m;
  ctx->dataUsed += int32_t(cells);
  dropValuesBelowTop(ctx, m, n);
  return StatusOk;
}
