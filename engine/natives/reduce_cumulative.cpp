// cumsum and cumprod: running sums and products along a dimension, in place
// in the argument's own data.
#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_internal.h"

using namespace reduce;

namespace {

void accumulateLine(bool product, double* re, double* im, int64_t stride, int64_t n) {
  for (int64_t j = 1; j < n; j++) {
    const int64_t i = j * stride, p = i - stride;
    if (!product) {
      re[i] += re[p];
      if (im) im[i] += im[p];
    } else if (!im) {
      re[i] *= re[p];
    } else {
      const double a = re[i], b = im[i];
      re[i] = a * re[p] - b * im[p];
      im[i] = a * im[p] + b * re[p];
    }
  }
}

}  // namespace

int computeCumulative(EngineContext* ctx, int flag, int nargin) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  int st = getDoubleArray(ctx, nargin - 1, &d, dims, &count, &re, &im);
  if (st) return toNativeStatus(st);
  int dim = -1;
  if (nargin >= 2 && (st = readDimensionArgument(ctx, 0, &dim)) != 0) return st;
  if (count > 0 && dim < d) {
    const Lines lines = linesAlong(d, dims, dim);
    for (int64_t s = 0; s < lines.slices; s++)
      for (int64_t k = 0; k < lines.stride; k++) {
        const int64_t start = lines.start(s, k);
        accumulateLine(flag == 1, re + start, im ? im + start : nullptr, lines.stride,
                       lines.length);
      }
  }
  popValues(ctx, nargin - 1);
  return StatusOk;
}
