// fevalx: the array arguments expanded along their singleton dimensions to
// a common size, then one call of the function value with them. Expanding
// an argument replaces it in place, so a retry after an overflow finds the
// arguments already expanded and does the same call.
#include <algorithm>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/vm/array_kinds.h"
#include "engine/vm/arrayfun.h"
#include "engine/vm/callbyname.h"

namespace {

// Dimensions in storage order: 2 varies fastest, then 1, 3, 4 ...
int storageDimension(int t) { return t == 0 ? 1 : t == 1 ? 0 : t; }

// Copies the parts of src (sizes srcDims, padded with 1) to dst of the
// common size, repeating along the dimensions where src has size 1.
void expandInto(const ArrayKind& src, const int32_t* srcDims, const ArrayKind& dst, int nd,
                const int32_t* common) {
  int64_t stride[MaxArrayDims];
  int64_t step = 1;
  for (int t = 0; t < nd; t++) {
    int dim = storageDimension(t);
    stride[t] = srcDims[dim] == 1 ? 0 : step;
    step *= srcDims[dim];
  }
  int32_t counter[MaxArrayDims] = {};
  int64_t from = 0;
  for (int to = 0; to < dst.count; to++) {
    copyArrayElement(src, int(from), dst, to);
    for (int t = 0; t < nd; t++) {
      from += stride[t];
      if (++counter[t] < common[storageDimension(t)]) break;
      from -= stride[t] * counter[t];
      counter[t] = 0;
    }
  }
}

// Replaces the argument at `position` by its expansion to the common size.
int expandArgument(EngineContext* ctx, int position, int nd, const int32_t* common) {
  ArrayKind src, dst;
  int st = readArrayKind(ctx, position, &src);
  if (st != 0) return st;
  int32_t srcDims[MaxArrayDims];
  std::fill(srcDims, srcDims + MaxArrayDims, 1);
  std::copy(src.dims, src.dims + src.d, srcDims);
  st = pushArrayOfKind(ctx, src, nd, common, src.complex, &dst);
  if (st != 0) return st;
  readArrayKind(ctx, position + 1, &src);
  expandInto(src, srcDims, dst, nd, common);
  rotateTopValues(ctx, position + 2, position + 1);
  dropValuesBelowTop(ctx, position, 1);
  return 0;
}

bool isFunctionValue(EngineContext* ctx, int position) {
  if (isCharValue(ctx, position)) return true;
  const int32_t* d = descriptorAt(ctx, position);
  return d[0] == ValueFlagTypedBlock &&
         (d[2] == BlockKindInlineFunction || d[2] == BlockKindFunctionReference);
}

// The common size of the top n values: at most 16 dimensions each; along
// each dimension the size that is not 1 (two such sizes must agree).
int commonSize(EngineContext* ctx, int n, int* nd, int32_t* common) {
  *nd = 2;
  std::fill(common, common + MaxArrayDims, 1);
  for (int position = 0; position < n; position++) {
    int d = 0, count = 0;
    int32_t dims[MaxArrayDims + 1];
    int st = getValueSize(ctx, position, &d, dims, &count);
    if (st != 0) return st;
    if (d > MaxArrayDims) return ErrorArgOutOfRange;
    *nd = std::max(*nd, d);
    for (int k = 0; k < d; k++) {
      if (dims[k] == 1) continue;
      if (common[k] != 1 && common[k] != dims[k]) return ErrorIncompatibleSize;
      common[k] = dims[k];
    }
  }
  return 0;
}

bool hasSize(EngineContext* ctx, int position, int nd, const int32_t* common) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  getValueSize(ctx, position, &d, dims, &count);
  return std::max(d, 2) == nd && std::equal(dims, dims + nd, common);
}

// Re-entry: the first m results (one when no count was given) stay in place
// of the function value.
int keepResults(EngineContext* ctx, int k, int nargout) {
  int keep = std::min(k, nargout < 0 ? 1 : nargout);
  if (!isValidPosition(ctx, k)) return ErrorIllegal;
  dropValuesBelowTop(ctx, keep, k - keep + 1);
  return keep == 0 && nargout < 0 ? pushVoidValue(ctx) : 0;
}

}  // namespace

int fevalx(EngineContext* ctx, int nargin, int nargout, void*) {
  if (nargin < 0) return keepResults(ctx, ~nargin, nargout);
  if (nargin < 1 || !isValidPosition(ctx, nargin - 1)) return ErrorIllegal;
  int n = nargin - 1;
  if (!isFunctionValue(ctx, n)) return ErrorWrongType;
  int nd = 2;
  int32_t common[MaxArrayDims];
  int st = commonSize(ctx, n, &nd, common);
  for (int position = 0; position < n && st == 0; position++)
    if (!hasSize(ctx, position, nd, common)) st = expandArgument(ctx, position, nd, common);
  if (st != 0) return st;
  return prepareFunctionValueCall(ctx, n, n, nargout, 1);
}
