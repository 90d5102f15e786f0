// Constant conditions and side-effect-free expressions: the two questions
// the statement generator asks about an expression's finished code.
#include "engine/compiler/optimize.h"

#include "engine/bytecode/opcodes.h"

bool isConstantCondition(const uint16_t* code, int32_t length, bool wantTrue) {
  if (code == nullptr) return false;
  uint16_t literal = wantTrue ? OpcodePushOne : OpcodePushZero;
  uint16_t function = wantTrue ? OpcodeTrue : OpcodeFalse;
  if (length == 1) return code[0] == literal;
  // true() and false() without arguments: the operand is the argument count.
  return length == 2 && code[0] == function && code[1] == 0;
}

bool isSideEffectFree(const uint16_t* code, int32_t length) {
  if (code == nullptr) return length <= 0;
  for (int32_t p = 0; p < length;) {
    // Nothing tells what a built-in record does, so its call has effects.
    const OpcodeRecord* record = getOpcodeRecord(code[p]);
    if (record == nullptr || (record->flags & OpcodeFlagNoSideEffect) == 0) return false;
    int32_t n = getInstructionLengthWithin(code, p, length);
    if (n == 0) return false;
    p += n;
  }
  return true;
}
