// compareElementwise: the relational operators. Two real double scalars are
// compared without conversion; everything else is brought to the common class
// and size of the two operands, and gt and ge run as lt and le with the
// operands exchanged.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/arith_kernels.h"
#include "engine/natives/natives.h"
#include "engine/natives/relop.h"
#include "engine/natives/relop_result.h"

namespace {

bool isRelationalOperator(int op) {
  switch (op) {
    case RelopEq:
    case RelopNe:
    case RelopLt:
    case RelopGt:
    case RelopLe:
    case RelopGe:
      return true;
    default:
      return false;
  }
}

// Real parts decide lt and le; eq needs both parts equal (a missing imaginary
// part is 0) and ne is its negation, so a NaN anywhere makes eq false and ne
// true.
template <int Op, class T>
bool relatesOp(T a, T b, T ai, T bi) {
  if constexpr (Op == RelopLt) return a < b;
  if constexpr (Op == RelopLe) return a <= b;
  if constexpr (Op == RelopEq) return a == b && ai == bi;
  return !(a == b && ai == bi);
}

// The element loops are instantiated per operator, so that the choice is made
// once per call and not once per element.
template <class F>
void withOperator(int op, F f) {
  switch (op) {
    case RelopLt:
      return f(std::integral_constant<int, RelopLt>());
    case RelopLe:
      return f(std::integral_constant<int, RelopLe>());
    case RelopEq:
      return f(std::integral_constant<int, RelopEq>());
    default:
      return f(std::integral_constant<int, RelopNe>());
  }
}

bool relates(int op, double a, double b) {
  bool r = false;
  withOperator(op, [&](auto o) { r = relatesOp<decltype(o)::value, double>(a, b, 0, 0); });
  return r;
}

template <int Op, class T>
void compareFloatsOp(FloatOperand<T> x, FloatOperand<T> y, uint8_t* out, int n) {
  int64_t ix = 0, iy = 0;
  if (!x.im && !y.im) {
    for (int i = 0; i < n; i++, ix += x.step, iy += y.step)
      out[i] = relatesOp<Op, T>(x.re[ix], y.re[iy], 0, 0);
    return;
  }
  for (int i = 0; i < n; i++, ix += x.step, iy += y.step) {
    T xi = x.im ? x.im[ix] : T(0);
    T yi = y.im ? y.im[iy] : T(0);
    out[i] = relatesOp<Op, T>(x.re[ix], y.re[iy], xi, yi);
  }
}

template <class T>
void compareFloats(int op, FloatOperand<T> x, FloatOperand<T> y, uint8_t* out, int n) {
  withOperator(op, [&](auto o) { compareFloatsOp<decltype(o)::value, T>(x, y, out, n); });
}

template <class I>
I loadElement(const void* p, int64_t i) {
  I v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + i * int64_t(sizeof(I)), sizeof(I));
  return v;
}

template <class I>
void compareIntegersOf(int op, const void* x, int sx, const void* y, int sy, uint8_t* out, int n) {
  withOperator(op, [&](auto o) {
    int64_t ix = 0, iy = 0;
    for (int i = 0; i < n; i++, ix += sx, iy += sy)
      out[i] = relatesOp<decltype(o)::value, I>(loadElement<I>(x, ix), loadElement<I>(y, iy), 0, 0);
  });
}

// Both operands are of one integer class after the conversion.
void compareIntegers(int op, int size, bool isUnsigned, const void* x, int sx, const void* y,
                     int sy, uint8_t* out, int n) {
  switch (size + (isUnsigned ? 128 : 0)) {
    case ElementCodeInt8:
      return compareIntegersOf<int8_t>(op, x, sx, y, sy, out, n);
    case ElementCodeUint8:
      return compareIntegersOf<uint8_t>(op, x, sx, y, sy, out, n);
    case ElementCodeInt16:
      return compareIntegersOf<int16_t>(op, x, sx, y, sy, out, n);
    case ElementCodeUint16:
      return compareIntegersOf<uint16_t>(op, x, sx, y, sy, out, n);
    case ElementCodeInt32:
      return compareIntegersOf<int32_t>(op, x, sx, y, sy, out, n);
    case ElementCodeUint32:
      return compareIntegersOf<uint32_t>(op, x, sx, y, sy, out, n);
    case ElementCodeInt64:
      return compareIntegersOf<int64_t>(op, x, sx, y, sy, out, n);
    default:
      return compareIntegersOf<uint64_t>(op, x, sx, y, sy, out, n);
  }
}

template <class T>
FloatOperand<T> operand(T* re, T* im, bool isNonScalar) {
  return {re, im, isNonScalar ? 1 : 0};
}

