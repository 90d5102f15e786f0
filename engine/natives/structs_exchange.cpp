// Cell arrays and struct arrays share their record order: a struct array of
// dimensions [d1, d2, d3 ...] with F fields holds the same records as a cell
// of dimensions [d2, F, d1, d3 ...]. Converting rewrites the dimension
// element only; cell2struct reaches that layout through a permutation.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/structs.h"
#include "engine/natives/structs_internal.h"

namespace {

constexpr int DimWords = 4;  // int32 array header of the dimension element

int32_t dimElementCells(int m) { return 4 + (m + 1) / 2; }

uint8_t* dimBlock(uint64_t* data) {
  return reinterpret_cast<uint8_t*>(data + ContainerHeaderCells);
}

// A well-formed dimension element of m values, m in [2, MaxArrayDims + 1].
bool readDims(uint64_t* data, int32_t cells, int* m, int32_t* values) {
  if (cells < dimElementCells(2)) return false;
  ContainerElementHeader h = loadRecordHeader(data);
  const uint8_t* b = dimBlock(data);
  *m = loadInt32(b + 12);
  if (h.flags != ValueFlagTypedBlock || h.info != BlockKindNumericArray ||
      loadInt32(b) != ElementCodeInt32 || *m < 2 || *m > MaxArrayDims + 1 ||
      h.cellCount != dimElementCells(*m) - ContainerHeaderCells || cells < dimElementCells(*m))
    return false;
  for (int i = 0; i < *m; i++) values[i] = loadInt32(b + 16 + 4 * i);
  return true;
}

void writeDims(uint64_t* data, int m, const int32_t* values) {
  const ContainerElementHeader h = {ValueFlagTypedBlock, dimElementCells(m) - ContainerHeaderCells,
                                    BlockKindNumericArray, 0};
  std::memcpy(data, &h, sizeof h);
  uint8_t* b = dimBlock(data);
  const int32_t words[DimWords] = {ElementCodeInt32, 2, 1, m};
  std::memcpy(b, words, sizeof words);
  for (int i = 0; i < m; i++) storeInt32(b + 16 + 4 * i, values[i]);
  if (m % 2) storeInt32(b + 16 + 4 * m, 0);
}

}  // namespace

int exchangeCellAndStructArray(EngineContext* ctx, int position, bool toCell) {
  if (!isValidPosition(ctx, position)) return ErrorWrongTypeInternal;
  int32_t* d = descriptorAt(ctx, position);
  const int32_t from = toCell ? ContainerKindStructArray : ContainerKindCell;
  if (!(d[0] & ValueFlagContainer) || d[2] != from) return ErrorWrongTypeInternal;
  uint64_t* data = dataAt(ctx, position);
  int m = 0;
  int32_t v[MaxArrayDims + 2];
  if (!readDims(data, d[1], &m, v)) return ErrorWrongTypeInternal;
  int32_t out[MaxArrayDims + 2];
  if (toCell) {
    if (m < 3) return ErrorWrongTypeInternal;
    out[0] = v[1];
    out[1] = v[m - 1];
    out[2] = v[0];
    for (int i = 3; i < m; i++) out[i] = v[i - 1];
    writeDims(data, m, out);
    d[2] = ContainerKindCell;
    return StatusOk;
  }
  if (m == 2) {
    // A third dimension of 1 needs one more cell: the records above move up.
    if (ctx->dataCapacity < int64_t(ctx->dataUsed) + 1) return ErrorDataOverflow;
    uint64_t* after = data + dimElementCells(2);
    uint64_t* top = ctx->dataBase + ctx->dataUsed;
    std::memmove(after + 1, after, size_t(top - after) * 8);
    ctx->dataUsed += 1;
    d[1] += 1;
    v[m++] = 1;
  }
  if (m > MaxArrayDims + 1) return ErrorWrongTypeInternal;
  out[0] = v[2];
  out[1] = v[0];
  for (int i = 3; i < m; i++) out[i - 1] = v[i];
  out[m - 1] = v[1];
  writeDims(data, m, out);
  d[2] = ContainerKindStructArray;
  return StatusOk;
}

