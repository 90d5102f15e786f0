// cov, trace, cross and dot: the reductions that combine elements of rows,
// columns or two arrays.
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_internal.h"

using namespace reduce;

namespace {

struct RealArray {
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  // Points into the argument's own elements, so cross can build its result by writing through it.
  double* re;
};

// Zero-based position counts down the stack, 0 being the last argument. An array with an imaginary
// part is refused with ErrorWrongType.
int readRealArray(EngineContext* ctx, int position, RealArray* a) {
  double* im = nullptr;
  int st = getDoubleArray(ctx, position, &a->d, a->dims, &a->count, &a->re, &im);
  if (st) return toNativeStatus(st);
  return im ? ErrorWrongType : StatusOk;
}

// Orientation matters here: 1x3 and 3x1 differ.
bool sameShape(const RealArray& a, const RealArray& b) {
  if (a.d != b.d) return false;
  for (int k = 0; k < a.d; k++)
    if (a.dims[k] != b.dims[k]) return false;
  return true;
}

// True for two vectors of c elements in any orientation.
bool vectorsOfSameLength(const RealArray& a, const RealArray& b) {
  if (a.count != b.count) return false;
  // A dimension that is neither 1 nor the full count means a matrix: 2x3 has count 6 and fails on
  // its 2, while 1x6 and 6x1 pass.
  for (const RealArray* x : {&a, &b})
    for (int k = 0; k < x->d; k++)
      if (x->dims[k] != 1 && x->dims[k] != a.count) return false;
  return true;
}

// Subtracts each column's mean from its elements (rows stored row by row).
void centreColumns(double* x, int rows, int columns) {
  for (int r = 0; r < columns; r++) {
    double sum = 0;
    // The index is widened before multiplying, as rows times columns may not fit an int.
    for (int e = 0; e < rows; e++) sum += x[int64_t(e) * columns + r];
    const double mean = sum / rows;
    for (int e = 0; e < rows; e++) x[int64_t(e) * columns + r] -= mean;
  }
}

// cross's dimension when none is given.
int crossDimension(const RealArray& a, const RealArray& b, int* dim) {
  // Three elements each need no equal shapes, so 1x3 pairs with 3x1; -1 leaves the choice to
  // linesAlong.
  if (a.count == 3 && b.count == 3) {
    *dim = -1;
    return StatusOk;
  }
  if (!sameShape(a, b)) return ErrorIncompatibleSize;
  // Dimension 1 goes before the search from 0, so two 3x3 arrays are crossed row by row.
  if (a.d >= 2 && a.dims[1] == 3) {
    *dim = 1;
    return StatusOk;
  }
  for (int k = 0; k < a.d; k++)
    if (a.dims[k] == 3) {
      *dim = k;
      return StatusOk;
    }
  return ErrorBadSize;
}

// dot's dimension when none is given.
int dotDimension(const RealArray& a, const RealArray& b, int* dim) {
  if (vectorsOfSameLength(a, b)) {
    *dim = -1;
    return StatusOk;
  }
  if (!sameShape(a, b)) return ErrorIncompatibleSize;
  *dim = 0;
  // Takes the last dimension that is not 1, but 0 in place of 1: 4x5 gives 0, and 4x5x6 gives 2.
  for (int k = a.d - 1; k >= 0; k--)
    if (a.dims[k] != 1) {
      *dim = k == 1 ? 0 : k;
      break;
    }
  return StatusOk;
}

// The arguments of cross and dot: two real arrays and the dimension (from
// 0; -1 for two vectors) given, when both have one shape, or else chosen by
// pick.
int readPairAndDimension(EngineContext* ctx, int nargin, RealArray* a, RealArray* b, int* dim,
                         int (*pick)(const RealArray&, const RealArray&, int*)) {
  int st = checkArgumentSignature(ctx, nargin, "aa[i");
  if (st) return st;
  if ((st = readRealArray(ctx, nargin - 1, a)) != 0) return st;
  if ((st = readRealArray(ctx, nargin - 2, b)) != 0) return st;
  *dim = -1;
  if (nargin < 3) return pick(*a, *b, dim);
  if ((st = readDimensionArgument(ctx, 0, dim)) != 0) return st;
  // A given dimension demands equal shapes even of vectors, so 1x3 with 3x1 fails here though it
  // passes without one.
  return sameShape(*a, *b) ? StatusOk : ErrorIncompatibleSize;
}

}  // namespace

