// Pushes of scalars, matrices, N-d arrays, markers and typed blocks. Every
// push checks the descriptor stack, then the data stack, and only then writes,
// so a failed push leaves both stacks as they were.
#include "engine/core/value_stack.h"

#include <bit>
#include <limits>

#include "engine/core/memory.h"
#include "engine/core/tables.h"

namespace {

// Pushes a value without data.
int pushMarker(EngineContext* ctx, int32_t flags, int32_t info) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  commitPush(ctx, flags, 0, info);
  return StatusOk;
}

// Reserves a typed block of byteSize bytes (computed wide so that it cannot
// wrap), zeroing the unused tail of its last cell.
int reserveTypedBlock(EngineContext* ctx, int32_t kind, int64_t byteSize, void** data) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int64_t cells = (byteSize + 7) / 8;
  if (!hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  uint64_t* p = ctx->dataBase + ctx->dataUsed;
  if (cells > 0) p[cells - 1] = 0;
  commitPush(ctx, ValueFlagTypedBlock, int32_t(cells), kind);
  if (data) *data = p;
  return StatusOk;
}

// A dimension list after the rules shared by the N-d pushers: trailing ones
// beyond the second dropped, at least two dimensions.
struct DimList {
  int d;
  int32_t dims[MaxArrayDims];
};

// Copies dims, dropping trailing ones while more than two remain. 103 when
// the list cannot be stored in an array header.
int normaliseDims(int d, const int32_t* dims, DimList* out) {
  if (d < 0) return ErrorArgOutOfRange;
  if (d > 0 && !dims) return ErrorWrongTypeInternal;
  while (d > 2 && dims[d - 1] == 1) d--;
  if (d > MaxArrayDims) return ErrorArgOutOfRange;
  out->d = d;
  for (int i = 0; i < d; i++) out->dims[i] = dims[i];
  return StatusOk;
}

// Product of the dimensions, a dimension below 1 counting as 0. Returns -1
// when it exceeds limit (which also covers any int32 overflow).
int64_t elementCount(const DimList& l, int64_t limit) {
  int64_t product = 1;
  for (int i = 0; i < l.d; i++) {
    int32_t v = l.dims[i];
    if (v < 1) return 0;
    product *= v;
    if (product > limit) return -1;
  }
  return product;
}

// The shape of a single or integer block: dims normalised with at least two
// (a missing one is 1), count their element count (-1 above limit), and an
// empty shape stored as 0 x 0.
int blockShape(int d, const int32_t* dims, int64_t limit, DimList* l, int64_t* count) {
  int st = normaliseDims(d, dims, l);
  if (st) return st;
  if (l->d < 2) {
    l->dims[0] = l->d == 0 ? 1 : l->dims[0];
    l->dims[1] = 1;
    l->d = 2;
  }
  *count = elementCount(*l, limit);
  if (*count == 0) *l = {2, {0, 0}};
  return StatusOk;
}

// Writes an ArrayBlockHeader at the start of block; returns the first element.
uint8_t* writeArrayHeader(void* block, int32_t code, const DimList& l) {
  int32_t words[MaxArrayDims + 3];
  int n = arrayHeaderCells(l.d) * 2;
  words[0] = code;
  words[1] = l.d;
  for (int i = 0; i < l.d; i++) words[2 + i] = l.dims[i];
  if (l.d + 2 < n) words[n - 1] = 0;
  std::memcpy(block, words, size_t(n) * 4);
  return static_cast<uint8_t*>(block) + n * 4;
}

// Pushes an array block of count elements of elementBytes bytes.
int pushArrayBlock(EngineContext* ctx, int32_t code, const DimList& l, int64_t count,
                   int64_t elementBytes, void** first) {
  void* block;
  int64_t bytes = int64_t(arrayHeaderCells(l.d)) * 8 + count * elementBytes;
  int st = reserveTypedBlock(ctx, BlockKindNumericArray, bytes, &block);
  if (st) return st;
  uint8_t* e = writeArrayHeader(block, code, l);
  if (first) *first = e;
  return StatusOk;
}

}  // namespace

int pushEmptyMatrix(EngineContext* ctx) { return pushMarker(ctx, 0, 0); }
int pushVoidValue(EngineContext* ctx) { return pushMarker(ctx, ValueFlagVoid, 0); }
int pushNamedArgMarker(EngineContext* ctx, NameKey key) {
  return pushMarker(ctx, ValueFlagNamedArgMarker, key);
}
int pushResumeMarker(EngineContext* ctx, int32_t state) {
  return pushMarker(ctx, ValueFlagResumeMarker, state);
}

