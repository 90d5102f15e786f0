/*
 * Reads polynomial coefficients off the value stack into a PolynomialArg, the vector reader adding
 * a shape check to the matrix reader, and exposes the data stack's tail as workspace.
 */
#include "numerics/analysis/polynomial_args.h"

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"

int readPolynomialMatrix(EngineContext* ctx, int position, PolynomialArg* p) {
  return toNativeStatus(getDoubleMatrix(ctx, position, &p->rows, &p->columns, &p->re, &p->im));
}

int readPolynomialVector(EngineContext* ctx, int position, PolynomialArg* p) {
  int st = readPolynomialMatrix(ctx, position, p);
  if (st) return st;
  // 1 x 4, 4 x 1 and 0 x 3 pass; 2 x 2 is refused, with p already filled.
  return p->rows > 1 && p->columns > 1 ? ErrorNonVector : StatusOk;
}

double* takeDataStackTail(EngineContext* ctx, int64_t cells) {
  void* tail = nullptr;
  getDataStackTail(ctx, int(cells), &tail);
  return static_cast<double*>(tail);
}
