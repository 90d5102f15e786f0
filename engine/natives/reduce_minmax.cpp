// min and max: of one array along a dimension (with the position of the
// result), or element by element of two arrays brought to their common
// class and size. NaNs are skipped whenever a number is there to take.
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_internal.h"

using namespace reduce;

namespace {

template <typename T>
bool hasNaN(const T* re, const T* im, int64_t i) {
  return std::isnan(re[i]) || (im && std::isnan(im[i]));
}
template <typename T>
double squaredMagnitude(const T* re, const T* im, int64_t i) {
  const double a = re[i], b = im ? double(im[i]) : 0.0;
  return a * a + b * b;
}

// Compares two integer elements in their class: -1, 0 or 1.
int compareIntegers(const void* a, int64_t i, const void* b, int64_t j, int size, bool isUnsigned) {
  const int64_t x = loadIntegerElement(a, size, isUnsigned, i);
  const int64_t y = loadIntegerElement(b, size, isUnsigned, j);
  if (size == 8 && isUnsigned) {
    const uint64_t ux = uint64_t(x), uy = uint64_t(y);
    return ux < uy ? -1 : (ux > uy ? 1 : 0);
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}

// ---- element by element ----

// The pair rule for floating operands; x is operand 1, y operand 0.
template <typename T>
void pairFloat(bool isMax, T* const* re, T* const* im, const CommonOperands& c, T* outRe,
               T* outIm) {
  const int64_t sx = c.isNonScalar[1] ? 1 : 0, sy = c.isNonScalar[0] ? 1 : 0;
  const T *xr = re[1], *xi = im[1], *yr = re[0], *yi = im[0];
  for (int64_t n = 0; n < c.count; n++) {
    const int64_t i = n * sx, j = n * sy;
    bool takeY;
    if (xi && yi) {
      if (hasNaN(yr, yi, j)) {
        takeY = false;
      } else if (hasNaN(xr, xi, i)) {
        takeY = true;
      } else {
        const double mx = squaredMagnitude(xr, xi, i), my = squaredMagnitude(yr, yi, j);
        takeY = isMax ? !(mx >= my) : !(my >= mx);
      }
    } else if (xi || yi) {
      // One complex operand c and one real operand r; ties go to r.
      const bool xComplex = xi != nullptr;
      const T *cr = xComplex ? xr : yr, *ci = xComplex ? xi : yi, *rr = xComplex ? yr : xr;
      const int64_t ic = xComplex ? i : j, ir = xComplex ? j : i;
      bool takeReal;
      if (hasNaN(cr, ci, ic)) {
        takeReal = true;
      } else if (std::isnan(rr[ir])) {
        takeReal = false;
      } else {
        const double mc = squaredMagnitude(cr, ci, ic), r2 = double(rr[ir]) * double(rr[ir]);
        takeReal = isMax ? r2 >= mc : mc >= r2;
      }
      takeY = xComplex ? takeReal : !takeReal;
    } else if (std::isnan(yr[j])) {
      takeY = false;
    } else if (std::isnan(xr[i])) {
      takeY = true;
    } else {
      takeY = isMax ? yr[j] > xr[i] : xr[i] > yr[j];
    }
    outRe[n] = takeY ? yr[j] : xr[i];
    if (outIm) {
      const T* srcIm = takeY ? yi : xi;
      outIm[n] = srcIm ? srcIm[takeY ? j : i] : T(0);
    }
  }
}

void pairInteger(bool isMax, const CommonOperands& c, void* out) {
  const int64_t sx = c.isNonScalar[1] ? 1 : 0, sy = c.isNonScalar[0] ? 1 : 0;
  const int size = c.elementSize[1];
  const bool isUnsigned = c.isUnsigned[1];
  for (int64_t n = 0; n < c.count; n++) {
    const int64_t i = n * sx, j = n * sy;
    const bool xAtLeastY = compareIntegers(c.data[1], i, c.data[0], j, size, isUnsigned) >= 0;
    const bool takeY = isMax ? !xAtLeastY : xAtLeastY;
    const int64_t v = takeY ? loadIntegerElement(c.data[0], size, isUnsigned, j)
                            : loadIntegerElement(c.data[1], size, isUnsigned, i);
    storeIntegerElement(out, size, n, uint64_t(v));
  }
}

int minMaxPair(EngineContext* ctx, bool isMax, int nargout) {
  if (nargout >= 2) return ErrorTooManyArgout;
  int st = convertArgsToCommonType(ctx, 2);
  if (st) return toNativeStatus(st);
  CommonOperands c;
  if ((st = readOperands(ctx, &c)) != 0) return toNativeStatus(st);
  if (c.re[0] && c.re[1]) {
    const bool complex = c.im[0] || c.im[1];
    double *re, *im = nullptr;
    if ((st = pushDoubleArray(ctx, c.d, c.dims, &re, complex ? &im : nullptr)) != 0) return st;
    pairFloat<double>(isMax, c.re, c.im, c, re, im);
  } else if (c.singleRe[0] && c.singleRe[1]) {
    const bool complex = (c.singleIm[0] || c.singleIm[1]) && c.count > 0;
    float *re, *im = nullptr;
    if ((st = pushSingleArray(ctx, c.d, c.dims, &re, complex ? &im : nullptr)) != 0) return st;
    pairFloat<float>(isMax, c.singleRe, c.singleIm, c, re, im);
  } else if (c.data[0] && c.data[1]) {
    void* out;
    st = pushIntegerArray(ctx, c.d, c.dims, c.elementSize[1], c.isUnsigned[1], &out);
    if (st) return st;
    pairInteger(isMax, c, out);
  } else {
    return ErrorWrongType;
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

// ---- along a dimension ----

// Best element of a floating line: NaNs skipped, strict comparisons, so a
// tie keeps the earliest position.
template <typename T>
int64_t bestFloat(bool isMax, const T* re, const T* im, int64_t start, int64_t stride, int64_t n) {
  int64_t best = 0;
  bool bestNaN = hasNaN(re, im, start);
  for (int64_t j = 1; j < n; j++) {
    const int64_t i = start + j * stride, b = start + best * stride;
    if (hasNaN(re, im, i)) continue;
    bool take;
    if (bestNaN) {
      take = true;
    } else if (im) {
      const double mi = squaredMagnitude(re, im, i), mb = squaredMagnitude(re, im, b);
      take = isMax ? mi > mb : mi < mb;
    } else {
      take = isMax ? re[i] > re[b] : re[i] < re[b];
    }
    if (take) {
      best = j;
      bestNaN = false;
    }
  }
  return best;
}

int64_t bestInteger(bool isMax, const NumericView& x, int64_t start, int64_t stride, int64_t n) {
  int64_t best = 0;
  for (int64_t j = 1; j < n; j++) {
    const int c = compareIntegers(x.data, start + j * stride, x.data, start + best * stride,
                                  x.elementSize, x.isUnsigned);
    if (isMax ? c > 0 : c < 0) best = j;
  }
  return best;
}

// Pushes the uninitialised value result in the class of x.
int pushValueResult(EngineContext* ctx, const NumericView& x, int rd, const int32_t* rdims,
                    void** re, void** im) {
  *im = nullptr;
  switch (x.kind) {
    case ViewDouble:
      return pushDoubleArray(ctx, rd, rdims, reinterpret_cast<double**>(re),
                             x.im ? reinterpret_cast<double**>(im) : nullptr);
    case ViewSingle:
      return pushSingleArray(ctx, rd, rdims, reinterpret_cast<float**>(re),
                             x.singleIm && x.count > 0 ? reinterpret_cast<float**>(im) : nullptr);
    default:
      return pushIntegerArray(ctx, rd, rdims, x.elementSize, x.isUnsigned, re);
  }
}

int minMaxAlong(EngineContext* ctx, bool isMax, int nargin, int nargout) {
  NumericView x;
  int st = readNumericView(ctx, nargin - 1, true, &x);
  if (st) return st;
  int dim = -1;
  if (nargin == 3) {
    int count = 0;
    if (getValueSize(ctx, 1, nullptr, nullptr, &count) || count != 0) return ErrorBadSize;
    if ((st = readDimensionArgument(ctx, 0, &dim)) != 0) return st;
  }
  if (x.d > MaxArrayDims) return ErrorArgOutOfRange;
  const Lines lines = linesAlong(x.d, x.dims, dim);
  int rd = 2;
  int32_t rdims[MaxArrayDims] = {0, 0};
  if (x.count > 0) reducedShape(x.d, x.dims, lines.dim, &rd, rdims);
  double* index = nullptr;
  if (nargout >= 2 && (st = pushDoubleArray(ctx, rd, rdims, &index, nullptr)) != 0) return st;
  void *re, *im;
  if ((st = pushValueResult(ctx, x, rd, rdims, &re, &im)) != 0) {
    if (index) popValues(ctx, 1);  // the retry after growth starts afresh
    return st;
  }
  for (int64_t s = 0; x.count > 0 && s < lines.slices; s++)
    for (int64_t k = 0; k < lines.stride; k++) {
      const int64_t start = lines.start(s, k), r = s * lines.stride + k;
      int64_t best;
      if (x.kind == ViewDouble) {
        best = bestFloat(isMax, x.re, x.im, start, lines.stride, lines.length);
        static_cast<double*>(re)[r] = x.re[start + best * lines.stride];
        if (im) static_cast<double*>(im)[r] = x.im[start + best * lines.stride];
      } else if (x.kind == ViewSingle) {
        best = bestFloat(isMax, x.singleRe, x.singleIm, start, lines.stride, lines.length);
        static_cast<float*>(re)[r] = x.singleRe[start + best * lines.stride];
        if (im) static_cast<float*>(im)[r] = x.singleIm[start + best * lines.stride];
      } else {
        best = bestInteger(isMax, x, start, lines.stride, lines.length);
        storeIntegerElement(re, x.elementSize, r,
                            uint64_t(loadIntegerElement(x.data, x.elementSize, x.isUnsigned,
                                                        start + best * lines.stride)));
      }
      if (index) index[r] = double(best + 1);
    }
  dropValuesBelowTop(ctx, nargout >= 2 ? 2 : 1, nargin);
  return StatusOk;
}

}  // namespace

int computeMinMax(EngineContext* ctx, int flag, int nargin, int nargout) {
  if (nargin == 2) return minMaxPair(ctx, flag == 1, nargout);
  return minMaxAlong(ctx, flag == 1, nargin, nargout);
}
