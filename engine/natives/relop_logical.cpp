// applyElementwiseLogical (and, or, xor) and testFiniteInfNan (isfinite,
// isinf, isnan).
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/memory.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "engine/natives/relop.h"

namespace {

bool isLogicalOperator(int op) { return op == LogicalAnd || op == LogicalOr || op == LogicalXor; }

void combineTruths(int op, const uint8_t* x, int sx, const uint8_t* y, int sy, uint8_t* out,
                   int n) {
  int64_t ix = 0, iy = 0;
  for (int i = 0; i < n; i++, ix += sx, iy += sy) {
    bool a = x[ix] != 0, b = y[iy] != 0;
    out[i] = op == LogicalAnd ? (a && b) : op == LogicalOr ? (a || b) : (a != b);
  }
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

int applyElementwiseLogical(EngineContext* ctx, int op) {
  if (!isLogicalOperator(op)) return ErrorIllegal;
  int st = checkArgumentSignature(ctx, 2, nullptr);
  if (st) return st;
  // A value that has no truth per element (single, container, function
  // value) fails here with 45: there is no overload to try for it.
  st = convertArgToLogical(ctx, 1);
  if (st) return st;
  st = convertArgToLogical(ctx, 0);
  if (st) return st;
  int d, count;
  int32_t dims[MaxArrayDims];
  void* data[2];
  bool isNonScalar[2];
  st = getArgsWithCommonSize(ctx, 2, &d, dims, &count, nullptr, nullptr, nullptr, nullptr, data,
                             nullptr, nullptr, isNonScalar);
  if (st) return st;
  uint8_t* out = nullptr;
  st = pushLogicalArray(ctx, d, dims, &out);
  if (st) return st;
  if (count > 0)
    combineTruths(op, static_cast<const uint8_t*>(data[1]), isNonScalar[1] ? 1 : 0,
                  static_cast<const uint8_t*>(data[0]), isNonScalar[0] ? 1 : 0, out, count);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

int testFiniteInfNan(EngineContext* ctx, int test) {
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
