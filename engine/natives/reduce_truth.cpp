// The natives that test elements for truth: any, all, find and nnz.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/create.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_internal.h"

using namespace reduce;

namespace {

bool validElementSize(const NumericView& v) {
  return v.kind != ViewInteger || v.elementSize == 1 || v.elementSize == 2 || v.elementSize == 4 ||
         v.elementSize == 8;
}

// Pushes an uninitialised array of count elements in the class of x, shaped
// as a row when asRow, else as a column (count 0: the empty value).
int pushLikeClass(EngineContext* ctx, const NumericView& x, int position, int32_t count, bool asRow,
                  void** re, void** im) {
  const int32_t dims[2] = {count == 0 ? 0 : (asRow ? 1 : count),
                           count == 0 ? 0 : (asRow ? count : 1)};
  *im = nullptr;
  switch (x.kind) {
    case ViewDouble:
      return pushDoubleArray(ctx, 2, dims, reinterpret_cast<double**>(re),
                             x.im ? reinterpret_cast<double**>(im) : nullptr);
    case ViewSingle:
      return pushSingleArray(ctx, 2, dims, reinterpret_cast<float**>(re),
                             x.singleIm && count > 0 ? reinterpret_cast<float**>(im) : nullptr);
    default:
      if (isCharValue(ctx, position))
        return pushCharArray(ctx, 2, dims, reinterpret_cast<uint16_t**>(re));
      if (isLogicalValue(ctx, position))
        return pushLogicalArray(ctx, 2, dims, reinterpret_cast<uint8_t**>(re));
      return pushIntegerArray(ctx, 2, dims, x.elementSize, x.isUnsigned, re);
  }
}

// Copies element i of x into element j of a value of x's class.
void copyElement(const NumericView& x, int64_t i, void* re, void* im, int64_t j) {
  switch (x.kind) {
    case ViewDouble:
      static_cast<double*>(re)[j] = x.re[i];
      if (im) static_cast<double*>(im)[j] = x.im[i];
      break;
    case ViewSingle:
      static_cast<float*>(re)[j] = x.singleRe[i];
      if (im) static_cast<float*>(im)[j] = x.singleIm[i];
      break;
    default:
      storeIntegerElement(re, x.elementSize, j,
                          uint64_t(loadIntegerElement(x.data, x.elementSize, x.isUnsigned, i)));
      break;
  }
}

// find's direction argument: its first code unit ('f' or none: forwards).
int readDirection(EngineContext* ctx, bool* backwards) {
  if (!isCharValue(ctx, 0)) return ErrorWrongType;
  int count = 0, size = 0;
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, 0, nullptr, nullptr, &count, &size, &isUnsigned, &data);
  if (st) return toNativeStatus(st);
  const int64_t first = count > 0 ? loadIntegerElement(data, size, isUnsigned, 0) : 'f';
  if (first != 'f' && first != 'l')
    return reportUnknownOptionArgument(ctx, 0, "find takes 'first' or 'last'");
  *backwards = first == 'l';
  return StatusOk;
}

// Calls body with the truth test of x's class inlined: doubles and bytes
// (logical results of comparisons above all) without a call per element.
template <typename Body>
void withTruthTest(const NumericView& x, Body body) {
  if (x.kind == ViewDouble && !x.im) {
    const double* re = x.re;
    body([re](int64_t i) { return re[i] != 0; });
  } else if (x.kind == ViewInteger && x.elementSize == 1) {
    const uint8_t* bytes = static_cast<const uint8_t*>(x.data);
    body([bytes](int64_t i) { return bytes[i] != 0; });
  } else {
    body([&x](int64_t i) { return elementTrue(x, i); });
  }
}

