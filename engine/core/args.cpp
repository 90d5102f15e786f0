// Readers of arguments on the value stack. They return pointers into the data
// stack and never copy elements; comparisons with zero treat NaN as equal to
// zero, except in the truth test of conditions.
#include "engine/core/args.h"

#include <cmath>

#include "engine/core/containers.h"
#include "engine/core/value_stack.h"

namespace {

// Where a value lies and how big it is.
struct Shape {
  // Word 0 holds the flags. For a plain matrix word 1 is the number of cells and word 2 the number
  // of columns; for blocks and containers word 2 is the kind.
  const int32_t* desc;
  uint64_t* data;
  int d;
  int32_t dims[MaxArrayDims];
  // Counts elements, not cells: a complex plain matrix that occupies 6 cells has a count of 3.
  int64_t count;
};

// Shape of a matrix, array block or (through the container reader) list,
// struct, cell array or struct array; 45 for anything else.
int readShapeIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, Shape* s) {
  // The part readers go back to desc and data for the type, so a Shape is usable only while the
  // value stays where it is.
  s->desc = desc;
  s->data = data;
  if (isPlainFlags(desc[0])) {
    int32_t columns = desc[2];
    // A complex element takes two cells. With 12 cells and 3 columns, a complex matrix has 6
    // elements and therefore 2 rows.
    int32_t cells = (desc[0] & ValueFlagComplex) ? desc[1] / 2 : desc[1];
    s->d = 2;
    // Without columns there is nothing to divide by, so the row count reads as 0. A matrix of 0
    // cells and 4 columns comes out as 0 by 4.
    s->dims[0] = columns == 0 ? 0 : cells / columns;
    s->dims[1] = columns;
    s->count = int64_t(s->dims[0]) * columns;
    return StatusOk;
  }
  if (isArrayBlock(desc[0], desc[2])) {
    // Word 0 of the block is the element code, word 1 the number of dimensions, and the dimensions
    // themselves start at word 2.
    s->d = blockWord(s->data, 1);
    // The product starts at 1, so dimensions 2, 3 and 4 give 24 and a single dimension of 0 makes
    // the block empty.
    s->count = 1;
    for (int i = 0; i < s->d; i++) {
      s->dims[i] = blockWord(s->data, 2 + i);
      s->count *= s->dims[i];
    }
    return StatusOk;
  }
  if (desc[0] == ValueFlagContainer && desc[2] >= ContainerKindList &&
      desc[2] <= ContainerKindStructArray) {
    int count = 0;
    int st =
        measureContainerData(ctx, desc, s->data, '?', &s->d, s->dims, &count, nullptr, nullptr);
    s->count = count;
    return st;
  }
  return ErrorWrongTypeInternal;
}

// Positions count down from the top of the stack, 0 being the last value pushed. The check comes
// first because the descriptor and data lookups need a valid position.
int readShape(EngineContext* ctx, int position, Shape* s) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  return readShapeIn(ctx, descriptorAt(ctx, position), dataAt(ctx, position), s);
}

// Every output is optional. The readers call this last, after the type has been accepted, so a
// failed call leaves the caller's d, dims and count as they were.
void copyShape(const Shape& s, int* d, int32_t* dims, int* count) {
  if (d) *d = s.d;
  // A list or struct reports one dimension but has both values filled in.
  if (dims)
    for (int i = 0; i < (s.d < 2 ? 2 : s.d); i++) dims[i] = s.dims[i];
  if (count) *count = int(s.count);
}

// Valid for array blocks only. In a plain matrix the same cell holds the first element, which is
// why callers test the descriptor before asking.
int32_t elementCode(const Shape& s) { return blockWord(s.data, 0); }

