// Shared pieces of the reduction natives: the numeric view of an argument,
// the truth of an element, the geometry of the lines along a dimension and
// the shape of a reduced result.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

namespace reduce {

enum ViewKind : int { ViewDouble, ViewSingle, ViewInteger };

// An array argument read by the typed accessors, pointers into its data.
struct NumericView {
  int kind;
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double* re;
  double* im;
  float* singleRe;
  float* singleIm;
  void* data;
  int elementSize;
  bool isUnsigned;
};

// Reads the value at position as a double array, a single array (only with
// allowSingle) or an integer, char or logical array; 46 for anything else.
int readNumericView(EngineContext* ctx, int position, bool allowSingle, NumericView* v);

// Truth of element i: floating elements are true when not 0 or NaN (either
// part of a complex one), integer-backed ones when not 0.
bool elementTrue(const NumericView& v, int64_t i);
// The view of a double array given by its parts (a variable read in place).
NumericView doubleArrayView(int d, const int32_t* dims, int count, double* re, double* im);

// Reads a dimension argument (from 1) at position as a zero-based index;
// 102 for a fraction, 104 for a non-scalar, 34 below 1.
int readDimensionArgument(EngineContext* ctx, int position, int* dim);

// The lines along one dimension: slices x stride lines of length elements,
// stride apart; line (s, k) starts at (s * length) * stride + k and its
// result lies at s * stride + k.
struct Lines {
  int dim;
  int64_t slices;
  int64_t stride;
  int64_t length;
  int64_t start(int64_t s, int64_t k) const { return s * length * stride + k; }
};
// dim negative: the default dimension (first of size above 1, else 0).
Lines linesAlong(int d, const int32_t* dims, int dim);

// The dimensions of a reduction along dim: dims[dim] set to 1 (unchanged
// beyond the number of dimensions), trailing singletons above two dropped.
void reducedShape(int d, const int32_t* dims, int dim, int* rd, int32_t* rdims);

}  // namespace reduce
