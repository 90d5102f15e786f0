// Variable, display and call opcodes of the interpreter, and running a user
// function by name from the host.
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/containers.h"
#include "engine/core/errors.h"
#include "engine/core/frames.h"
#include "engine/core/locals.h"
#include "engine/core/planned_frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/concat.h"
#include "engine/text/display.h"
#include "engine/vm/borrowed_operands.h"
#include "engine/vm/call_sites.h"
#include "engine/vm/functable.h"
#include "engine/vm/globals.h"
#include "engine/vm/indexing.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"

int runLoadVariable(EngineContext* ctx, int32_t slot, const uint16_t* next) {
  // A large variable that a comparison or a transform reads is passed where
  // it lies.
  if (next != nullptr &&
      (comparesVariableInPlace(ctx, slot, next) || passesVariableInPlace(ctx, slot, next)))
    return pushVariableReference(ctx, slot, 0);
  // Every failed load reports 120 naming the slot's variable: which slots
  // would be unbound input arguments (123) is not known here.
  return loadLocalVariable(ctx, slot);
}

int runDisplayVariable(EngineContext* ctx, int32_t slot) {
  int st = loadLocalVariable(ctx, slot);
  if (st) return st;
  st = displayNamedResult(ctx, slot, false, true);
  // A display that failed leaves the stack as it found it (an object's
  // display method is called on the value left on top).
  if (st != 0 && st != ErrorWrongType) popValues(ctx, 1);
  return st;
}

int runStoreDisplay(EngineContext* ctx, int32_t slot) {
  if (!isValidPosition(ctx, 0)) return ErrorIllegal;
  const int32_t* d = descriptorAt(ctx, 0);
  if (d[0] == ValueFlagVoid) {
    popValues(ctx, 1);
    return 0;
  }
  if (d[0] == ValueFlagContainer && d[2] == ContainerKindValueSequence) {
    int count = 0;
    int st = explodeContainer(ctx, &count);
    if (st) return st;
    // Every element but the last is shown with disp, first element first.
    for (int left = count; left > 1; left--) {
      rotateTopValues(ctx, left, 1);
      st = nativeDisp(ctx, 1);
      if (st) return st;
    }
    if (count == 0) return 0;
  }
  // The echo's room is taken before the store: an echo that ran short
  // after it would run the store again on a stack it had changed.
  int room = 0;
  getDataStackFreeSpace(ctx, &room, nullptr);
  if (room < 8 * storedEchoRoomCells()) return ErrorDataOverflow;
  int st = storeLocalVariable(ctx, slot);
  if (st) return st;
  return runDisplayVariable(ctx, slot);
}

int runDeclareGlobal(EngineContext* ctx, int32_t slot, int32_t persistent) {
  if (currentFrameWord(ctx, FrameSandboxed, 0) != 0) return ErrorSecurityViolationGlobal;
  int32_t owner = persistent != 0 ? currentFrameWord(ctx, FrameFunction, -1) : -1;
  return declareGlobalOrPersistent(ctx, slot, owner);
}

int runCallValue(EngineContext* ctx, const uint16_t* pc, bool* reload) {
  *reload = false;
  int32_t n = int16_t(pc[0]), nout = int16_t(pc[1]);
  if (n < 1 || !isValidPosition(ctx, n - 1)) return ErrorIllegal;
  // No argument list: the function value lies under the empty marker.
  // Otherwise it goes under the arguments (whose comma lists the call
  // spreads and puts back should it fail).
  const int32_t* top = descriptorAt(ctx, 0);
  const bool marker = top[0] == 0 && top[1] == 0;
  if (marker) {
    // Its room is taken first (a push needs more than the room it leaves),
    // so that it can be put back.
    if (int st = pushEmptyMatrix(ctx); st != 0) return st;
    popValues(ctx, 2);
  } else {
    rotateTopValues(ctx, n, n - 1);
  }
  const int32_t count = marker ? n - 1 : n;
  const int32_t below = ctx->descTop - 3 * count;
  uint16_t operands[2] = {uint16_t(count), uint16_t(nout)};
  int st = callNativeOpcode(ctx, OpcodeCallValue, operands, pc + 2, reload);
  // A call that failed with its values as they were is undone, so that the
  // instruction run again (after growth, a wait or on converted values)
  // finds the n values it was compiled with.
  if (st != 0 && ctx->descTop - below == 3 * count) {
    if (!marker) {
      rotateTopValues(ctx, n, 1);
    } else if (int back = pushEmptyMatrix(ctx); back != 0) {
      st = back;
    }
  }
  return st;
}

// ---- re-entering a built-in after a prepared call ----

const uint16_t* reenteredInstruction(EngineContext* ctx) {
  const uint16_t* after = getProgramCounterPointer(ctx);
  if (after == nullptr || ctx->runPosition.pc < 6) return nullptr;
  return after - 2;
}

int retryPendingReentry(EngineContext* ctx) {
  int s = reenterCallingBuiltin(ctx, ctx->pendingReentry - 1);
  if (s == 0) return 0;
  const uint16_t* pc = reenteredInstruction(ctx);
  return handleInstructionError(ctx, &pc, s, ctx->running == 0);
}

// ---- running a function by name ----

static int reportRunFailure(EngineContext* ctx, const char* name, int status) {
  std::memset(ctx->errorIdentifier, 0, sizeof ctx->errorIdentifier);
  for (size_t i = 0; i < sizeof ctx->errorIdentifier && name[i] != 0; i++)
    ctx->errorIdentifier[i] = name[i];
  ctx->errorFunction = -1;
  ctx->errorLine = 0;
  printEngineError(ctx, status, false);
  ctx->runPosition.kind = CodeLocationNowhere;
  return status;
}

int runFunctionByName(EngineContext* ctx, const char* name, int32_t libraryScope, int32_t nargin,
                      int32_t nargout, uint8_t sandboxed, uint8_t timeSliced) {
  if (name == nullptr) name = "";
  int32_t entry = -1;
  NameKey classKey = 0;
  int st = resolveFunctionName(ctx, name, libraryScope, nargin, nargout, &entry, &classKey, nullptr,
                               nullptr, nullptr);
  if (st != 0) return reportRunFailure(ctx, name, st);
  if (entry < 0 || functionEntry(ctx, entry)[2] <= 0)
    return reportRunFailure(ctx, name, ErrorUndefinedFunction);
  int32_t offset = functionEntry(ctx, entry)[2];
  const auto* unit = reinterpret_cast<const int16_t*>(ctx->codeBase + offset);
  RunPosition host{CodeLocationNowhere, 0, 0};
  st = enterFunctionFrame(ctx, &host, unit, libraryScope, classKey, nargout, nargin, 0, 0, 0);
  if (st) return reportRunFailure(ctx, name, st);
  if (sandboxed) setCurrentFrameSandboxed(ctx);
  int32_t units = offset + UnitHeaderWords + unit[UnitWordInputCount];
  if ((unit[UnitWordFlags] & UnitFlagNoNameTable) == 0)
    units += FrameNameWords * 2 * unit[UnitWordVariableCount];
  ctx->runPosition = RunPosition{CodeLocationCodeArea, 0, 2 * units};
  return executeBytecode(ctx, timeSliced);
}