// gt and ge become lt and le of the exchanged operands: x and y name the
// stack positions of the left and right operand.
int normaliseOperator(int op, int* x, int* y) {
  *x = 1;
  *y = 0;
  if (op == RelopGt || op == RelopGe) std::swap(*x, *y);
  if (op == RelopGt) return RelopLt;
  if (op == RelopGe) return RelopLe;
  return op;
}

int fillResult(int op, const CommonOperands& c, uint8_t* out) {
  int x, y;
  op = normaliseOperator(op, &x, &y);
  if (c.re[0] && c.re[1]) {
    compareFloats(op, operand(c.re[x], c.im[x], c.isNonScalar[x]),
                  operand(c.re[y], c.im[y], c.isNonScalar[y]), out, c.count);
  } else if (c.singleRe[0] && c.singleRe[1]) {
    compareFloats(op, operand(c.singleRe[x], c.singleIm[x], c.isNonScalar[x]),
                  operand(c.singleRe[y], c.singleIm[y], c.isNonScalar[y]), out, c.count);
  } else if (c.data[0] && c.data[1]) {
    if (c.elementSize[0] != c.elementSize[1] || c.isUnsigned[0] != c.isUnsigned[1])
      return ErrorIllegal;
    compareIntegers(op, c.elementSize[0], c.isUnsigned[0], c.data[x], c.isNonScalar[x] ? 1 : 0,
                    c.data[y], c.isNonScalar[y] ? 1 : 0, out, c.count);
  } else {
    return ErrorIllegal;
  }
  return StatusOk;
}

int compareGeneral(EngineContext* ctx, int op) {
  int st = convertArgsToCommonType(ctx, 2);
  if (st) return toNativeStatus(st);
  CommonOperands c;
  st = readOperands(ctx, &c);
  if (st) return toNativeStatus(st);
  uint8_t* out = nullptr;
  st = pushLogicalArray(ctx, c.d, c.dims, &out);
  if (st) return st;
  // The push never moves the operands: their pointers stay good.
  st = fillResult(op, c, out);
  if (st) {
    popValues(ctx, 1);
    return st;
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

}  // namespace

int natives::compareRealArraysInPlace(EngineContext* ctx, int op, const int32_t* descX,
                                      uint64_t* dataX, const int32_t* descY, uint64_t* dataY,
                                      bool* done) {
  *done = false;
  if (!isRelationalOperator(op)) return ErrorIllegal;
  int dx = 0, dy = 0, nx = 0, ny = 0;
  int32_t dimsX[MaxArrayDims], dimsY[MaxArrayDims];
  double *rx = nullptr, *ix = nullptr, *ry = nullptr, *iy = nullptr;
  if (getDoubleArrayIn(ctx, descX, dataX, &dx, dimsX, &nx, &rx, &ix) != 0 ||
      getDoubleArrayIn(ctx, descY, dataY, &dy, dimsY, &ny, &ry, &iy) != 0 || ix || iy)
    return StatusOk;
  const bool xScalar = nx == 1, yScalar = ny == 1;
  // Sizes that differ are the general path's to report.
  if (!xScalar && !yScalar && (dx != dy || !std::equal(dimsX, dimsX + dx, dimsY))) return StatusOk;
  const bool shapeOfX = !xScalar || yScalar;
  uint8_t* out = nullptr;
  const int st = pushLogicalArray(ctx, shapeOfX ? dx : dy, shapeOfX ? dimsX : dimsY, &out);
  if (st) return st;
  *done = true;
  double* re[2] = {rx, ry};
  const bool nonScalar[2] = {!xScalar, !yScalar};
  int x, y;
  op = normaliseOperator(op, &x, &y);
  // normaliseOperator names stack positions: 1 is the left operand.
  x = 1 - x;
  y = 1 - y;
  double* none = nullptr;
  compareFloats(op, operand(re[x], none, nonScalar[x]), operand(re[y], none, nonScalar[y]), out,
                shapeOfX ? nx : ny);
  return StatusOk;
}

int natives::compareElementwise(EngineContext* ctx, int op) {
  if (!isRelationalOperator(op)) return ErrorIllegal;
  // Two real double scalars (descriptors {0, 1, 1}): the conditions of loops
  // and branches, answered without conversion or a second push.
  const int32_t top = ctx->descTop;
  if (top >= 6) {
    const int32_t* d = ctx->descBase + top - 6;
    if (d[0] == 0 && d[1] == 1 && d[3] == 0 && d[4] == 1) {
      const uint64_t* cell = ctx->dataBase + ctx->dataUsed - 2;
      double a = loadDouble(cell);
      double b = loadDouble(cell + 1);
      int x, y;
      int norm = normaliseOperator(op, &x, &y);
      if (x == 0) std::swap(a, b);
      return replaceWithLogicalScalar(ctx, 2, relates(norm, a, b));
    }
  }
  return compareGeneral(ctx, op);
}
