// executeBytecode: the loop head (the instruction counter that paces the
// interrupt poll, queued calls, thread time slices), the general ways of
// every instruction that the short ways (runShortWays) leave to it, and what
// each status of an instruction leads to. The program counter is written
// back to the run position whenever the loop calls out to code that may
// read or move it.
#include <bit>
#include <cmath>

#include "engine/bytecode/opcodes.h"
#include "engine/core/args.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/interrupts.h"
#include "engine/core/locals.h"
#include "engine/core/planned_frames.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/text/display.h"
#include "engine/vm/call_sites.h"
#include "engine/vm/index_range.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_fast.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/interp_short_ways.h"
#include "engine/vm/loops.h"

namespace {

// Counted instructions between two interrupt polls, less one: the poll is
// made when the count before an instruction exceeds this.
constexpr int PollCountLimit = 501;

// The poll limit of the loop's fast heads while nothing else needs the loop
// head: no engine thread has its slice accounted and no queued call waits.
// Otherwise -1, so that every fast head takes the full checks. Only calls
// out of the loop start threads or queue calls, and the loop takes this
// again after each of them.
inline int quietLimit(const EngineContext* ctx) {
  return ctx->threadList == 0 && ctx->callQueueLength == 0 ? PollCountLimit : -1;
}

constexpr double Pi = 3.141592653589793;

// A real scalar written in place; 1 or 3 when a stack is full.
inline int pushScalarInline(EngineContext* ctx, double x) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, 1)) return ErrorDataOverflow;
  storeDouble(ctx->dataBase + ctx->dataUsed, x);
  commitPush(ctx, 0, 1, 1);
  return 0;
}

// The debugging stop of a status 505: the position is kept for the
// debugger when the frame asked for a stop.
void keepDebugPosition(EngineContext* ctx, const uint16_t* pc) {
  ctx->errorCode = StatusDebugging;
  if (ctx->frameIndex < 0) return;
  int32_t* frame = ctx->descBase + ctx->frameIndex;
  if (frame[FrameStepState] < 2) return;
  saveProgramCounter(ctx, pc);
  frame[FrameDebugKind] = ctx->runPosition.kind;
  frame[FrameDebugPc] = ctx->runPosition.pc;
}

void clearRunningFlag(EngineContext* ctx) {
  if (ctx->runPosition.nestedRun == 0) ctx->running = 0;
}

// Exit when the program counter became null: the code returned to the host.
int leaveWhenDone(EngineContext* ctx) {
  ctx->runPosition.kind = CodeLocationNowhere;
  if (!isMainThreadCurrent(ctx)) switchToMainThread(ctx);
  clearRunningFlag(ctx);
  return ctx->runPosition.kind != CodeLocationNowhere ? StatusSuspended : 0;
}

// The common exit with status s.
int leaveRun(EngineContext* ctx, int s) {
  if (!isMainThreadCurrent(ctx)) {
    bool keepsThread =
        s == 0 || s == StatusSuspended || s == StatusBlockedRetry || isOverflowStatus(s);
    if (keepsThread) {
      switchToMainThread(ctx);
    } else {
      removeCurrentThread(ctx);
    }
  }
  clearRunningFlag(ctx);
  return s == StatusBlockedRetry ? StatusSuspended : s;
}

}  // namespace

