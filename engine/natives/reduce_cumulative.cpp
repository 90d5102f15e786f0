// cumsum and cumprod: running sums and products along a dimension, in place
// in the argument's own data, or from a variable read in place into a new
// array.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_internal.h"

using namespace reduce;

namespace {

// Runs along the `width` lines of one slice at once, row by row: element
// (j, k) of out is element (j, k) of in taken with element (j - 1, k) of
// out, so each line sees its own order while the walk stays contiguous.
// out may be in itself.
void accumulateLines(bool product, const double* inRe, const double* inIm, double* re, double* im,
                     int64_t width, int64_t n) {
  if (re != inRe) {
    std::copy(inRe, inRe + width, re);
    if (im) std::copy(inIm, inIm + width, im);
  }
  // One line (a vector): a plain running sum or product, the same additions.
  if (width == 1 && !im) {
    double last = re[0];
    if (product)
      for (int64_t j = 1; j < n; j++) re[j] = last = inRe[j] * last;
    else
      for (int64_t j = 1; j < n; j++) re[j] = last = inRe[j] + last;
    return;
  }
  for (int64_t j = 1; j < n; j++) {
    const double* a = inRe + j * width;
    const double* b = inIm ? inIm + j * width : nullptr;
    double* r = re + j * width;
    double* i = im ? im + j * width : nullptr;
    if (!product) {
      for (int64_t k = 0; k < width; k++) r[k] = a[k] + r[k - width];
      if (i)
        for (int64_t k = 0; k < width; k++) i[k] = b[k] + i[k - width];
    } else if (!i) {
      for (int64_t k = 0; k < width; k++) r[k] = a[k] * r[k - width];
    } else {
      for (int64_t k = 0; k < width; k++) {
        const double x = a[k], y = b[k];
        r[k] = x * r[k - width] - y * i[k - width];
        i[k] = x * i[k - width] + y * r[k - width];
      }
    }
  }
}

// The running sums or products of in along dim (-1: the default) into out,
// which has in's shape and may be in itself.
void accumulate(bool product, int d, const int32_t* dims, int count, int dim, const double* inRe,
                const double* inIm, double* re, double* im) {
  if (count == 0 || dim >= d) {
    if (re != inRe) {
      std::copy(inRe, inRe + count, re);
      if (im) std::copy(inIm, inIm + count, im);
    }
    return;
  }
  const Lines lines = linesAlong(d, dims, dim);
  for (int64_t s = 0; s < lines.slices; s++) {
    const int64_t start = lines.start(s, 0);
    accumulateLines(product, inRe + start, inIm ? inIm + start : nullptr, re + start,
                    im ? im + start : nullptr, lines.stride, lines.length);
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
  accumulate(flag == 1, d, dims, count, dim, re, im, re, im);
  popValues(ctx, nargin - 1);
  return StatusOk;
}

int pushCumulativeOfArray(EngineContext* ctx, bool product, int d, const int32_t* dims, int count,
                          const double* re, const double* im) {
  double *outRe = nullptr, *outIm = nullptr;
  const int st = pushDoubleArray(ctx, d, dims, &outRe, im ? &outIm : nullptr);
  if (st) return st;
  accumulate(product, d, dims, count, -1, re, im, outRe, outIm);
  return StatusOk;
}

void accumulateRealMatrix(bool product, int32_t rows, int32_t columns, const double* in,
                          double* out) {
  const int32_t dims[2] = {rows, columns};
  accumulate(product, 2, dims, rows * columns, -1, in, nullptr, out, nullptr);
}
