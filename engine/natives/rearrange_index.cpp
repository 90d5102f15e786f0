// sub2ind and ind2sub: subscripts and linear indices in the engine's element
// order (dimension 2 fastest, then 1, then 3, 4 ...).
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/vm/subscripts.h"

namespace {

constexpr int MaxSubscripts = 16;

// The sizes argument at position: truncated, one size n meaning n x n.
int readSizeList(EngineContext* ctx, int position, int* given, int* n, double* sizes) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  int st = getDoubleMatrix(ctx, position, &rows, &columns, &re, nullptr);
  if (st) return toNativeStatus(st);
  const int64_t count = int64_t(rows) * columns;
  *given = count > MaxSubscripts + 1 ? MaxSubscripts + 1 : int(count);
  if (count == 1) {
    sizes[0] = sizes[1] = std::trunc(loadDouble(re));
    *n = 2;
    return StatusOk;
  }
  *n = *given > MaxSubscripts ? MaxSubscripts : *given;
  for (int i = 0; i < *n; i++) sizes[i] = std::trunc(loadDouble(re + i));
  return StatusOk;
}

// A one-based index or subscript against its limit: fractions give 28 and
// values outside 1 .. limit give 29, as indexing does.
int checkIndexValue(double v, double limit) {
  if (!(v == std::trunc(v))) return ErrorNonIntegerIndex;
  return v >= 1 && v <= limit ? StatusOk : ErrorIndexOutOfRange;
}

// Every element of a double array checked against the limit.
int checkIndexArray(const double* re, int count, double limit) {
  for (int e = 0; e < count; e++) {
    const int st = checkIndexValue(loadDouble(re + e), limit);
    if (st) return st;
  }
  return StatusOk;
}

double sizeProduct(const double* sizes, int n) {
  double p = 1;
  for (int k = 0; k < n; k++) p *= sizes[k];
  return p;
}

// The linear indices on top, each within the array of the n sizes.
int readLinearIndices(EngineContext* ctx, const double* sizes, int n, int* d, int32_t* dims,
                      int* count, double** index) {
  int st = toNativeStatus(getDoubleArray(ctx, 0, d, dims, count, index, nullptr));
  return st ? st : checkIndexArray(*index, *count, sizeProduct(sizes, n));
}

}  // namespace

int natives::sub2ind(EngineContext* ctx, int nargin) {
  if (nargin < 2) return ErrorTooFewArgin;
  if (nargin > MaxSubscripts + 1) return ErrorTooManyArgin;
  const int nsub = nargin - 1;
  int given = 0, nsz = 0;
  double sizes[MaxSubscripts + 1];
  int st = readSizeList(ctx, nargin - 1, &given, &nsz, sizes);
  if (st) return st;
  if (nargin == 2) {
    // A single subscript is its own index, within the whole array.
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims];
    double* index = nullptr;
    st = readLinearIndices(ctx, sizes, nsz, &d, dims, &count, &index);
    if (st) return st;
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  if (given > nsub) return ErrorTooFewArgin;
  for (int k = nsz; k < nsub; k++) sizes[k] = 1;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double* re[MaxSubscripts];
  bool nonScalar[MaxSubscripts];
  st = getArgsWithCommonSize(ctx, nsub, &d, dims, &count, re, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nonScalar);
  if (st) return toNativeStatus(st);
  // Argument k + 1 (subscript k) lies at stack position nsub - k.
  for (int k = 0; k < nsub; k++) {
    const int p = nsub - 1 - k;
    st = checkIndexArray(re[p], nonScalar[p] ? count : 1, sizes[k]);
    if (st) return st;
  }
  double* out = nullptr;
  st = pushDoubleArray(ctx, d, dims, &out, nullptr);
  if (st) return st;
  // The result now lies on top, above the arguments.
  auto sub = [&](int k, int e) {
    const int p = nsub - 1 - k;
    return std::trunc(loadDouble(re[p] + (nonScalar[p] ? e : 0))) - 1;
  };
  for (int e = 0; e < count; e++) {
    double p = 0;
    for (int k = nsub - 1; k >= 2; k--) p = p * sizes[k] + sub(k, e);
    p = p * sizes[0] + sub(0, e);
    p = p * sizes[1] + sub(1, e);
    storeDouble(out + e, p + 1);
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::ind2sub(EngineContext* ctx, int nargout) {
  if (nargout > MaxSubscripts) return ErrorTooManyArgout;
  const int nout = nargout < 1 ? 1 : nargout;
  int given = 0, nsz = 0;
  double sizes[MaxSubscripts + 1];
  int st = readSizeList(ctx, 1, &given, &nsz, sizes);
  if (st) return st;
  if (nout < given) return ErrorTooFewArgout;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double* index = nullptr;
  st = readLinearIndices(ctx, sizes, nsz, &d, dims, &count, &index);
  if (st) return st;
  int32_t counts[MaxSubscripts];
  for (int k = 0; k < nout; k++) counts[k] = k < nsz ? truncateToInt32(sizes[k]) : 1;
  // The last output is pushed first, so the first ends on top.
  double* outs[MaxSubscripts];
  for (int k = nout - 1; k >= 0; k--) {
    st = pushDoubleArray(ctx, d, dims, &outs[k], nullptr);
    if (st) {
      popValues(ctx, nout - 1 - k);
      return st;
    }
  }
  int32_t subs[MaxSubscripts];
  for (int e = 0; e < count; e++) {
    const int64_t position = int64_t(uint64_t(truncateToInt64(loadDouble(index + e))) - 1u);
    linearIndexToSubscripts(nout, counts, position, subs);
    for (int k = 0; k < nout; k++) storeDouble(outs[k] + e, double(subs[k]) + 1);
  }
  dropValuesBelowTop(ctx, nout, 2);
  return StatusOk;
}
