// Shared pieces of the bit built-ins: the value operand read as bit patterns
// and the element-wise call with scalar expansion.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"
#include "engine/natives/rearrange_internal.h"

namespace bits {

// The value operand: doubles give the low 32 bits of their truncated value,
// integer classes their stored bits.
struct BitArray {
  ArrayView view;  // real view (im cleared): the class of a new result
  bool isDouble;
  int bits;  // 32 for doubles, 8 x element size
  uint8_t* data;
};

// The low 32 bits of x truncated toward zero, also from 2^63 on, where
// every double is a whole number that a 64-bit integer cannot hold (the
// remainder by 2^32 is exact there). NaN and infinities give 0.
inline uint32_t lowWord32(double x) {
  if (std::fabs(x) < 9223372036854775808.0) return uint32_t(uint64_t(truncateToInt64(x)));
  if (!std::isfinite(x)) return 0;
  const uint32_t low = uint32_t(std::fmod(std::fabs(x), 4294967296.0));
  return x < 0 ? 0u - low : low;
}

// Zero-extended pattern of element i.
inline uint64_t loadPattern(const BitArray& a, int64_t i) {
  if (a.isDouble) {
    double x;
    std::memcpy(&x, a.data + 8 * i, 8);
    return lowWord32(x);
  }
  return uint64_t(loadIntegerElement(a.data, a.view.size, true, i));
}
// Element i sign-extended by its class (doubles are unsigned).
inline int64_t loadSignedPattern(const BitArray& a, int64_t i) {
  if (a.isDouble || a.view.isUnsigned) return int64_t(loadPattern(a, i));
  return loadIntegerElement(a.data, a.view.size, false, i);
}
// Stores the low bits of v as element i of an array of a's class.
inline void storePattern(const BitArray& a, uint8_t* out, int64_t i, uint64_t v) {
  if (a.isDouble) {
    double x = double(uint32_t(v));
    std::memcpy(out + 8 * i, &x, 8);
  } else {
    storeIntegerElement(out, a.view.size, i, v);
  }
}
// The low n bits (1 <= n <= 64).
inline uint64_t lowBitsMask(int n) { return ~uint64_t(0) >> (64 - n); }

// Reads the value operand at position: 46 for values that are no numeric,
// char or logical array, 45 for single (no overload is tried for those).
int readBitArray(EngineContext* ctx, int position, BitArray* a);

// Conversions of the arguments after A.
enum BitArgKind : char { BitArgInt32 = 'i', BitArgLogical = 'l' };

// An element-wise call: A and up to two more arguments, expanded to their
// common size.
struct BitCall {
  int nargin;
  BitArray a;
  bool aScalar;
  int count;
  int d;
  int32_t dims[MaxArrayDims];
  const uint8_t* arg[2];  // arguments 2 and 3 in call order
  bool argScalar[2];
  bool inPlace;  // the result overwrites A
  uint8_t* out;  // A itself, or a new array of A's class
};

inline int32_t argInt32(const BitCall& c, int k, int64_t i) {
  int32_t v;
  std::memcpy(&v, c.arg[k] + 4 * (c.argScalar[k] ? 0 : i), 4);
  return v;
}
inline uint8_t argFlag(const BitCall& c, int k, int64_t i) {
  return c.arg[k][c.argScalar[k] ? 0 : i];
}
inline int64_t aIndex(const BitCall& c, int64_t i) { return c.aScalar ? 0 : i; }

// Checks the kinds (objects and other values 46, single A 45), makes a char
// or logical A an unsigned integer class of its width, converts the other
// arguments as kinds says (one code per argument) and fetches them with
// scalar expansion (20 for sizes that differ). Every conversion is in place
// and repeats to the same values, so a retry after growth meets the same
// arguments.
int prepareBitCall(EngineContext* ctx, int nargin, const char* kinds, BitCall* c);
// 29 unless every element of argument k lies in 1 .. limit.
int checkBitNumbers(const BitCall& c, int k, int limit);
// Sets c->out: A when it has the common size, else a new array of A's class
// pushed above the arguments.
int placeBitResult(EngineContext* ctx, BitCall* c);
// Leaves the result alone in place of the arguments, made real.
int finishBitCall(EngineContext* ctx, const BitCall& c);

}  // namespace bits
