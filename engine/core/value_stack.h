// The value stack: two stacks of the context that move together. The
// descriptor stack holds three words per value {flags, cellCount, info}; the
// data stack holds the values' data in 8-byte cells, contiguously and in the
// same order. Position 0 is the top value.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/context.h"
#include "engine/core/frames.h"
#include "engine/core/memory.h"
#include "engine/core/names.h"

// ValueDescriptor flags.
enum ValueFlags : int32_t {
  ValueFlagComplex = 1,
  ValueFlagTypedBlock = 2,
  ValueFlagContainer = 4,
  ValueFlagReference = 8,
  ValueFlagVoid = 16,
  ValueFlagNamedArgMarker = 32,
  ValueFlagResumeMarker = 64,
};
// Bits that make a value something other than a plain double matrix.
constexpr int32_t ValueFlagNotPlainMask = 0x7E;

enum BlockKind : int32_t {
  BlockKindBinary = 0,
  BlockKindInlineFunction = 1,
  BlockKindFunctionReference = 2,
  BlockKindNumericArray = 3,
  BlockKindCharArray = 4,
  BlockKindLogicalArray = 5,
  BlockKindPendingCall = 6,
  BlockKindFirstExtension = 7,
};

enum ElementCode : int32_t {
  ElementCodeInt8 = 1,
  ElementCodeInt16 = 2,
  ElementCodeInt32 = 4,
  ElementCodeInt64 = 8,
  ElementCodeUint8 = 129,
  ElementCodeUint16 = 130,
  ElementCodeUint32 = 132,
  ElementCodeUint64 = 136,
  ElementCodeDouble = 64,
  ElementCodeComplexDouble = 65,
  ElementCodeSingle = 66,
  ElementCodeComplexSingle = 67,
};

constexpr int MaxArrayDims = 16;
// Element-count limits of the N-d pushers.
constexpr int32_t MaxIntegerArrayCount = 268435455;  // 2^28 - 1
constexpr int32_t MaxFloatArrayCount = 1073741823;   // 2^30 - 1

// Descriptor of one value: three int32 words.
struct ValueDescriptor {
  int32_t flags;
  int32_t cellCount;
  int32_t info;
};
static_assert(sizeof(ValueDescriptor) == 12);

// ---- small inline helpers ----

// The three descriptor words of the value at position k.
inline int32_t* descriptorAt(EngineContext* ctx, int k) {
  return ctx->descBase + ctx->descTop - 3 * (k + 1);
}
inline int32_t valueFlags(EngineContext* ctx, int k) { return descriptorAt(ctx, k)[0]; }
inline int32_t valueCells(EngineContext* ctx, int k) { return descriptorAt(ctx, k)[1]; }
inline int32_t valueInfo(EngineContext* ctx, int k) { return descriptorAt(ctx, k)[2]; }

// Index of the first data cell of the value at position k: the top's data
// ends at dataUsed, each value below starts where the one above begins.
inline int32_t dataCellIndexAt(EngineContext* ctx, int k) {
  const int32_t* d = ctx->descBase + ctx->descTop;
  int32_t cell = ctx->dataUsed;
  for (int i = 0; i <= k; i++) {
    d -= 3;
    cell -= d[1];
  }
  ctx->valueStackSteps += k + 1;
  return cell;
}
// The first data cell of each of the top n values (cell[k] for position
// k) in one walk, so that a native visiting them by position pays O(1)
// each. The table holds while nothing pushes, pops, rotates or converts
// the values; rebuild it after such a call.
inline void tableDataCells(EngineContext* ctx, int n, int32_t* cell) {
  const int32_t* d = ctx->descBase + ctx->descTop;
  int32_t at = ctx->dataUsed;
  for (int k = 0; k < n; k++) {
    d -= 3;
    at -= d[1];
    cell[k] = at;
  }
  ctx->valueStackSteps += n;
}
inline uint64_t* dataAt(EngineContext* ctx, int k) {
  return ctx->dataBase + dataCellIndexAt(ctx, k);
}

// Element records stepped over by walks through containers (on this
// thread); with the context's valueStackSteps it makes the work count that
// tests read to see that a native stays linear.
inline thread_local int64_t containerRecordSteps = 0;
inline int64_t engineWorkCount(const EngineContext* ctx) {
  return ctx->valueStackSteps + containerRecordSteps;
}

