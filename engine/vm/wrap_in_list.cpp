// `x = {x}`: the compiler passes x to the list literal as a reference (see
// wrap_in_list.h). A value in a variable block starts with its head
// {flags, cellCount, info, 0}, which is also the header of a record of a
// container holding it; so the list is made by writing the list's head in
// two units before the value. The block grows downwards into free room
// kept before it, so a loop of such statements costs amortised constant
// time per level instead of copying the whole nest to the stack and back.
#include "engine/vm/wrap_in_list.h"

#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/natives/concat_records.h"
#include "engine/vm/indexing.h"

namespace {

// Wraps in place when the store that follows goes to the referenced
// variable's own block; *done tells whether it did.
int tryWrap(EngineContext* ctx, const uint16_t* next, bool* done) {
  *done = false;
  const VariableReference r = loadReference(ctx, 0);
  if (next == nullptr || next[0] != OpcodeStoreVariable || int16_t(next[1]) != r.slot) return 0;
  if (r.offset != 0 || r.block <= 0 || *referenceSlotWord(ctx, r) != r.block) return 0;
  ContainerElementHeader h = loadElementHeader(referencedElement(ctx, r));
  const int32_t units = variableBlockUnits(ctx, r.block);
  if (h.cellCount < 0 || h.cellCount > units - ContainerHeaderCells ||
      h.cellCount > INT32_MAX - 2 * ContainerHeaderCells)
    return 0;
  const int32_t valueUnits = ContainerHeaderCells + h.cellCount;
  int32_t* slotWord = referenceSlotWord(ctx, r);
  const int st = prependToVariableBlock(ctx, slotWord, valueUnits, ContainerHeaderCells);
  if (st) return st;
  uint64_t* e = variableBlockData(ctx, *slotWord);
  h.key = 0;  // the value's head becomes an unnamed record
  storeRecordHeader(e + ContainerHeaderCells, h);
  storeRecordHeader(e, {ValueFlagContainer, valueUnits, ContainerKindList, 0});
  // The store that follows takes a void value and leaves the variable as
  // it now is.
  popValues(ctx, 1);
  *done = true;
  return pushVoidValue(ctx);
}

}  // namespace

int unwrapReferenceInPlace(EngineContext* ctx, int32_t* storedWord, bool* done) {
  *done = false;
  if (!isValidPosition(ctx, 0) || !isReferenceAt(ctx, 0)) return 0;
  const VariableReference r = loadReference(ctx, 0);
  if (r.created != 0 || r.block <= 0 || r.offset < ContainerHeaderCells) return 0;
  if (referenceSlotWord(ctx, r) != storedWord || *storedWord != r.block) return 0;
  const int32_t units = variableBlockUnits(ctx, r.block);
  ContainerElementHeader h = loadElementHeader(referencedElement(ctx, r));
  if (h.cellCount < 0 || int64_t(r.offset) + ContainerHeaderCells + h.cellCount > units) return 0;
  // The part's record header becomes the value's head, as a store writes
  // it; the units before and after it are freed.
  h.key = 0;
  storeRecordHeader(variableBlockData(ctx, r.block) + r.offset, h);
  shrinkVariableBlock(ctx, r.block, r.offset + ContainerHeaderCells + h.cellCount);
  dropVariableBlockFront(ctx, storedWord, r.offset);
  // The store that follows takes a void value and leaves the variable as
  // it now is.
  popValues(ctx, 1);
  *done = true;
  return pushVoidValue(ctx);
}

int wrapReferenceInList(EngineContext* ctx, const uint16_t* next) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  bool done = false;
  int st = tryWrap(ctx, next, &done);
  if (st || done) return st;
  st = resolveReferenceBelow(ctx, 0);
  if (st) return st;
  return natives::buildListLiteral(ctx, 1);
}
