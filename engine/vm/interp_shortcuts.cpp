// Short ways for instructions that otherwise go through the general native
// call of the interpreter loop. Each gives exactly the general result or
// declines before changing anything.
#include "engine/bytecode/opcodes.h"
#include "engine/core/frames.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/call_sites.h"
#include "engine/vm/interp_fast.h"
#include "engine/vm/interp_internal.h"
#include "engine/vm/lookup.h"

namespace {

constexpr int32_t ShortcutDeclined = -1;
constexpr int32_t ShortcutEnteredCall = 0;

// 1 + the operand units of an instruction made by its short way,
// ShortcutEnteredCall for a call entered, ShortcutDeclined when nothing was
// done. A short way other than the call's runs no code and changes nothing
// that the loop's call memo and hooks were made from (the loop keeps them).
int32_t runShortcut(EngineContext* ctx, int32_t op, const uint16_t* pc, int32_t first,
                    int32_t limit) {
  switch (op) {
    case OpcodeCallFunction: {
      EnteredCall entered;
      return enterCompiledCall(ctx, pc, &entered) ? ShortcutEnteredCall : ShortcutDeclined;
    }
    case OpcodeMod:
    case OpcodeRem:
      return applyRealScalarPair(ctx, op) ? 1 : ShortcutDeclined;
    case OpcodeMin:
    case OpcodeMax:
      // [min or max, 2 inputs, 1 output]
      return pc[0] == 2 && pc[1] == 1 && applyRealScalarPair(ctx, op) ? 3 : ShortcutDeclined;
    case OpcodeAbs:
    case OpcodeFix:
    case OpcodeFloor:
    case OpcodeCeil:
    case OpcodeRound:
    case OpcodeExp:
    case OpcodeSin:
    case OpcodeCos:
    case OpcodeSqrt:
    case OpcodeLog:
      return applyRealScalarFunction(ctx, op) ? 1 : ShortcutDeclined;
    case OpcodeVariableReference:
    case OpcodeVariableReferenceCreate: {
      // Only a slot cache that the loop already filled is used.
      const int32_t n = int16_t(pc[0]);
      if (first < 0 || uint32_t(n) >= uint32_t(limit)) return ShortcutDeclined;
      return pushOwnSlotReference(ctx, ctx->descBase + first + n, n,
                                  op == OpcodeVariableReferenceCreate)
                 ? 2
                 : ShortcutDeclined;
    }
    case OpcodeEvaluateIndex:
      // [index 1 0 1]
      return pc[0] == 1 && pc[1] == 0 && pc[2] == 1 && indexRealElementFast(ctx) ? 4
                                                                                 : ShortcutDeclined;
    case OpcodeAssignIndexed:
      // [assign indexed 1 0]
      return pc[0] == 1 && pc[1] == 0 && assignRealElementFast(ctx) ? 3 : ShortcutDeclined;
    default:
      return ShortcutDeclined;
  }
}

}  // namespace

int runNativeInstruction(EngineContext* ctx, int32_t op, const uint16_t* pc, const uint16_t* end,
                         int32_t first, int32_t limit, int* way) {
  const int32_t shortcut = runShortcut(ctx, op, pc, first, limit);
  if (shortcut == ShortcutEnteredCall) {
    *way = NativeWayReload;
    return 0;
  }
  if (shortcut != ShortcutDeclined) {
    *way = NativeWayShortcut;
    return 0;
  }
  *way = NativeWayGeneral;
  // The inputs that the opcode table gives a plain instruction lie above
  // its frame (damaged code may ask for more; see areValuesAboveFrame).
  // isdefined's input is the variable its operand names, not a value. (The
  // short ways above take only values that they found to be real scalars
  // or references, or enter a call that checks its arguments.)
  int32_t popped = 0, pushed = 0;
  if (op != OpcodeIsdefined && getInstructionArgCounts(pc - 1, &popped, &pushed) == 0 &&
      popped > 0 && !areValuesAboveFrame(ctx, popped))
    return ErrorIllegal;
  if (int st = checkBuiltinCallRoom(ctx)) return st;
  bool reload = false;
  // A native may run code (a callback, feval, cellfun): whether it changed
  // what the call memo is made from is checked, not assumed.
  const CallMemoStamp before = callMemoStamp(ctx);
  const int st = callNativeOpcode(ctx, op, pc, end, &reload);
  *way = reload                         ? NativeWayReload
         : callMemoStamp(ctx) == before ? NativeWayGeneralSameCalls
                                        : NativeWayGeneral;
  return st;
}
