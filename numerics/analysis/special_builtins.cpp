// The special-function built-ins: each reads its arguments, applies its
// element kernel and leaves the result where an argument was, so nothing is
// allocated but hypot's result.
#include "numerics/analysis/special_builtins.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/convert.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/element_args.h"
#include "numerics/analysis/special_functions.h"

namespace {

// The one argument of erf and gamma as a writable double array.
int readOneArg(EngineContext* ctx, double** re, int* count) {
  // The dimension count, the sizes and the imaginary pointer are scratch: the callers see only the
  // real part and the element count, and treat the array as a flat list.
  int d;
  int32_t dims[MaxArrayDims];
  double* im;
  return toNativeStatus(getDoubleArray(ctx, 0, &d, dims, count, re, &im));
}

}  // namespace

// The mode travels as an integer in the data pointer. Values other than 11 and 12 are shifted down
// by one for the kernel, so 2 (erfc) becomes its mode 1. Results overwrite the argument as the
// loop runs.
int natives::erfBuiltin(EngineContext* ctx, int, int, void* data) {
  const intptr_t mode = reinterpret_cast<intptr_t>(data);
  double* x;
  int count;
  int st = readOneArg(ctx, &x, &count);
  if (st) return st;
  for (int e = 0; e < count; e++) {
    if (mode == 11)
      x[e] = computeInverseErrorFunction(x[e]);
    else if (mode == 12)
      x[e] = computeInverseComplementaryErrorFunction(x[e]);
    else
      x[e] = computeErrorFunction(x[e], int(mode) - 1);
  }
  return dropImaginaryPart(ctx);
}

// Mode 3 turns on the kernel's factorial mode, which takes Gamma(x + 1) and rounds it: 5 gives
// Gamma(6) = 120, and 2.5 gives NaN.
int natives::factorialBuiltin(EngineContext* ctx, int, int, void* data) {
  const intptr_t mode = reinterpret_cast<intptr_t>(data);
  double* x;
  int count;
  int st = readOneArg(ctx, &x, &count);
  if (st) return st;
  for (int e = 0; e < count; e++) {
    if (mode == 2)
      x[e] = x[e] < 0 ? std::numeric_limits<double>::quiet_NaN() : computeLogGamma(x[e]);
    else
      x[e] = computeGammaFunction(x[e], mode == 3);
  }
  return dropImaginaryPart(ctx);
}

int natives::hypotBuiltin(EngineContext* ctx, int, int, void*) {
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  double* out;
  st = pushDoubleArray(ctx, a.d, a.dims, &out, nullptr);
  if (st) return st;
  for (int e = 0; e < a.count; e++) {
    // Room for the real and imaginary parts of both arguments; a complex element thus counts with
    // its modulus.
    double c[4];
    int n = 0;
    for (int p = 1; p >= 0; p--) {
      // A one-element argument is read at index 0 for every result element.
      const int i = a.isNonScalar[p] ? e : 0;
      c[n++] = a.re[p][i];
      if (a.im[p]) c[n++] = a.im[p][i];
    }
    out[e] = computeHypotenuse(c, n);
  }
  dropValuesBelowTop(ctx, 1, 2);
  return StatusOk;
}

// Positions in ElementArgs count from the last argument, so at(1, e) is x and at(0, e) is n: for
// -8 and 3 the root is -2.
int natives::nthrootBuiltin(EngineContext* ctx, int, int, void*) {
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  double* out = a.re[a.target];
  // The output is one of the inputs, so both operands of element e must be read before it is
  // written.
  for (int e = 0; e < a.count; e++) out[e] = computeRealRoot(a.at(1, e), a.at(0, e));
  return keepTarget(ctx, a);
}

int natives::gammaincBuiltin(EngineContext* ctx, int, int, void*) {
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  double* out = a.re[a.target];
  // A failure at element e returns at once, with the earlier results already written over the
  // target argument.
  for (int e = 0; e < a.count; e++) {
    double r;
    if (!computeIncompleteGamma(a.at(0, e), a.at(1, e), &r)) return ErrorNoConvergence;
    out[e] = r;
  }
  return keepTarget(ctx, a);
}

int natives::betaBuiltin(EngineContext* ctx, int, int, void* data) {
  const bool logarithm = reinterpret_cast<intptr_t>(data) == 2;
  ElementArgs a;
  int st = readElementArgs(ctx, 2, &a);
  if (st) return st;
  double* out = a.re[a.target];
  for (int e = 0; e < a.count; e++) {
    const double x = a.at(1, e), y = a.at(0, e);
    out[e] = logarithm ? computeLogBeta(x, y) : computeBetaFunction(x, y);
  }
  return keepTarget(ctx, a);
}

// Here data holds a function pointer, not a mode number, so whatever is registered must have
// exactly the TernaryElementFn signature.
int natives::betaincBuiltin(EngineContext* ctx, int, int, void* data) {
  const auto fn = reinterpret_cast<TernaryElementFn>(data);
  ElementArgs a;
  int st = readElementArgs(ctx, 3, &a);
  if (st) return st;
  double* out = a.re[a.target];
  for (int e = 0; e < a.count; e++) {
    double r;
    if (!fn(a.at(2, e), a.at(1, e), a.at(0, e), &r)) return ErrorNoConvergence;
    out[e] = r;
  }
  return keepTarget(ctx, a);
}
