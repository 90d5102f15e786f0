// Storing through a reference (OpcodeAssignReference) and keeping a variable block
// consistent when one of its elements changes size.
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

int storeThroughReference(EngineContext* ctx) {
  if (!isValidPosition(ctx, 1)) return ErrorIllegal;
  if (!isReferenceAt(ctx, 0)) {
    const int32_t* d = descriptorAt(ctx, 0);
    bool sequence = d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence;
    return sequence ? ErrorValueSequenceAssignment : ErrorIllegal;
  }
  const int32_t* v = descriptorAt(ctx, 1);
  const int32_t flags = v[0], cells = v[1], info = v[2];
  if (flags == ValueFlagContainer && info == ContainerKindValueSequence)
    return ErrorValueSequenceAssignment;
  if ((flags & ValueFlagReference) != 0 || flags == ValueFlagVoid) return ErrorIllegal;
  VariableReference r = loadReference(ctx, 0);
  const ElementWalks walks = ctx->elementWalks;
  const int32_t oldBlock = r.block;
  int32_t* slotWord = referenceSlotWord(ctx, r);
  uint64_t* base = variableBlockData(ctx, r.block);
  const int32_t total = ContainerHeaderCells + cellCountAt(base);
  const int32_t old = cellCountAt(base + r.offset);
  const int32_t diff = cells - old;
  const int32_t restFrom = r.offset + ContainerHeaderCells + old;
  const uint64_t* value = dataAt(ctx, 1);
  if (diff > 0) {
    // Room first (a heap overflow leaves everything as it was); a block
    // that grows keeps room to spare for the next growth.
    int st = reserveVariableBlock(ctx, slotWord, total, total + diff);
    if (st) return st;
    r.block = *slotWord;
    base = variableBlockData(ctx, r.block);
    std::memmove(base + restFrom + diff, base + restFrom, size_t(total - restFrom) * 8);
  } else if (diff < 0) {
    std::memmove(base + restFrom + diff, base + restFrom, size_t(total - restFrom) * 8);
  }
  if (cells > 0) std::memcpy(base + r.offset + ContainerHeaderCells, value, size_t(cells) * 8);
  adjustCellCountsFrom(ctx, r.block, r.offset, diff, &walks, oldBlock);
  const int32_t head[3] = {flags, cells, info};
  std::memcpy(base + r.offset, head, 12);
  if (diff < 0) trimVariableBlock(ctx, r.block, total + diff);
  noteElementResized(ctx, walks, oldBlock, r.block, r.offset, old, diff, false);
  popValues(ctx, 2);
  return StatusOk;
}
