// executeBytecode: fetch and dispatch over one dense switch, the instruction
// counter that paces the interrupt poll, thread time slices, and what each
// status of an instruction leads to. The program counter lives in a local
// pointer and is written back to the run position whenever the loop calls
// out to code that may read or move it.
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
#include "engine/vm/interp.h"
#include "engine/vm/interp_fast.h"
#include "engine/vm/interp_internal.h"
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

// True when the `extra` counted instructions that follow the one just
// counted can run without passing the loop head: none of them would be
// polled, no engine thread needs its slice accounted and no queued call
// waits for its turn (limit is quietLimit's). Fused instruction sequences
// run only then, and count every instruction they stand for.
inline bool canRunWithoutHead(int counter, int limit, int extra) {
  return counter + extra <= limit + 1;
}

constexpr double Pi = 3.141592653589793;

// A fused real result r: into [store w] when that follows at pc and the
// slot takes it in place (the store counted), else pushed.
[[gnu::always_inline]] inline void storeOrPushReal(EngineContext* ctx, SlotCache& slots,
                                                   const uint16_t** pc, int* counter, int limit,
                                                   double r) {
  if ((*pc)[0] == OpcodeStoreVariable && canRunWithoutHead(*counter, limit, 1) &&
      storeRealScalarFast(ctx, slots, int16_t((*pc)[1]), r)) {
    *counter += 1;
    *pc += 2;
    return;
  }
  storeDouble(ctx->dataBase + ctx->dataUsed, r);
  commitPush(ctx, 0, 1, 1);
}

// What follows an element e of a real matrix just read (pc after the
// reading sequence), as in x(i) = x(i-1) + 1: [push c] [arithmetic] or
// [load y] [arithmetic] on a real scalar y applies at once, and then
// [reference w, creating] [load j] [assign indexed 1 0] writes the result
// into w(j) in place when w is a real matrix and j a whole real scalar
// within it. Each instruction taken is counted as the loop counts it; what
// is not taken runs as usual, the value pushed (room for one value was
// checked by the read).
[[gnu::always_inline]] inline void finishElementRead(EngineContext* ctx, SlotCache& slots,
                                                     const uint16_t** at, int* counter, int limit,
                                                     double e) {
  const uint16_t* pc = *at;
  double c = 0;
  int32_t units = smallConstantAt(pc, &c), counted = pc[0] == OpcodePushSmallReal ? 1 : 0;
  if (units == 0 && pc[0] == OpcodeLoadVariable && isArithmeticOfReals(pc[2]) &&
      realScalarSlot(ctx, slots, int16_t(pc[1]), &c)) {
    units = 2;
    counted = 1;
  }
  if (units > 0 && isArithmeticOfReals(pc[units]) &&
      canRunWithoutHead(*counter, limit, counted + 1)) {
    e = arithmeticOfReals(pc[units], e, c);
    *counter += counted + 1;
    pc += units + 1;
    double j;
    int32_t block;
    uint64_t* to;
    if (pc[0] == OpcodeVariableReferenceCreate && pc[2] == OpcodeLoadVariable &&
        pc[4] == OpcodeAssignIndexed && pc[5] == 1 && pc[6] == 0 &&
        canRunWithoutHead(*counter, limit, 3) && hasDataRoom(ctx, ReferenceCells + 2) &&
        realScalarSlot(ctx, slots, int16_t(pc[3]), &j) &&
        (to = realElementOfSlot(ctx, slots, int16_t(pc[1]), j, &block)) != nullptr) {
      forgetElementWalkIn(ctx, block);  // as every in-place rewrite does
      storeDouble(to, e);
      *counter += 3;
      *at = pc + 7;
      return;
    }
  }
  storeDouble(ctx->dataBase + ctx->dataUsed, e);
  commitPush(ctx, 0, 1, 1);
  *at = pc;
}

// A real scalar written in place; 1 or 3 when a stack is full.
inline int pushScalarInline(EngineContext* ctx, double x) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, 1)) return ErrorDataOverflow;
  storeDouble(ctx->dataBase + ctx->dataUsed, x);
  commitPush(ctx, 0, 1, 1);
  return 0;
}