// Double parts of a plain matrix or double block, with the shape read.
int doubleParts(const Shape& s, double** re, double** im) {
  double* r;
  // Stays null for real data; this is how callers tell real from complex.
  double* m = nullptr;
  if (isPlainFlags(s.desc[0])) {
    r = reinterpret_cast<double*>(s.data);
    // All real parts come first, then all imaginary ones. With 6 cells the imaginary parts start
    // at r + 3.
    if (s.desc[0] & ValueFlagComplex) m = r + s.desc[1] / 2;
  } else if (s.desc[0] == ValueFlagTypedBlock && s.desc[2] == BlockKindNumericArray) {
    int32_t code = elementCode(s);
    if (code != ElementCodeDouble && code != ElementCodeComplexDouble)
      return ErrorWrongTypeInternal;
    r = reinterpret_cast<double*>(blockElements(s.data));
    if (code == ElementCodeComplexDouble) m = r + s.count;
  } else {
    return ErrorWrongTypeInternal;
  }
  if (re) *re = r;
  if (im) *im = m;
  return StatusOk;
}

// Writes its outputs only once the type is accepted, as the other two part readers do. Callers
// rely on this to try one reader after another on the same Shape.
int singleParts(const Shape& s, float** re, float** im) {
  if (s.desc[0] != ValueFlagTypedBlock || s.desc[2] != BlockKindNumericArray)
    return ErrorWrongTypeInternal;
  int32_t code = elementCode(s);
  if (code != ElementCodeSingle && code != ElementCodeComplexSingle) return ErrorWrongTypeInternal;
  float* r = reinterpret_cast<float*>(blockElements(s.data));
  if (re) *re = r;
  if (im) *im = code == ElementCodeComplexSingle ? r + s.count : nullptr;
  return StatusOk;
}

// Takes every kind of array block, not just numeric ones, provided that the element code is an
// integer code.
int integerParts(const Shape& s, int* elementSize, bool* isUnsigned, void** data) {
  if (!isArrayBlock(s.desc[0], s.desc[2])) return ErrorWrongTypeInternal;
  int32_t code = elementCode(s);
  if (!isIntegerCode(code)) return ErrorWrongTypeInternal;
  // The low seven bits of the code are the element size and the bit above them marks unsigned: 132
  // splits into size 4 and unsigned, 4 into size 4 and signed.
  if (elementSize) *elementSize = code & 0x7F;
  if (isUnsigned) *isUnsigned = code > 128;
  if (data) *data = blockElements(s.data);
  return StatusOk;
}

}  // namespace

// The caller's dims should have room for MaxArrayDims entries. At least two are written, even when
// d comes back as 1.
int getValueSize(EngineContext* ctx, int position, int* d, int32_t* dims, int* count) {
  Shape s;
  int st = readShape(ctx, position, &s);
  if (st) return st;
  copyShape(s, d, dims, count);
  return StatusOk;
}

// The variants ending in In take descriptor and data from the caller, so they also serve a value
// without a stack position, and no position is checked.
int getValueSizeIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, int* d, int32_t* dims,
                   int* count) {
  Shape s;
  int st = readShapeIn(ctx, desc, data, &s);
  if (st) return st;
  copyShape(s, d, dims, count);
  return StatusOk;
}

int getDoubleArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, int* d, int32_t* dims,
                     int* count, double** re, double** im) {
  Shape s;
  int st = readShapeIn(ctx, desc, data, &s);
  if (st) return st;
  st = doubleParts(s, re, im);
  if (st) return st;
  copyShape(s, d, dims, count);
  return StatusOk;
}

// Accepts plain matrices only; a double array block is refused here although getDoubleArray takes
// it.
int getDoubleMatrix(EngineContext* ctx, int position, int* rows, int* columns, double** re,
                    double** im) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  const int32_t* desc = descriptorAt(ctx, position);
  if (!isPlainFlags(desc[0])) return ErrorWrongTypeInternal;
  bool complex = desc[0] & ValueFlagComplex;
  int32_t cells = complex ? desc[1] / 2 : desc[1];
  if (rows) *rows = desc[2] == 0 ? 0 : cells / desc[2];
  if (columns) *columns = desc[2];
  if (re || im) {
    double* r = reinterpret_cast<double*>(dataAt(ctx, position));
    if (re) *re = r;
    if (im) *im = complex ? r + cells : nullptr;
  }
  return StatusOk;
}

// The pointers are fetched before the pop and still refer to the popped value's cells, so the
// caller must be done with them before pushing anything.
int popDoubleMatrix(EngineContext* ctx, int* rows, int* columns, double** re, double** im) {
  int st = getDoubleMatrix(ctx, 0, rows, columns, re, im);
  if (!st) popValues(ctx, 1);
  return st;
}

