// orth and null: orthonormal bases of the range and the null space, from the
// singular vectors of svd.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/finite_check.h"
#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_builtins.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

constexpr double DefaultFactor = 1e-12;

// Columns first .. first+count-1 of the matrix at position, pushed as a new
// value (complex when the matrix is).
void pushColumns(EngineContext* ctx, int position, int first, int count) {
  int rows, cols;
  double *re, *im;
  getDoubleMatrix(ctx, position, &rows, &cols, &re, &im);
  double *xre, *xim;
  pushDoubleMatrix(ctx, rows, count, &xre, im ? &xim : nullptr);
  if (rows == 0 || count == 0) return;
  copyLeadingColumns(re + first, rows, cols, xre, count);
  if (im) copyLeadingColumns(im + first, rows, cols, xim, count);
}

int subspace(EngineContext* ctx, int nargin, bool nullSpace) {
  ToleranceArgs t;
  t.tol = -1;
  int st = readToleranceArgs(ctx, nargin, 1, &t);
  if (st) return st;
  int m, n;
  double *re, *im;
  if (getDoubleMatrix(ctx, nargin - 1, &m, &n, &re, &im)) return ErrorWrongType;
  if (!allFinite(re, im, int64_t(m) * n)) return refuseNonFiniteMatrix(ctx);
  // svd's peak, then the basis beside U, S and V.
  const SvdFactorShape f = getSvdFactorShape(m, n, im != nullptr, false);
  const int64_t basis = (nullSpace ? int64_t(n) * n : int64_t(m) * m) * (im ? 2 : 1);
  st = reserveRoom(ctx, f.pushes + 1, f.cells + basis);
  if (st) return st;
  popValues(ctx, t.named);
  st = natives::svd(ctx, 1, 3, nullptr);
  if (st) return st;

  // V, S and U, U on top.
  int rows, cols;
  double* s;
  getDoubleMatrix(ctx, 1, &rows, &cols, &s, nullptr);
  const int k = std::min(rows, cols);
  // Only exactly -1 asks for the default; any other value is used as given.
  if (t.tol == -1 && k > 0) t.tol = std::max(rows, cols) * s[0] * DefaultFactor;
  int q = 0;
  while (q < k && s[int64_t(q) * cols + q] > t.tol) q++;
  if (nullSpace) {
    popValues(ctx, 2);
    pushColumns(ctx, 0, q, n - q);
  } else {
    pushColumns(ctx, 0, 0, q);
    dropValuesBelowTop(ctx, 1, 2);
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

}  // namespace

int natives::orth(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  return subspace(ctx, nargin, false);
}

int natives::null(EngineContext* ctx, int nargin, int /*nargout*/, void* /*data*/) {
  return subspace(ctx, nargin, true);
}
