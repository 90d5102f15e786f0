// The variable heap: an array of 8-byte units tiled by blocks, each one header
// unit followed by its data units. A block is named by the index of its first
// data unit (never 0). Allocation is first fit from unit 0; freeing only
// clears the in-use bit, and free neighbours are merged by the next scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/element_walk.h"
#include "engine/core/memory.h"

// Allocates a block of `units` data units. 0 units gives block index 0 and
// success; 5 (ErrorHeapOverflow) when no free run is large enough.
int allocVariableBlock(EngineContext* ctx, int32_t units, int32_t* blockIndex);

// Takes the free block of exactly `units` (> 0) at the scan's hint, the
// block of a frame just left that the next call asks for again: the block
// the first-fit scan would choose, taken without merging the free blocks
// after it first. False (nothing changed) when the hint holds no such block;
// allocVariableBlock then scans.
[[gnu::always_inline]] inline bool takeBlockAtHint(EngineContext* ctx, int32_t units,
                                                   int32_t* blockIndex) {
  // A hint at unit 0 is left to the scan, which starts there anyway.
  const int32_t u = ctx->heapFreeHint;
  if (u <= 0 || units <= 0 || int64_t(u) + units + 1 > ctx->heapUnits) return false;
  uint32_t* header = heapHeaderAt(ctx, u);
  if ((*header & HeapInUse) != 0 || int32_t(*header & HeapSizeMask) != units) return false;
  const uint32_t words[2] = {uint32_t(units) | HeapInUse, 0};
  std::memcpy(header, words, 8);
  *blockIndex = u + 1;
  ctx->heapFreeHint = u + 1 + units;
  return true;
}
// A block of `units` (> 0) units for a value: the one at the hint taken
// inline, else allocVariableBlock's. False when the heap has no room.
[[gnu::always_inline]] inline bool takeVariableBlock(EngineContext* ctx, int32_t units,
                                                     int32_t* blockIndex) {
  return takeBlockAtHint(ctx, units, blockIndex) || allocVariableBlock(ctx, units, blockIndex) == 0;
}
// Freeing a block of at least this size may leave the block mostly free:
// it sets the context's largeBlockFreed.
constexpr int64_t LargeFreedBlockBytes = int64_t(4) << 20;

// A block whose header lies at headerUnit became free (or was split off a
// block in use): the first-fit scan must look there again. Code that
// rewrites the heap wholesale sets ctx->heapFreeHint to 0 instead.
inline void lowerHeapFreeHint(EngineContext* ctx, int32_t headerUnit) {
  if (headerUnit < ctx->heapFreeHint) ctx->heapFreeHint = headerUnit < 0 ? 0 : headerUnit;
}

// Marks the block free; block index 0 (or below) is ignored. (Inline: a
// call frees a block for each variable it bound or set.)
inline void freeVariableBlock(EngineContext* ctx, int32_t blockIndex) {
  if (blockIndex <= 0 || blockIndex >= ctx->heapUnits) return;
  forgetElementWalkIn(ctx, blockIndex);
  uint32_t* header = heapBlockHeader(ctx, blockIndex);
  if (int64_t(*header & HeapSizeMask) * 8 >= LargeFreedBlockBytes) ctx->largeBlockFreed = 1;
  *header &= ~HeapInUse;
  lowerHeapFreeHint(ctx, blockIndex - 1);
}
// freeVariableBlock of each of n blocks (a frame's slots on its exit): the
// walk positions are looked at only when one is held, the hint lowered once.
inline void freeVariableBlocks(EngineContext* ctx, const int32_t* blocks, int32_t n) {
  const ElementWalkCursor* w = ctx->elementWalks.slot;
  static_assert(ElementWalkSlots == 4, "every walk position is looked at below");
  const bool walks = (w[0].block | w[1].block | w[2].block | w[3].block) != 0;
  int32_t lowest = ctx->heapFreeHint;
  bool large = false;
  for (int32_t i = 0; i < n; i++) {
    const int32_t block = blocks[i];
    if (block <= 0 || block >= ctx->heapUnits) continue;
    if (walks) [[unlikely]]
      forgetElementWalkIn(ctx, block);
    uint32_t* header = heapBlockHeader(ctx, block);
    const uint32_t h = *header;
    large |= (h & HeapSizeMask) >= LargeFreedBlockBytes / 8;
    *header = h & ~HeapInUse;
    lowest = std::min(lowest, block - 1);
  }
  ctx->largeBlockFreed |= uint8_t(large);
  lowerHeapFreeHint(ctx, lowest);
}
// Units of all in-use blocks, headers included.
int countUsedVariableUnits(EngineContext* ctx);

// Makes the variable block named by *slotWord hold at least neededUnits,
// keeping its first keepUnits: in place when the blocks after it are free,
// else in a new block (with room to spare for later growth) whose index
// replaces *slotWord. The extra units are the allocator's: nothing reads
// them as part of the value. 5 (nothing changed) when the heap is full.
int reserveVariableBlock(EngineContext* ctx, int32_t* slotWord, int32_t keepUnits,
                         int32_t neededUnits);
// The unit after the last block in use (0 when every block is free).
int32_t getHeapUnitsInUseEnd(EngineContext* ctx);

// Data units of a block (from its header) and the address of its first unit.
inline int32_t variableBlockUnits(EngineContext* ctx, int32_t blockIndex) {
  return int32_t(*heapBlockHeader(ctx, blockIndex) & HeapSizeMask);
}
inline uint64_t* variableBlockData(EngineContext* ctx, int32_t blockIndex) {
  return ctx->heapBase + blockIndex;
}
