// fft, ifft, fft2, ifft2, fftn and ifftn. Power-of-two lengths without
// resizing transform x where it lies (a real x widened to complex in
// place), or, for a variable passed borrowed, straight from the variable
// into the result. Other lengths copy x, resized and made complex, into a
// work array pushed above the arguments, next to the result array; the
// transforms along successive dimensions alternate between the two.
// Nothing below them changes, so an overflow or a break restores the stack
// as it was and a retry starts afresh. In y = fft(x) and the like the
// result array is y's heap block instead.
#include "numerics/analysis/fft_builtins.h"

#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/containers.h"
#include "engine/core/convert.h"
#include "engine/core/heap.h"
#include "engine/core/references.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/create.h"
#include "engine/natives/natives.h"
#include "engine/vm/indexing.h"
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
    computeRealRadix2Rows(inRe, slices, length, outRe, outIm, inverse);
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
  computeRealRadix2Rows(x, rows, columns, yRe, yIm, inverse);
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

// The dimension to transform when x, not resized, is transformed along one
// dimension only, of a length that one chirp-z convolution serves: that
// reads x where it lies, with no work copy. -1 otherwise, and for a real x
// of an even stride, which goes faster as pairs through the work copy.
int singleChirpDimension(const DoubleArray& x, const Shape& to, const int* dims, int dimCount) {
  if (x.shape.d != to.d) return -1;
  for (int k = 0; k < to.d; k++)
    if (x.shape.dims[k] != to.dims[k]) return -1;
  int found = -1;
  int32_t strides[3] = {};
  for (int j = 0; j < dimCount; j++) {
    int32_t s[3];
    if (!transformedStrides(to, dims[j], s)) continue;
    if (found >= 0) return -1;
    found = dims[j];
    for (int i = 0; i < 3; i++) strides[i] = s[i];
  }
  if (found < 0 || !isSingleChirpLength(strides[2])) return -1;
  return !x.im && strides[1] % 2 == 0 ? -1 : found;
}

// Data cells of the single chirp transform along dimension k of shape to:
// the result array (with room for its header) and the workspace.
int64_t singleChirpCells(const Shape& to, int k) {
  int32_t strides[3];
  transformedStrides(to, k, strides);
  return 2 * countOf(to) + 64 + singleChirpWorkspaceCells(strides[2]);
}

// The single chirp transform of x along dimension k into (rRe, rIm).
int transformSingleChirp(EngineContext* ctx, const DoubleArray& x, const Shape& to, int k,
                         double* rRe, double* rIm, bool inverse) {
  int32_t strides[3];
  transformedStrides(to, k, strides);
  const int64_t slices = strides[0], stride = strides[1], length = strides[2];
  const int64_t cells = singleChirpWorkspaceCells(length);
  void* tail = nullptr;
  if (!hasDataRoom(ctx, cells) || getDataStackTail(ctx, int(cells), &tail))
    return ErrorDataOverflow;
  const int st =
      computeSingleChirpFftSlices(x.re, x.im, length, stride, stride, 1, slices, length * stride,
                                  rRe, rIm, inverse, static_cast<double*>(tail), cells, ctx);
  if (st == FftInterrupted) return StatusHalted;
  return st ? ErrorDataOverflow : StatusOk;
}

// Cells of workspace the power-of-two transforms of x (shape to) along the
// listed dimensions need; -1 when x is resized or a length to transform is
// not a power of two.
int64_t pow2WorkCells(const DoubleArray& x, const Shape& to, const int* dims, int dimCount) {
  if (x.shape.d != to.d) return -1;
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
  return work;
}

