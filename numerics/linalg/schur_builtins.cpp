// The built-ins schur, hess and balance: similarity transformations of a
// square matrix in place on the argument, with the transforming matrix
// pushed above it when a second output is asked for.
#include <algorithm>
#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/balance.h"
#include "numerics/linalg/decomposition_builtins.h"
#include "numerics/linalg/householder.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

using decomposition::squareCells;
using decomposition::tailDoubles;

// T real quasi-triangular on [T] or [T, U]: both made complex and turned
// into the complex triangular form.
void convertToComplexSchur(EngineContext* ctx, int n, int outputs) {
  // makeTopValueComplex works on the top value, so with [T, U] the matrix U is converted first,
  // the pair is rotated to bring T up, T is converted, and a second rotation restores the order.
  void* im;
  if (outputs == 2) {
    makeTopValueComplex(ctx, &im);
    rotateTopValues(ctx, 2, 1);
  }
  makeTopValueComplex(ctx, &im);
  if (outputs == 2) rotateTopValues(ctx, 2, 1);
  double *tre, *tim, *ure = nullptr, *uim = nullptr;
  // T lies at position outputs - 1: 1 when U is above it, 0 when it is alone. With one output ure
  // and uim stay null and T alone is converted. The pointers are fetched after both conversions.
  getDoubleMatrix(ctx, outputs - 1, nullptr, nullptr, &tre, &tim);
  if (outputs == 2) getDoubleMatrix(ctx, 0, nullptr, nullptr, &ure, &uim);
  convertRealSchurToComplexSchur(tre, tim, ure, uim, n);
}

}  // namespace

int natives::schur(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int st = decomposition::checkCounts(nargin, nargout, 1, 2, 2, &outputs);
  if (st) return st;
  st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  char option = 0;
  if (nargin == 2) {
    st = decomposition::getOptionLetter(ctx, 0, &option);
    if (st) return st;
    // Letter 0 passes too and acts like 'r', since only 'c' is tested below.
    if (option != 0 && option != 'c' && option != 'r')
      return reportUnknownOptionArgument(ctx, 0, "schur takes 'real' or 'complex'");
  }
  int n;
  double *re, *im;
  // The option lies above the matrix, which is therefore at position nargin - 1.
  st = decomposition::getSquareMatrix(ctx, nargin - 1, &n, &re, &im);
  if (st) return st;
  // The complex form of a real matrix makes T and U complex at the end.
  const bool toComplex = !im && option == 'c';
  // U counts only for a second output; the work array takes n doubles for a real matrix and 2n for
  // a complex one. The iteration and the later conversion follow each other, so the larger of the
  // two needs is reserved, not their sum.
  const int64_t during = squareCells(n, im) * (outputs - 1) + (im ? 2 : 1) * int64_t(n);
  const int64_t after = squareCells(n, false) + (outputs == 2 ? squareCells(n, true) : 0);
  st = reserveRoom(ctx, 1, toComplex ? std::max(during, after) : during);
  if (st) return st;
  if (nargin == 2) popValues(ctx, 1);
  double *ure = nullptr, *uim = nullptr;
  if (outputs == 2) pushDoubleMatrix(ctx, n, n, &ure, im ? &uim : nullptr);
  // U is pushed by now, so an empty matrix still leaves as many values as were asked for.
  if (n == 0) return StatusOk;
  if (im) {
    if (!computeComplexSchurForm(re, im, n, ure, uim, tailDoubles(ctx, 2 * int64_t(n))))
      return ErrorNoConvergence;
    return StatusOk;
  }
  uint8_t pairs = 0;
  if (!computeRealSchurForm(re, n, ure, &pairs, tailDoubles(ctx, n))) return ErrorNoConvergence;
  // Without a 2 x 2 block T is already triangular, so T and U stay real even when 'complex' was
  // given.
  if (toComplex && pairs) convertToComplexSchur(ctx, n, outputs);
  return StatusOk;
}

int natives::hess(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int n;
  double *re, *im;
  int st = decomposition::openSquareArgument(ctx, nargin, nargout, 2, &outputs, &n, &re, &im);
  if (st) return st;
  st = reserveRoom(ctx, 1, squareCells(n, im) * (outputs - 1) + (im ? 2 : 1) * int64_t(n));
  if (st) return st;
  double *pre = nullptr, *pim = nullptr;
  if (outputs == 2) pushDoubleMatrix(ctx, n, n, &pre, im ? &pim : nullptr);
  // Taken after the push, from the room reserved above for both the matrix and the work array.
  double* work = tailDoubles(ctx, (im ? 2 : 1) * int64_t(n));
  if (im)
    reduceToHessenbergComplex(re, im, n, pre, pim, work);
  else
    reduceToHessenbergReal(re, n, pre, work);
  return StatusOk;
}

int natives::balance(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int n;
  double *re, *im;
  int st = decomposition::openSquareArgument(ctx, nargin, nargout, 2, &outputs, &n, &re, &im);
  if (st) return st;
  // The transforming matrix is real even for a complex argument, hence the false.
  st = reserveRoom(ctx, 1, squareCells(n, false) * (outputs - 1) + n);
  if (st) return st;
  double* t = nullptr;
  if (outputs == 2) pushDoubleMatrix(ctx, n, n, &t, nullptr);
  double* scale = tailDoubles(ctx, n);
  balanceMatrix(re, im, n, scale);
  // The n factors are put into the first n cells of t, and setDiagonal then gets t both as its
  // source and as the matrix to fill.
  if (t) {
    std::copy(scale, scale + n, t);
    setDiagonal(t, n, n, t);
  }
  return StatusOk;
}
