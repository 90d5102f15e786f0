// Result helpers shared by the relational natives.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/value_stack.h"

// Replaces the top n values by a 1 x 1 logical. The values are popped first
// so that the result can take their cells; a push that fails has written
// nothing, so restoring the two stack tops brings the values back untouched
// and a retry after growth finds its arguments.
inline int replaceWithLogicalScalar(EngineContext* ctx, int n, bool truth) {
  const int32_t descTop = ctx->descTop;
  const int32_t dataUsed = ctx->dataUsed;
  popValues(ctx, n);
  int st = pushLogicalScalar(ctx, truth ? 1 : 0);
  if (st) {
    ctx->descTop = descTop;
    ctx->dataUsed = dataUsed;
  }
  return st;
}
