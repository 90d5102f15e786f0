// Real, complex and integer ranges.
#include "engine/natives/ranges.h"

#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"

namespace {

// Most points of a complex range (two cells each).
constexpr int64_t MaxComplexRangeCount = 1073741823;

void storeFloat(float* p, double x) {
  float f = float(x);
  std::memcpy(p, &f, 4);
}

}  // namespace

int64_t countRealRange(double start, double end, double step) {
  // The quotient in extended precision, so that the factor below decides
  // the near misses alike on every machine.
  long double q = ((static_cast<long double>(end) - start) + step) / step;
  if (q > MaxRangeCount) return -1;
  double scaled = std::floor(double(q) * RangeCountFactor);
  if (!(scaled >= 1)) return 0;
  return int64_t(scaled);
}

bool isWholeRange(double start, double step, int64_t n) {
  return std::trunc(start) == start && std::trunc(step) == step &&
         std::fabs(start) + double(n) * std::fabs(step) < 9007199254740992.0;
}

int pushRangeVector(EngineContext* ctx, double start, double end, double step, bool single) {
  const int64_t count = countRealRange(start, end, step);
  if (count < 0) return ErrorObjTooLarge;
  if (count == 0) return pushEmptyMatrix(ctx);
  int32_t n = int32_t(count);
  double v = start;
  // Whole-number points below 2^53 are exact however they are reached, so
  // each is computed on its own instead of by the running sum (same bits,
  // no chain of dependent additions).
  const bool exact = isWholeRange(start, step, n);
  if (single) {
    int32_t dims[2] = {1, n};
    float* re = nullptr;
    int st = pushSingleArray(ctx, 2, dims, &re, nullptr);
    if (st) return st;
    if (exact) {
      storeFloat(re, start);  // a start of -0 stays -0
      for (int32_t k = 1; k < n; k++) storeFloat(re + k, start + double(k) * step);
      return StatusOk;
    }
    for (int32_t k = 0; k < n; k++, v += step) storeFloat(re + k, v);
    return StatusOk;
  }
  double* re = nullptr;
  int st = pushDoubleMatrix(ctx, 1, n, &re, nullptr);
  if (st) return st;
  if (exact) {
    storeDouble(re, start);  // a start of -0 stays -0
    for (int32_t k = 1; k < n; k++) storeDouble(re + k, start + double(k) * step);
    return StatusOk;
  }
  for (int32_t k = 0; k < n; k++, v += step) storeDouble(re + k, v);
  return StatusOk;
}

namespace {

// The number of points of a complex range; *bounded when counting stopped
// at the data stack's size (the range cannot fit).
int64_t countComplexRange(EngineContext* ctx, double startRe, double startIm, double endRe,
                          double endIm, double stepRe, double stepIm, bool* bounded) {
  *bounded = false;
  double dRe = endRe - startRe, dIm = endIm - startIm;
  double t = dRe * dRe + dIm * dIm;
  double p = (stepRe * dRe + stepIm * dIm) / t;
  if (p == 0) return 1;
  if (!(p > 0)) return 0;
  int64_t count = 0;
  double re = startRe, im = startIm;
  for (;;) {
    if (count * 2 >= ctx->dataCapacity) {
      *bounded = true;
      return count;
    }
    double f = ((re - startRe) * dRe + (im - startIm) * dIm) / t;
    // A NaN fraction (an infinite step) ends the range like one above 1.
    if (!(f <= 1)) return count;
    count++;
    re += stepRe;
    im += stepIm;
  }
}

int pushComplexStart(EngineContext* ctx, double re, double im, bool single) {
  if (!single) return pushComplexScalar(ctx, re, im);
  static constexpr int32_t one[2] = {1, 1};
  float *r = nullptr, *i = nullptr;
  bool complex = differsFromZero(im);
  int st = pushSingleArray(ctx, 2, one, &r, complex ? &i : nullptr);
  if (st) return st;
  storeFloat(r, re);
  if (complex) storeFloat(i, im);
  return StatusOk;
}

}  // namespace

int pushComplexRangeVector(EngineContext* ctx, double startRe, double startIm, double endRe,
                           double endIm, double stepRe, double stepIm, bool single) {
  if (startRe == endRe && startIm == endIm) return pushComplexStart(ctx, startRe, startIm, single);
  bool bounded = false;
  int64_t n = countComplexRange(ctx, startRe, startIm, endRe, endIm, stepRe, stepIm, &bounded);
  if (n == 0) return pushEmptyMatrix(ctx);
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (n > MaxComplexRangeCount) return ErrorObjTooLarge;
  if (bounded || ctx->dataCapacity - ctx->dataUsed < 2 * n) return ErrorDataOverflow;
  double re = startRe, im = startIm;
  if (single) {
    int32_t dims[2] = {1, int32_t(n)};
    float *r = nullptr, *i = nullptr;
    int st = pushSingleArray(ctx, 2, dims, &r, &i);
    if (st) return st;
    for (int64_t k = 0; k < n; k++, re += stepRe, im += stepIm) {
      storeFloat(r + k, re);
      storeFloat(i + k, im);
    }
    return StatusOk;
  }
  double *r = nullptr, *i = nullptr;
  int st = pushDoubleMatrix(ctx, 1, int(n), &r, &i);
  if (st) return st;
  for (int64_t k = 0; k < n; k++, re += stepRe, im += stepIm) {
    storeDouble(r + k, re);
    storeDouble(i + k, im);
  }
  return StatusOk;
}

int pushRangeLiteral(EngineContext* ctx, int16_t start, int16_t step, int16_t end) {
  return pushRangeVector(ctx, start, end, step, false);
}