int getDoubleArray(EngineContext* ctx, int position, int* d, int32_t* dims, int* count, double** re,
                   double** im) {
  Shape s;
  int st = readShape(ctx, position, &s);
  if (st) return st;
  st = doubleParts(s, re, im);
  if (st) return st;
  copyShape(s, d, dims, count);
  return StatusOk;
}

int getSingleArray(EngineContext* ctx, int position, int* d, int32_t* dims, int* count, float** re,
                   float** im) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  return getSingleArrayIn(ctx, descriptorAt(ctx, position), dataAt(ctx, position), d, dims, count,
                          re, im);
}

int getSingleArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* data, int* d, int32_t* dims,
                     int* count, float** re, float** im) {
  Shape s;
  int st = readShapeIn(ctx, desc, data, &s);
  if (st) return st;
  st = singleParts(s, re, im);
  if (st) return st;
  copyShape(s, d, dims, count);
  return StatusOk;
}

int getIntegerArray(EngineContext* ctx, int position, int* d, int32_t* dims, int* count,
                    int* elementSize, bool* isUnsigned, void** data) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  return getIntegerArrayIn(ctx, descriptorAt(ctx, position), dataAt(ctx, position), d, dims, count,
                           elementSize, isUnsigned, data);
}

int getIntegerArrayIn(EngineContext* ctx, const int32_t* desc, uint64_t* cells, int* d,
                      int32_t* dims, int* count, int* elementSize, bool* isUnsigned, void** data) {
  Shape s;
  int st = readShapeIn(ctx, desc, cells, &s);
  if (st) return st;
  st = integerParts(s, elementSize, isUnsigned, data);
  if (st) return st;
  copyShape(s, d, dims, count);
  return StatusOk;
}

// ---- scalars ----

int getRealScalar(EngineContext* ctx, int position, double* x) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  const int32_t* desc = descriptorAt(ctx, position);
  if (!isPlainFlags(desc[0])) return ErrorWrongTypeInternal;
  bool complex = desc[0] & ValueFlagComplex;
  // Word 1 counts cells, so a complex scalar has two. An empty matrix has none and is reported as
  // non-scalar too.
  if (desc[1] != (complex ? 2 : 1)) return ErrorNonScalarArg;
  const uint64_t* p = dataAt(ctx, position);
  // A complex value passes as real when its imaginary part is zero. A NaN imaginary part counts as
  // zero here and is dropped.
  if (complex && differsFromZero(loadDouble(p + 1))) return ErrorWrongTypeInternal;
  if (x) *x = loadDouble(p);
  return StatusOk;
}

// The value leaves the stack only on success, as in the other pop readers, so after an error the
// caller can still try a different reader on it.
int popRealScalar(EngineContext* ctx, double* x) {
  int st = getRealScalar(ctx, 0, x);
  if (!st) popValues(ctx, 1);
  return st;
}

int getComplexScalar(EngineContext* ctx, int position, double* re, double* im) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  const int32_t* desc = descriptorAt(ctx, position);
  if (!isPlainFlags(desc[0])) return ErrorWrongTypeInternal;
  bool complex = desc[0] & ValueFlagComplex;
  if (desc[1] != (complex ? 2 : 1)) return ErrorNonScalarArg;
  const uint64_t* p = dataAt(ctx, position);
  if (re) *re = loadDouble(p);
  if (im) *im = complex ? loadDouble(p + 1) : 0.0;
  return StatusOk;
}

int popComplexScalar(EngineContext* ctx, double* re, double* im) {
  int st = getComplexScalar(ctx, 0, re, im);
  if (!st) popValues(ctx, 1);
  return st;
}

