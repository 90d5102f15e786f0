// Literal pushes and echo opcodes that carry operands (the one-cell real
// pushes are written inline by the loop).
#include <cstring>

#include "engine/bytecode/opcodes.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"
#include "engine/natives/ranges.h"
#include "engine/text/streams.h"
#include "engine/vm/interp.h"
#include "engine/vm/interp_internal.h"

namespace {

// Pushes a 1x1 single. The array goes on the stack first and its cells are filled through the
// returned pointers, so a failed push returns its status before either pointer is used. An
// imaginary literal gets a zero real part, and only then is an imaginary part requested and
// written.
int pushSingleLiteral(EngineContext* ctx, double x, bool imaginary) {
  int32_t dims[2] = {1, 1};
  float *re = nullptr, *im = nullptr;
  int st = pushSingleArray(ctx, 2, dims, &re, imaginary ? &im : nullptr);
  if (st) return st;
  // The operand is stored as a double and rounded to float here: 0.1 becomes about 0.100000001.
  float value = float(x), zero = 0;
  std::memcpy(re, imaginary ? &zero : &value, sizeof(float));
  if (imaginary) std::memcpy(im, &value, sizeof(float));
  return 0;
}

// Takes the value as raw bits, so one path serves signed and unsigned literals of 4 and 8 bytes.
int pushWideInteger(EngineContext* ctx, int size, bool isUnsigned, uint64_t bits) {
  int32_t dims[2] = {1, 1};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, size, isUnsigned, &data);
  if (st == 0) storeIntegerElement(data, size, 0, bits);
  return st;
}

int pushByteData(EngineContext* ctx, const uint16_t* instruction) {
  uint32_t length = getByteDataLength(instruction);
  // Compared as unsigned before the cast below, since a length of 3000000000 would turn into a
  // negative row count.
  if (length > uint32_t(MaxIntegerArrayCount)) return ErrorObjTooLarge;
  int32_t dims[2] = {int32_t(length), 1};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, 1, true, &data);
  if (st == 0 && length > 0) std::memcpy(data, getByteDataBytes(instruction), length);
  return st;
}

}  // namespace

// Leaves the caller's pc alone: on 0 the loop steps past the operands by the instruction's length,
// and on failure the error path still needs pc just past the opcode.
int pushLiteralOpcode(EngineContext* ctx, int32_t opcode, const uint16_t* pc) {
  const uint16_t* instruction = pc - 1;
  // Sign-extended, so 0xFFFF gives -1. It means something only to the cases with a 16-bit operand;
  // for the others it is unused.
  int32_t unit = int16_t(pc[0]);
  switch (opcode) {
    case OpcodeI:
      return pushComplexScalar(ctx, 0, 1);
    case OpcodePushSmallImaginary:
      return pushComplexScalar(ctx, 0, unit);
    case OpcodePushImaginary:
      return pushComplexScalar(ctx, 0, readCodeDouble(pc));
    case OpcodePushSingle:
      return pushSingleLiteral(ctx, readCodeDouble(pc), false);
    case OpcodePushSingleImaginary:
      return pushSingleLiteral(ctx, readCodeDouble(pc), true);
    // The 16-bit forms: the literal cuts the value to its class, so the
    // unit sign-extended serves int8, int16, int32 and uint8 alike.
    case OpcodePushInt8:
      return pushIntegerLiteral(ctx, 1, false, unit);
    case OpcodePushInt16:
      return pushIntegerLiteral(ctx, 2, false, unit);
    case OpcodePushInt32:
      return pushIntegerLiteral(ctx, 4, false, unit);
    case OpcodePushUint8:
      return pushIntegerLiteral(ctx, 1, true, unit);
    case OpcodePushUint16:
      // Zero-extended unlike the other short forms: 40000 would otherwise arrive as -25536.
      return pushIntegerLiteral(ctx, 2, true, int32_t(pc[0]));
    case OpcodePushUint32:
      return pushIntegerLiteral(ctx, 4, true, unit);
    case OpcodePushInt32Wide:
      // The step through uint32_t keeps the upper half of the 64 bits zero: -1 is passed as
      // 0xFFFFFFFF.
      return pushWideInteger(ctx, 4, false, uint32_t(readCodeInt32(pc)));
    case OpcodePushUint32Wide:
      return pushWideInteger(ctx, 4, true, readCodeUint32(pc));
    case OpcodePushInt64:
      return pushIntegerLiteral(ctx, 8, false, unit);
    case OpcodePushUint64:
      return pushIntegerLiteral(ctx, 8, true, unit);
    case OpcodePushInt64Wide:
      return pushWideInteger(ctx, 8, false, uint64_t(readCodeInt64(pc)));
    case OpcodePushUint64Wide:
      // Read as signed, but the cast restores the bits, so values from 2^63 up survive.
      return pushWideInteger(ctx, 8, true, uint64_t(readCodeInt64(pc)));
    case OpcodePushRange:
      return pushRangeLiteral(ctx, int16_t(pc[0]), int16_t(pc[1]), int16_t(pc[2]));
    case OpcodePushByteString:
      return pushByteString(ctx, getByteStringLength(instruction),
                            reinterpret_cast<const char*>(getByteStringBytes(instruction)));
    case OpcodePushWideString:
      // The first unit counts the 16-bit units of text that follow it.
      return pushWideString(ctx, pc[0], pc + 1);
    case OpcodePushByteData:
      return pushByteData(ctx, instruction);
    case OpcodePushVoid:
      return pushVoidValue(ctx);
    case OpcodePushNamedArgMarker:
      return pushNamedArgMarker(ctx, unit);
    case OpcodePushEmpty:
      return pushEmptyMatrix(ctx);
    case OpcodeInfo:
      return pushByteString(ctx, -1, NuvexVersionText);
    case OpcodeEchoByteString:
      // The echo's stream status is not the statement's concern.
      writeStreamText(ctx, StreamFdOutput,
                      reinterpret_cast<const char*>(getByteStringBytes(instruction)),
                      getByteStringLength(instruction));
      return 0;
    case OpcodeEchoWideString:
      // The stream takes a byte count, hence two per unit: 5 units are written as 10 bytes.
      writeStreamText(ctx, StreamFdOutput, reinterpret_cast<const char*>(pc + 1), 2 * pc[0]);
      return 0;
    default:
      // The loop sends only the opcodes in its own case list here, so one added there needs a case
      // above or it ends with this status.
      return ErrorIllegal;
  }
}
