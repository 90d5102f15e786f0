// The variable heap: an array of 8-byte units tiled by blocks, each one header
// unit followed by its data units. A block is named by the index of its first
// data unit (never 0). Allocation is first fit from unit 0; freeing only
// clears the in-use bit, and free neighbours are merged by the next scan.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/memory.h"

// Allocates a block of `units` data units. 0 units gives block index 0 and
// success; 5 (ErrorHeapOverflow) when no free run is large enough.
int allocVariableBlock(EngineContext* ctx, int32_t units, int32_t* blockIndex);
// Marks the block free; block index 0 (or below) is ignored.
void freeVariableBlock(EngineContext* ctx, int32_t blockIndex);
// Units of all in-use blocks, headers included.
int countUsedVariableUnits(EngineContext* ctx);

// Data units of a block (from its header) and the address of its first unit.
inline int32_t variableBlockUnits(EngineContext* ctx, int32_t blockIndex) {
  return int32_t(*heapBlockHeader(ctx, blockIndex) & HeapSizeMask);
}
inline uint64_t* variableBlockData(EngineContext* ctx, int32_t blockIndex) {
  return ctx->heapBase + blockIndex;
}
