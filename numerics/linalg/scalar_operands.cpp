/*
 * Handles one-element operands on the value stack, scaling a double array where it lies instead of
 * building a new result.
 */
#include "numerics/linalg/scalar_operands.h"

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"

bool scaleByRealScalar(EngineContext* ctx, int scalar, int other, bool reciprocal) {
  int rows = 0, columns = 0, d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  double *sre, *sim, *re, *im;
  if (getDoubleMatrix(ctx, scalar, &rows, &columns, &sre, &sim) != 0 || rows != 1 || columns != 1 ||
      sim != nullptr)
    return false;
  if (getDoubleArray(ctx, other, &d, dims, &count, &re, &im) != 0) return false;
  // One division serves the whole array: dividing by 4 multiplies each element by 0.25.
  const double factor = reciprocal ? 1.0 / sre[0] : sre[0];
  for (int i = 0; i < count; i++) re[i] *= factor;
  if (im != nullptr)
    for (int i = 0; i < count; i++) im[i] *= factor;
  // Position 0 is the top, so a scalar there is popped; otherwise it goes from beneath the scaled
  // array.
  if (scalar == 0)
    popValues(ctx, 1);
  else
    dropValuesBelowTop(ctx, 1, 1);
  return true;
}

bool isSingleScalar(EngineContext* ctx, int position) {
  int d = 0, count = 0;
  int32_t dims[MaxArrayDims];
  float *re, *im;
  // Only the element count is tested, so an imaginary part does not matter here.
  return getSingleArray(ctx, position, &d, dims, &count, &re, &im) == 0 && count == 1;
}
