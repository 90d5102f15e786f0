// cellfun's result array: created in the class of the first result with the
// shape of the first container, filled one element per call. Double and
// single arrays are made complex and become real at the end when no result
// had an imaginary part.
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/natives/apply_internal.h"
#include "engine/natives/natives.h"

namespace {

// Class words beside the element codes.
constexpr int32_t ClassChar = 1000;
constexpr int32_t ClassLogical = 1001;

// Element class of a numeric, char or logical value (complex codes in their
// real form) and its bytes per real element; 0 for any other value.
int32_t elementClassOf(EngineContext* ctx, int position, int* bytes) {
  const int32_t* d = descriptorAt(ctx, position);
  if (isPlainFlags(d[0])) {
    *bytes = 8;
    return ElementCodeDouble;
  }
  if (!isArrayBlock(d[0], d[2])) return 0;
  if (d[2] == BlockKindCharArray) {
    *bytes = 2;
    return ClassChar;
  }
  if (d[2] == BlockKindLogicalArray) {
    *bytes = 1;
    return ClassLogical;
  }
  int32_t code = blockWord(dataAt(ctx, position), 0);
  if (code == ElementCodeDouble || code == ElementCodeComplexDouble) {
    *bytes = 8;
    return ElementCodeDouble;
  }
  if (code == ElementCodeSingle || code == ElementCodeComplexSingle) {
    *bytes = 4;
    return ElementCodeSingle;
  }
  *bytes = integerCodeSize(code);
  return code;
}

// Pushes the array for the first result: the first container's shape (at
// least two dimensions), complex for double and single.
int pushResultArray(EngineContext* ctx, int32_t cls, int containerPosition) {
  int rank = 0, count = 0;
  int32_t dims[MaxArrayDims] = {};
  int st = getContainerShape(ctx, containerPosition, '?', &rank, dims, &count, nullptr, nullptr);
  if (st != 0) return st;
  if (rank < 2) rank = 2;
  switch (cls) {
    case ElementCodeDouble: {
      double *re = nullptr, *im = nullptr;
      return pushDoubleArray(ctx, rank, dims, &re, &im);
    }
    case ElementCodeSingle: {
      float *re = nullptr, *im = nullptr;
      return pushSingleArray(ctx, rank, dims, &re, &im);
    }
    case ClassChar:
      return pushCharArray(ctx, rank, dims, nullptr);
    case ClassLogical:
      return pushLogicalArray(ctx, rank, dims, nullptr);
    default:
      return pushIntegerArray(ctx, rank, dims, integerCodeSize(cls), (cls & 128) != 0, nullptr);
  }
}

// The new array on top takes the place of the placeholder at `position`.
void replacePlaceholder(EngineContext* ctx, int position) {
  rotateTopValues(ctx, position + 2, position + 1);
  dropValuesBelowTop(ctx, position, 1);
}

// Real and imaginary parts of element 0 of the top double or single value.
void readScalarParts(EngineContext* ctx, int32_t cls, double* re, double* im) {
  int rank = 0, count = 0;
  int32_t dims[MaxArrayDims];
  *im = 0;
  if (cls == ElementCodeDouble) {
    double *r = nullptr, *i = nullptr;
    getDoubleArray(ctx, 0, &rank, dims, &count, &r, &i);
    *re = loadDouble(r);
    if (i != nullptr) *im = loadDouble(i);
    return;
  }
  float *r = nullptr, *i = nullptr;
  getSingleArray(ctx, 0, &rank, dims, &count, &r, &i);
  float x = 0;
  std::memcpy(&x, r, 4);
  *re = x;
  if (i != nullptr) {
    std::memcpy(&x, i, 4);
    *im = x;
  }
}

// Stores the top value's element at `index` of the array at `position`.
int storeElement(EngineContext* ctx, int32_t cls, int bytes, int position, int index) {
  int rank = 0, count = 0;
  int32_t dims[MaxArrayDims];
  if (cls == ElementCodeDouble || cls == ElementCodeSingle) {
    double re = 0, im = 0;
    readScalarParts(ctx, cls, &re, &im);
    if (cls == ElementCodeDouble) {
      double *r = nullptr, *i = nullptr;
      int st = getDoubleArray(ctx, position, &rank, dims, &count, &r, &i);
      if (st != 0 || index >= count || i == nullptr) return ErrorIllegal;
      storeDouble(r + index, re);
      storeDouble(i + index, im);
      return 0;
    }
    float *r = nullptr, *i = nullptr;
    int st = getSingleArray(ctx, position, &rank, dims, &count, &r, &i);
    if (st != 0 || index >= count || i == nullptr) return ErrorIllegal;
    float fr = float(re), fi = float(im);
    std::memcpy(r + index, &fr, 4);
    std::memcpy(i + index, &fi, 4);
    return 0;
  }
  if (getValueSize(ctx, position, &rank, dims, &count) != 0 || index >= count) return ErrorIllegal;
  uint8_t* to = blockElements(dataAt(ctx, position)) + int64_t(index) * bytes;
  std::memcpy(to, blockElements(dataAt(ctx, 0)), size_t(bytes));
  return 0;
}

}  // namespace

int storeCellfunResult(EngineContext* ctx, int arrayPosition, int containerPosition, int index) {
  int bytes = 0;
  int32_t cls = elementClassOf(ctx, 0, &bytes);
  if (cls == 0) return ErrorWrongTypeInternal;
  int rank = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getValueSize(ctx, 0, &rank, dims, &count);
  if (st != 0) return st;
  if (count != 1) return ErrorBadSize;
  if (index == 0) {
    st = pushResultArray(ctx, cls, containerPosition);
    if (st != 0) return st;
    replacePlaceholder(ctx, arrayPosition);
  }
  // A result of another class than the array's cannot be stored at its
  // width: refused rather than converted.
  int arrayBytes = 0;
  if (elementClassOf(ctx, arrayPosition, &arrayBytes) != cls) return ErrorWrongTypeInternal;
  return storeElement(ctx, cls, bytes, arrayPosition, index);
}

int finishCellfunArray(EngineContext* ctx) {
  int bytes = 0;
  int32_t cls = elementClassOf(ctx, 0, &bytes);
  int rank = 0, count = 0;
  int32_t dims[MaxArrayDims];
  if (cls == ElementCodeDouble) {
    double *re = nullptr, *im = nullptr;
    if (getDoubleArray(ctx, 0, &rank, dims, &count, &re, &im) != 0 || im == nullptr) return 0;
    // A NaN imaginary part keeps the array complex.
    for (int j = 0; j < count; j++)
      if (!(loadDouble(im + j) == 0)) return 0;
    return dropImaginaryPart(ctx);
  }
  if (cls == ElementCodeSingle) {
    float *re = nullptr, *im = nullptr;
    if (getSingleArray(ctx, 0, &rank, dims, &count, &re, &im) != 0 || im == nullptr) return 0;
    for (int j = 0; j < count; j++) {
      float x = 0;
      std::memcpy(&x, im + j, 4);
      if (!(x == 0)) return 0;
    }
    return dropImaginaryPart(ctx);
  }
  return 0;
}
