// reshape, squeeze, permute and ipermute.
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

// A size truncated toward zero; -1 for negative values and NaN.
int64_t truncateSize(double x) {
  // The negated test also catches NaN, which fails every comparison. The sign is tested before
  // truncation, so -0.5 gives -1 and not 0.
  if (!(x >= 0)) return -1;
  // Clamped before the cast, because converting a double outside the integer's range is undefined;
  // infinity ends here too.
  if (x >= 2147483647.0) return INT32_MAX;
  return int64_t(std::trunc(x));
}

// Drops the dimensions of size 1 and pads with 1 to at least two: 2 x 1 x 3 becomes 2 x 3, and 1 x
// 1 x 3 becomes 3 x 1. The element count stays the same.
int squeezeTop(EngineContext* ctx) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getValueSize(ctx, 0, &d, dims, &count);
  if (st) return toNativeStatus(st);
  int32_t kept[MaxArrayDims];
  int m = 0;
  for (int i = 0; i < d; i++)
    if (dims[i] != 1) kept[m++] = dims[i];
  while (m < 2) kept[m++] = 1;
  return toNativeStatus(reshapeValue(ctx, m, kept));
}

// A value that is not a double matrix just gives false here; readSizes then passes it to
// getSizeScalar, whose status decides.
bool isEmptyPlain(EngineContext* ctx, int position) {
  int rows = 0, columns = 0;
  return getDoubleMatrix(ctx, position, &rows, &columns, nullptr, nullptr) == 0 &&
         int64_t(rows) * columns == 0;
}

// The sizes given as arguments: -2 marks the dimension to compute.
int readSizes(EngineContext* ctx, int nargin, int* d, int64_t* sizes) {
  // A single size argument is a vector of sizes and cannot mark a dimension to compute. An empty
  // one gives no sizes, a product of 1 in settleSizes, which fits just a one-element x.
  if (nargin == 2) {
    int rows = 0, columns = 0;
    double* re = nullptr;
    int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, nullptr);
    if (st) return st;  // 45: not a plain double matrix
    const int64_t n = int64_t(rows) * columns;
    if (n > MaxArrayDims) return ErrorArgOutOfRange;
    for (int i = 0; i < n; i++) sizes[i] = truncateSize(loadDouble(re + i));
    *d = int(n);
    return StatusOk;
  }
  if (nargin - 1 > MaxArrayDims) return ErrorArgOutOfRange;
  bool marked = false;
  for (int i = 0; i < nargin - 1; i++) {
    // The last argument is on top: with nargin = 4 the three sizes lie at positions 2, 1 and 0,
    // and x at 3.
    const int position = nargin - 2 - i;
    if (isEmptyPlain(ctx, position)) {
      if (marked) return ErrorBadSize;  // only one dimension can be computed
      marked = true;
      sizes[i] = -2;
      continue;
    }
    int32_t k = 0;
    int st = getSizeScalar(ctx, position, &k);
    if (st) return toNativeStatus(st);
    // Negative sizes all become -1, so that an argument of -2 is not taken for the mark of the
    // computed dimension.
    sizes[i] = k < 0 ? -1 : k;
  }
  *d = nargin - 1;
  return StatusOk;
}

// Checks the sizes against the element count, computing the marked one. The
// product is taken in double, where a product beyond 32 bits stays exact
// enough never to equal the count.
int settleSizes(int count, int d, int64_t* sizes) {
  double product = 1;
  int computed = -1;
  for (int i = 0; i < d; i++) {
    if (sizes[i] == -2) {
      computed = i;
      continue;
    }
    if (sizes[i] < 0) return ErrorBadSize;
    product *= double(sizes[i]);
  }
  if (computed >= 0) {
    // The quotient is truncated and the final comparison rejects a remainder: 12 elements with a
    // size of 4 give 3, but with 5 they give 2, and 10 is not 12. A zero product gives 0 and
    // avoids the division.
    sizes[computed] = product == 0 ? 0 : int64_t(std::trunc(double(count) / product));
    product *= double(sizes[computed]);
  }
  return product == double(count) ? StatusOk : ErrorBadSize;
}

}  // namespace

