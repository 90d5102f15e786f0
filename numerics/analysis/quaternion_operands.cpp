/*
 * Lets two-operand methods mix quaternion and double arrays and reuse an operand's storage for the
 * result. A method reads both operands, prepares the output, stores its elements, then passes the
 * prepared target on to the finishing step.
 */
#include "numerics/analysis/quaternion_operands.h"

#include <cstring>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"

int readQuaternionOperand(EngineContext* ctx, int position, bool keepImaginary,
                          QuaternionOperand* q) {
  q->position = position;
  q->isQuaternion = getQuaternionParts(ctx, position, &q->p) == StatusOk;
  if (q->isQuaternion) return StatusOk;
  double* im = nullptr;
  int st = getDoubleArray(ctx, position, &q->p.ndims, q->p.dims, &q->p.count, &q->p.c[0], &im);
  if (st) return ErrorWrongTypeInternal;
  // Null components read as 0 through part(), so a real array acts as (w, 0, 0, 0).
  q->p.c[1] = keepImaginary ? im : nullptr;
  q->p.c[2] = q->p.c[3] = nullptr;
  return StatusOk;
}

int getQuaternionOperands(EngineContext* ctx, QuaternionOperand* a, QuaternionOperand* b,
                          int* ndims, int32_t* dims, int* count) {
  int st = readQuaternionOperand(ctx, 1, false, a);
  if (st == 0) st = readQuaternionOperand(ctx, 0, false, b);
  if (st) return st;
  if (!a->isScalar() && !b->isScalar() && !sameQuaternionShape(a->p, b->p))
    return ErrorIncompatibleSize;
  // An empty operand is no scalar: 1 x 1 with 0 x 0 gives 0 x 0.
  const QuaternionParts& shape = a->isScalar() && !b->isScalar() ? b->p : a->p;
  *ndims = shape.ndims;
  std::memcpy(dims, shape.dims, sizeof(int32_t) * size_t(shape.ndims));
  *count = shape.count;
  return StatusOk;
}

int prepareQuaternionResult(EngineContext* ctx, const QuaternionOperand& a,
                            const QuaternionOperand& b, int ndims, const int32_t* dims, int count,
                            QuaternionParts* out, int* target) {
  // The deeper operand first: removing the top one moves nothing.
  for (const QuaternionOperand* q : {&a, &b}) {
    // The output may alias an operand, so element i must be read before it is stored.
    if (q->isQuaternion && q->p.count == count) {
      *out = q->p;
      *target = q->position;
      return StatusOk;
    }
  }
  *target = -1;
  return pushQuaternionParts(ctx, ndims, dims, out);
}

void finishQuaternionResult(EngineContext* ctx, int target) {
  // With target 1 the result lies under the second operand; with 0 one value lies below it, with
  // -1 two.
  if (target == 1)
    popValues(ctx, 1);
  else
    dropValuesBelowTop(ctx, 1, target == 0 ? 1 : 2);
}
