/*
 * Sizes and reserves stack space for the SVD builtins and reads their tolerance arguments. A
 * caller passes a computed cell count to reserveRoom before a kernel writes there, so the counts
 * must follow the kernels' memory layout exactly.
 */
#include "numerics/linalg/svd_workspace.h"

#include "engine/core/names.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/svd.h"

int reserveRoom(EngineContext* ctx, int pushes, int64_t cells) {
  const int64_t words = int64_t(ctx->descTop) + 3 * int64_t(pushes);
  // Equality fails too, keeping one word free: top 90, 4 pushes and capacity 100 give 102 words
  // and a shortfall of 4 * 3.
  if (words >= ctx->descCapacity) {
    noteShortfall(ctx, ErrorStackOverflow, 4 * (words + 1 - ctx->descCapacity));
    return ErrorStackOverflow;
  }
  return hasDataRoom(ctx, cells) ? StatusOk : ErrorDataOverflow;
}

int64_t singularValueCells(int m, int n, bool complex) {
  // The n results, 3n + 1 of work, the 2m x 2n real matrix and its 2n values.
  if (complex) return 4 * int64_t(m) * n + 6 * int64_t(n) + 1;
  return n / 2 + 2 * int64_t(n) + 1;
}

bool computeSingularValues(double* re, double* im, int m, int n, double* workspace,
                           double** values) {
  *values = workspace;
  if (im) return computeComplexSingularValues(re, im, m, n, workspace, workspace + n);
  // Unlike the complex branch, this one destroys the matrix in re.
  return decomposeSvdReal(re, m, n, workspace, nullptr, workspace + n);
}

SvdFactorShape getSvdFactorShape(int m, int n, bool complex, bool economy) {
  SvdFactorShape s{m, n, economy && m > n ? n : m, economy && m < n ? m : n, complex, 0, 3};
  const int64_t parts = complex ? 2 : 1;
  s.cells = (int64_t(n) * s.k2 + int64_t(m) * s.k1) * parts + int64_t(s.k1) * s.k2;
  if (complex) {
    // The values, and the kernel's own workspace.
    s.cells += n + complexSvdWorkspace(m, n, s.k1, s.k2);
    return s;
  }
  // The kernel sees the wider of A and A': w columns, a w x w V, its work
  // and int32 index, and scratch for the values when S is smaller.
  const int64_t w = m > n ? m : n;
  s.cells += w / 2 + w * (w + 1) + 1;
  // An economy S can be too small to hold the w values: 5 x 2 gives 4 cells against 5.
  if (int64_t(s.k1) * s.k2 < w) s.cells += w;
  if (m > n) {
    s.cells += int64_t(m) * n;
    s.pushes++;
  }
  return s;
}

int readToleranceArgs(EngineContext* ctx, int nargin, int maxPositional, ToleranceArgs* args) {
  moveNamedArgsToTop(ctx, nargin);
  const NameKey tolKey = lookupNameKey(ctx, "tol", 3);
  args->named = 0;
  // Each pair takes two slots, the value above its marker; if tol= is repeated, the deepest pair
  // is read last and wins.
  while (args->named + 2 <= nargin && valueFlags(ctx, args->named + 1) == ValueFlagNamedArgMarker) {
    if (tolKey == 0 || valueInfo(ctx, args->named + 1) != tolKey)
      return reportNamedArgumentAt(ctx, args->named + 1, "tol= is the only named argument");
    const int st = getRealScalar(ctx, args->named, &args->tol);
    if (st) return toNativeStatus(st);
    args->named += 2;
  }
  args->positional = nargin - args->named;
  return args->positional > maxPositional ? ErrorTooManyArgin : StatusOk;
}

void setDiagonal(double* s, int k1, int k2, const double* values) {
  // Runs backwards so that values may start at s: with k2 = 3, s[4] takes values[1] before s[1] is
  // cleared.
  for (int64_t e = int64_t(k1) * k2 - 1; e >= 0; e--) {
    const int64_t r = e / k2, c = e % k2;
    s[e] = r == c ? values[r] : 0;
  }
}
