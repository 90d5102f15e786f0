// Storing through a reference (OpcodeAssignReference) and keeping a variable block
// consistent when one of its elements changes size.
#include <algorithm>
#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/heap.h"
#include "engine/core/memory.h"
#include "engine/core/references.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/indexing.h"

namespace {

constexpr int ErrorValueSequenceAssignment = 43;

int32_t cellCountAt(const uint64_t* rec) {
  return loadInt32(reinterpret_cast<const uint8_t*>(rec) + 4);
}
void setCellCountAt(uint64_t* rec, int32_t v) {
  storeInt32(reinterpret_cast<uint8_t*>(rec) + 4, v);
}

}  // namespace

void trimVariableBlock(EngineContext* ctx, int32_t block, int32_t newUnits) {
  uint32_t* header = heapBlockHeader(ctx, block);
  const int32_t old = int32_t(*header & HeapSizeMask);
  if (newUnits >= old) return;
  *header = (*header & ~HeapSizeMask) | (uint32_t(newUnits) & HeapSizeMask);
  writeFreeHeapHeader(variableBlockData(ctx, block) + newUnits, old - newUnits - 1);
  lowerHeapFreeHint(ctx, block + newUnits, block + old);
}

void adjustEnclosingCellCounts(EngineContext* ctx, int32_t block, int32_t offset, int32_t diff) {
  adjustCellCountsFrom(ctx, block, offset, diff, nullptr, 0);
}

void adjustCellCountsFrom(EngineContext* ctx, int32_t block, int32_t offset, int32_t diff,
                          const ElementWalks* walks, int32_t walkBlock) {
  uint64_t* base = variableBlockData(ctx, block);
  int32_t at = 0;
  while (at < offset) {
    // at encloses the target: adjust it and look among its elements.
    containerRecordSteps++;  // the levels walked, for the work count
    uint64_t* rec = base + at;
    const int32_t cells = cellCountAt(rec);
    setCellCountAt(rec, cells + diff);
    int32_t child = at + ContainerHeaderCells;
    // A walk position inside this container and not past the target
    // starts the search there.
    for (int i = 0; walks && i < ElementWalkSlots; i++) {
      const ElementWalkCursor& w = walks->slot[i];
      if (w.block == walkBlock && w.block != 0 && w.container == at && w.cells == cells &&
          w.offset <= offset && w.offset >= child)
        child = w.offset;
    }
    for (;;) {
      const int32_t end = child + ContainerHeaderCells + cellCountAt(base + child);
      if (child >= offset || end > offset) break;
      child = end;
    }
    at = child;
  }
}

namespace {

// Units [from, to) of base become empty records' zero cells.
void zeroUnits(uint64_t* base, int32_t from, int32_t to) {
  if (to > from) std::memset(base + from, 0, size_t(to - from) * 8);
}

// Where a store moves nothing: a run of empty records, [from, to), after
// the element in its container. A run the walk that reached the element
// noted serves when it reaches past the element; otherwise the empty
// records right after the element are counted (each of their cells is
// zero, and counting from a record's start stays on records), and
// `counted` says so. Only all-zero records qualify: a struct array's empty
// fields carry their names, so a run of them shifted by a count of units
// that is not a multiple of its field count's two cells differs from
// itself in every record, and must move (so must filled elements after a
// store, as in a backward fill).
struct EmptyRun {
  int32_t from, to;
  bool counted;
};
EmptyRun emptyRunAfter(const uint64_t* base, const ElementWalkCursor& w, int32_t restFrom) {
  const int32_t end = w.container + ContainerHeaderCells + w.cells;
  if (w.emptyFrom >= 0 && w.emptyTo > restFrom)
    return {std::clamp(w.emptyFrom, restFrom, end), std::min(w.emptyTo, end), false};
  int32_t to = restFrom;
  while (end - to >= ContainerHeaderCells && base[to] == 0 && base[to + 1] == 0)
    to += ContainerHeaderCells;
  return {restFrom, to, true};
}

}  // namespace

int storeRecordThroughReference(EngineContext* ctx, VariableReference* r, const int32_t* head,
                                const uint64_t* value) {
  const int32_t cells = head[1];
  ElementWalks walks = ctx->elementWalks;
  const int32_t oldBlock = r->block;
  int32_t* slotWord = referenceSlotWord(ctx, *r);
  uint64_t* base = variableBlockData(ctx, r->block);
  const int32_t total = ContainerHeaderCells + cellCountAt(base);
  const int32_t old = cellCountAt(base + r->offset);
  const int32_t diff = cells - old;
  const int32_t restFrom = r->offset + ContainerHeaderCells + old;
  // What moves: the records between the element and a run of empty
  // records after it (a loop filling a preallocated cell moves none), and
  // everything after the run. The run's records only take zeros at its
  // new end.
  EmptyRun run{restFrom, restFrom, false};
  ElementWalkCursor* walk = diff != 0 ? findElementWalk(ctx, r->block, r->offset) : nullptr;
  if (walk) {
    run = emptyRunAfter(base, *walk, restFrom);
    ElementWalkCursor& noted = walks.slot[walk - ctx->elementWalks.slot];
    if (run.counted && run.to > run.from) {
      noted.emptyFrom = run.from;
      noted.emptyTo = run.to;
    }
  }
  if (diff > 0) {
    // Room first (a heap overflow leaves everything as it was); a block
    // that grows keeps room to spare for the next growth.
    int st = reserveVariableBlock(ctx, slotWord, total, total + diff);
    if (st) return st;
    r->block = *slotWord;
    base = variableBlockData(ctx, r->block);
    std::memmove(base + run.to + diff, base + run.to, size_t(total - run.to) * 8);
    std::memmove(base + restFrom + diff, base + restFrom, size_t(run.from - restFrom) * 8);
    zeroUnits(base, std::max(run.from + diff, run.to), run.to + diff);
  } else if (diff < 0) {
    std::memmove(base + restFrom + diff, base + restFrom, size_t(run.from - restFrom) * 8);
    zeroUnits(base, run.from + diff, std::min(run.from, run.to + diff));
    std::memmove(base + run.to + diff, base + run.to, size_t(total - run.to) * 8);
  }
  if (cells > 0) std::memcpy(base + r->offset + ContainerHeaderCells, value, size_t(cells) * 8);
  adjustCellCountsFrom(ctx, r->block, r->offset, diff, &walks, oldBlock);
  std::memcpy(base + r->offset, head, 12);
  if (diff < 0) trimVariableBlock(ctx, r->block, total + diff);
  noteElementResized(ctx, walks, oldBlock, r->block, r->offset, old, diff, false);
  return StatusOk;
}

int storeThroughReference(EngineContext* ctx) {
  if (!isValidPosition(ctx, 1)) return ErrorIllegal;
  if (!isReferenceAt(ctx, 0)) {
    const int32_t* d = descriptorAt(ctx, 0);
    bool sequence = d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence;
    return sequence ? ErrorValueSequenceAssignment : ErrorIllegal;
  }
  const int32_t* v = descriptorAt(ctx, 1);
  const int32_t head[3] = {v[0], v[1], v[2]};
  if (head[0] == ValueFlagContainer && head[2] == ContainerKindValueSequence)
    return ErrorValueSequenceAssignment;
  if ((head[0] & ValueFlagReference) != 0 || head[0] == ValueFlagVoid) return ErrorIllegal;
  VariableReference r = loadReference(ctx, 0);
  int st = storeRecordThroughReference(ctx, &r, head, dataAt(ctx, 1));
  if (st) return st;
  popValues(ctx, 2);
  return StatusOk;
}
