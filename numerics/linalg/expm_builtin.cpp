// expm(A): the result and the kernel's workspace are checked for room
// before anything is pushed, so an overflow leaves A as it was for the retry.
#include "numerics/linalg/expm_builtin.h"

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/pade_exponential.h"

int natives::expm(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  if (nargin != 1) return nargin < 1 ? ErrorTooFewArgin : ErrorTooManyArgin;
  int m, n;
  double *re, *im;
  int st = getDoubleMatrix(ctx, 0, &m, &n, &re, &im);
  if (st) return toNativeStatus(st);
  if (m != n) return ErrorNonSquareSize;
  if (n == 0) return StatusOk;
  const int64_t parts = im ? 2 : 1;
  const int64_t cells = int64_t(n) * n * parts;
  const int64_t work = padeExponentialWorkspace(n, im != nullptr);
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, cells + work)) return ErrorDataOverflow;
  double *resultRe, *resultIm;
  st = pushDoubleMatrix(ctx, n, n, &resultRe, im ? &resultIm : nullptr);
  if (st) return st;
  double* w = reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed);
  computePadeExponential(re, n, im != nullptr, resultRe, w);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
