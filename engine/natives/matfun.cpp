// inv, det and the matrix power. Inversion solves x X = I in place with the
// identity pushed above x; the power squares and multiplies in two work
// matrices lent from the free data stack; a scalar to a matrix power goes
// through the matrix exponential. Room is checked before an operand
// changes, so an overflow leaves the stack as it was for the retry.
#include <algorithm>
#include <cmath>

#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/arith_kernels.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/matmul.h"
#include "engine/natives/matmul_internal.h"
#include "numerics/analysis/matrix_exponential.h"
#include "numerics/linalg/elimination.h"

namespace {

// The largest exponent magnitude of a matrix power.
constexpr int MaxMatrixPower = 1023;

void setIdentity(double* a, int n) {
  std::fill(a, a + int64_t(n) * n, 0.0);
  for (int i = 0; i < n; i++) a[int64_t(i) * n + i] = 1;
}

// P = x^power for power >= 2 by square-and-multiply, from the highest bit
// down; work holds two matrices of x's cells. The result is copied over x.
void raiseByRepeatedSquaring(const PlainOperand& x, int power, double* work) {
  const int n = x.rows;
  const int64_t cells = x.cells;
  double* p = work;
  double* t = work + cells;
  std::copy(x.re, x.re + cells, p);
  int bit = 0;
  while ((power >> (bit + 1)) != 0) bit++;
  for (bit--; bit >= 0; bit--) {
    if (x.im) {
      multiplyComplexMatrices(n, n, n, p, p, t);
    } else {
      multiplyRealMatrices(n, n, n, p, p, t);
    }
    if ((power >> bit) & 1) {
      if (x.im)
        multiplyComplexMatrices(n, n, n, t, x.re, p);
      else
        multiplyRealMatrices(n, n, n, t, x.re, p);
    } else {
      std::swap(p, t);
    }
  }
  std::copy(p, p + cells, x.re);
}

// x ^ y with x a plain matrix that is not a scalar.
int raiseMatrixToPower(EngineContext* ctx, PlainOperand x, const PlainOperand& y) {
  if (y.im || y.cells != 1) return ErrorNotSupported;
  const double e = y.re[0];
  if (!isIntegerValued(e) || e < -MaxMatrixPower || e > MaxMatrixPower) return ErrorNotSupported;
  if (x.rows == 0) {
    popValues(ctx, 1);
    return StatusOk;
  }
  if (x.rows != x.columns) return ErrorNonSquareSize;
  const int n = x.rows;
  const int power = int(e);
  if (power == 0) {
    // The identity fits in the cells that x and y free.
    popValues(ctx, 2);
    double* re;
    int st = pushDoubleMatrix(ctx, n, n, &re, nullptr);
    if (st) return st;
    setIdentity(re, n);
    return StatusOk;
  }
  const int magnitude = power < 0 ? -power : power;
  const int64_t work = magnitude >= 2 ? 2 * int64_t(x.cells) : power < 0 ? x.cells : 0;
  if (int64_t(ctx->dataUsed) + work >= ctx->dataCapacity) return ErrorDataOverflow;
  if (power < 0 && !getPermutationWorkspace(ctx, 0, n)) return ErrorStackOverflow;
  popValues(ctx, 1);
  if (power < 0) {
    int st = invertTopMatrix(ctx, x);
    if (st) return st;
    natives::readPlainOperand(ctx, 0, &x);
  }
  if (magnitude >= 2)
    raiseByRepeatedSquaring(x, magnitude, reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed));
  return StatusOk;
}