int natives::reshapeOrSqueeze(EngineContext* ctx, int nargin) {
  if (nargin < 0) return squeezeTop(ctx);
  if (nargin == 1) return toNativeStatus(reshapeValue(ctx, 0, nullptr));
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getValueSize(ctx, nargin - 1, &d, dims, &count);
  if (st) return toNativeStatus(st);
  int64_t sizes[MaxArrayDims];
  int m = 0;
  st = readSizes(ctx, nargin, &m, sizes);
  if (st == 0) st = settleSizes(count, m, sizes);
  if (st) return st;
  for (int i = 0; i < m; i++) dims[i] = int32_t(sizes[i]);
  while (m < 2) dims[m++] = 1;
  while (m > 2 && dims[m - 1] == 1) m--;
  // An empty result is made 0 x 0 whatever sizes were asked for, once they have passed the check.
  if (count == 0) {
    m = 2;
    dims[0] = dims[1] = 0;
  }
  // x is brought to the top and put back if the reshape fails.
  rotateTopValues(ctx, nargin, 1);
  st = reshapeValue(ctx, m, dims);
  if (st) {
    // One step and then nargin - 1 more make a full turn, which restores the order of the
    // arguments.
    rotateTopValues(ctx, nargin, nargin - 1);
    return toNativeStatus(st);
  }
  dropValuesBelowTop(ctx, 1, nargin - 1);
  return StatusOk;
}

namespace {

// The permutation argument as zero-based dimensions.
int readPermutation(EngineContext* ctx, bool inverse, int* n, int32_t* perm) {
  int rows = 0, columns = 0;
  double* re = nullptr;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, nullptr);
  if (st) return toNativeStatus(st);
  const int64_t count = int64_t(rows) * columns;
  if (count > MaxArrayDims) return ErrorArgOutOfRange;
  bool seen[MaxArrayDims] = {};
  int32_t given[MaxArrayDims];
  for (int i = 0; i < count; i++) {
    const double x = loadDouble(re + i);
    // The range is checked before the value indexes seen, and the negated tests reject NaN.
    // Fractions are dropped by the cast, so 2.7 counts as 2.
    if (!(x >= 1) || !(x < double(count) + 1)) return ErrorNonPermutation;
    const int j = int(x) - 1;
    // With count values in 1 .. count and no repeats, each dimension occurs exactly once, so the
    // inverse below fills the whole of perm.
    if (seen[j]) return ErrorNonPermutation;
    seen[j] = true;
    given[i] = j;
  }
  for (int i = 0; i < count; i++) {
    if (inverse) {
      // Given 3 1 2, the zero-based list is 2 0 1 and its inverse 1 2 0.
      perm[given[i]] = i;
    } else {
      perm[i] = given[i];
    }
  }
  *n = int(count);
  return StatusOk;
}

// Result dimension i takes its size and stride from source dimension perm[i]; gatherElements then
// walks the source with those strides.
int permuteArray(EngineContext* ctx, int n, const int32_t* perm) {
  ArrayView v;
  if (readArrayView(ctx, 1, &v)) return ErrorWrongType;
  const int d = n > v.d ? n : v.d;
  int64_t srcStrides[MaxArrayDims] = {};
  elementStrides(v.d, v.dims, srcStrides);
  int32_t dims[MaxArrayDims];
  int64_t strides[MaxArrayDims];
  for (int i = 0; i < d; i++) {
    // Dimensions beyond the permutation keep their place. Those beyond the source have size 1 and
    // stride 0: 3 1 2 on a 2 x 4 matrix gives 1 x 2 x 4.
    const int j = i < n ? perm[i] : i;
    dims[i] = j < v.d ? v.dims[j] : 1;
    strides[i] = j < v.d ? srcStrides[j] : 0;
  }
  uint8_t *re = nullptr, *im = nullptr;
  int st = pushArrayLike(ctx, v, d, dims, &re, &im);
  if (st) return st;
  gatherElements(v.re, re, v.size, d, dims, strides, dims);
  if (v.im && im) gatherElements(v.im, im, v.size, d, dims, strides, dims);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

}  // namespace

int natives::permuteDimensions(EngineContext* ctx, int inverse) {
  if (isObjectValue(ctx, 1)) return ErrorWrongType;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  int st = getValueSize(ctx, 1, &d, dims, &count);
  if (st) return toNativeStatus(st);
  if (count == 0) {
    popValues(ctx, 1);  // the permutation is not checked
    return StatusOk;
  }
  int n = 0;
  int32_t perm[MaxArrayDims];
  // Checked before the container detour, so a bad permutation fails before positions are built;
  // the nested call reads it again from its copy.
  st = readPermutation(ctx, inverse != 0, &n, perm);
  if (st) return st;
  if (isRearrangeableContainer(ctx, 1))
    return rearrangeContainer(
        ctx, 2, [inverse](EngineContext* c) { return permuteDimensions(c, inverse); });
  return permuteArray(ctx, n, perm);
}