// Fills the results of one slice of lines (any or all) and stops at the
// row where every line's result is settled by an element that differs from
// the start value. The lines are walked together row by row, so that the
// walk stays contiguous. Answers the elements visited.
template <typename IsTrue>
int64_t settleSlice(const Lines& lines, int64_t s, bool all, uint8_t* o, IsTrue isTrue) {
  const uint8_t unsettled = all ? 1 : 0;
  if (lines.stride == 1) {
    // One contiguous line: blocks are tested whole, without a branch per
    // element, and the block that settles it is searched.
    constexpr int64_t Block = 256;
    const int64_t base = lines.start(s, 0);
    for (int64_t j = 0; j < lines.length; j += Block) {
      const int64_t end = std::min(lines.length, j + Block);
      int64_t trues = 0;
      for (int64_t i = j; i < end; i++) trues += isTrue(base + i) ? 1 : 0;
      if (trues == (all ? end - j : 0)) continue;
      while (isTrue(base + j) == all) j++;
      *o = !unsettled;
      return j + 1;
    }
    *o = unsettled;
    return lines.length;
  }
  std::fill(o, o + lines.stride, unsettled);
  int64_t open = lines.stride, j = 0;
  for (; j < lines.length && open > 0; j++) {
    const int64_t row = lines.start(s, 0) + j * lines.stride;
    for (int64_t k = 0; k < lines.stride; k++)
      if (o[k] == unsettled && isTrue(row + k) != all) {
        o[k] = !unsettled;
        open--;
      }
  }
  return j * lines.stride;
}

}  // namespace

namespace {

// any or all of x along dim (-1: the default), pushed; x is left as it is.
int pushTruthOf(EngineContext* ctx, const NumericView& x, int dim, bool all) {
  if (!validElementSize(x)) return ErrorIllegal;
  if (x.count == 0) return pushLogicalScalar(ctx, all ? 1 : 0);
  const Lines lines = linesAlong(x.d, x.dims, dim);
  int rd;
  int32_t rdims[MaxArrayDims];
  reducedShape(x.d, x.dims, lines.dim, &rd, rdims);
  // The result is computed straight from the argument's elements, which
  // stay as they were until it is dropped: a push that overflows leaves the
  // arguments ready for the retry.
  uint8_t* out;
  int st = pushLogicalArray(ctx, rd, rdims, &out);
  if (st) return st;
  withTruthTest(x, [&](auto isTrue) {
    // Elements visited are the work: an early answer shows as a small count.
    for (int64_t s = 0; s < lines.slices; s++)
      ctx->valueStackSteps += settleSlice(lines, s, all, out + s * lines.stride, isTrue);
  });
  return StatusOk;
}

}  // namespace

