// reduceStatistic: sum, prod, mean, median, var, std, moment, skewness and
// kurtosis of a double array along one dimension.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "engine/natives/reduce.h"
#include "engine/natives/reduce_internal.h"
#include "engine/natives/reduce_moments.h"

using namespace reduce;

namespace {

bool knownSelector(int s) {
  switch (s) {
    case StatisticSum:
    case StatisticProd:
    case StatisticMean:
    case StatisticMedian:
    case StatisticVar:
    case StatisticStd:
    case StatisticMoment:
    case StatisticSkewness:
    case StatisticKurtosis:
      return true;
    default:
      return false;
  }
}

// The arguments besides x: a dimension (dim stays negative without one), the
// normalisation flag of var and std, the order of moment.
struct StatisticArgs {
  bool hasDim = false;
  int dim = -1;
  bool byN = false;
  int32_t order = 0;
};

bool isEmptyWeight(EngineContext* ctx, int position) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  return getDoubleArray(ctx, position, &d, dims, &count, &re, &im) == 0 && count == 0;
}

// The weight of var and std is a number: an empty one, written for the
// default by code from elsewhere, is named with the form that gives it.
int reportEmptyWeight(EngineContext* ctx, int selector) {
  const char* name = selector == StatisticVar ? "var" : "std";
  char text[200];
  std::snprintf(text, sizeof text,
                "Bad argument '%s': the weight w is 0 (normalised by n - 1) or 1 (by n), not []; "
                "%s(x, 0, dim) gives the default along dim",
                name, name);
  return reportErrorWithText(ctx, ErrorBadArgument, text);
}

int readStatisticArgs(EngineContext* ctx, int selector, int nargin, StatisticArgs* a) {
  const bool twoOptions =
      selector == StatisticVar || selector == StatisticStd || selector == StatisticMoment;
  const int dimIndex = twoOptions ? 3 : 2;  // which argument is the dimension
  int st;
  if (selector == StatisticMoment) {
    if (nargin < 2) return ErrorTooFewArgin;
    if ((st = getIntegerScalar(ctx, nargin - 2, false, &a->order)) != 0) return toNativeStatus(st);
    if (a->order < 0) return ErrorArgOutOfRange;
  } else if (twoOptions && nargin >= 2) {
    if ((st = getLogicalScalar(ctx, nargin - 2, &a->byN)) != 0) {
      if (isEmptyWeight(ctx, nargin - 2)) return reportEmptyWeight(ctx, selector);
      return toNativeStatus(st);
    }
  }
  if (nargin >= dimIndex) {
    if ((st = readDimensionArgument(ctx, nargin - dimIndex, &a->dim)) != 0) return st;
    a->hasDim = true;
  }
  return StatusOk;
}

// The value of an empty argument without a dimension.
double emptyValue(int selector) {
  if (selector == StatisticSum) return 0;
  if (selector == StatisticProd) return 1;
  return NAN;
}

// A statistic of one line (sum, prod and mean go through accumulateLines).
LineResult reduceLine(int selector, const StatisticArgs& a, Line x) {
  switch (selector) {
    case StatisticMedian:
      // Selects in place in the argument, which is dropped afterwards.
      return {selectMedian(const_cast<double*>(x.re), int(x.n), int(x.stride)), 0};
    case StatisticVar:
      return {lineVariance(x, a.byN), 0};
    case StatisticStd:
      return {lineStandardDeviation(x, a.byN), 0};
    case StatisticMoment:
      return lineMoment(x, a.order);
    case StatisticSkewness:
      return lineSkewness(x);
    default:
      return lineKurtosis(x);
  }
}

// sum, prod or mean of the `width` lines of one slice at once: the slice is
// walked in storage order (row by row along the first dimension) into a row
// of running results, so each line still gets its terms in its own order.
// One line of contiguous elements (a row): the running result stays in a
// register, the terms in the same order.
void accumulateRow(bool product, const double* re, const double* im, int64_t n, double* outRe,
                   double* outIm) {
  if (!product) {
    double sr = 0, si = 0;
    for (int64_t j = 0; j < n; j++) sr += re[j];
    if (im)
      for (int64_t j = 0; j < n; j++) si += im[j];
    *outRe = sr;
    if (outIm) *outIm = si;
    return;
  }
  if (!im) {
    double pr = 1;
    for (int64_t j = 0; j < n; j++) pr *= re[j];
    *outRe = pr;
    return;
  }
  double x = 1, y = 0;
  for (int64_t j = 0; j < n; j++) {
    const double a = x * re[j] - y * im[j];
    y = x * im[j] + y * re[j];
    x = a;
  }
  *outRe = x;
  *outIm = y;
}

