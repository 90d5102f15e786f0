// The short way of reading x(v) with one real double index vector v (a
// range, a permutation, a computed list) from a real double array: the
// indices are checked and the elements gathered in blocks, straight into
// the index value's own cells, without converting the index to int32 first.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

// Result of gatherByDoubleIndex when the short way does not apply: the
// caller takes the general path, which also gives every error.
constexpr int GatherNotTaken = -1;

// The index is the plain double value at stack position indexPos; src holds
// the source's elements in storage order and srcD, srcSizes its shape. On
// success (0) the selected elements start shift cells before that value's
// first cell (cells of values below it that the caller drops; 0 to keep
// them in place) and its descriptor gives their shape, as the general path
// shapes them. A bad index gives its error (28 or 29) as the general path
// would, with the cells already written lost; GatherNotTaken leaves the
// stack untouched.
int gatherByDoubleIndex(EngineContext* ctx, const double* src, int srcD, const int32_t* srcSizes,
                        int indexPos, int32_t shift);
