// Argument conversions. A conversion either rewrites the value in its own
// data (brought to the top and returned afterwards) or pushes the new value
// and moves it into the old one's position. Every check, and the room test of
// an in-place rewrite, comes before any change, so a failed conversion leaves
// its argument as it was and a retry after growth gives the same result.
#include "engine/core/convert.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/stack_poison.h"
#include "engine/core/value_stack.h"

namespace {

enum ValueClass { ClassDouble, ClassSingle, ClassInteger };

// A numeric argument: its class, shape and element addresses.
struct Arg {
  ValueClass cls;
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  int size;  // integer element size
  bool isUnsigned;
  bool complex;
  void* re;
  void* im;
};

int describe(EngineContext* ctx, int p, Arg* a) {
  double *dre, *dim;
  float *fre, *fim;
  a->isUnsigned = false;
  if (getDoubleArray(ctx, p, &a->d, a->dims, &a->count, &dre, &dim) == StatusOk) {
    a->cls = ClassDouble;
    a->size = 8;
    a->complex = dim != nullptr;
    a->re = dre;
    a->im = dim;
    return StatusOk;
  }
  if (getSingleArray(ctx, p, &a->d, a->dims, &a->count, &fre, &fim) == StatusOk) {
    a->cls = ClassSingle;
    a->size = 4;
    a->complex = fim != nullptr;
    a->re = fre;
    a->im = fim;
    return StatusOk;
  }
  a->cls = ClassInteger;
  a->complex = false;
  a->im = nullptr;
  return getIntegerArray(ctx, p, &a->d, a->dims, &a->count, &a->size, &a->isUnsigned, &a->re);
}

// The new value on top replaces the value at position p (now at p + 1).
void replaceWithTop(EngineContext* ctx, int p) {
  dropValuesBelowTop(ctx, p + 1, 1);
  if (p > 0) rotateTopValues(ctx, p + 1, p);
}
void bringToTop(EngineContext* ctx, int p) {
  if (p > 0) rotateTopValues(ctx, p + 1, 1);
}
void returnFromTop(EngineContext* ctx, int p) {
  if (p > 0) rotateTopValues(ctx, p + 1, p);
}

bool hasFreeCells(EngineContext* ctx, int64_t cells) {
  return int64_t(ctx->dataCapacity) - ctx->dataUsed >= cells;
}

// Resizes the top value's data to cells, keeping the descriptor in step.
void resizeTop(EngineContext* ctx, int32_t cells) {
  int32_t* desc = descriptorAt(ctx, 0);
  ctx->dataUsed += cells - desc[1];
  if (cells < desc[1]) poisonVacatedCells(ctx->dataBase + ctx->dataUsed, desc[1] - cells);
  desc[1] = cells;
}

// Zeroes the bytes of the top value's last cell from byte offset `used`
// (counted from the value's start) onward.
void zeroTail(EngineContext* ctx, int64_t usedBytes) {
  int32_t cells = valueCells(ctx, 0);
  int64_t total = int64_t(cells) * 8;
  if (usedBytes >= total) return;
  uint8_t* start = reinterpret_cast<uint8_t*>(ctx->dataBase + ctx->dataUsed - cells);
  std::memset(start + usedBytes, 0, size_t(total - usedBytes));
}

// The top array block now holds m doubles after its header: it becomes a
// plain matrix when it has two dimensions, else a double block.
void finishAsDouble(EngineContext* ctx, const Arg& a, bool complex) {
  int64_t m = int64_t(a.count) * (complex ? 2 : 1);
  int32_t header = arrayHeaderCells(a.d);
  uint64_t* block = dataAt(ctx, 0);
  int32_t* desc = descriptorAt(ctx, 0);
  if (a.d == 2) {
    std::memmove(block, block + header, size_t(m) * 8);
    resizeTop(ctx, int32_t(m));
    desc[0] = (complex && a.dims[0] > 0) ? ValueFlagComplex : 0;
    desc[2] = a.dims[1];
    return;
  }
  setBlockWord(block, 0, complex ? ElementCodeComplexDouble : ElementCodeDouble);
  desc[2] = BlockKindNumericArray;
  resizeTop(ctx, int32_t(header + m));
}

double integerAsDouble(const Arg& a, const void* data, int64_t i) {
  int64_t v = loadIntegerElement(data, a.size, a.isUnsigned, i);
  if (a.size == 8 && a.isUnsigned) return double(uint64_t(v));
  return double(v);
}
float integerAsFloat(const Arg& a, const void* data, int64_t i) {
  int64_t v = loadIntegerElement(data, a.size, a.isUnsigned, i);
  if (a.size == 8 && a.isUnsigned) return float(uint64_t(v));
  return float(v);
}

// In place on the top value; the room was checked by the caller.
void singleToDouble(EngineContext* ctx, const Arg& a) {
  uint8_t* e = blockElements(dataAt(ctx, 0));
  // Cells may grow: enlarge first so the elements can spread upwards.
  int64_t m = int64_t(a.count) * (a.complex ? 2 : 1);
  resizeTop(ctx, int32_t(arrayHeaderCells(a.d) + m));
  for (int64_t i = m - 1; i >= 0; i--) {
    float f;
    std::memcpy(&f, e + 4 * i, 4);
    storeDouble(e + 8 * i, double(f));
  }
  finishAsDouble(ctx, a, a.complex);
}

void integerToDouble(EngineContext* ctx, const Arg& a) {
  uint8_t* e = blockElements(dataAt(ctx, 0));
  resizeTop(ctx, int32_t(arrayHeaderCells(a.d) + a.count));
  for (int64_t i = int64_t(a.count) - 1; i >= 0; i--)
    storeDouble(e + 8 * i, integerAsDouble(a, e, i));
  finishAsDouble(ctx, a, false);
}

void integerToSingle(EngineContext* ctx, const Arg& a) {
  uint8_t* block = reinterpret_cast<uint8_t*>(dataAt(ctx, 0));
  uint8_t* e = blockElements(block);
  int64_t n = a.count;
  int32_t cells = int32_t(arrayHeaderCells(a.d) + (n + 1) / 2);
  if (a.size == 8) {
    // Narrowing: the first element first.
    for (int64_t i = 0; i < n; i++) {
      float f = integerAsFloat(a, e, i);
      std::memcpy(e + 4 * i, &f, 4);
    }
    resizeTop(ctx, cells);
  } else {
    // Widening (or equal): enlarge first, then the last element first.
    resizeTop(ctx, cells);
    for (int64_t i = n - 1; i >= 0; i--) {
      float f = integerAsFloat(a, e, i);
      std::memcpy(e + 4 * i, &f, 4);
    }
  }
  zeroTail(ctx, (e - block) + 4 * n);
  setBlockWord(block, 0, ElementCodeSingle);
  descriptorAt(ctx, 0)[2] = BlockKindNumericArray;
}

int doubleToSingle(EngineContext* ctx, int p, const Arg& a) {
  float *re, *im;
  int st = pushSingleArray(ctx, a.d, a.dims, &re, a.complex ? &im : nullptr);
  if (st) return st;
  const uint8_t* src = static_cast<const uint8_t*>(a.re);
  int64_t m = int64_t(a.count) * (a.complex ? 2 : 1);
  for (int64_t i = 0; i < m; i++) re[i] = float(loadDouble(src + 8 * i));
  replaceWithTop(ctx, p);
  return StatusOk;
}

int convertOneToFloat(EngineContext* ctx, int p, bool toSingle, bool* changed) {
  // A plain matrix is a double one: its data need not be found (finding them
  // walks the values above it, which made joining [c{:}] quadratic).
  if (!toSingle && isPlainFlags(valueFlags(ctx, p))) return StatusOk;
  Arg a;
  int st = describe(ctx, p, &a);
  if (st) return st;
  ValueClass target = toSingle ? ClassSingle : ClassDouble;
  if (a.cls == target) return StatusOk;
  if (a.cls == ClassDouble) {
    st = doubleToSingle(ctx, p, a);
  } else {
    if (!hasFreeCells(ctx, a.count)) return ErrorDataOverflow;
    bringToTop(ctx, p);
    if (a.cls == ClassSingle)
      singleToDouble(ctx, a);
    else if (toSingle)
      integerToSingle(ctx, a);
    else
      integerToDouble(ctx, a);
    returnFromTop(ctx, p);
  }
  if (!st && changed) *changed = true;
  return st;
}

}  // namespace

