// uminus and conj: in place on the top value, nothing pushed.
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/natives.h"

namespace {

template <class T>
void negate(T* x, int64_t n) {
  for (int64_t i = 0; i < n; i++) x[i] = -x[i];
}

// Two's-complement negation at the element width, in unsigned arithmetic:
// the most negative value stays itself, an unsigned u becomes 2^bits - u.
template <class U>
void negateWrapping(void* data, int64_t n) {
  U* x = static_cast<U*>(data);
  for (int64_t i = 0; i < n; i++) x[i] = U(0u - x[i]);
}

void negateIntegers(void* data, int elementSize, int64_t n) {
  switch (elementSize) {
    case 1:
      return negateWrapping<uint8_t>(data, n);
    case 2:
      return negateWrapping<uint16_t>(data, n);
    case 4:
      return negateWrapping<uint32_t>(data, n);
    default:
      return negateWrapping<uint64_t>(data, n);
  }
}

// A plain matrix's cells are doubles; negation is a flip of the sign bit.
void flipSignBits(uint64_t* cells, int32_t n) {
  for (int32_t i = 0; i < n; i++) cells[i] ^= uint64_t(1) << 63;
}

}  // namespace

int natives::uminus(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorWrongType;
  if (isPlainFlags(valueFlags(ctx, 0))) {
    flipSignBits(dataAt(ctx, 0), valueCells(ctx, 0));
    return StatusOk;
  }
  int count;
  double *re, *im;
  if (getDoubleArray(ctx, 0, nullptr, nullptr, &count, &re, &im) == StatusOk) {
    negate(re, count);
    if (im) negate(im, count);
    return StatusOk;
  }
  float *singleRe, *singleIm;
  if (getSingleArray(ctx, 0, nullptr, nullptr, &count, &singleRe, &singleIm) == StatusOk) {
    negate(singleRe, count);
    if (singleIm) negate(singleIm, count);
    return StatusOk;
  }
  int elementSize;
  void* data;
  int st = getIntegerArray(ctx, 0, nullptr, nullptr, &count, &elementSize, nullptr, &data);
  if (st) return toNativeStatus(st);
  negateIntegers(data, elementSize, count);
  // A negated char or logical array is a number of the same element code.
  descriptorAt(ctx, 0)[2] = BlockKindNumericArray;
  return StatusOk;
}

int natives::conj(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorWrongType;
  int count;
  double *re, *im;
  if (getDoubleArray(ctx, 0, nullptr, nullptr, &count, &re, &im) == StatusOk) {
    if (im) negate(im, count);
    return StatusOk;
  }
  float *singleRe, *singleIm;
  if (getSingleArray(ctx, 0, nullptr, nullptr, &count, &singleRe, &singleIm) == StatusOk) {
    if (singleIm) negate(singleIm, count);
    return StatusOk;
  }
  // Integer, char and logical values have no imaginary parts.
  return toNativeStatus(
      getIntegerArray(ctx, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}
