// applyElementwiseArithmetic: the fast path for two real double scalars, and
// the general path that brings both operands to their common class and size,
// pushes the result and runs the element loop of that class.
#include <algorithm>
#include <cmath>
#include <cstring>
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

// Where a result goes: a fresh value on top; over x's elements (y is
// popped); over y's elements (then moved down over x); or, for a real
// result over y with a scalar x below it, written from x's first cell on,
// each element behind the one read, so that nothing moves afterwards.
enum ResultPlace : int { PlaceFresh, PlaceX, PlaceY, PlaceFromX };

// The elements of operand p in the class of the result.
void operandParts(const CommonOperands& c, int p, double** re, double** im) {
  *re = c.re[p];
  *im = c.im[p];
}
void operandParts(const CommonOperands& c, int p, float** re, float** im) {
  *re = c.singleRe[p];
  *im = c.singleIm[p];
}

// True when the array block holds the header that the pusher of a T result
// of shape c would write: the element code and the normalised dimensions.
template <class T>
bool hasResultHeader(const void* block, const CommonOperands& c, bool complex) {
  const bool isDouble = sizeof(T) == 8;
  const int32_t code = isDouble ? (complex ? ElementCodeComplexDouble : ElementCodeDouble)
                                : (complex ? ElementCodeComplexSingle : ElementCodeSingle);
  int d = c.d;
  while (d > 2 && c.dims[d - 1] == 1) d--;
  // A double of two dimensions is pushed as a plain matrix, not a block.
  if (isDouble && d <= 2) return false;
  int32_t dims[MaxArrayDims] = {1, 1};
  for (int k = 0; k < d; k++) dims[k] = c.dims[k];
  if (d < 2) d = 2;
  if (blockWord(block, 0) != code || blockWord(block, 1) != d) return false;
  for (int k = 0; k < d; k++)
    if (blockWord(block, 2 + k) != dims[k]) return false;
  return true;
}

// True when the operand at position p (0 for y, 1 for x) lies on the stack
// itself with the descriptor, header and room that the result would get.
template <class T>
bool canHoldResult(EngineContext* ctx, const CommonOperands& c, bool complex, int p) {
  if (c.count == 0) return false;
  T *re, *im;
  operandParts(c, p, &re, &im);
  if (complex && im != re + c.count) return false;
  const int64_t elementCells = (int64_t(c.count) * (complex ? 2 : 1) * int64_t(sizeof(T)) + 7) / 8;
  const int32_t* desc = descriptorAt(ctx, p);
  void* data = dataAt(ctx, p);
  if (isPlainFlags(desc[0])) {
    return sizeof(T) == 8 && c.d <= 2 && desc[0] == (complex ? ValueFlagComplex : 0) &&
           desc[1] == elementCells && desc[2] == (c.d < 2 ? 1 : c.dims[1]) &&
           static_cast<void*>(re) == data;
  }
  if (!isArrayBlock(desc[0], desc[2]) || desc[2] != BlockKindNumericArray) return false;
  return hasResultHeader<T>(data, c, complex) && static_cast<void*>(re) == blockElements(data) &&
         desc[1] == arrayHeaderCells(blockWord(data, 1)) + elementCells;
}

// Room for the result: the cells of an operand that it replaces (nothing
// pushed), or a fresh value on top.
template <class T>
int takeResult(EngineContext* ctx, const CommonOperands& c, bool complex, T** re, T** im,
               ResultPlace* place) {
  *place = PlaceFresh;
  if (canHoldResult<T>(ctx, c, complex, 1)) {
    *place = PlaceX;
  } else if (canHoldResult<T>(ctx, c, complex, 0)) {
    // Only a plain matrix has no header to write first.
    const bool plain = isPlainFlags(valueFlags(ctx, 0));
    *place = plain && !complex && !c.isNonScalar[1] ? PlaceFromX : PlaceY;
  } else {
    return pushResult(ctx, c, re, complex ? im : nullptr);
  }
  operandParts(c, *place == PlaceX ? 1 : 0, re, im);
  if (*place == PlaceFromX) *re = reinterpret_cast<T*>(dataAt(ctx, 1));
  if (!complex) *im = nullptr;
  // The bytes after the last element are 0 in a pushed block.
  const int64_t bytes = int64_t(c.count) * (complex ? 2 : 1) * int64_t(sizeof(T));
  if (bytes % 8 != 0)
    std::memset(reinterpret_cast<uint8_t*>(*re) + bytes, 0, size_t(8 - bytes % 8));
  return StatusOk;
}

// Leaves the result alone in the operands' place.
void dropOperands(EngineContext* ctx, ResultPlace place) {
  switch (place) {
    case PlaceX:
      popValues(ctx, 1);
      return;
    case PlaceY:
      dropValuesBelowTop(ctx, 1, 1);
      return;
    case PlaceFromX: {
      // The result's cells already start where x's did: only y's
      // descriptor moves down.
      ctx->dataUsed -= valueCells(ctx, 1);
      int32_t* top = descriptorAt(ctx, 0);
      std::memmove(top - 3, top, 3 * sizeof(int32_t));
      ctx->descTop -= 3;
      return;
    }
    default:
      dropValuesBelowTop(ctx, 1, 2);
  }
}

// A scalar operand read into `cell` before any result is stored, since the
// result may be written over it.
template <class T>
void holdScalar(FloatOperand<T>* x, T* cell) {
  if (x->step != 0 || !x->re) return;
  cell[0] = *x->re;
  cell[1] = x->im ? *x->im : T(0);
  x->re = cell;
  if (x->im) x->im = cell + 1;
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
  // A large operand is usually a temporary; writing the result over it
  // saves a push and a move. Each element is read before its result is
  // stored, so the loops may run over their own input.
  T* re = nullptr;
  T* im = nullptr;
  ResultPlace place;
  int st = takeResult(ctx, c, complexResult, &re, &im, &place);
  if (st) return st;
  T xCell[2], yCell[2];
  holdScalar(&x, xCell);
  holdScalar(&y, yCell);
  if (c.count > 0) {
    if (complexOperand) {
      computeComplexElements(op, x, y, re, im, c.count);
    } else {
      if (im) std::fill(im, im + c.count, T(0));
      computeRealElements(op, x, y, re, im, c.count);
    }
  }
  dropOperands(ctx, place);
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

int natives::applyElementwiseArithmetic(EngineContext* ctx, int op) {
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
