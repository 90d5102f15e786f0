// Shape queries. Every kind with a shape answers through getValueSize: plain
// matrices and arrays by their dimensions, a list as [1, n] ([0, 0] when
// empty) with one dimension, a struct as [1, 1]; a function value is 1 x 1;
// everything else is 46.
#include "engine/natives/size.h"

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"

namespace {

struct ValueShape {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
};

// A function value is one value: 1 x 1, as in other environments.
bool isFunctionValue(EngineContext* ctx, int position) {
  const int32_t info = valueInfo(ctx, position);
  return valueFlags(ctx, position) == ValueFlagTypedBlock &&
         (info == BlockKindInlineFunction || info == BlockKindFunctionReference);
}

int readShapeOf(EngineContext* ctx, int position, ValueShape* s) {
  if (isFunctionValue(ctx, position)) {
    *s = ValueShape{2, {1, 1}, 1};
    return StatusOk;
  }
  return toNativeStatus(getValueSize(ctx, position, &s->d, s->dims, &s->count));
}

// Dimension i (from 1): beyond the value's dimensions 1 when it has an
// element and 0 when it has none; a value of one dimension (list, struct)
// answers its element count for dimension 2.
double dimensionOf(const ValueShape& s, int i) {
  const double any = s.count > 0 ? 1 : 0;
  if (s.d < 2) return i == 2 ? s.count : any;
  return i <= s.d ? s.dims[i - 1] : any;
}

// A list or struct reports one dimension with both values filled in.
int rowLength(const ValueShape& s) { return s.d < 2 ? 2 : s.d; }

int replaceByScalar(EngineContext* ctx, int nargin, double x) {
  int st = pushRealScalar(ctx, x);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// size(x, dim): one scalar.
int sizeAlongDimension(EngineContext* ctx, int nargout) {
  if (nargout > 1) return ErrorTooManyArgout;
  ValueShape s;
  int st = readShapeOf(ctx, 1, &s);
  if (st) return st;
  int32_t dim;
  st = getIntegerScalar(ctx, 0, false, &dim);
  if (st) return st;
  if (dim <= 0) return ErrorBadDimension;
  return replaceByScalar(ctx, 2, dimensionOf(s, dim));
}

// size(x) with one output: the row of the dimensions.
int sizeAsRow(EngineContext* ctx, const ValueShape& s) {
  double* row;
  int st = pushDoubleMatrix(ctx, 1, rowLength(s), &row, nullptr);
  if (st) return st;
  for (int i = 0; i < rowLength(s); i++) row[i] = s.dims[i];
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// size(x) with k outputs: k scalars, pushed last first; the dimensions
// beyond the k-th are not folded into the last one.
int sizeAsScalars(EngineContext* ctx, const ValueShape& s, int k) {
  if (ctx->descTop + 3 * int64_t(k) >= ctx->descCapacity) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, k)) return ErrorDataOverflow;
  for (int i = k; i >= 1; i--) {
    int st = pushRealScalar(ctx, dimensionOf(s, i));
    if (st) return st;
  }
  dropValuesBelowTop(ctx, k, 1);
  return StatusOk;
}

// numel is the product of the dimensions and length the largest one, even
// when another is 0 (a 0 x 3 array has length 3). A list answers its element
// count for both, a struct 1.
double lengthOrNumel(const ValueShape& s, int selector) {
  double product = 1, largest = 0;
  for (int i = 0; i < rowLength(s); i++) {
    product *= s.dims[i];
    if (s.dims[i] > largest) largest = s.dims[i];
  }
  return selector == SelectNumel ? product : largest;
}

// The answer of a one-argument query about s, in place of the value below.
int answerShapeQuery(EngineContext* ctx, int query, const ValueShape& s, int nargout) {
  switch (query) {
    case ShapeQueryNdims:
      return replaceByScalar(ctx, 1, s.d < 2 ? 1 : s.d);
    case ShapeQuerySize:
      return nargout <= 1 ? sizeAsRow(ctx, s) : sizeAsScalars(ctx, s, nargout);
    case ShapeQueryNumel:
      return replaceByScalar(ctx, 1, lengthOrNumel(s, SelectNumel));
    case ShapeQueryLength:
      return replaceByScalar(ctx, 1, lengthOrNumel(s, SelectLength));
    default:
      return ErrorIllegal;
  }
}

}  // namespace

int natives::ndims(EngineContext* ctx) {
  ValueShape s;
  int st = readShapeOf(ctx, 0, &s);
  return st ? st : answerShapeQuery(ctx, ShapeQueryNdims, s, 1);
}

int natives::size(EngineContext* ctx, int nargin, int nargout) {
  if (nargin == 2) return sizeAlongDimension(ctx, nargout);
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  ValueShape s;
  int st = readShapeOf(ctx, 0, &s);
  return st ? st : answerShapeQuery(ctx, ShapeQuerySize, s, nargout);
}

int natives::computeLengthOrNumel(EngineContext* ctx, int selector) {
  if (selector != SelectLength && selector != SelectNumel) return ErrorIllegal;
  ValueShape s;
  int st = readShapeOf(ctx, 0, &s);
  if (st) return st;
  return answerShapeQuery(ctx, selector == SelectNumel ? ShapeQueryNumel : ShapeQueryLength, s, 1);
}

int answerShapeQueryOf(EngineContext* ctx, int query, const int32_t* desc, uint64_t* data,
                       int nargout, bool* answered) {
  ValueShape s;
  *answered = false;
  if (getValueSizeIn(ctx, desc, data, &s.d, s.dims, &s.count) != 0) return StatusOk;
  *answered = true;
  return answerShapeQuery(ctx, query, s, nargout);
}
