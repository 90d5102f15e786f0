// Bit built-ins over the binary patterns of integer-class arrays and of
// doubles taken as unsigned 32-bit integers (each truncated toward zero to a
// 64-bit integer, its low 32 bits kept): single bits, element-wise logic,
// complement, shifts, AND/OR along a dimension and Gray codes. All are
// records of the engine's table with the usual (context, nargin, nargout,
// data) form; arguments on the value stack, first deepest, the result
// replacing them.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// bitget(A, bit): bit number bit (from 1) of each element, 0 or 1.
int bitget(EngineContext* ctx, int nargin, int nargout, void* data);
// bitset(A, bit [, value]): the bit set, or cleared where value is false.
int bitset(EngineContext* ctx, int nargin, int nargout, void* data);
// bitand, bitor, bitxor (A, B): the operands brought to their common class.
int applyBitwiseOperation(EngineContext* ctx, char op);
int bitwiseAnd(EngineContext* ctx, int nargin, int nargout, void* data);
int bitwiseOr(EngineContext* ctx, int nargin, int nargout, void* data);
int bitwiseXor(EngineContext* ctx, int nargin, int nargout, void* data);
// bitcmp(A [, n]): all bits of an integer class complemented, or the low n
// bits of the complement.
int bitcmp(EngineContext* ctx, int nargin, int nargout, void* data);
// bitshift(A, k [, n]): left by k, right by -k; with n the low n bits.
int bitshift(EngineContext* ctx, int nargin, int nargout, void* data);
// bitall (data '&') and bitany ('|') (A [, dim]).
int bitall(EngineContext* ctx, int nargin, int nargout, void* data);
// graycode (data 'g') and igraycode ('i') (A), in place.
int graycode(EngineContext* ctx, int nargin, int nargout, void* data);

inline uint32_t grayEncode32(uint32_t x) { return x ^ (x >> 1); }
inline uint64_t grayEncode64(uint64_t x) { return x ^ (x >> 1); }
// The XOR of every right shift of g: a prefix XOR by doubling steps, which
// can stop once nothing is left to shift in.
inline uint32_t grayDecode32(uint32_t g) {
  for (int s = 1; s <= 16 && (g >> s) != 0; s *= 2) g ^= g >> s;
  return g;
}
inline uint64_t grayDecode64(uint64_t g) {
  for (int s = 1; s <= 32 && (g >> s) != 0; s *= 2) g ^= g >> s;
  return g;
}
