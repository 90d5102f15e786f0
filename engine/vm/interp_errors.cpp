// The error path of the interpreter: naming and locating an instruction's
// error, the overload fallback for wrong-type statuses (a method of an
// object's class, a built-in of an extension type, or the instruction again
// on double arguments), then the catch of the innermost try, or the end of
// the run with the message and the call stack.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/names.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/debug/callstack.h"
#include "engine/text/display.h"
#include "engine/text/streams.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/functable.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/overload_args.h"

namespace {
constexpr int MethodNameBytes = 32;
constexpr int ClassNameBytes = 28;

bool isOverloadStatus(int s) {
  return s == ErrorWrongType || s == ErrorWrongVariableType || s == ErrorFieldOfNonStruct ||
         s == ErrorElementOfNonList || s == ErrorInvalidFieldAccess || s == ErrorUndefinedField;
}

bool isDisplayOpcode(int32_t op) {
  return op == OpcodeDisp || op == OpcodeDisplayVariable || op == OpcodeStoreDisplay ||
         op == OpcodeDisplayResult;
}

bool isClassKey(int32_t kind) { return kind < 0 || kind > ContainerKindValueSequence; }

struct OverloadCall {
  char name[MethodNameBytes + 1] = {};
  int32_t inputs = 0;
  int32_t outputs = 0;
};

// Name and counts of the method that would run the failing instruction;
// false when the instruction has no overload.
bool describeOverload(EngineContext* ctx, int32_t op, const uint16_t* pc, OverloadCall* call) {
  if (isDisplayOpcode(op) && op != OpcodeDisp) {
    std::memcpy(call->name, "disp", 5);
    call->inputs = 1;
    call->outputs = 0;
    return true;
  }
  if (op >= BuiltinOpcodeBase || op < 0) {
    call->inputs = int16_t(pc[0]);
    call->outputs = int16_t(pc[1]);
  } else {
    const OpcodeRecord* r = getOpcodeRecord(op);
    if (r == nullptr || r->stackEffect == StackEffectNotPlain) return false;
    int32_t in = r->stackEffect >> 4, out = r->stackEffect & 15;
    int next = 0;
    call->inputs = in == StackEffectFromOperand ? int16_t(pc[next++]) : in;
    call->outputs = out == StackEffectFromOperand ? int16_t(pc[next]) : out;
  }
  char name[OpcodeNameBytes];
  getOpcodeName(ctx, op, false, name);
  std::memcpy(call->name, name, MethodNameBytes);
  return call->name[0] != 0;
}

// Class key of the first object among the top n values, deepest first; 0
// when none.
int32_t findObjectClass(EngineContext* ctx, int32_t n) {
  for (int32_t p = n - 1; p >= 0; p--) {
    if (!isValidPosition(ctx, p)) continue;
    const int32_t* d = descriptorAt(ctx, p);
    if (d[0] == ValueFlagContainer && isClassKey(d[2])) return d[2];
  }
  return 0;
}

// Type (info word) of the first typed block among the top n values.
int32_t findTypedArgument(EngineContext* ctx, int32_t n) {
  for (int32_t p = n - 1; p >= 0; p--) {
    if (isValidPosition(ctx, p) && (valueFlags(ctx, p) & ValueFlagTypedBlock))
      return valueInfo(ctx, p);
  }
  return 0;
}

void setMethodIdentifier(EngineContext* ctx, int32_t classKey, const char* method) {
  char id[sizeof ctx->errorIdentifier] = {};
  int position = 0;
  const char* bytes = nullptr;
  int length = 0;
  if (classKey < 0 && getNameByKey(ctx, classKey, &bytes, &length) == 0) {
    if (length > ClassNameBytes) length = ClassNameBytes;
    std::memcpy(id, bytes, size_t(length));
    position = length;
  }
  const char* tail[2] = {"::", method};
  for (const char* t : tail)
    for (; *t != 0 && position < int(sizeof id); t++) id[position++] = *t;
  std::memcpy(ctx->errorIdentifier, id, sizeof id);
}

bool admitsCounts(const BuiltinRecord* r, int32_t a, int32_t o) {
  if (a < r->minIn || (a > r->maxIn && r->maxIn < 64)) return false;
  if (o >= 0 ? o < r->minOut : r->minOut > 1) return false;
  return o <= r->maxOut || r->maxOut >= 64;
}

// The record of extension type `type` named like the method, or null;
// *opcode receives its built-in opcode.
const BuiltinRecord* findTypeRecord(EngineContext* ctx, int32_t type, const char* method,
                                    int32_t inputs, int32_t outputs, int32_t* opcode) {
  int32_t index = 0;
  for (int32_t t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& e = ctx->tableList[t];
    for (int32_t i = 0; i < e.count; i++, index++) {
      const BuiltinRecord* r = e.records + i;
      if (computeExtensionTypeId(t, r->flags) != type) continue;
      if (std::strncmp(r->name, method, sizeof r->name) != 0) continue;
      if (r->function != nullptr && admitsCounts(r, inputs, outputs)) {
        if (opcode != nullptr) *opcode = BuiltinOpcodeBase + index;
        return r;
      }
    }
  }
  return nullptr;
}

void releasePendingError(EngineContext* ctx) {
  freeVariableBlock(ctx, ctx->pendingErrorRecord);
  ctx->pendingErrorRecord = -1;
}

// The failed instruction's error, pending record, identifier and location.
void forgetInstructionError(EngineContext* ctx) {
  releasePendingError(ctx);
  clearErrorState(ctx);
}

enum OverloadOutcome { OverloadNone, OverloadHandled, OverloadFailed };

// Integer, char and logical arguments: the top `count` values converted to
// double, and the instruction runs again when one of them was.
OverloadOutcome retryOnDoubles(EngineContext* ctx, const uint16_t** pc, int32_t count, int* s) {
  bool changed = false;
  int st = count > 0 ? convertArgsToFloat(ctx, -count, false, &changed) : 0;
  if (st != 0 && st != ErrorWrongTypeInternal) {
    *s = st;
    return OverloadFailed;
  }
  if (!changed) return OverloadNone;
  *pc -= 1;  // the instruction runs again on doubles
  return OverloadHandled;
}

// A field read that found no such field (as opposed to an index or an
// assignment): the class's subsref may serve the name.
bool isMissingFieldRead(const IndexOverload& x, int s) {
  const int32_t op = x.instruction[0];
  return s == ErrorUndefinedField && !x.assignment &&
         (op == OpcodeSelectField || op == OpcodeSelectDynamicField);
}

// The innermost frame from f down that runs a function or was entered
// from the host (where an error is located); -1 when none.
int32_t placedFrame(EngineContext* ctx, int32_t f) {
  while (f >= 0) {
    const int32_t* w = frameAt(ctx, f);
    if (frameHasOwnPlace(w) || w[FrameCallerKind] == 0) return f;
    f = previousFrameIndex(ctx, f);
  }
  return -1;
}

// True when the running function is the subsref method of class classKey:
// its own read of a missing field of such an object would only call it
// again with the same name, so the read is the error. *caller receives the
// frame that called it (-1 when none).
bool runsOwnSubsref(EngineContext* ctx, int32_t classKey, int32_t* caller) {
  const int32_t f = placedFrame(ctx, ctx->frameIndex);
  if (f < 0 || frameAt(ctx, f)[FrameMethodClass] != classKey) return false;
  const char* bytes = nullptr;
  int32_t length = 0;
  if (getFunctionEntryName(ctx, frameAt(ctx, f)[FrameFunction], &bytes, &length) != 0 ||
      length != 7 || std::memcmp(bytes, "subsref", 7) != 0)
    return false;
  const int32_t below = previousFrameIndex(ctx, f);
  *caller = below >= 0 ? placedFrame(ctx, below) : -1;
  return true;
}

// The name of the missing field of a field read: the operand of a fixed
// name, the text on top for a dynamic one; 0 when it cannot be told.
NameKey missingFieldKey(EngineContext* ctx, const IndexOverload& x) {
  if (x.instruction[0] == OpcodeSelectField) return NameKey(int16_t(x.instruction[1]));
  if (!isCharValue(ctx, 0)) return 0;
  int count = 0, size = 0;
  void* data = nullptr;
  if (getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, nullptr, &data) != 0 || size != 2 ||
      count <= 0 || count > 32)
    return 0;
  char name[33];
  for (int i = 0; i < count; i++) {
    uint16_t c;
    std::memcpy(&c, static_cast<const uint8_t*>(data) + 2 * i, 2);
    name[i] = char(c & 0xFF);
  }
  return lookupNameKey(ctx, name, count);
}