namespace {

// A floating value read as a 32-bit integer: its truncation's low 32 bits,
// which must compare equal to x. NaN is no integer: a count, size or
// offset of NaN is an error, not 0.
int floatToInteger(double x, bool isUnsigned, int32_t* out) {
  if (std::isnan(x)) return ErrorNonIntegerArg;
  // Converting the low 32 bits back exposes both fractions and values out of range. 3000000000
  // passes as unsigned, but as signed its bits read -1294967296 and it is refused; 2.5 comes back
  // as 2, and -1 taken as unsigned comes back as 4294967295.
  uint32_t low = uint32_t(uint64_t(truncateToInt64(x)));
  double back = isUnsigned ? double(low) : double(int32_t(low));
  if (differs(x, back)) return ErrorNonIntegerArg;
  // An unsigned result travels as its bit pattern: 3000000000 is stored as -1294967296, and the
  // caller converts it to uint32_t.
  if (out) *out = int32_t(low);
  return StatusOk;
}

// Signedness cannot turn a non-zero element into zero, so a fixed true serves for both sorts.
bool integerElementNonZero(const void* data, int size, int64_t i) {
  return loadIntegerElement(data, size, true, i) != 0;
}

}  // namespace

int getIntegerScalar(EngineContext* ctx, int position, bool isUnsigned, int32_t* out) {
  double x;
  // Plain scalars are settled here. Any failure, not just a wrong type, falls through to the block
  // readers, so the error the caller sees comes from them.
  if (getRealScalar(ctx, position, &x) == StatusOk) return floatToInteger(x, isUnsigned, out);
  Shape s;
  int st = readShape(ctx, position, &s);
  if (st) return st;
  float *re, *im;
  if (singleParts(s, &re, &im) == StatusOk) {
    if (s.count != 1) return ErrorNonScalarArg;
    // Same rule as for plain scalars: a complex single is accepted when its imaginary part is
    // zero.
    if (im && differsFromZero(*im)) return ErrorWrongTypeInternal;
    return floatToInteger(*re, isUnsigned, out);
  }
  int size;
  bool elementUnsigned;
  void* data;
  st = integerParts(s, &size, &elementUnsigned, &data);
  if (st) return st;
  if (s.count != 1) return ErrorNonScalarArg;
  // Narrow classes extend by their own signedness; wide ones keep 32 bits.
  if (out) *out = int32_t(uint32_t(uint64_t(loadIntegerElement(data, size, elementUnsigned, 0))));
  return StatusOk;
}

// Reads a signed integer, but separates sizes that are merely too big from values that are no
// integer: 3000000000 gives ErrorObjTooLarge, while 2.5 and -3000000000 keep ErrorNonIntegerArg.
int getSizeScalar(EngineContext* ctx, int position, int32_t* out) {
  int st = getIntegerScalar(ctx, position, false, out);
  // Only the floating paths return this error, so integer blocks never need the second reading
  // below.
  if (st != ErrorNonIntegerArg) return st;
  double x = 0;
  if (getRealScalar(ctx, position, &x) != StatusOk) {
    Shape s;
    float *re = nullptr, *im = nullptr;
    if (readShape(ctx, position, &s) != StatusOk || singleParts(s, &re, &im) != StatusOk) return st;
    x = double(*re);
  }
  // Infinity equals its own floor and counts as too large. NaN fails the first comparison and
  // keeps the original error.
  return x > 2147483647.0 && x == std::floor(x) ? ErrorObjTooLarge : st;
}

int popIntegerScalar(EngineContext* ctx, bool isUnsigned, int32_t* out) {
  int st = getIntegerScalar(ctx, 0, isUnsigned, out);
  if (!st) popValues(ctx, 1);
  return st;
}

// Wants a single element and reports a wrong size as ErrorWrongTypeInternal, not as
// ErrorNonScalarArg.
int getLogicalScalar(EngineContext* ctx, int position, bool* out) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  const int32_t* desc = descriptorAt(ctx, position);
  if (isPlainFlags(desc[0])) {
    // One cell exactly, so a plain complex scalar, which has two, is refused.
    if (desc[1] != 1) return ErrorWrongTypeInternal;
    if (out) *out = differsFromZero(loadDouble(dataAt(ctx, position)));
    return StatusOk;
  }
  Shape s;
  int st = readShape(ctx, position, &s);
  if (st) return st;
  float *re, *im;
  if (singleParts(s, &re, &im) == StatusOk) {
    if (s.count != 1) return ErrorWrongTypeInternal;
    if (out) *out = differsFromZero(*re) || (im && differsFromZero(*im));
    return StatusOk;
  }
  int size;
  void* data;
  st = integerParts(s, &size, nullptr, &data);
  if (st) return st;
  if (s.count != 1) return ErrorWrongTypeInternal;
  if (out) *out = integerElementNonZero(data, size, 0);
  return StatusOk;
}

