// Operand reading, the element-wise fallback, the permutation workspace and
// scalar results shared by the matrix natives.
#include "engine/core/args.h"
#include "engine/core/memory.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/matmul_internal.h"

// On success cells covers both blocks of a complex matrix, so a 2x3 complex value has 12;
// isScalarOperand relies on this when it expects 2 for a complex scalar. On failure cells is left
// unset.
bool natives::readPlainOperand(EngineContext* ctx, int position, PlainOperand* x) {
  if (getDoubleMatrix(ctx, position, &x->rows, &x->columns, &x->re, &x->im) != 0) return false;
  x->cells = valueCells(ctx, position);
  return true;
}

// The common-size check comes before the rule, so a 2x3 by 3x2 pair gives ErrorWrongType, and
// ErrorBadSize is left to mean a refusal by the rule.
int applyElementwiseFallback(EngineContext* ctx, int op, NonScalarRule rule) {
  int d, count;
  int32_t dims[MaxArrayDims];
  double *re[2], *im[2];
  float *singleRe[2], *singleIm[2];
  void* data[2];
  int elementSize[2];
  bool isUnsigned[2], isNonScalar[2];
  if (getArgsWithCommonSize(ctx, 2, &d, dims, &count, re, im, singleRe, singleIm, data, elementSize,
                            isUnsigned, isNonScalar) != 0)
    return ErrorWrongType;
  // Position 0 is y, position 1 is x.
  const bool x = isNonScalar[1];
  const bool y = isNonScalar[0];
  const bool refused = rule == RejectTwoNonScalars ? x && y : rule == RejectNonScalarX ? x : y;
  if (refused) return ErrorBadSize;
  return natives::applyElementwiseArithmetic(ctx, op);
}

// Nothing is claimed: descTop stays put, so a later push may overwrite these words unless reserved
// skips them. With descTop 10, reserved 3 and n 4, the order fills words 13 to 16 and descCapacity
// must exceed 17.
int32_t* getPermutationWorkspace(EngineContext* ctx, int reserved, int n) {
  if (int64_t(ctx->descTop) + reserved + n >= ctx->descCapacity) return nullptr;
  return ctx->descBase + ctx->descTop + reserved;
}

// Popping first makes dataUsed point at the freed cells. No room is checked: two real scalars free
// exactly the 2 cells a complex result needs.
void replaceTopWithScalar(EngineContext* ctx, int drop, double re, double im, bool complex) {
  popValues(ctx, drop);
  uint64_t* cell = ctx->dataBase + ctx->dataUsed;
  storeDouble(cell, re);
  if (complex) storeDouble(cell + 1, im);
  commitPush(ctx, complex ? ValueFlagComplex : 0, complex ? 2 : 1, 1);
}

void divideScalars(double a, double b, bool numeratorComplex, double u, double v,
                   bool denominatorComplex, double* re, double* im) {
  // A real divisor divides each part separately and v is ignored: (6+4i)/2 gives 3 and 2.
  if (!denominatorComplex) {
    *re = a / u;
    *im = numeratorComplex ? b / u : 0;
    return;
  }
  // The element-wise division's own, so that / and ./ agree.
  const elementary::Complex q = elementary::divideByComplex({a, numeratorComplex ? b : 0}, {u, v});
  *re = q.re;
  *im = q.im;
}