int convertArgsToFloat(EngineContext* ctx, int position, bool toSingle, bool* changed) {
  if (changed) *changed = false;
  int first = position, last = position;
  if (position < 0) {
    first = -position - 1;
    last = 0;
  }
  // Every value must be convertible before any is changed.
  for (int p = first; p >= last; p--) {
    if (!isValidPosition(ctx, p)) return ErrorWrongTypeInternal;
    int32_t flags = valueFlags(ctx, p);
    if (!isPlainFlags(flags) && !isArrayBlock(flags, valueInfo(ctx, p)))
      return ErrorWrongTypeInternal;
  }
  for (int p = first; p >= last; p--) {
    int st = convertOneToFloat(ctx, p, toSingle, changed);
    if (st) return st;
  }
  return StatusOk;
}

int convertArgsToCommonType(EngineContext* ctx, int n) {
  int rank = 1;
  bool isUnsigned = false;
  for (int p = 0; p < n; p++) {
    Arg a;
    int st = describe(ctx, p, &a);
    if (st) return st;
    if (a.cls == ClassDouble) {
      rank = 28;
    } else if (a.cls == ClassSingle) {
      if (rank < 24) rank = 24;
    } else if (a.size > rank) {
      rank = a.size;
      isUnsigned = a.isUnsigned;
    } else if (a.size == rank && a.isUnsigned) {
      isUnsigned = true;
    }
  }
  if (rank >= 24) return convertArgsToFloat(ctx, -n, rank == 24, nullptr);
  for (int p = 0; p < n; p++) {
    int st = convertArgToIntegerType(ctx, p, rank, isUnsigned, false);
    if (st) return st;
  }
  return StatusOk;
}

