// Appending and patching compiled code.
#include "engine/compiler/compile_emit.h"

#include <cstdint>

#include "engine/bytecode/opcodes.h"
#include "engine/core/status.h"

// Appends instruction units to a caller's buffer, aligns wide operands, patches relative jumps and
// caps a buffer's capacity; the length moves only after a room check has passed, so a failed
// append leaves the buffer as it was.
int emitCodeUnits(uint16_t* code, int32_t capacity, int32_t* length, const int32_t* units,
                  int32_t count) {
  if (!hasCodeRoom(capacity, *length, count)) return 6;
  for (int32_t i = 0; i < count; i++) code[*length + i] = uint16_t(uint32_t(units[i]));
  *length += count;
  return 0;
}

int alignFor64BitOperand(uint16_t* code, int32_t capacity, int32_t* length, int32_t following) {
  uintptr_t operand = reinterpret_cast<uintptr_t>(code + *length + 1);
  // An operand address of 2 modulo 8 lacks 6 bytes, hence 3 one-unit no-ops; an aligned one gives
  // 0.
  int32_t pad = int32_t((8 - operand % 8) % 8 / 2);
  if (!hasCodeRoom(capacity, *length, pad + following)) return 6;
  for (int32_t i = 0; i < pad; i++) code[(*length)++] = OpcodeNop;
  return 0;
}

int patchJumpOperand(uint16_t* code, int32_t operand, int32_t target) {
  // Operand 10 and target 5 give -6, and 10 + 1 - 6 is 5 again.
  int64_t d = int64_t(target) - operand - 1;
  if (d < -32768 || d > 32767) return ErrorObjTooLarge;
  code[operand] = uint16_t(uint32_t(int32_t(d)));
  return 0;
}

int32_t limitCodeCapacity(EngineContext* ctx, const uint16_t* code, int32_t capacity) {
  if (ctx == nullptr || ctx->codeBase == nullptr) return capacity;
  // Compared as addresses: the buffer need not lie in the block at all.
  uintptr_t base = reinterpret_cast<uintptr_t>(ctx->codeBase);
  uintptr_t at = reinterpret_cast<uintptr_t>(code);
  if (at < base || at >= base + 2 * uintptr_t(uint32_t(ctx->codeUnits))) return capacity;
  // The name pool occupies -namePoolSize bytes at the end of the area.
  int64_t limit = int64_t(ctx->codeUnits) + ctx->namePoolSize / 2 - 1;
  // With 1000 units and a pool size of -64, limit is 967, so a buffer starting at unit 100 has
  // room for 867.
  int64_t room = limit - int64_t((at - base) / 2);
  if (room < 0) room = 0;
  return room < capacity ? int32_t(room) : capacity;
}
