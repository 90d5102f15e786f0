// repmat, and the coordinate grids of ndgrid and meshgrid built on it.
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/rearrange_internal.h"

namespace {

// A count truncated toward zero; values below 1 count as 0, values
// beyond int32 as one past it (the result is then too large).
int64_t truncateCount(double x) {
  if (!(x >= 1)) return 0;
  if (x >= 2147483648.0) return int64_t(INT32_MAX) + 1;
  return int64_t(std::trunc(x));
}

int readCounts(EngineContext* ctx, int nargin, int* n, int64_t* counts) {
  if (nargin == 3) {
    int32_t a = 0, b = 0;
    int st = getSizeScalar(ctx, 1, &a);
    if (st == 0) st = getSizeScalar(ctx, 0, &b);
    if (st) return toNativeStatus(st);
    counts[0] = a < 0 ? 0 : a;
    counts[1] = b < 0 ? 0 : b;
    *n = 2;
    return StatusOk;
  }
  int rows = 0, columns = 0;
  double* re = nullptr;
  if (getDoubleMatrix(ctx, 0, &rows, &columns, &re, nullptr)) return ErrorWrongType;
  const int64_t count = int64_t(rows) * columns;
  if (count < 1 || count > MaxArrayDims) return ErrorArgOutOfRange;
  // NaN is no count (as for the sizes of zeros and the three-argument form).
  for (int i = 0; i < count; i++)
    if (std::isnan(loadDouble(re + i))) return ErrorNonIntegerArg;
  if (count == 1) {
    counts[0] = counts[1] = truncateCount(loadDouble(re));
    *n = 2;
    return StatusOk;
  }
  for (int i = 0; i < count; i++) counts[i] = truncateCount(loadDouble(re + i));
  *n = int(count);
  return StatusOk;
}

int tileArray(EngineContext* ctx, const ArrayView& v, int nc, const int64_t* counts) {
  const int d = nc > v.d ? nc : v.d;
  int32_t dims[MaxArrayDims];
  int64_t strides[MaxArrayDims] = {};
  int32_t periods[MaxArrayDims];
  elementStrides(v.d, v.dims, strides);
  bool empty = false;
  int64_t total = 1;
  for (int i = 0; i < d; i++) {
    const int64_t c = i < nc ? counts[i] : 1;
    const int64_t s = i < v.d ? v.dims[i] : 1;
    if (c < 1) empty = true;
    const int64_t r = c * s;
    if (r > INT32_MAX) return ErrorObjTooLarge;
    dims[i] = int32_t(r);
    periods[i] = int32_t(s);
    if (i >= v.d) strides[i] = 0;
    total *= r;
    if (total > INT32_MAX) return ErrorObjTooLarge;
  }
  uint8_t *re = nullptr, *im = nullptr;
  if (empty) {
    const int32_t none[2] = {0, 0};
    return pushArrayLike(ctx, v, 2, none, &re, &im);
  }
  int st = pushArrayLike(ctx, v, d, dims, &re, &im);
  if (st) return st;
  gatherElements(v.re, re, v.size, d, dims, strides, periods);
  if (v.im && im) gatherElements(v.im, im, v.size, d, dims, strides, periods);
  return StatusOk;
}

}  // namespace

int natives::repmat(EngineContext* ctx, int nargin) {
  const int x = nargin - 1;
  if (isObjectValue(ctx, x)) return ErrorWrongType;
  int nc = 0;
  int64_t counts[MaxArrayDims];
  int st = readCounts(ctx, nargin, &nc, counts);
  if (st) return st;
  if (isRearrangeableContainer(ctx, x))
    return rearrangeContainer(ctx, nargin,
                              [nargin](EngineContext* c) { return repmat(c, nargin); });
  ArrayView v;
  if (readArrayView(ctx, x, &v)) return ErrorWrongType;
  st = tileArray(ctx, v, nc, counts);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

namespace {

struct GridPlan {
  int inputs;                   // grids have this many dimensions
  int source[MaxArrayDims];     // argument (0 = first) that input p comes from
  int32_t count[MaxArrayDims];  // element count of input p
};

// One grid: input p reshaped along dimension p and tiled by the others.
int pushGrid(EngineContext* ctx, const GridPlan& g, int nargin, int pushed, int p) {
  int st = copyValuesToTop(ctx, nargin - 1 - g.source[p] + pushed, 1);
  if (st) return st;
  int32_t dims[MaxArrayDims];
  for (int q = 0; q < g.inputs; q++) dims[q] = q == p ? g.count[p] : 1;
  st = reshapeValue(ctx, g.inputs, dims);
  if (st) return toNativeStatus(st);
  double* row = nullptr;
  st = pushDoubleMatrix(ctx, 1, g.inputs, &row, nullptr);
  if (st) return st;
  for (int q = 0; q < g.inputs; q++) storeDouble(row + q, q == p ? 1.0 : double(g.count[q]));
  return natives::repmat(ctx, 2);
}

}  // namespace

int natives::makeGridArrays(EngineContext* ctx, int nargin, int nargout, int meshgrid) {
  if (nargin > MaxArrayDims || nargout > MaxArrayDims) return ErrorArgOutOfRange;
  const int outputs = nargout < 1 ? 1 : nargout;
  GridPlan g;
  if (meshgrid) {
    // y comes first: the grids are (count of y) x (count of x).
    g.inputs = 2;
    g.source[0] = nargin == 2 ? 1 : 0;
    g.source[1] = 0;
  } else if (nargin == 1 && outputs >= 2) {
    g.inputs = outputs;
    for (int p = 0; p < outputs; p++) g.source[p] = 0;
  } else {
    if (outputs > nargin) return ErrorTooManyArgout;
    g.inputs = nargin;
    for (int p = 0; p < nargin; p++) g.source[p] = p;
  }
  for (int p = 0; p < g.inputs; p++) {
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims];
    int st = getValueSize(ctx, nargin - 1 - g.source[p], &d, dims, &count);
    if (st) return toNativeStatus(st);
    g.count[p] = count;
  }
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int st = StatusOk;
  // The last output is pushed first, so the first ends on top.
  for (int o = outputs - 1; o >= 0 && st == 0; o--) {
    const int p = meshgrid ? 1 - o : o;
    st = pushGrid(ctx, g, nargin, outputs - 1 - o, p);
  }
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  dropValuesBelowTop(ctx, outputs, nargin);
  return StatusOk;
}
