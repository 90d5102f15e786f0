/*
 * Fetches a square double matrix from the top of the stack for other built-ins and swaps it for a
 * scalar result.
 */
#include "numerics/linalg/lapack_square.h"

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"

int readSquareArgument(EngineContext* ctx, SquareArgument* a) {
  if (checkArgumentSignature(ctx, 1, "C") != 0) return ErrorWrongType;
  int m = 0;
  if (getDoubleMatrix(ctx, 0, &m, &a->n, &a->re, &a->im) != 0) return ErrorWrongType;
  // A 0 x 0 matrix passes as square, so callers must handle n = 0 themselves.
  return m == a->n ? StatusOk : ErrorBadSize;
}

void replaceArgumentWithScalar(EngineContext* ctx, double re, double im) {
  popValues(ctx, 1);
  pushComplexScalar(ctx, re, im);
}
