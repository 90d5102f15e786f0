// Assignment chains that pass through an object: q.x(2) = v, p(2).name = s,
// where q or p is an object whose class has subsref and subsasgn methods, or
// a value of an extension type. Those methods take one level of indexing
// each, so the chain is read down level by level and written back up:
// v1 = subsref(q, S1), ..., the last level assigned with subsasgn, each
// result assigned into the level above it, the outermost one stored into q.
//
// The step of an assignment chain (its reference made for assignment) that
// fails on the object, when the chain goes on past it, puts a pending-chain
// value in the reference's place: a container holding the reference and
// the index structs of the levels so far. Every later step of the chain
// fails on that value and adds its levels; `end` inside a later index reads
// down the levels first; the store (116) or indexed assignment (117) that
// ends the chain runs the reads and writes in a code fragment.
#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/entry.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/overload_args.h"

namespace {

// The pending chain's container kind: no class key is positive, and the
// plain kinds end at 4, so every indexing step fails on it.
constexpr int32_t PendingChainKind = 0x70000001;
// Levels a chain may hold; the fragment's buffer is sized for them.
constexpr int32_t MaxChainLevels = 16;
constexpr int32_t FragmentUnits = 16 * MaxChainLevels + 16;

bool isPendingChainAt(EngineContext* ctx, int32_t depth) {
  if (depth < 0 || !isValidPosition(ctx, depth)) return false;
  const int32_t* d = descriptorAt(ctx, depth);
  return d[0] == ValueFlagContainer && d[2] == PendingChainKind;
}

bool isIndexKeyword(int32_t op) { return op >= OpcodeIndexBeginning && op <= OpcodeMatrixCol; }

// Depth of the reference (or pending chain) an instruction of a target
// chain works on; false for other instructions.
bool chainPosition(const uint16_t* instruction, int32_t* position) {
  const int32_t op = instruction[0];
  switch (op) {
    case OpcodeSelectField:
    case OpcodeAssignReference:
      *position = 0;
      return true;
    case OpcodeSelectDynamicField:
      *position = 1;
      return true;
    case OpcodeIndexReference:
    case OpcodeIndexReferenceValue:
    case OpcodeAssignIndexed:
      *position = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
      return true;
    case OpcodeIndexDynamicField:
      *position = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2])) + 1;
      return true;
    default:
      break;
  }
  if (!isIndexKeyword(op)) return false;
  *position = int16_t(instruction[1]);
  return true;
}

// Values of the instruction from its reference up; the index keywords only
// read theirs.
int32_t operandCount(const uint16_t* instruction, int32_t position) {
  return isIndexKeyword(instruction[0]) ? 0 : position + 1;
}

// [chain, operands] -> [chain with the level of `instruction` added].
int appendLevel(EngineContext* ctx, const uint16_t* instruction) {
  int st = buildSubsrefArguments(ctx, instruction);
  return st ? st : appendElementWithKey(ctx, 0);
}

// [chain, operands of the step] -> [chain with the step's levels added]:
// one for a field or an index, two for an index followed by a field.
int appendStepLevels(EngineContext* ctx, const uint16_t* instruction) {
  const int32_t op = instruction[0];
  const uint16_t paren[4] = {OpcodeIndexValue, instruction[1], instruction[2], 1};
  switch (op) {
    case OpcodeSelectField:
    case OpcodeSelectDynamicField:
    case OpcodeIndexReference:
      return appendLevel(ctx, instruction);
    case OpcodeAssignIndexed:
      return appendLevel(ctx, paren);
    case OpcodeIndexReferenceValue: {
      int st = appendLevel(ctx, paren);
      const uint16_t field[2] = {OpcodeSelectField, instruction[3]};
      return st ? st : appendLevel(ctx, field);
    }
    case OpcodeIndexDynamicField: {
      // [chain, indices, name] -> [name, chain, indices]
      const int32_t k = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
      rotateTopValues(ctx, k + 2, k + 1);
      int st = appendLevel(ctx, paren);
      if (st) return st;
      rotateTopValues(ctx, 2, 1);
      const uint16_t field[1] = {OpcodeSelectDynamicField};
      return appendLevel(ctx, field);
    }
    default:
      return ErrorIllegal;
  }
}