// The power-of-two transforms of x (shape to) along the listed dimensions
// into (rRe, rIm), which may be x itself: rRe x.re (and rIm x.im for a
// complex x) transforms in place. Contiguous lines go one at a time (a
// real one through a half-length complex transform), strided ones as
// blocks of columns. Nothing polls the user break, so the result is
// written whole once the call starts.
void transformPow2Into(const DoubleArray& x, const Shape& to, const int* dims, int dimCount,
                       double* rRe, double* rIm, bool inverse, double* work) {
  if (!x.im && to.d == 2 && dimCount == 2 && dims[0] == 0 && dims[1] == 1 && to.dims[0] > 1 &&
      to.dims[1] >= 4) {
    transformRealMatrix(x.re, to.dims[0], to.dims[1], rRe, rIm, inverse, work);
    return;
  }
  const double *fromRe = x.re, *fromIm = x.im;
  bool copied = false;
  for (int j = 0; j < dimCount; j++) {
    int32_t strides[3];
    if (!transformedStrides(to, dims[j], strides)) continue;
    const int64_t slices = strides[0], stride = strides[1], n = strides[2];
    if (stride > 1) {
      computeStridedPow2Fft(fromRe, fromIm, n, stride, stride, slices, rRe, rIm, inverse, work);
    } else if (!fromIm && n >= 4) {
      computeRealRadix2Rows(fromRe, slices, n, rRe, rIm, inverse);
    } else {
      for (int64_t o = 0; o < slices; o++)
        computeRadix2Fft(fromRe + o * n, fromIm ? fromIm + o * n : nullptr, n, 1, rRe + o * n,
                         rIm + o * n, n, 1, inverse, {nullptr, n});
    }
    fromRe = rRe, fromIm = rIm;
    copied = true;
  }
  if (copied) return;
  // Nothing to transform: x made complex.
  if (rRe != x.re) std::memcpy(rRe, x.re, sizeof(double) * size_t(x.count));
  if (!x.im)
    std::memset(rIm, 0, sizeof(double) * size_t(x.count));
  else if (rIm != x.im)
    std::memcpy(rIm, x.im, sizeof(double) * size_t(x.count));
}

// Power-of-two transforms need no work copy: once every check has passed
// and the arguments above x are gone, x is transformed where it lies, a
// real x first widened to complex in place (the imaginary parts follow the
// real ones). Nothing changes until then, so an overflow leaves the
// arguments as they were. -1 when x is resized or a length to transform is
// not a power of two.
int transformPow2Argument(EngineContext* ctx, int nargin, const Shape& to, const int* dims,
                          int dimCount, bool inverse) {
  DoubleArray x;
  if (readArray(ctx, nargin - 1, &x)) return -1;
  const int64_t work = pow2WorkCells(x, to, dims, dimCount);
  if (work < 0) return -1;
  if (!hasDataRoom(ctx, (x.im ? 0 : x.count + 1) + work)) return ErrorDataOverflow;
  popValues(ctx, nargin - 1);
  void* im = nullptr;
  int64_t added = 0;
  void* tail = nullptr;
  if (int st = widenTopValueToComplex(ctx, &im, &added)) return st;
  if (int st = getDataStackTail(ctx, int(work), &tail)) return st;
  transformPow2Into(x, to, dims, dimCount, x.re, static_cast<double*>(im), inverse,
                    static_cast<double*>(tail));
  return StatusOk;
}

// A variable passed borrowed: a reference to it lies in the place of the
// first argument.
bool isBorrowed(EngineContext* ctx, int nargin) {
  return nargin >= 1 && isValidPosition(ctx, nargin - 1) && isReferenceAt(ctx, nargin - 1);
}

// The double array a borrowed variable (the reference at position) holds,
// read where it lies; false for any other value.
bool readBorrowed(EngineContext* ctx, int position, DoubleArray* a) {
  uint64_t* e = referencedElement(ctx, loadReference(ctx, position));
  const ContainerElementHeader h = loadElementHeader(e);
  const int32_t desc[3] = {h.flags, h.cellCount, h.info};
  return getDoubleArrayIn(ctx, desc, e + ContainerHeaderCells, &a->shape.d, a->shape.dims,
                          &a->count, &a->re, &a->im) == StatusOk;
}

