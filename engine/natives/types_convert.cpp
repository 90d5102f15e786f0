// Class conversions of one value in place: double, single, logical, not,
// uplus and swapbytes.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/types.h"

namespace {

// Reverses the bytes of each of count elements of the given size.
void reverseElementBytes(void* data, int size, int64_t count) {
  if (size <= 1) return;
  uint8_t* p = static_cast<uint8_t*>(data);
  for (int64_t i = 0; i < count; i++, p += size) std::reverse(p, p + size);
}

}  // namespace

int natives::nativeDouble(EngineContext* ctx) {
  return toNativeStatus(convertArgsToFloat(ctx, 0, false, nullptr));
}

int natives::nativeSingle(EngineContext* ctx) {
  return toNativeStatus(convertArgsToFloat(ctx, 0, true, nullptr));
}

int convertTopToLogical(EngineContext* ctx) { return convertArgToLogical(ctx, 0); }

int natives::convertToLogicalOrNot(EngineContext* ctx, int conversion) {
  if (conversion != ConvertToLogical && conversion != ConvertToNot) return ErrorIllegal;
  int st = toNativeStatus(convertTopToLogical(ctx));
  if (st || conversion == ConvertToLogical) return st;
  int count;
  void* data;
  getIntegerArray(ctx, 0, nullptr, nullptr, &count, nullptr, nullptr, &data);
  uint8_t* b = static_cast<uint8_t*>(data);
  for (int i = 0; i < count; i++) b[i] = b[i] == 0;
  return StatusOk;
}

// Char and logical arrays become numeric by their block kind alone: the
// element code (uint16 code units, uint8 zeros and ones) stays.
int natives::uplus(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorWrongType;
  int32_t flags = valueFlags(ctx, 0);
  if (isPlainFlags(flags)) return StatusOk;
  if (!isArrayBlock(flags, valueInfo(ctx, 0))) return ErrorWrongType;
  descriptorAt(ctx, 0)[2] = BlockKindNumericArray;
  return StatusOk;
}

// Floating values lose their imaginary part first: the result is real.
int natives::swapbytes(EngineContext* ctx) {
  int count;
  double* re;
  if (getDoubleArray(ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == StatusOk) {
    int st = dropImaginaryPart(ctx);
    if (st) return toNativeStatus(st);
    getDoubleArray(ctx, 0, nullptr, nullptr, &count, &re, nullptr);
    reverseElementBytes(re, 8, count);
    return StatusOk;
  }
  float* fre;
  if (getSingleArray(ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr) == StatusOk) {
    int st = dropImaginaryPart(ctx);
    if (st) return toNativeStatus(st);
    getSingleArray(ctx, 0, nullptr, nullptr, &count, &fre, nullptr);
    reverseElementBytes(fre, 4, count);
    return StatusOk;
  }
  int size;
  bool isUnsigned;
  void* data;
  int st = getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, &isUnsigned, &data);
  if (st) return toNativeStatus(st);
  reverseElementBytes(data, size, count);
  return StatusOk;
}
