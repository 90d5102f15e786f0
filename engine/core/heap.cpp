// First-fit allocator of the variable heap, merging free neighbours while it
// scans so that freeing stays a single bit operation.
#include "engine/core/heap.h"

#include "engine/core/element_walk.h"

static bool isFree(uint32_t header) { return (header & HeapInUse) == 0; }
static int32_t sizeOf(uint32_t header) { return int32_t(header & HeapSizeMask); }

static void writeHeader(EngineContext* ctx, int32_t unit, uint32_t word) {
  uint32_t words[2] = {word, 0};
  std::memcpy(ctx->heapBase + unit, words, 8);
}

int allocVariableBlock(EngineContext* ctx, int32_t units, int32_t* blockIndex) {
  if (units <= 0) {
    *blockIndex = 0;
    return units == 0 ? 0 : ErrorIllegal;
  }
  if (uint32_t(units) > HeapSizeMask) return ErrorHeapOverflow;
  const int32_t total = ctx->heapUnits;
  int32_t u = 0;
  while (u < total) {
    uint32_t h = *heapHeaderAt(ctx, u);
    int32_t d = sizeOf(h);
    int64_t next = int64_t(u) + d + 1;
    if (isFree(h) && next < total) {
      uint32_t nh = *heapHeaderAt(ctx, int32_t(next));
      if (isFree(nh) && next + sizeOf(nh) + 1 <= total) {
        writeHeader(ctx, u, uint32_t(d + sizeOf(nh) + 1));
        continue;  // look at the merged block again
      }
    }
    if (isFree(h) && d >= units && next <= total) {
      if (d != units) writeHeader(ctx, u + 1 + units, uint32_t(d - units - 1));
      writeHeader(ctx, u, uint32_t(units) | HeapInUse);
      *blockIndex = u + 1;
      return 0;
    }
    if (next >= total) break;
    u = int32_t(next);
  }
  return ErrorHeapOverflow;
}

void freeVariableBlock(EngineContext* ctx, int32_t blockIndex) {
  if (blockIndex <= 0 || blockIndex >= ctx->heapUnits) return;
  forgetElementWalkIn(ctx, blockIndex);
  *heapBlockHeader(ctx, blockIndex) &= ~HeapInUse;
}

int countUsedVariableUnits(EngineContext* ctx) {
  int64_t used = 0;
  for (int64_t u = 0; u < ctx->heapUnits;) {
    uint32_t h = *heapHeaderAt(ctx, int32_t(u));
    if (!isFree(h)) used += sizeOf(h) + 1;
    u += sizeOf(h) + 1;
  }
  return int(used);
}
