// The owner's side of memory growth, shared by every host that keeps the
// engine in one block with the context at its start:
// how much to grow after an overflow, the move itself (in place in a
// reserved block, see block_memory.h: fresh memory is never filled and the
// areas that move up are remapped rather than copied), and giving memory
// back when the block is mostly free.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// A large growth adds whole pages, and a very large one whole large pages
// (2 MiB), so that the areas above the one that grows move by whole pages
// (remapped in a reserved block, not copied) and the room they leave can
// take large pages; a small one adds what it adds.
constexpr int64_t EnginePageBytes = 4096;
constexpr int64_t EngineLargePageBytes = int64_t(2) << 20;
inline int64_t roundGrowthToPages(int64_t added) {
  if (added < 64 * EnginePageBytes) return added;
  const int64_t step = added < 2 * EngineLargePageBytes ? EnginePageBytes : EngineLargePageBytes;
  return (added + step - 1) / step * step;
}

// Blocks up to this size are never shrunk, nor shrunk below it.
constexpr int64_t EngineShrinkFloorBytes = int64_t(8) << 20;

// A zeroed block of size bytes for createEngineContext, in a reservation
// of its own (block_memory.h); null when the system refuses. Freed with
// freeEngineBlock.
uint8_t* allocateEngineBlock(int64_t size);
void freeEngineBlock(void* block);

// The size to grow a block of `size` bytes to after overflow `code`: by the
// shortfall the engine recorded for that area plus a margin, and never by
// less than half the block (whole pages when it is large).
int64_t getEngineGrowthSize(const EngineContext* ctx, int64_t size, int code);

// Grows the block holding *ctx to getEngineGrowthSize (at most maxSize) and
// gives the room to the area of `code`. *ctx and *size follow the block.
// At the limit, or when the allocator refuses, the area takes the room the
// others do not use instead (reclaimRoomForArea); false when that cannot
// cure the overflow either (nothing changed).
// fillByte >= 0 fills the fresh room first (the test host does, so that
// nothing can count on the zero pages a large block happens to get).
bool growEngineBlock(EngineContext** ctx, int64_t* size, int64_t maxSize, int code,
                     int fillByte = -1);

// The size a block of `size` bytes can shrink to, or 0 when it is not
// mostly free (with hysteresis: shrinking leaves room for four times what
// is in use, and starts only when less than an eighth is in use). Only
// between runs, or while a run waits between two statements of base level
// (suspendedAtStatement): nothing may be running or otherwise suspended.
int64_t getEngineShrinkSize(EngineContext* ctx, int64_t size);

// Shrinks the block when getEngineShrinkSize allows it; true when it did.
bool shrinkEngineBlock(EngineContext** ctx, int64_t* size);

// The block cannot grow (at its limit, or the system refuses): the other
// areas give the area of overflow `code` the room they do not use (each
// keeps what it holds and a sixteenth more), within the block of `size`
// bytes. Between statements a data stack that once held a large temporary
// holds little, and the heap can take that room. The area takes what it
// lacks and half as much again, or up to its share of the block as
// creation cuts it when that is more, the others giving from their spare
// room in turn. False, nothing changed, when that would not free the `needed` bytes
// (the recorded shortfall; 0 when none is known), or while engine threads
// exist. The owner bounds how often areas trade room for one piece of work
// (kernel/growth_request.h). Pointers stay absolute, as they are after a
// growth.
bool reclaimRoomForArea(EngineContext* ctx, int64_t size, int code, int64_t needed);
// The shortfall the engine recorded for the area of overflow `code`, or 0.
int64_t getEngineShortfall(const EngineContext* ctx, int code);

// Engine side of shrinking: moves the areas down into a block of about
// target bytes (each area keeping what it holds, the heap a free block
// after its last block in use) and returns the block size they now need;
// 0 when nothing could move.
int64_t compactContextAreas(EngineContext* ctx, int64_t target);
