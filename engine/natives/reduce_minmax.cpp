// min and max: of one array along a dimension (with the position of the
// result), or element by element of two arrays brought to their common
// class and size. NaNs are skipped whenever a number is there to take.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_best_line.h"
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

// The best element of one contiguous real line (a vector): as below, with
// one comparison per element once a number is found, in four lanes (element
// j in lane j mod 4) so that the comparisons overlap. Each lane keeps its
// first best; the line's best is the best of the lanes, the first on a tie.
template <typename T>
void bestOfRealLine(bool isMax, const T* re, int64_t n, T* out, double* index) {
  int64_t at = 0;
  while (at < n && re[at] != re[at]) at++;  // a leading NaN gives way
  if (at == n) at = 0;                      // to none when all are NaN
  constexpr int Lanes = 4;
  T best[Lanes];
  int64_t where[Lanes];
  for (int l = 0; l < Lanes; l++) best[l] = re[at], where[l] = at;
  auto better = [isMax](T a, T b) { return isMax ? a > b : a < b; };
  int64_t j = at + 1;
  for (; j + Lanes <= n; j += Lanes)
    for (int l = 0; l < Lanes; l++)
      if (better(re[j + l], best[l])) best[l] = re[j + l], where[l] = j + l;
  for (; j < n; j++)
    if (better(re[j], best[0])) best[0] = re[j], where[0] = j;
  int w = 0;
  for (int l = 1; l < Lanes; l++)
    if (better(best[l], best[w]) ||
        (!better(best[w], best[l]) && where[l] < where[w] && best[l] == best[w]))
      w = l;
  *out = best[w];
  if (index) *index = double(where[w] + 1);
}

// Real rows: a row is taken where it is a number and the best so far is
// NaN or beaten, without a branch, so that the row's lanes go together.
template <typename T>
void bestRealRows(bool isMax, const T* re, int64_t width, int64_t n, T* outRe, double* index) {
  std::copy(re, re + width, outRe);
  if (index) std::fill(index, index + width, 1.0);
  for (int64_t j = 1; j < n; j++) {
    const T* r = re + j * width;
    const double position = double(j + 1);
    for (int64_t k = 0; k < width; k++) {
      const T v = r[k], b = outRe[k];
      const bool take = (v == v) & ((b != b) | (isMax ? v > b : v < b));
      outRe[k] = take ? v : b;
      if (index) index[k] = take ? position : index[k];
    }
  }
}

template <typename T>
void bestFloatRows(bool isMax, const T* re, const T* im, int64_t width, int64_t n, T* outRe,
                   T* outIm, double* index) {
  if constexpr (std::is_same_v<T, double>) {
    if (width == 1 && !im) return bestOfDoubleLine(isMax, re, n, outRe, index);
    if (!im) return bestOfDoubleRows(isMax, re, width, n, outRe, index);
  }
  if (width == 1 && !im) return bestOfRealLine(isMax, re, n, outRe, index);
  if (!im) return bestRealRows(isMax, re, width, n, outRe, index);
  std::copy(re, re + width, outRe);
  if (outIm) std::copy(im, im + width, outIm);
  if (index) std::fill(index, index + width, 1.0);
  for (int64_t j = 1; j < n; j++) {
    const T* r = re + j * width;
    const T* i = im ? im + j * width : nullptr;
    for (int64_t k = 0; k < width; k++) {
      if (hasNaN(r, i, k)) continue;
      bool take;
      if (hasNaN(outRe, outIm, k)) {
        take = true;
      } else if (i) {
        const double mi = squaredMagnitude(r, i, k), mb = squaredMagnitude(outRe, outIm, k);
        take = isMax ? mi > mb : mi < mb;
      } else {
        take = isMax ? r[k] > outRe[k] : r[k] < outRe[k];
      }
      if (!take) continue;
      outRe[k] = r[k];
      if (outIm) outIm[k] = i[k];
      if (index) index[k] = double(j + 1);
    }
  }
}

// The same for integer elements; the result has x's element size and
// signedness, so it is compared in place.
void bestIntegerRows(bool isMax, const NumericView& x, int64_t start, int64_t width, int64_t n,
                     void* out, int64_t at, double* index) {
  const int size = x.elementSize;
  for (int64_t k = 0; k < width; k++)
    storeIntegerElement(out, size, at + k,
                        uint64_t(loadIntegerElement(x.data, size, x.isUnsigned, start + k)));
  if (index) std::fill(index, index + width, 1.0);
  for (int64_t j = 1; j < n; j++)
    for (int64_t k = 0; k < width; k++) {
      const int64_t e = start + j * width + k;
      const int c = compareIntegers(x.data, e, out, at + k, size, x.isUnsigned);
      if (!(isMax ? c > 0 : c < 0)) continue;
      storeIntegerElement(out, size, at + k,
                          uint64_t(loadIntegerElement(x.data, size, x.isUnsigned, e)));
      if (index) index[k] = double(j + 1);
    }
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

// The best elements of x along dim (-1: the default), pushed: the index
// (nargout 2 or more) under the values. x is left as it is; on a failure
// nothing stays pushed, so a retry after growth starts afresh.
int pushBestOf(EngineContext* ctx, const NumericView& x, int dim, bool isMax, int nargout) {
  if (x.d > MaxArrayDims) return ErrorArgOutOfRange;
  const Lines lines = linesAlong(x.d, x.dims, dim);
  int rd = 2;
  int32_t rdims[MaxArrayDims] = {0, 0};
  if (x.count > 0) reducedShape(x.d, x.dims, lines.dim, &rd, rdims);
  double* index = nullptr;
  int st;
  if (nargout >= 2 && (st = pushDoubleArray(ctx, rd, rdims, &index, nullptr)) != 0) return st;
  void *re, *im;
  if ((st = pushValueResult(ctx, x, rd, rdims, &re, &im)) != 0) {
    if (index) popValues(ctx, 1);
    return st;
  }
  const int64_t width = lines.stride, n = lines.length;
  for (int64_t s = 0; x.count > 0 && s < lines.slices; s++) {
    const int64_t start = lines.start(s, 0), r = s * width;
    double* at = index ? index + r : nullptr;
    if (x.kind == ViewDouble)
      bestFloatRows(isMax, x.re + start, x.im ? x.im + start : nullptr, width, n,
                    static_cast<double*>(re) + r, im ? static_cast<double*>(im) + r : nullptr, at);
    else if (x.kind == ViewSingle)
      bestFloatRows(isMax, x.singleRe + start, x.singleIm ? x.singleIm + start : nullptr, width, n,
                    static_cast<float*>(re) + r, im ? static_cast<float*>(im) + r : nullptr, at);
    else
      bestIntegerRows(isMax, x, start, width, n, re, r, at);
  }
  return StatusOk;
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
  if ((st = pushBestOf(ctx, x, dim, isMax, nargout)) != 0) return st;
  dropValuesBelowTop(ctx, nargout >= 2 ? 2 : 1, nargin);
  return StatusOk;
}

}  // namespace

int pushBestOfArray(EngineContext* ctx, bool isMax, int nargout, int d, const int32_t* dims,
                    int count, double* re, double* im) {
  return pushBestOf(ctx, doubleArrayView(d, dims, count, re, im), -1, isMax, nargout);
}

int natives::computeMinMax(EngineContext* ctx, int flag, int nargin, int nargout) {
  if (nargin == 2) return minMaxPair(ctx, flag == 1, nargout);
  return minMaxAlong(ctx, flag == 1, nargin, nargout);
}
