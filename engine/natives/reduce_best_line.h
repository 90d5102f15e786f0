// The best elements of lines of doubles for min and max.
#pragma once

#include <cstdint>

namespace reduce {

// The largest (isMax) or smallest element of re[0 .. n) and its position
// from 1 (index may be null), n >= 1: NaNs are skipped unless all are NaN
// (then the first), and the first of equal bests is taken.
void bestOfDoubleLine(bool isMax, const double* re, int64_t n, double* out, double* index);

// The same for each column of n rows of width doubles (row j at re + j
// width) into out[0 .. width) and index.
void bestOfDoubleRows(bool isMax, const double* re, int64_t width, int64_t n, double* out,
                      double* index);

}  // namespace reduce
