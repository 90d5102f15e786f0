// bitget, bitset, bitand, bitor, bitxor, bitcmp and bitshift: element-wise
// work on bit patterns with scalar expansion.
#include "engine/text/bitops.h"

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/text/bitops_internal.h"

using namespace bits;

namespace {

// Element i of A shifted left by k (right by -k). Up to 32 bits the count is
// taken modulo 32; 64-bit classes shift by the whole count, so that 64 or
// more leaves 0, or -1 for a negative signed value shifted right.
uint64_t shiftElement(const BitArray& a, int64_t i, int32_t k) {
  int64_t count = k < 0 ? -int64_t(k) : int64_t(k);
  if (a.bits <= 32) {
    int s = int(count & 31);
    if (k >= 0) return loadPattern(a, i) << s;
    return uint64_t(loadSignedPattern(a, i) >> s);
  }
  if (k >= 0) return count >= 64 ? 0 : loadPattern(a, i) << count;
  if (a.view.isUnsigned) return count >= 64 ? 0 : loadPattern(a, i) >> count;
  int64_t v = loadSignedPattern(a, i);
  return uint64_t(count >= 64 ? (v < 0 ? -1 : 0) : v >> count);
}

}  // namespace

int bitget(EngineContext* ctx, int nargin, int, void*) {
  BitCall c;
  int st = prepareBitCall(ctx, nargin, "i", &c);
  if (!st) st = checkBitNumbers(c, 0, c.a.bits);
  if (!st) st = placeBitResult(ctx, &c);
  if (st) return st;
  for (int64_t i = 0; i < c.count; i++)
    storePattern(c.a, c.out, i, (loadPattern(c.a, aIndex(c, i)) >> (argInt32(c, 0, i) - 1)) & 1);
  return finishBitCall(ctx, c);
}

int bitset(EngineContext* ctx, int nargin, int, void*) {
  BitCall c;
  int st = prepareBitCall(ctx, nargin, "il", &c);
  if (!st) st = checkBitNumbers(c, 0, c.a.bits);
  if (!st) st = placeBitResult(ctx, &c);
  if (st) return st;
  for (int64_t i = 0; i < c.count; i++) {
    uint64_t mask = uint64_t(1) << (argInt32(c, 0, i) - 1);
    uint64_t p = loadPattern(c.a, aIndex(c, i));
    bool on = nargin < 3 || argFlag(c, 1, i) != 0;
    storePattern(c.a, c.out, i, on ? p | mask : p & ~mask);
  }
  return finishBitCall(ctx, c);
}

int bitcmp(EngineContext* ctx, int nargin, int, void*) {
  if (nargin == 1 && isValidPosition(ctx, 0)) {
    BitArray a;
    int st = readBitArray(ctx, 0, &a);
    if (st) return st;
    // A double has no bit count of its own to complement.
    if (a.isDouble) return ErrorWrongTypeInternal;
  }
  BitCall c;
  int st = prepareBitCall(ctx, nargin, "i", &c);
  // n is a bit count like any other: outside 1 .. the bit count its mask
  // would need a shift by the whole width or more.
  if (!st && nargin == 2) st = checkBitNumbers(c, 0, c.a.bits);
  if (!st) st = placeBitResult(ctx, &c);
  if (st) return st;
  for (int64_t i = 0; i < c.count; i++) {
    int n = nargin == 2 ? argInt32(c, 0, i) : c.a.bits;
    storePattern(c.a, c.out, i, ~loadPattern(c.a, aIndex(c, i)) & lowBitsMask(n));
  }
  return finishBitCall(ctx, c);
}

int bitshift(EngineContext* ctx, int nargin, int, void*) {
  BitCall c;
  int st = prepareBitCall(ctx, nargin, "ii", &c);
  if (!st && nargin == 3) st = checkBitNumbers(c, 1, c.a.bits);
  if (!st) st = placeBitResult(ctx, &c);
  if (st) return st;
  for (int64_t i = 0; i < c.count; i++) {
    uint64_t v = shiftElement(c.a, aIndex(c, i), argInt32(c, 0, i));
    if (nargin == 3) v &= lowBitsMask(argInt32(c, 1, i));
    storePattern(c.a, c.out, i, v);
  }
  return finishBitCall(ctx, c);
}

int applyBitwiseOperation(EngineContext* ctx, char op) {
  if (!isValidPosition(ctx, 1) || checkArgumentSignature(ctx, 2, nullptr) != StatusOk)
    return ErrorWrongType;
  BitArray x, y;
  int st = readBitArray(ctx, 1, &x);
  if (!st) st = readBitArray(ctx, 0, &y);
  if (st) return st;
  st = convertArgsToCommonType(ctx, 2);
  if (st) return toNativeStatus(st);
  CommonOperands o;
  st = readOperands(ctx, &o);
  if (st) return toNativeStatus(st);
  readBitArray(ctx, 1, &x);
  readBitArray(ctx, 0, &y);
  // The result overwrites the first operand that has the common size.
  const bool intoFirst = x.view.count == o.count;
  uint8_t* out = intoFirst ? x.data : y.data;
  for (int64_t i = 0; i < o.count; i++) {
    uint64_t a = loadPattern(x, x.view.count == 1 ? 0 : i);
    uint64_t b = loadPattern(y, y.view.count == 1 ? 0 : i);
    storePattern(x, out, i, op == '&' ? a & b : op == '|' ? a | b : a ^ b);
  }
  if (intoFirst) {
    popValues(ctx, 1);
  } else {
    dropValuesBelowTop(ctx, 1, 1);
  }
  return x.isDouble ? dropImaginaryPart(ctx) : StatusOk;
}

int bitwiseAnd(EngineContext* ctx, int nargin, int, void*) {
  return nargin == 2 ? applyBitwiseOperation(ctx, '&') : ErrorWrongType;
}
int bitwiseOr(EngineContext* ctx, int nargin, int, void*) {
  return nargin == 2 ? applyBitwiseOperation(ctx, '|') : ErrorWrongType;
}
int bitwiseXor(EngineContext* ctx, int nargin, int, void*) {
  return nargin == 2 ? applyBitwiseOperation(ctx, '^') : ErrorWrongType;
}
