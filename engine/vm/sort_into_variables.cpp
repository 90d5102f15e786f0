// y = sort(x) and [y, i] = sort(x) made in the variables' heap blocks (see
// the header).
#include "engine/vm/sort_into_variables.h"

#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/element_walk.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/sort.h"
#include "engine/vm/borrowed_operands.h"

namespace {

// A block for a result of units units: the variable's own when it has that
// size and is not x's (which the sort still reads), else a new one.
int takeResultBlock(EngineContext* ctx, int32_t word, int32_t xBlock, int32_t units,
                    int32_t* block) {
  if (word > 0 && word != xBlock && variableBlockUnits(ctx, word) == units) {
    *block = word;
    return StatusOk;
  }
  return allocVariableBlock(ctx, units, block);
}

// Gives the slot its result block, freeing the value it held unless that
// block is the result itself.
void settleSlot(EngineContext* ctx, int32_t* word, int32_t block) {
  if (*word != block) freeVariableBlock(ctx, *word);
  *word = block;
  forgetElementWalkIn(ctx, block);
}

}  // namespace

int sortIntoVariable(EngineContext* ctx, int32_t* yWord, bool* done) {
  *done = false;
  const VariableReference r = loadReference(ctx, 0);
  uint64_t* e = referencedElement(ctx, r);
  const ContainerElementHeader h = loadElementHeader(e);
  if (r.offset != 0 || h.cellCount < LargeOperandCells || h.cellCount > INT32_MAX - 2)
    return StatusOk;
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  const int64_t workCells = valueSortWorkspaceCells(ctx, desc, e + ContainerHeaderCells);
  if (workCells < 0) return StatusOk;
  if (workCells > INT32_MAX) return ErrorDataOverflow;
  // The reference's descriptor gives way to the void value.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int st = workCells > 0 ? getDataStackTail(ctx, int32_t(workCells), nullptr) : StatusOk;
  if (st) return st;
  // y = sort(y) sorts in y's own block; otherwise y's block is reused when
  // of the size, or a new one replaces it (taken before the old one goes).
  const int32_t units = h.cellCount + ContainerHeaderCells;
  int32_t yBlock = r.block;
  if (*yWord != r.block) {
    st = takeResultBlock(ctx, *yWord, r.block, units, &yBlock);
    if (st) return st;
    std::memcpy(variableBlockData(ctx, yBlock), referencedElement(ctx, r), 8 * size_t(units));
  }
  settleSlot(ctx, yWord, yBlock);
  void* tail = nullptr;
  if (workCells > 0) getDataStackTail(ctx, int32_t(workCells), &tail);
  ctx->valueStackSteps +=
      sortValueInPlace(ctx, desc, variableBlockData(ctx, yBlock) + ContainerHeaderCells,
                       static_cast<uint64_t*>(tail));
  popValues(ctx, 1);
  *done = true;
  // The store that follows takes this and leaves y as made.
  return pushVoidValue(ctx);
}

int sortIntoVariables(EngineContext* ctx, int32_t* yWord, int32_t* iWord, bool* done) {
  *done = false;
  if (yWord == iWord) return StatusOk;
  const VariableReference r = loadReference(ctx, 0);
  const ContainerElementHeader h = loadElementHeader(referencedElement(ctx, r));
  // A plain real double matrix (flags 0), large enough for a copy to count.
  if (r.offset != 0 || h.flags != 0 || h.cellCount < LargeOperandCells || h.info <= 0 ||
      h.cellCount % h.info != 0 || h.cellCount / h.info > INT32_MAX)
    return StatusOk;
  // The reference's descriptor gives way to two: room for one more.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  const int32_t cells = h.cellCount, columns = h.info, rows = cells / columns;
  const int64_t workCells = doubleMatrixSortWorkspaceCells(rows, columns);
  if (workCells > INT32_MAX) return ErrorDataOverflow;
  int st = getDataStackTail(ctx, int32_t(workCells), nullptr);
  if (st) return st;
  // Both blocks are taken before either variable changes. With y as x
  // (`[x, i] = sort(x)`) the sort runs in x's own block.
  const int32_t units = cells + 2;
  int32_t yBlock = 0, iBlock = 0;
  if (*yWord == r.block) {
    yBlock = r.block;
  } else {
    st = takeResultBlock(ctx, *yWord, r.block, units, &yBlock);
    if (st) return st;
  }
  st = takeResultBlock(ctx, *iWord, r.block, units, &iBlock);
  if (st) {
    if (yBlock != *yWord && yBlock != r.block) freeVariableBlock(ctx, yBlock);
    return st;
  }
  void* tail = nullptr;
  getDataStackTail(ctx, int32_t(workCells), &tail);
  const int32_t head[4] = {0, cells, columns, 0};
  uint64_t* y = variableBlockData(ctx, yBlock);
  uint64_t* i = variableBlockData(ctx, iBlock);
  if (yBlock != r.block) std::memcpy(y, referencedElement(ctx, r), 8 * size_t(units));
  std::memcpy(i, head, sizeof head);
  ctx->valueStackSteps +=
      sortDoubleMatrixWithPositions(reinterpret_cast<double*>(y + ContainerHeaderCells),
                                    reinterpret_cast<double*>(i + ContainerHeaderCells), rows,
                                    columns, static_cast<uint64_t*>(tail));
  settleSlot(ctx, yWord, yBlock);
  settleSlot(ctx, iWord, iBlock);
  popValues(ctx, 1);
  *done = true;
  // The two stores that follow take these and leave the variables as made.
  st = pushVoidValue(ctx);
  return st ? st : pushVoidValue(ctx);
}
