// fft, ifft, fft2, ifft2, fftn and ifftn. The argument x is copied, resized
// and made complex into a work array pushed above the arguments, next to
// the result array; the transforms along successive dimensions alternate
// between the two. Nothing below them changes, so an overflow or a break
// restores the stack as it was and a retry starts afresh.
#include "numerics/analysis/fft_builtins.h"

#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/vm/subscripts.h"
#include "numerics/analysis/fft.h"

namespace {

struct Shape {
  int d;
  int32_t dims[MaxArrayDims];
};

int64_t countOf(const Shape& s) {
  int64_t c = 1;
  for (int k = 0; k < s.d; k++) c *= s.dims[k];
  return c;
}

// The shape after resizing along dimension k to n: n <= 0 gives 0 x 0;
// dimensions up to k are added with size 1.
void resizeShape(Shape* s, int k, int32_t n) {
  if (n <= 0) {
    s->d = 2;
    s->dims[0] = s->dims[1] = 0;
    return;
  }
  while (s->d <= k) s->dims[s->d++] = 1;
  s->dims[k] = n;
}

struct DoubleArray {
  Shape shape;
  int count;
  double *re, *im;
};

int readArray(EngineContext* ctx, int position, DoubleArray* a) {
  return toNativeStatus(
      getDoubleArray(ctx, position, &a->shape.d, a->shape.dims, &a->count, &a->re, &a->im));
}

// Copies src into dst (shape to), truncating or padding with zeros along
// every dimension; a null im reads as zeros.
void copyResized(const DoubleArray& src, const Shape& to, double* re, double* im) {
  if (src.count == countOf(to) && src.shape.d == to.d) {
    bool same = true;
    for (int k = 0; k < to.d; k++) same = same && src.shape.dims[k] == to.dims[k];
    if (same) {
      std::memcpy(re, src.re, sizeof(double) * size_t(src.count));
      if (src.im)
        std::memcpy(im, src.im, sizeof(double) * size_t(src.count));
      else
        std::memset(im, 0, sizeof(double) * size_t(src.count));
      return;
    }
  }
  int32_t from[MaxArrayDims], subs[MaxArrayDims] = {};
  for (int k = 0; k < to.d; k++) from[k] = k < src.shape.d ? src.shape.dims[k] : 1;
  // Storage order: dimension 2 fastest, then 1, then 3, 4 ...
  int order[MaxArrayDims];
  int o = 0;
  if (to.d > 1) order[o++] = 1;
  order[o++] = 0;
  for (int k = 2; k < to.d; k++) order[o++] = k;
  const int64_t count = countOf(to);
  for (int64_t p = 0; p < count; p++) {
    bool inside = true;
    for (int k = 0; k < to.d && inside; k++) inside = subs[k] < from[k];
    const int64_t q = inside ? subscriptsToLinearIndex(to.d, from, to.d, subs) : -1;
    re[p] = inside ? src.re[q] : 0.0;
    im[p] = inside && src.im ? src.im[q] : 0.0;
    for (int j = 0; j < to.d; j++) {
      const int k = order[j];
      if (++subs[k] < to.dims[k]) break;
      subs[k] = 0;
    }
  }
}

bool isPowerOfTwo(int64_t n) { return (n & (n - 1)) == 0; }

// The slices, stride and length of dimension k of shape s; false when k
// is beyond s or of length 1, so that there is nothing to transform.
bool transformedStrides(const Shape& s, int k, int32_t strides[3]) {
  if (k >= s.d || s.dims[k] <= 1) return false;
  int dim = k;
  getDimensionStrides(s.d, s.dims, &dim, strides);
  return true;
}

// Transforms every slice of the array (shape s) along dimension k from
// (inRe, inIm) into (outRe, outIm); inIm null: real pairs. real: the input
// is real, so contiguous sequences of even length take a half-length
// complex transform, where its user-break polls are those of the length.
int transformDimension(EngineContext* ctx, const Shape& s, int k, double* inRe, double* inIm,
                       double* outRe, double* outIm, bool inverse, bool real) {
  int dim = k;
  int32_t strides[3];
  getDimensionStrides(s.d, s.dims, &dim, strides);
  const int64_t slices = strides[0], stride = strides[1], length = strides[2];
  const bool realLines = real && stride == 1 && length >= 4 && isPowerOfTwo(length);
  const bool realEven = real && stride == 1 && length >= 4 && length % 2 == 0 && !realLines &&
                        mixedRadixPollCount(length / 2) == mixedRadixPollCount(length);
  const int64_t cells =
      realEven ? realEvenWorkspaceCells(length) : mixedRadixWorkspaceCells(length, stride);
  void* tail = nullptr;
  if (!hasDataRoom(ctx, cells) || getDataStackTail(ctx, int(cells), &tail))
    return ErrorDataOverflow;
  if (realEven) {
    const int st = computeRealEvenFftSlices(inRe, inIm, length, slices, outRe, outIm, inverse,
                                            static_cast<double*>(tail), cells, ctx);
    if (st == FftInterrupted) return StatusHalted;
    return st ? ErrorDataOverflow : StatusOk;
  }
  if (realLines) {
    for (int64_t o = 0; o < slices; o++)
      computeRealRadix2Fft(inRe + o * length, length, outRe + o * length, outIm + o * length,
                           inverse);
    return StatusOk;
  }
  const int st =
      computeMixedRadixFftSlices(inRe, inIm, length, stride, stride, 1, slices, length * stride,
                                 outRe, outIm, inverse, static_cast<double*>(tail), cells, ctx);
  if (st == FftInterrupted) return StatusHalted;
  if (st) return ErrorDataOverflow;
  return StatusOk;
}

// Data cells the transforms along the listed dimensions need: the work
// and result arrays (with room for their headers) and the largest workspace.
int64_t transformCells(const Shape& to, const int* dims, int dimCount) {
  int64_t work = 0;
  for (int j = 0; j < dimCount; j++) {
    int32_t strides[3];
    if (!transformedStrides(to, dims[j], strides)) continue;
    int64_t cells = mixedRadixWorkspaceCells(strides[2], strides[1]);
    if (strides[1] == 1 && strides[2] % 2 == 0 && realEvenWorkspaceCells(strides[2]) > cells)
      cells = realEvenWorkspaceCells(strides[2]);
    if (cells > work) work = cells;
  }
  return 2 * (2 * countOf(to) + 64) + work;
}

// The 2-D transform of a real rows x columns matrix of power-of-two sizes
// (columns >= 4): each row through a half-length complex transform, then
// the columns up to columns / 2; the spectrum of a real matrix is
// Hermitian, Y[r][c] = conj Y[-r][-c], which gives the other columns.
void transformRealMatrix(const double* x, int64_t rows, int64_t columns, double* yRe, double* yIm,
                         bool inverse, double* work) {
  for (int64_t r = 0; r < rows; r++)
    computeRealRadix2Fft(x + r * columns, columns, yRe + r * columns, yIm + r * columns, inverse);
  computeStridedPow2Fft(yRe, yIm, rows, columns, columns / 2 + 1, 1, yRe, yIm, inverse, work);
  for (int64_t r = 0; r < rows; r++) {
    const int64_t mirror = (r == 0 ? 0 : rows - r) * columns;
    double* re = yRe + r * columns;
    double* im = yIm + r * columns;
    for (int64_t c = columns / 2 + 1; c < columns; c++) {
      re[c] = yRe[mirror + columns - c];
      im[c] = -yIm[mirror + columns - c];
    }
  }
}

// Power-of-two transforms need no work copy: a complex x is transformed
// in place (every check comes first, and nothing polls the user break, so
// x changes only on success); a real x is read straight into the result,
// which the later dimensions transform in place. Contiguous lines go one
// at a time (a real one through a half-length complex transform), strided
// ones as blocks of columns. -1 when x is resized or a length to
// transform is not a power of two.
int transformPow2Argument(EngineContext* ctx, int nargin, const Shape& to, const int* dims,
                          int dimCount, bool inverse) {
  DoubleArray x;
  if (readArray(ctx, nargin - 1, &x) || x.shape.d != to.d) return -1;
  for (int k = 0; k < to.d; k++)
    if (x.shape.dims[k] != to.dims[k]) return -1;
  int64_t work = 0;
  for (int j = 0; j < dimCount; j++) {
    int32_t strides[3];
    if (!transformedStrides(to, dims[j], strides)) continue;
    if (!isPowerOfTwo(strides[2])) return -1;
    if (strides[1] > 1 && stridedPow2WorkspaceCells(strides[2], strides[1]) > work)
      work = stridedPow2WorkspaceCells(strides[2], strides[1]);
  }
  const bool inPlace = x.im != nullptr;
  if (!hasDataRoom(ctx, (inPlace ? 0 : 2 * countOf(to) + 64) + work)) return ErrorDataOverflow;
  double *rRe = x.re, *rIm = x.im;
  void* tail = nullptr;
  if (!inPlace) {
    if (int st = pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm)) return st;
    if (int st = readArray(ctx, nargin, &x)) {  // x may have moved
      popValues(ctx, 1);
      return st;
    }
  }
  if (int st = getDataStackTail(ctx, int(work), &tail)) {
    if (!inPlace) popValues(ctx, 1);
    return st;
  }
  if (!inPlace && to.d == 2 && dimCount == 2 && dims[0] == 0 && dims[1] == 1 && to.dims[0] > 1 &&
      to.dims[1] >= 4) {
    transformRealMatrix(x.re, to.dims[0], to.dims[1], rRe, rIm, inverse,
                        static_cast<double*>(tail));
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  const double *fromRe = x.re, *fromIm = x.im;
  bool copied = false;
  for (int j = 0; j < dimCount; j++) {
    int32_t strides[3];
    if (!transformedStrides(to, dims[j], strides)) continue;
    const int64_t slices = strides[0], stride = strides[1], n = strides[2];
    if (stride > 1) {
      computeStridedPow2Fft(fromRe, fromIm, n, stride, stride, slices, rRe, rIm, inverse,
                            static_cast<double*>(tail));
    } else {
      for (int64_t o = 0; o < slices; o++) {
        if (!fromIm && n >= 4)
          computeRealRadix2Fft(fromRe + o * n, n, rRe + o * n, rIm + o * n, inverse);
        else
          computeRadix2Fft(fromRe + o * n, fromIm ? fromIm + o * n : nullptr, n, 1, rRe + o * n,
                           rIm + o * n, n, 1, inverse, {nullptr, n});
      }
    }
    fromRe = rRe, fromIm = rIm;
    copied = true;
  }
  if (inPlace) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  if (!copied) {  // nothing to transform: x made complex
    std::memcpy(rRe, x.re, sizeof(double) * size_t(x.count));
    if (x.im)
      std::memcpy(rIm, x.im, sizeof(double) * size_t(x.count));
    else
      std::memset(rIm, 0, sizeof(double) * size_t(x.count));
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

// Replaces the nargin arguments by the transform of the first one, resized
// to shape `to`, along the dimensions listed (those of length 1 skipped).
int transformArgument(EngineContext* ctx, int nargin, const Shape& to, const int* dims,
                      int dimCount, bool inverse) {
  if (countOf(to) == 0) {
    int st = pushDoubleArray(ctx, to.d, to.dims, nullptr, nullptr);
    if (st) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  if (int st = transformPow2Argument(ctx, nargin, to, dims, dimCount, inverse); st >= 0) return st;
  // Room for everything first, so that a retry after growth finds the
  // stack as it was and the block grows once by the whole shortfall.
  if (!hasDataRoom(ctx, transformCells(to, dims, dimCount))) return ErrorDataOverflow;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  double *wRe, *wIm, *rRe, *rIm;
  int st = pushDoubleArray(ctx, to.d, to.dims, &wRe, &wIm);
  if (!st) st = pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm);
  DoubleArray x;
  if (!st) st = readArray(ctx, nargin + 1, &x);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  copyResized(x, to, wRe, wIm);
  double* buffers[2][2] = {{wRe, wIm}, {rRe, rIm}};
  int last = 0;  // the array written last
  bool first = true;
  for (int j = 0; j < dimCount && !st; j++) {
    const int k = dims[j];
    int32_t strides[3];
    if (!transformedStrides(to, k, strides)) continue;
    const bool pairs = first && !x.im && strides[1] % 2 == 0;
    double** from = buffers[last];
    double** into = buffers[1 - last];
    st = transformDimension(ctx, to, k, from[0], pairs ? nullptr : from[1], into[0], into[1],
                            inverse, first && !x.im);
    last = 1 - last;
    first = false;
  }
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
    return st;
  }
  // [args, W, R]: the result is the array written last.
  if (last == 0) {
    popValues(ctx, 1);
    dropValuesBelowTop(ctx, 1, nargin);
  } else {
    dropValuesBelowTop(ctx, 1, nargin + 1);
  }
  return StatusOk;
}

bool isEmptyValue(EngineContext* ctx, int position) {
  int count = 1;
  return getValueSize(ctx, position, nullptr, nullptr, &count) == StatusOk && count == 0;
}

}  // namespace

int natives::fftBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  const bool inverse = reinterpret_cast<intptr_t>(data) == 'i';
  DoubleArray x;
  int st = readArray(ctx, nargin - 1, &x);
  if (st) return st;
  int dim = -1;
  if (nargin == 3) {
    int32_t d;
    if ((st = toNativeStatus(getIntegerScalar(ctx, 0, false, &d)))) return st;
    if (d < 1) return ErrorBadDimension;
    dim = d - 1;
  }
  bool resize = false;
  int32_t n = 0;
  if (nargin >= 2 && !isEmptyValue(ctx, nargin - 2)) {
    if ((st = toNativeStatus(getSizeScalar(ctx, nargin - 2, &n)))) return st;
    resize = true;
  }
  if (x.count == 0) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  if (dim < 0) {
    dim = 0;
    while (dim < x.shape.d && x.shape.dims[dim] <= 1) dim++;
    if (dim == x.shape.d) dim = 0;
  }
  Shape to = x.shape;
  if (resize) resizeShape(&to, dim, n);
  return transformArgument(ctx, nargin, to, &dim, 1, inverse);
}