// x ^ Y with x a plain scalar and Y a plain matrix: exp(log(x) Y). A real Y
// becomes complex in place when x is complex; that, the result and the
// exponential's workspace are checked for room before anything changes.
int raiseScalarToMatrix(EngineContext* ctx, const PlainOperand& x, PlainOperand y) {
  if (y.rows == 0) {
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  if (y.rows != y.columns) return ErrorNonSquareSize;
  const int n = y.rows;
  const double xRe = x.re[0], xIm = x.im ? x.im[0] : 0;
  const bool complex = x.im || y.im;
  const int64_t count = int64_t(n) * n;
  const int64_t parts = complex ? 2 : 1;
  const int64_t need = (complex && !y.im ? count : 0) + count * parts + (2 * count + n) * parts;
  if (!hasDescriptorRoom(ctx)) return ErrorStackOverflow;
  if (!hasDataRoom(ctx, need)) return ErrorDataOverflow;
  if (complex && !y.im) {
    void* im;
    makeTopValueComplex(ctx, &im);
    y.im = static_cast<double*>(im);
  }
  double *re, *im;
  pushDoubleMatrix(ctx, n, n, &re, complex ? &im : nullptr);
  double* work = reinterpret_cast<double*>(ctx->dataBase + ctx->dataUsed);
  if (complex)
    raiseComplexScalarToMatrixPower(xRe, xIm, y.re, n, re, work);
  else
    raiseRealScalarToMatrixPower(xRe, y.re, n, re, work);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

// x ^ y for two plain scalars. Real operands keep a real result unless a
// negative base meets a non-integer exponent.
void raiseScalarToScalar(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y) {
  const double a = x.re[0];
  const double u = y.re[0];
  if (!x.im && !y.im) {
    if (u == 2.0) return replaceTopWithScalar(ctx, 2, a * a, 0, false);
    if (!(a < 0)) return replaceTopWithScalar(ctx, 2, std::pow(a, u), 0, false);
    if (isIntegerValued(u)) {
      const double p = std::pow(-a, u);
      const bool odd = (uint64_t(truncateToInt64(u)) & 1) != 0;
      return replaceTopWithScalar(ctx, 2, odd ? -p : p, 0, false);
    }
  }
  double re, im;
  raiseComplexPower(a, x.im ? x.im[0] : 0, u, y.im ? y.im[0] : 0, &re, &im);
  replaceTopWithScalar(ctx, 2, re, im, im < 0 || im > 0);
}

}  // namespace

int invertTopMatrix(EngineContext* ctx, const PlainOperand& x) {
  const int n = x.rows;
  if (isScalarOperand(x)) {
    if (x.im) {
      // 1/x as the element-wise division gives it.
      const elementary::Complex r = elementary::divideByComplex({1, 0}, {x.re[0], x.im[0]});
      x.re[0] = r.re;
      x.im[0] = r.im;
    } else {
      x.re[0] = 1 / x.re[0];
    }
    return StatusOk;
  }
  // The pivot order goes above the identity's descriptor.
  if (!getPermutationWorkspace(ctx, 3, n)) return ErrorStackOverflow;
  double *re, *im;
  int st = pushDoubleMatrix(ctx, n, n, &re, x.im ? &im : nullptr);
  if (st) return st;
  setIdentity(re, n);
  int32_t* perm = getPermutationWorkspace(ctx, 0, n);
  if (x.im) {
    std::fill(im, im + int64_t(n) * n, 0.0);
    solveComplexLinearSystemByRows(x.re, re, n, n, perm);
  } else {
    solveRealLinearSystemByRows(x.re, re, n, n, perm, false);
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int natives::inv(EngineContext* ctx) {
  PlainOperand x;
  if (!readPlainOperand(ctx, 0, &x)) return ErrorWrongType;
  if (x.rows != x.columns) return ErrorNonSquareSize;
  return invertTopMatrix(ctx, x);
}

int natives::det(EngineContext* ctx) {
  PlainOperand x;
  if (!readPlainOperand(ctx, 0, &x)) return ErrorWrongType;
  if (x.rows != x.columns) return ErrorIncompatibleSize;
  if (isScalarOperand(x)) return StatusOk;
  const int n = x.rows;
  int32_t* perm = getPermutationWorkspace(ctx, 0, n);
  if (!perm) return ErrorStackOverflow;
  // The result takes x's cells; det([]) has none to take.
  if (int64_t(ctx->dataUsed) - x.cells + 2 >= ctx->dataCapacity) return ErrorDataOverflow;
  double re, im = 0;
  if (x.im)
    computeDeterminantComplex(x.re, x.im, &re, &im, n, perm);
  else
    computeDeterminantReal(x.re, &re, n, perm);
  popValues(ctx, 1);
  return x.im ? pushComplexScalar(ctx, re, im) : pushRealScalar(ctx, re);
}

int natives::mpower(EngineContext* ctx) {
  PlainOperand x, y;
  if (!readPlainOperand(ctx, 1, &x) || !readPlainOperand(ctx, 0, &y))
    return applyElementwiseFallback(ctx, ArithPower, RejectTwoNonScalars);
  if (!isScalarOperand(x)) return raiseMatrixToPower(ctx, x, y);
  if (!isScalarOperand(y)) return raiseScalarToMatrix(ctx, x, y);
  raiseScalarToScalar(ctx, x, y);
  return StatusOk;
}
