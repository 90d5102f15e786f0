// The resumable forward walk over the records of a container in a variable
// block.
#include "engine/core/element_walk.h"

#include <algorithm>
#include <cstring>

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

// Records of a large container between checkpoints: a record is found in
// at most this many steps from the checkpoint before it.
constexpr int32_t DenseRecordSpacing = 8;
// First word of a heap block of checkpoints; the second is its capacity.
constexpr int32_t RecordTableTag = 0x52544231;
constexpr int32_t RecordTableBlockWords = 2;

// The positions kept for the walk position w, one of the context's slots.
RecordTable& tableOf(EngineContext* ctx, const ElementWalkCursor& w) {
  return ctx->recordTables[&w - ctx->elementWalks.slot];
}

void forgetTable(RecordTable& t) {
  t.mark = t.mark == INT32_MAX ? 1 : t.mark + 1;  // no walk position owns it now
  t.checkpoints = t.count = t.from = 0;
  t.block = t.capacity = 0;
}

bool ownsTableBlock(EngineContext* ctx, const RecordTable& t);

void dropTable(EngineContext* ctx, RecordTable& t) {
  const int32_t block = t.block;
  const bool owned = ownsTableBlock(ctx, t);
  forgetTable(t);
  if (owned) freeVariableBlock(ctx, block);
}

int32_t tableBlockUnits(int64_t capacity) {
  return int32_t((capacity + RecordTableBlockWords + 1) / 2);
}

// Whether the table's heap block is still the one it took: in use, of its
// size, with its tag (anything that frees the heap wholesale forgets it).
bool ownsTableBlock(EngineContext* ctx, const RecordTable& t) {
  if (t.block <= 0 || t.block >= ctx->heapUnits) return false;
  const uint32_t header = *heapBlockHeader(ctx, t.block);
  if ((header & HeapInUse) == 0 || int32_t(header & HeapSizeMask) != tableBlockUnits(t.capacity))
    return false;
  int32_t words[RecordTableBlockWords];
  std::memcpy(words, variableBlockData(ctx, t.block), sizeof words);
  return words[0] == RecordTableTag && words[1] == t.capacity;
}

int32_t* checkpointsOf(EngineContext* ctx, RecordTable& t) {
  if (t.block > 0)
    return reinterpret_cast<int32_t*>(variableBlockData(ctx, t.block)) + RecordTableBlockWords;
  return t.checkpoint;
}

int64_t checkpointCapacity(const RecordTable& t) {
  return t.block > 0 ? t.capacity : RecordTableSize;
}

// Makes room for the checkpoints of `count` records: a heap block, one
// checkpoint every few records, for a large container (the block of the
// last one kept when it is large enough), else the array in the context,
// spaced to fit. The heap block is only ever wanted, never needed: without
// room for it the array serves, so a read never fails for want of it.
void readyCheckpoints(EngineContext* ctx, RecordTable& t, int64_t count) {
  if (t.block > 0 && !ownsTableBlock(ctx, t)) t.block = t.capacity = 0;
  const int64_t wanted = (count + DenseRecordSpacing - 1) / DenseRecordSpacing;
  const bool dense = count > int64_t(RecordTableSize) * DenseRecordSpacing && count < INT32_MAX;
  if (dense && t.block > 0 && t.capacity >= wanted) {
    t.spacing = DenseRecordSpacing;
    return;
  }
  dropTable(ctx, t);
  if (dense) {
    // A quarter more, so that a growing container keeps its block a while.
    const int64_t capacity = std::min<int64_t>(wanted + wanted / 4, INT32_MAX / 2);
    int32_t block = 0;
    // A heap without room is no shortfall: nothing fails for want of it.
    const int32_t shortfallCode = ctx->shortfallCode;
    const int64_t shortfallBytes = ctx->shortfallBytes;
    if (allocVariableBlock(ctx, tableBlockUnits(capacity), &block) != 0) {
      ctx->shortfallCode = shortfallCode;
      ctx->shortfallBytes = shortfallBytes;
    } else if (block > 0) {
      const int32_t words[RecordTableBlockWords] = {RecordTableTag, int32_t(capacity)};
      std::memcpy(variableBlockData(ctx, block), words, sizeof words);
      t.block = block;
      t.capacity = int32_t(capacity);
      t.spacing = DenseRecordSpacing;
      return;
    }
  }
  t.spacing = int32_t(std::max<int64_t>(1, (count + RecordTableSize - 1) / RecordTableSize));
}

// Positions kept for w's records after `position` move by diff (a record
// at `position` was resized; what follows it shifted); a change before
// w's first record drops them.
void shiftRecordTableAfter(EngineContext* ctx, RecordTable& t, const ElementWalkCursor& w,
                           int32_t position, int32_t diff) {
  if (w.tableMark == 0 || w.tableMark != t.mark) return;
  if (position < 0) {
    t.checkpoints = t.count = 0;
    return;
  }
  if (diff == 0) return;
  int32_t* c = checkpointsOf(ctx, t);
  for (int32_t* p = std::upper_bound(c, c + t.checkpoints, position); p < c + t.checkpoints; p++)
    *p += diff;
  for (int32_t* p = std::upper_bound(t.run, t.run + t.count, position); p < t.run + t.count; p++)
    *p += diff;
}