int popLogicalScalar(EngineContext* ctx, bool* out) {
  int st = getLogicalScalar(ctx, 0, out);
  if (!st) popValues(ctx, 1);
  return st;
}

namespace {

// True when every element is true; an element is true when a part is NaN or
// non-zero.
template <typename T>
bool allElementsTrue(const T* re, const T* im, int64_t count) {
  // The built-in comparison is used on purpose instead of differsFromZero, because NaN != 0 holds
  // in C++ and NaN must count as true. An element 0+2i is true through its imaginary part. With no
  // elements the result is true, so callers test the count first.
  for (int64_t i = 0; i < count; i++)
    if (!(re[i] != 0) && !(im && im[i] != 0)) return false;
  return true;
}

}  // namespace

// The truth of a condition: non-empty and every element non-zero.
int isValueTrue(EngineContext* ctx, int position, bool* out) {
  Shape s;
  int st = readShape(ctx, position, &s);
  // A value without a readable shape is reported as a bad condition; other errors, such as those
  // from measuring a container, pass through unchanged.
  if (st) return st == ErrorWrongTypeInternal ? ErrorWrongBoolType : st;
  bool truth;
  double *re, *im;
  float *fre, *fim;
  int size;
  void* data;
  // Each reader leaves its outputs unset when it refuses the type, so a branch may use only the
  // pointers of the reader that succeeded.
  if (doubleParts(s, &re, &im) == StatusOk) {
    truth = s.count > 0 && allElementsTrue(re, im, s.count);
  } else if (singleParts(s, &fre, &fim) == StatusOk) {
    truth = s.count > 0 && allElementsTrue(fre, fim, s.count);
  } else if (integerParts(s, &size, nullptr, &data) == StatusOk) {
    truth = s.count > 0;
    for (int64_t i = 0; truth && i < s.count; i++) truth = integerElementNonZero(data, size, i);
  } else {
    return ErrorWrongBoolType;
  }
  if (out) *out = truth;
  return StatusOk;
}

int popConditionValue(EngineContext* ctx, bool* out) {
  int st = isValueTrue(ctx, 0, out);
  if (!st) popValues(ctx, 1);
  return st;
}

// Index i in the output arrays is stack position i, so entry 0 belongs to the last argument.
// Scalars fit any size: 1 by 1 with 2 by 3 gives 2 by 3, and scalars alone give 1 by 1. Callers
// use isNonScalar to know which arguments to step through and which to repeat.
int getArgsWithCommonSize(EngineContext* ctx, int n, int* d, int32_t* dims, int* count, double** re,
                          double** im, float** singleRe, float** singleIm, void** data,
                          int* elementSize, bool* isUnsigned, bool* isNonScalar) {
  Shape common = {};
  common.d = 2;
  common.dims[0] = common.dims[1] = 1;
  common.count = 1;
  bool recorded = false;
  for (int i = 0; i < n; i++) {
    // Cleared before the type is known, so afterwards the non-null pointer shows which reader took
    // the argument. Entries after a failing argument are not touched.
    if (re) re[i] = nullptr;
    if (im) im[i] = nullptr;
    if (singleRe) singleRe[i] = nullptr;
    if (singleIm) singleIm[i] = nullptr;
    if (data) data[i] = nullptr;
    if (elementSize) elementSize[i] = 0;
    if (isUnsigned) isUnsigned[i] = false;
    if (isNonScalar) isNonScalar[i] = false;
    Shape s;
    int st = readShape(ctx, i, &s);
    if (st) return st;
    st = ErrorWrongTypeInternal;
    // Doubles are tried when the caller passes re, or passes no data array at all. With data but
    // without re, a double argument ends in an error instead of going unnoticed.
    if (!data || re) st = doubleParts(s, re ? &re[i] : nullptr, im ? &im[i] : nullptr);
    if (st && singleRe) st = singleParts(s, &singleRe[i], singleIm ? &singleIm[i] : nullptr);
    if (st && data)
      st = integerParts(s, elementSize ? &elementSize[i] : nullptr,
                        isUnsigned ? &isUnsigned[i] : nullptr, &data[i]);
    if (st) return st;
    // An empty argument has count 0, is not a scalar and therefore takes part in the size
    // comparison.
    if (s.count == 1) continue;
    if (isNonScalar) isNonScalar[i] = true;
    if (!recorded) {
      // The first non-scalar argument sets the size that all later ones must match.
      common = s;
      recorded = true;
      continue;
    }
    bool same = s.count == common.count && s.d == common.d;
    // Equal counts are not enough: 2 by 6 and 3 by 4 both hold 12 elements but are incompatible.
    for (int k = 0; same && k < s.d; k++) same = s.dims[k] == common.dims[k];
    if (!same) return ErrorIncompatibleSize;
  }
  copyShape(common, d, dims, count);
  return StatusOk;
}

