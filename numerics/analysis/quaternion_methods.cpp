// Array methods of quaternion arrays: each component goes through the
// engine's own array operation with copies of the extra arguments, and the
// four results are joined again. All the work happens above the arguments,
// which go only once the result is complete; a failure restores the stack.
#include <cstdint>

#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/concat.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/reduce.h"
#include "numerics/analysis/quaternion_array.h"
#include "numerics/analysis/quaternion_builtins.h"

namespace {

// The component operation of a data word, on the top n values.
int runComponentOperation(EngineContext* ctx, intptr_t mode, int n) {
  switch (mode) {
    case 't':
    case 'T':
      return natives::transpose(ctx);
    case 'r':
      return natives::reshapeOrSqueeze(ctx, n);
    case 's':
      return natives::reshapeOrSqueeze(ctx, -1);
    case 'p':
      return natives::permuteDimensions(ctx, 0);
    case 'P':
      return natives::permuteDimensions(ctx, 1);
    case 'f':
      return natives::flipAlongDimension(ctx, 1);
    case 'g':
      return natives::flipAlongDimension(ctx, 2);
    case 'F':
      return natives::flipAlongDimension(ctx, 0);
    case '9':
      return natives::rot90(ctx, n);
    case 'R':
      return natives::repmat(ctx, n);
    case 'u':
      return natives::reduceStatistic(ctx, 's', n);
    case 'm':
      return natives::reduceStatistic(ctx, 'm', n);
    case 'U':
      return natives::computeCumulative(ctx, 0, n);
    case 'd':
      return natives::diff(ctx, n);
    default:
      return ErrorIllegal;
  }
}

int failWith(EngineContext* ctx, int32_t descTop, int32_t dataUsed, int st) {
  ctx->descTop = descTop;
  ctx->dataUsed = dataUsed;
  return st == ErrorWrongType ? ErrorWrongTypeInternal : st;
}

// Position of the value with absolute index `index` (0 the deepest).
int positionOf(EngineContext* ctx, int32_t index) { return ctx->descTop / 3 - 1 - index; }

}  // namespace

int natives::quaternionCtranspose(EngineContext* ctx, int nargin, int, void* data) {
  const intptr_t mode = reinterpret_cast<intptr_t>(data);
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  int st = pushQuaternionComponents(ctx, nargin - 1);
  if (st) return failWith(ctx, descTop, dataUsed, st);
  for (int k = 0; k < 4; k++) {
    // The next component comes up, the extra arguments are copied above it,
    // and its result takes the top.
    rotateTopValues(ctx, 4, 1);
    st = copyValuesToTop(ctx, 4, nargin - 1);
    if (st == 0) st = runComponentOperation(ctx, mode, nargin);
    if (st) return failWith(ctx, descTop, dataUsed, st);
  }
  st = joinQuaternionComponents(ctx);
  if (st) return failWith(ctx, descTop, dataUsed, st);
  if (mode == 'T') {
    QuaternionParts q;
    getQuaternionParts(ctx, 0, &q);
    for (int k = 1; k < 4; k++)
      for (int i = 0; i < q.count; i++) q.c[k][i] = -q.c[k][i];
  }
  dropValuesBelowTop(ctx, 1, nargin);
  return StatusOk;
}

int natives::quaternionCat(EngineContext* ctx, int nargin, int, void* data) {
  const intptr_t mode = reinterpret_cast<intptr_t>(data);
  const bool withDimension = mode == 'c';
  const int operands = withDimension ? nargin - 1 : nargin;
  const int dimension = withDimension ? ConcatDimensionFromArgument : mode == 'v' ? 1 : 2;
  if (operands < 1 || (!withDimension && mode != 'h' && mode != 'v')) return ErrorIllegal;
  const int32_t descTop = ctx->descTop, dataUsed = ctx->dataUsed;
  const int32_t first = descTop / 3 - nargin;  // absolute index of the first argument
  const int32_t components = descTop / 3;      // of the first operand's w
  int st = StatusOk;
  for (int j = 0; j < operands && st == 0; j++)
    st = pushQuaternionComponents(ctx, positionOf(ctx, first + nargin - operands + j));
  // Component k of every operand in argument order (under them, for cat, a
  // copy of the dimension) joins into one array on top.
  for (int k = 0; k < 4 && st == 0; k++) {
    if (withDimension) st = copyValuesToTop(ctx, positionOf(ctx, first), 1);
    for (int j = 0; j < operands && st == 0; j++)
      st = copyValuesToTop(ctx, positionOf(ctx, components + 4 * j + k), 1);
    if (st == 0) st = concatenateValues(ctx, operands + (withDimension ? 1 : 0), dimension);
  }
  if (st == 0) st = joinQuaternionComponents(ctx);
  if (st) return failWith(ctx, descTop, dataUsed, st);
  dropValuesBelowTop(ctx, 1, nargin + 4 * operands);
  return StatusOk;
}
