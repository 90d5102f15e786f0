// Reductions and statistics: natives that reduce an array along one
// dimension (lines taken from getDimensionStrides; the default dimension is
// the first of size above 1) or look at all its elements, and the two
// transposes.
#pragma once

#include "engine/core/context.h"

// Selectors of reduceStatistic.
enum StatisticSelector : int {
  StatisticSum = 's',
  StatisticProd = 'p',
  StatisticMean = 'm',
  StatisticMedian = 'd',
  StatisticVar = 'v',
  StatisticStd = 't',
  StatisticMoment = 'M',
  StatisticSkewness = 'e',
  StatisticKurtosis = 'k',
};

namespace natives {

// any (flag 0) and all (flag 1) of x [, dim].
int reduceAnyAll(EngineContext* ctx, int flag, int nargin);
// sum, prod, mean, median, var, std, moment, skewness, kurtosis.
int reduceStatistic(EngineContext* ctx, int selector, int nargin);
// cumsum (flag 0) and cumprod (flag 1), in place.
int computeCumulative(EngineContext* ctx, int flag, int nargin);
// min (flag 0) and max (flag 1): of one array along a dimension, with an
// optional index output, or element by element of two arrays.
int computeMinMax(EngineContext* ctx, int flag, int nargin, int nargout);
int find(EngineContext* ctx, int nargin, int nargout);
int nnz(EngineContext* ctx);
int cov(EngineContext* ctx, int nargin);
int trace(EngineContext* ctx);
int cross(EngineContext* ctx, int nargin);
int dot(EngineContext* ctx, int nargin);
int transpose(EngineContext* ctx);
int ctranspose(EngineContext* ctx);

}  // namespace natives

// sum, prod or mean of one double array that is not on the stack (a
// variable's block read in place), along its first dimension above 1: pushes
// the result and leaves the array as it is.
int pushStatisticOfArray(EngineContext* ctx, int selector, int d, const int32_t* dims, int count,
                         const double* re, const double* im);

// cumsum or cumprod of such an array along its first dimension above 1:
// pushes the result and leaves the array as it is.
int pushCumulativeOfArray(EngineContext* ctx, bool product, int d, const int32_t* dims, int count,
                          const double* re, const double* im);

// The running sums or products of a real rows x columns matrix along its
// first dimension above 1, from in into out (which may be in itself).
void accumulateRealMatrix(bool product, int32_t rows, int32_t columns, const double* in,
                          double* out);

// any or all, and min or max with its index (nargout 2: the index under
// the values), of such an array along its first dimension above 1: pushes
// the results and leaves the array as it is.
int pushTruthOfArray(EngineContext* ctx, bool all, int d, const int32_t* dims, int count,
                     double* re, double* im);
int pushBestOfArray(EngineContext* ctx, bool isMax, int nargout, int d, const int32_t* dims,
                    int count, double* re, double* im);

// `f = find(x)` with one result of at least this many positions: they are
// written straight into f's heap block (slotWord, f's resolved slot; reused
// when it has the size), x is dropped and a void value pushed for the
// store to take (*done true). Otherwise nothing changes; a heap overflow
// leaves the variable and x as they were.
constexpr int64_t FoundIntoVariableCount = 1024;
int findIntoVariable(EngineContext* ctx, int32_t* slotWord, bool* done);

// The median of n doubles stride elements apart, reordering them in place
// (a selection, not a sort); 0 for n = 0.
double selectMedian(double* values, int n, int stride);
