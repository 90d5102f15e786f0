// The built-in chol: R = chol(A), the upper-triangular R with R' R = A
// (R^H R for a complex A), in place on the argument.
#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/cholesky.h"
#include "numerics/linalg/decomposition_builtins.h"

int natives::chol(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int n;
  double *re, *im;
  int st = decomposition::openSquareArgument(ctx, nargin, nargout, 1, &outputs, &n, &re, &im);
  if (st) return st;
  // A pivot that is not positive (or NaN): not positive definite.
  const bool ok = im ? decomposeCholeskyComplex(re, im, n) : decomposeCholeskyReal(re, n);
  return ok ? StatusOk : ErrorBadArgument;
}
