// Indexing instructions on objects: when obj(i), obj{i}, obj.f, an
// assignment to one of them, or `end` inside an index fails on an object,
// the error path runs the method of the object's class ("subsref",
// "subsasgn", "end" ...) or the built-in of its extension type instead.
// The arguments are built from copies of the instruction's values, so that
// a failure for room leaves the stack as the instruction left it and the
// instruction runs again after growth; the call itself runs in a small code
// fragment, whose own instructions are retried the same way.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/entry.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"
#include "engine/vm/overload_args.h"

namespace {

void setMethod(IndexOverload* x, const char* name, int32_t inputs, int32_t outputs) {
  std::strncpy(x->method, name, sizeof x->method - 1);
  x->inputs = inputs;
  x->outputs = outputs;
}

// Builds the method's arguments on top of the instruction's values.
int buildArguments(EngineContext* ctx, const IndexOverload& x) {
  const int32_t op = x.instruction[0];
  if (op >= OpcodeIndexBeginning && op <= OpcodeMatrixCol)
    return buildIndexKeywordArguments(ctx, x.instruction);
  int st = copyValuesToTop(ctx, 0, x.operands);
  if (st) return st;
  return x.assignment ? buildSubsasgnArguments(ctx, x.instruction)
                      : buildSubsrefArguments(ctx, x.instruction);
}

// The instruction's own values go once the arguments are built; an
// assignment keeps its reference under them, which the fragment stores
// through.
void dropInstructionValues(EngineContext* ctx, const IndexOverload& x) {
  const int32_t op = x.instruction[0];
  if (op >= OpcodeIndexBeginning && op <= OpcodeMatrixCol) return;
  if (!x.assignment) {
    dropValuesBelowTop(ctx, x.inputs, x.operands);
    return;
  }
  dropValuesBelowTop(ctx, x.inputs, x.position);  // name or indices
  dropValuesBelowTop(ctx, x.inputs + 1, 1);       // the new value
}

// The fragment: the call, then for an assignment the result goes under the
// reference and (for 117, whose code has no store after it) is stored.
int32_t writeFragment(const IndexOverload& x, int32_t callOpcode, int32_t entry, uint16_t* code) {
  int32_t n = 0;
  code[n++] = uint16_t(callOpcode);
  if (callOpcode == OpcodeCallFunction) code[n++] = uint16_t(entry);
  code[n++] = uint16_t(x.inputs);
  code[n++] = uint16_t(x.assignment ? 1 : x.outputs);
  if (x.assignment) {
    code[n++] = OpcodeRotateValues;
    code[n++] = 2;
    code[n++] = 1;
    if (x.instruction[0] == OpcodeAssignIndexed) code[n++] = OpcodeAssignReference;
  }
  return n;
}

}  // namespace

bool describeIndexOverload(const uint16_t* instruction, IndexOverload* x) {
  *x = IndexOverload{};
  x->instruction = instruction;
  const int32_t op = instruction[0];
  const uint16_t* next = instruction + getInstructionLength(instruction);
  switch (op) {
    case OpcodeSelectField:
    case OpcodeSelectDynamicField:
    case OpcodeIndexReference:
      x->assignment = next[0] == OpcodeAssignReference;
      x->position = op == OpcodeSelectField ? 0
                    : op == OpcodeSelectDynamicField
                        ? 1
                        : countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
      if (x->assignment)
        setMethod(x, "subsasgn", 3, 1);
      else
        setMethod(x, "subsref", 2, 1);
      break;
    case OpcodeIndexValue:
    case OpcodeEvaluateIndex:
      x->position = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
      setMethod(x, "subsref", 2, int16_t(instruction[3]));
      break;
    case OpcodeAssignIndexed:
      x->assignment = true;
      x->position = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
      setMethod(x, "subsasgn", 3, 1);
      break;
    case OpcodeIndexBeginning:
    case OpcodeIndexEnd:
    case OpcodeMatrixRow:
    case OpcodeMatrixCol: {
      static const char* const names[4] = {"beginning", "end", "matrixrow", "matrixcol"};
      x->position = int16_t(instruction[1]);
      setMethod(x, names[op - OpcodeIndexBeginning], 3, 1);
      break;
    }
    default:
      return false;
  }
  x->operands = x->position + (x->assignment ? 2 : 1);
  return true;
}

