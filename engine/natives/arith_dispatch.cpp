// applyElementwiseArithmetic: the fast path for two real double scalars, and
// the general path that brings both operands to their common class and size,
// pushes the result and runs the element loop of that class.
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith.h"
#include "engine/natives/arith_kernels.h"
#include "engine/natives/natives.h"

namespace {

bool isArithOperator(int op) {
  switch (op) {
    case '+':
    case '-':
    case '*':
    case '/':
    case '\\':
    case '%':
    case 'o':
    case '^':
    case 'r':
      return true;
    default:
      return false;
  }
}

int pushResult(EngineContext* ctx, const CommonOperands& c, double** re, double** im) {
  return pushDoubleArray(ctx, c.d, c.dims, re, im);
}
int pushResult(EngineContext* ctx, const CommonOperands& c, float** re, float** im) {
  return pushSingleArray(ctx, c.d, c.dims, re, im);
}

// ldivide is rdivide with the operands exchanged; for the commutative '+'
// and '*' a scalar x is exchanged with an array y, so that the loops read the
// scalar once.
template <class T>
void orderOperands(int* op, FloatOperand<T>* x, FloatOperand<T>* y) {
  if (*op == '\\') {
    std::swap(*x, *y);
    *op = '/';
  } else if ((*op == '+' || *op == '*') && x->step == 0 && y->step != 0) {
    std::swap(*x, *y);
  }
}

template <class T>
int applyFloat(EngineContext* ctx, int op, FloatOperand<T> x, FloatOperand<T> y,
               const CommonOperands& c) {
  bool complexOperand = x.im || y.im;
  // rem and mod have no complex form: "wrong type" without an overload.
  if (complexOperand && (op == '%' || op == 'o')) return ErrorWrongTypeInternal;
  if (op == 'r') {
    // realpow reads the real parts only.
    x.im = y.im = nullptr;
    complexOperand = false;
  }
  orderOperands(&op, &x, &y);
  const bool complexResult = complexOperand || (op == '^' && realPowerNeedsComplex(x, y, c.count));
  T* re = nullptr;
  T* im = nullptr;
  int st = pushResult(ctx, c, &re, complexResult ? &im : nullptr);
  if (st) return st;
  if (c.count > 0) {
    if (complexOperand) {
      computeComplexElements(op, x, y, re, im, c.count);
    } else {
      if (im) std::fill(im, im + c.count, T(0));
      computeRealElements(op, x, y, re, im, c.count);
    }
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

int applyInteger(EngineContext* ctx, int op, const CommonOperands& c) {
  if (op == '^' || op == 'r') return ErrorBadArgument;
  if (c.elementSize[0] != c.elementSize[1] || c.isUnsigned[0] != c.isUnsigned[1])
    return ErrorIllegal;
  const void* x = c.data[1];
  const void* y = c.data[0];
  int sx = c.isNonScalar[1] ? 1 : 0;
  int sy = c.isNonScalar[0] ? 1 : 0;
  if (op == '\\') {
    std::swap(x, y);
    std::swap(sx, sy);
    op = '/';
  }
  void* r = nullptr;
  int st = pushIntegerArray(ctx, c.d, c.dims, c.elementSize[1], c.isUnsigned[1], &r);
  if (st) return st;
  if (c.count > 0)
    computeIntegerElements(op, c.elementSize[1], c.isUnsigned[1], x, sx, y, sy, r, c.count);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

template <class T>
FloatOperand<T> floatOperand(T* re, T* im, bool isNonScalar) {
  return {re, im, isNonScalar ? 1 : 0};
}

int applyGeneral(EngineContext* ctx, int op) {
  if (!isArithOperator(op)) return ErrorIllegal;
  int st = convertArgsToCommonType(ctx, 2);
  if (st) return toNativeStatus(st);
  CommonOperands c;
  st = readOperands(ctx, &c);
  if (st) return toNativeStatus(st);
  if (c.re[0] && c.re[1])
    return applyFloat(ctx, op, floatOperand(c.re[1], c.im[1], c.isNonScalar[1]),
                      floatOperand(c.re[0], c.im[0], c.isNonScalar[0]), c);
  if (c.singleRe[0] && c.singleRe[1])
    return applyFloat(ctx, op, floatOperand(c.singleRe[1], c.singleIm[1], c.isNonScalar[1]),
                      floatOperand(c.singleRe[0], c.singleIm[0], c.isNonScalar[0]), c);
  if (c.data[0] && c.data[1]) return applyInteger(ctx, op, c);
  return ErrorWrongType;
}

}  // namespace

int applyElementwiseArithmetic(EngineContext* ctx, int op) {
  // Two real double scalars: descriptors {0, 1, 1}. The result overwrites
  // x's cell and y is popped; no dispatch, no push.
  const int32_t top = ctx->descTop;
  if (top >= 6) {
    const int32_t* d = ctx->descBase + top - 6;
    if (d[0] == 0 && d[1] == 1 && d[3] == 0 && d[4] == 1) {
      uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
      const double a = loadDouble(cell);
      const double u = loadDouble(cell + 1);
      double r;
      switch (op) {
        case '+':
          r = a + u;
          break;
        case '-':
          r = a - u;
          break;
        case '*':
          r = a * u;
          break;
        case '/':
          r = a / u;
          break;
        case '\\':
          r = u / a;
          break;
        case '%':
          r = remainderOf(a, u);
          break;
        case 'o':
          r = modulusOf(a, u);
          break;
        default:
          return applyGeneral(ctx, op);
      }
      storeDouble(cell, r);
      ctx->descTop = top - 3;
      ctx->dataUsed -= 1;
      return StatusOk;
    }
  }
  return applyGeneral(ctx, op);
}
