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

// Runs along the `width` lines of one slice at once, row by row: element
// (j, k) takes in element (j - 1, k), so each line sees its own order while
// the walk stays contiguous.
void accumulateLines(bool product, double* re, double* im, int64_t width, int64_t n) {
  // One line (a vector): a plain running sum or product, the same additions.
  if (width == 1 && !im) {
    if (product)
      for (int64_t j = 1; j < n; j++) re[j] *= re[j - 1];
    else
      for (int64_t j = 1; j < n; j++) re[j] += re[j - 1];
    return;
  }
  for (int64_t j = 1; j < n; j++) {
    double* r = re + j * width;
    double* i = im ? im + j * width : nullptr;
    if (!product) {
      for (int64_t k = 0; k < width; k++) r[k] += r[k - width];
      if (i)
        for (int64_t k = 0; k < width; k++) i[k] += i[k - width];
    } else if (!i) {
      for (int64_t k = 0; k < width; k++) r[k] *= r[k - width];
    } else {
      for (int64_t k = 0; k < width; k++) {
        const double a = r[k], b = i[k];
        r[k] = a * r[k - width] - b * i[k - width];
        i[k] = a * i[k - width] + b * r[k - width];
      }
    }
  }
}

}  // namespace

int natives::computeCumulative(EngineContext* ctx, int flag, int nargin) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  int st = getDoubleArray(ctx, nargin - 1, &d, dims, &count, &re, &im);
  if (st) return toNativeStatus(st);
  int dim = -1;
  if (nargin >= 2 && (st = readDimensionArgument(ctx, 0, &dim)) != 0) return st;
  if (count > 0 && dim < d) {
    const Lines lines = linesAlong(d, dims, dim);
    for (int64_t s = 0; s < lines.slices; s++) {
      const int64_t start = lines.start(s, 0);
      accumulateLines(flag == 1, re + start, im ? im + start : nullptr, lines.stride, lines.length);
    }
  }
  popValues(ctx, nargin - 1);
  return StatusOk;
}