// Rows are observations and columns variables. For rows (1, 2) and (3, 6) the means are 2 and 4,
// the centred rows (-1, -2) and (1, 2), and the result over divisor 1 is 2, 4; 4, 8.
int natives::cov(EngineContext* ctx, int nargin) {
  int st = checkArgumentSignature(ctx, nargin, "C[r");
  if (st) return st;
  int rows = 0, columns = 0;
  double *re, *im;
  if ((st = getDoubleMatrix(ctx, nargin - 1, &rows, &columns, &re, &im)) != 0)
    return toNativeStatus(st);
  double flag = 0;
  if (nargin >= 2 && (st = getRealScalar(ctx, 0, &flag)) != 0) return toNativeStatus(st);
  // With a single row the default divisor, rows - 1, would be 0, so the answer is zeros.
  if (rows <= 1) {
    if ((st = pushZeroMatrix(ctx, columns, columns, false)) != 0) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  double* out;
  if ((st = pushDoubleMatrix(ctx, columns, columns, &out, nullptr)) != 0) return st;
  // Centring overwrites the argument, so it waits until the result is pushed: a failed push leaves
  // the data unchanged.
  centreColumns(re, rows, columns);
  if (im) centreColumns(im, rows, columns);
  const double divisor = flag != 0 ? rows : rows - 1;
  for (int r = 0; r < columns; r++)
    for (int s = 0; s <= r; s++) {
      double sum = 0;
      for (int e = 0; e < rows; e++) {
        const int64_t row = int64_t(e) * columns;
        sum += re[row + r] * re[row + s];
        // Adds the real part of one element times the conjugate of the other, which keeps the
        // result real.
        if (im) sum += im[row + r] * im[row + s];
      }
      // The matrix is symmetric, so each sum for s <= r fills both mirrored places.
      out[int64_t(r) * columns + s] = sum / divisor;
      out[int64_t(s) * columns + r] = sum / divisor;
    }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::trace(EngineContext* ctx) {
  int rows = 0, columns = 0;
  double *re, *im;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im);
  if (st) return toNativeStatus(st);
  double sumRe = 0, sumIm = 0;
  // Stops at the shorter side: a 2x3 matrix adds offsets 0 and 4, and an empty one gives 0.
  for (int i = 0; i < rows && i < columns; i++) {
    sumRe += re[int64_t(i) * columns + i];
    if (im) sumIm += im[int64_t(i) * columns + i];
  }
  st = im ? pushComplexScalar(ctx, sumRe, sumIm) : pushRealScalar(ctx, sumRe);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// Overwrites the first array with the product and pops the other arguments, leaving it as the
// result in its own shape.
int natives::cross(EngineContext* ctx, int nargin) {
  RealArray a, b;
  int dim;
  int st = readPairAndDimension(ctx, nargin, &a, &b, &dim, crossDimension);
  if (st) return st;
  // Only a given dimension needs this check, since crossDimension settles on lines of three
  // itself.
  if (nargin >= 3 && (dim >= a.d || a.dims[dim] != 3)) return ErrorBadSize;
  // Three-element vectors hold their elements contiguously whatever their
  // orientation, so the first array's lines address both.
  const Lines lines = linesAlong(a.d, a.dims, dim);
  const int64_t r = lines.stride;
  for (int64_t s = 0; s < lines.slices; s++)
    for (int64_t k = 0; k < r; k++) {
      const int64_t i = lines.start(s, k);
      double* x = a.re + i;
      const double* y = b.re + i;
      // All six values are read before the first store, because x is both input and output: (1, 2,
      // 3) and (4, 5, 6) give (-3, 6, -3).
      const double a1 = x[0], a2 = x[r], a3 = x[2 * r];
      const double b1 = y[0], b2 = y[r], b3 = y[2 * r];
      x[0] = a2 * b3 - a3 * b2;
      x[r] = a3 * b1 - a1 * b3;
      x[2 * r] = a1 * b2 - a2 * b1;
    }
  popValues(ctx, nargin - 1);
  return StatusOk;
}

int natives::dot(EngineContext* ctx, int nargin) {
  RealArray a, b;
  int dim;
  int st = readPairAndDimension(ctx, nargin, &a, &b, &dim, dotDimension);
  if (st) return st;
  if (a.d > MaxArrayDims) return ErrorArgOutOfRange;
  const Lines lines = linesAlong(a.d, a.dims, dim);
  int rd;
  int32_t rdims[MaxArrayDims];
  // Uses lines.dim because dim may still be -1, which linesAlong has resolved.
  reducedShape(a.d, a.dims, lines.dim, &rd, rdims);
  double* out;
  if ((st = pushDoubleArray(ctx, rd, rdims, &out, nullptr)) != 0) return st;
  for (int64_t s = 0; a.count > 0 && s < lines.slices; s++)
    for (int64_t k = 0; k < lines.stride; k++) {
      const int64_t i = lines.start(s, k);
      double sum = 0;
      // One set of offsets serves both arrays. For 2x3 along dimension 0 the stride is 3 and the
      // length 2, so result k adds the products at k and k + 3.
      for (int64_t j = 0; j < lines.length; j++)
        sum += a.re[i + j * lines.stride] * b.re[i + j * lines.stride];
      out[s * lines.stride + k] = sum;
    }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
