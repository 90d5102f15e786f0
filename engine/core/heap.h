// The variable heap: an array of 8-byte units tiled by blocks, each one header
// unit followed by its data units. A block is named by the index of its first
// data unit (never 0). Allocation is first fit from unit 0; freeing only
// clears the in-use bit, and free neighbours are merged by the next scan.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/borrow_links.h"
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
  // (Free and of that size, in one test.)
  if ((*header & (HeapInUse | HeapSizeMask)) != uint32_t(units)) return false;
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

// The free block from headerUnit to endUnit (exclusive; -1: not known)
// lies before the fit hint. The hint moves down to it unless a small free
// block before it ends there: merged with it, the two could take a request
// that the hint would send past them. When that one is the last small free
// block, whose start is known, the hint moves down to it instead; when the
// block is that last small free block, taken whole and freed again, nothing
// changes. Anything else forgets the hint.
inline void lowerHeapFitHint(EngineContext* ctx, int32_t headerUnit, int32_t endUnit) {
  HeapFitHint& fit = ctx->heapFit;
  if (headerUnit > fit.holesEnd) {
    fit.unit = headerUnit;
  } else if (headerUnit == fit.lastHole && endUnit == fit.holesEnd && headerUnit > 0) {
    return;
  } else if (headerUnit == fit.holesEnd && fit.lastHole > 0) {
    fit.unit = fit.lastHole;
    fit.holesEnd = fit.lastHole;
    fit.lastHole = 0;
  } else {
    fit = HeapFitHint{};
  }
}

// A block whose header lies at headerUnit became free (or was split off a
// block in use), up to endUnit when known: the first-fit scan must look
// there again. Code that rewrites the heap wholesale calls forgetHeapHints
// instead.
inline void lowerHeapFreeHint(EngineContext* ctx, int32_t headerUnit, int32_t endUnit = -1) {
  if (headerUnit < ctx->heapFreeHint) ctx->heapFreeHint = headerUnit < 0 ? 0 : headerUnit;
  if (headerUnit < ctx->heapFit.unit) lowerHeapFitHint(ctx, headerUnit, endUnit);
}

// Both scan starts forgotten: the next scan starts from unit 0.
inline void forgetHeapHints(EngineContext* ctx) {
  ctx->heapFreeHint = 0;
  ctx->heapFit = HeapFitHint{};
}

// Forgets the walk positions in a block being freed and, when it is a
// borrow link, in the value it names: the walk may not outlive the link.
inline void forgetFreedBlockWalks(EngineContext* ctx, int32_t block, uint32_t header) {
  const ElementWalkCursor* w = ctx->elementWalks.slot;
  static_assert(ElementWalkSlots == 4, "every walk position is looked at below");
  if ((w[0].block | w[1].block | w[2].block | w[3].block) == 0) [[likely]]
    return;
  forgetElementWalkIn(ctx, block);
  const int32_t target = borrowLinkTarget(ctx->heapBase + block, int32_t(header & HeapSizeMask));
  if (target > 0) forgetElementWalkIn(ctx, target);
}

// Marks the block free; block index 0 (or below) is ignored. (Inline: a
// call frees a block for each variable it bound or set.)
inline void freeVariableBlock(EngineContext* ctx, int32_t blockIndex) {
  if (blockIndex <= 0 || blockIndex >= ctx->heapUnits) return;
  uint32_t* header = heapBlockHeader(ctx, blockIndex);
  forgetFreedBlockWalks(ctx, blockIndex, *header);
  if (int64_t(*header & HeapSizeMask) * 8 >= LargeFreedBlockBytes) ctx->largeBlockFreed = 1;
  *header &= ~HeapInUse;
  lowerHeapFreeHint(ctx, blockIndex - 1, blockIndex + int32_t(*header & HeapSizeMask));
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
    uint32_t* header = heapBlockHeader(ctx, block);
    const uint32_t h = *header;
    if (walks) [[unlikely]]
      forgetFreedBlockWalks(ctx, block, h);
    large |= (h & HeapSizeMask) >= LargeFreedBlockBytes / 8;
    *header = h & ~HeapInUse;
    lowest = std::min(lowest, block - 1);
    if (block - 1 < ctx->heapFit.unit)
      lowerHeapFitHint(ctx, block - 1, block + int32_t(h & HeapSizeMask));
  }
  ctx->largeBlockFreed |= uint8_t(large);
  if (lowest < ctx->heapFreeHint) ctx->heapFreeHint = lowest < 0 ? 0 : lowest;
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
// Makes the variable block named by *slotWord hold extraUnits more units
// before its first keepUnits, which follow them unchanged: the block grows
// down into the free block right before it when that has room, else it
// moves to a new block with a free block about as large before it, for
// the next such call. The block's index changes and replaces *slotWord;
// 5 (nothing changed) when the heap has no room.
int prependToVariableBlock(EngineContext* ctx, int32_t* slotWord, int32_t keepUnits,
                           int32_t extraUnits);
// The variable block named by *slotWord without its first `units` data
// units (fewer than it has): they become a free block before it, the rest
// stays where it lies as the block, whose index replaces *slotWord.
void dropVariableBlockFront(EngineContext* ctx, int32_t* slotWord, int32_t units);
// Shrinks the variable block to `units` data units (fewer than it has): the
// units after them join the free block that follows, so the chain of blocks
// stays whole and a later allocation may take them.
void shrinkVariableBlock(EngineContext* ctx, int32_t blockIndex, int32_t units);
// The unit after the last block in use (0 when every block is free).
int32_t getHeapUnitsInUseEnd(EngineContext* ctx);

// Data units of a block (from its header) and the address of its first unit.
inline int32_t variableBlockUnits(EngineContext* ctx, int32_t blockIndex) {
  return int32_t(*heapBlockHeader(ctx, blockIndex) & HeapSizeMask);
}
inline uint64_t* variableBlockData(EngineContext* ctx, int32_t blockIndex) {
  return ctx->heapBase + blockIndex;
}
