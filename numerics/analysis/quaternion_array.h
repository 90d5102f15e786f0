// Quaternion arrays: the data of the quaternion class, an extension object
// of the engine. One block of 8-byte cells: a header of int32 words (ndims,
// count, headerCells, the dimensions, zero padding to a whole cell), then
// the w, x, y and z components, N doubles each, in the element order of a
// double array of the same dimensions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

// The header words; dims holds ndims entries followed by the padding.
struct QuaternionArray {
  int32_t ndims;
  int32_t count;
  int32_t headerCells;
  int32_t dims[MaxArrayDims + 1];
};
static_assert(offsetof(QuaternionArray, ndims) == 0);
static_assert(offsetof(QuaternionArray, count) == 4);
static_assert(offsetof(QuaternionArray, headerCells) == 8);
static_assert(offsetof(QuaternionArray, dims) == 12);

// Header cells for n dimensions: the 3 + n words rounded up to an even count.
constexpr int32_t quaternionHeaderCells(int32_t n) { return (4 * n + 16) / 8; }
static_assert(quaternionHeaderCells(2) == 3 && quaternionHeaderCells(3) == 3);
static_assert(quaternionHeaderCells(4) == 4 && quaternionHeaderCells(16) == 10);
static_assert(8 * quaternionHeaderCells(MaxArrayDims) <= int32_t(sizeof(QuaternionArray)));

// The four component arrays of one value (pointers into the block).
struct QuaternionParts {
  int ndims;
  int32_t dims[MaxArrayDims];
  int count;
  double* c[4];  // w, x, y, z
};

// Pushes an uninitialised quaternion array of the current extension type
// (trailing dimensions of 1 beyond the second dropped; null dims: 1 x 1)
// and returns its components. 3 when the data stack is full, 21 for a
// negative dimension, 109 for an element count out of range.
int pushQuaternionArray(EngineContext* ctx, int ndims, const int32_t* dims, double** w, double** x,
                        double** y, double** z);
int pushQuaternionParts(EngineContext* ctx, int ndims, const int32_t* dims, QuaternionParts* q);

// Reads the quaternion array at a stack position: every output may be null.
// 45 when the value is not one. The components may be changed in place.
// Nothing in the runtime calls it; its test keeps it working.
int getQuaternionArray(EngineContext* ctx, int position, int* ndims, int32_t* dims, int* count,
                       double** w, double** x, double** y, double** z);
int getQuaternionParts(EngineContext* ctx, int position, QuaternionParts* q);
bool isQuaternionValue(EngineContext* ctx, int position);

// Pushes the four components of the quaternion at position as double arrays
// (w deepest); a double array gives its real part and three zero arrays. The
// value itself stays. 45 for any other value.
int pushQuaternionComponents(EngineContext* ctx, int position);

// Replaces the top four double arrays (w deepest) by the quaternion array
// they form: same dimensions (20 otherwise), real parts only. 45 for a
// value that is not a double array.
int joinQuaternionComponents(EngineContext* ctx);

// Components [first, first + n) of q as one double array: q's dimensions
// with one more of size n, except that an m x 1 q gives m x n (n x 1 when m
// is 1) and an empty q gives []. 109 for q of 16 dimensions.
int pushStackedComponents(EngineContext* ctx, const QuaternionParts& q, int first, int n);

// Same number of dimensions and same dimensions.
bool sameQuaternionShape(const QuaternionParts& a, const QuaternionParts& b);