int runIndexOverload(EngineContext* ctx, const IndexOverload& x, int32_t builtinOpcode,
                     const uint16_t* after) {
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  const int32_t scope = currentLibraryScope(ctx);
  int st = buildArguments(ctx, x);
  int32_t entry = -1;
  if (st == 0 && builtinOpcode == 0) {
    // The method of the object's class (the arguments on top choose it).
    NameKey classKey = 0;
    st = declareReadableFunction(ctx, x.method, scope);
    if (st == 0)
      st = resolveFunctionName(ctx, x.method, scope, x.inputs, x.outputs, &entry, &classKey,
                               nullptr, nullptr, nullptr);
    if (st == 0 && entry < 0) st = ErrorUndefinedFunOrVar;
  }
  uint16_t code[12];
  const int32_t count =
      writeFragment(x, builtinOpcode ? builtinOpcode : int32_t(OpcodeCallFunction), entry, code);
  if (st == 0) st = checkCodeFragmentRoom(ctx, count, 0);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropInstructionValues(ctx, x);
  saveProgramCounter(ctx, after);
  const int32_t nargin = x.inputs + (x.assignment ? 1 : 0);
  int32_t nargout = x.outputs;
  if (x.assignment) nargout = x.instruction[0] == OpcodeAssignIndexed ? 0 : 2;
  return runCodeFragment(ctx, code, count, nargin, nargout, 0, scope, true);
}

bool describeIndexedFieldRead(EngineContext* ctx, const uint16_t* instruction, int32_t* position) {
  const int32_t op = instruction[0];
  if (op != OpcodeIndexReferenceValue && op != OpcodeIndexDynamicField) return false;
  int32_t p = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
  if (op == OpcodeIndexDynamicField) p++;
  if (!isValidPosition(ctx, p)) return false;
  // An assignment through the object is the chain's, read down and written back.
  if (isReferenceAt(ctx, p) && loadReference(ctx, p).assign == 1) return false;
  if (!isObjectAt(ctx, p) && getStackBlockKind(ctx, p) < BlockKindFirstExtension) return false;
  *position = p;
  return true;
}

int runIndexedFieldRead(EngineContext* ctx, const uint16_t* instruction, int32_t position,
                        const uint16_t* after) {
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  const bool dynamic = instruction[0] == OpcodeIndexDynamicField;
  const int32_t k = countNonColonIndices(int16_t(instruction[1]), int16_t(instruction[2]));
  const uint16_t paren[4] = {OpcodeIndexValue, instruction[1], instruction[2], 1};
  // [x, indices (, name)] copied -> [x, S1, S2]: the "()" level, then the
  // "." level.
  int st = copyValuesToTop(ctx, 0, position + 1);
  if (st == 0 && dynamic) rotateTopValues(ctx, k + 2, k + 1);  // the name under x
  if (st == 0) st = buildSubsrefArguments(ctx, paren);
  if (st == 0 && dynamic) {
    rotateTopValues(ctx, 3, 1);
    const uint16_t field[1] = {OpcodeSelectDynamicField};
    st = buildSubsrefArguments(ctx, field);
  } else if (st == 0) {
    const uint16_t field[2] = {OpcodeSelectField, instruction[3]};
    st = buildSubsrefArguments(ctx, field);
  }
  // subsref(subsref(x, S1), S2): each level dispatches on its own value.
  const uint16_t code[8] = {OpcodeRotateValues, 3, 2, OpcodeSubsref,
                            OpcodeRotateValues, 2, 1, OpcodeSubsref};
  if (st == 0) st = checkCodeFragmentRoom(ctx, 8, 0);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropValuesBelowTop(ctx, 3, position + 1);
  saveProgramCounter(ctx, after);
  return runCodeFragment(ctx, code, 8, 3, 1, 0, currentLibraryScope(ctx), true);
}
