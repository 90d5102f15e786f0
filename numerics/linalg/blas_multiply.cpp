// The matrix product through BLAS (DGEMM, ZGEMM). The engine's row-stored
// A (m x k) and B (k x n) are, read column by column, A' and B'; so
// C' = B' A' gives the row-stored C without reordering any operand.
#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/vm/callbyname.h"
#include "engine/vm/interp_internal.h"
#include "numerics/linalg/lapack_builtins.h"
#include "numerics/linalg/lapack_layouts.h"
#include "numerics/linalg/lapack_prototypes.h"
#include "numerics/linalg/lapack_workspace.h"
#include "numerics/linalg/scalar_operands.h"

namespace {

int callTimes(EngineContext* ctx) {
  return callFunctionByName(ctx, "times", currentLibraryScope(ctx), 2, 1, false, false, true);
}

// C' (n x m) = B' (n x k) A' (k x m), all column-major views of row storage.
void multiplyReal(const double* a, const double* b, double* c, LapackInt m, LapackInt n,
                  LapackInt k) {
  const double one = 1.0, zero = 0.0;
  dgemm_("N", "N", &n, &m, &k, &one, b, &n, a, &k, &zero, c, &n, 1, 1);
}

}  // namespace

int multiplyMatricesBlas(EngineContext* ctx, int nargin, int, void*) {
  if (nargin != 2) return nargin < 2 ? ErrorTooFewArgin : ErrorTooManyArgin;
  if (scaleByRealScalar(ctx, 1, 0, false) || scaleByRealScalar(ctx, 0, 1, false)) return StatusOk;
  if (checkArgumentSignature(ctx, 2, "CC") != 0) {
    if (checkArgumentSignature(ctx, 2, "AA") == 0 || isSingleScalar(ctx, 0) ||
        isSingleScalar(ctx, 1))
      return callTimes(ctx);
    return ErrorWrongType;
  }
  int m = 0, k = 0, kb = 0, n = 0;
  double *are, *aim, *bre, *bim;
  getDoubleMatrix(ctx, 1, &m, &k, &are, &aim);
  getDoubleMatrix(ctx, 0, &kb, &n, &bre, &bim);
  if ((m == 1 && k == 1) || (kb == 1 && n == 1)) return callTimes(ctx);
  if (m == 0 || kb == 0) {
    if (int st = checkLapackRoom(ctx, 0, 0, 0, 8)) return st;
    popValues(ctx, 2);
    return pushEmptyMatrix(ctx);
  }
  if (k != kb) return ErrorIncompatibleSize;
  const bool complex = aim != nullptr || bim != nullptr;
  const int64_t mn = int64_t(m) * n;
  LapackLayoutSize packed;
  if (aim != nullptr && bim != nullptr)
    packed.complexes(int64_t(m) * k).complexes(int64_t(k) * n).complexes(mn);
  int st = checkLapackRoom(ctx, 0, (complex ? 2 : 1) * mn, 1, packed.bytes);
  if (st) return st;
  double *cre, *cim = nullptr;
  pushDoubleMatrix(ctx, m, n, &cre, complex ? &cim : nullptr);
  if (aim != nullptr && bim != nullptr) {
    LapackWorkArea w = openLapackWorkArea(ctx);
    double* a = takeLapackComplexes(&w, int64_t(m) * k);
    double* b = takeLapackComplexes(&w, int64_t(k) * n);
    double* c = takeLapackComplexes(&w, mn);
    packComplexTransposedForLapack(are, aim, a, m, k);
    packComplexTransposedForLapack(bre, bim, b, k, n);
    const double one[2] = {1.0, 0.0}, zero[2] = {0.0, 0.0};
    zgemm_("N", "N", &n, &m, &k, one, b, &n, a, &k, zero, c, &n, 1, 1);
    unpackComplexTransposedFromLapack(c, cre, cim, m, n);
  } else {
    multiplyReal(are, bre, cre, m, n, k);
    if (aim != nullptr) multiplyReal(aim, bre, cim, m, n, k);
    if (bim != nullptr) multiplyReal(are, bim, cim, m, n, k);
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