namespace {

// Pushes the permutation row that brings dimension dim of a cell to the
// field dimension of the cell-as-struct-array layout.
int pushCellPermutation(EngineContext* ctx, int32_t dim) {
  const int n = dim < 3 ? 3 : dim;
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, 1, n, &re, nullptr);
  if (st) return st;
  if (dim == 1) {
    re[0] = 2, re[1] = 3, re[2] = 1;
  } else if (dim == 2) {
    re[0] = 3, re[1] = 2, re[2] = 1;
  } else {
    re[0] = 3;
    re[1] = 1;
    for (int i = 2; i < n - 1; i++) re[i] = i + 2;
    re[n - 1] = 2;
  }
  return StatusOk;
}

// Gives the records of the struct array at position the field keys in
// turn.
void setFieldKeys(EngineContext* ctx, int position, const int32_t* keys, int fields) {
  uint64_t* data = dataAt(ctx, position);
  uint64_t* end = data + valueCells(ctx, position);
  int j = 0;
  for (uint64_t* rec = data + recordCells(data); rec < end; rec += recordCells(rec)) {
    storeRecordKey(rec, keys[j]);
    j = j + 1 == fields ? 0 : j + 1;
  }
}

// Interns the names of the list or cell at position into a row of keys
// pushed on top. Each name is read while it is the top value, so that
// many names cost linear time.
int pushFieldKeys(EngineContext* ctx, int position, int32_t** keys, int* fields) {
  int count = 0;
  int st = getContainerShape(ctx, position, 'c', nullptr, nullptr, &count, nullptr, nullptr);
  const int32_t dims[2] = {1, count};
  void* data = nullptr;
  if (st == 0) st = pushIntegerArray(ctx, 2, dims, 4, false, &data);
  if (st == 0) st = copyValuesToTop(ctx, position + 1, 1);
  if (st == 0) st = explodeContainer(ctx, fields);
  if (st) return st;
  *keys = static_cast<int32_t*>(data);
  for (int i = *fields - 1; i >= 0; i--) {
    NameKey key = 0;
    st = internFieldNameAt(ctx, 0, &key);
    if (st) return st;
    (*keys)[i] = key;
    popValues(ctx, 1);
  }
  return StatusOk;
}

// cell2struct works on copies above its arguments, so that any failure
// (a full stack among them) leaves the arguments as they were.
int buildStructFromCells(EngineContext* ctx, int nargin, int32_t dim) {
  int st = copyValuesToTop(ctx, nargin - 1, 1);  // cells
  if (st) return st;
  if (descriptorAt(ctx, 0)[2] == ContainerKindList) {
    int records = 0;
    st = getContainerElements(ctx, 0, &records, nullptr);
    const int32_t dims[2] = {1, records};
    if (st == 0) st = setContainerDimensions(ctx, 2, dims);
    if (st) return toNativeStatus(st);
  }
  st = pushCellPermutation(ctx, dim);
  if (st == 0) st = natives::permuteDimensions(ctx, 1);
  if (st == 0) st = exchangeCellAndStructArray(ctx, 0, false);
  if (st) return st;
  int32_t* keys = nullptr;
  int fields = 0;
  st = pushFieldKeys(ctx, nargin - 1, &keys, &fields);  // names
  if (st) return st;
  int m = 0;
  int32_t v[MaxArrayDims + 2];
  readDims(dataAt(ctx, 1), valueCells(ctx, 1), &m, v);
  if (v[m - 1] != fields) return ErrorIncompatibleSize;
  setFieldKeys(ctx, 1, keys, fields);
  popValues(ctx, 1);
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

}  // namespace

int natives::cell2struct(EngineContext* ctx, int nargin) {
  if (nargin < 2 || nargin > 3 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  int st = checkArgumentSignature(ctx, nargin, nargin == 3 ? "EEi" : "EE");
  if (st) return toNativeStatus(st);
  int32_t dim = 1;
  if (nargin == 3) {
    if (getIntegerScalar(ctx, 0, false, &dim)) return ErrorWrongType;
    if (dim <= 0) return ErrorBadDimension;
    if (dim > MaxArrayDims) return ErrorArgOutOfRange;
  }
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  st = buildStructFromCells(ctx, nargin, dim);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
  return st;
}