bool getResumeMarker(EngineContext* ctx, int position, int32_t* state) {
  if (position < 0 || 3 * (position + 1) > ctx->descTop) return false;
  const int32_t* d = descriptorAt(ctx, position);
  if (!(d[0] & ValueFlagResumeMarker)) return false;
  if (state) *state = d[2];
  return true;
}

int pushRealScalar(EngineContext* ctx, double x) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, 1)) return ErrorDataOverflow;
  storeDouble(ctx->dataBase + ctx->dataUsed, x);
  commitPush(ctx, 0, 1, 1);
  return StatusOk;
}

int pushInfinity(EngineContext* ctx) {
  return pushRealScalar(ctx, std::numeric_limits<double>::infinity());
}

// The processor's default NaN (sign bit set), as 0.0 / 0.0 gives at run time.
int pushNaN(EngineContext* ctx) {
  return pushRealScalar(ctx, std::bit_cast<double>(NaNConstantBits));
}

int pushLogicalScalar(EngineContext* ctx, uint8_t truth) {
  static constexpr DimList one = {2, {1, 1}};
  void* e;
  int st = pushArrayBlock(ctx, ElementCodeUint8, one, 1, 1, &e);
  if (st) return st;
  *static_cast<uint8_t*>(e) = truth;
  descriptorAt(ctx, 0)[2] = BlockKindLogicalArray;
  return StatusOk;
}

int pushComplexScalar(EngineContext* ctx, double re, double im) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, 2)) return ErrorDataOverflow;
  uint64_t* p = ctx->dataBase + ctx->dataUsed;
  storeDouble(p, re);
  // NaN counts as equal to 0 here.
  if (im < 0 || im > 0) {
    storeDouble(p + 1, im);
    commitPush(ctx, ValueFlagComplex, 2, 1);
  } else {
    commitPush(ctx, 0, 1, 1);
  }
  return StatusOk;
}

int pushZeroMatrix(EngineContext* ctx, int rows, int columns, bool complex) {
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (rows < 1 || columns < 1) {
    commitPush(ctx, 0, 0, 0);
    return StatusOk;
  }
  int64_t cells = int64_t(rows) * columns * (complex ? 2 : 1);
  if (!hasDataRoom(ctx, cells)) return ErrorDataOverflow;
  std::memset(ctx->dataBase + ctx->dataUsed, 0, size_t(cells) * 8);
  commitPush(ctx, complex ? ValueFlagComplex : 0, int32_t(cells), columns);
  return StatusOk;
}

int pushDoubleMatrix(EngineContext* ctx, int rows, int columns, double** re, double** im) {
  if (rows <= 0 || columns <= 0) rows = columns = 0;
  int64_t count = int64_t(rows) * columns;
  int64_t cells = im ? 2 * count : count;
  if (cells > std::numeric_limits<int32_t>::max()) return ErrorDataOverflow;
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  // Unlike the other pushes this one may fill the data stack to the last cell.
  if (ctx->dataCapacity - ctx->dataUsed < cells) {
    noteShortfall(ctx, ErrorDataOverflow, 8 * (ctx->dataUsed + cells - ctx->dataCapacity));
    return ErrorDataOverflow;
  }
  double* p = reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed);
  if (re) *re = p;
  if (im) *im = p + count;
  commitPush(ctx, (im && rows > 0) ? ValueFlagComplex : 0, int32_t(cells), columns);
  return StatusOk;
}

int pushDoubleArray(EngineContext* ctx, int d, const int32_t* dims, double** re, double** im) {
  DimList l;
  int st = normaliseDims(d, dims, &l);
  if (st) return st;
  if (l.d <= 2) {
    int rows = l.d == 0 ? 1 : l.dims[0];
    int columns = l.d < 2 ? 1 : l.dims[1];
    return pushDoubleMatrix(ctx, rows, columns, re, im);
  }
  // A dimension of 0 (or below) makes the empty matrix: a double block
  // always has elements in three or more dimensions.
  int64_t count = elementCount(l, MaxFloatArrayCount);
  if (count == 0) return pushEmptyMatrix(ctx);
  if (count < 0) return ErrorObjTooLarge;
  void* e;
  st = pushArrayBlock(ctx, im ? ElementCodeComplexDouble : ElementCodeDouble, l, count, im ? 16 : 8,
                      &e);
  if (st) return st;
  double* p = static_cast<double*>(e);
  if (re) *re = p;
  if (im) *im = p + count;
  return StatusOk;
}

