// runShortWays: the instructions of scalar code, calls of user functions by
// their plans and the plain returns, in a loop of their own. It calls out
// only on rare paths, so that the program counter, the instruction budget
// and the slot cache stay in registers; executeBytecode, with its many
// calls, serves everything else.
#include "engine/vm/interp_short_ways.h"

#include <bit>

#include "engine/bytecode/opcodes.h"
#include "engine/core/frames.h"
#include "engine/core/heap.h"
#include "engine/core/planned_frames.h"
#include "engine/core/value_stack.h"
#include "engine/vm/call_sites.h"
#include "engine/vm/interp_fast.h"
#include "engine/vm/interp_internal.h"

namespace {

// The budget is what is left of the poll limit: counted instructions that
// may still run before the loop head's checks (limit + 1 - counter). True
// when the `extra` counted instructions that follow the one just counted
// fit in it. Fused instruction sequences run only then, and count every
// instruction they stand for.
inline bool fitsBudget(int32_t budget, int32_t extra) { return extra <= budget; }

// A fused real result r: into [store w] when that follows at pc and the
// slot takes it (its own block of one cell, or the first store into the
// slot; the store counted), else pushed.
[[gnu::always_inline]] inline void storeOrPushReal(EngineContext* ctx, SlotCache& slots,
                                                   const uint16_t** pc, int32_t* budget, double r) {
  if ((*pc)[0] == OpcodeStoreVariable && fitsBudget(*budget, 1) &&
      storeRealScalarIntoSlot(ctx, slots, int16_t((*pc)[1]), r)) {
    *budget -= 1;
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
                                                     const uint16_t** at, int32_t* budget,
                                                     double e) {
  const uint16_t* pc = *at;
  double c = 0;
  int32_t units = smallConstantAt(pc, &c), counted = pc[0] == OpcodePushSmallReal ? 1 : 0;
  if (units == 0 && pc[0] == OpcodeLoadVariable && isArithmeticOfReals(pc[2]) &&
      realScalarSlot(ctx, slots, int16_t(pc[1]), &c)) {
    units = 2;
    counted = 1;
  }
  if (units > 0 && isArithmeticOfReals(pc[units]) && fitsBudget(*budget, counted + 1)) {
    e = arithmeticOfReals(pc[units], e, c);
    *budget -= counted + 1;
    pc += units + 1;
    double j;
    int32_t block;
    uint64_t* to;
    if (pc[0] == OpcodeVariableReferenceCreate && pc[2] == OpcodeLoadVariable &&
        pc[4] == OpcodeAssignIndexed && pc[5] == 1 && pc[6] == 0 && fitsBudget(*budget, 3) &&
        hasDataRoom(ctx, ReferenceCells + 2) && realScalarSlot(ctx, slots, int16_t(pc[3]), &j) &&
        (to = realElementOfSlot(ctx, slots, int16_t(pc[1]), j, &block)) != nullptr) {
      forgetElementWalkIn(ctx, block);  // as every in-place rewrite does
      storeDouble(to, e);
      *budget -= 3;
      *at = pc + 7;
      return;
    }
  }
  storeDouble(ctx->dataBase + ctx->dataUsed, e);
  commitPush(ctx, 0, 1, 1);
  *at = pc;
}

// A real scalar pushed; false, nothing done, when a stack is full (the
// general way then reports it).
inline bool pushRealInline(EngineContext* ctx, double x) {
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, 1)) return false;
  storeDouble(ctx->dataBase + ctx->dataUsed, x);
  commitPush(ctx, 0, 1, 1);
  return true;
}

// The words of the innermost frame when a line marker there sets nothing
// but its line and function (what lineMarkerFast does then); null when a
// marker must take lineMarkerFast's way: hooks to serve, no frame, a frame
// that steps. Found at the first marker after the innermost frame changes;
// nothing in the short ways changes a frame's step state or moves the
// stacks.
inline int32_t* plainMarkerFrame(EngineContext* ctx, bool hooks) {
  if (hooks || ctx->frameIndex < 0) return nullptr;
  int32_t* f = ctx->descBase + ctx->frameIndex;
  return f[FrameStepState] > 0 ? nullptr : f;
}

}  // namespace

