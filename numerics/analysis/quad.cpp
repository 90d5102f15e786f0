// quad: the integral of a real function over [a, b] by the adaptive
// Gauss-Kronrod scheme with extrapolation (numerics/analysis/
// adaptive_quadrature.h), one function value per call of the user function
// through the callback protocol. The scheme's nodes lie inside the pieces
// and are not those of any power-of-two grid, so an integrand periodic along
// such a grid cannot make two estimates agree on a wrong value, and the ends
// are never evaluated (integrable singularities there are extrapolated).
//
// The tolerance is relative to the integral, with a floor of a few
// rounding errors of the integral of |f| (an integral that cancels to 0).
// The limits must be finite; the function's value may be of any real
// class (a logical or integer value is taken as a double).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/adaptive_quadrature.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/user_function_builtins.h"

namespace {

// The state vector's elements (here element 0 holds nargin), then the
// scheme's own state.
enum : int { Nargin, Running, X, Trace, Result, Scheme, StateSize = Scheme + QuadratureStateSize };

CallbackLayout layoutOf(EngineContext* ctx, int nargin) { return callbackLayout(ctx, nargin, 5); }

// "Phase k: n points, y=estimate": k counts the refinements, n the values.
void traceRefinement(EngineContext* ctx, const double* s) {
  QuadratureProgress p = quadratureProgress(s + Scheme);
  traceText(ctx, "Phase ");
  traceNumber(ctx, p.refinements);
  traceText(ctx, ": ");
  traceNumber(ctx, p.points);
  traceText(ctx, " points, y=");
  traceNumber(ctx, p.estimate);
  traceNewline(ctx);
}

int advance(EngineContext* ctx, double* s, const CallbackLayout& l, double y, int nargout) {
  if (!std::isfinite(y)) return ErrorNoConvergence;
  double x = 0;
  int step = takeQuadratureValue(s + Scheme, y, &x);
  if (step == QuadratureNoConvergence) return ErrorNoConvergence;
  if (step == QuadratureDone) {
    s[Running] = 0;
    s[Result] = x;
    return finishWithScalar(ctx, x, l.nargin + 1, nargout);
  }
  if (step == QuadratureRefined && s[Trace] != 0) traceRefinement(ctx, s);
  s[X] = x;
  return callUserFunctionAt(ctx, x, l);
}

// One element of an integer, char or logical array as a double (signed or
// unsigned by its class; 64-bit unsigned values as low word + high word x
// 2^32).
double integerElementAsDouble(const void* data, int size, bool isUnsigned) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size == 1) return isUnsigned ? double(bytes[0]) : double(int8_t(bytes[0]));
  if (size == 2) {
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    return isUnsigned ? double(v) : double(int16_t(v));
  }
  if (size == 4) {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    return isUnsigned ? double(v) : double(int32_t(v));
  }
  uint64_t v;
  std::memcpy(&v, bytes, 8);
  return isUnsigned ? double(uint32_t(v)) + double(uint32_t(v >> 32)) * 4294967296.0
                    : double(int64_t(v));
}

// The function's value on top: a real scalar of any numeric class, or a
// logical or char one, taken as a double (x > 0.3 is an integrand).
int readFunctionValue(EngineContext* ctx, double* y) {
  int st = getRealScalar(ctx, 0, y);
  if (st != ErrorWrongTypeInternal) return st;
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  bool isUnsigned = false;
  void* data = nullptr;
  if (getIntegerArray(ctx, 0, &d, dims, &count, &size, &isUnsigned, &data) == 0) {
    if (count != 1) return ErrorNonScalarArg;
    *y = integerElementAsDouble(data, size, isUnsigned);
    return 0;
  }
  float *re = nullptr, *im = nullptr;
  if (getSingleArray(ctx, 0, &d, dims, &count, &re, &im) == 0 && im == nullptr) {
    if (count != 1) return ErrorNonScalarArg;
    *y = re[0];
    return 0;
  }
  return st;
}

