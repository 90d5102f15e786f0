// The integer-class built-ins. Each pushes its result before dropping its
// arguments, so a call that runs out of room leaves them as they were.
#include "numerics/analysis/int_class_builtins.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"

namespace {

// Scales real arrays onto the integer classes, gives the limits of a class and counts integer
// values into bins. A class name is parsed into a byte size and a signedness, which fix both the
// array pushed and the arithmetic on its elements. Element values travel as 64-bit patterns,
// negative ones in two's complement, and are cut to the class's width only when stored. Stack
// index 0 is the last argument, so earlier ones have higher indices.
struct IntClass {
  int size;
  bool isUnsigned;
};

// "int8" .. "uint64"; false for any other name.
bool intClassOf(const char* name, IntClass* c) {
  // Only an exact size suffix passes, so "int" and "int128" are refused. On false, c may already
  // have its signedness changed.
  c->isUnsigned = name[0] == 'u';
  const char* p = name + (c->isUnsigned ? 1 : 0);
  if (std::strncmp(p, "int", 3) != 0) return false;
  p += 3;
  if (!std::strcmp(p, "8"))
    c->size = 1;
  else if (!std::strcmp(p, "16"))
    c->size = 2;
  else if (!std::strcmp(p, "32"))
    c->size = 4;
  else if (!std::strcmp(p, "64"))
    c->size = 8;
  else
    return false;
  return true;
}

constexpr const char* IntClassNames =
    "the classes are 'int8', 'uint8', 'int16', 'uint16', 'int32', 'uint32', 'int64' and 'uint64'";

// Stores the low size bytes of v as element e of an integer array.
void storeElement(void* data, int size, int64_t e, uint64_t v) {
  // The copies go through memcpy, so data need not be aligned for the element type.
  switch (size) {
    case 1: {
      const uint8_t x = uint8_t(v);
      std::memcpy(static_cast<char*>(data) + e, &x, 1);
      break;
    }
    case 2: {
      const uint16_t x = uint16_t(v);
      std::memcpy(static_cast<char*>(data) + 2 * e, &x, 2);
      break;
    }
    case 4: {
      const uint32_t x = uint32_t(v);
      std::memcpy(static_cast<char*>(data) + 4 * e, &x, 4);
      break;
    }
    default:
      std::memcpy(static_cast<char*>(data) + 8 * e, &v, 8);
  }
}

// Reads element e zero-extended: the byte 0xFF comes back as 255, whatever the signedness of the
// array.
uint64_t loadUnsigned(const void* data, int size, int64_t e) {
  const char* p = static_cast<const char*>(data) + size * e;
  switch (size) {
    case 1:
      return uint8_t(*p);
    case 2: {
      uint16_t x;
      std::memcpy(&x, p, 2);
      return x;
    }
    case 4: {
      uint32_t x;
      std::memcpy(&x, p, 4);
      return x;
    }
    default: {
      uint64_t x;
      std::memcpy(&x, p, 8);
      return x;
    }
  }
}

// k in [0, 1] mapped onto the class's range, as the bits of the element:
// the narrow classes by their scale 2^bits - 0.001, the 64-bit ones by 2^64
// with the top value for k = 1. NaN maps to 0.
uint64_t mapFraction(double k, const IntClass& c) {
  // Tested first because converting NaN to an integer is undefined.
  if (std::isnan(k)) return 0;
  const int bits = 8 * c.size;
  // Half the range for a signed class. The subtraction wraps modulo 2^64 into two's complement:
  // for int8, k = 0 gives 0 - 128, stored as the byte 0x80.
  const uint64_t offset = c.isUnsigned ? 0 : uint64_t(1) << (bits - 1);
  if (c.size == 8) {
    // 2^64 - 0.001 would round to 2^64 in a double, so k = 1 needs its own case. The largest
    // double below 1 gives 2^64 - 2048, which still fits.
    if (k >= 1) return c.isUnsigned ? ~uint64_t(0) : ~uint64_t(0) >> 1;
    return uint64_t(k * 0x1p64) - offset;  // wraps onto the signed range
  }
  // Just under 2^bits, so that k = 1 reaches the top value instead of wrapping to 0: for 8 bits
  // floor(255.999) = 255. k = 0.5 gives 127 for uint8 and 127 - 128 = -1 for int8.
  const double scale = std::ldexp(1.0, bits) - 0.001;
  return uint64_t(std::floor(k * scale)) - offset;
}

}  // namespace