void accumulateLines(int selector, const double* re, const double* im, int64_t width, int64_t n,
                     double* outRe, double* outIm) {
  const bool product = selector == StatisticProd;
  if (width == 1) {
    accumulateRow(product, re, im, n, outRe, outIm);
    if (selector != StatisticMean) return;
    *outRe /= double(n);
    if (outIm) *outIm /= double(n);
    return;
  }
  std::fill(outRe, outRe + width, product ? 1.0 : 0.0);
  if (outIm) std::fill(outIm, outIm + width, 0.0);
  for (int64_t j = 0; j < n; j++) {
    const double* r = re + j * width;
    const double* i = im ? im + j * width : nullptr;
    if (!product) {
      for (int64_t k = 0; k < width; k++) outRe[k] += r[k];
      if (i)
        for (int64_t k = 0; k < width; k++) outIm[k] += i[k];
    } else if (!i) {
      for (int64_t k = 0; k < width; k++) outRe[k] *= r[k];
    } else {
      for (int64_t k = 0; k < width; k++) {
        const double x = outRe[k], y = outIm[k];
        outRe[k] = x * r[k] - y * i[k];
        outIm[k] = x * i[k] + y * r[k];
      }
    }
  }
  if (selector != StatisticMean) return;
  for (int64_t k = 0; k < width; k++) outRe[k] /= double(n);
  if (outIm)
    for (int64_t k = 0; k < width; k++) outIm[k] /= double(n);
}

// var, std and median give real results (median's imaginary parts are
// never computed, so a complex argument's median is real).
bool realResult(int selector) {
  return selector == StatisticVar || selector == StatisticStd || selector == StatisticMedian;
}

// Pushes the statistic of the array (re, im; count > 0) along the lines
// that a chooses; the array stays as it is unless the statistic is the
// median, which selects in place.
int pushStatistic(EngineContext* ctx, int selector, const StatisticArgs& a, int d,
                  const int32_t* dims, const double* re, const double* im) {
  if (d > MaxArrayDims) return ErrorArgOutOfRange;
  const Lines lines = linesAlong(d, dims, a.dim);
  int rd;
  int32_t rdims[MaxArrayDims];
  reducedShape(d, dims, lines.dim, &rd, rdims);
  const bool complex = im && !realResult(selector);
  double *outRe, *outIm = nullptr;
  int st = pushDoubleArray(ctx, rd, rdims, &outRe, complex ? &outIm : nullptr);
  if (st) return st;
  const bool accumulates =
      selector == StatisticSum || selector == StatisticProd || selector == StatisticMean;
  for (int64_t s = 0; s < lines.slices; s++) {
    const int64_t start = lines.start(s, 0), out = s * lines.stride;
    if (accumulates) {
      accumulateLines(selector, re + start, im ? im + start : nullptr, lines.stride, lines.length,
                      outRe + out, outIm ? outIm + out : nullptr);
      continue;
    }
    for (int64_t k = 0; k < lines.stride; k++) {
      const Line x{re + start + k, im ? im + start + k : nullptr, lines.stride, lines.length};
      const LineResult r = reduceLine(selector, a, x);
      outRe[out + k] = r.re;
      if (outIm) outIm[out + k] = r.im;
    }
  }
  return StatusOk;
}

}  // namespace

int natives::reduceStatistic(EngineContext* ctx, int selector, int nargin) {
  if (!knownSelector(selector)) return ErrorIllegal;
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  int st = getDoubleArray(ctx, nargin - 1, &d, dims, &count, &re, &im);
  if (st) return toNativeStatus(st);
  StatisticArgs a;
  if ((st = readStatisticArgs(ctx, selector, nargin, &a)) != 0) return st;
  if (count == 0) {
    st = a.hasDim ? pushEmptyMatrix(ctx) : pushRealScalar(ctx, emptyValue(selector));
    if (st) return st;
    dropValuesBelowTop(ctx, 1, nargin);
    return StatusOk;
  }
  const bool keepsArgument =
      selector == StatisticSum || selector == StatisticProd || selector == StatisticMean;
  if (keepsArgument && a.hasDim && (a.dim >= d || dims[a.dim] == 1)) {
    popValues(ctx, nargin - 1);
    return StatusOk;
  }
  if ((st = pushStatistic(ctx, selector, a, d, dims, re, im)) != 0) return st;
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int pushStatisticOfArray(EngineContext* ctx, int selector, int d, const int32_t* dims, int count,
                         const double* re, const double* im) {
  if (selector != StatisticSum && selector != StatisticProd && selector != StatisticMean)
    return ErrorIllegal;
  if (count == 0) return pushRealScalar(ctx, emptyValue(selector));
  return pushStatistic(ctx, selector, StatisticArgs{}, d, dims, re, im);
}