// ---- to integer classes ----

namespace {

// Checked range of a floating element: integer-valued (NaN passes), and
// min <= x < 2^bits (or 2^(bits-1) when signed). The upper bound is the exact
// power of two, since 2^63 - 1 and 2^64 - 1 round up to it in floating point.
template <typename T>
int checkFloatElements(const T* x, int count, int size, bool isUnsigned) {
  int bits = 8 * size - (isUnsigned ? 0 : 1);
  T limit = T(std::ldexp(1.0, bits));
  T min = isUnsigned ? T(0) : -limit;
  for (int i = 0; i < count; i++) {
    T v = x[i];
    if (v < std::floor(v) || v > std::floor(v)) return ErrorNonIntegerArg;
    if (!(v >= min) || !(v < limit)) return ErrorArgOutOfRange;
  }
  return StatusOk;
}

// A floating element truncated toward zero, as 64 bits (NaN and values
// outside the 64-bit range give -2^63); a uint64 target takes the values of
// [2^63, 2^64) exactly.
uint64_t truncateForInteger(double x, bool toUint64) {
  if (toUint64 && x >= 9223372036854775808.0 && x < 18446744073709551616.0) return uint64_t(x);
  return uint64_t(truncateToInt64(x));
}

// The source element as a number: v, plus 2^64 when big (a uint64 with its
// top bit set).
bool integerInRange(int64_t v, bool big, int size, bool isUnsigned) {
  if (big) return isUnsigned && size == 8;
  if (isUnsigned) return v >= 0 && (size == 8 || v < (int64_t(1) << (8 * size)));
  if (size == 8) return true;
  int64_t half = int64_t(1) << (8 * size - 1);
  return v >= -half && v < half;
}

// Double to int32, checked (the conversion of indices): a block test that
// every element is an integer in range, the element-wise check only to
// name the fault, then a plain truncating copy.
int doubleToInt32Checked(EngineContext* ctx, int p, const Arg& a) {
  const double* x = static_cast<const double*>(a.re);
  bool ok = true;
  for (int64_t i = 0; i < a.count; i++) {
    const double v = x[i];
    const bool inRange = v >= -2147483648.0 && v < 2147483648.0;
    ok &= inRange & (double(int32_t(inRange ? v : 0.0)) == v);
  }
  if (!ok) {
    int st = checkFloatElements(x, a.count, 4, false);
    if (st) return st;
  }
  void* data;
  int st = pushIntegerArray(ctx, a.d, a.dims, 4, false, &data);
  if (st) return st;
  int32_t* out = static_cast<int32_t*>(data);
  for (int64_t i = 0; i < a.count; i++) out[i] = int32_t(x[i]);
  replaceWithTop(ctx, p);
  return StatusOk;
}

int floatToInteger(EngineContext* ctx, int p, const Arg& a, int size, bool isUnsigned,
                   bool checked) {
  if (checked && a.cls == ClassDouble && size == 4 && !isUnsigned)
    return doubleToInt32Checked(ctx, p, a);
  bool single = a.cls == ClassSingle;
  if (checked) {
    int st = single
                 ? checkFloatElements(static_cast<const float*>(a.re), a.count, size, isUnsigned)
                 : checkFloatElements(static_cast<const double*>(a.re), a.count, size, isUnsigned);
    if (st) return st;
  }
  void* data;
  int st = pushIntegerArray(ctx, a.d, a.dims, size, isUnsigned, &data);
  if (st) return st;
  bool toUint64 = isUnsigned && size == 8;
  const uint8_t* src = static_cast<const uint8_t*>(a.re);
  for (int64_t i = 0; i < a.count; i++) {
    double x;
    if (single) {
      float f;
      std::memcpy(&f, src + 4 * i, 4);
      x = f;
    } else {
      x = loadDouble(src + 8 * i);
    }
    storeIntegerElement(data, size, i, truncateForInteger(x, toUint64));
  }
  replaceWithTop(ctx, p);
  return StatusOk;
}

// Same element size: only the labels change.
int relabelInteger(EngineContext* ctx, int p, const Arg& a, bool isUnsigned, bool checked) {
  if (checked && isUnsigned != a.isUnsigned) {
    for (int64_t i = 0; i < a.count; i++)
      if (loadIntegerElement(a.re, a.size, false, i) < 0) return ErrorArgOutOfRange;
  }
  uint64_t* block = dataAt(ctx, p);
  setBlockWord(block, 0, a.size + (isUnsigned ? 128 : 0));
  descriptorAt(ctx, p)[2] = BlockKindNumericArray;
  return StatusOk;
}

int resizeInteger(EngineContext* ctx, int p, const Arg& a, int size, bool isUnsigned,
                  bool checked) {
  bool bigSource = a.size == 8 && a.isUnsigned;
  if (checked) {
    for (int64_t i = 0; i < a.count; i++) {
      int64_t v = loadIntegerElement(a.re, a.size, a.isUnsigned, i);
      if (!integerInRange(v, bigSource && v < 0, size, isUnsigned)) return ErrorArgOutOfRange;
    }
  }
  void* data;
  int st = pushIntegerArray(ctx, a.d, a.dims, size, isUnsigned, &data);
  if (st) return st;
  for (int64_t i = 0; i < a.count; i++)
    storeIntegerElement(data, size, i, uint64_t(loadIntegerElement(a.re, a.size, a.isUnsigned, i)));
  replaceWithTop(ctx, p);
  return StatusOk;
}

}  // namespace

