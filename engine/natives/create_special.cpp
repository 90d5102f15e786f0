// inf, nan, realmin and realmax (createSpecialValueArray) and eps. The
// extreme values are found by arithmetic in the class itself, so that they
// hold for whatever floating-point format the machine has.
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/strings.h"
#include "engine/natives/create.h"
#include "engine/natives/create_sizes.h"
#include "engine/text/bytestrings.h"

namespace {

// The smallest positive normalised number: x and y = x (1 + epsilon) halved
// together until they meet in the subnormal range; without subnormals they
// meet only at 0, and then halving 1 until the next step gives 0 finds it.
template <typename T>
T smallestNormal(T epsilon) {
  T x = 1, y = 1 + epsilon;
  while (x != y) {
    x /= 2;
    y /= 2;
  }
  if (x != 0) return 2 * x;
  x = 1;
  y = T(0.5);
  while (y != 0) {
    x /= 2;
    y /= 2;
  }
  return x;
}

double largestDouble() {
  double x = 1;
  while (std::isfinite(2 * x)) x *= 2;
  double y = x * 1.9999999999999998;
  return std::isfinite(y) ? y : x;
}

float largestSingle() {
  float x = 1, y = 2;
  while (std::isfinite(y)) {
    x *= 2;
    y *= 2;
  }
  float z = x * 1.9999998807907104f;
  return std::isfinite(z) ? z : x;
}

int specialValue(int selector, bool single, double* value) {
  switch (selector) {
    case 'i':
      *value = HUGE_VAL;
      return StatusOk;
    case 'n':
      // The processor's default NaN, as 0/0 gives at run time.
      *value = std::bit_cast<double>(uint64_t(0xFFF8000000000000u));
      return StatusOk;
    case 'm':
      *value = single ? double(smallestNormal<float>(0x1p-23f)) : smallestNormal<double>(0x1p-52);
      return StatusOk;
    case 'M':
      *value = single ? double(largestSingle()) : largestDouble();
      return StatusOk;
    default:
      return ErrorIllegal;
  }
}

// "single" or "double" as the class text at position; 108 otherwise.
int readFloatClass(EngineContext* ctx, int position, bool* single) {
  char text[8];
  int length = 0;
  const bool read = getByteString(ctx, position, text, int(sizeof text), &length) == StatusOk;
  *single = read && matchByteStrings(text, length, "single", -1, 0);
  if (*single || (read && matchByteStrings(text, length, "double", -1, 0))) return StatusOk;
  return reportUnknownOptionArgument(ctx, position, "the classes are 'double' and 'single'");
}

}  // namespace

int natives::createSpecialValueArray(EngineContext* ctx, int selector, int nargin) {
  double value = 0;
  int st = specialValue(selector, false, &value);
  if (st) return st;
  if (nargin == 0) return pushRealScalar(ctx, value);
  bool single = false;
  int sizeTop = 0;
  if (isCharValue(ctx, 0)) {
    st = readFloatClass(ctx, 0, &single);
    if (st) return st;
    sizeTop = 1;
    if (single) specialValue(selector, true, &value);
  }
  SizeList s;
  st = readSizeList(ctx, sizeTop, nargin - sizeTop, SizeRulesSpecial, true, &s);
  if (st) return st;
  void* data = nullptr;
  st = pushArrayOfClass(ctx, s, single ? ElementSizeSingle : ElementSizeDouble, false, &data);
  if (st) return st;
  for (int64_t i = 0; i < s.count; i++)
    storeElementOfClass(data, single ? ElementSizeSingle : ElementSizeDouble, false, i, value);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

namespace {

// The spacing of the numbers at |x| with the sign of x: the difference of
// two numbers that keep the sign, exponent and top mantissa bits of x, one
// of them with its last mantissa bit set. NaN for infinities and NaNs.
double doubleSpacing(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  uint64_t low = bits & 0xFFFF000000000000u;
  uint64_t high = low | 1;
  double a, b;
  std::memcpy(&a, &low, 8);
  std::memcpy(&b, &high, 8);
  return b - a;
}

float singleSpacing(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  uint32_t low = bits & 0xFFFF0000u;
  uint32_t high = low | 1;
  float a, b;
  std::memcpy(&a, &low, 4);
  std::memcpy(&b, &high, 4);
  return b - a;
}

}  // namespace

int natives::eps(EngineContext* ctx, int nargin) {
  if (nargin == 0) return pushRealScalar(ctx, 0x1p-52);
  if (isCharValue(ctx, 0)) {
    bool single = false;
    int st = readFloatClass(ctx, 0, &single);
    if (st) return st;
    if (single) {
      static constexpr int32_t one[2] = {1, 1};
      float* re = nullptr;
      st = pushSingleArray(ctx, 2, one, &re, nullptr);
      if (!st) *re = 0x1p-23f;
    } else {
      st = pushRealScalar(ctx, 0x1p-52);
    }
    if (st) return st;
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  // Checked before the imaginary part goes, so another class is left as given.
  int count = 0;
  double* re = nullptr;
  float* sre = nullptr;
  bool isDouble = getDoubleArray(ctx, 0, nullptr, nullptr, &count, &re, nullptr) == StatusOk;
  if (!isDouble) {
    int st = getSingleArray(ctx, 0, nullptr, nullptr, &count, &sre, nullptr);
    if (st) return st;
  }
  int st = dropImaginaryPart(ctx);
  if (st) return st;
  if (isDouble) {
    for (int i = 0; i < count; i++) storeDouble(re + i, doubleSpacing(loadDouble(re + i)));
  } else {
    for (int i = 0; i < count; i++) {
      float f;
      std::memcpy(&f, sre + i, 4);
      f = singleSpacing(f);
      std::memcpy(sre + i, &f, 4);
    }
  }
  return StatusOk;
}
