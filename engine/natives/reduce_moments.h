// Line statistics of reduceStatistic: each takes a line of n elements,
// stride apart, from re (and im, null for real data) and gives one value.
#pragma once

#include <cstdint>

namespace reduce {

struct LineResult {
  double re;
  double im;
};

struct Line {
  const double* re;  // first element of the line
  const double* im;  // null for a real line
  int64_t stride;
  int64_t n;
};

LineResult lineSum(const Line& x);
LineResult lineMean(const Line& x);
// Sum of squared distances from the mean over n - 1 (or n with byN).
// Both are free of the data's scale: the distances are scaled before they
// are squared.
double lineVariance(const Line& x, bool byN);
// The square root of lineVariance.
double lineStandardDeviation(const Line& x, bool byN);
// Central moment of order k (k >= 0).
LineResult lineMoment(const Line& x, int32_t k);
// m3 / m2^(3/2) and m4 / m2^2.
LineResult lineSkewness(const Line& x);
LineResult lineKurtosis(const Line& x);

}  // namespace reduce
