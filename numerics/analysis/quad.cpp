// quad: the integral of a real function over [a, b] by phases of the
// trapezoidal rule whose step halves each phase (reusing the earlier
// values); Richardson steps turn consecutive sums into Simpson estimates,
// and the phases stop when two consecutive estimates agree. One function
// value per call of the user function through the callback protocol.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/user_function_builtins.h"

namespace {

// The state vector's elements (here element 0 holds nargin).
enum : int {
  Nargin,
  Phase,  // k; 0 when done, the result in Trapezoid
  NewPoints,
  Evaluated,
  A,
  B,
  X,
  Sum,
  Trapezoid,
  PreviousTrapezoid,
  PreviousSimpson,
  Tolerance,
  Trace,
  StateSize
};

constexpr int MaxPhase = 13;

CallbackLayout layoutOf(EngineContext* ctx, int nargin) { return callbackLayout(ctx, nargin, 5); }

// Point j (0-based) of the n new points of a phase.
double newPoint(const double* s, int j, int n) {
  return s[A] + (s[B] - s[A]) * (2.0 * j + 1) / (2.0 * n);
}

int finish(EngineContext* ctx, double* s, const CallbackLayout& l, double x, int nargout) {
  s[Phase] = 0;
  s[Trapezoid] = x;
  return finishWithScalar(ctx, x, l.nargin + 1, nargout);
}

// The phase's trapezoidal sum is complete: the result, a failure, or the
// first point of the next phase.
int endPhase(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  int k = int(s[Phase]);
  double simpson = (4 * s[Trapezoid] - s[PreviousTrapezoid]) / 3;
  if (k >= 4 && std::fabs(simpson - s[PreviousSimpson]) <=
                    (std::fabs(s[PreviousSimpson]) + 1e-6) * s[Tolerance])
    return finish(ctx, s, l, simpson, nargout);
  if (k >= MaxPhase) return ErrorNoConvergence;
  if (s[Trace] != 0) {
    traceText(ctx, "Phase ");
    traceNumber(ctx, k);
    traceText(ctx, ": ");
    traceNumber(ctx, std::ldexp(1.0, k - 1) + 1);
    traceText(ctx, " points, y=");
    traceNumber(ctx, simpson);
    traceNewline(ctx);
  }
  s[PreviousTrapezoid] = s[Trapezoid];
  s[PreviousSimpson] = simpson;
  s[Phase] = k + 1;
  s[NewPoints] = std::ldexp(1.0, k - 1);
  s[Evaluated] = 0;
  s[Sum] = 0;
  s[X] = newPoint(s, 0, int(s[NewPoints]));
  return callUserFunctionAt(ctx, s[X], l);
}

int advance(EngineContext* ctx, double* s, const CallbackLayout& l, double y, int nargout) {
  if (!std::isfinite(y)) return ErrorNoConvergence;
  s[Sum] += y;
  s[Evaluated] += 1;
  int n = int(s[NewPoints]), done = int(s[Evaluated]);
  if (s[Phase] == 1) {
    // Phase 1 has the two ends, f(a) first.
    if (done == 1) {
      s[X] = s[B];
      return callUserFunctionAt(ctx, s[X], l);
    }
    s[Trapezoid] = s[Sum] * (s[B] - s[A]) / 2;
    return endPhase(ctx, s, l, nargout);
  }
  if (done < n) {
    s[X] = newPoint(s, done, n);
    return callUserFunctionAt(ctx, s[X], l);
  }
  s[Trapezoid] = (s[PreviousTrapezoid] + (s[B] - s[A]) * s[Sum] / n) / 2;
  return endPhase(ctx, s, l, nargout);
}

int reenter(EngineContext* ctx, int nargin, int nargout) {
  CallbackEntry entry;
  double* s = nullptr;
  double y = 0;
  int st = takeRealResult(ctx, nargin, StateSize, &entry, &s, &y);
  if (st != 0) return st;
  CallbackLayout l = layoutOf(ctx, int(s[Nargin]));
  if (entry == CallbackResult) return advance(ctx, s, l, y, nargout);
  return s[Phase] == 0 ? finishWithScalar(ctx, s[Trapezoid], l.nargin + 1, nargout)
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
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (size == 1) {
    *out = isUnsigned ? double(bytes[0]) : double(int8_t(bytes[0]));
  } else if (size == 2) {
    uint16_t v;
    std::memcpy(&v, bytes, 2);
    *out = isUnsigned ? double(v) : double(int16_t(v));
  } else if (size == 4) {
    uint32_t v;
    std::memcpy(&v, bytes, 4);
    *out = isUnsigned ? double(v) : double(int32_t(v));
  } else {
    uint64_t v;
    std::memcpy(&v, bytes, 8);
    *out = isUnsigned ? double(uint32_t(v)) + double(uint32_t(v >> 32)) * 4294967296.0
                      : double(int64_t(v));
  }
  return 0;
}

int start(EngineContext* ctx, int nargin, int) {
  double a = 0, b = 0, tol = 0, trace = 0;
  int st = getRealScalar(ctx, nargin - 2, &a);
  if (st == 0) st = getRealScalar(ctx, nargin - 3, &b);
  if (st == 0 && nargin > 3) st = getNumericScalarAsDouble(ctx, nargin - 4, 0, &tol);
  if (st == 0 && nargin > 4) st = getNumericScalarAsDouble(ctx, nargin - 5, 0, &trace);
  if (st != 0) return st;
  if (!(tol >= std::ldexp(1.0, -26))) tol = std::ldexp(1.0, -26);
  double* s = nullptr;
  st = pushCallbackStateWithRoom(ctx, StateSize, &s);
  if (st != 0) return st;
  s[Nargin] = nargin;
  s[Phase] = 1;
  s[NewPoints] = 2;
  s[A] = a;
  s[B] = b;
  s[X] = a;
  s[PreviousTrapezoid] = INFINITY;
  s[PreviousSimpson] = INFINITY;
  s[Tolerance] = tol;
  s[Trace] = trace != 0 ? 1 : 0;
  return callUserFunctionAt(ctx, a, layoutOf(ctx, nargin));
}

}  // namespace

int natives::quad(EngineContext* ctx, int nargin, int nargout, void*) {
  return nargin < 0 ? reenter(ctx, nargin, nargout) : start(ctx, nargin, nargout);
}
