// num2list and num2cell: one value per array element, in element order.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange_internal.h"
#include "engine/natives/structs.h"

namespace {

bool isIntegerLikeBlock(EngineContext* ctx, int position) {
  const int32_t* d = descriptorAt(ctx, position);
  if (d[0] != ValueFlagTypedBlock) return false;
  if (d[2] == BlockKindCharArray || d[2] == BlockKindLogicalArray) return true;
  if (d[2] != BlockKindNumericArray) return false;
  int32_t code = blockWord(dataAt(ctx, position), 0);
  return code != ElementCodeDouble && code != ElementCodeComplexDouble &&
         code != ElementCodeSingle && code != ElementCodeComplexSingle;
}

const int32_t OneByOne[2] = {1, 1};

// Element i of the integer, char or logical block whose data starts at
// sourceCell, as a 1 x 1 value of the same class. The block is found by its
// cell, not by its position: a position is found by walking the values above
// it, which made splitting an array of n elements take n^2 steps.
int pushBlockElement(EngineContext* ctx, int32_t sourceCell, int32_t kind, int64_t i) {
  const int32_t code = blockWord(ctx->dataBase + sourceCell, 0);
  const int size = integerCodeSize(code);
  void* p = nullptr;
  int st = pushIntegerArray(ctx, 2, OneByOne, size, (code & 128) != 0, &p);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = kind;
  const uint8_t* block = reinterpret_cast<const uint8_t*>(ctx->dataBase + sourceCell);
  std::memcpy(p, blockElements(block) + i * size, size_t(size));
  return StatusOk;
}

// Pushes one value per element of x (on top) above it; *count their number.
int pushElements(EngineContext* ctx, int* count, int* d, int32_t* dims) {
  double *re = nullptr, *im = nullptr;
  float *sre = nullptr, *sim = nullptr;
  int n = 0;
  const bool blockPath = isIntegerLikeBlock(ctx, 0);
  int st = blockPath ? getValueSize(ctx, 0, d, dims, &n) : ErrorWrongTypeInternal;
  const bool doubles = !blockPath && getDoubleArray(ctx, 0, d, dims, &n, &re, &im) == 0;
  const bool singles =
      !blockPath && !doubles && getSingleArray(ctx, 0, d, dims, &n, &sre, &sim) == 0;
  if (st && !doubles && !singles) return ErrorWrongType;
  const int32_t sourceCell = dataCellIndexAt(ctx, 0), kind = valueInfo(ctx, 0);
  for (int i = 0; i < n; i++) {
    if (blockPath) {
      st = pushBlockElement(ctx, sourceCell, kind, i);
    } else if (doubles) {
      st = im ? pushComplexScalar(ctx, re[i], im[i]) : pushRealScalar(ctx, re[i]);
    } else {
      float *r = nullptr, *m = nullptr;
      st = pushSingleArray(ctx, 2, OneByOne, &r, sim ? &m : nullptr);
      if (st == 0) {
        *r = sre[i];
        if (m) *m = sim[i];
      }
    }
    if (st) {
      popValues(ctx, i);
      return st;
    }
  }
  *count = n;
  return StatusOk;
}

// Pushes, above the arguments, one array of x's class (x at position) per
// cell: the part of x that spans the flagged dimensions completely, at the
// cell's subscripts in the others, shaped with the spanned sizes and 1
// elsewhere. Cells come in element order; d and dims receive the cells'
// shape (x's with the spanned dimensions set to 1).
int pushParts(EngineContext* ctx, int position, const bool* spans, int* count, int* d,
              int32_t* dims) {
  ArrayView v;
  if (readArrayView(ctx, position, &v)) return ErrorWrongType;
  int64_t strides[MaxArrayDims] = {};
  elementStrides(v.d, v.dims, strides);
  int32_t partDims[MaxArrayDims];
  int64_t cells = 1;
  for (int i = 0; i < v.d; i++) {
    partDims[i] = spans[i] ? v.dims[i] : 1;
    dims[i] = spans[i] ? 1 : v.dims[i];
    cells *= dims[i];
  }
  *d = v.d;
  while (*d > 2 && dims[*d - 1] == 1) --*d;
  int32_t subs[MaxArrayDims] = {};
  int64_t base = 0;
  for (int64_t c = 0; c < cells; c++) {
    uint8_t *re = nullptr, *im = nullptr;
    int st = pushArrayLike(ctx, v, v.d, partDims, &re, &im);
    if (st) {
      popValues(ctx, int(c));
      return st;
    }
    gatherElements(v.re + base * v.size, re, v.size, v.d, partDims, strides, partDims);
    if (v.im && im)
      gatherElements(v.im + base * v.size, im, v.size, v.d, partDims, strides, partDims);
    // Next cell, the cells' subscripts advancing in element order.
    for (int j = 0; j < v.d; j++) {
      const int k = storageDim(j);
      if (dims[k] == 1) continue;
      base += strides[k];
      if (++subs[k] < dims[k]) break;
      base -= subs[k] * strides[k];
      subs[k] = 0;
    }
  }
  *count = int(cells);
  return StatusOk;
}

// The dimensions that num2cell's second argument lists (numbers beyond x's
// dimensions are ignored).
int readListedDims(EngineContext* ctx, int xd, bool* spans) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  if (getDoubleMatrix(ctx, 0, &rows, &columns, &re, nullptr)) return ErrorWrongType;
  for (int64_t i = 0; i < int64_t(rows) * columns; i++) {
    const double x = loadDouble(re + i);
    if (!(x >= 1) || x != std::floor(x)) return ErrorBadDimension;
    if (x <= xd) spans[int(x) - 1] = true;
  }
  return StatusOk;
}

// num2cell(x, dims) or num2list(x, dim), x at position 1: the parts of x
// pushed above the arguments.
int pushPartsAlong(EngineContext* ctx, bool cell, int* count, int* d, int32_t* dims) {
  bool spans[MaxArrayDims] = {};
  ArrayView v;
  int st;
  if (!cell) {
    // num2list: slices along dim span every other dimension.
    int32_t dim = 0;
    if (getIntegerScalar(ctx, 0, false, &dim)) return ErrorWrongType;
    if (dim < 1) return ErrorBadDimension;
    if (dim > MaxArrayDims) return ErrorArgOutOfRange;
    if (readArrayView(ctx, 1, &v)) return ErrorWrongType;
    for (int i = 0; i < v.d; i++) spans[i] = i != dim - 1;
  } else {
    if (readArrayView(ctx, 1, &v)) return ErrorWrongType;
    if (v.count == 0) {
      *count = 0;
      return StatusOk;
    }
    st = readListedDims(ctx, v.d, spans);
    if (st) return st;
  }
  if (v.count == 0) {
    *count = 0;
    return StatusOk;
  }
  return pushParts(ctx, 1, spans, count, d, dims);
}

int explodeArray(EngineContext* ctx, int nargin, bool cell) {
  if (nargin < 1 || nargin > 2 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  int count = 0, d = 0;
  int32_t dims[MaxArrayDims];
  int st = nargin == 2 ? pushPartsAlong(ctx, cell, &count, &d, dims)
                       : pushElements(ctx, &count, &d, dims);
  if (st) return st;
  st = buildListOrStruct(ctx, count, false, nullptr, 0);
  if (st) {
    popValues(ctx, count);
    return st;
  }
  if (cell && count > 0) st = setContainerDimensions(ctx, d, dims);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

}  // namespace

int natives::num2list(EngineContext* ctx, int nargin) { return explodeArray(ctx, nargin, false); }
int natives::num2cell(EngineContext* ctx, int nargin) { return explodeArray(ctx, nargin, true); }
