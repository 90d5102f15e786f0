// threadJumps: shortening jumps in finished code. A jump whose target is
// another jump, a no-op, a skip or a line marker that leads straight on is
// sent further; a jump to a return becomes the return; at the aggressive
// level an empty loop over a range is replaced by storing the range's last
// value. Passes repeat until one changes nothing.
#include <cstdint>

#include "engine/bytecode/opcodes.h"
#include "engine/compiler/compile.h"

namespace {

bool isThreadedJump(uint16_t op) {
  return op == OpcodeJump || op == OpcodeJumpIfTrue || op == OpcodeJumpIfFalse ||
         op == OpcodeCaseTest || op == OpcodeForNextElement || op == OpcodeForNextRange;
}

// Length of the instruction at p, 0 when it does not fit the code (the walk
// then stops).
int32_t lengthAt(const uint16_t* code, int32_t length, int32_t p) {
  int32_t n = getInstructionLength(code + p);
  return n > 0 && int64_t(p) + n <= length ? n : 0;
}

// An empty loop body: only no-ops and line markers from `from` up to `to`.
bool isEmptyBody(const uint16_t* code, int32_t length, int32_t from, int32_t to) {
  for (int32_t q = from; q < to;) {
    if (code[q] != OpcodeNop && code[q] != OpcodeLine) return false;
    int32_t n = lengthAt(code, length, q);
    if (n == 0) return false;
    q += n;
  }
  return true;
}

// The loop at p (OpcodeForNextRange d) runs no iterations: its variable
// receives the range's last value and the body and trailing pop are jumped
// over. Layout before: p step, p+2 store k, p+4 body, p+d back jump, p+d+2
// pop.
bool collapseEmptyRangeLoop(uint16_t* code, int32_t length, int32_t p, int32_t d) {
  if (d < 4 || int64_t(p) + d + 3 > length) return false;
  if (code[p + 2] != OpcodeStoreVariable || code[p + d] != OpcodeJump ||
      code[p + d + 2] != OpcodePop)
    return false;
  if (!isEmptyBody(code, length, p + 4, p + d)) return false;
  uint16_t variable = code[p + 3];
  code[p] = OpcodeRangeLastValue;
  code[p + 1] = OpcodeStoreVariable;
  code[p + 2] = variable;
  code[p + 3] = OpcodeJump;
  code[p + 4] = uint16_t(uint32_t(d - 2));
  for (int32_t q = p + 5; q < p + d + 3; q++) code[q] = OpcodeNop;
  return true;
}

// The new operand for the jump at p, or d itself when no rule applies.
int32_t threadedOperand(const uint16_t* code, int32_t length, int32_t p, int32_t d) {
  int64_t t = int64_t(p) + 2 + d;
  if (t < 0 || t >= length) return d;
  int32_t target = int32_t(t);
  uint16_t op = code[target];
  if (op == OpcodeJump && target + 1 < length) {
    int32_t e = int16_t(code[target + 1]);
    return e != -2 ? d + e + 2 : d;
  }
  if (op == OpcodeNop) return d + 1;
  if (op == OpcodeSkip) return d + 2;
  if (op == OpcodeLine && target + 3 < length) {
    uint16_t next = code[target + 3];
    // (Not over a marker whose line's high part follows: the line would be lost.)
    const bool highFollows =
        next == OpcodeLine && target + 4 < length && int16_t(code[target + 4]) == LineHighPartMark;
    if ((next == OpcodeNop || next == OpcodeLine || next == OpcodeJump || next == OpcodeSkip) &&
        !highFollows)
      return d + 3;
  }
  return d;
}

bool threadPass(uint16_t* code, int32_t length, bool aggressive) {
  bool changed = false;
  for (int32_t p = 0; p < length;) {
    int32_t n = lengthAt(code, length, p);
    if (n == 0) break;
    uint16_t op = code[p];
    if (isThreadedJump(op) && n == 2) {
      int32_t d = int16_t(code[p + 1]);
      int32_t nd = threadedOperand(code, length, p, d);
      int64_t t = int64_t(p) + 2 + d;
      if (nd != d && nd >= -32768 && nd <= 32767) {
        code[p + 1] = uint16_t(uint32_t(nd));
        changed = true;
      } else if (op == OpcodeJump && t >= 0 && t < length && code[t] == OpcodeReturn) {
        code[p] = OpcodeReturn;
        code[p + 1] = OpcodeNop;
        changed = true;
      } else if (aggressive && op == OpcodeForNextRange &&
                 collapseEmptyRangeLoop(code, length, p, d)) {
        changed = true;
      }
    }
    p += n;
  }
  return changed;
}

}  // namespace

void threadJumps(uint16_t* code, int32_t length, bool aggressive) {
  // Every change moves a target strictly on or rewrites an instruction for
  // good; the bound only guards against a cycle of jumps in damaged code.
  for (int64_t pass = 0; pass <= int64_t(length) + 2; pass++)
    if (!threadPass(code, length, aggressive)) return;
}