int executeBytecode(EngineContext* ctx, uint8_t timeSliced) {
  if (ctx->running && ctx->runPosition.nestedRun == 0) return 0;
  ctx->suspendedAtStatement = 0;
  if (ctx->errorCode == StatusDebugging) return StatusDebugging;
  if (ctx->pendingReentry > 0) {
    int st = retryPendingReentry(ctx);
    if (st != 0) return st;
  }
  runCallQueueTurn(ctx);
  if (ctx->runPosition.kind == CodeLocationNowhere) {
    if (ctx->threadList == 0) return 0;
    switchThreads(ctx);
  }
  if (ctx->clockCallback != nullptr && ctx->threadList != 0)
    ctx->clockCallback(ctx->clockUserData, 0, 1);
  // The loop's state, which the short ways take over at every fetch.
  LoopState state;
  state.timeSliced = timeSliced != 0;
  const uint16_t*& pc = state.pc;
  int32_t& counter = state.counter;
  int32_t& limit = state.limit;
  pc = getProgramCounterPointer(ctx);
  // A run started by a native inside another (str2obj, callbacks) leaves
  // its frames to that native: only the outermost run drops them.
  const bool insideAnotherRun = ctx->running != 0;
  ctx->running = 1;
  int s = 0;
  int32_t op = 0;
  // Set by the fast heads on their way to the checks: nothing has called
  // out of the loop since the call memo was last good.
  bool keepCallMemo = false;

// The loop head after an instruction that called out of the loop: frames
// may have changed and the error state may have been set.
head:
  if (pc == nullptr) return leaveWhenDone(ctx);
  state.slotFirst = -1;
  if (ctx->pendingErrorRecord > 0) {
    freeVariableBlock(ctx, ctx->pendingErrorRecord);
    ctx->pendingErrorRecord = -1;
  }
  ctx->errorFunction = -1;
  ctx->errorLine = -1;
  ctx->errorIdentifier[0] = 0;

// Before an instruction: a queued call's turn and the interrupt poll.
// The call memo is forgotten unless the loop came from a fast head (no call
// out since the memo was last good) and neither a queued call nor the poll
// changed what it was made from.
checks:
  if (ctx->callQueueLength > 0) {
    state.slotFirst = -1;
    saveProgramCounter(ctx, pc);
    runCallQueueTurn(ctx);
    pc = getProgramCounterPointer(ctx);
    if (pc == nullptr) return leaveWhenDone(ctx);
    keepCallMemo = false;
  }
  if (counter++ > PollCountLimit) {
    state.slotFirst = -1;
    const CallMemoStamp before = callMemoStamp(ctx);
    if (pollUserInterrupt(ctx)) {
      s = StatusHalted;
      goto failed;
    }
    counter = 0;
    if (!(callMemoStamp(ctx) == before)) keepCallMemo = false;
  }
  limit = quietLimit(ctx);
  state.hooks = hasLineHooks(ctx);
  if (!keepCallMemo) forgetCallMemo(state.callMemo);
  keepCallMemo = false;
  goto fetch;

// The loop head after an instruction that leaves the error state as the
// last full head reset it: the checks are made only when one is due
// (limit), and an engine thread's slice is accounted at next.
fastNext:
  if (counter++ <= limit) goto fetch;
  counter--;
fastNextSlow:
  if (ctx->threadList != 0) goto next;
  keepCallMemo = true;
  goto checks;

// The same after a backward jump, which accounts an engine thread's slice
// too: a loop without counted instructions must still let the other
// threads run.
fastHead:
  if (counter++ <= limit) goto fetch;
  counter--;
  goto fastNextSlow;

fetch:
  op = runShortWays(ctx, &state);
  if (op == ShortWaysHeadDue) goto fastNextSlow;
  if (op == ShortWaysJumpHeadDue) goto fastNextSlow;
  if (op == ShortWaysLeftCode) goto leftCode;
  // The instruction's short way, if it has one, declined: the general ways.
  switch (op) {
    // ---- bookkeeping: straight back to the fetch, not counted ----
    case OpcodeNop:
      goto fetch;
    case OpcodePushZero:
    case OpcodePushOne:
      s = pushScalarInline(ctx, op == OpcodePushOne ? 1.0 : 0.0);
      if (s) goto failed;
      goto fetch;
    case OpcodePop:
      if (areValuesAboveFrame(ctx, 1)) popValues(ctx, 1);
      goto fetch;
    case OpcodeSkip:
      pc += 1;
      goto fetch;
    case OpcodeJump: {
      int32_t d = int16_t(pc[0]);
      pc += 1 + d;
      if (timeSliced && d < 0) {
        s = checkYieldPoint(ctx);
        goto yielded;
      }
      // A backward jump counts towards the interrupt poll: a loop with an
      // empty body must still be stoppable.
      if (d < 0) goto fastHead;
      goto fetch;
    }
    case OpcodeLine:
      if ((ctx->largeBlockFreed & ctx->shrinkAtStatements) != 0 && isShrinkPoint(ctx)) {
        // The host gives memory back before this statement runs.
        ctx->largeBlockFreed = 0;
        ctx->suspendedAtStatement = 1;
        saveProgramCounter(ctx, pc - 1);
        return leaveRun(ctx, StatusSuspended);
      }
      if (!lineMarkerFast(ctx, state.hooks, pc)) {
        s = runLineMarker(ctx, pc);
        if (s == StatusDebugging) {
          clearRunningFlag(ctx);
          return StatusDebugging;
        }
        // A trace line reached the host, which may have changed anything.
        limit = quietLimit(ctx);
        state.hooks = hasLineHooks(ctx);
        forgetCallMemo(state.callMemo);
      }
      pc += 2;
      goto fetch;

    // ---- literal pushes ----
    case OpcodePi:
      s = pushScalarInline(ctx, Pi);
      if (s) goto failed;
      goto next;
    case OpcodeGoldenratio:
      s = pushScalarInline(ctx, (std::sqrt(5.0) + 1) / 2);
      if (s) goto failed;
      goto next;
    case OpcodePushSmallReal:
      s = pushScalarInline(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto fastNext;
    case OpcodePushReal:
      s = pushScalarInline(ctx, readCodeDouble(pc));
      if (s) goto failed;
      pc += 4;
      goto fastNext;
    case OpcodeI:
    case OpcodePushSmallImaginary:
    case OpcodePushImaginary:
    case OpcodePushSingle:
    case OpcodePushSingleImaginary:
    case OpcodePushInt8:
    case OpcodePushInt16:
    case OpcodePushInt32:
    case OpcodePushUint8:
    case OpcodePushUint16:
    case OpcodePushUint32:
    case OpcodePushInt32Wide:
    case OpcodePushUint32Wide:
    case OpcodePushInt64:
    case OpcodePushUint64:
    case OpcodePushInt64Wide:
    case OpcodePushUint64Wide:
    case OpcodePushRange:
    case OpcodePushByteString:
    case OpcodePushWideString:
    case OpcodePushByteData:
    case OpcodePushVoid:
    case OpcodePushNamedArgMarker:
    case OpcodeEchoByteString:
    case OpcodeEchoWideString:
    case OpcodePushEmpty:
    case OpcodeInfo:
      s = pushLiteralOpcode(ctx, op, pc);
      if (s) goto failed;
      pc += getInstructionLength(pc - 1) - 1;
      goto next;

    // ---- stack ----
    case OpcodeCopyValues: {
      int32_t a = int16_t(pc[0]), m = int16_t(pc[1]);
      if (a < m || m < 0 || !areValuesAboveFrame(ctx, a)) {
        s = ErrorIllegal;
        goto failed;
      }
      s = copyValuesToTop(ctx, a - m, m);
      if (s) goto failed;
      pc += 2;
      goto next;
    }
    case OpcodeRotateValues: {
      int32_t n = int16_t(pc[0]), k = int16_t(pc[1]);
      if (n > 0 && k >= 0 && k <= n && areValuesAboveFrame(ctx, n)) rotateTopValues(ctx, n, k);
      pc += 2;
      goto next;
    }

    // ---- variables and display ----
    case OpcodeLoadVariable:
      s = runLoadVariable(ctx, int16_t(pc[0]), pc + 1);
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeStoreVariable:
      s = storeLocalVariable(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeClearVariable:
      clearLocalVariable(ctx, int16_t(pc[0]));
      pc += 1;
      goto next;
    case OpcodeDisplayVariable:
      s = runDisplayVariable(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeDisplayResult:
      s = displayNamedResult(ctx, int16_t(pc[0]), false, true);
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeStoreDisplay:
      s = runStoreDisplay(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeDeclareGlobal:
      s = runDeclareGlobal(ctx, int16_t(pc[0]), int16_t(pc[1]));
      if (s) goto failed;
      pc += 2;
      goto next;

    // ---- control flow ----
    case OpcodeJumpIfTrue:
    case OpcodeJumpIfFalse: {
      bool truth = false;
      s = popConditionValue(ctx, &truth);
      if (s) goto failed;
      int32_t d = int16_t(pc[0]);
      if (truth == (op == OpcodeJumpIfTrue)) {
        pc += 1 + d;
        if (op == OpcodeJumpIfFalse && timeSliced && d < 0) {
          s = checkYieldPoint(ctx);
          goto yielded;
        }
      } else {
        pc += 1;
      }
      goto fastNext;
    }
    case OpcodeOrElse:
    case OpcodeAndThen: {
      bool truth = false;
      s = popConditionValue(ctx, &truth);
      if (s) goto failed;
      if (truth == (op == OpcodeOrElse)) {
        // The condition stays as the value of the expression.
        repushPoppedValue(ctx);
        pc += 1 + int16_t(pc[0]);
      } else {
        pc += 1;
      }
      goto next;
    }
    case OpcodeCaseTest: {
      bool match = false;
      s = caseTest(ctx, &match);
      if (s) goto failed;
      pc += match ? 1 : 1 + int16_t(pc[0]);
      goto next;
    }
    case OpcodeForNextRange:
    case OpcodeForNextElement:
      s = op == OpcodeForNextRange ? forNextRange(ctx) : forNextElement(ctx);
      if (s == ErrorIndexOutOfRange) {
        pc += 1 + int16_t(pc[0]);
        goto next;
      }
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeForRange:
      s = runForRange(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeRangeLastValue:
      s = runRangeLastValue(ctx);
      if (s) goto failed;
      goto next;
    case OpcodeReturn:
    case OpcodeEnd: {
      if (op == OpcodeReturn && ctx->profileCounters > 0) chargeProfiledLine(ctx);
      int32_t frame = ctx->frameIndex;
      FrameLeft left;
      if (op == OpcodeReturn && returnPlainly(ctx, &left)) {
        // Back in the caller's code: nothing touched the error state.
        pc = programCounterAt(ctx, left.callerKind, left.callerPc);
        if (pc != nullptr) {
          state.slotFirst = -1;  // the caller's, found again when needed
          goto fastNext;
        }
        goto leftCode;
      }
      s = op == OpcodeReturn ? returnFromFunction(ctx) : leaveUnitFrame(ctx);
      if (s) {
        // With the frame left, the failure is the re-entered built-in's.
        if (ctx->frameIndex != frame) pc = reenteredInstruction(ctx);
        goto failed;
      }
      pc = reloadProgramCounter(ctx);
      if (pc == nullptr) goto leftCode;
      goto next;
    }
    case OpcodeTry:
      runTryInstruction(ctx, pc);
      pc += 2;
      goto next;
    case OpcodeAssert:
      s = runAssert(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeEndThread:
      if (!isMainThreadCurrent(ctx)) {
        removeCurrentThread(ctx);
        pc = getProgramCounterPointer(ctx);
        if (pc == nullptr) {
          clearRunningFlag(ctx);
          return 0;
        }
        goto next;
      }
      ctx->runPosition.kind = CodeLocationNowhere;
      clearRunningFlag(ctx);
      return 0;
    case OpcodeCallValue: {
      bool reload = false;
      s = runCallValue(ctx, pc, &reload);
      if (s) goto failed;
      pc = reload ? getProgramCounterPointer(ctx) : pc + 2;
      goto next;
    }

    case OpcodeColon:
      // x(a:s:b), A(a:b, :) and A(:, a:b) read and x(a:s:b) = v written
      // without building the range (real arrays): the colon and the index or assignment
      // instruction as one, both counted.
      if (indexByRangeSubscript(ctx, pc)) {
        pc += 5;
        counter++;
        goto fastNext;
      }
      if (assignByRangeSubscript(ctx, pc)) {
        pc += 4;
        counter++;
        goto fastNext;
      }
      goto native;

    default:
      // Calls of user functions, arithmetic and comparisons, references
      // and the opcodes of natives.
      if (op >= 0 && op < OpcodeCount && op != OpcodeUnusedCall) goto native;
      // Built-in records, and the call opcode that is never run.
      s = runBuiltinInstruction(ctx, pc, op);
      if (s == StatusSuspended || s == StatusDebugging) pc = getProgramCounterPointer(ctx);
      if (s) goto failed;
      pc = getProgramCounterPointer(ctx);
      goto next;
  }

native : {
  // Calls of user functions, built-ins of plain real scalars, references,
  // element reads and writes of local variables take their short ways
  // there when they can.
  const uint16_t* end = pc - 1 + getInstructionLength(pc - 1);
  int way = NativeWayGeneral;
  s = runNativeInstruction(ctx, op, pc, end, state.slotFirst, state.slotLimit, &way);
  if (s) goto failed;
  if (way == NativeWayShortcut) {
    // (Such a short way runs no code and changes no function, code, limit
    // or hook: the call memo stays good, and the calls that follow a
    // built-in of plain scalars such as abs(x) are not planned again.)
    pc = end;
    goto fastNext;
  }
  // After any other native the memo is kept only when what it was made
  // from is as it was, as across the interrupt poll: then the calls after
  // numel(x) or size(x) in a function's body are not planned again either.
  keepCallMemo = way == NativeWayGeneralSameCalls && ctx->threadList == 0;
  pc = way == NativeWayReload ? reloadProgramCounter(ctx) : end;
}

next:
  // Time slices of the engine threads.
  if (ctx->threadList != 0 && sliceExpired(ctx)) {
    saveProgramCounter(ctx, pc);
    if (!switchThreads(ctx)) {
      clearRunningFlag(ctx);
      return 0;
    }
    pc = getProgramCounterPointer(ctx);
  }
  goto head;

// A return went back to the host's code: a thread other than the main one
// ends there, and the main thread goes on; else the run is done.
leftCode:
  if (!isMainThreadCurrent(ctx)) {
    removeCurrentThread(ctx);
    if (!isMainThreadCurrent(ctx)) switchToMainThread(ctx);
    pc = getProgramCounterPointer(ctx);
  }
  if (pc == nullptr) {
    clearRunningFlag(ctx);
    return 0;
  }
  goto next;

failed:
  switch (s) {
    case StatusThreadSleeping:
      pc = pc - 1 + getInstructionLength(pc - 1);
      saveProgramCounter(ctx, pc);
      goto switchThread;
    case StatusInputPending:
      saveProgramCounter(ctx, pc - 1);
      return leaveRun(ctx, StatusInputPending);
    case StatusBlockedRetry:
      pc -= 1;
      saveProgramCounter(ctx, pc);
      if (!isMainThreadCurrent(ctx)) return leaveRun(ctx, StatusBlockedRetry);
      goto switchThread;
    case StatusSuspended:
      s = checkYieldPoint(ctx);
      goto yielded;
    case StatusDebugging:
      goto yielded;
    default:
      goto instructionError;
  }

// The running thread waits or sleeps: another thread gets its turn.
switchThread:
  if (!switchThreads(ctx)) {
    clearRunningFlag(ctx);
    return 0;
  }
  if (isMainThreadCurrent(ctx)) {
    s = checkYieldPoint(ctx);
    goto yielded;
  }
  pc = getProgramCounterPointer(ctx);
  s = 0;
  goto head;

yielded:
  if (s == StatusSuspended) {
    saveProgramCounter(ctx, pc);
    return leaveRun(ctx, StatusSuspended);
  }
  if (s == StatusDebugging) {
    keepDebugPosition(ctx, pc);
    return leaveRun(ctx, StatusDebugging);
  }

instructionError : {
  // The error path moves its own copy of the program counter.
  const uint16_t* at = pc;
  s = handleInstructionError(ctx, &at, s, !insideAnotherRun);
  pc = at;
}
  if (s == 0) goto head;
  if (endFailedThread(ctx, s)) {
    // The main thread goes on from where it was.
    pc = getProgramCounterPointer(ctx);
    if (pc == nullptr) {
      clearRunningFlag(ctx);
      return 0;
    }
    goto next;
  }
  if (!insideAnotherRun) dropFramesOfFailedRun(ctx, s);
  return leaveRun(ctx, s);
}
