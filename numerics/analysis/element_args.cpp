/*
 * Gathers the arguments of an element-wise built-in and, after its loop has filled the target's
 * array, trims the stack to that array.
 */
#include "numerics/analysis/element_args.h"

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"

int readElementArgs(EngineContext* ctx, int n, ElementArgs* a) {
  a->n = n;
  int st = getArgsWithCommonSize(ctx, n, &a->d, a->dims, &a->count, a->re, a->im, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, a->isNonScalar);
  if (st) return toNativeStatus(st);
  a->target = n - 1;
  // Position 0 is the stack top, so the first argument sits at n - 1.
  for (int p = n - 1; p >= 0; p--) {
    if (a->isNonScalar[p]) {
      a->target = p;
      break;
    }
  }
  return StatusOk;
}

int keepTarget(EngineContext* ctx, const ElementArgs& a) {
  // For n = 3 and target = 1, pops one value above the target, then drops one beneath.
  popValues(ctx, a.target);
  dropValuesBelowTop(ctx, 1, a.n - 1 - a.target);
  return dropImaginaryPart(ctx);
}