// The missing field reported at the read that called the subsref, which
// is where the name was written.
void reportAtCaller(EngineContext* ctx, int32_t caller, NameKey key) {
  if (caller < 0 || key == 0) return;
  const int32_t own = ctx->frameIndex;
  ctx->frameIndex = caller;
  reportEngineError(ctx, ErrorUndefinedField, -1, key, -1, nullptr);
  ctx->frameIndex = own;
}

// The instruction's own error, kept aside while an overload is tried, so
// that it is reported as it was when the overload cannot serve it.
struct KeptError {
  int32_t record, code, function, line;
  char identifier[sizeof EngineContext::errorIdentifier];
};

void keepError(EngineContext* ctx, KeptError* k) {
  k->record = ctx->pendingErrorRecord;
  k->code = ctx->errorCode;
  k->function = ctx->errorFunction;
  k->line = ctx->errorLine;
  std::memcpy(k->identifier, ctx->errorIdentifier, sizeof k->identifier);
  ctx->pendingErrorRecord = -1;
}

void restoreError(EngineContext* ctx, const KeptError& k) {
  releasePendingError(ctx);
  ctx->pendingErrorRecord = k.record;
  ctx->errorCode = k.code;
  ctx->errorFunction = k.function;
  ctx->errorLine = k.line;
  std::memcpy(ctx->errorIdentifier, k.identifier, sizeof k.identifier);
}

