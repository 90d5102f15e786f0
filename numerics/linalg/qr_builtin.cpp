// The built-in qr: R = qr(A), [Q, R] = qr(A) and [Q, R, E] = qr(A) with
// column pivoting, each with a second argument 0 for the economy size.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/decomposition_builtins.h"
#include "numerics/linalg/householder.h"
#include "numerics/linalg/svd.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

struct QrShape {
  int m, n, outputs;
  bool complex, economy;
  // A tall matrix in the economy form gets new n x n R and m x n Q.
  bool trimmed() const { return economy && m > n; }
  int64_t parts() const { return complex ? 2 : 1; }
  int64_t qCells() const { return outputs >= 2 ? int64_t(m) * m * parts() : 0; }
  int64_t eCells() const {
    if (outputs < 3) return 0;
    return economy ? n : int64_t(n) * n;
  }
  // The kernel's workspace (2n cells of column norms when pivoting), and n
  // cells for the permutation when pivoting.
  int64_t workCells() const { return parts() * m + (outputs == 3 ? 3 * int64_t(n) : n); }
  int64_t trimCells() const {
    if (!trimmed()) return 0;
    return (int64_t(n) * n + (outputs >= 2 ? int64_t(m) * n : 0)) * parts();
  }
};

// E from the column order: a row of 1-based indices in the economy form,
// else the permutation matrix with A E = Q R.
void fillPermutation(double* e, const int32_t* perm, const QrShape& s) {
  if (s.economy) {
    for (int k = 0; k < s.n; k++) e[k] = perm[k] + 1;
    return;
  }
  std::fill(e, e + int64_t(s.n) * s.n, 0.0);
  for (int k = 0; k < s.n; k++) e[int64_t(perm[k]) * s.n + k] = 1;
}

// The leading rows x cols block of the rows0 x cols0 matrix at position,
// pushed as a new matrix.
void pushLeadingBlock(EngineContext* ctx, int position, int cols0, int rows, int cols) {
  double *re, *im, *tre, *tim;
  getDoubleMatrix(ctx, position, nullptr, nullptr, &re, &im);
  pushDoubleMatrix(ctx, rows, cols, &tre, im ? &tim : nullptr);
  copyLeadingColumns(re, rows, cols0, tre, cols);
  if (im) copyLeadingColumns(im, rows, cols0, tim, cols);
}

// [R] or [R, Q] (Q on top) above E or nothing: R cut to its first n rows,
// Q to its first n columns.
void trimToEconomy(EngineContext* ctx, const QrShape& s) {
  const int kept = s.outputs >= 2 ? 2 : 1;
  pushLeadingBlock(ctx, kept - 1, s.n, s.n, s.n);
  if (kept == 2) pushLeadingBlock(ctx, 1, s.m, s.m, s.n);
  dropValuesBelowTop(ctx, kept, kept);
}

}  // namespace

int natives::qr(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  QrShape s{};
  int st = decomposition::checkCounts(nargin, nargout, 1, 2, 3, &s.outputs);
  if (st) return st;
  st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  if (nargin == 2) {
    bool full;
    st = getLogicalScalar(ctx, 0, &full);
    if (st) return st;
    s.economy = !full;
  }
  double *re, *im;
  st = getDoubleMatrix(ctx, nargin - 1, &s.m, &s.n, &re, &im);
  if (st) return st;
  s.complex = im != nullptr;
  const int64_t during = s.qCells() + s.eCells() + s.workCells();
  const int64_t after = s.qCells() + s.eCells() + s.trimCells();
  st = reserveRoom(ctx, 4, std::max(during, after));
  if (st) return st;
  if (nargin == 2) popValues(ctx, 1);

  double *qre = nullptr, *qim = nullptr, *e = nullptr;
  if (s.outputs >= 2) pushDoubleMatrix(ctx, s.m, s.m, &qre, s.complex ? &qim : nullptr);
  if (s.outputs == 3) pushDoubleMatrix(ctx, s.economy ? 1 : s.n, s.n, &e, nullptr);
  void* tail;
  getDataStackTail(ctx, int(s.workCells()), &tail);
  double* work = static_cast<double*>(tail);
  int32_t* perm = s.outputs == 3
                      ? reinterpret_cast<int32_t*>(work + s.parts() * s.m + 2 * int64_t(s.n))
                      : nullptr;
  if (s.complex)
    decomposeQrComplex(re, im, s.m, s.n, qre, qim, perm, work);
  else
    decomposeQrReal(re, s.m, s.n, qre, perm, work);
  if (perm) {
    fillPermutation(e, perm, s);
    rotateTopValues(ctx, 3, 2);
  }
  if (s.trimmed()) trimToEconomy(ctx, s);
  return StatusOk;
}