// x, at a stack position, read where it lies: in the variable a reference
// names, or on the stack.
int readSource(EngineContext* ctx, int position, DoubleArray* x) {
  if (isReferenceAt(ctx, position)) return readBorrowed(ctx, position, x) ? 0 : ErrorWrongType;
  return readArray(ctx, position, x);
}

// The power-of-two transforms of a borrowed variable: the result is made
// where the arguments lie, read straight from the variable, so neither is
// copied. -1 when x is resized or a length to transform is not a power of
// two.
int transformBorrowedPow2(EngineContext* ctx, int nargin, const Shape& to, const int* dims,
                          int dimCount, bool inverse) {
  DoubleArray x;
  if (!readBorrowed(ctx, nargin - 1, &x)) return -1;
  const int64_t work = pow2WorkCells(x, to, dims, dimCount);
  if (work < 0) return -1;
  // Room for the result and its header first: once the arguments are gone
  // nothing may run short.
  if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, 2 * x.count + 64 + work))
    return ErrorDataOverflow;
  popValues(ctx, nargin);
  double *rRe, *rIm;
  void* tail = nullptr;
  if (int st = pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm)) return st;
  if (int st = getDataStackTail(ctx, int(work), &tail)) return st;
  transformPow2Into(x, to, dims, dimCount, rRe, rIm, inverse, static_cast<double*>(tail));
  return StatusOk;
}

// The transforms along the listed dimensions after x was copied, resized,
// into buffers[0]: each reads one buffer and writes the other, starting
// with buffers[0]; *last is the buffer written last. real: x was real.
int transformAlternating(EngineContext* ctx, const Shape& to, const int* dims, int dimCount,
                         double* const buffers[2][2], bool real, bool inverse, int* last) {
  *last = 0;
  bool first = true;
  for (int j = 0; j < dimCount; j++) {
    const int k = dims[j];
    int32_t strides[3];
    if (!transformedStrides(to, k, strides)) continue;
    const bool pairs = first && real && strides[1] % 2 == 0;
    double* const* from = buffers[*last];
    double* const* into = buffers[1 - *last];
    const int st = transformDimension(ctx, to, k, from[0], pairs ? nullptr : from[1], into[0],
                                      into[1], inverse, first && real);
    if (st) return st;
    *last = 1 - *last;
    first = false;
  }
  return StatusOk;
}

// The number of the listed dimensions that are transformed.
int transformedCount(const Shape& to, const int* dims, int dimCount) {
  int t = 0;
  for (int j = 0; j < dimCount; j++) {
    int32_t strides[3];
    t += transformedStrides(to, dims[j], strides) ? 1 : 0;
  }
  return t;
}

// The cells of the plain complex matrix of shape to, with its columns;
// false when the result is empty or has more than two dimensions.
bool plainResultCells(const Shape& to, int32_t* cells, int32_t* columns) {
  int d = to.d;
  while (d > 2 && to.dims[d - 1] == 1) d--;
  const int64_t count = countOf(to);
  if (d > 2 || count <= 0 || count > MaxFloatArrayCount) return false;
  *cells = int32_t(2 * count);
  *columns = d < 2 ? 1 : to.dims[1];
  return true;
}

// Ends a transform into y's block: the stacks as they were before its
// work arrays; a failed one frees a block it took anew, a whole one gives
// y its block and leaves a void value in place of the arguments.
int endTransformIntoVariable(EngineContext* ctx, int st, int nargin, int32_t* slotWord,
                             int32_t block, bool copyBack, int32_t descTop, int32_t dataUsed) {
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  if (st) {
    if (!copyBack) freeVariableBlock(ctx, block);
    return st;
  }
  keepMatrixBlock(ctx, slotWord, block);
  popValues(ctx, nargin);
  return pushVoidValue(ctx);
}