// An indexing instruction on an object: the method of its class, or the
// built-in of its extension type; integer arrays retry on doubles.
OverloadOutcome tryIndexOverload(EngineContext* ctx, const uint16_t** pc, const IndexOverload& x,
                                 int* s) {
  const int32_t classKey = getStackObjectClass(ctx, x.position);
  // A missing field read inside the class's own subsref is not served by it
  // again (that would recurse until the recursion limit).
  const bool missingField = isClassKey(classKey) && isMissingFieldRead(x, *s);
  int32_t caller = -1;
  if (missingField && runsOwnSubsref(ctx, classKey, &caller)) {
    reportAtCaller(ctx, caller, missingFieldKey(ctx, x));
    return OverloadNone;
  }
  int32_t opcode = 0;
  if (!isClassKey(classKey)) {
    const int32_t type = getStackBlockKind(ctx, x.position);
    if (type >= BlockKindNumericArray && type <= BlockKindLogicalArray)
      return retryOnDoubles(ctx, pc, x.operands, s);
    if (type < BlockKindFirstExtension || ctx->tableCount == 0) return OverloadNone;
    if (findTypeRecord(ctx, type, x.method, x.inputs, x.outputs, &opcode) == nullptr)
      return OverloadNone;
  }
  const RunPosition before = ctx->runPosition;
  KeptError kept{};
  if (missingField) keepError(ctx, &kept);
  int st = runIndexOverload(ctx, x, opcode, x.instruction + getInstructionLength(x.instruction));
  if (missingField && st != 0 && !isOverflowStatus(st) &&
      (st == ErrorUndefinedFunOrVar || st == ErrorUndefinedFunction)) {
    // The class has no subsref: the field is what is missing.
    ctx->runPosition = before;
    restoreError(ctx, kept);
    return OverloadNone;
  }
  if (missingField) freeVariableBlock(ctx, kept.record);
  if (st == 0) {
    *pc = getProgramCounterPointer(ctx);
    return OverloadHandled;
  }
  ctx->runPosition = before;
  if (opcode == 0 && (st == ErrorUndefinedFunOrVar || st == ErrorUndefinedFunction)) {
    // No such method: the message names the class and the method.
    releasePendingError(ctx);
    st = ErrorUndefinedFunction;
  }
  if (opcode == 0 && !isOverflowStatus(st)) setMethodIdentifier(ctx, classKey, x.method);
  *s = st;
  return OverloadFailed;
}

// x(i).f read on an object: subsref level by level.
OverloadOutcome tryIndexedFieldRead(EngineContext* ctx, const uint16_t** pc, int32_t position,
                                    int* s) {
  const uint16_t* instruction = *pc - 1;
  const RunPosition before = ctx->runPosition;
  int st = runIndexedFieldRead(ctx, instruction, position,
                               instruction + getInstructionLength(instruction));
  if (st == 0) {
    *pc = getProgramCounterPointer(ctx);
    return OverloadHandled;
  }
  ctx->runPosition = before;
  *s = st;
  return OverloadFailed;
}