bool isShrinkPoint(EngineContext* ctx) {
  return ctx->runPosition.nestedRun == 0 && ctx->threadList == 0 && ctx->debugMode == 0 &&
         ctx->pendingReentry == 0 && findVariableFrame(ctx) == 0;
}

int32_t runShortWays(EngineContext* ctx, LoopState* st) {
  const uint16_t* pc = st->pc;
  int32_t budget = st->limit + 1 - st->counter;
  SlotCache slots;
  if (st->slotFirst >= 0) slots = SlotCache{ctx->descBase + st->slotFirst, st->slotLimit};
  st->calleeFrame = -1;
  int32_t* markerFrame = nullptr;
  // Where the innermost frame's values start: found again wherever a call
  // or a return changes that frame.
  int32_t floor = valuesFloor(ctx);
  // The running instruction's opcode is pc[-1]: read where it is needed,
  // so that it takes no register through the short ways.
  int32_t exit = 0;
  EnteredCall entered;  // a call's entry: at the call or where its arguments start
  double argument;      // a call's one argument, computed just before it
  // Where each opcode with a short way is below, made once; any other
  // leaves. Each short way ends in a dispatch of its own.
  struct DispatchTable {
    const void* at[OpcodeCount];
  };
  static const DispatchTable dispatch = ({
    DispatchTable t;
    for (const void*& at : t.at) at = &&leave;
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
    t.at[OpcodeCallFunction] = &&opCallFunction;
    t;
  });
#define DISPATCH                                             \
  do {                                                       \
    const int32_t next = int16_t(*pc++);                     \
    if (uint32_t(next) >= uint32_t(OpcodeCount)) goto leave; \
    goto* dispatch.at[next];                                 \
  } while (0)
  // After a counted instruction: the next one, or the loop head when the
  // budget is spent.
#define FAST_NEXT      \
  do {                 \
    if (budget > 0) {  \
      budget--;        \
      DISPATCH;        \
    }                  \
    goto leaveHeadDue; \
  } while (0)

  DISPATCH;

// ---- bookkeeping: not counted ----
opNop:
  DISPATCH;
opPushZeroOrOne:
  if (!pushRealInline(ctx, pc[-1] == OpcodePushOne ? 1.0 : 0.0)) goto leave;
  DISPATCH;
opPop:
  if (areValuesAbove(ctx, floor, 1)) popValues(ctx, 1);
  DISPATCH;
opJump : {
  const int32_t d = int16_t(pc[0]);
  if (d >= 0) {
    pc += 1 + d;
    DISPATCH;
  }
  // A backward jump may yield in a time-sliced run; it counts towards the
  // interrupt poll, so that a loop with an empty body is still stoppable.
  if (st->timeSliced) goto leave;
  pc += 1 + d;
  goto jumpHead;
}
opLine:
  // A marker where the run may stop to give memory back leaves. Only a
  // return frees blocks here (setting largeBlockFreed) and only calls and
  // returns change the frame that isShrinkPoint looks at: both forget the
  // marker frame, so that the test is made again at the next marker, and a
  // marker frame found is one where the run does not stop.
  if (markerFrame == nullptr) [[unlikely]] {
    // (One test of both flags: most markers find neither set.)
    if ((ctx->largeBlockFreed & ctx->shrinkAtStatements) != 0 && isShrinkPoint(ctx)) goto leave;
    markerFrame = plainMarkerFrame(ctx, st->hooks);
  }
  if (markerFrame != nullptr && int16_t(pc[0]) != LineHighPartMark) [[likely]] {
    markerFrame[FrameFunction] = int16_t(pc[0]);
    markerFrame[FrameLine] = markerLine(pc);
  } else if (!lineMarkerFast(ctx, st->hooks, pc)) {
    goto leave;
  }
  pc += 2;
  // [line] [load] (most statements start so): the load at once.
  if (pc[0] == OpcodeLoadVariable) {
    pc += 1;
    goto opLoadVariable;
  }
  // [line] [return] (the end of a function): the return at once.
  if (pc[0] == OpcodeReturn) {
    pc += 1;
    goto opReturn;
  }
  // [line] [jump] (the end of a loop body): the jump too, unless it is a
  // backward jump of a time-sliced run, which may yield.
  if (pc[0] == OpcodeJump && (!st->timeSliced || int16_t(pc[1]) >= 0)) {
    const int32_t d = int16_t(pc[1]);
    pc += 2 + d;
    if (d < 0) goto jumpHead;
  }
  DISPATCH;

// ---- literal pushes ----
opPushSmallReal:
  if (!pushRealInline(ctx, int16_t(pc[0]))) goto leave;
  pc += 1;
  FAST_NEXT;
opPushReal:
  if (!pushRealInline(ctx, readCodeDouble(pc))) goto leave;
  pc += 4;
  FAST_NEXT;

// ---- variables ----
opLoadVariable : {
  // Sequences that start with a load of a real scalar (found by the
  // instruction after it) run at once; every instruction they stand for is
  // still counted.
  double x, y, z;
  switch (pc[1]) {
    case OpcodeLoadVariable:
      // [load x] [load y] [load z] [op2] [op1] (x op1 (y op2 z), as in
      // s + i*i) on three real scalars, into [store w] when it follows.
      if (pc[3] == OpcodeLoadVariable && isArithmeticOfReals(pc[5]) && isArithmeticOfReals(pc[6]) &&
          fitsBudget(budget, 4) && hasDescriptorRoom(ctx) && hasDataRoom(ctx, 1) &&
          realScalarSlot(ctx, slots, int16_t(pc[0]), &x) &&
          realScalarSlot(ctx, slots, int16_t(pc[2]), &y) &&
          realScalarSlot(ctx, slots, int16_t(pc[4]), &z)) {
        double r = arithmeticOfReals(pc[6], x, arithmeticOfReals(pc[5], y, z));
        budget -= 4;
        pc += 7;
        storeOrPushReal(ctx, slots, &pc, &budget, r);
        FAST_NEXT;
      }
      // [load x] [load y] [arithmetic] on two real scalars (x*x), into
      // [store w] when it follows.
      if (isArithmeticOfReals(pc[3]) && fitsBudget(budget, 2) && hasDescriptorRoom(ctx) &&
          hasDataRoom(ctx, 1) && realScalarSlot(ctx, slots, int16_t(pc[0]), &x) &&
          realScalarSlot(ctx, slots, int16_t(pc[2]), &y)) {
        double r = arithmeticOfReals(pc[3], x, y);
        budget -= 2;
        pc += 4;
        // Then [load z] [arithmetic] on real scalars z for as long as they
        // follow (a + b + c + d), each pair counted: the running result
        // stays off the stack.
        while (pc[0] == OpcodeLoadVariable && isArithmeticOfReals(pc[2]) && fitsBudget(budget, 2) &&
               realScalarSlot(ctx, slots, int16_t(pc[1]), &z)) {
          r = arithmeticOfReals(pc[2], r, z);
          budget -= 2;
          pc += 3;
        }
        if (pc[0] == OpcodeCallFunction && fitsBudget(budget, 1)) {
          argument = r;
          goto callWithReal;
        }
        storeOrPushReal(ctx, slots, &pc, &budget, r);
        FAST_NEXT;
      }
      goto plainLoad;
    case OpcodePushSmallReal:
      // [load x] [push small k] [arithmetic, mod or rem] on a real scalar x
      // (n - 1, 3*n, mod(n, 2)), into [store w] when it follows.
      if ((isArithmeticOfReals(pc[3]) || pc[3] == OpcodeMod || pc[3] == OpcodeRem) &&
          fitsBudget(budget, 2) && hasDescriptorRoom(ctx) && hasDataRoom(ctx, 1) &&
          realScalarSlot(ctx, slots, int16_t(pc[0]), &x)) {
        y = int16_t(pc[2]);
        const double r = pc[3] == OpcodeMod   ? modulusOf(x, y)
                         : pc[3] == OpcodeRem ? remainderOf(x, y)
                                              : arithmeticOfReals(pc[3], x, y);
        budget -= 2;
        pc += 4;
        if (pc[0] == OpcodeCallFunction && fitsBudget(budget, 1)) {
          argument = r;
          goto callWithReal;
        }
        storeOrPushReal(ctx, slots, &pc, &budget, r);
        FAST_NEXT;
      }
      goto comparison;
    case OpcodePushReal:
    case OpcodeNop:  // the alignment of a [push real]'s operand
      goto comparison;
    case OpcodePushOne:
    case OpcodePushZero:
      // [load x] [push one or zero] [arithmetic] on a real scalar x (i - 1,
      // i + 1); the push is not counted, as it never is.
      if (isArithmeticOfReals(pc[2]) && fitsBudget(budget, 1) && hasDescriptorRoom(ctx) &&
          hasDataRoom(ctx, 1) && realScalarSlot(ctx, slots, int16_t(pc[0]), &x)) {
        const double r = arithmeticOfReals(pc[2], x, pc[1] == OpcodePushOne ? 1.0 : 0.0);
        budget -= 1;
        pc += 3;
        if (pc[0] == OpcodeCallFunction && fitsBudget(budget, 1)) {
          argument = r;
          goto callWithReal;
        }
        // c = c + 1: into [store w] when it follows.
        storeOrPushReal(ctx, slots, &pc, &budget, r);
        FAST_NEXT;
      }
      goto comparison;
    case OpcodeStoreVariable:
      // [load a] [store b]: the value copied from slot to slot.
      if (fitsBudget(budget, 1) && copySlotFast(ctx, slots, int16_t(pc[0]), int16_t(pc[2]))) {
        budget -= 1;
        pc += 3;
        FAST_NEXT;
      }
      goto plainLoad;
    default:
      // [load y] [arithmetic] on a real scalar x on top and a real scalar
      // y (the running sum of a + b + c): x op y in place of x, into
      // [store w] when that follows.
      if (isArithmeticOfReals(pc[1]) && fitsBudget(budget, 1) && topRealScalarAbove(ctx, floor) &&
          realScalarSlot(ctx, slots, int16_t(pc[0]), &y)) {
        const double r = arithmeticOfReals(pc[1], loadDouble(ctx->dataBase + ctx->dataUsed - 1), y);
        ctx->descTop -= 3;
        ctx->dataUsed -= 1;
        budget -= 1;
        pc += 2;
        storeOrPushReal(ctx, slots, &pc, &budget, r);
        FAST_NEXT;
      }
      goto plainLoad;
  }
comparison:
  // [load x] [push c] [comparison] [conditional jump] on a real scalar x
  // (if n < 2, while n ~= 1, while k < 2e6): the jump is decided at once,
  // nothing pushed (so no room is needed). [push one] and [push zero] are
  // not counted, [push small] and [push real] are.
  int32_t counted = 0;
  if (const int32_t units = realConstantAt(pc + 1, &y, &counted);
      units > 0 && isComparisonOfReals(pc[1 + units]) &&
      (pc[2 + units] == OpcodeJumpIfFalse || pc[2 + units] == OpcodeJumpIfTrue) &&
      (!st->timeSliced || int16_t(pc[3 + units]) >= 0) && fitsBudget(budget, counted + 2) &&
      realScalarSlot(ctx, slots, int16_t(pc[0]), &x)) {
    const bool truth = compareReals(pc[1 + units], x, y);
    budget -= counted + 2;
    pc += 2 + units;
    pc += truth == (pc[0] == OpcodeJumpIfTrue) ? 2 + int16_t(pc[1]) : 2;
    FAST_NEXT;
  }
}
plainLoad:
  // [load x] starting the arguments of a call, f(x, 1, y): the call is
  // entered at once, the arguments bound straight from their slots and
  // constants; every instruction of the run and the call is still counted.
  if (CallMemo::Run* run = argumentRunAt(st->callMemo, pc - 1); run != nullptr) {
    if (run->skip > 0) {
      run->skip--;
    } else if (fitsBudget(budget, run->counted)) {
      if (enterCallFromRun(ctx, slots, *run, st->callMemo, floor, &entered)) {
        run->declines = 0;
        budget -= run->counted;
        goto callEntered;
      }
      noteRunDeclined(st->callMemo, run);
    }
  }
  if (!loadSlotFast(ctx, slots, int16_t(pc[0]))) goto leave;
  pc += 1;
  FAST_NEXT;
opStoreVariable:
  if (!storeSlotFast(ctx, slots, int16_t(pc[0])) &&
      !storeIntoUndefinedSlot(ctx, slots, int16_t(pc[0])))
    goto leave;
  pc += 1;
  FAST_NEXT;
opVariableReference : {
  // s.f read from a plain struct variable: [reference s] [field f]
  // [resolve] pushes the field's value at once when it is a plain double
  // matrix; the three instructions are still counted.
  if (pc[1] == OpcodeSelectField && pc[3] == OpcodeResolveReference && fitsBudget(budget, 2) &&
      pushPlainFieldFast(ctx, slots, int16_t(pc[0]), int16_t(pc[2]))) {
    budget -= 2;
    pc += 4;
    FAST_NEXT;
  }
  // v(k) read from two variables: [reference v] [load k] [index 1 0 1]
  // gives the element at once when v is a real matrix and k a whole real
  // scalar within it; the three instructions are still counted.
  uint64_t element;
  if (pc[1] == OpcodeLoadVariable && pc[3] == OpcodeEvaluateIndex && pc[4] == 1 && pc[5] == 0 &&
      pc[6] == 1 && fitsBudget(budget, 2) && hasDescriptorRoom(ctx) && hasDataRoom(ctx, 1) &&
      realElementFast(ctx, slots, int16_t(pc[0]), int16_t(pc[2]), &element)) {
    budget -= 2;
    pc += 7;
    finishElementRead(ctx, slots, &pc, &budget, std::bit_cast<double>(element));
    FAST_NEXT;
  }
  // [reference v] [load k] [push c] [plus or minus] [index 1 0 1]: v(k - 1)
  // and the like. [push one] and [push zero] are not counted, [push small]
  // is.
  double c, k;
  const int32_t units = pc[1] == OpcodeLoadVariable ? smallConstantAt(pc + 3, &c) : 0;
  int32_t block;
  if (units > 0 && (pc[3 + units] == OpcodePlus || pc[3 + units] == OpcodeMinus) &&
      pc[4 + units] == OpcodeEvaluateIndex && pc[5 + units] == 1 && pc[6 + units] == 0 &&
      pc[7 + units] == 1 && fitsBudget(budget, units + 2) && hasDescriptorRoom(ctx) &&
      hasDataRoom(ctx, ReferenceCells + 2) && realScalarSlot(ctx, slots, int16_t(pc[2]), &k)) {
    const uint64_t* at = realElementOfSlot(ctx, slots, int16_t(pc[0]),
                                           arithmeticOfReals(pc[3 + units], k, c), &block);
    if (at != nullptr) {
      budget -= units + 2;
      pc += 8 + units;
      finishElementRead(ctx, slots, &pc, &budget, loadDouble(at));
      FAST_NEXT;
    }
  }
  goto leave;
}
opVariableReferenceCreate : {
  // s.f = x into a plain struct variable: [reference s, creating] [field f]
  // [assign through reference] writes x over the field in place when both
  // are plain double matrices of the same size; the three are still
  // counted.
  if (pc[1] == OpcodeSelectField && pc[3] == OpcodeAssignReference && fitsBudget(budget, 2) &&
      storePlainFieldFast(ctx, slots, int16_t(pc[0]), int16_t(pc[2]))) {
    budget -= 2;
    pc += 4;
    FAST_NEXT;
  }
  // [reference v, creating] [load k] [assign indexed 1 0] with a real scalar
  // x on top: v(k) = x written in place when v is a real matrix and k a
  // whole real scalar within it; the three are still counted.
  double k;
  int32_t block;
  uint64_t* at;
  if (pc[1] == OpcodeLoadVariable && pc[3] == OpcodeAssignIndexed && pc[4] == 1 && pc[5] == 0 &&
      fitsBudget(budget, 2) && topRealScalar(ctx) && hasDescriptorRoom(ctx) &&
      hasDataRoom(ctx, ReferenceCells + 1) && realScalarSlot(ctx, slots, int16_t(pc[2]), &k) &&
      (at = realElementOfSlot(ctx, slots, int16_t(pc[0]), k, &block)) != nullptr) {
    forgetElementWalkIn(ctx, block);  // as every in-place rewrite does
    *at = ctx->dataBase[ctx->dataUsed - 1];
    ctx->descTop -= 3;
    ctx->dataUsed -= 1;
    budget -= 2;
    pc += 6;
    FAST_NEXT;
  }
  goto leave;
}

// ---- arithmetic and comparisons of real scalars ----
opArithmetic:
  if (!topTwoRealScalarsAbove(ctx, floor)) goto leave;
  // [arithmetic] [store z] (r = f(n-1) + f(n-2)): the result straight into
  // z's block, or into the block a first store takes.
  if (pc[0] == OpcodeStoreVariable && fitsBudget(budget, 1)) {
    const uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
    const double r = arithmeticOfReals(pc[-1], loadDouble(cell), loadDouble(cell + 1));
    if (storeRealScalarIntoSlot(ctx, slots, int16_t(pc[1]), r)) {
      ctx->descTop -= 6;
      ctx->dataUsed -= 2;
      budget -= 1;
      pc += 2;
      FAST_NEXT;
    }
  }
  // Else the result pushed in place of the first: the store declined
  // takes its own way.
  {
    uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
    storeDouble(cell, arithmeticOfReals(pc[-1], loadDouble(cell), loadDouble(cell + 1)));
    ctx->descTop -= 3;
    ctx->dataUsed -= 1;
  }
  FAST_NEXT;
opComparison:
  // Of two real scalars deciding a conditional jump at once.
  if ((pc[0] == OpcodeJumpIfFalse || pc[0] == OpcodeJumpIfTrue) &&
      topTwoRealScalarsAbove(ctx, floor) && fitsBudget(budget, 1) &&
      (!st->timeSliced || int16_t(pc[1]) >= 0)) {
    const uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
    const bool truth = compareReals(pc[-1], loadDouble(cell), loadDouble(cell + 1));
    ctx->descTop -= 6;
    ctx->dataUsed -= 2;
    budget -= 1;
    pc += truth == (pc[0] == OpcodeJumpIfTrue) ? 2 + int16_t(pc[1]) : 2;
    FAST_NEXT;
  }
  goto leave;

// ---- control flow ----
opJumpIf : {
  const bool ifTrue = pc[-1] == OpcodeJumpIfTrue;
  // On a real scalar (true unless 0), as popConditionValue decides it; a
  // backward jump of a time-sliced run may yield and leaves.
  const int32_t d = int16_t(pc[0]);
  if (!topRealScalar(ctx) || (!ifTrue && d < 0 && st->timeSliced)) goto leave;
  const bool truth = loadDouble(ctx->dataBase + ctx->dataUsed - 1) != 0;
  popValues(ctx, 1);
  pc += truth == ifTrue ? 1 + d : 1;
  FAST_NEXT;
}
opForNextRange : {
  bool more = false;
  double value;
  if (!forNextRangeStep(ctx, &more, &value)) goto leave;
  if (!more) {
    pc += 1 + int16_t(pc[0]);
    FAST_NEXT;
  }
  pc += 1;
  // [next of range] [store i]: the value goes straight into i.
  if (pc[0] == OpcodeStoreVariable && fitsBudget(budget, 1) &&
      storeRealScalarFast(ctx, slots, int16_t(pc[1]), value)) {
    budget -= 1;
    pc += 2;
    FAST_NEXT;
  }
  storeDouble(ctx->dataBase + ctx->dataUsed, value);
  commitPush(ctx, 0, 1, 1);
  if (pc[0] == OpcodeStoreVariable && fitsBudget(budget, 1) &&
      storeSlotFast(ctx, slots, int16_t(pc[1]))) {
    budget -= 1;
    pc += 2;
  }
  FAST_NEXT;
}
opReturn : {
  // The plain return (no profiler to charge): back in the caller's code,
  // nothing touched the error state.
  FrameLeft left;
  const int32_t fi = ctx->frameIndex;
  if (ctx->profileCounters > 0 || fi < 0 ||
      !(returnScalarOutput(ctx, fi, &left) || returnPlainOutputsOutOfLine(ctx, fi, &left)))
    goto leave;
  pc = programCounterAt(ctx, left.callerKind, left.callerPc);
  if (pc == nullptr) {
    exit = ShortWaysLeftCode;
    goto leaveWith;
  }
  if (fi == st->calleeFrame) {
    // Back in the frame that made the last call of this run: its slots
    // and floor as they were then (nothing else ran in between).
    slots = st->callerSlots;
    floor = st->callerFloor;
  } else {
    cacheOwnSlots(ctx, slots, left.frame);
    floor = valuesFloorOf(ctx, left.frame);
  }
  markerFrame = nullptr;
  FAST_NEXT;
}
opCallFunction:
  // A compiled call that its plan enters goes on in the callee at once;
  // its slots are its frame's own, the entry left the error state as it
  // was (and passed over the callee's first line marker when the marker
  // had nothing to do but set the frame's line).
  if (!enterRememberedCall(ctx, pc, st->callMemo, floor, &entered)) goto leave;
  goto callEntered;
callWithReal:
  // f(n - 1): the argument just computed (pc at the call; the call fits
  // the budget) bound at once, else pushed for the call's own way (room
  // for it was checked).
  if (enterCallWithReal(ctx, pc + 1, st->callMemo, floor, argument, &entered)) {
    budget -= 1;
    goto callEntered;
  }
  storeDouble(ctx->dataBase + ctx->dataUsed, argument);
  commitPush(ctx, 0, 1, 1);
  FAST_NEXT;
callEntered:
  st->calleeFrame = entered.frame;
  st->callerSlots = slots;
  st->callerFloor = floor;
  pc = entered.pc;
  slots.base = entered.slotCount > 0 ? ctx->descBase + entered.frame + FrameHeaderWords : nullptr;
  slots.limit = entered.slotCount;
  markerFrame = nullptr;
  // (A planned frame names no slots: its values start past its slots.)
  floor = entered.frame + FrameHeaderWords + entered.slotCount;
  FAST_NEXT;

leaveHeadDue:
  exit = ShortWaysHeadDue;
  goto leaveWith;
jumpHead:
  // After a backward jump, counted as the loop head counts it.
  if (budget > 0) {
    budget--;
    DISPATCH;
  }
  exit = ShortWaysJumpHeadDue;
  goto leaveWith;
leave:
  exit = int16_t(pc[-1]);
leaveWith:
  st->pc = pc;
  st->counter = st->limit + 1 - budget;
  st->slotFirst = slots.base != nullptr ? int32_t(slots.base - ctx->descBase) : -1;
  st->slotLimit = slots.limit;
  return exit;
#undef FAST_NEXT
#undef DISPATCH
}