int convertArgToIntegerType(EngineContext* ctx, int position, int elementSize, bool isUnsigned,
                            bool checked) {
  if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)
    return ErrorWrongTypeInternal;
  Arg a;
  int st = describe(ctx, position, &a);
  if (st) return st;
  if (a.cls != ClassInteger)
    return floatToInteger(ctx, position, a, elementSize, isUnsigned, checked);
  if (a.size == elementSize) return relabelInteger(ctx, position, a, isUnsigned, checked);
  return resizeInteger(ctx, position, a, elementSize, isUnsigned, checked);
}

int convertArgToLogical(EngineContext* ctx, int position) {
  Arg a;
  int st = describe(ctx, position, &a);
  if (st) return st;
  if (a.cls == ClassSingle) return ErrorWrongTypeInternal;
  if (a.cls == ClassInteger && a.size == 1) {
    uint8_t* e = static_cast<uint8_t*>(a.re);
    for (int i = 0; i < a.count; i++) e[i] = e[i] != 0;
    setBlockWord(dataAt(ctx, position), 0, ElementCodeUint8);
    descriptorAt(ctx, position)[2] = BlockKindLogicalArray;
    return StatusOk;
  }
  uint8_t* out;
  st = pushLogicalArray(ctx, a.d, a.dims, &out);
  if (st) return st;
  const uint8_t* re = static_cast<const uint8_t*>(a.re);
  const uint8_t* im = static_cast<const uint8_t*>(a.im);
  for (int64_t i = 0; i < a.count; i++) {
    // As in the condition of `if`, a NaN differs from zero and is true.
    if (a.cls == ClassDouble)
      out[i] = !(loadDouble(re + 8 * i) == 0) || (im && !(loadDouble(im + 8 * i) == 0));
    else
      out[i] = loadIntegerElement(re, a.size, true, i) != 0;
  }
  replaceWithTop(ctx, position);
  return StatusOk;
}