// y = fft(x) for a single chirp transform (as transformIntoVariable):
// straight from x into a new block, or, when y's block has the size, on
// the stack and copied there once whole.
int transformSingleChirpIntoVariable(EngineContext* ctx, int nargin, const Shape& to, int k,
                                     bool inverse, int32_t* slotWord, bool copyBack, int32_t cells,
                                     int32_t columns) {
  const int64_t stackCells = singleChirpCells(to, k) - (copyBack ? 0 : cells + 64);
  if (!hasDataRoom(ctx, stackCells)) return ErrorDataOverflow;
  int32_t block = 0;
  double* y = nullptr;
  if (!copyBack)
    if (int st =
            takeMatrixBlock(ctx, slotWord, ValueFlagComplex, cells, columns, false, &block, &y))
      return st;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  double *rRe = y, *rIm = y ? y + cells / 2 : nullptr;
  int st = copyBack ? pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm) : 0;
  DoubleArray x;
  if (!st) st = readSource(ctx, nargin - 1 + (copyBack ? 1 : 0), &x);
  if (!st) st = transformSingleChirp(ctx, x, to, k, rRe, rIm, inverse);
  if (!st && copyBack) {
    st = takeMatrixBlock(ctx, slotWord, ValueFlagComplex, cells, columns, true, &block, &y);
    if (!st) {
      std::memcpy(y, rRe, sizeof(double) * size_t(cells / 2));
      std::memcpy(y + cells / 2, rIm, sizeof(double) * size_t(cells / 2));
    }
  }
  return endTransformIntoVariable(ctx, st, nargin, slotWord, block, copyBack, descTop, dataUsed);
}

// y = fft(x) and the like: the transforms of x (borrowed or the first
// argument) made straight in y's block (slotWord), and a void value in
// place of the arguments. Power-of-two transforms without resizing poll
// nothing and may write y's own block when it has the size (x = fft(x) of
// a complex x in place); the others, which the user break may stop, fill a
// new block that replaces y's only once complete, with one work array on
// the stack. -1 when the result is not a plain matrix.
int transformIntoVariable(EngineContext* ctx, int nargin, const Shape& to, const int* dims,
                          int dimCount, bool inverse, int32_t* slotWord) {
  int32_t cells = 0, columns = 0;
  if (!plainResultCells(to, &cells, &columns) || cells > INT32_MAX - 2) return -1;
  DoubleArray x;
  if (readSource(ctx, nargin - 1, &x)) return -1;
  const int64_t work = pow2WorkCells(x, to, dims, dimCount);
  int32_t block = 0;
  double* y = nullptr;
  if (work >= 0) {
    if (!hasDataRoom(ctx, work)) return ErrorDataOverflow;
    // x lies in y's block only as y's own value: a real one is never of
    // the result's size, a complex one transforms in place.
    if (int st = takeMatrixBlock(ctx, slotWord, ValueFlagComplex, cells, columns, true, &block, &y))
      return st;
    void* tail = nullptr;
    getDataStackTail(ctx, int(work), &tail);
    readSource(ctx, nargin - 1, &x);
    transformPow2Into(x, to, dims, dimCount, y, y + cells / 2, inverse, static_cast<double*>(tail));
  } else {
    // The user break may stop these: y keeps its value until the result is
    // whole. One of y's size is made on the stack and copied into y's block
    // at the end (a new block would cost its pages again each time); any
    // other fills a new block, one buffer of the two.
    const int32_t old = *slotWord;
    const bool copyBack = old > 0 && variableBlockUnits(ctx, old) == cells + 2;
    const int64_t spare = copyBack ? 0 : cells + 64;
    const int single = singleChirpDimension(x, to, dims, dimCount);
    if (single >= 0)
      return transformSingleChirpIntoVariable(ctx, nargin, to, single, inverse, slotWord, copyBack,
                                              cells, columns);
    if (!hasDataRoom(ctx, transformCells(to, dims, dimCount) - spare)) return ErrorDataOverflow;
    if (!copyBack)
      if (int st =
              takeMatrixBlock(ctx, slotWord, ValueFlagComplex, cells, columns, false, &block, &y))
        return st;
    const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
    // y is unset when the result is copied back from a work array.
    double *wRe = nullptr, *wIm = nullptr, *rRe = y, *rIm = y ? y + cells / 2 : nullptr;
    int st = pushDoubleArray(ctx, to.d, to.dims, &wRe, &wIm);
    if (!st && copyBack) st = pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm);
    if (!st) st = readSource(ctx, nargin + (copyBack ? 1 : 0), &x);
    int last = 0;
    if (!st) {
      // A new block is the buffer written last.
      const bool swap = !copyBack && transformedCount(to, dims, dimCount) % 2 == 0;
      double* const buffers[2][2] = {{swap ? rRe : wRe, swap ? rIm : wIm},
                                     {swap ? wRe : rRe, swap ? wIm : rIm}};
      copyResized(x, to, buffers[0][0], buffers[0][1]);
      st = transformAlternating(ctx, to, dims, dimCount, buffers, !x.im, inverse, &last);
      if (!st && copyBack) {
        st = takeMatrixBlock(ctx, slotWord, ValueFlagComplex, cells, columns, true, &block, &y);
        if (!st) {
          std::memcpy(y, buffers[last][0], sizeof(double) * size_t(cells / 2));
          std::memcpy(y + cells / 2, buffers[last][1], sizeof(double) * size_t(cells / 2));
        }
      }
    }
    return endTransformIntoVariable(ctx, st, nargin, slotWord, block, copyBack, descTop, dataUsed);
  }
  keepMatrixBlock(ctx, slotWord, block);
  popValues(ctx, nargin);
  return pushVoidValue(ctx);
}