int reenter(EngineContext* ctx, int nargin, int nargout) {
  CallbackEntry entry;
  int st = beginCallbackReentry(ctx, nargin, &entry);
  if (st != 0) return st;
  double* s = callbackState(ctx, entry == CallbackResult ? 1 : 0, StateSize);
  if (s == nullptr) return ErrorIllegal;
  CallbackLayout l = layoutOf(ctx, int(s[Nargin]));
  if (entry == CallbackResult) {
    double y = 0;
    st = readFunctionValue(ctx, &y);
    if (st != 0) return st;
    popValues(ctx, 1);
    return advance(ctx, s, l, y, nargout);
  }
  return s[Running] == 0 ? finishWithScalar(ctx, s[Result], l.nargin + 1, nargout)
                         : callUserFunctionAt(ctx, s[X], l);
}

// An optional numeric scalar argument as a double: [] gives the default,
// a one-element integer, char or logical array its value.
int getNumericScalarAsDouble(EngineContext* ctx, int depth, double fallback, double* out) {
  int d = 0, count = 0, size = 0;
  int32_t dims[MaxArrayDims];
  double *re = nullptr, *im = nullptr;
  if (getDoubleArray(ctx, depth, &d, dims, &count, &re, &im) == 0) {
    if (count > 1) return ErrorBadSize;
    *out = count == 0 ? fallback : re[0];
    return 0;
  }
  bool isUnsigned = false;
  void* data = nullptr;
  int st = getIntegerArray(ctx, depth, &d, dims, &count, &size, &isUnsigned, &data);
  if (st != 0) return st;
  if (count > 1) return ErrorBadSize;
  if (count == 0) {
    *out = fallback;
    return 0;
  }
  *out = integerElementAsDouble(data, size, isUnsigned);
  return 0;
}

int start(EngineContext* ctx, int nargin, int) {
  double a = 0, b = 0, tol = 0, trace = 0;
  int st = getRealScalar(ctx, nargin - 2, &a);
  if (st == 0) st = getRealScalar(ctx, nargin - 3, &b);
  if (st == 0 && nargin > 3) st = getNumericScalarAsDouble(ctx, nargin - 4, 0, &tol);
  if (st == 0 && nargin > 4) st = getNumericScalarAsDouble(ctx, nargin - 5, 0, &trace);
  if (st != 0) return st;
  if (!std::isfinite(a) || !std::isfinite(b)) {
    // The rule's pieces need finite ends: an infinite range is refused
    // before any value is asked for (a NaN limit is no number at all).
    if (std::isnan(a) || std::isnan(b))
      return reportErrorWithText(ctx, ErrorBadArgument,
                                 std::isnan(a) ? "Bad argument 'quad': the limit a is NaN"
                                               : "Bad argument 'quad': the limit b is NaN");
    return reportErrorWithText(ctx, ErrorNoConvergence,
                               "Algorithm does not converge 'quad': the limits a and b must be "
                               "finite (an infinite range is not taken)");
  }
  if (std::isnan(tol))
    return reportErrorWithText(ctx, ErrorBadArgument, "Bad argument 'quad': tol is NaN");
  if (tol < 0) {
    char text[120];
    if (std::isinf(tol))
      std::snprintf(text, sizeof text, "Bad argument 'quad': tol = -Inf is below 0");
    else
      std::snprintf(text, sizeof text, "Bad argument 'quad': tol = %g is below 0", tol);
    return reportErrorWithText(ctx, ErrorBadArgument, text);
  }
  if (tol < std::ldexp(1.0, -26)) tol = std::ldexp(1.0, -26);
  double* s = nullptr;
  st = pushCallbackStateWithRoom(ctx, StateSize, &s);
  if (st != 0) return st;
  s[Nargin] = nargin;
  s[Running] = 1;
  s[Trace] = trace != 0 ? 1 : 0;
  startQuadrature(s + Scheme, a, b, tol, &s[X]);
  return callUserFunctionAt(ctx, s[X], layoutOf(ctx, nargin));
}

}  // namespace

int natives::quad(EngineContext* ctx, int nargin, int nargout, void*) {
  return nargin < 0 ? reenter(ctx, nargin, nargout) : start(ctx, nargin, nargout);
}