// An invalid position answers false instead of an error, as in the three tests that follow.
bool isPlainMatrix(EngineContext* ctx, int position) {
  return isValidPosition(ctx, position) && isPlainFlags(valueFlags(ctx, position));
}

bool isCharValue(EngineContext* ctx, int position) {
  return isValidPosition(ctx, position) && valueFlags(ctx, position) == ValueFlagTypedBlock &&
         valueInfo(ctx, position) == BlockKindCharArray;
}

bool isLogicalValue(EngineContext* ctx, int position) {
  return isValidPosition(ctx, position) && valueFlags(ctx, position) == ValueFlagTypedBlock &&
         valueInfo(ctx, position) == BlockKindLogicalArray;
}

bool isNamedArgMarker(EngineContext* ctx, int position) {
  return isValidPosition(ctx, position) && valueFlags(ctx, position) == ValueFlagNamedArgMarker;
}

// ---- signatures ----

namespace {

// True for an object: a class instance or an extension object.
bool isObject(const int32_t* desc) {
  // These tests lean on the numeric order of the kind constants: whatever lies outside the
  // built-in range counts as an object, so a new built-in kind must be numbered inside it.
  if (desc[0] == ValueFlagContainer)
    return desc[2] < ContainerKindList || desc[2] > ContainerKindValueSequence;
  return desc[0] == ValueFlagTypedBlock && desc[2] > BlockKindPendingCall;
}

// The flag word must be exactly 0, so a complex scalar fails even with a zero imaginary part,
// which getRealScalar would accept.
bool isRealScalarCells(const int32_t* desc) { return desc[0] == 0 && desc[1] == 1; }

// Every element of a real plain matrix is an integer of the int32 range.
bool allInt32(EngineContext* ctx, int position, int32_t cells) {
  const uint64_t* p = dataAt(ctx, position);
  // An empty matrix passes, as no element contradicts. 1.5 truncates to 1 and fails.
  for (int32_t i = 0; i < cells; i++) {
    double x = loadDouble(p + i);
    if (differs(double(truncateToInt32(x)), x)) return false;
  }
  return true;
}

int32_t blockCode(EngineContext* ctx, int position) { return blockWord(dataAt(ctx, position), 0); }

// Letter case has no uniform meaning: r is the scalar form of R, but a is the real form of A. Each
// case confirms an array block before reading its element code, since other values keep something
// else in that word.
bool matchesCode(EngineContext* ctx, char code, int position) {
  const int32_t* desc = descriptorAt(ctx, position);
  int32_t flags = desc[0], kind = desc[2];
  bool plain = isPlainFlags(flags);
  bool realPlain = plain && !(flags & ValueFlagComplex);
  bool numericBlock = flags == ValueFlagTypedBlock && kind == BlockKindNumericArray;
  bool container = flags == ValueFlagContainer;
  switch (code) {
    case '?':
      return true;
    case 'A': {
      if (plain) return true;
      if (!numericBlock) return false;
      int32_t c = blockCode(ctx, position);
      return c == ElementCodeDouble || c == ElementCodeComplexDouble;
    }
    case 'a':
      return realPlain || (numericBlock && blockCode(ctx, position) == ElementCodeDouble);
    case 'B': {
      if (!numericBlock) return false;
      int32_t c = blockCode(ctx, position);
      return c == ElementCodeSingle || c == ElementCodeComplexSingle;
    }
    case 'b':
      return numericBlock && blockCode(ctx, position) == ElementCodeSingle;
    case 'C':
      return plain;
    case 'c':
      return plain && desc[1] == ((flags & ValueFlagComplex) ? 2 : 1);
    case 'R':
      return realPlain;
    case 'r':
      return isRealScalarCells(desc);
    case 'I':
      return realPlain && allInt32(ctx, position, desc[1]);
    case 'i':
      return isRealScalarCells(desc) && allInt32(ctx, position, 1);
    case 'j':
      // Only numeric blocks have their element code checked; the other array blocks pass on their
      // kind alone.
      return isArrayBlock(flags, kind) &&
             (kind != BlockKindNumericArray || isIntegerCode(blockCode(ctx, position)));
    case 'L':
      return flags == ValueFlagTypedBlock && kind == BlockKindLogicalArray;
    case 'S':
      return flags == ValueFlagTypedBlock && kind == BlockKindCharArray;
    case 's': {
      int count = 0;
      return flags == ValueFlagTypedBlock && kind == BlockKindCharArray &&
             getValueSize(ctx, position, nullptr, nullptr, &count) == StatusOk && count == 1;
    }
    case 'E':
      return container && (kind == ContainerKindList || kind == ContainerKindCell);
    case 'e':
      return container && kind == ContainerKindCell;
    case 'l':
      return container && kind == ContainerKindList;
    case 'T':
      return container && (kind == ContainerKindStruct || kind == ContainerKindStructArray);
    case 't':
      return container && kind == ContainerKindStruct;
    case 'f':
      return flags == ValueFlagTypedBlock &&
             (kind == BlockKindInlineFunction || kind == BlockKindFunctionReference);
    // An unknown letter matches nothing, so a mistyped signature shows up as ErrorWrongType.
    default:
      return false;
  }
}

}  // namespace