int pushSingleArray(EngineContext* ctx, int d, const int32_t* dims, float** re, float** im) {
  DimList l;
  int64_t count;
  int st = blockShape(d, dims, MaxFloatArrayCount, &l, &count);
  if (st) return st;
  if (count < 0) return ErrorObjTooLarge;
  bool complex = im && count > 0;
  void* e;
  st = pushArrayBlock(ctx, complex ? ElementCodeComplexSingle : ElementCodeSingle, l, count,
                      im ? 8 : 4, &e);
  if (st) return st;
  float* p = static_cast<float*>(e);
  if (re) *re = p;
  if (im) *im = p + count;
  return StatusOk;
}

int pushIntegerArray(EngineContext* ctx, int d, const int32_t* dims, int elementSize,
                     bool isUnsigned, void** data) {
  if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)
    return ErrorWrongTypeInternal;
  DimList l;
  int64_t count;
  int st = blockShape(d, dims, MaxIntegerArrayCount, &l, &count);
  if (st) return st;
  if (count < 0) return ErrorDataOverflow;
  return pushArrayBlock(ctx, elementSize + (isUnsigned ? 128 : 0), l, count, elementSize, data);
}

int pushCharArray(EngineContext* ctx, int d, const int32_t* dims, uint16_t** data) {
  void* p;
  int st = pushIntegerArray(ctx, d, dims, 2, true, &p);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = BlockKindCharArray;
  if (data) *data = static_cast<uint16_t*>(p);
  return StatusOk;
}

int pushCharRow(EngineContext* ctx, int n, uint16_t** data) {
  int32_t dims[2] = {n > 0 ? 1 : 0, n};
  return pushCharArray(ctx, 2, dims, data);
}

int pushLogicalArray(EngineContext* ctx, int d, const int32_t* dims, uint8_t** data) {
  void* p;
  int st = pushIntegerArray(ctx, d, dims, 1, true, &p);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = BlockKindLogicalArray;
  if (data) *data = static_cast<uint8_t*>(p);
  return StatusOk;
}

int pushTypedBlock(EngineContext* ctx, int kind, int byteSize, void** data) {
  if (byteSize < 0) return ErrorWrongTypeInternal;
  return reserveTypedBlock(ctx, kind, byteSize, data);
}

int getTypedBlock(EngineContext* ctx, int position, int* kind, int* byteSize, void** data) {
  if (position < 0 || 3 * (position + 1) > ctx->descTop) return ErrorWrongTypeInternal;
  const int32_t* d = descriptorAt(ctx, position);
  if (!(d[0] & ValueFlagTypedBlock)) return ErrorWrongTypeInternal;
  if (kind) *kind = d[2];
  if (byteSize) *byteSize = d[1] * 8;
  if (data) *data = dataAt(ctx, position);
  return StatusOk;
}

int pushExtensionObject(EngineContext* ctx, int byteSize, void** data) {
  return pushTypedBlock(ctx, ctx->runningExtensionType, byteSize, data);
}

int getExtensionObject(EngineContext* ctx, int position, int* byteSize, void** data) {
  int kind;
  int st = getTypedBlock(ctx, position, &kind, byteSize, data);
  if (st) return st;
  return kind == ctx->runningExtensionType ? StatusOk : ErrorWrongTypeInternal;
}

// Extension type ids are 128 x table + |class| + 7, tables counted in search
// order.
const char* getExtensionTypeName(EngineContext* ctx, int typeId) {
  if (typeId <= 0) return nullptr;
  for (int t = 0; t < ctx->tableCount; t++) {
    const RegisteredTableEntry& entry = ctx->tableList[t];
    for (int i = 0; i < entry.count; i++) {
      const BuiltinRecord& r = entry.records[i];
      int64_t cls = r.flags < 0 ? -int64_t(r.flags) : int64_t(r.flags);
      if (int64_t(128) * t + cls + 7 == typeId) return r.name;
    }
  }
  return nullptr;
}