int natives::fftnBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  const intptr_t variant = reinterpret_cast<intptr_t>(data);
  const bool inverse = variant == 'i' || variant == 'I';
  const bool twoD = variant == '2' || variant == 'I';
  int st = checkArgumentSignature(ctx, nargin, "A[Rr");
  if (st) return st;
  DoubleArray x;
  if ((st = readArray(ctx, nargin - 1, &x))) return st;
  int32_t sizes[MaxArrayDims];
  int sizeCount = 0;
  if (nargin == 3) {
    int32_t m, n;
    if ((st = toNativeStatus(getSizeScalar(ctx, 1, &m))) ||
        (st = toNativeStatus(getSizeScalar(ctx, 0, &n))))
      return st;
    sizes[0] = m, sizes[1] = n;
    sizeCount = 2;
  } else if (nargin == 2) {
    int rows, columns;
    double *re, *im;
    if ((st = toNativeStatus(getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im)))) return st;
    const int64_t c = int64_t(rows) * columns;
    if (twoD ? c > 2 : c < x.shape.d) return ErrorBadSize;
    if (c > MaxArrayDims) return ErrorObjTooLarge;
    for (int k = 0; k < c; k++)
      if (differs(double(truncateToInt32(re[k])), re[k])) return ErrorNonIntegerArg;
    for (int k = 0; k < c; k++) sizes[k] = truncateToInt32(re[k]);
    sizeCount = int(c);
    if (sizeCount == 1) sizes[sizeCount++] = sizes[0];
  }
  Shape to = x.shape;
  for (int k = 0; k < sizeCount; k++) resizeShape(&to, k, sizes[k]);
  if (countOf(to) == 0 && x.count == 0) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  int dims[MaxArrayDims];
  const int dimCount = twoD ? 2 : to.d;
  for (int k = 0; k < dimCount; k++) dims[k] = k;
  return transformArgument(ctx, nargin, to, dims, dimCount, inverse);
}
