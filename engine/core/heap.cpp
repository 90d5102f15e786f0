// First-fit allocator of the variable heap, merging free neighbours while it
// scans so that freeing stays a single bit operation. The scan starts at a
// hint below which every block is in use; a request too large for any free
// block before the fit hint starts there instead, so that a few small free
// blocks low in the heap do not make every call of a deep recursion scan
// all the frames' blocks above them. Either start chooses the block a scan
// from unit 0 chooses.
#include "engine/core/heap.h"

#include <algorithm>

#include "engine/core/element_walk.h"

static bool isFree(uint32_t header) { return (header & HeapInUse) == 0; }
static int32_t sizeOf(uint32_t header) { return int32_t(header & HeapSizeMask); }

static void writeHeader(EngineContext* ctx, int32_t unit, uint32_t word) {
  uint32_t words[2] = {word, 0};
  std::memcpy(ctx->heapBase + unit, words, 8);
}

// The heap lacks room for a block of `units`: the owner needs to add that
// much beyond the free block that ends the heap, which the new room joins.
static int heapShortfall(EngineContext* ctx, int32_t units, int32_t freeTail) {
  noteShortfall(ctx, ErrorHeapOverflow, 8 * (int64_t(units) + 1 - freeTail));
  return ErrorHeapOverflow;
}

// Where the first-fit scan may start: every block before the hint is in
// use, so scanning from there makes the same choice as scanning from unit 0
// (a used block is never taken and only free blocks merge). Without it a
// deep recursion rescans its whole used prefix for every frame.
static int32_t scanStart(EngineContext* ctx) {
  int32_t h = ctx->heapFreeHint;
  return h > 0 && h <= ctx->heapUnits ? h : 0;
}

namespace {

// The free blocks a scan passed over without taking them.
struct PassedFree {
  bool fromFit = false;   // the scan started at the fit hint
  int32_t largest = -1;   // units of the largest
  int32_t lastStart = 0;  // header unit of the last
  int32_t lastEnd = 0;    // the unit after the last
};

}  // namespace

// The fit hint after a block of `units` was taken at header unit u (its free
// block had `had` units).
static void noteTaken(EngineContext* ctx, int32_t u, int32_t units, int32_t had,
                      const PassedFree& passed) {
  HeapFitHint& fit = ctx->heapFit;
  if (fit.unit > 0 && u < fit.unit) {
    // A small free block before the hint was taken; its rest stays small.
    if (had != units && u + had + 1 >= fit.holesEnd) {
      fit.holesEnd = u + had + 1;
      fit.lastHole = u + 1 + units;
    }
    return;
  }
  HeapFitHint next{u + 1 + units, passed.largest + 1, passed.lastEnd, passed.lastStart};
  if (passed.fromFit) {
    next.units = std::max(next.units, fit.units);
    // Free blocks passed lie after those before the old hint.
    if (passed.lastEnd == 0) {
      next.holesEnd = fit.holesEnd;
      next.lastHole = fit.lastHole;
    }
  }
  next.units = std::max(next.units, 1);
  fit = next;
}

int allocVariableBlock(EngineContext* ctx, int32_t units, int32_t* blockIndex) {
  if (units <= 0) {
    *blockIndex = 0;
    return units == 0 ? 0 : ErrorIllegal;
  }
  if (uint32_t(units) > HeapSizeMask) return ErrorHeapOverflow;
  if (takeBlockAtHint(ctx, units, blockIndex)) return 0;
  const int32_t total = ctx->heapUnits;
  int32_t u = scanStart(ctx);
  PassedFree passed;
  const HeapFitHint& fit = ctx->heapFit;
  if (fit.unit > u && fit.unit < total && units >= fit.units) {
    u = fit.unit;
    passed.fromFit = true;
  }
  int32_t freeTail = 0;
  int32_t firstFree = -1;  // the first free block the scan passed over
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
      // From the fit hint, free blocks before it may lie past the free hint.
      if (!passed.fromFit) ctx->heapFreeHint = firstFree >= 0 ? firstFree : u + 1 + units;
      noteTaken(ctx, u, units, d, passed);
      return 0;
    }
    if (isFree(h)) {
      if (firstFree < 0) firstFree = u;
      passed.largest = std::max(passed.largest, d);
      passed.lastStart = u;
      passed.lastEnd = int32_t(next);
    }
    if (next >= total) {
      if (isFree(h) && next == total) freeTail = d;
      break;
    }
    u = int32_t(next);
  }
  if (firstFree >= 0 && !passed.fromFit) ctx->heapFreeHint = firstFree;
  return heapShortfall(ctx, units, freeTail);
}

