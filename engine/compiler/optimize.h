// Small analyses and rewrites of compiled expression code: literal folding
// (applied by the expression compiler at optimisation level 4 and above),
// and the two questions the statement generator asks: is a condition the
// constant true or false, and may an unused expression be dropped.
#pragma once

#include <cstdint>

#include "engine/bytecode/opcodes.h"

// Folds literals in code[start .. *length) in place: a literal followed by
// a unary function or conversion becomes the literal of the result, sign
// operations merge, and 64-bit literals are realigned. *length is updated.
// Passes repeat until one changes nothing. Code before the first jump may
// shrink; from the first jump on, rewrites are padded with no-ops so that
// relative jump offsets and 8-byte alignment stay valid.
void foldLiterals(uint16_t* code, int32_t start, int32_t* length);

// Work done by the folding: passes over the code and instructions visited
// in them (with the scans that serve them), for tests of its growth.
struct FoldWork {
  int64_t passes = 0;
  int64_t steps = 0;
};

// The same with scratch words for the targets of jumps (the expression
// compiler lends its free operator stack; without them, or once they are
// full, targets are found by rescans) and an optional work count.
void foldLiterals(uint16_t* code, int32_t start, int32_t* length, int32_t* scratch,
                  int32_t scratchWords, FoldWork* work);

// True when the condition code is exactly the constant true (wantTrue: 1 or
// true()) or false (0 or false()).
bool isConstantCondition(const uint16_t* code, int32_t length, bool wantTrue);

// True when no instruction of the code has side effects, so that an
// expression whose value nobody takes can be left out. Calls of built-in
// records always count as having effects.
bool isSideEffectFree(const uint16_t* code, int32_t length);

// Length of the instruction at code[p] when the whole of it (length words
// included) lies before `length`; 0 otherwise.
inline int32_t getInstructionLengthWithin(const uint16_t* code, int32_t p, int32_t length) {
  if (p < 0 || p >= length) return 0;
  // String and data instructions read their length from the next units.
  const OpcodeRecord* record = getOpcodeRecord(code[p]);
  int32_t kind = record != nullptr ? record->operandKind : OperandKindNone;
  int32_t head = kind == OperandKindByteData                                      ? 3
                 : kind == OperandKindByteString || kind == OperandKindWideString ? 2
                                                                                  : 1;
  if (int64_t(p) + head > length) return 0;
  int32_t n = getInstructionLength(code + p);
  return n > 0 && int64_t(p) + n <= length ? n : 0;
}
