// fminbnd: the minimum of a real function of one variable. A bracket
// a < v < b with f(v) below both ends is found first (by halving towards the
// lower end of a given interval, or by golden extension from a point), then
// narrowed by Brent's method: parabolic steps through x, v and w where they
// are safe, golden sections otherwise. Each function value is one call of
// the user function through the callback protocol.
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/user_function_builtins.h"

namespace {

// The state vector's elements. A value not evaluated yet is NaN.
enum : int {
  Phase,
  Nargin,
  A,
  B,
  FA,
  FB,
  U,
  V,
  W,
  X,
  D,
  E,
  FX,
  FV,
  FW,
  TolX,
  MaxIter,
  MaxFunEvals,
  Display,
  Iterations,
  Evaluations,
  StateSize
};

// What the next result is. Done* hold the result in X and FX while its push
// waits for room.
enum : int {
  IntervalA = 1,  // f(a) of a given interval
  IntervalB,      // f(b) of a given interval
  IntervalV,      // f(v) inside the interval
  PointA,         // f(x0)
  ExtendB,        // f(b) of the first or a widened upper end
  ExtendA,        // f(a) of a widened lower end
  Brent,          // f(u) of a Brent step
  DoneTrue,
  DoneFalse
};

CallbackLayout layoutOf(EngineContext* ctx, int nargin) { return callbackLayout(ctx, nargin, 3); }

int finish(EngineContext* ctx, double* s, const CallbackLayout& l, double x, double fx, bool flag,
           int nargout) {
  s[Phase] = flag ? DoneTrue : DoneFalse;
  s[X] = x;
  s[FX] = fx;
  return finishWithPoint(ctx, x, fx, flag, l.nargin + 1, nargout);
}

// A limit reached (evaluations, iterations, a bracket that left the finite
// numbers): the best evaluated current point with flag false, or 9 when
// fewer than three results are asked for.
int stopAtLimit(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  if (nargout < 3) return ErrorNoConvergence;
  double x = NAN, fx = NAN;
  if (int(s[Phase]) == Brent) {
    x = s[X];
    fx = s[FX];
  } else {
    const int points[3][2] = {{A, FA}, {B, FB}, {V, FV}};
    for (const auto& p : points)
      if (!std::isnan(s[p[1]]) && !(s[p[1]] >= fx)) {
        x = s[p[0]];
        fx = s[p[1]];
      }
    if (std::isnan(fx)) return ErrorNoConvergence;
  }
  return finish(ctx, s, l, x, fx, false, nargout);
}

// Evaluates f at x for the given phase, within the evaluation limit.
int evaluate(EngineContext* ctx, double* s, const CallbackLayout& l, int phase, double x,
             int nargout) {
  s[Phase] = phase;
  if (s[Evaluations] > s[MaxFunEvals]) return stopAtLimit(ctx, s, l, nargout);
  s[Evaluations] += 1;
  return callUserFunctionAt(ctx, x, l);
}

void traceValue(EngineContext* ctx, const double* s, const char* text, double x) {
  if (s[Display] == 0) return;
  traceText(ctx, text);
  traceNumber(ctx, x);
  traceNewline(ctx);
}

void traceTriple(EngineContext* ctx, const double* s, const char* text) {
  if (s[Display] != 0) traceThree(ctx, text, s[A], s[V], s[B]);
}

// One round of Brent's iteration with f(x) known: the result, or the next
// point u to evaluate.
int brentRound(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  double &a = s[A], &b = s[B], &x = s[X], &v = s[V], &w = s[W], &d = s[D], &e = s[E];
  double xm = (a + b) / 2;
  double tol1 = std::fabs(x) * s[TolX] + 1e-20, tol2 = 2 * tol1;
  s[Phase] = Brent;
  if (std::fabs(x - xm) <= tol2 - (b - a) / 2) return finish(ctx, s, l, x, s[FX], true, nargout);
  s[Iterations] += 1;
  if (s[Iterations] > s[MaxIter]) return stopAtLimit(ctx, s, l, nargout);
  const char* step = "Golden section: ";
  bool parabolic = false;
  if (std::fabs(e) > tol1) {
    double r = (s[FX] - s[FV]) * (x - w);
    double q = (s[FX] - s[FW]) * (x - v);
    double p = (x - v) * q - (x - w) * r;
    q = 2 * (q - r);
    if (q > 0) p = -p;
    q = std::fabs(q);
    double eOld = e;
    e = d;
    if (std::fabs(p) < std::fabs(q * eOld / 2) && p > q * (a - x) && p < q * (b - x)) {
      d = p / q;
      double u = x + d;
      if (u - a < tol2 || b - u < tol2) d = x > xm ? -tol1 : tol1;
      parabolic = true;
      step = "Parabolic fit: ";
    }
  }
  if (!parabolic) {
    e = x < xm ? b - x : a - x;
    d = 0.381966 * e;
  }
  double u = std::fabs(d) >= tol1 ? x + d : (d < 0 ? x - tol1 : x + tol1);
  s[U] = u;
  traceTriple(ctx, s, step);
  return evaluate(ctx, s, l, Brent, u, nargout);
}

// The bracket a < v < b is found.
int bracketFound(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  traceTriple(ctx, s, "Initial bracketing: ");
  s[X] = s[W] = s[V];
  s[FX] = s[FW] = s[FV];
  s[D] = s[E] = 0;
  return brentRound(ctx, s, l, nargout);
}

// Inside a given interval: v halves towards the lower end until f(v) lies
// below both ends, or the minimum is that end.
int narrowInterval(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  if (s[FV] < s[FA] && s[FV] < s[FB]) return bracketFound(ctx, s, l, nargout);
  bool towardsB = s[FB] <= s[FA];
  const double end = towardsB ? s[B] : s[A], before = s[V];
  s[V] = (s[V] + end) / 2;
  s[FV] = NAN;
  // Near the end relative to its size, as Brent's steps are: at 1e8 an
  // absolute 1e-11 lies below the spacing of the numbers, and the halving
  // stalls an ulp away from the end until the evaluations run out.
  double near = 0.001 * s[TolX] * std::fmax(1, std::fabs(end));
  if (std::fabs(s[A] - s[V]) < near || std::fabs(s[B] - s[V]) < near || s[V] == before)
    return towardsB ? finish(ctx, s, l, s[B], s[FB], true, nargout)
                    : finish(ctx, s, l, s[A], s[FA], true, nargout);
  traceValue(ctx, s, "Checking ", s[V]);
  return evaluate(ctx, s, l, IntervalV, s[V], nargout);
}

// From a point: the end with the higher value stays, the other moves out by
// the golden ratio until f(v) lies below both ends.
int extend(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  if (!std::isnan(s[FV]) && s[FV] < s[FA] && s[FV] < s[FB]) return bracketFound(ctx, s, l, nargout);
  double width = s[B] - s[A];
  int phase = ExtendB;
  int end = B;
  if (s[FA] >= s[FB]) {
    s[V] = s[B];
    s[FV] = s[FB];
    s[B] += 1.618034 * width;
    s[FB] = NAN;
  } else {
    s[V] = s[A];
    s[FV] = s[FA];
    s[A] -= 1.618034 * width;
    s[FA] = NAN;
    phase = ExtendA;
    end = A;
  }
  s[Phase] = phase;
  // A function that keeps falling (or is flat) would widen for ever.
  if (!std::isfinite(s[end])) return stopAtLimit(ctx, s, l, nargout);
  traceValue(ctx, s, "Extending bracketing to ", s[end]);
  return evaluate(ctx, s, l, phase, s[end], nargout);
}

// The step after the function value y of the current phase.
int advance(EngineContext* ctx, double* s, const CallbackLayout& l, double y, int nargout) {
  int phase = int(s[Phase]);
  if (std::isnan(y) || y == INFINITY) return ErrorNoConvergence;
  if (y == -INFINITY) {
    // Only a widened end may fall without bound; it is then the answer.
    if ((phase != ExtendA && phase != ExtendB) || nargout < 3) return ErrorNoConvergence;
    return finish(ctx, s, l, s[phase == ExtendA ? A : B], y, false, nargout);
  }
  switch (phase) {
    case IntervalA:
      s[FA] = y;
      traceValue(ctx, s, "Calculating f(xmin)=", y);
      return evaluate(ctx, s, l, IntervalB, s[B], nargout);
    case IntervalB:
      s[FB] = y;
      traceValue(ctx, s, "Calculating f(xmax)=", y);
      s[V] = (s[A] + s[B]) / 2;
      return evaluate(ctx, s, l, IntervalV, s[V], nargout);
    case IntervalV:
      s[FV] = y;
      return narrowInterval(ctx, s, l, nargout);
    case PointA:
      s[FA] = y;
      traceValue(ctx, s, "Calculating f(x0)=", y);
      s[B] = s[A] + 0.001 * std::fmax(std::fabs(s[A]), 1);
      return evaluate(ctx, s, l, ExtendB, s[B], nargout);
    case ExtendB:
      s[FB] = y;
      return extend(ctx, s, l, nargout);
    case ExtendA:
      s[FA] = y;
      return extend(ctx, s, l, nargout);
    case Brent:
      break;
    default:
      return ErrorIllegal;
  }
  double &x = s[X], &v = s[V], &w = s[W], u = s[U];
  if (y <= s[FX]) {
    (u < x ? s[B] : s[A]) = x;
    v = w;
    s[FV] = s[FW];
    w = x;
    s[FW] = s[FX];
    x = u;
    s[FX] = y;
  } else {
    (u < x ? s[A] : s[B]) = u;
    if (y <= s[FW] || w == x) {
      v = w;
      s[FV] = s[FW];
      w = u;
      s[FW] = y;
    } else if (y <= s[FV] || v == x || v == w) {
      v = u;
      s[FV] = y;
    }
  }
  return brentRound(ctx, s, l, nargout);
}

// The call (or the finish) that the current phase waits for, after a
// deferral.
int resume(EngineContext* ctx, double* s, const CallbackLayout& l, int nargout) {
  static const int pointOf[] = {0, A, B, V, A, B, A, U};
  int phase = int(s[Phase]);
  if (phase == DoneTrue || phase == DoneFalse)
    return finishWithPoint(ctx, s[X], s[FX], phase == DoneTrue, l.nargin + 1, nargout);
  if (phase < IntervalA || phase > Brent) return ErrorIllegal;
  return callUserFunctionAt(ctx, s[pointOf[phase]], l);
}

int reenter(EngineContext* ctx, int nargin, int nargout) {
  CallbackEntry entry;
  double* s = nullptr;
  double y = 0;
  int st = takeRealResult(ctx, nargin, StateSize, &entry, &s, &y);
  if (st != 0) return st;
  CallbackLayout l = layoutOf(ctx, int(s[Nargin]));
  return entry == CallbackDeferred ? resume(ctx, s, l, nargout) : advance(ctx, s, l, y, nargout);
}

int start(EngineContext* ctx, int nargin, int nargout) {
  double a = 0, b = 0, *s = nullptr;
  SolverOptions o{std::ldexp(1.0, -26), 500, 1000, false};
  // A TolX given below the default is honoured down to 2^-52.
  int st = startScalarSolver(ctx, nargin, StateSize, TolX, o, std::ldexp(1.0, -52), "fminbnd", &a,
                             &b, &s);
  if (st == ErrorWrongType && nargin >= 3 && isPlainMatrix(ctx, nargin - 3) &&
      !isCharValue(ctx, nargin - 3)) {
    // fminbnd(f, a, b), the form of other systems: the ends given apart.
    return reportErrorWithText(ctx, st,
                               "Wrong type: argument 3: the interval is one argument, "
                               "fminbnd(f, [a, b])");
  }
  if (st != 0) return st;
  s[A] = a;
  s[B] = b;
  s[FA] = s[FB] = s[FV] = NAN;
  CallbackLayout l = layoutOf(ctx, nargin);
  return evaluate(ctx, s, l, a == b ? PointA : IntervalA, a, nargout);
}

}  // namespace

int natives::fminbnd(EngineContext* ctx, int nargin, int nargout, void*) {
  return nargin < 0 ? reenter(ctx, nargin, nargout) : start(ctx, nargin, nargout);
}
