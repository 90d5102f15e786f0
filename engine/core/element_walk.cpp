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

// The position kept for this run of this container, or a slot taken for it
// (cleared) when none names it as it is now.
ElementWalkCursor& walkFor(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                           const ContainerElementHeader& h) {
  ElementWalks& walks = ctx->elementWalks;
  for (ElementWalkCursor& w : walks.slot) {
    if (w.block != block || w.container != container || w.first != first) continue;
    if (w.cells == h.cellCount && h.flags == ValueFlagContainer) return w;
    w.block = 0;  // the container changed under it
  }
  walks.next = (walks.next + 1) % ElementWalkSlots;
  if (walks.next < 0) walks.next = 0;
  ElementWalkCursor& w = walks.slot[walks.next];
  w = newElementWalk(block, container, h.cellCount, first, 0, first);
  return w;
}

}  // namespace

const uint64_t* seekBlockRecord(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                                int64_t index) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = walkFor(ctx, block, container, first, h);
  if (w.count >= 0 && index >= w.count) return nullptr;
  int64_t i = 0;
  int32_t at = first;
  if (index >= w.index) {
    i = w.index;
    at = w.offset;
  }
  containerRecordSteps += index - i;
  for (; i < index; i++) {
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return nullptr;
    at += cells;
  }
  if (recordCellsWithin(base, at, end) < 0) return nullptr;
  w.index = int32_t(i);
  w.offset = at;
  return base + at;
}

int64_t countBlockRecords(EngineContext* ctx, int32_t block, int32_t container, int32_t first) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = walkFor(ctx, block, container, first, h);
  if (w.count >= 0) return w.count;
  int64_t n = w.index;
  for (int32_t at = w.offset; at < end; n++) {
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return -1;
    at += cells;
  }
  containerRecordSteps += n - w.index;
  w.count = int32_t(n);
  return n;
}

void noteRecordsAppended(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                         int64_t oldRecords, int32_t at, int64_t newRecords) {
  if (newRecords > INT32_MAX) return;
  const ContainerElementHeader h = loadElementHeader(variableBlockData(ctx, block) + container);
  ElementWalkCursor& w = walkFor(ctx, block, container, first, h);
  w.index = int32_t(oldRecords);
  w.offset = at;
  w.count = int32_t(newRecords);
}

void forgetElementWalk(EngineContext* ctx) {
  for (ElementWalkCursor& w : ctx->elementWalks.slot) w.block = 0;
}

void noteElementResized(EngineContext* ctx, const ElementWalks& saved, int32_t oldBlock,
                        int32_t newBlock, int32_t at, int32_t oldCells, int32_t diff,
                        bool appended) {
  const int32_t elementEnd = at + ContainerHeaderCells + oldCells;
  for (int i = 0; i < ElementWalkSlots; i++) {
    ElementWalkCursor w = saved.slot[i];
    ElementWalkCursor& now = ctx->elementWalks.slot[i];
    if (w.block == 0 || w.block != oldBlock) continue;  // other blocks are untouched
    now.block = 0;
    if (appended && w.container == at) {
      // New records after the old ones: the count is no longer known, nor
      // whether they are empty.
      w.cells += diff;
      w.count = -1;
      w.emptyFrom = w.emptyTo = -1;
    } else if (w.container >= at && w.container < elementEnd) {
      continue;  // the walk was inside the rewritten element
    } else if (w.container > at) {
      w.container += diff;
      w.first += diff;
      w.offset += diff;
      if (w.emptyFrom >= 0) {
        w.emptyFrom += diff;
        w.emptyTo += diff;
      }
    } else if (w.container + ContainerHeaderCells + w.cells > at) {
      // The walked container holds the element. An element in the run of
      // empty records is one of its own records: the run starts after it;
      // one after the run leaves it.
      w.cells += diff;
      if (w.offset > at) w.offset += diff;
      if (w.emptyFrom >= 0 && at < w.emptyTo) {
        w.emptyFrom = at >= w.emptyFrom ? elementEnd + diff : w.emptyFrom + diff;
        w.emptyTo += diff;
      }
    }
    w.block = newBlock;
    now = w;
  }
}

ElementWalkCursor* findElementWalk(EngineContext* ctx, int32_t block, int32_t at) {
  for (ElementWalkCursor& w : ctx->elementWalks.slot) {
    if (w.block != block || w.block == 0 || w.offset != at || w.container >= at) continue;
    const ContainerElementHeader h = loadElementHeader(variableBlockData(ctx, block) + w.container);
    if (h.flags == ValueFlagContainer && h.cellCount == w.cells &&
        at < w.container + ContainerHeaderCells + w.cells)
      return &w;
  }
  return nullptr;
}

int32_t lowestFieldKey(EngineContext* ctx, int32_t block, int32_t container) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  ElementWalkCursor& w = walkFor(ctx, block, container, container + ContainerHeaderCells, h);
  if (w.lowestKey != 0) return w.lowestKey;
  int32_t lowest = 1;
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  for (int32_t at = container + ContainerHeaderCells; at < end;) {
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return INT32_MIN;
    const int32_t key = loadElementHeader(base + at).key;
    if (key != 0 && key < lowest) lowest = key;
    at += cells;
  }
  w.lowestKey = lowest;
  return lowest;
}

void noteFieldAppended(EngineContext* ctx, int32_t block, int32_t container, int32_t key) {
  for (ElementWalkCursor& w : ctx->elementWalks.slot)
    if (w.block == block && block != 0 && w.container == container && w.lowestKey != 0 &&
        key != 0 && key < w.lowestKey)
      w.lowestKey = key;
}

void noteRecordRewritten(EngineContext* ctx, int32_t block, int32_t at, int32_t cells) {
  const ElementWalks saved = ctx->elementWalks;
  noteElementResized(ctx, saved, block, block, at, cells, 0, false);
}
