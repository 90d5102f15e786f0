// The code emitter shared by the compiler's passes: appending instructions
// to a caller's buffer with room checks, 8-byte alignment of 64-bit
// operands, and patching of relative jump operands.
//
// Code is a buffer of 16-bit units with a capacity and a length, both in
// units. A jump operand word at position p holding d continues at p + 1 + d.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Appends count units; 6 (code overflow) without room, nothing written.
int emitCodeUnits(uint16_t* code, int32_t capacity, int32_t* length, const int32_t* units,
                  int32_t count);

inline int emitCode(uint16_t* code, int32_t capacity, int32_t* length, int32_t a) {
  const int32_t u[1] = {a};
  return emitCodeUnits(code, capacity, length, u, 1);
}
inline int emitCode(uint16_t* code, int32_t capacity, int32_t* length, int32_t a, int32_t b) {
  const int32_t u[2] = {a, b};
  return emitCodeUnits(code, capacity, length, u, 2);
}
inline int emitCode(uint16_t* code, int32_t capacity, int32_t* length, int32_t a, int32_t b,
                    int32_t c) {
  const int32_t u[3] = {a, b, c};
  return emitCodeUnits(code, capacity, length, u, 3);
}
inline int emitCode(uint16_t* code, int32_t capacity, int32_t* length, int32_t a, int32_t b,
                    int32_t c, int32_t d) {
  const int32_t u[4] = {a, b, c, d};
  return emitCodeUnits(code, capacity, length, u, 4);
}

// True when at least `units` more units fit.
inline bool hasCodeRoom(int32_t capacity, int32_t length, int32_t units) {
  return int64_t(length) + units <= int64_t(capacity);
}

// Appends OpcodeNop units until the unit after the next one (the operand of
// the opcode about to be written) lies on an 8-byte boundary of memory, so
// that its 64-bit operand can be read in place. 6 without room for the
// padding and `following` more units.
int alignFor64BitOperand(uint16_t* code, int32_t capacity, int32_t* length, int32_t following);

// Sets the jump operand at `operand` so that the jump continues at
// `target`. The distance must fit a signed 16-bit operand: a longer jump
// fails with 109 (object too large) rather than wrap to a wrong target; no
// growth of the block could make it fit.
int patchJumpOperand(uint16_t* code, int32_t operand, int32_t target);

// The capacity of a buffer, cut where it would reach the name pool when the
// buffer lies in the code area: names interned while a unit compiles take
// room from the same area.
int32_t limitCodeCapacity(EngineContext* ctx, const uint16_t* code, int32_t capacity);