// A failed instruction given to its operands' overload: the method of an
// object's class, the built-in of an extension type, or, for integer
// arrays, the instruction again on doubles. On OverloadHandled *pc is where execution goes
// on (the caller forgets the instruction's error); on OverloadFailed *s is
// the status to report.
OverloadOutcome tryOverload(EngineContext* ctx, const uint16_t** pc, int32_t op, int* s) {
  IndexOverload index;
  if (describeIndexOverload(*pc - 1, &index)) return tryIndexOverload(ctx, pc, index, s);
  int32_t position = 0;
  if (describeIndexedFieldRead(ctx, *pc - 1, &position))
    return tryIndexedFieldRead(ctx, pc, position, s);
  OverloadCall call;
  if (!describeOverload(ctx, op, *pc, &call)) return OverloadNone;
  const uint16_t* instruction = *pc - 1;
  const uint16_t* after = instruction + getInstructionLength(instruction);
  int32_t classKey = findObjectClass(ctx, call.inputs);
  if (classKey != 0) {
    // The method returns to the instruction after the failing one.
    RunPosition before = ctx->runPosition;
    saveProgramCounter(ctx, after);
    int st = callFunctionByName(ctx, call.name, currentLibraryScope(ctx), call.inputs, call.outputs,
                                true, false, true);
    if (st == 0) {
      *pc = getProgramCounterPointer(ctx);
      return OverloadHandled;
    }
    ctx->runPosition = before;
    if (st == ErrorUndefinedFunOrVar && ctx->pendingErrorRecord > 0) {
      // No such method: the message names the class and the method.
      releasePendingError(ctx);
    }
    if (st != ErrorUndefinedFunOrVar) {
      setMethodIdentifier(ctx, classKey, call.name);
      *s = st;
      return OverloadFailed;
    }
    if (isDisplayOpcode(op)) {
      int st = displayValue(ctx, StreamFdOutput, true);
      if (st != 0) {
        *s = st;
        return OverloadFailed;
      }
      *pc = after;
      return OverloadHandled;
    }
    setMethodIdentifier(ctx, classKey, call.name);
    *s = ErrorUndefinedFunction;
    return OverloadFailed;
  }
  int32_t type = findTypedArgument(ctx, call.inputs);
  if (type >= BlockKindNumericArray && type <= BlockKindLogicalArray)
    return retryOnDoubles(ctx, pc, call.inputs, s);
  if (type < BlockKindFirstExtension || ctx->tableCount == 0) return OverloadNone;
  const BuiltinRecord* r = findTypeRecord(ctx, type, call.name, call.inputs, call.outputs, nullptr);
  if (r == nullptr) return OverloadNone;
  // The method of a type is a built-in like any other to the sandbox.
  if (currentFrameWord(ctx, FrameSandboxed, 0) != 0 && !isRecordInSafeSection(ctx, r)) {
    *s = ErrorSecurityViolation;
    return OverloadFailed;
  }
  saveProgramCounter(ctx, after);
  ctx->runningExtensionType = type;
  int st = reinterpret_cast<BuiltinFn>(r->function)(ctx, call.inputs, call.outputs,
                                                    getBuiltinRecordData(ctx, r));
  if (st != 0 && st != StatusSuspended) {
    *s = st;
    return OverloadFailed;
  }
  *pc = getProgramCounterPointer(ctx);
  return OverloadHandled;
}

}  // namespace

void dropFramesOfFailedRun(EngineContext* ctx, int s) {
  if (!isMainThreadCurrent(ctx) || ctx->runPosition.nestedRun != 0) return;
  if (isOverflowStatus(s) || isKernelOverflowStatus(s)) return;
  unwindFramesToMark(ctx, -1);
}

