// sqrtm, logm and funm: A becomes its complex Schur form T = U^H A U in
// place, the diagonal of F receives f(T(k, k)) and the Parlett recurrence
// fills the rest. Everything is checked for room before the first change,
// so an overflow leaves the arguments as they were.
//
// funm calls its function value once per eigenvalue without recursion into
// the interpreter: each activation pushes the 1-based index and the value,
// prepares the call and returns; the re-entry (~1 inputs) finds, from the
// top down, the result, the index, F, U, fun and T.
#include "numerics/linalg/matrix_function_builtin.h"

#include <cstdint>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/natives.h"
#include "engine/vm/callbyname.h"
#include "numerics/linalg/schur.h"
#include "numerics/linalg/svd_workspace.h"
#include "numerics/linalg/triangular_function.h"

namespace {

enum : intptr_t { KindSquareRoot = 's', KindLogarithm = 'l', KindFunction = 'f' };

// "Non-vector array": fun gave anything but one value.
constexpr int ErrorNonVector = 22;

// T, U and F of one activation, F at depth `top`, U under it, then fun
// (funm only), then T.
struct Operands {
  int n;
  double *tRe, *tIm, *uRe, *uIm, *fRe, *fIm;
};

bool readSquareComplex(EngineContext* ctx, int depth, int n, double** re, double** im) {
  int rows = 0, columns = 0;
  return getDoubleMatrix(ctx, depth, &rows, &columns, re, im) == 0 && rows == n && columns == n &&
         *im != nullptr;
}

bool readOperands(EngineContext* ctx, int top, bool hasFun, Operands* o) {
  if (!isValidPosition(ctx, top + (hasFun ? 3 : 2))) return false;
  int rows = 0;
  if (getDoubleMatrix(ctx, top, &rows, &o->n, nullptr, nullptr) != 0 || rows != o->n) return false;
  return readSquareComplex(ctx, top, o->n, &o->fRe, &o->fIm) &&
         readSquareComplex(ctx, top + 1, o->n, &o->uRe, &o->uIm) &&
         readSquareComplex(ctx, top + (hasFun ? 3 : 2), o->n, &o->tRe, &o->tIm);
}

TriangularFunctionKind triangularKind(intptr_t kind) {
  if (kind == KindSquareRoot) return TriangularFunctionSquareRoot;
  if (kind == KindLogarithm) return TriangularFunctionLogarithm;
  return TriangularFunctionOther;
}

// F = U f(T) U^H from the filled diagonal; F (real when its imaginary part
// is rounding) replaces T, U and fun, with the estimate under it.
int finish(EngineContext* ctx, intptr_t kind, int nargout) {
  const bool hasFun = kind == KindFunction;
  Operands o;
  if (!readOperands(ctx, 0, hasFun, &o)) return ErrorIllegal;
  uint8_t significant = 0;
  double estimate = 0;
  const bool exists = evaluateTriangularMatrixFunction(
      o.tRe, o.tIm, o.uRe, o.uIm, o.n, o.fRe, o.fIm, triangularKind(kind), &significant, &estimate);
  if (!significant) dropImaginaryPart(ctx);
  dropValuesBelowTop(ctx, 1, hasFun ? 3 : 2);
  if (nargout >= 2) {
    // T and U are gone: the estimate has room.
    int st = pushRealScalar(ctx, estimate);
    if (st != 0) return st;
    rotateTopValues(ctx, 2, 1);
  }
  if (!exists) warnNoSquareRoot(ctx);
  return StatusOk;
}

// fun of T(k, k): the index k + 1 and the value (real when its imaginary
// part is zero) are pushed and the call of fun, four values down, prepared.
// Without room the call waits behind a marker that carries k.
int callOnDiagonal(EngineContext* ctx, int k) {
  Operands o;
  if (!readOperands(ctx, 0, true, &o) || k < 0 || k >= o.n) return ErrorIllegal;
  const int64_t at = int64_t(k) * o.n + k;
  const double re = o.tRe[at], im = o.tIm[at];
  int st = pushRealScalar(ctx, k + 1);
  if (st == 0) {
    st = im == 0 ? pushRealScalar(ctx, re) : pushComplexScalar(ctx, re, im);
    if (st == 0) {
      st = prepareFunctionValueCall(ctx, 4, 1, 1, 1);
      if (st == 0) return StatusOk;
      popValues(ctx, 1);
    }
    popValues(ctx, 1);
  }
  return isOverflowStatus(st) ? deferFunctionValueCall(ctx, st, k) : st;
}

// funm entered again: a deferred call, or fun's result for the index under it.
int reenterFunction(EngineContext* ctx, int nargin, int nargout) {
  const int results = ~nargin;
  int32_t progress = 0;
  if (takeDeferredCallMarker(ctx, results, &progress)) return callOnDiagonal(ctx, progress);
  if (results != 1) return ErrorWrongType;
  // Room for the marker of a call that cannot be prepared.
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  int rows = 0, columns = 0;
  double *re = nullptr, *im = nullptr;
  int st = getDoubleMatrix(ctx, 0, &rows, &columns, &re, &im);
  if (st != 0) return toNativeStatus(st);
  if (rows != 1 || columns != 1) return ErrorNonVector;
  double index = 0;
  Operands o;
  if (getRealScalar(ctx, 1, &index) != 0 || !readOperands(ctx, 2, true, &o) || !(index >= 1) ||
      index > o.n)
    return ErrorIllegal;
  const int k = int(index) - 1;
  const int64_t at = int64_t(k) * o.n + k;
  o.fRe[at] = re[0];
  o.fIm[at] = im ? im[0] : 0;
  popValues(ctx, 2);
  return k + 1 < o.n ? callOnDiagonal(ctx, k + 1) : finish(ctx, KindFunction, nargout);
}

// A 0 x 0 matrix is its own result, with the estimate 0.
int finishEmpty(EngineContext* ctx, int nargin, int nargout) {
  if (nargout >= 2) {
    int st = reserveRoom(ctx, 1, 1);
    if (st != 0) return st;
  }
  popValues(ctx, nargin - 1);
  if (nargout < 2) return StatusOk;
  pushRealScalar(ctx, 0);
  rotateTopValues(ctx, 2, 1);
  return StatusOk;
}

int start(EngineContext* ctx, int nargin, int nargout, intptr_t kind) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st != 0) return st;
  int rows = 0, n = 0;
  double *re = nullptr, *im = nullptr;
  st = getDoubleMatrix(ctx, nargin - 1, &rows, &n, &re, &im);
  if (st != 0) return toNativeStatus(st);
  if (rows != n) return ErrorNonSquareSize;
  if (n == 0) return finishEmpty(ctx, nargin, nargout);
  // A's imaginary part, U, F, the Schur iteration's 2n doubles, the index
  // and the value of funm's call (or the estimate); five descriptors.
  const int64_t nn = int64_t(n) * n;
  st = reserveRoom(ctx, 5, (im ? 0 : nn) + 4 * nn + 2 * int64_t(n) + 3);
  if (st != 0) return st;
  const bool hasFun = kind == KindFunction;
  if (hasFun) rotateTopValues(ctx, 2, 1);
  makeTopValueComplex(ctx, nullptr);
  if (hasFun) rotateTopValues(ctx, 2, 1);
  double *uRe = nullptr, *uIm = nullptr, *tRe = nullptr, *tIm = nullptr;
  pushDoubleMatrix(ctx, n, n, &uRe, &uIm);
  getDoubleMatrix(ctx, hasFun ? 2 : 1, nullptr, nullptr, &tRe, &tIm);
  void* work = nullptr;
  getDataStackFreeSpace(ctx, nullptr, &work);
  if (!computeComplexSchurForm(tRe, tIm, n, uRe, uIm, static_cast<double*>(work))) {
    popValues(ctx, 1);
    return ErrorNoConvergence;
  }
  pushZeroMatrix(ctx, n, n, true);
  if (hasFun) return callOnDiagonal(ctx, 0);
  Operands o;
  readOperands(ctx, 0, false, &o);
  for (int k = 0; k < n; k++) {
    const int64_t at = int64_t(k) * n + k;
    const elementary::Complex f = kind == KindSquareRoot
                                      ? elementary::complexSqrt(o.tRe[at], o.tIm[at])
                                      : elementary::complexLog(o.tRe[at], o.tIm[at]);
    o.fRe[at] = f.re;
    o.fIm[at] = f.im;
  }
  return finish(ctx, kind, nargout);
}

}  // namespace

void warnNoSquareRoot(EngineContext* ctx) {
  static const char text[] =
      "Warning: sqrtm: no square root (singular matrix with a defective zero eigenvalue)";
  writeErrorStreamLine(ctx, text, int(sizeof text) - 1);
}

int natives::matrixFunction(EngineContext* ctx, int nargin, int nargout, void* data) {
  const intptr_t kind = reinterpret_cast<intptr_t>(data);
  if (nargin < 0)
    return kind == KindFunction ? reenterFunction(ctx, nargin, nargout) : ErrorIllegal;
  return start(ctx, nargin, nargout, kind);
}