// ---- real and imaginary parts of the top value ----

int dropImaginaryPart(EngineContext* ctx) {
  if (!isValidPosition(ctx, 0)) return ErrorWrongTypeInternal;
  int32_t* desc = descriptorAt(ctx, 0);
  if (isPlainFlags(desc[0])) {
    if (desc[0] & ValueFlagComplex) {
      resizeTop(ctx, desc[1] / 2);
      desc[0] = 0;
    }
    return StatusOk;
  }
  Arg a;
  int st = describe(ctx, 0, &a);
  if (st) return st;
  if (!a.complex) return StatusOk;
  uint64_t* block = dataAt(ctx, 0);
  int32_t header = arrayHeaderCells(a.d);
  if (a.cls == ClassDouble) {
    setBlockWord(block, 0, ElementCodeDouble);
    resizeTop(ctx, header + a.count);
  } else {
    setBlockWord(block, 0, ElementCodeSingle);
    resizeTop(ctx, header + (a.count + 1) / 2);
    // With an odd count the last cell also held the first imaginary part.
    zeroTail(ctx, int64_t(header) * 8 + int64_t(a.count) * 4);
  }
  return StatusOk;
}

int widenTopValueToComplex(EngineContext* ctx, void** im, int64_t* addedBytes) {
  *addedBytes = 0;
  if (!isValidPosition(ctx, 0)) return ErrorWrongTypeInternal;
  int32_t* desc = descriptorAt(ctx, 0);
  if (isPlainFlags(desc[0])) {
    if (!(desc[0] & ValueFlagComplex)) {
      int32_t cells = desc[1];
      if (int64_t(ctx->dataUsed) + cells >= ctx->dataCapacity) return ErrorDataOverflow;
      resizeTop(ctx, 2 * cells);
      desc[0] = ValueFlagComplex;
      *addedBytes = int64_t(cells) * 8;
    }
    if (im) *im = ctx->dataBase + ctx->dataUsed - desc[1] / 2;
    return StatusOk;
  }
  Arg a;
  int st = describe(ctx, 0, &a);
  if (st) return st;
  if (a.cls == ClassInteger) return ErrorWrongTypeInternal;
  uint8_t* e = static_cast<uint8_t*>(a.re);
  int elementBytes = a.cls == ClassDouble ? 8 : 4;
  if (!a.complex) {
    if (!hasFreeCells(ctx, a.count)) return ErrorDataOverflow;
    int32_t header = arrayHeaderCells(a.d);
    uint64_t* block = dataAt(ctx, 0);
    if (a.cls == ClassDouble) {
      setBlockWord(block, 0, ElementCodeComplexDouble);
      resizeTop(ctx, header + 2 * a.count);
    } else {
      setBlockWord(block, 0, ElementCodeComplexSingle);
      resizeTop(ctx, header + a.count);
    }
    *addedBytes = int64_t(a.count) * elementBytes;
  }
  if (im) *im = e + int64_t(a.count) * elementBytes;
  return StatusOk;
}

int makeTopValueComplex(EngineContext* ctx, void** im) {
  void* part = nullptr;
  int64_t added = 0;
  const int st = widenTopValueToComplex(ctx, &part, &added);
  if (st) return st;
  std::memset(part, 0, size_t(added));
  if (im) *im = part;
  return StatusOk;
}