// Units of free blocks that follow the block at header unit u, merged into
// one free block at the unit after it (0 when the next block is in use).
static int32_t mergeFreeAfter(EngineContext* ctx, int32_t u) {
  const int32_t total = ctx->heapUnits;
  const int64_t next = int64_t(u) + sizeOf(*heapHeaderAt(ctx, u)) + 1;
  if (next >= total || !isFree(*heapHeaderAt(ctx, int32_t(next)))) return 0;
  int64_t end = next + sizeOf(*heapHeaderAt(ctx, int32_t(next))) + 1;
  while (end < total && isFree(*heapHeaderAt(ctx, int32_t(end))))
    end += sizeOf(*heapHeaderAt(ctx, int32_t(end))) + 1;
  if (end > total) return 0;  // a damaged chain: leave it alone
  writeHeader(ctx, int32_t(next), uint32_t(end - next - 1));
  // A fit hint at one of the blocks merged moves to the merged one, whose
  // neighbour before it is the block at u, in use; a small free block
  // merged is no longer the one the hint knows the start of.
  HeapFitHint& fit = ctx->heapFit;
  if (fit.unit > next && fit.unit < end) fit.unit = int32_t(next);
  if (fit.lastHole > next && fit.lastHole < end) fit.lastHole = 0;
  return int32_t(end - next);
}

// Sets the in-use block at header unit u to `units`, leaving the rest of the
// run (`available` data units from u) as one free block.
static void takeUnits(EngineContext* ctx, int32_t u, int32_t units, int32_t available) {
  const uint32_t flags = *heapHeaderAt(ctx, u) & ~HeapSizeMask;
  writeHeader(ctx, u, uint32_t(units) | flags);
  if (available > units) writeHeader(ctx, u + 1 + units, uint32_t(available - units - 1));
  // A hint past u stood at the free run just taken: it moves to what follows.
  if (ctx->heapFreeHint > u) ctx->heapFreeHint = u + 1 + units;
  // Small free blocks taken over are no longer the one whose start the fit
  // hint knows.
  HeapFitHint& fit = ctx->heapFit;
  if (fit.unit > u && fit.unit <= u + available) fit.unit = u + 1 + units;
  if (fit.lastHole > u && fit.lastHole <= u + available) fit.lastHole = 0;
  if (available > units) lowerHeapFreeHint(ctx, u + 1 + units, u + 1 + available);
}

int reserveVariableBlock(EngineContext* ctx, int32_t* slotWord, int32_t keepUnits,
                         int32_t neededUnits) {
  const int32_t block = *slotWord;
  const int32_t have = variableBlockUnits(ctx, block);
  if (have >= neededUnits) return StatusOk;
  // Room for half as much again, so that a run of appends moves the block
  // a logarithmic number of times; a large jump takes only what it needs.
  int64_t wanted = int64_t(have) + have / 2 + 4;
  if (wanted < neededUnits) wanted = neededUnits;
  if (wanted > int64_t(HeapSizeMask)) wanted = neededUnits;
  const int32_t u = block - 1;
  const int32_t merged = mergeFreeAfter(ctx, u);
  if (int64_t(have) + merged >= neededUnits) {
    const int32_t available = have + merged;
    takeUnits(ctx, u, int32_t(wanted < available ? wanted : available), available);
    return StatusOk;
  }
  int32_t fresh = 0;
  int st = allocVariableBlock(ctx, int32_t(wanted), &fresh);
  if (st == ErrorHeapOverflow && wanted > neededUnits) {
    st = allocVariableBlock(ctx, neededUnits, &fresh);
    if (st == 0) ctx->shortfallCode = 0;  // the spare room was not needed
  }
  if (st) return st;
  std::memcpy(variableBlockData(ctx, fresh), variableBlockData(ctx, block), 8 * size_t(keepUnits));
  freeVariableBlock(ctx, block);
  *slotWord = fresh;
  return StatusOk;
}

// The header unit of the free block that ends right before header unit u,
// found by walking from the scan's start (every block before it is in use)
// over at most `steps` blocks; -1 when there is none or it lies farther.
static int32_t freeBlockBefore(EngineContext* ctx, int32_t u, int steps) {
  int32_t at = scanStart(ctx);
  int32_t before = -1;
  for (; at < u && steps > 0; steps--) {
    before = at;
    at += sizeOf(*heapHeaderAt(ctx, at)) + 1;
  }
  if (at != u || before < 0 || !isFree(*heapHeaderAt(ctx, before))) return -1;
  return before;
}

