// num2list and num2cell: one value per array element, in element order.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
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

// Element i of the integer, char or logical block at position, as a 1 x 1
// value of the same class.
int pushBlockElement(EngineContext* ctx, int position, int64_t i) {
  const int32_t kind = valueInfo(ctx, position);
  const uint8_t* block = reinterpret_cast<const uint8_t*>(dataAt(ctx, position));
  const int32_t code = blockWord(block, 0);
  const int size = integerCodeSize(code);
  void* p = nullptr;
  int st = pushIntegerArray(ctx, 2, OneByOne, size, (code & 128) != 0, &p);
  if (st) return st;
  descriptorAt(ctx, 0)[2] = kind;
  block = reinterpret_cast<const uint8_t*>(dataAt(ctx, position + 1));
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
  for (int i = 0; i < n; i++) {
    if (blockPath) {
      st = pushBlockElement(ctx, i, i);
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

// Offset in x (dimensions xd, r of them) of element t of the slice at index
// j along axis k, walking the axes in storage order (2, 1, 3, 4 ...).
int64_t sliceSourceOffset(const int32_t* xd, int r, int k, int32_t j, int64_t t) {
  int32_t index[MaxArrayDims];
  for (int o = 0; o < r; o++) {
    const int axis = o == 0 ? 1 : o == 1 ? 0 : o;
    const int32_t size = axis == k ? 1 : xd[axis];
    index[axis] = axis == k ? j : int32_t(t % size);
    t /= size;
  }
  int64_t offset = 0, step = 1;
  for (int o = 0; o < r; o++) {
    const int axis = o == 0 ? 1 : o == 1 ? 0 : o;
    offset += index[axis] * step;
    step *= xd[axis];
  }
  return offset;
}

// The source elements of x as bytes: one or two parts of elementSize each.
struct ArrayParts {
  const uint8_t* part[2];
  int elementSize;
  int32_t kind;  // block kind of integer, char and logical arrays; -1 else
  bool single;
};

int readArrayParts(EngineContext* ctx, int position, int* d, int32_t* dims, int* n, ArrayParts* a) {
  a->part[0] = a->part[1] = nullptr;
  a->kind = -1;
  a->single = false;
  if (isIntegerLikeBlock(ctx, position)) {
    const uint8_t* block = reinterpret_cast<const uint8_t*>(dataAt(ctx, position));
    a->kind = valueInfo(ctx, position);
    a->elementSize = integerCodeSize(blockWord(block, 0));
    a->part[0] = blockElements(block);
    return getValueSize(ctx, position, d, dims, n);
  }
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, position, d, dims, n, &re, &im) == 0) {
    a->elementSize = 8;
    a->part[0] = reinterpret_cast<const uint8_t*>(re);
    a->part[1] = reinterpret_cast<const uint8_t*>(im);
    return StatusOk;
  }
  float *sre = nullptr, *sim = nullptr;
  if (getSingleArray(ctx, position, d, dims, n, &sre, &sim) == 0) {
    a->elementSize = 4;
    a->single = true;
    a->part[0] = reinterpret_cast<const uint8_t*>(sre);
    a->part[1] = reinterpret_cast<const uint8_t*>(sim);
    return StatusOk;
  }
  return ErrorWrongType;
}

// Pushes an empty array of x's class with the given dimensions.
int pushLike(EngineContext* ctx, const ArrayParts& a, const int32_t* src, int d,
             const int32_t* dims, uint8_t** out) {
  int st;
  if (a.kind >= 0) {
    void* p = nullptr;
    const int32_t code = blockWord(src, 0);
    st = pushIntegerArray(ctx, d, dims, a.elementSize, (code & 128) != 0, &p);
    if (st == 0) descriptorAt(ctx, 0)[2] = a.kind;
    out[0] = static_cast<uint8_t*>(p);
    out[1] = nullptr;
  } else if (a.single) {
    float *re = nullptr, *im = nullptr;
    st = pushSingleArray(ctx, d, dims, &re, a.part[1] ? &im : nullptr);
    out[0] = reinterpret_cast<uint8_t*>(re);
    out[1] = reinterpret_cast<uint8_t*>(im);
  } else {
    double *re = nullptr, *im = nullptr;
    st = pushDoubleArray(ctx, d, dims, &re, a.part[1] ? &im : nullptr);
    out[0] = reinterpret_cast<uint8_t*>(re);
    out[1] = reinterpret_cast<uint8_t*>(im);
  }
  return st;
}

// num2list(x, dim): the slices of x along dim, x at position 1.
int pushSlices(EngineContext* ctx, int* count) {
  int32_t dim = 0;
  if (getIntegerScalar(ctx, 0, false, &dim)) return ErrorWrongType;
  if (dim < 1) return ErrorBadDimension;
  if (dim > MaxArrayDims) return ErrorArgOutOfRange;
  int d = 0, n = 0;
  int32_t dims[MaxArrayDims];
  ArrayParts a;
  int st = readArrayParts(ctx, 1, &d, dims, &n, &a);
  if (st) return toNativeStatus(st);
  if (n == 0) {
    *count = 0;
    return StatusOk;
  }
  const int k = dim - 1;
  const int32_t slices = k < d ? dims[k] : 1;
  int32_t sliceDims[MaxArrayDims];
  std::memcpy(sliceDims, dims, size_t(d) * 4);
  int sd = d;
  if (k < d) sliceDims[k] = 1;
  if (k == d - 1 && d > 1) sd--;  // the last dimension goes away
  const int64_t m = slices ? n / slices : 0;
  for (int32_t j = 0; j < slices; j++) {
    uint8_t* out[2];
    const int32_t* src = reinterpret_cast<const int32_t*>(dataAt(ctx, 1 + j));
    st = pushLike(ctx, a, src, sd, sliceDims, out);
    if (st) {
      popValues(ctx, j);
      return st;
    }
    for (int64_t t = 0; t < m; t++) {
      const int64_t from = k < d ? sliceSourceOffset(dims, d, k, j, t) : t;
      for (int p = 0; p < 2; p++)
        if (out[p] && a.part[p])
          std::memcpy(out[p] + t * a.elementSize, a.part[p] + from * a.elementSize,
                      size_t(a.elementSize));
    }
  }
  *count = slices;
  return StatusOk;
}

int explodeArray(EngineContext* ctx, int nargin, bool cell) {
  if (nargin < 1 || nargin > 2 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  // Cells of parts along given dimensions are not built yet.
  if (nargin == 2 && cell) return ErrorNotSupported;
  int count = 0, d = 0;
  int32_t dims[MaxArrayDims];
  int st = nargin == 2 ? pushSlices(ctx, &count) : pushElements(ctx, &count, &d, dims);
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

int num2list(EngineContext* ctx, int nargin) { return explodeArray(ctx, nargin, false); }
int num2cell(EngineContext* ctx, int nargin) { return explodeArray(ctx, nargin, true); }
