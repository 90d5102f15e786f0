// The resumable forward walk over the records of a container in a variable
// block.
#include "engine/core/element_walk.h"

#include "engine/core/containers.h"
#include "engine/core/heap.h"
#include "engine/core/value_stack.h"

namespace {

// Cells of the record at unit at of base, or -1 when it runs past end.
int32_t recordCellsWithin(const uint64_t* base, int32_t at, int32_t end) {
  if (end - at < ContainerHeaderCells) return -1;
  const int32_t cells = loadElementHeader(base + at).cellCount;
  if (cells < 0 || cells > end - at - ContainerHeaderCells) return -1;
  return ContainerHeaderCells + cells;
}

// True when the position names this run of this container as it is now.
bool resumable(const ElementWalkCursor& w, int32_t block, int32_t container, int32_t first,
               const ContainerElementHeader& h) {
  return w.block == block && block != 0 && w.container == container && w.first == first &&
         w.cells == h.cellCount && h.flags == ValueFlagContainer;
}

}  // namespace

const uint64_t* seekBlockRecord(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                                int64_t index) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = ctx->elementWalk;
  int64_t i = 0;
  int32_t at = first;
  int32_t count = -1;
  if (resumable(w, block, container, first, h)) {
    count = w.count;
    if (index >= w.index) {
      i = w.index;
      at = w.offset;
    }
  }
  if (count >= 0 && index >= count) return nullptr;
  for (; i < index; i++) {
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return nullptr;
    at += cells;
  }
  if (recordCellsWithin(base, at, end) < 0) return nullptr;
  w = {block, container, h.cellCount, first, int32_t(i), at, count};
  return base + at;
}

int64_t countBlockRecords(EngineContext* ctx, int32_t block, int32_t container, int32_t first) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = ctx->elementWalk;
  if (!resumable(w, block, container, first, h))
    w = {block, container, h.cellCount, first, 0, first, -1};
  if (w.count >= 0) return w.count;
  int64_t n = w.index;
  for (int32_t at = w.offset; at < end; n++) {
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return -1;
    at += cells;
  }
  w.count = int32_t(n);
  return n;
}

void forgetElementWalk(EngineContext* ctx) { ctx->elementWalk.block = 0; }

void forgetElementWalkIn(EngineContext* ctx, int32_t block) {
  if (ctx->elementWalk.block == block) ctx->elementWalk.block = 0;
}

void noteElementResized(EngineContext* ctx, const ElementWalkCursor& saved, int32_t oldBlock,
                        int32_t newBlock, int32_t at, int32_t oldCells, int32_t diff,
                        bool appended) {
  ElementWalkCursor w = saved;
  ctx->elementWalk.block = 0;
  if (w.block == 0 || w.block != oldBlock) return;
  const int32_t elementEnd = at + ContainerHeaderCells + oldCells;
  if (appended && w.container == at) {
    // New records after the old ones: the count is no longer known.
    w.cells += diff;
    w.count = -1;
  } else if (w.container >= at && w.container < elementEnd) {
    return;  // the walk was inside the rewritten element
  } else if (w.container > at) {
    w.container += diff;
    w.first += diff;
    w.offset += diff;
  } else if (w.container + ContainerHeaderCells + w.cells > at) {
    // The walked container holds the element.
    w.cells += diff;
    if (w.offset > at) w.offset += diff;
  }
  w.block = newBlock;
  ctx->elementWalk = w;
}