namespace {

// The colon arguments by position: start deepest, end on top.
struct ColonArgs {
  int nargin;
  int start() const { return nargin - 1; }
  int step() const { return nargin == 3 ? 1 : -1; }
  int end() const { return 0; }
};

bool isPlainScalar(EngineContext* ctx, int position) {
  if (!isPlainMatrix(ctx, position)) return false;
  bool complex = valueFlags(ctx, position) & ValueFlagComplex;
  return valueCells(ctx, position) == (complex ? 2 : 1);
}

// Start, step and end as complex numbers (the step 1 when not given).
struct ColonValues {
  double startRe, startIm, stepRe = 1, stepIm = 0, endRe, endIm;
};

int pushFloatRange(EngineContext* ctx, const ColonValues& v, bool single) {
  if (differsFromZero(v.startIm) || differsFromZero(v.stepIm))
    return pushComplexRangeVector(ctx, v.startRe, v.startIm, v.endRe, v.endIm, v.stepRe, v.stepIm,
                                  single);
  return pushRangeVector(ctx, v.startRe, v.endRe, v.stepRe, single);
}

int doubleColon(EngineContext* ctx, ColonArgs a) {
  ColonValues v;
  getComplexScalar(ctx, a.start(), &v.startRe, &v.startIm);
  getComplexScalar(ctx, a.end(), &v.endRe, &v.endIm);
  if (a.step() >= 0) getComplexScalar(ctx, a.step(), &v.stepRe, &v.stepIm);
  return pushFloatRange(ctx, v, false);
}

int readSingleScalar(EngineContext* ctx, int position, double* re, double* im) {
  int count = 0;
  float *r = nullptr, *i = nullptr;
  int st = getSingleArray(ctx, position, nullptr, nullptr, &count, &r, &i);
  if (st) return st;
  if (count != 1) return ErrorNonScalarArg;
  float f;
  std::memcpy(&f, r, 4);
  *re = f;
  *im = 0;
  if (i) {
    std::memcpy(&f, i, 4);
    *im = f;
  }
  return StatusOk;
}

int singleColon(EngineContext* ctx, ColonArgs a) {
  ColonValues v;
  int st = readSingleScalar(ctx, a.start(), &v.startRe, &v.startIm);
  if (!st && a.step() >= 0) st = readSingleScalar(ctx, a.step(), &v.stepRe, &v.stepIm);
  if (!st) st = readSingleScalar(ctx, a.end(), &v.endRe, &v.endIm);
  if (st) return st;
  return pushFloatRange(ctx, v, true);
}

// Elements of an integer range: 0 when the end is not reached, -1 when there
// are more than the integer pusher can hold. Exact in 64 bits for every
// class (a difference of two int64 values is taken as unsigned, where it
// cannot wrap once the order is known).
int64_t countIntegerRange(int64_t start, int64_t step, int64_t end, bool isUnsigned) {
  uint64_t distance, stride;
  if (isUnsigned) {
    if (uint64_t(end) < uint64_t(start)) return 0;
    distance = uint64_t(end) - uint64_t(start);
    stride = uint64_t(step);
  } else if (step > 0) {
    if (end < start) return 0;
    distance = uint64_t(end) - uint64_t(start);
    stride = uint64_t(step);
  } else {
    if (end > start) return 0;
    distance = uint64_t(start) - uint64_t(end);
    stride = 0 - uint64_t(step);
  }
  uint64_t q = distance / stride;
  if (q >= uint64_t(MaxIntegerArrayCount)) return -1;
  return int64_t(q) + 1;
}

int integerColon(EngineContext* ctx, ColonArgs a) {
  int64_t values[3] = {0, 1, 0};  // start, step, end
  int positions[3] = {a.start(), a.step(), a.end()};
  int size = 0;
  bool isUnsigned = false;
  for (int k = 0; k < 3; k++) {
    if (positions[k] < 0) continue;
    int count = 0;
    void* data = nullptr;
    int st =
        getIntegerArray(ctx, positions[k], nullptr, nullptr, &count, &size, &isUnsigned, &data);
    if (st) return toNativeStatus(st);
    if (count != 1) return ErrorNonScalarArg;
    values[k] = loadIntegerElement(data, size, isUnsigned, 0);
  }
  // A zero step gives no element, like a step away from the end.
  int64_t n = values[1] == 0 ? 0 : countIntegerRange(values[0], values[1], values[2], isUnsigned);
  if (n < 0) return ErrorObjTooLarge;
  int32_t dims[2] = {n > 0 ? 1 : 0, int32_t(n)};
  void* data = nullptr;
  int st = pushIntegerArray(ctx, 2, dims, size, isUnsigned, &data);
  if (st) return st;
  uint64_t v = uint64_t(values[0]);
  for (int64_t k = 0; k < n; k++, v += uint64_t(values[1])) storeIntegerElement(data, size, k, v);
  return StatusOk;
}

}  // namespace

int natives::colon(EngineContext* ctx, int nargin) {
  if (nargin < 2) return ErrorTooFewArgin;
  if (nargin > 3) return ErrorTooManyArgin;
  int st = convertArgsToCommonType(ctx, nargin);
  if (st) return toNativeStatus(st);
  ColonArgs a{nargin};
  bool plainScalars = true;
  for (int p = 0; p < nargin; p++) plainScalars = plainScalars && isPlainScalar(ctx, p);
  if (plainScalars)
    st = doubleColon(ctx, a);
  else if (getIntegerArray(ctx, a.end(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr))
    st = singleColon(ctx, a);
  else
    st = integerColon(ctx, a);
  if (st) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}