int handleInstructionError(EngineContext* ctx, const uint16_t** pc, int s, bool outermost) {
  // An engine thread's own stacks cannot grow with the block: their
  // overflow is an ordinary error of that thread.
  if (!isMainThreadCurrent(ctx) && s >= ErrorStackOverflow && s <= ErrorDataOverflowVar)
    s = ErrorOutOfMemory;
  // The owner could not grow the block: the overflow is the program's
  // error, with the message of no area in particular.
  // At the limit the block cannot grow: a message without room keeps the
  // code's short text instead of asking for growth again.
  bool atLimit = ctx->overflowAtLimit != 0;
  if (ctx->overflowAtLimit != 0 && (isOverflowStatus(s) || isKernelOverflowStatus(s))) {
    ctx->overflowAtLimit = 0;
    ctx->pendingReentry = 0;
    // What the failed work was short of is no measure of what comes next
    // (the catch block's own small values): a shortfall kept from it would
    // refuse them too.
    ctx->shortfallCode = 0;
    ctx->shortfallBytes = 0;
    releasePendingError(ctx);
    ctx->unstoredErrorCode = 0;
    s = ErrorOutOfMemory;
    // The place is this instruction's (an overflow's record keeps the
    // place of the error before it).
    setErrorLocation(ctx, s, 0);
  }
  // More memory cures an overflow: the instruction runs again from its
  // opcode when the host calls again after growing the block, and no try
  // sees it. A pending re-entry of a built-in is retried as that entry, from
  // the position past its instruction.
  if (isOverflowStatus(s) || isKernelOverflowStatus(s)) {
    if (ctx->pendingReentry == 0) saveProgramCounter(ctx, *pc - 1);
    return s;
  }
  if (ctx->errorFunction < 0 && ctx->errorLine <= 0) setErrorLocation(ctx, s, 0);
  int32_t op = s == StatusHalted || *pc == nullptr ? -1 : (*pc)[-1];
  if (ctx->errorIdentifier[0] == 0 && s != ErrorUser && s != StatusHalted && op >= 0) {
    char name[OpcodeNameBytes];
    getOpcodeName(ctx, op, true, name);
    std::memcpy(ctx->errorIdentifier, name, sizeof ctx->errorIdentifier);
  }
  bool chained = false;
  if (op >= 0) {
    s = continueObjectChain(ctx, pc, s, isOverloadStatus(s), &chained);
    if (chained && s == 0) {
      forgetInstructionError(ctx);
      return 0;
    }
    if (chained && isOverflowStatus(s)) {
      // The instruction runs again after growth: the chain left its values as
      // they were.
      if (ctx->pendingReentry == 0) saveProgramCounter(ctx, *pc - 1);
      forgetInstructionError(ctx);
      return s;
    }
    if (chained) releasePendingError(ctx);
  }
  if (!chained && isOverloadStatus(s) && op >= 0) {
    OverloadOutcome outcome = tryOverload(ctx, pc, op, &s);
    if (outcome == OverloadHandled) {
      // The failed instruction's error is dropped: its overload ran
      // instead, or it runs again on doubles.
      forgetInstructionError(ctx);
      return 0;
    }
    if (isOverflowStatus(s)) {
      // The instruction runs again after growth: the overload left its
      // values as they were.
      if (ctx->pendingReentry == 0) saveProgramCounter(ctx, *pc - 1);
      forgetInstructionError(ctx);
      return s;
    }
  }
  int stored = 0;
  char text[ErrorMessageCapacity];
  int length = 0;
  // The error's own message found no room (its raiser returned the code):
  // the short text of the code would take its place.
  const bool unstored = ctx->pendingErrorRecord <= 0 && s != 0 && ctx->unstoredErrorCode == s;
  ctx->unstoredErrorCode = 0;
  if (unstored && !atLimit) {
    stored = ErrorHeapOverflow;
  } else if (ctx->pendingErrorRecord <= 0 && (s < 0 || s == ErrorUser)) {
    // Raised by an identifier alone: no message was stored (a user error's
    // is its table row). The last record is an earlier error's, not this
    // one's text.
    stored = storePendingError(ctx, s, s < 0 ? "" : nullptr, 0, s == ErrorUser);
  } else if (ctx->pendingErrorRecord <= 0) {
    formatErrorMessage(ctx, s, true, text, ErrorMessageCapacity, &length);
    stored = storePendingError(ctx, s, text, length, false);
  }
  if (stored != 0 && op >= 0 && s != StatusHalted && !atLimit) {
    // No room for the message: the heap grows and the instruction, which
    // failed at its checks, runs again to raise it whole.
    if (ctx->pendingReentry == 0) saveProgramCounter(ctx, *pc - 1);
    forgetInstructionError(ctx);
    return stored;
  }
  // At the limit a message without room is kept outside the heap, as it
  // reads here.
  if (stored != 0 && length > 0)
    latchUnstoredLastError(ctx, text, length);
  else
    latchLastError(ctx);
  ctx->errorCode = s;
  if (s != StatusHalted) {
    bool pastSandbox = s == ErrorSecurityViolation || s == ErrorSecurityViolationGlobal;
    RunPosition caught{};
    if (unwindToEnclosingTry(ctx, pastSandbox, &caught)) {
      ctx->runPosition.kind = caught.kind;
      ctx->runPosition.pc = caught.pc;
      *pc = getProgramCounterPointer(ctx);
      return 0;
    }
  }
  chargeProfiledLine(ctx);
  ctx->runPosition.kind = CodeLocationNowhere;
  if (s != StatusCancelled && outermost) printCallStackAfterError(ctx, s);
  return s;
}
