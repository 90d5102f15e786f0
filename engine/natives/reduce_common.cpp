// Shared pieces of the reduction natives.
#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce_internal.h"
#include "engine/vm/subscripts.h"

namespace reduce {

// Clears the view, then takes the first getter that accepts the value; kind records which pointers
// are to be read. Failures of the getters all end as ErrorWrongType.
int readNumericView(EngineContext* ctx, int position, bool allowSingle, NumericView* v) {
  *v = NumericView{};
  if (!getDoubleArray(ctx, position, &v->d, v->dims, &v->count, &v->re, &v->im)) {
    v->kind = ViewDouble;
    return StatusOk;
  }
  if (allowSingle &&
      !getSingleArray(ctx, position, &v->d, v->dims, &v->count, &v->singleRe, &v->singleIm)) {
    v->kind = ViewSingle;
    return StatusOk;
  }
  if (!getIntegerArray(ctx, position, &v->d, v->dims, &v->count, &v->elementSize, &v->isUnsigned,
                       &v->data)) {
    v->kind = ViewInteger;
    return StatusOk;
  }
  return ErrorWrongType;
}

// A complex element is true when either part is nonzero. NaN compares unequal to 0 and so counts
// as true. The index is not checked.
bool elementTrue(const NumericView& v, int64_t i) {
  switch (v.kind) {
    case ViewDouble:
      return v.re[i] != 0 || (v.im && v.im[i] != 0);
    case ViewSingle:
      return v.singleRe[i] != 0 || (v.singleIm && v.singleIm[i] != 0);
    default:
      return loadIntegerElement(v.data, v.elementSize, v.isUnsigned, i) != 0;
  }
}

// Wraps a block that need not be on the stack. Sizes are copied but the elements are not, so the
// block must outlive the view.
NumericView doubleArrayView(int d, const int32_t* dims, int count, double* re, double* im) {
  NumericView v{};
  v.kind = ViewDouble;
  v.d = d;
  for (int k = 0; k < d && k < MaxArrayDims; k++) v.dims[k] = dims[k];
  v.count = count;
  v.re = re;
  v.im = im;
  return v;
}

// Turns a dimension counted from 1 into one counted from 0, so 3 gives 2. There is no upper limit
// here: callers must handle a dimension at or past d, as accumulate does.
int readDimensionArgument(EngineContext* ctx, int position, int* dim) {
  // Text is no dimension ('g' would read as 103).
  if (isCharValue(ctx, position)) return ErrorBadDimension;
  int32_t n = 0;
  int st = getIntegerScalar(ctx, position, false, &n);
  // A double array of several elements is a non-scalar, not a wrong type.
  double x;
  if (st == ErrorWrongTypeInternal && getRealScalar(ctx, position, &x) == ErrorNonScalarArg)
    st = ErrorNonScalarArg;
  if (st) return toNativeStatus(st);
  if (n < 1) return ErrorBadDimension;
  *dim = n - 1;
  return StatusOk;
}

// dim goes by address so that -1 can be replaced by the default dimension, and the result carries
// the resolved one.
Lines linesAlong(int d, const int32_t* dims, int dim) {
  int32_t out[3];
  getDimensionStrides(d, dims, &dim, out);
  return Lines{dim, out[0], out[1], out[2]};
}

// Dimension dim shrinks to 1, then trailing ones are dropped down to two dimensions: {2, 3, 4}
// along dim 2 gives {2, 3}. A dim at or past d shrinks nothing; -1 must be resolved beforehand.
void reducedShape(int d, const int32_t* dims, int dim, int* rd, int32_t* rdims) {
  for (int k = 0; k < d; k++) rdims[k] = dims[k];
  if (dim < d) rdims[dim] = 1;
  int n = d;
  while (n > 2 && rdims[n - 1] == 1) n--;
  *rd = n;
}

}  // namespace reduce
