// The index struct a "subsref" or "subsasgn" method receives: {type, subs}
// for a field selection, {subs, type} for an index, where subs lists the
// indices with the text ":" at each colon position.
#include "engine/vm/overload_args.h"

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/names.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"

namespace {

// The header of a local slot's value; false when the slot is undefined.
bool localHeader(EngineContext* ctx, int32_t slot, ContainerElementHeader* h) {
  const int32_t* word = resolveSlotWord(ctx, findVariableFrame(ctx), slot);
  if (word == nullptr || *word <= 0) return false;
  *h = loadElementHeader(variableBlockData(ctx, *word));
  return true;
}

// The descriptor of the value at depth, or of the element a reference
// there designates; false when there is no value.
bool stackHeader(EngineContext* ctx, int32_t depth, ContainerElementHeader* h) {
  if (depth < 0 || !isValidPosition(ctx, depth)) return false;
  if (isReferenceAt(ctx, depth)) {
    *h = loadElementHeader(referencedElement(ctx, loadReference(ctx, depth)));
    return true;
  }
  const int32_t* d = descriptorAt(ctx, depth);
  *h = {d[0], d[1], d[2], 0};
  return true;
}

int32_t containerKindOf(const ContainerElementHeader& h) {
  return (h.flags & ValueFlagContainer) ? h.info : 0;
}
int32_t blockKindOf(const ContainerElementHeader& h) {
  return (h.flags & ValueFlagTypedBlock) ? h.info : 0;
}

// A reference at depth becomes a copy of its element, in place.
int resolveReferenceAt(EngineContext* ctx, int depth) {
  if (!isReferenceAt(ctx, depth)) return StatusOk;
  rotateTopValues(ctx, depth + 1, 1);
  int st = resolveStackTopReference(ctx);
  rotateTopValues(ctx, depth + 1, depth);
  return st;
}

// Field form, the name on top: {type: ".", subs: name}.
int buildFieldStruct(EngineContext* ctx) {
  int st = pushByteString(ctx, 1, ".");
  if (st == 0) st = buildListOrStruct(ctx, 1, false, "type", 4);
  if (st) return st;
  rotateTopValues(ctx, 2, 1);
  return buildListOrStruct(ctx, 1, true, "subs", 4);
}

// Index form, the non-colon indices on top: {subs: {indices with ":"},
// type: "()" or "{}"}. A comma list among the indices gives subs its
// elements, as the written-out subscripts would.
int buildIndexStruct(EngineContext* ctx, int n, int32_t mask, bool brace) {
  int m = n - countNonColonIndices(n, mask);
  for (int i = 0; i < n && m > 0; i++) {
    if (!((uint32_t(mask) >> i) & 1u)) continue;
    int st = pushByteString(ctx, 1, ":");
    if (st) return st;
    // The colon goes down past the indices that follow position i.
    rotateTopValues(ctx, n - m - i + 1, n - m - i);
    m--;
  }
  int count = n;
  int st = expandValueSequences(ctx, n, &count);
  if (st == 0) st = buildListOrStruct(ctx, count, false, nullptr, 0);
  if (st == 0) st = buildListOrStruct(ctx, 1, false, "subs", 4);
  if (st == 0) st = pushByteString(ctx, 2, brace ? "{}" : "()");
  if (st == 0) st = buildListOrStruct(ctx, 1, true, "type", 4);
  return st;
}

// The field name of OpcodeSelectField pushed from its name key.
int pushFieldName(EngineContext* ctx, NameKey key) {
  const char* bytes = nullptr;
  int length = 0;
  if (getNameByKey(ctx, key, &bytes, &length)) return ErrorIllegal;
  return pushByteString(ctx, length, bytes);
}

// Builds the index struct of the instruction from the operands on top.
int buildStructFor(EngineContext* ctx, const uint16_t* instruction) {
  const int32_t op = instruction[0];
  if (op == OpcodeSelectField) {
    int st = pushFieldName(ctx, NameKey(int16_t(instruction[1])));
    return st ? st : buildFieldStruct(ctx);
  }
  if (op == OpcodeSelectDynamicField) return buildFieldStruct(ctx);
  return buildIndexStruct(ctx, int16_t(instruction[1]), int16_t(instruction[2]),
                          op == OpcodeIndexReference);
}

}  // namespace

int32_t getLocalObjectClass(EngineContext* ctx, int32_t slot) {
  ContainerElementHeader h{};
  return localHeader(ctx, slot, &h) ? containerKindOf(h) : 0;
}

int32_t getStackObjectClass(EngineContext* ctx, int32_t depth) {
  ContainerElementHeader h{};
  if (!stackHeader(ctx, depth, &h)) return 0;
  const int32_t kind = containerKindOf(h);
  if (isReferenceAt(ctx, depth)) return kind;
  return kind < 0 || kind > ContainerKindValueSequence ? kind : 0;
}

bool isObjectAt(EngineContext* ctx, int32_t depth) {
  const int32_t kind = getStackObjectClass(ctx, depth);
  return kind < 0 || kind > ContainerKindValueSequence;
}

int32_t getLocalBlockKind(EngineContext* ctx, int32_t slot) {
  ContainerElementHeader h{};
  return localHeader(ctx, slot, &h) ? blockKindOf(h) : 0;
}

int32_t getStackBlockKind(EngineContext* ctx, int32_t depth) {
  ContainerElementHeader h{};
  return stackHeader(ctx, depth, &h) ? blockKindOf(h) : 0;
}

int buildSubsrefArguments(EngineContext* ctx, const uint16_t* instruction) {
  switch (instruction[0]) {
    case OpcodeSelectField:
    case OpcodeSelectDynamicField:
    case OpcodeIndexValue:
    case OpcodeIndexReference:
    case OpcodeEvaluateIndex:
      break;
    default:
      return ErrorInvalidFieldAccess;
  }
  int st = buildStructFor(ctx, instruction);
  return st ? st : resolveReferenceAt(ctx, 1);
}

int buildSubsasgnArguments(EngineContext* ctx, const uint16_t* instruction) {
  switch (instruction[0]) {
    case OpcodeSelectField:
    case OpcodeSelectDynamicField:
    case OpcodeIndexReference:
    case OpcodeIndexReferenceValue:
    case OpcodeAssignIndexed:
      break;
    default:
      return ErrorInvalidFieldAccess;
  }
  int st = buildStructFor(ctx, instruction);
  if (st) return st;
  // new value, reference, struct -> struct, new value, object -> object,
  // struct, new value.
  rotateTopValues(ctx, 3, 2);
  st = resolveReferenceAt(ctx, 0);
  if (st) return st;
  rotateTopValues(ctx, 3, 2);
  return StatusOk;
}

int buildIndexKeywordArguments(EngineContext* ctx, const uint16_t* instruction) {
  const int32_t op = instruction[0];
  if (op < OpcodeIndexBeginning || op > OpcodeMatrixCol) return ErrorInvalidFieldAccess;
  const int depth = int16_t(instruction[1]);
  if (depth < 0 || !isValidPosition(ctx, depth)) return ErrorIllegal;
  int st = copyValuesToTop(ctx, depth, 1);
  if (st == 0) st = resolveReferenceAt(ctx, 0);
  if (st == 0) st = pushRealScalar(ctx, int16_t(instruction[2]));
  if (st == 0) st = pushRealScalar(ctx, int16_t(instruction[3]));
  return st;
}
