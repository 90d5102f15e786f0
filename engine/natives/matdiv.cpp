// Right and left matrix division. A square divisor is eliminated in place on
// the stack with the pivot order above the descriptor stack's top; right
// division hands the row-stored operands to the column kernels, which see
// their transposes and so solve X y = x without moving an element. A
// non-square divisor is solved in the least squares sense by a registered
// plain "mldivide" or "mrdivide" (the LAPACK table's, which solves with the
// right-hand side itself), else through the first registered "pinv".
#include <cstdio>
#include <cstring>

#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/tables.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/matmul.h"
#include "engine/natives/matmul_internal.h"
#include "numerics/linalg/elimination.h"

namespace {

const BuiltinRecord* findPseudoInverse(EngineContext* ctx) {
  const BuiltinRecord* r = nullptr;
  while ((r = findBuiltinRecord(ctx, "pinv", r, 0, nullptr)) != nullptr)
    if (r->function != nullptr) return r;
  return nullptr;
}

// A plain (not a class method's) registered solver of this name.
const BuiltinRecord* findPlainSolver(EngineContext* ctx, const char* name) {
  const BuiltinRecord* r = nullptr;
  while ((r = findBuiltinRecord(ctx, name, r, 0, nullptr)) != nullptr)
    if (r->function != nullptr && r->flags == 0) return r;
  return nullptr;
}

// Drops whatever a failed step left above the stack's first `depth` words.
void restoreDepth(EngineContext* ctx, int32_t depth) {
  while (ctx->descTop > depth) popValues(ctx, 1);
}

// Divides the two plain scalars on top: numerator over denominator, the
// result in their place (complex when either was).
void divideTopScalars(EngineContext* ctx, const PlainOperand& numerator,
                      const PlainOperand& denominator) {
  const bool nc = numerator.im != nullptr;
  const bool dc = denominator.im != nullptr;
  double re, im;
  divideScalars(numerator.re[0], nc ? numerator.im[0] : 0, nc, denominator.re[0],
                dc ? denominator.im[0] : 0, dc, &re, &im);
  replaceTopWithScalar(ctx, 2, re, im, nc || dc);
}

// Gives the real x (h x n, position 1) an imaginary block of zeros, moving
// y (position 0) up to make room.
int makeDividendComplex(EngineContext* ctx, int h, int n) {
  const int64_t added = int64_t(h) * n;
  if (int64_t(ctx->dataUsed) + added > ctx->dataCapacity) return ErrorDataOverflow;
  uint64_t* y = dataAt(ctx, 0);
  const int32_t yCells = valueCells(ctx, 0);
  std::memmove(y + added, y, size_t(yCells) * 8);
  std::memset(y, 0, size_t(added) * 8);
  int32_t* desc = descriptorAt(ctx, 1);
  desc[0] = ValueFlagComplex;
  desc[1] = int32_t(2 * added);
  ctx->dataUsed += int32_t(added);
  return StatusOk;
}

// The sizes that do not fit, with the operator written: the columns of
// both sides of '/' and the rows of both sides of '\\' must agree.
int reportDivisionSizes(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y,
                        bool left) {
  char text[200];
  std::snprintf(text, sizeof text,
                left ? "Incompatible size '\\': %dx%d \\ %dx%d, and the rows of the left must "
                       "equal the rows of the right; .\\ divides element by element"
                     : "Incompatible size '/': %dx%d / %dx%d, and the columns of the left must "
                       "equal the columns of the right; ./ divides element by element",
                x.rows, x.columns, y.rows, y.columns);
  return reportErrorWithText(ctx, ErrorIncompatibleSize, text);
}

// x / y with y square (n x n), x h x w.
int divideBySquareRight(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y) {
  const int n = y.rows, h = x.rows;
  if (h > 0 && x.columns != n) return reportDivisionSizes(ctx, x, y, false);
  if (h == 0) {
    popValues(ctx, 1);
    return StatusOk;
  }
  int32_t* perm = getPermutationWorkspace(ctx, 0, n);
  if (!perm) return ErrorStackOverflow;
  if (y.im) {
    if (!x.im) {
      int st = makeDividendComplex(ctx, h, n);
      if (st) return st;
    }
    PlainOperand a, b;
    natives::readPlainOperand(ctx, 0, &a);
    natives::readPlainOperand(ctx, 1, &b);
    solveComplexLinearSystemByColumns(a.re, b.re, n, h, perm);
  } else {
    // The imaginary rows of a complex x are divided like its real rows.
    solveRealLinearSystemByColumns(y.re, x.re, n, x.im ? 2 * h : h, perm);
  }
  popValues(ctx, 1);
  return StatusOk;
}

// x \ y with x square (n x n), y p x k.
int divideBySquareLeft(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y) {
  const int n = x.rows, k = y.columns;
  if (k > 0 && y.rows != n) return reportDivisionSizes(ctx, x, y, true);
  if (k == 0) {
    dropValuesBelowTop(ctx, 1, 1);
    return StatusOk;
  }
  int32_t* perm = getPermutationWorkspace(ctx, 0, n);
  if (!perm) return ErrorStackOverflow;
  if (x.im) {
    int st = makeTopValueComplex(ctx, nullptr);
    if (st) return st;
    PlainOperand b;
    natives::readPlainOperand(ctx, 0, &b);
    solveComplexLinearSystemByRows(x.re, b.re, n, k, perm);
  } else {
    solveRealLinearSystemByRows(x.re, y.re, n, k, perm, y.im != nullptr);
  }
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

// x / y or x \ y with a non-square divisor (position 0 or 1 of the top
// two): the minimum-norm least squares solution in memory proportional to
// the operands where a solver is registered; pinv and a product otherwise.
// Empty and mismatched operands keep the pseudo-inverse's shapes and
// errors.
int divideByLeastSquares(EngineContext* ctx, const PlainOperand& x, const PlainOperand& y,
                         int position) {
  const PlainOperand& divisor = position == 0 ? y : x;
  const PlainOperand& other = position == 0 ? x : y;
  const bool fits = position == 0 ? other.columns == divisor.columns : other.rows == divisor.rows;
  // The product with the pseudo-inverse would refuse these sizes: say so
  // in the terms of the division written.
  const bool productEmpty =
      position == 0 ? x.rows == 0 || y.rows == 0 : x.columns == 0 || y.columns == 0;
  if (!fits && !productEmpty) return reportDivisionSizes(ctx, x, y, position == 1);
  const BuiltinRecord* record = findPlainSolver(ctx, position == 0 ? "mrdivide" : "mldivide");
  if (record == nullptr || !fits || other.rows == 0 || other.columns == 0)
    return divideThroughPseudoInverse(ctx, position);
  auto fn = reinterpret_cast<BuiltinFn>(record->function);
  return fn(ctx, 2, 1, getBuiltinRecordData(ctx, record));
}

}  // namespace

int divideThroughPseudoInverse(EngineContext* ctx, int position) {
  const BuiltinRecord* record = findPseudoInverse(ctx);
  if (!record) return ErrorNonSquareSize;
  // pinv works on a copy, so that a failure (an overflow above all) leaves
  // both operands as they were.
  const int32_t depth = ctx->descTop;
  int st = copyValuesToTop(ctx, position, 1);
  if (st) return st;
  auto fn = reinterpret_cast<BuiltinFn>(record->function);
  st = fn(ctx, 1, 1, getBuiltinRecordData(ctx, record));
  if (st == 0 && ctx->descTop != depth + 3) st = ErrorIllegal;
  if (st) {
    restoreDepth(ctx, depth);
    return st;
  }
  // Room for the product before the divisor is given up.
  PlainOperand z, other;
  if (natives::readPlainOperand(ctx, 0, &z) &&
      natives::readPlainOperand(ctx, 2 - position, &other)) {
    const int64_t cells = position == 0 ? productCells(other, z) : productCells(z, other);
    if (!hasDescriptorRoom(ctx) || !hasDataRoom(ctx, cells)) {
      popValues(ctx, 1);
      return hasDescriptorRoom(ctx) ? ErrorDataOverflow : ErrorStackOverflow;
    }
  }
  if (position == 0) {
    // x, y, pinv(y) -> x, pinv(y)
    dropValuesBelowTop(ctx, 1, 1);
  } else {
    // x, y, pinv(x) -> pinv(x), y
    rotateTopValues(ctx, 2, 1);
    dropValuesBelowTop(ctx, 2, 1);
  }
  return natives::mtimes(ctx);
}

int natives::mrdivide(EngineContext* ctx) {
  PlainOperand x, y;
  if (!readPlainOperand(ctx, 1, &x) || !readPlainOperand(ctx, 0, &y))
    return applyElementwiseFallback(ctx, ArithRdivide, RejectNonScalarY);
  const bool yScalar = isScalarOperand(y);
  if (yScalar && isScalarOperand(x)) {
    divideTopScalars(ctx, x, y);
    return StatusOk;
  }
  if (yScalar) return applyElementwiseArithmetic(ctx, ArithRdivide);
  if (y.rows != y.columns) return divideByLeastSquares(ctx, x, y, 0);
  return divideBySquareRight(ctx, x, y);
}

int natives::mldivide(EngineContext* ctx) {
  PlainOperand x, y;
  if (!readPlainOperand(ctx, 1, &x) || !readPlainOperand(ctx, 0, &y))
    return applyElementwiseFallback(ctx, ArithLdivide, RejectNonScalarX);
  const bool xScalar = isScalarOperand(x);
  if (xScalar && isScalarOperand(y)) {
    divideTopScalars(ctx, y, x);
    return StatusOk;
  }
  if (xScalar) return applyElementwiseArithmetic(ctx, ArithLdivide);
  if (x.rows != x.columns) return divideByLeastSquares(ctx, x, y, 1);
  return divideBySquareLeft(ctx, x, y);
}