int natives::map2intBuiltin(EngineContext* ctx, int nargin, int, void*) {
  // Refuses a lower bound without an upper one, so the bounds come as a pair from here on.
  if (nargin == 2) return ErrorTooFewArgin;
  int st = checkArgumentSignature(ctx, nargin, "a[rrS");
  if (st) return st;
  double lo = 0, hi = 1;
  IntClass c{1, true};
  if (nargin == 4) {
    char name[8];
    int length;
    st = getByteString(ctx, 0, name, int(sizeof name), &length);
    if (st == ErrorWrongTypeInternal) return ErrorWrongType;
    // The length test keeps a byte free for the terminator; the longest class name has 6
    // characters.
    bool known = st == 0 && length < int(sizeof name);
    if (known) {
      name[length] = 0;
      known = intClassOf(name, &c);
    }
    if (!known) return reportUnknownOptionArgument(ctx, 0, IntClassNames);
  }
  // With four arguments lo is at index 2 and hi at 1; with three, where no class name lies on top,
  // at 1 and 0.
  if (nargin >= 3) {
    getRealScalar(ctx, nargin - 2, &lo);
    getRealScalar(ctx, nargin - 3, &hi);
    // Written negated so that a NaN bound fails too; the divisor hi - lo is then positive.
    if (!(lo < hi)) return ErrorBadArgument;
  }
  int d, count;
  int32_t dims[MaxArrayDims];
  double *x, *im;
  st = getDoubleArray(ctx, nargin - 1, &d, dims, &count, &x, &im);
  if (st) return toNativeStatus(st);
  void* out;
  st = pushIntegerArray(ctx, d, dims, c.size, c.isUnsigned, &out);
  if (st) return st;
  for (int e = 0; e < count; e++) {
    // Both comparisons are false for NaN, which passes through to mapFraction. With bounds 0 and
    // 10, 12 is clamped to 10 and gives k = 1.
    const double v = x[e] < lo ? lo : (x[e] > hi ? hi : x[e]);
    storeElement(out, c.size, e, mapFraction((v - lo) / (hi - lo), c));
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::intLimitBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  const bool largest = reinterpret_cast<intptr_t>(data) == 'a';
  IntClass c{4, false};
  if (nargin == 1) {
    if (!isCharValue(ctx, 0)) return ErrorWrongType;
    char name[8];
    int length;
    int st = getByteString(ctx, 0, name, int(sizeof name), &length);
    bool known = st == 0 && length < int(sizeof name);
    // An empty name keeps the default, int32.
    if (known && length > 0) {
      name[length] = 0;
      known = intClassOf(name, &c);
    }
    if (!known) return reportUnknownOptionArgument(ctx, 0, IntClassNames);
  }
  const int32_t dims[2] = {1, 1};
  void* out;
  int st = pushIntegerArray(ctx, 2, dims, c.size, c.isUnsigned, &out);
  if (st) return st;
  // A shift by 64 would be undefined, so the 8-byte mask is formed apart. For one byte, all is 255
  // and top is 128: int8 runs from the bits 0x80, which are -128, to 255 >> 1 = 127.
  const uint64_t all = c.size == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * c.size)) - 1;
  const uint64_t top = uint64_t(1) << (8 * c.size - 1);
  uint64_t v;
  if (c.isUnsigned)
    v = largest ? all : 0;
  else
    v = largest ? all >> 1 : top;
  storeElement(out, c.size, 0, v);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::inthistBuiltin(EngineContext* ctx, int, int, void*) {
  int32_t n;
  int st = getIntegerScalar(ctx, 0, false, &n);
  if (st) return toNativeStatus(st);
  // A negative bin count is taken as 0 and yields a 1 x 0 result.
  if (n < 0) n = 0;
  int d, count, size;
  int32_t dims[MaxArrayDims];
  bool isUnsigned;
  void* values;
  st = getIntegerArray(ctx, 1, &d, dims, &count, &size, &isUnsigned, &values);
  if (st) return toNativeStatus(st);
  double* h;
  st = pushDoubleMatrix(ctx, 1, n, &h, nullptr);
  if (st) return st;
  std::memset(h, 0, sizeof(double) * size_t(n));
  for (int e = 0; e < count; e++) {
    const uint64_t v = loadUnsigned(values, size, e);
    // Bin v counts the value v, starting at 0. The test also keeps the index inside h: with n = 4,
    // the values 0, 2, 2, 7 give 1 0 2 0.
    if (v < uint64_t(n)) h[v] += 1;
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