// Cells needed for byteSize bytes.
inline int32_t cellsForBytes(int32_t byteSize) { return int32_t((int64_t(byteSize) + 7) / 8); }
// Cells taken by an ArrayBlockHeader of d dimensions.
inline int32_t arrayHeaderCells(int d) { return (d + 3) / 2; }

// Word i of an array block's header (0: element code, 1: d, 2..: dims).
inline int32_t blockWord(const void* block, int i) {
  int32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + 4 * i, 4);
  return v;
}
inline void setBlockWord(void* block, int i, int32_t v) {
  std::memcpy(static_cast<uint8_t*>(block) + 4 * i, &v, 4);
}
// First element of an array block.
inline uint8_t* blockElements(void* block) {
  return static_cast<uint8_t*>(block) + 8 * arrayHeaderCells(blockWord(block, 1));
}
inline const uint8_t* blockElements(const void* block) {
  return static_cast<const uint8_t*>(block) + 8 * arrayHeaderCells(blockWord(block, 1));
}
// True for typed blocks holding an ArrayBlockHeader (numeric, char, logical).
inline bool isArrayBlock(int32_t flags, int32_t info) {
  return flags == ValueFlagTypedBlock && info >= BlockKindNumericArray &&
         info <= BlockKindLogicalArray;
}

inline bool isPlainFlags(int32_t flags) { return (flags & ValueFlagNotPlainMask) == 0; }
inline bool isComplexCode(int32_t code) {
  return code == ElementCodeComplexDouble || code == ElementCodeComplexSingle;
}
// Bytes per element of an integer element code (1, 2, 4, 8).
inline int integerCodeSize(int32_t code) { return code & 0x7F; }
// True for the eight integer element codes (int8 .. uint64).
inline bool isIntegerCode(int32_t code) {
  int size = code & 0x7F;
  return (code & ~0xFF) == 0 && (code & 0x70) == 0 &&
         (size == 1 || size == 2 || size == 4 || size == 8);
}

// True when position k names a value of the running code: one above the
// innermost frame's slots (anywhere on the stack without a frame).
inline bool isValidPosition(EngineContext* ctx, int k) {
  return k >= 0 && areValuesAboveFrame(ctx, int64_t(k) + 1);
}

// Comparisons in which a NaN operand counts as equal.
inline bool differs(double a, double b) { return a < b || a > b; }
inline bool differsFromZero(double a) { return a < 0 || a > 0; }

// Truncation toward zero where C++ leaves NaN and out-of-range values
// undefined: those give the most negative integer.
inline int64_t truncateToInt64(double x) {
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) return int64_t(x);
  return INT64_MIN;
}
inline int32_t truncateToInt32(double x) {
  if (x > -2147483649.0 && x < 2147483648.0) return int32_t(x);
  return INT32_MIN;
}

// Element i of an integer, char or logical array, read by its class: signed
// classes sign-extend, unsigned ones zero-extend; 8-byte elements give their
// 64 bits (the caller reads an unsigned one as such).
inline int64_t loadIntegerElement(const void* data, int size, bool isUnsigned, int64_t i) {
  const uint8_t* p = static_cast<const uint8_t*>(data) + i * size;
  switch (size) {
    case 1:
      return isUnsigned ? int64_t(*p) : int64_t(int8_t(*p));
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return isUnsigned ? int64_t(v) : int64_t(int16_t(v));
    }
    case 4: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return isUnsigned ? int64_t(v) : int64_t(int32_t(v));
    }
    default: {
      int64_t v;
      std::memcpy(&v, p, 8);
      return v;
    }
  }
}
// Stores the low size bytes of v as element i.
inline void storeIntegerElement(void* data, int size, int64_t i, uint64_t v) {
  uint8_t* p = static_cast<uint8_t*>(data) + i * size;
  switch (size) {
    case 1:
      *p = uint8_t(v);
      break;
    case 2: {
      uint16_t w = uint16_t(v);
      std::memcpy(p, &w, 2);
      break;
    }
    case 4: {
      uint32_t w = uint32_t(v);
      std::memcpy(p, &w, 4);
      break;
    }
    default:
      std::memcpy(p, &v, 8);
      break;
  }
}

