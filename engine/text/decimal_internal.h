// The exact decimal expansion of mant * 2^exp2, shared by the writer (which
// rounds it) and the reader (which compares a number's digits with it).
#pragma once

#include <cstdint>

constexpr int ExpansionLimbs = 40;  // 32-bit limbs: enough for 2^1100 and for 1100 fraction bits

struct DecimalExpansion {
  char whole[352];  // integer digits, most significant first
  int32_t wholeCount;
  int32_t wholeNext;
  // The fraction as frac / 2^(32 * fracLimbs); limbs outside [lo, hi) are 0.
  uint32_t frac[ExpansionLimbs];
  int32_t fracLimbs;
  int32_t lo, hi;
  char chunk[9];  // the next nine fraction digits
  int32_t chunkNext;
  int32_t lead;  // place of the first non-zero digit, where the next digit starts
};

// mant must be non-zero and exp2 at least -1100 and at most 1000.
void startDecimalExpansion(DecimalExpansion* x, uint64_t mant, int32_t exp2);
// The next digit, from the first significant one down; -1 once every digit
// left is zero.
int nextExpansionDigit(DecimalExpansion* x);
// A double's mantissa and binary exponent with the mantissa's trailing zero
// bits moved into the exponent (a positive and finite).
void splitDouble(double a, uint64_t* mant, int32_t* exp2);
