// The resumable forward walk over the records of a container in a variable
// block.
#include "engine/core/element_walk.h"

#include <algorithm>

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

// Drops the positions kept for w's records that lie after `position`
// (records there moved).
void keepRecordTableUpTo(EngineContext* ctx, const ElementWalkCursor& w, int32_t position) {
  RecordTable& t = ctx->recordTable;
  if (w.tableMark == 0 || w.tableMark != t.mark) return;
  t.checkpoints = int32_t(std::upper_bound(t.checkpoint, t.checkpoint + t.checkpoints, position) -
                          t.checkpoint);
  t.count = int32_t(std::upper_bound(t.run, t.run + t.count, position) - t.run);
}

}  // namespace

const uint64_t* seekBlockRecord(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                                int64_t index) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = walkFor(ctx, block, container, first, h);
  if (w.count >= 0 && index >= w.count) return nullptr;
  const RecordTable& t = ctx->recordTable;
  const bool table = w.tableMark != 0 && w.tableMark == t.mark;
  if ((index < w.index && (index >= RecordTableSize || table)) ||
      (table && index - w.index > 2 * (int64_t(t.spacing) + RecordTableSize))) {
    // Behind the position and not near the first record, or far ahead of
    // it: positions kept for walking backwards find it (a loop from the
    // last element down, the last element after deleting the one after it,
    // reads at both ends in turn).
    const uint64_t* rec = seekBlockRecordBack(ctx, block, container, first, index);
    if (rec) {
      w.index = int32_t(index);
      w.offset = int32_t(rec - base);
    }
    return rec;
  }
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

const uint64_t* seekBlockRecordBack(EngineContext* ctx, int32_t block, int32_t container,
                                    int32_t first, int64_t index) {
  const int64_t count = countBlockRecords(ctx, block, container, first);
  if (index < 0 || index >= count) return nullptr;
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = walkFor(ctx, block, container, first, h);
  RecordTable& t = ctx->recordTable;
  const bool known = w.tableMark != 0 && w.tableMark == t.mark;
  const bool inRun = known && index >= t.from && index < int64_t(t.from) + t.count;
  // Without the checkpoint before index (dropped when records before it
  // changed size, or never taken for records appended since), the
  // checkpoints are taken again.
  if (!known || (!inRun && (t.checkpoints == 0 || index / t.spacing >= t.checkpoints))) {
    // One walk of every record leaves a checkpoint every spacing records.
    t.mark = t.mark == INT32_MAX ? 1 : t.mark + 1;
    t.spacing = int32_t((count + RecordTableSize - 1) / RecordTableSize);
    if (t.spacing < 1) t.spacing = 1;
    t.checkpoints = t.count = t.from = 0;
    int32_t at = first;
    for (int64_t i = 0; i < count; i++) {
      if (i % t.spacing == 0) t.checkpoint[t.checkpoints++] = at - first;
      const int32_t cells = recordCellsWithin(base, at, end);
      if (cells < 0) return nullptr;
      at += cells;
    }
    containerRecordSteps += count;
    w.tableMark = t.mark;
  }
  if (index < t.from || index >= int64_t(t.from) + t.count) {
    // Going backwards (no run yet, or the record just below it): the run
    // of records up to index, walked from the checkpoint before it; a jump
    // elsewhere walks only from the checkpoint before index.
    const int64_t back = index >= RecordTableSize ? index - RecordTableSize + 1 : 0;
    const bool backwards = t.count == 0 || index == int64_t(t.from) - 1;
    const int64_t from = backwards ? back : std::max(index / t.spacing * t.spacing, back);
    const int64_t c = from / t.spacing;
    int32_t at = first + t.checkpoint[c];
    for (int64_t i = c * t.spacing; i <= index; i++) {
      const int32_t cells = recordCellsWithin(base, at, end);
      if (cells < 0) {
        t.count = 0;
        return nullptr;
      }
      if (i >= from) t.run[i - from] = at - first;
      at += cells;
    }
    containerRecordSteps += index - c * t.spacing + 1;
    t.from = int32_t(from);
    t.count = int32_t(index - from + 1);
  }
  const int32_t at = first + t.run[index - t.from];
  return recordCellsWithin(base, at, end) < 0 ? nullptr : base + at;
}

void noteRecordsCut(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                    int64_t kept, int32_t cutAt, int32_t oldCells, int32_t newCells) {
  RecordTable& t = ctx->recordTable;
  for (ElementWalkCursor& w : ctx->elementWalks.slot) {
    if (w.block != block || block == 0) continue;
    if (w.container != container || w.first != first || w.cells != oldCells) {
      // Inside a record kept it would stay right; inside one cut it would
      // not. Walks are cheap to take again.
      w.block = 0;
      continue;
    }
    w.cells = newCells;
    w.count = int32_t(kept);
    if (w.offset > cutAt || w.index > kept) {
      w.index = int32_t(kept);
      w.offset = cutAt;
    }
    if (w.emptyTo > cutAt) w.emptyTo = cutAt;
    if (w.emptyFrom >= w.emptyTo) w.emptyFrom = w.emptyTo = -1;
    w.lowestKey = 0;
    if (w.tableMark != 0 && w.tableMark == t.mark && int64_t(t.from) + t.count > kept)
      t.count = t.from < kept ? int32_t(kept - t.from) : 0;
  }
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
      // one after the run leaves it. Positions kept for walking backwards
      // hold up to the element.
      w.cells += diff;
      keepRecordTableUpTo(ctx, w, at - w.first);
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