// Blocks walked to find the free block before one that grows downwards:
// about what a first-fit scan passes over.
constexpr int FreeBlockBeforeSteps = 64;

int prependToVariableBlock(EngineContext* ctx, int32_t* slotWord, int32_t keepUnits,
                           int32_t extraUnits) {
  const int32_t block = *slotWord;
  const int32_t have = variableBlockUnits(ctx, block);
  const int64_t grown = int64_t(have) + extraUnits;
  if (extraUnits <= 0 || grown > int64_t(HeapSizeMask)) return ErrorHeapOverflow;
  const int32_t u = block - 1;
  const int32_t before = freeBlockBefore(ctx, u, FreeBlockBeforeSteps);
  const int32_t room = before < 0 ? 0 : sizeOf(*heapHeaderAt(ctx, before));
  if (before >= 0 && (room == extraUnits - 1 || room >= extraUnits)) {
    // The free block gives its last units (all of it, header included,
    // when that is just enough); the free hint below it stays right.
    if (room >= extraUnits) writeHeader(ctx, before, uint32_t(room - extraUnits));
    if (ctx->heapFit.unit > before) ctx->heapFit = HeapFitHint{};
    writeHeader(ctx, u - extraUnits, uint32_t(grown) | HeapInUse);
    forgetElementWalkIn(ctx, block);
    *slotWord = block - extraUnits;
    return StatusOk;
  }
  // A new block with a free block as large before it, so that the next
  // calls grow into that one: a run of them moves the value a logarithmic
  // number of times.
  const int64_t needed = int64_t(keepUnits) + extraUnits;
  int64_t spare = std::max<int64_t>(0, std::min(needed + 4, int64_t(HeapSizeMask) - needed - 1));
  int32_t fresh = 0;
  int st = allocVariableBlock(ctx, int32_t(spare > 0 ? spare + 1 + needed : needed), &fresh);
  if (st == ErrorHeapOverflow && spare > 0) {
    spare = 0;
    st = allocVariableBlock(ctx, int32_t(needed), &fresh);
    if (st == 0) ctx->shortfallCode = 0;  // the spare room was not needed
  }
  if (st) return st;
  int32_t at = fresh;
  if (spare > 0) {
    at = fresh + int32_t(spare) + 1;
    writeHeader(ctx, at - 1, uint32_t(needed) | HeapInUse);
    writeHeader(ctx, fresh - 1, uint32_t(spare));
    lowerHeapFreeHint(ctx, fresh - 1, at - 1);
  }
  std::memcpy(variableBlockData(ctx, at) + extraUnits, variableBlockData(ctx, block),
              8 * size_t(keepUnits));
  ctx->valueStackSteps += keepUnits;
  freeVariableBlock(ctx, block);
  *slotWord = at;
  return StatusOk;
}

void dropVariableBlockFront(EngineContext* ctx, int32_t* slotWord, int32_t units) {
  const int32_t block = *slotWord;
  if (block <= 0 || block >= ctx->heapUnits || units <= 0) return;
  const int32_t have = variableBlockUnits(ctx, block);
  if (units >= have) return;
  const int32_t u = block - 1;
  forgetElementWalkIn(ctx, block);
  writeHeader(ctx, u + units, uint32_t(have - units) | HeapInUse);
  writeHeader(ctx, u, uint32_t(units - 1));
  lowerHeapFreeHint(ctx, u, u + units);
  *slotWord = block + units;
}

void shrinkVariableBlock(EngineContext* ctx, int32_t blockIndex, int32_t units) {
  if (blockIndex <= 0 || blockIndex >= ctx->heapUnits || units < 0) return;
  const int32_t have = variableBlockUnits(ctx, blockIndex);
  if (units >= have) return;
  const int32_t u = blockIndex - 1;
  takeUnits(ctx, u, units, have + mergeFreeAfter(ctx, u));
}

int32_t getHeapUnitsInUseEnd(EngineContext* ctx) {
  int32_t end = 0;
  for (int64_t u = 0; u < ctx->heapUnits;) {
    uint32_t h = *heapHeaderAt(ctx, int32_t(u));
    int64_t next = u + sizeOf(h) + 1;
    if (!isFree(h)) end = int32_t(next > ctx->heapUnits ? ctx->heapUnits : next);
    u = next;
  }
  return end;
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