int natives::reduceAnyAll(EngineContext* ctx, int flag, int nargin) {
  NumericView x;
  int st = readNumericView(ctx, nargin - 1, false, &x);
  if (st) return st;
  int dim = -1;
  if (nargin >= 2 && (st = readDimensionArgument(ctx, 0, &dim)) != 0) return st;
  if ((st = pushTruthOf(ctx, x, dim, flag == 1)) != 0) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int pushTruthOfArray(EngineContext* ctx, bool all, int d, const int32_t* dims, int count,
                     double* re, double* im) {
  return pushTruthOf(ctx, doubleArrayView(d, dims, count, re, im), -1, all);
}

int natives::find(EngineContext* ctx, int nargin, int nargout) {
  if (nargout < 1) nargout = 1;
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  bool backwards = false;
  if (nargin >= 3 && (st = readDirection(ctx, &backwards)) != 0) return st;
  int32_t limit = -1;
  if (nargin >= 2) {
    st = getIntegerScalar(ctx, nargin - 2, false, &limit);
    if (st) return toNativeStatus(st);
  }
  const int xpos = nargin - 1;
  NumericView x;
  if ((st = readNumericView(ctx, xpos, true, &x)) != 0) return st;
  if (x.d > 2 && nargout >= 2) return ErrorBadSize;
  int64_t c = 0;
  withTruthTest(x, [&](auto isTrue) {
    if (limit < 0) {
      for (int64_t i = 0; i < x.count; i++) c += isTrue(i);
    } else {
      for (int64_t i = 0; i < x.count && c < limit; i++) c += isTrue(i);
    }
  });
  const bool asRow = x.d == 2 && x.dims[0] == 1;
  const int64_t columns = x.d >= 2 ? x.dims[1] : 1;
  void *values = nullptr, *valuesIm = nullptr;
  double *cols = nullptr, *first = nullptr;
  const int32_t rows = c == 0 ? 0 : (asRow ? 1 : int32_t(c));
  const int32_t cs = c == 0 ? 0 : (asRow ? int32_t(c) : 1);
  // Outputs pushed before an overflow are taken off again, so that the
  // retry after growth finds only the arguments.
  int pushed = 0;
  if (nargout >= 3) {
    st = pushLikeClass(ctx, x, xpos, int32_t(c), asRow, &values, &valuesIm);
    pushed += st == 0;
  }
  if (!st && nargout >= 2) {
    st = pushDoubleMatrix(ctx, rows, cs, &cols, nullptr);
    pushed += st == 0;
  }
  if (!st) st = pushDoubleMatrix(ctx, rows, cs, &first, nullptr);
  if (st) {
    popValues(ctx, pushed);
    return st;
  }
  withTruthTest(x, [&](auto isTrue) {
    int64_t stored = 0;
    if (nargout == 1 && !backwards) {
      // Without a branch on the element: every position is written to the
      // next free slot, which only a true element keeps. The slot is always
      // below c, since the walk ends once c elements were kept.
      for (int64_t p = 0; stored < c; p++) {
        first[stored] = double(p + 1);
        stored += isTrue(p);
      }
      return;
    }
    for (int64_t n = 0; n < x.count && stored < c; n++) {
      const int64_t p = backwards ? x.count - 1 - n : n;
      if (!isTrue(p)) continue;
      if (nargout == 1) {
        first[stored] = double(p + 1);
      } else {
        first[stored] = double(p / columns + 1);
        cols[stored] = double(p % columns + 1);
        if (nargout >= 3) copyElement(x, p, values, valuesIm, stored);
      }
      stored++;
    }
  });
  dropValuesBelowTop(ctx, nargout, nargin);
  return StatusOk;
}

int natives::nnz(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 1, nullptr);
  if (st) return st;
  NumericView x;
  if ((st = readNumericView(ctx, 0, true, &x)) != 0) return st;
  double n = 0;
  for (int64_t i = 0; i < x.count; i++)
    if (elementTrue(x, i)) n++;
  if ((st = pushRealScalar(ctx, n)) != 0) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int findIntoVariable(EngineContext* ctx, int32_t* slotWord, bool* done) {
  *done = false;
  NumericView x;
  if (checkArgumentSignature(ctx, 1, nullptr) != 0 || readNumericView(ctx, 0, true, &x) != 0 ||
      !validElementSize(x))
    return StatusOk;
  int64_t c = 0;
  withTruthTest(x, [&](auto isTrue) {
    for (int64_t i = 0; i < x.count; i++) c += isTrue(i);
  });
  if (c < FoundIntoVariableCount || c + 2 > INT32_MAX) return StatusOk;
  // find's shape: a row for a row, else a column.
  const bool asRow = x.d == 2 && x.dims[0] == 1;
  double* first = nullptr;
  const int st = takeRealMatrixBlock(ctx, slotWord, int32_t(c), asRow ? int32_t(c) : 1, &first);
  if (st) return st;
  withTruthTest(x, [&](auto isTrue) {
    // Each position goes to the next free slot, which only a true element
    // keeps (no branch on the element).
    for (int64_t p = 0, stored = 0; stored < c; p++) {
      first[stored] = double(p + 1);
      stored += isTrue(p);
    }
  });
  popValues(ctx, 1);
  *done = true;
  return pushVoidValue(ctx);
}
