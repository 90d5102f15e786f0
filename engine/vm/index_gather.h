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
// the source's srcCount elements in storage order and srcD, srcSizes its
// shape. On success (0) that value holds the selected elements, shaped as
// the general path shapes them. A bad index gives its error (28 or 29) as
// the general path would; GatherNotTaken leaves the stack untouched.
int gatherByDoubleIndex(EngineContext* ctx, const double* src, int srcD, const int32_t* srcSizes,
                        int indexPos);
