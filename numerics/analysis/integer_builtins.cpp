// Element-wise integer functions: arguments are checked whole before any
// result is written, so a failing call leaves them as they were.
#include "numerics/analysis/integer_builtins.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/errors.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/element_args.h"
#include "numerics/analysis/integer_functions.h"

namespace {

// Applies whole-number functions to values on the engine's stack, where index 0 is the last
// argument. The two-argument functions read their operands through ElementArgs, make one pass that
// only validates and a second that fills the target's buffer, then return through keepTarget. The
// single-argument ones push a new value and drop the argument once it is filled. Validation
// establishes what the kernels assume, such as 0 <= k <= n. A whole number must also be finite,
// since infinity equals its own floor.
bool isWhole(double x) { return std::isfinite(x) && x == std::floor(x); }

// Which of n and k is wrong, with its value.
int reportBinomialArguments(EngineContext* ctx, double n, double k) {
  char text[160];
  // Called only for a pair that failed the check, so a valid n leaves k as the wrong one. n is
  // tested first because the message for k quotes it as the limit.
  if (!isWhole(n) || n < 0)
    std::snprintf(text, sizeof text,
                  "Bad argument 'nchoosek': n = %.6g is not a whole number, 0 or more", n);
  else
    std::snprintf(text, sizeof text,
                  "Bad argument 'nchoosek': k = %.6g is not a whole number from 0 to n = %.6g", k,
                  n);
  return reportErrorWithText(ctx, ErrorBadArgument, text);
}

}  // namespace

int natives::nchoosekBuiltin(EngineContext* ctx, int, int, void*) {
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  for (int e = 0; e < a.count; e++) {
    const double n = a.at(1, e), k = a.at(0, e);
    if (!isWhole(n) || !isWhole(k) || k < 0 || k > n) return reportBinomialArguments(ctx, n, k);
  }
  double* out = a.re[a.target];
  for (int e = 0; e < a.count; e++) out[e] = computeBinomial(a.at(1, e), a.at(0, e));
  return keepTarget(ctx, a);
}

int natives::factorBuiltin(EngineContext* ctx, int, int, void*) {
  int32_t v;
  int st = getIntegerScalar(ctx, 0, true, &v);
  if (st) return toNativeStatus(st);
  const uint32_t n = uint32_t(v);
  // With 0 refused here, a factor count of 0 can only mean n = 1, which gives an empty matrix.
  if (n == 0) return ErrorBadArgument;
  // A 32-bit n has at most 31 prime factors, reached by 2^31, so the array has room.
  uint32_t factors[33];
  const int count = factorizeInteger(n, factors);
  if (count == 0) {
    st = pushEmptyMatrix(ctx);
  } else {
    double* out;
    st = pushDoubleMatrix(ctx, 1, count, &out, nullptr);
    if (!st)
      for (int i = 0; i < count; i++) out[i] = factors[i];
  }
  if (st) return st;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int natives::isprimeBuiltin(EngineContext* ctx, int, int, void*) {
  int st = convertArgToIntegerType(ctx, 0, 4, true, true);
  if (st) return toNativeStatus(st);
  int d, count, size;
  int32_t dims[MaxArrayDims];
  bool isUnsigned;
  void* data;
  st = getIntegerArray(ctx, 0, &d, dims, &count, &size, &isUnsigned, &data);
  if (st) return toNativeStatus(st);
  uint8_t* out;
  st = pushLogicalArray(ctx, d, dims, &out);
  if (st) return st;
  // This cast relies on the conversion above to 4-byte unsigned elements.
  const uint32_t* x = static_cast<const uint32_t*>(data);
  // Factors count with multiplicity, so exactly one means prime: 7 gives 1, 4 gives 2, and 0 and 1
  // give 0. The null pointer asks for the count alone.
  for (int e = 0; e < count; e++) out[e] = factorizeInteger(x[e], nullptr) == 1;
  dropValuesBelowTop(ctx, 1, 1);
  return StatusOk;
}

int natives::gcdBuiltin(EngineContext* ctx, int, int, void* data) {
  const bool lcm = reinterpret_cast<intptr_t>(data) == 'm';
  constexpr double Limit = 9223372036854775808.0;  // 2^63
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  for (int e = 0; e < a.count; e++) {
    const double x = a.at(1, e), y = a.at(0, e);
    if (!isWhole(x) || !isWhole(y)) return ErrorBadArgument;
    // Keeps the magnitudes within the range of the uint64_t casts below, as converting a double
    // beyond it is undefined.
    if (std::fabs(x) >= Limit || std::fabs(y) >= Limit) return ErrorArgOutOfRange;
  }
  double* out = a.re[a.target];
  for (int e = 0; e < a.count; e++) {
    const double x = a.at(1, e), y = a.at(0, e);
    const double g = double(computeGcd(uint64_t(std::fabs(x)), uint64_t(std::fabs(y))));
    // computeGcd gives 0 when either operand is 0, so lcm is NaN there. Dividing before
    // multiplying keeps the intermediate small: 4 and 6 give 4 / 2 * 6 = 12. The lcm keeps the
    // sign of the product, so -4 and 6 give -12.
    if (!lcm)
      out[e] = g;
    else
      out[e] = g == 0 ? std::numeric_limits<double>::quiet_NaN() : x / g * y;
  }
  return keepTarget(ctx, a);
}
