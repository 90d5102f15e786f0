// transpose and ctranspose: 2-D values in place through transposeTopValue,
// N-d values by exchanging their first two dimensions with permute.
#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/natives.h"
#include "engine/natives/rearrange.h"
#include "engine/natives/reduce.h"

int natives::transpose(EngineContext* ctx) {
  int st = checkArgumentSignature(ctx, 1, nullptr);
  if (st) return st;
  st = transposeTopValue(ctx);
  if (st == StatusOk || st == ErrorStackOverflow || st == ErrorDataOverflow) return st;
  double* pair;
  if ((st = pushDoubleMatrix(ctx, 1, 2, &pair, nullptr)) != 0) return st;
  pair[0] = 2;
  pair[1] = 1;
  const int32_t top = ctx->descTop;
  st = permuteDimensions(ctx, 0);
  // A permute that refused the value left both arguments: take the pair off
  // again so that an overload or a retry finds the value as given.
  if (st != StatusOk && ctx->descTop == top) popValues(ctx, 1);
  return toNativeStatus(st);
}

int natives::ctranspose(EngineContext* ctx) {
  int st = transpose(ctx);
  if (st) return st;
  const int32_t* d = descriptorAt(ctx, 0);
  bool complex = isPlainFlags(d[0]) && (d[0] & ValueFlagComplex);
  if (d[0] == ValueFlagTypedBlock && d[2] == BlockKindNumericArray)
    complex = isComplexCode(blockWord(dataAt(ctx, 0), 0));
  return complex ? conj(ctx) : StatusOk;
}