// Arithmetic on the two real scalars on top, the result in place of the
// first.
inline void combineRealScalars(EngineContext* ctx, int32_t op) {
  uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
  storeDouble(cell, arithmeticOfReals(op, loadDouble(cell), loadDouble(cell + 1)));
  ctx->descTop -= 3;
  ctx->dataUsed -= 1;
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

// A statement of base level in a run that nothing else waits on: no
// native below the loop, no other thread, no debugging. The run can stop
// here with nothing but offsets into the areas in its state.
bool isShrinkPoint(EngineContext* ctx) {
  return ctx->runPosition.nestedRun == 0 && ctx->threadList == 0 && ctx->debugMode == 0 &&
         ctx->pendingReentry == 0 && findVariableFrame(ctx) == 0;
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
  const uint16_t* pc = getProgramCounterPointer(ctx);
  // A run started by a native inside another (str2obj, callbacks) leaves
  // its frames to that native: only the outermost run drops them.
  const bool insideAnotherRun = ctx->running != 0;
  ctx->running = 1;
  // Where each common opcode's code is in the loop below, made once; the
  // rest, built-in records among them, go through the switch. Each fast
  // path ends in a dispatch of its own.
  struct DispatchTable {
    const void* at[OpcodeCount];
  };
  static const DispatchTable dispatch = ({
    DispatchTable t;
    for (const void*& at : t.at) at = &&general;
    t.at[OpcodeNop] = &&opNop;
    t.at[OpcodePushZero] = &&opPushZeroOrOne;
    t.at[OpcodePushOne] = &&opPushZeroOrOne;
    t.at[OpcodePop] = &&opPop;
    t.at[OpcodeJump] = &&opJump;
    t.at[OpcodeLine] = &&opLine;
    t.at[OpcodePushSmallReal] = &&opPushSmallReal;
    t.at[OpcodePushReal] = &&opPushReal;
    t.at[OpcodeLoadVariable] = &&opLoadVariable;
    t.at[OpcodeStoreVariable] = &&opStoreVariable;
    t.at[OpcodeVariableReference] = &&opVariableReference;
    t.at[OpcodeVariableReferenceCreate] = &&opVariableReferenceCreate;
    t.at[OpcodePlus] = &&opArithmetic;
    t.at[OpcodeMinus] = &&opArithmetic;
    t.at[OpcodeMtimes] = &&opArithmetic;
    t.at[OpcodeTimes] = &&opArithmetic;
    t.at[OpcodeMrdivide] = &&opArithmetic;
    t.at[OpcodeRdivide] = &&opArithmetic;
    t.at[OpcodeLt] = &&opComparison;
    t.at[OpcodeGt] = &&opComparison;
    t.at[OpcodeLe] = &&opComparison;
    t.at[OpcodeGe] = &&opComparison;
    t.at[OpcodeEq] = &&opComparison;
    t.at[OpcodeNe] = &&opComparison;
    t.at[OpcodeJumpIfTrue] = &&opJumpIf;
    t.at[OpcodeJumpIfFalse] = &&opJumpIf;
    t.at[OpcodeForNextRange] = &&opForNextRange;
    t.at[OpcodeReturn] = &&opReturn;
    t.at[OpcodeEnd] = &&opReturn;
    t.at[OpcodeCallFunction] = &&opCallFunction;
    t;
  });
#define DISPATCH                                             \
  do {                                                       \
    op = int16_t(*pc++);                                     \
    if (uint32_t(op) >= uint32_t(OpcodeCount)) goto general; \
    goto* dispatch.at[op];                                   \
  } while (0)
#define FAST_NEXT                     \
  do {                                \
    if (counter++ <= limit) DISPATCH; \
    counter--;                        \
    goto fastNextSlow;                \
  } while (0)
  int counter = 0;
  int limit = -1;     // the fast heads' poll limit, as quietLimit gives it
  bool hooks = true;  // hasLineHooks, as the checks last found it
  int s = 0;
  int32_t op = 0;
  SlotCache slots;
  CallMemo callMemo;  // forgotten wherever the loop calls out

// The loop head after an instruction that called out of the loop: frames
// may have changed and the error state may have been set.
head:
  if (pc == nullptr) return leaveWhenDone(ctx);
  forgetSlots(slots);
  if (ctx->pendingErrorRecord > 0) {
    freeVariableBlock(ctx, ctx->pendingErrorRecord);
    ctx->pendingErrorRecord = -1;
  }
  ctx->errorFunction = -1;
  ctx->errorLine = -1;
  ctx->errorIdentifier[0] = 0;

// Before an instruction: a queued call's turn and the interrupt poll.
checks:
  if (ctx->callQueueLength > 0) {
    forgetSlots(slots);
    saveProgramCounter(ctx, pc);
    runCallQueueTurn(ctx);
    pc = getProgramCounterPointer(ctx);
    if (pc == nullptr) return leaveWhenDone(ctx);
  }
  if (counter++ > PollCountLimit) {
    forgetSlots(slots);
    if (pollUserInterrupt(ctx)) {
      s = StatusHalted;
      goto failed;
    }
    counter = 0;
  }
  limit = quietLimit(ctx);
  hooks = hasLineHooks(ctx);
  forgetCallMemo(callMemo);
  goto fetch;

// The loop head after an instruction of the loop's own fast paths, which
// leave the error state as the last full head reset it: the checks are
// made only when one is due (limit), and an engine thread's slice is
// accounted at next.
fastNext:
  if (counter++ <= limit) goto fetch;
  counter--;
fastNextSlow:
  if (ctx->threadList != 0) goto next;
  goto checks;

// The same after a backward jump, where no slice is accounted.
fastHead:
  if (counter++ <= limit) goto fetch;
  counter--;
  goto checks;

fetch:
  DISPATCH;
general:
  switch (op) {
    // ---- bookkeeping: straight back to the fetch, not counted ----
    case OpcodeNop:
    opNop:
      DISPATCH;
    case OpcodePushZero:
    case OpcodePushOne:
    opPushZeroOrOne:
      s = pushScalarInline(ctx, op == OpcodePushOne ? 1.0 : 0.0);
      if (s) goto failed;
      DISPATCH;
    case OpcodePop:
    opPop:
      if (areValuesAboveFrame(ctx, 1)) popValues(ctx, 1);
      DISPATCH;
    case OpcodeSkip:
      pc += 1;
      DISPATCH;
    case OpcodeJump:
    opJump : {
      int32_t d = int16_t(pc[0]);
      pc += 1 + d;
      if (timeSliced && d < 0) {
        s = checkYieldPoint(ctx);
        goto yielded;
      }
      // A backward jump counts towards the interrupt poll: a loop with an
      // empty body must still be stoppable.
      if (d < 0) goto fastHead;
      DISPATCH;
    }
    case OpcodeLine:
    opLine:
      // (One test of both flags: most markers find neither set.)
      if ((ctx->largeBlockFreed & ctx->shrinkAtStatements) != 0 && isShrinkPoint(ctx))
          [[unlikely]] {
        // The host gives memory back before this statement runs.
        ctx->largeBlockFreed = 0;
        ctx->suspendedAtStatement = 1;
        saveProgramCounter(ctx, pc - 1);
        return leaveRun(ctx, StatusSuspended);
      }
      if (lineMarkerFast(ctx, hooks, pc)) {
        pc += 2;
        // [line] [load] (most statements start so): the load at once.
        if (pc[0] == OpcodeLoadVariable) {
          op = OpcodeLoadVariable;
          pc += 1;
          goto opLoadVariable;
        }
        // [line] [return] (the end of a function): the return at once.
        if (pc[0] == OpcodeReturn) {
          op = OpcodeReturn;
          pc += 1;
          goto opReturn;
        }
        // [line] [jump] (the end of a loop body): the jump too, unless it
        // is a backward jump of a time-sliced run, which may yield.
        if (pc[0] == OpcodeJump && (!timeSliced || int16_t(pc[1]) >= 0)) {
          int32_t d = int16_t(pc[1]);
          pc += 2 + d;
          if (d < 0) goto fastHead;
        }
        DISPATCH;
      }
      s = runLineMarker(ctx, pc);
      if (s == StatusDebugging) {
        clearRunningFlag(ctx);
        return StatusDebugging;
      }
      // A trace line reached the host, which may have changed anything.
      limit = quietLimit(ctx);
      hooks = hasLineHooks(ctx);
      forgetCallMemo(callMemo);
      pc += 2;
      DISPATCH;

    // ---- inline literal pushes ----
    case OpcodePi:
      s = pushScalarInline(ctx, Pi);
      if (s) goto failed;
      goto next;
    case OpcodeGoldenratio:
      s = pushScalarInline(ctx, (std::sqrt(5.0) + 1) / 2);
      if (s) goto failed;
      goto next;
    case OpcodePushSmallReal:
    opPushSmallReal:
      s = pushScalarInline(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      FAST_NEXT;
    case OpcodePushReal:
    opPushReal:
      s = pushScalarInline(ctx, readCodeDouble(pc));
      if (s) goto failed;
      pc += 4;
      FAST_NEXT;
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
    opLoadVariable : {
      // Sequences that start with a load of a real scalar (found by the
      // instruction after it) run at once; every instruction they stand for
      // is still counted.
      double x, y, z;
      switch (pc[1]) {
        case OpcodeLoadVariable:
          // [load x] [load y] [load z] [op2] [op1] (x op1 (y op2 z), as in
          // s + i*i) on three real scalars, into [store w] when it follows.
          if (pc[3] == OpcodeLoadVariable && isArithmeticOfReals(pc[5]) &&
              isArithmeticOfReals(pc[6]) && canRunWithoutHead(counter, limit, 4) &&
              hasDescriptorRoom(ctx) && hasDataRoom(ctx, 1) &&
              realScalarSlot(ctx, slots, int16_t(pc[0]), &x) &&
              realScalarSlot(ctx, slots, int16_t(pc[2]), &y) &&
              realScalarSlot(ctx, slots, int16_t(pc[4]), &z)) {
            double r = arithmeticOfReals(pc[6], x, arithmeticOfReals(pc[5], y, z));
            counter += 4;
            pc += 7;
            storeOrPushReal(ctx, slots, &pc, &counter, limit, r);
            FAST_NEXT;
          }
          // [load x] [load y] [arithmetic] on two real scalars: the result
          // pushed.
          if (isArithmeticOfReals(pc[3]) && canRunWithoutHead(counter, limit, 2) &&
              hasDescriptorRoom(ctx) && hasDataRoom(ctx, 1) &&
              realScalarSlot(ctx, slots, int16_t(pc[0]), &x) &&
              realScalarSlot(ctx, slots, int16_t(pc[2]), &y)) {
            storeDouble(ctx->dataBase + ctx->dataUsed, arithmeticOfReals(pc[3], x, y));
            commitPush(ctx, 0, 1, 1);
            counter += 2;
            pc += 4;
            FAST_NEXT;
          }
          goto plainLoad;
        case OpcodePushSmallReal:
          // [load x] [push small k] [arithmetic, mod or rem] on a real scalar x
          // (n - 1, 3*n, mod(n, 2)), into [store w] when it follows.
          if ((isArithmeticOfReals(pc[3]) || pc[3] == OpcodeMod || pc[3] == OpcodeRem) &&
              canRunWithoutHead(counter, limit, 2) && hasDescriptorRoom(ctx) &&
              hasDataRoom(ctx, 1) && realScalarSlot(ctx, slots, int16_t(pc[0]), &x)) {
            y = int16_t(pc[2]);
            const double r = pc[3] == OpcodeMod   ? modulusOf(x, y)
                             : pc[3] == OpcodeRem ? remainderOf(x, y)
                                                  : arithmeticOfReals(pc[3], x, y);
            counter += 2;
            pc += 4;
            storeOrPushReal(ctx, slots, &pc, &counter, limit, r);
            FAST_NEXT;
          }
          goto comparison;
        case OpcodePushOne:
        case OpcodePushZero:
          // [load x] [push one or zero] [arithmetic] on a real scalar x (i - 1,
          // i + 1); the push is not counted, as it never is.
          if (isArithmeticOfReals(pc[2]) && canRunWithoutHead(counter, limit, 1) &&
              hasDescriptorRoom(ctx) && hasDataRoom(ctx, 1) &&
              realScalarSlot(ctx, slots, int16_t(pc[0]), &x)) {
            const double r = arithmeticOfReals(pc[2], x, pc[1] == OpcodePushOne ? 1.0 : 0.0);
            counter += 1;
            pc += 3;
            // c = c + 1: into [store w] when it follows.
            storeOrPushReal(ctx, slots, &pc, &counter, limit, r);
            FAST_NEXT;
          }
          goto comparison;
        case OpcodeStoreVariable:
          // [load a] [store b]: the value copied from slot to slot.
          if (canRunWithoutHead(counter, limit, 1) &&
              copySlotFast(ctx, slots, int16_t(pc[0]), int16_t(pc[2]))) {
            counter += 1;
            pc += 3;
            FAST_NEXT;
          }
          goto plainLoad;
        default:
          goto plainLoad;
      }
    comparison:
      // [load x] [push c] [comparison] [conditional jump] on a real scalar
      // x (if n < 2, while n ~= 1): the jump is decided at once, nothing
      // pushed (so no room is needed). [push one] and [push zero] are not
      // counted, [push small] is.
      if (const int32_t units = smallConstantAt(pc + 1, &y);
          units > 0 && isComparisonOfReals(pc[1 + units]) &&
          (pc[2 + units] == OpcodeJumpIfFalse || pc[2 + units] == OpcodeJumpIfTrue) &&
          (!timeSliced || int16_t(pc[3 + units]) >= 0) &&
          canRunWithoutHead(counter, limit, units + 1) &&
          realScalarSlot(ctx, slots, int16_t(pc[0]), &x)) {
        const bool truth = compareReals(pc[1 + units], x, y);
        counter += units + 1;
        pc += 2 + units;
        pc += truth == (pc[0] == OpcodeJumpIfTrue) ? 2 + int16_t(pc[1]) : 2;
        FAST_NEXT;
      }
    }
    plainLoad:
      if (loadSlotFast(ctx, slots, int16_t(pc[0]))) {
        pc += 1;
        FAST_NEXT;
      }
      s = runLoadVariable(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeStoreVariable:
    opStoreVariable:
      if (storeSlotFast(ctx, slots, int16_t(pc[0])) ||
          storeIntoUndefinedSlot(ctx, slots.first, slots.limit, int16_t(pc[0]))) {
        pc += 1;
        FAST_NEXT;
      }
      s = storeLocalVariable(ctx, int16_t(pc[0]));
      if (s) goto failed;
      pc += 1;
      goto next;
    case OpcodeVariableReference:
    opVariableReference : {
      // v(k) read from two variables: [reference v] [load k] [index 1 0 1]
      // gives the element at once when v is a real matrix and k a whole
      // real scalar within it; the three instructions are still counted.
      uint64_t element;
      if (pc[1] == OpcodeLoadVariable && pc[3] == OpcodeEvaluateIndex && pc[4] == 1 && pc[5] == 0 &&
          pc[6] == 1 && canRunWithoutHead(counter, limit, 2) && hasDescriptorRoom(ctx) &&
          hasDataRoom(ctx, 1) &&
          realElementFast(ctx, slots, int16_t(pc[0]), int16_t(pc[2]), &element)) {
        counter += 2;
        pc += 7;
        finishElementRead(ctx, slots, &pc, &counter, limit, std::bit_cast<double>(element));
        FAST_NEXT;
      }
      // [reference v] [load k] [push c] [plus or minus] [index 1 0 1]: v(k - 1)
      // and the like. [push one] and [push zero] are not counted, [push
      // small] is.
      double c, k;
      const int32_t units = pc[1] == OpcodeLoadVariable ? smallConstantAt(pc + 3, &c) : 0;
      int32_t block;
      if (units > 0 && (pc[3 + units] == OpcodePlus || pc[3 + units] == OpcodeMinus) &&
          pc[4 + units] == OpcodeEvaluateIndex && pc[5 + units] == 1 && pc[6 + units] == 0 &&
          pc[7 + units] == 1 && canRunWithoutHead(counter, limit, units + 2) &&
          hasDescriptorRoom(ctx) && hasDataRoom(ctx, ReferenceCells + 2) &&
          realScalarSlot(ctx, slots, int16_t(pc[2]), &k)) {
        const uint64_t* at = realElementOfSlot(ctx, slots, int16_t(pc[0]),
                                               arithmeticOfReals(pc[3 + units], k, c), &block);
        if (at != nullptr) {
          counter += units + 2;
          pc += 8 + units;
          finishElementRead(ctx, slots, &pc, &counter, limit, loadDouble(at));
          FAST_NEXT;
        }
      }
      goto native;
    }
    case OpcodeVariableReferenceCreate:
    opVariableReferenceCreate : {
      // [reference v, creating] [load k] [assign indexed 1 0] with a real
      // scalar x on top: v(k) = x written in place when v is a real matrix
      // and k a whole real scalar within it; the three are still counted.
      double k;
      int32_t block;
      uint64_t* at;
      if (pc[1] == OpcodeLoadVariable && pc[3] == OpcodeAssignIndexed && pc[4] == 1 && pc[5] == 0 &&
          canRunWithoutHead(counter, limit, 2) && topRealScalar(ctx) && hasDescriptorRoom(ctx) &&
          hasDataRoom(ctx, ReferenceCells + 1) && realScalarSlot(ctx, slots, int16_t(pc[2]), &k) &&
          (at = realElementOfSlot(ctx, slots, int16_t(pc[0]), k, &block)) != nullptr) {
        forgetElementWalkIn(ctx, block);  // as every in-place rewrite does
        *at = ctx->dataBase[ctx->dataUsed - 1];
        ctx->descTop -= 3;
        ctx->dataUsed -= 1;
        counter += 2;
        pc += 6;
        FAST_NEXT;
      }
      goto native;
    }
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

    // ---- arithmetic: real scalars without a call ----
    case OpcodePlus:
    case OpcodeMinus:
    case OpcodeMtimes:
    case OpcodeTimes:
    case OpcodeMrdivide:
    case OpcodeRdivide:
    opArithmetic:
      if (topTwoRealScalars(ctx)) {
        // [arithmetic] [store z] (r = f(n-1) + f(n-2)): the result straight
        // into z's block, or into the block a first store takes.
        if (pc[0] == OpcodeStoreVariable && canRunWithoutHead(counter, limit, 1)) {
          const uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
          const double r = arithmeticOfReals(op, loadDouble(cell), loadDouble(cell + 1));
          if (storeRealScalarIntoSlot(ctx, slots, int16_t(pc[1]), r)) {
            ctx->descTop -= 6;
            ctx->dataUsed -= 2;
            counter += 1;
            pc += 2;
            FAST_NEXT;
          }
        }
        // Else the result pushed: the store declined takes its own way.
        combineRealScalars(ctx, op);
        FAST_NEXT;
      }
      goto native;

    // ---- comparisons of two real scalars deciding a conditional jump ----
    case OpcodeLt:
    case OpcodeGt:
    case OpcodeLe:
    case OpcodeGe:
    case OpcodeEq:
    case OpcodeNe:
    opComparison:
      if ((pc[0] == OpcodeJumpIfFalse || pc[0] == OpcodeJumpIfTrue) && topTwoRealScalars(ctx) &&
          canRunWithoutHead(counter, limit, 1) && (!timeSliced || int16_t(pc[1]) >= 0)) {
        const uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
        bool truth = compareReals(op, loadDouble(cell), loadDouble(cell + 1));
        ctx->descTop -= 6;
        ctx->dataUsed -= 2;
        counter += 1;
        pc += truth == (pc[0] == OpcodeJumpIfTrue) ? 2 + int16_t(pc[1]) : 2;
        FAST_NEXT;
      }
      goto native;

    // ---- control flow ----
    case OpcodeJumpIfTrue:
    case OpcodeJumpIfFalse:
    opJumpIf : {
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
      FAST_NEXT;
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
    opForNextRange : {
      bool more = false;
      double value;
      if (forNextRangeStep(ctx, &more, &value)) {
        if (!more) {
          pc += 1 + int16_t(pc[0]);
          FAST_NEXT;
        }
        pc += 1;
        // [next of range] [store i]: the value goes straight into i.
        if (pc[0] == OpcodeStoreVariable && canRunWithoutHead(counter, limit, 1) &&
            storeRealScalarFast(ctx, slots, int16_t(pc[1]), value)) {
          counter += 1;
          pc += 2;
          FAST_NEXT;
        }
        storeDouble(ctx->dataBase + ctx->dataUsed, value);
        commitPush(ctx, 0, 1, 1);
        if (pc[0] == OpcodeStoreVariable && canRunWithoutHead(counter, limit, 1) &&
            storeSlotFast(ctx, slots, int16_t(pc[1]))) {
          counter += 1;
          pc += 2;
        }
        FAST_NEXT;
      }
    }
      [[fallthrough]];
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
    case OpcodeEnd:
    opReturn : {
      if (op == OpcodeReturn && ctx->profileCounters > 0) [[unlikely]]
        chargeProfiledLine(ctx);
      int32_t frame = ctx->frameIndex;
      FrameLeft left;
      if (op == OpcodeReturn && returnPlainly(ctx, &left)) {
        // Back in the caller's code: nothing touched the error state.
        pc = programCounterAt(ctx, left.callerKind, left.callerPc);
        if (pc != nullptr) {
          cacheOwnSlots(ctx, slots, left.frame);
          FAST_NEXT;
        }
        s = 0;
      } else {
        s = op == OpcodeReturn ? returnFromFunction(ctx) : leaveUnitFrame(ctx);
        pc = s == 0 ? reloadProgramCounter(ctx) : pc;
      }
      if (s) {
        // With the frame left, the failure is the re-entered built-in's.
        if (ctx->frameIndex != frame) pc = reenteredInstruction(ctx);
        goto failed;
      }
      if (pc == nullptr) {
        if (!isMainThreadCurrent(ctx)) {
          removeCurrentThread(ctx);
          if (!isMainThreadCurrent(ctx)) switchToMainThread(ctx);
          pc = getProgramCounterPointer(ctx);
        }
        if (pc == nullptr) {
          clearRunningFlag(ctx);
          return 0;
        }
      }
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
    case OpcodeCallFunction:
    opCallFunction:
      // A compiled call that its short way enters goes on in the callee at
      // once; any other takes the native way, as every call opcode does.
      if (EnteredCall entered; enterRememberedCall(ctx, pc, callMemo, &entered)) {
        // The callee's slots are its frame's own; the entry left the error
        // state as it was.
        // (The entry passed over the callee's first line marker when the
        // marker had nothing to do but set the frame's line.)
        pc = entered.pc;
        slots.first = entered.slotCount > 0 ? entered.frame + FrameHeaderWords : -1;
        slots.limit = entered.slotCount;
        FAST_NEXT;
      }
      goto native;

    default:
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
  s = runNativeInstruction(ctx, op, pc, end, slots.first, slots.limit, &way);
  if (s) goto failed;
  if (way == NativeWayShortcut) {
    pc = end;
    limit = quietLimit(ctx);
    hooks = hasLineHooks(ctx);
    forgetCallMemo(callMemo);
    goto fastNext;
  }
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
  // The error path moves its own copy, so that pc can live in a register.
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
#undef FAST_NEXT
#undef DISPATCH
}