// Walks the codes and the arguments together, first argument (position n-1)
// first. Arguments beyond the codes are not checked.
int checkArgumentSignature(EngineContext* ctx, int n, const char* signature) {
  // Each value has three descriptor words, so this makes sure that n values exist before any
  // position is read. The 64-bit product cannot overflow for a large n.
  if (n < 0 || 3 * int64_t(n) > ctx->descTop) return ErrorWrongType;
  // Without a signature any types are accepted except objects.
  if (!signature) {
    for (int q = n - 1; q >= 0; q--)
      if (isObject(descriptorAt(ctx, q))) return ErrorWrongType;
    return StatusOk;
  }
  const char* c = signature;
  bool skipNamed = *c == '$';
  if (skipNamed) c++;
  bool optional = false;
  int q = n - 1;
  for (;;) {
    // The marker sits at q and its value at q - 1, so the pair is stepped over together. With
    // marker, value, x at positions 2, 1, 0, the first code is matched against x. Testing this
    // ahead of the codes lets pairs appear anywhere among the arguments.
    if (skipNamed && q >= 0 && valueFlags(ctx, q) == ValueFlagNamedArgMarker) {
      q -= 2;
      continue;
    }
    char code = *c;
    if (code == 0) return StatusOk;
    // The arguments have run out. That is fine once a bracket was passed or comes next: "r[r"
    // accepts one argument or two, but not none.
    if (q < 0)
      return (optional || code == '[' || code == '*' || code == '+') ? StatusOk : ErrorWrongType;
    if (code == '[') {
      optional = true;
      c++;
      continue;
    }
    if (code == '*') return StatusOk;
    // c stays on the plus while q moves down, so the loop ends through the branch for exhausted
    // arguments. Since the code before the plus has already consumed one argument, "r+" means one
    // or more. A plus at the very start has no code before it and is refused.
    if (code == '+') {
      // The code before applies to every remaining argument.
      if (c == signature || !matchesCode(ctx, c[-1], q)) return ErrorWrongType;
      q--;
      continue;
    }
    if (!matchesCode(ctx, code, q)) return ErrorWrongType;
    c++;
    q--;
  }
}