// The first failing step on an object in an assignment chain that goes on
// past it: a reference made for assignment to an object or a value of an
// extension type. A step followed by the store is the one-level subsasgn of
// the overload path.
bool startsChain(EngineContext* ctx, const uint16_t* instruction, int32_t position,
                 bool overloadStatus) {
  const int32_t op = instruction[0];
  if (op != OpcodeSelectField && op != OpcodeSelectDynamicField && op != OpcodeIndexReference &&
      op != OpcodeIndexReferenceValue && op != OpcodeIndexDynamicField)
    return false;
  if (!overloadStatus || !isValidPosition(ctx, position) || !isReferenceAt(ctx, position))
    return false;
  if (loadReference(ctx, position).assign != 1) return false;
  const uint16_t* next = instruction + getInstructionLength(instruction);
  if (op != OpcodeIndexReferenceValue && op != OpcodeIndexDynamicField &&
      next[0] == OpcodeAssignReference)
    return false;
  if (isObjectAt(ctx, position)) return true;
  return getStackBlockKind(ctx, position) >= BlockKindFirstExtension;
}

// Copies of the chain and the step's operands on top, with the reference of
// a new chain wrapped as one first: [chain, operands].
int copyStepValues(EngineContext* ctx, int32_t position, int32_t operands, bool start) {
  if (!start) return copyValuesToTop(ctx, 0, operands);
  int st = copyValuesToTop(ctx, position, 1);
  if (st == 0) st = buildListOrStruct(ctx, 1, false, nullptr, 0);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = PendingChainKind;
  return copyValuesToTop(ctx, 1, position);
}

// Chain on top -> [reference, v0, S1 ... Sk] with v0 a copy of the object;
// *levels receives k.
int unpackChain(EngineContext* ctx, int32_t* levels) {
  int count = 0;
  int st = explodeContainer(ctx, &count);
  if (st) return st;
  const int32_t k = count - 1;
  if (k < 1 || !isReferenceAt(ctx, k)) return ErrorIllegal;
  if (k > MaxChainLevels) return ErrorBadDimension;
  st = copyValuesToTop(ctx, k, 1);
  if (st == 0) st = resolveStackTopReference(ctx);
  if (st) return st;
  rotateTopValues(ctx, k + 1, k);
  *levels = k;
  return StatusOk;
}

void put(uint16_t* code, int32_t* n, int32_t a, int32_t b, int32_t c) {
  code[(*n)++] = uint16_t(a);
  code[(*n)++] = uint16_t(b);
  code[(*n)++] = uint16_t(c);
}

// From [v0, S1 ... Sk] under `extra` values on top: v(k-1) =
// subsref(... subsref(v0, S1) ..., S(k-1)), the v's pushed in turn (the
// reading half of the chain).
int32_t writeDescent(uint16_t* code, int32_t k, int32_t extra) {
  int32_t n = 0;
  // v(i-1) then S(i) to the top, subsref (93) gives v(i).
  for (int32_t i = 1; i < k; i++) {
    if (i == 1)
      put(code, &n, OpcodeCopyValues, k + extra + 1, 1);
    else
      put(code, &n, OpcodeCopyValues, 1, 1);
    put(code, &n, OpcodeCopyValues, k + extra + 1, 1);
    code[n++] = OpcodeSubsref;
  }
  return n;
}

// The assignment: inputs [reference, v0, S1 ... Sk, new value], no output.
int32_t writeAssignment(uint16_t* code, int32_t k) {
  int32_t n = writeDescent(code, k, 1);
  // The new value above v1 ... v(k-1), then w(i-1) = subsasgn(v(i-1), S(i),
  // w(i)) upwards, S(i) taken from under the v's.
  if (k > 1) put(code, &n, OpcodeRotateValues, k, 1);
  for (int32_t i = k; i >= 2; i--) {
    put(code, &n, OpcodeRotateValues, i + 1, 1);
    put(code, &n, OpcodeRotateValues, 2, 1);
    code[n++] = OpcodeSubsasgn;
  }
  code[n++] = OpcodeSubsasgn;
  put(code, &n, OpcodeRotateValues, 2, 1);
  code[n++] = OpcodeAssignReference;
  return n;
}