// Removes the top n values (no data is cleared).
inline void popValues(EngineContext* ctx, int n) {
  const int32_t* d = ctx->descBase + ctx->descTop;
  int32_t cells = 0;
  for (int i = 0; i < n; i++) {
    d -= 3;
    cells += d[1];
  }
  if (n > 0) ctx->valueStackSteps += n;
  ctx->descTop -= 3 * n;
  ctx->dataUsed -= cells;
}

// Appends a descriptor and advances the stacks; room was checked by the caller.
inline void commitPush(EngineContext* ctx, int32_t flags, int32_t cells, int32_t info) {
  int32_t* d = ctx->descBase + ctx->descTop;
  d[0] = flags;
  d[1] = cells;
  d[2] = info;
  ctx->descTop += 3;
  ctx->dataUsed += cells;
}
// Room tests of the pushes: one descriptor word always stays free. A failed
// test records the shortfall for the owner's growth.
inline bool hasDescriptorRoom(EngineContext* ctx) {
  if (ctx->descTop + 3 < ctx->descCapacity) [[likely]]
    return true;
  noteShortfall(ctx, ErrorStackOverflow, 4 * (int64_t(ctx->descTop) + 4 - ctx->descCapacity));
  return false;
}
inline bool hasDataRoom(EngineContext* ctx, int64_t cells) {
  if (ctx->dataUsed + cells < ctx->dataCapacity) [[likely]]
    return true;
  noteShortfall(ctx, ErrorDataOverflow, 8 * (ctx->dataUsed + cells + 1 - ctx->dataCapacity));
  return false;
}
// The room a built-in is called with: the push of a scalar. A push needs
// one descriptor word and one data cell more than a drop of the same value
// frees, so one that drops its arguments before pushing its result would
// run short between the two (and be run again on a stack it had changed)
// were they not free already; and one without arguments that acts before
// it pushes (a new figure, a file opened) would act twice.
inline int checkBuiltinCallRoom(EngineContext* ctx) {
  if (!hasDescriptorRoom(ctx)) [[unlikely]]
    return ErrorStackOverflow;
  return hasDataRoom(ctx, 1) ? 0 : ErrorDataOverflow;
}

// ---- pushes ----
int pushEmptyMatrix(EngineContext* ctx);
int pushVoidValue(EngineContext* ctx);
int pushNamedArgMarker(EngineContext* ctx, NameKey key);
int pushResumeMarker(EngineContext* ctx, int32_t state);
bool getResumeMarker(EngineContext* ctx, int position, int32_t* state);
int pushRealScalar(EngineContext* ctx, double x);
int pushInfinity(EngineContext* ctx);
// The NaN of the constant NaN: the default NaN of the machine's arithmetic
// (0/0), whose sign bit is set.
constexpr uint64_t NaNConstantBits = 0xFFF8000000000000u;
int pushNaN(EngineContext* ctx);
int pushLogicalScalar(EngineContext* ctx, uint8_t truth);
int pushComplexScalar(EngineContext* ctx, double re, double im);
int pushZeroMatrix(EngineContext* ctx, int rows, int columns, bool complex);
int pushDoubleMatrix(EngineContext* ctx, int rows, int columns, double** re, double** im);
int pushDoubleArray(EngineContext* ctx, int d, const int32_t* dims, double** re, double** im);
int pushSingleArray(EngineContext* ctx, int d, const int32_t* dims, float** re, float** im);
int pushIntegerArray(EngineContext* ctx, int d, const int32_t* dims, int elementSize,
                     bool isUnsigned, void** data);
int pushCharArray(EngineContext* ctx, int d, const int32_t* dims, uint16_t** data);
int pushCharRow(EngineContext* ctx, int n, uint16_t** data);
int pushLogicalArray(EngineContext* ctx, int d, const int32_t* dims, uint8_t** data);
int pushTypedBlock(EngineContext* ctx, int kind, int byteSize, void** data);
int getTypedBlock(EngineContext* ctx, int position, int* kind, int* byteSize, void** data);
int pushExtensionObject(EngineContext* ctx, int byteSize, void** data);
int getExtensionObject(EngineContext* ctx, int position, int* byteSize, void** data);
const char* getExtensionTypeName(EngineContext* ctx, int typeId);