// Replaces the nargin arguments by the transform of the first one, resized
// to shape `to`, along the dimensions listed (those of length 1 skipped);
// with slotWord (y's in y = fft(x)), made in y's block where it can.
int transformArgument(EngineContext* ctx, int nargin, const Shape& to, const int* dims,
                      int dimCount, bool inverse, int32_t* slotWord) {
  if (slotWord)
    if (int st = transformIntoVariable(ctx, nargin, to, dims, dimCount, inverse, slotWord); st >= 0)
      return st;
  const bool borrowed = isBorrowed(ctx, nargin);
  if (borrowed)
    if (int st = transformBorrowedPow2(ctx, nargin, to, dims, dimCount, inverse); st >= 0)
      return st;
  if (countOf(to) == 0) {
    int st = pushDoubleArray(ctx, to.d, to.dims, nullptr, nullptr);
    if (st) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  if (!borrowed)
    if (int st = transformPow2Argument(ctx, nargin, to, dims, dimCount, inverse); st >= 0)
      return st;
  DoubleArray x;
  if (int st = readSource(ctx, nargin - 1, &x)) return st;
  const int single = singleChirpDimension(x, to, dims, dimCount);
  if (single >= 0) {
    if (!hasDataRoom(ctx, singleChirpCells(to, single))) return ErrorDataOverflow;
    const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
    double *rRe, *rIm;
    int st = pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm);
    if (!st) st = readSource(ctx, nargin, &x);
    if (!st) st = transformSingleChirp(ctx, x, to, single, rRe, rIm, inverse);
    if (st) {
      ctx->descTop = descTop;
      ctx->dataUsed = dataUsed;
      return st;
    }
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  // Room for everything first, so that a retry after growth finds the
  // stack as it was and the block grows once by the whole shortfall.
  if (!hasDataRoom(ctx, transformCells(to, dims, dimCount))) return ErrorDataOverflow;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  double *wRe, *wIm, *rRe, *rIm;
  int st = pushDoubleArray(ctx, to.d, to.dims, &wRe, &wIm);
  if (!st) st = pushDoubleArray(ctx, to.d, to.dims, &rRe, &rIm);
  // x, a borrowed variable included, is read where it lies.
  if (!st) st = readSource(ctx, nargin + 1, &x);
  int last = 0;
  if (!st) {
    double* const buffers[2][2] = {{wRe, wIm}, {rRe, rIm}};
    copyResized(x, to, wRe, wIm);
    st = transformAlternating(ctx, to, dims, dimCount, buffers, !x.im, inverse, &last);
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

// x, the first argument, checked against the signature (or null): a
// borrowed variable that holds a double array is read where it lies (the
// other arguments checked against the rest of the signature); any other
// borrowed value becomes a copy first, to fail or be dispatched on as an
// argument.
int readArgument(EngineContext* ctx, int nargin, const char* signature, DoubleArray* x) {
  if (isBorrowed(ctx, nargin)) {
    if (readBorrowed(ctx, nargin - 1, x)) {
      if (signature)
        if (int st = checkArgumentSignature(ctx, nargin - 1, signature + 1)) return st;
      return StatusOk;
    }
    if (int st = resolveReferenceBelow(ctx, nargin - 1)) return st;
  }
  if (signature)
    if (int st = checkArgumentSignature(ctx, nargin, signature)) return st;
  return readArray(ctx, nargin - 1, x);
}

// The result is x itself (empty): the arguments above it go, and a
// borrowed x becomes a value of its own first.
int returnArgument(EngineContext* ctx, int nargin) {
  if (isBorrowed(ctx, nargin))
    if (int st = resolveReferenceBelow(ctx, nargin - 1)) return st;
  popValues(ctx, nargin - 1);
  return StatusOk;
}

bool isEmptyValue(EngineContext* ctx, int position) {
  int count = 1;
  return getValueSize(ctx, position, nullptr, nullptr, &count) == StatusOk && count == 0;
}

// fft and ifft; slotWord as for transformArgument.
int runFft(EngineContext* ctx, int nargin, void* data, int32_t* slotWord) {
  const bool inverse = reinterpret_cast<intptr_t>(data) == 'i';
  DoubleArray x;
  int st = readArgument(ctx, nargin, nullptr, &x);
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
  if (x.count == 0) return returnArgument(ctx, nargin);
  if (dim < 0) {
    dim = 0;
    while (dim < x.shape.d && x.shape.dims[dim] <= 1) dim++;
    if (dim == x.shape.d) dim = 0;
  }
  Shape to = x.shape;
  if (resize) resizeShape(&to, dim, n);
  return transformArgument(ctx, nargin, to, &dim, 1, inverse, slotWord);
}

// fft2, ifft2, fftn and ifftn; slotWord as for transformArgument.
int runFftn(EngineContext* ctx, int nargin, void* data, int32_t* slotWord) {
  const intptr_t variant = reinterpret_cast<intptr_t>(data);
  const bool inverse = variant == 'i' || variant == 'I';
  const bool twoD = variant == '2' || variant == 'I';
  DoubleArray x;
  int st = readArgument(ctx, nargin, "A[Rr", &x);
  if (st) return st;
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
  if (countOf(to) == 0 && x.count == 0) return returnArgument(ctx, nargin);
  int dims[MaxArrayDims];
  const int dimCount = twoD ? 2 : to.d;
  for (int k = 0; k < dimCount; k++) dims[k] = k;
  return transformArgument(ctx, nargin, to, dims, dimCount, inverse, slotWord);
}

// A failure other than an overflow leaves the arguments to the error path,
// which converts them or dispatches on their classes and may run the call
// again: a borrowed x becomes a copy for it, as any other argument is.
int settled(EngineContext* ctx, int nargin, int status) {
  if (status == 0 || isOverflowStatus(status) || !isBorrowed(ctx, nargin)) return status;
  const int st = resolveReferenceBelow(ctx, nargin - 1);
  return st ? st : status;
}

}  // namespace

int natives::fftBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return settled(ctx, nargin, runFft(ctx, nargin, data, nullptr));
}

int natives::fftIntoVariable(EngineContext* ctx, int nargin, void* data, int32_t* slotWord) {
  return settled(ctx, nargin, runFft(ctx, nargin, data, slotWord));
}

int natives::fftnBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  return settled(ctx, nargin, runFftn(ctx, nargin, data, nullptr));
}

int natives::fftnIntoVariable(EngineContext* ctx, int nargin, void* data, int32_t* slotWord) {
  return settled(ctx, nargin, runFftn(ctx, nargin, data, slotWord));
}
