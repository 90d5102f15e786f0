// abs, angle and sign in place on the top value, and atan2 of two values.
#include <cfloat>
#include <cmath>

#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/elementary.h"
#include "engine/natives/elementary_complex.h"
#include "engine/natives/elementary_internal.h"

using elementary::TopArray;

namespace {

// sqrt(x^2 + y^2) directly while the sum is a normal finite number; beyond
// that the overflow-free magnitude, so that sign(1e200 + 1e200i) is not 0.
double signDivisor(double x, double y) {
  const double r2 = x * x + y * y;
  if (r2 >= DBL_MIN && r2 <= DBL_MAX) return std::sqrt(r2);
  return elementary::magnitude(x, y);
}

double realSign(double x) {
  if (x > 0) return 1;
  if (x == 0) return 0;
  return -1;  // negative numbers and NaN
}

}  // namespace

int natives::abs(EngineContext* ctx) {
  TopArray a;
  int st = elementary::readTopArray(ctx, &a);
  if (st) return st;
  if (!a.im) {
    for (int i = 0; i < a.count; i++) a.re[i] = std::fabs(a.re[i]);
    return StatusOk;
  }
  for (int i = 0; i < a.count; i++) a.re[i] = elementary::magnitude(a.re[i], a.im[i]);
  return toNativeStatus(dropImaginaryPart(ctx));
}

int natives::angle(EngineContext* ctx) {
  TopArray a;
  int st = elementary::readTopArray(ctx, &a);
  if (st) return st;
  if (!a.im) {
    for (int i = 0; i < a.count; i++) a.re[i] = a.re[i] >= 0 ? 0 : elementary::Pi;
    return StatusOk;
  }
  for (int i = 0; i < a.count; i++) a.re[i] = std::atan2(a.im[i], a.re[i]);
  return toNativeStatus(dropImaginaryPart(ctx));
}

int natives::sign(EngineContext* ctx) {
  TopArray a;
  int st = elementary::readTopArray(ctx, &a);
  if (st) return st;
  if (!a.im) {
    for (int i = 0; i < a.count; i++) a.re[i] = realSign(a.re[i]);
    return StatusOk;
  }
  for (int i = 0; i < a.count; i++) {
    const double x = a.re[i];
    const double y = a.im[i];
    if (x == 0 && y == 0) continue;
    const double m = signDivisor(x, y);
    a.re[i] = x / m;
    a.im[i] = y / m;
  }
  return StatusOk;
}

int natives::atan2(EngineContext* ctx) {
  // Doubles only: no single, integer or data pointers are asked for.
  int d;
  int32_t dims[MaxArrayDims];
  int count;
  double* re[2];
  double* im[2];
  bool isNonScalar[2];
  int st = getArgsWithCommonSize(ctx, 2, &d, dims, &count, re, im, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, isNonScalar);
  if (st) return toNativeStatus(st);
  double* out;
  st = pushDoubleArray(ctx, d, dims, &out, nullptr);
  if (st) return st;
  // Position 1 (deeper, the first argument) is y; position 0 is x. The
  // arguments stay in place below the new value, so their pointers hold.
  const double* y = re[1];
  const double* x = re[0];
  for (int i = 0; i < count; i++)
    out[i] = std::atan2(y[isNonScalar[1] ? i : 0], x[isNonScalar[0] ? i : 0]);
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}