// Takes the checkpoints of w's container again in one walk of its count
// records; false when a record is damaged.
bool buildCheckpoints(EngineContext* ctx, RecordTable& t, ElementWalkCursor& w,
                      const uint64_t* base, int32_t first, int32_t end, int64_t count) {
  t.mark = t.mark == INT32_MAX ? 1 : t.mark + 1;
  readyCheckpoints(ctx, t, count);
  int32_t* checkpoint = checkpointsOf(ctx, t);
  t.checkpoints = t.count = t.from = 0;
  int32_t at = first;
  for (int64_t i = 0; i < count; i++) {
    if (i % t.spacing == 0) checkpoint[t.checkpoints++] = at - first;
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return false;
    at += cells;
  }
  containerRecordSteps += count;
  w.tableMark = t.mark;
  return true;
}

// Checkpoints up to the one before record `index`, taken on from the last
// one kept when there is room (records were appended, or positions after
// a change were dropped); false when they must be taken again.
bool extendCheckpoints(EngineContext* ctx, RecordTable& t, const uint64_t* base, int32_t first,
                       int32_t end, int64_t index) {
  const int64_t needed = index / t.spacing + 1;
  if (needed <= t.checkpoints) return true;
  if (t.checkpoints == 0 || needed > checkpointCapacity(t)) return false;
  int32_t* checkpoint = checkpointsOf(ctx, t);
  int64_t i = int64_t(t.checkpoints - 1) * t.spacing;
  int32_t at = first + checkpoint[t.checkpoints - 1];
  const int64_t last = (needed - 1) * t.spacing;
  containerRecordSteps += last - i;
  for (; i < last; i++) {
    const int32_t cells = recordCellsWithin(base, at, end);
    if (cells < 0) return false;
    at += cells;
    if ((i + 1) % t.spacing == 0) checkpoint[t.checkpoints++] = at - first;
  }
  return true;
}

}  // namespace

const uint64_t* seekBlockRecord(EngineContext* ctx, int32_t block, int32_t container, int32_t first,
                                int64_t index) {
  const uint64_t* base = variableBlockData(ctx, block);
  const ContainerElementHeader h = loadElementHeader(base + container);
  const int32_t end = container + ContainerHeaderCells + h.cellCount;
  ElementWalkCursor& w = walkFor(ctx, block, container, first, h);
  if (w.count >= 0 && index >= w.count) return nullptr;
  const RecordTable& t = tableOf(ctx, w);
  const bool table = w.tableMark != 0 && w.tableMark == t.mark;
  if ((index < w.index && (index >= RecordTableSize || table)) ||
      (table && index - w.index > t.spacing)) {
    // Behind the position and not near the first record, or farther ahead
    // of it than a checkpoint: positions kept for the container find it (a
    // loop from the last element down, the last element after deleting the
    // one after it, reads at both ends in turn, reads at random).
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
  RecordTable& t = tableOf(ctx, w);
  const bool known = w.tableMark != 0 && w.tableMark == t.mark;
  const bool inRun = known && index >= t.from && index < int64_t(t.from) + t.count;
  // Without the checkpoint before index (dropped when records before it
  // changed, or never taken for records appended since), the checkpoints
  // are taken on from the last one kept, or all again.
  if (!inRun && !(known && extendCheckpoints(ctx, t, base, first, end, index)) &&
      !buildCheckpoints(ctx, t, w, base, first, end, count))
    return nullptr;
  if (index < t.from || index >= int64_t(t.from) + t.count) {
    // Going backwards (no run yet, or the record just below it): the run
    // of records up to index, walked from the checkpoint before it; a jump
    // elsewhere walks only from the checkpoint before index.
    const int64_t back = index >= RecordTableSize ? index - RecordTableSize + 1 : 0;
    const bool backwards = t.count == 0 || index == int64_t(t.from) - 1;
    const int64_t from = backwards ? back : std::max(index / t.spacing * t.spacing, back);
    const int64_t c = from / t.spacing;
    int32_t at = first + checkpointsOf(ctx, t)[c];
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
    RecordTable& t = tableOf(ctx, w);
    if (w.tableMark != 0 && w.tableMark == t.mark) {
      // Checkpoints and the run end with the records kept: records
      // appended later need not have the sizes of those cut.
      t.checkpoints = int32_t(std::min<int64_t>(t.checkpoints, (kept + t.spacing - 1) / t.spacing));
      if (int64_t(t.from) + t.count > kept) t.count = t.from < kept ? int32_t(kept - t.from) : 0;
    }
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

void forgetRecordTable(EngineContext* ctx) {
  for (RecordTable& t : ctx->recordTables) forgetTable(t);
}

void dropRecordTable(EngineContext* ctx) {
  for (RecordTable& t : ctx->recordTables) dropTable(ctx, t);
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
      shiftRecordTableAfter(ctx, ctx->recordTables[i], w, at - w.first, diff);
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
