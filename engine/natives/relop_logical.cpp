// applyElementwiseLogical (and, or, xor) and testFiniteInfNan (isfinite,
// isinf, isnan).
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/relop.h"

namespace {

bool isLogicalOperator(int op) { return op == LogicalAnd || op == LogicalOr || op == LogicalXor; }

// One operand read for its truth per element: doubles (real or complex) or
// integer, char and logical data; step 0 for a scalar.
struct TruthOperand {
  const double* re;
  const double* im;
  const void* data;
  int elementSize;
  int step;
};

// Non-zero is true; NaN differs from zero, so it is true too.
bool truthAt(const TruthOperand& o, int64_t i) {
  if (o.re) {
    if (!(loadDouble(o.re + i) == 0)) return true;
    return o.im && !(loadDouble(o.im + i) == 0);
  }
  return loadIntegerElement(o.data, o.elementSize, true, i) != 0;
}

void combineTruths(int op, const TruthOperand& x, const TruthOperand& y, uint8_t* out, int n) {
  int64_t ix = 0, iy = 0;
  for (int i = 0; i < n; i++, ix += x.step, iy += y.step) {
    bool a = truthAt(x, ix), b = truthAt(y, iy);
    out[i] = op == LogicalAnd ? (a && b) : op == LogicalOr ? (a || b) : (a != b);
  }
}

// Only double, integer, char and logical values have a truth per element;
// anything else (single, container, function value) gives 45, for which no
// overload is tried.
int checkTruthOperand(EngineContext* ctx, int position) {
  if (getDoubleArray(ctx, position, nullptr, nullptr, nullptr, nullptr, nullptr) == StatusOk)
    return StatusOk;
  return getIntegerArray(ctx, position, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool isFloatTest(int test) {
  return test == FloatTestFinite || test == FloatTestInf || test == FloatTestNan;
}

bool passesFloatTest(int test, double re, double im) {
  switch (test) {
    case FloatTestFinite:
      return std::isfinite(re) && std::isfinite(im);
    case FloatTestInf:
      return std::isinf(re) || std::isinf(im);
    default:
      return std::isnan(re) || std::isnan(im);
  }
}

}  // namespace

int natives::applyElementwiseLogical(EngineContext* ctx, int op) {
  if (!isLogicalOperator(op)) return ErrorIllegal;
  int st = checkArgumentSignature(ctx, 2, nullptr);
  if (st) return st;
  // The operands are read for their truths where they lie; no conversion is
  // needed, so they stay as given.
  st = checkTruthOperand(ctx, 1);
  if (!st) st = checkTruthOperand(ctx, 0);
  if (st) return st;
  int d, count;
  int32_t dims[MaxArrayDims];
  double* re[2];
  double* im[2];
  void* data[2];
  int elementSize[2];
  bool isNonScalar[2];
  st = getArgsWithCommonSize(ctx, 2, &d, dims, &count, re, im, nullptr, nullptr, data, elementSize,
                             nullptr, isNonScalar);
  if (st) return st;
  uint8_t* out = nullptr;
  st = pushLogicalArray(ctx, d, dims, &out);
  if (st) return st;
  TruthOperand x = {re[1], im[1], data[1], elementSize[1], isNonScalar[1] ? 1 : 0};
  TruthOperand y = {re[0], im[0], data[0], elementSize[0], isNonScalar[0] ? 1 : 0};
  if (count > 0) combineTruths(op, x, y, out, count);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

int natives::testFiniteInfNan(EngineContext* ctx, int test) {
  if (!isFloatTest(test)) return ErrorIllegal;
  int d, count;
  int32_t dims[MaxArrayDims];
  double *re, *im;
  int st = getDoubleArray(ctx, 0, &d, dims, &count, &re, &im);
  if (st) return toNativeStatus(st);
  uint8_t* out = nullptr;
  st = pushLogicalArray(ctx, d, dims, &out);
  if (st) return st;
  for (int i = 0; i < count; i++)
    out[i] = passesFloatTest(test, loadDouble(re + i), im ? loadDouble(im + i) : 0.0);
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}
