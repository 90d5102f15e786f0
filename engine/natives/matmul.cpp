// The native mtimes: scalar products in place, matrix products through the
// kernels of matmul_kernels.cpp.
#include "engine/natives/matmul.h"

#include <cstdio>

#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/matmul_internal.h"

int64_t productCells(const PlainOperand& x, const PlainOperand& y) {
  const int64_t parts = (x.im || y.im) ? 2 : 1;
  if (isScalarOperand(x)) return int64_t(y.rows) * y.columns * parts;
  if (isScalarOperand(y)) return int64_t(x.rows) * x.columns * parts;
  return int64_t(x.rows) * y.columns * parts;
}

namespace {

// The sizes that do not fit, and the product meant element by element.
int reportProductSizes(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y) {
  char text[200];
  std::snprintf(text, sizeof text,
                "Incompatible size '*': %dx%d times %dx%d, and the columns of the left must "
                "equal the rows of the right; .* multiplies element by element",
                x.rows, x.columns, y.rows, y.columns);
  return reportErrorWithText(ctx, ErrorIncompatibleSize, text);
}

}  // namespace

int multiplyTopMatrices(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y) {
  const int m = x.rows, n = x.columns, q = y.columns;
  if (m == 0 || q == 0) {
    popValues(ctx, 2);
    return pushEmptyMatrix(ctx);
  }
  if (n != y.rows) return reportProductSizes(ctx, x, y);
  const bool complex = x.im || y.im;
  double *re, *im;
  int st = pushDoubleMatrix(ctx, m, q, &re, complex ? &im : nullptr);
  if (st) return st;
  if (x.im && y.im) {
    multiplyComplexMatrices(m, n, q, x.re, y.re, re);
  } else if (y.im) {
    multiplyRealMatrices(m, n, q, x.re, y.re, re);
    multiplyRealMatrices(m, n, q, x.re, y.im, im);
  } else if (x.im) {
    multiplyRealMatrices(m, n, q, x.re, y.re, re);
    multiplyRealMatrices(m, n, q, x.im, y.re, im);
  } else {
    multiplyRealMatrices(m, n, q, x.re, y.re, re);
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

int natives::mtimes(EngineContext* ctx) {
  PlainOperand x, y;
  if (!readPlainOperand(ctx, 1, &x) || !readPlainOperand(ctx, 0, &y)) {
    // Two matrices of which one is not double (single, integer, char,
    // logical): the sizes may well agree, it is the class that has no
    // matrix product.
    const int st = applyElementwiseFallback(ctx, ArithTimes, RejectTwoNonScalars);
    if (st != ErrorBadSize) return st;
    return reportErrorWithText(ctx, ErrorBadSize,
                               "Matrix product of a matrix that is not double: convert both with "
                               "double");
  }
  const bool xScalar = isScalarOperand(x);
  const bool yScalar = isScalarOperand(y);
  if (xScalar && yScalar) {
    // A real operand is not multiplied by the other's imaginary part, so an
    // infinite part does not turn into NaN.
    const double a = x.re[0], u = y.re[0];
    double re = a * u, im = 0;
    if (x.im && y.im) {
      const double b = x.im[0], v = y.im[0];
      re = a * u - b * v;
      im = a * v + b * u;
    } else if (x.im) {
      im = x.im[0] * u;
    } else if (y.im) {
      im = a * y.im[0];
    }
    replaceTopWithScalar(ctx, 2, re, im, x.im || y.im);
    return StatusOk;
  }
  if (xScalar || yScalar) return applyElementwiseArithmetic(ctx, ArithTimes);
  return multiplyTopMatrices(ctx, x, y);
}