// `end` (or another index keyword) of the level below the chain: inputs
// [v0, S1 ... Sk], one output.
int32_t writeIndexKeyword(uint16_t* code, int32_t k, const uint16_t* instruction) {
  int32_t n = 0;
  for (int32_t i = 1; i <= k; i++) {
    // [v(i-1), S(i) ... S(k)] -> [S(i+1) ... S(k), v(i-1), S(i)] -> v(i) at the bottom.
    put(code, &n, OpcodeRotateValues, k - i + 2, 2);
    code[n++] = OpcodeSubsref;
    put(code, &n, OpcodeRotateValues, k - i + 1, k - i);
  }
  // The keyword on the value now on top (depth 0), which then goes.
  code[n++] = instruction[0];
  put(code, &n, 0, instruction[2], instruction[3]);
  put(code, &n, OpcodeRotateValues, 2, 1);
  code[n++] = OpcodePop;
  return n;
}

// The instruction that ends or reads the chain: the fragment that does it
// with the arguments built on top. [reference, v0, S1 ... Sk, new value]
// for the end, [v0, S1 ... Sk] for an index keyword.
int buildChainFragment(EngineContext* ctx, const uint16_t* instruction, int32_t position,
                       uint16_t* code, int32_t* count, int32_t* nargin) {
  const int32_t op = instruction[0];
  int32_t k = 0;
  if (isIndexKeyword(op)) {
    int st = copyValuesToTop(ctx, position, 1);
    if (st == 0) st = unpackChain(ctx, &k);
    if (st) return st;
    dropValuesBelowTop(ctx, k + 1, 1);  // the reference
    *count = writeIndexKeyword(code, k, instruction);
    *nargin = k + 1;
    return StatusOk;
  }
  // [new value, chain, indices] copied, the last level added.
  int st = copyValuesToTop(ctx, 0, position + 2);
  if (st == 0 && op == OpcodeAssignIndexed) st = appendStepLevels(ctx, instruction);
  if (st == 0) st = unpackChain(ctx, &k);
  if (st) return st;
  // [new value, reference, v0, S1 ... Sk] -> [reference, v0, S1 ... Sk, new value]
  rotateTopValues(ctx, k + 3, 1);
  *count = writeAssignment(code, k);
  *nargin = k + 3;
  return StatusOk;
}

}  // namespace

int continueObjectChain(EngineContext* ctx, const uint16_t** pc, int s, bool overloadStatus,
                        bool* handled) {
  *handled = false;
  const uint16_t* instruction = *pc - 1;
  int32_t position = 0;
  if (!chainPosition(instruction, &position)) return s;
  const int32_t op = instruction[0];
  const bool pending = isPendingChainAt(ctx, position);
  const bool start = !pending && startsChain(ctx, instruction, position, overloadStatus);
  if (!pending && !start) return s;
  *handled = true;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  const int32_t operands = operandCount(instruction, position);
  const uint16_t* after = instruction + getInstructionLength(instruction);
  int st = 0;
  if (op != OpcodeAssignReference && op != OpcodeAssignIndexed && !isIndexKeyword(op)) {
    // A step inside the chain: its levels join the chain.
    st = copyStepValues(ctx, position, operands, start);
    if (st == 0) st = appendStepLevels(ctx, instruction);
    int records = 0;
    if (st == 0) st = getContainerElements(ctx, 0, &records, nullptr);
    if (st == 0 && records - 1 > MaxChainLevels) st = ErrorBadDimension;
    if (st) {
      ctx->descTop = descTop;
      ctx->dataUsed = dataUsed;
      return st;
    }
    dropValuesBelowTop(ctx, 1, operands);
    *pc = after;
    return StatusOk;
  }
  uint16_t code[FragmentUnits];
  int32_t count = 0, nargin = 0;
  st = buildChainFragment(ctx, instruction, position, code, &count, &nargin);
  if (st == 0) st = checkCodeFragmentRoom(ctx, count, 0);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  // The end consumes its values; an index keyword leaves the chain in place.
  if (!isIndexKeyword(op)) dropValuesBelowTop(ctx, nargin, position + 2);
  saveProgramCounter(ctx, after);
  st = runCodeFragment(ctx, code, count, nargin, isIndexKeyword(op) ? 1 : 0, 0,
                       currentLibraryScope(ctx), true);
  if (st == 0) *pc = getProgramCounterPointer(ctx);
  return st;
}
