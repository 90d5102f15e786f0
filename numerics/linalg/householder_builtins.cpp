// The built-ins householder and householderapply: the reflection
// I - beta v v' that maps a column x to a multiple of the first unit vector,
// and such a reflection applied to a matrix from the left or the right.
#include <cstdint>
#include <initializer_list>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/option_report.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/linalg/decomposition_builtins.h"
#include "numerics/linalg/householder.h"
#include "numerics/linalg/svd_workspace.h"

// [v, beta] = householder(x): v replaces x, beta under it. An empty x is
// its own v with beta = 1.
int natives::householder(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int st = decomposition::checkCounts(nargin, nargout, 1, 1, 2, &outputs);
  if (st) return st;
  int m, n;
  double *re, *im;
  st = getDoubleMatrix(ctx, 0, &m, &n, &re, &im);
  if (st) return toNativeStatus(st);
  const bool empty = int64_t(m) * n == 0;
  if (!empty && n != 1) return decomposition::ErrorNonColumnVector;
  st = reserveRoom(ctx, 2, 1 + (empty ? 0 : (im ? 2 : 1) * int64_t(m)));
  if (st) return st;
  double beta = 1;
  if (!empty) {
    double *vre, *vim;
    pushDoubleMatrix(ctx, m, 1, &vre, im ? &vim : nullptr);
    if (im)
      computeHouseholderVectorComplex(re, im, m, 1, vre, vim, &beta);
    else
      computeHouseholderVectorReal(re, m, 1, vre, &beta);
  }
  if (outputs == 2) {
    pushRealScalar(ctx, beta);
    rotateTopValues(ctx, 2, 1);
  }
  if (!empty) dropValuesBelowTop(ctx, outputs, 1);
  return StatusOk;
}

namespace {

// The side word: the left unless it begins with "r".
int readSide(EngineContext* ctx, bool* right) {
  char side;
  const int st = decomposition::getOptionLetter(ctx, 0, &side);
  if (st) return st;
  if (side != 0 && side != 'l' && side != 'r')
    return reportUnknownOptionArgument(ctx, 0, "the sides are 'l' (left) and 'r' (right)");
  *right = side == 'r';
  return StatusOk;
}

// [A, u] with A real and u complex: A gets a zero imaginary part.
void makeMatrixComplex(EngineContext* ctx) {
  rotateTopValues(ctx, 2, 1);
  void* im;
  makeTopValueComplex(ctx, &im);
  rotateTopValues(ctx, 2, 1);
}

}  // namespace

// householderapply(A, u, beta, side): A with I - beta u u' (u u^H for a
// complex u) applied from the left (the default) or the right, in place.
int natives::householderapply(EngineContext* ctx, int nargin, int nargout, void* /*data*/) {
  int outputs;
  int st = decomposition::checkCounts(nargin, nargout, 3, 4, 1, &outputs);
  if (st) return st;
  st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  bool right = false;
  if (nargin == 4) {
    st = readSide(ctx, &right);
    if (st) return st;
  }
  const int at = nargin - 3;  // beta; u and A below it
  double beta;
  st = getRealScalar(ctx, at, &beta);
  if (st) return st;
  int um, un, m, n;
  double *ure, *uim, *are, *aim;
  st = getDoubleMatrix(ctx, at + 1, &um, &un, &ure, &uim);
  if (st) return st;
  if (um > 0 && un != 1) return decomposition::ErrorNonColumnVector;
  st = getDoubleMatrix(ctx, at + 2, &m, &n, &are, &aim);
  if (st) return st;
  if (um != (right ? n : m)) return ErrorIncompatibleSize;
  const bool widen = uim && !aim;
  if (widen && !hasDataRoom(ctx, int64_t(m) * n)) return ErrorDataOverflow;

  popValues(ctx, at + 1);
  if (widen) makeMatrixComplex(ctx);
  getDoubleMatrix(ctx, 0, nullptr, nullptr, &ure, &uim);
  getDoubleMatrix(ctx, 1, nullptr, nullptr, &are, &aim);
  if (uim) {
    if (right)
      applyHouseholderRightComplex(are, aim, m, n, ure, uim, beta, 0, n);
    else
      applyHouseholderLeftComplex(are, aim, m, n, ure, uim, beta, 0, m);
  } else {
    for (double* part : {are, aim}) {
      if (!part) continue;
      if (right)
        applyHouseholderRightReal(part, m, n, ure, beta, 0, n);
      else
        applyHouseholderLeftReal(part, m, n, ure, beta, 0, m);
    }
  }
  popValues(ctx, 1);
  return StatusOk;
}
