// fzero: a zero of a real function of one variable. From a point the
// interval is widened alternately upwards and downwards until the function
// changes sign; the bracket is then narrowed by inverse quadratic
// interpolation, secant or bisection steps (Brent). Each function value is
// one call of the user function through the callback protocol.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/core/args.h"
#include "engine/core/errors.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "numerics/analysis/callback.h"
#include "numerics/analysis/user_function_builtins.h"

namespace {

// The state vector's elements.
enum : int {
  Phase,
  Nargin,
  A,
  B,
  C,
  FA,
  FB,
  FC,
  D,
  E,
  TolX,
  MaxIter,
  MaxFunEvals,
  Display,
  EndMagnitude,  // the larger |f| at the ends of the bracket first found
  Evaluations,   // of the main iteration
  StateSize
};

// What the next result is: f(a) or f(c) while searching from a point, the
// ends of a given interval, f(b) in the main iteration; Done holds the zero
// in B while its push waits for room; Probe is f(b) at a finite point
// that moves an infinite end of a given interval in.
enum : int { SearchA = 1, SearchC, LowerEnd, UpperEnd, Iterate, Done, Probe };

using Layout = CallbackLayout;
Layout layoutOf(EngineContext* ctx, int nargin) { return callbackLayout(ctx, nargin, 3); }

int evaluate(EngineContext* ctx, const Layout& l, double x) {
  return callUserFunctionAt(ctx, x, l);
}

int finish(EngineContext* ctx, double* s, const Layout& l, double x, int nargout) {
  s[Phase] = Done;
  s[B] = x;
  return finishWithScalar(ctx, x, l.nargin + 1, nargout);
}

void traceStep(EngineContext* ctx, const double* s, const char* text) {
  if (s[Display] != 0) traceThree(ctx, text, s[A], s[B], s[C]);
}

bool sameSign(double u, double v) { return (u > 0 && v > 0) || (u < 0 && v < 0); }
// No sign change between two values (one of them 0 included): compared by
// their signs, since their product underflows to 0 or overflows at the
// ends of the range of doubles.
bool noSignChange(double u, double v) { return !((u < 0 && v > 0) || (u > 0 && v < 0)); }

// b - a, which overflows when the two lie near the opposite ends of the
// range of doubles: only its size matters there, so the largest double
// stands in.
double difference(double b, double a) {
  const double d = b - a;
  return std::isfinite(d) ? d : std::copysign(DBL_MAX, b / 2 - a / 2);
}

// Where a bisection step of the bracket [b, c] goes. Halving the width
// reaches a zero at 1e-300 in a bracket [0, 1e300] only after a thousand
// steps: where the ends lie many binades apart, the step halves the binades
// instead (the geometric mean, 0 counting as the smallest normal double),
// and a bracket across 0 whose ends differ so much tries 0 itself.
double bisectionPoint(double b, double c) {
  constexpr double Spread = 1048576;  // 2^20
  const double xm = c / 2 - b / 2;    // never overflows
  const double lo = std::fmin(std::fabs(b), std::fabs(c)),
               hi = std::fmax(std::fabs(b), std::fabs(c));
  if ((b < 0 && c > 0) || (b > 0 && c < 0)) return hi > Spread * lo ? 0.0 : b + xm;
  const double least = std::fmax(lo, DBL_MIN);
  if (!(hi > Spread * least)) return b + xm;
  return std::copysign(std::sqrt(least) * std::sqrt(hi), b + c);
}

// Brent's iteration ends well within this many evaluations for any bracket
// of doubles (about 2,100 binades and 52 bits, a few steps each); a run
// past it is reported rather than left to go on for ever.
constexpr double MostEvaluations = 20000;

// The interval given has no sign change: a search would not find a zero.
int reportNoSignChange(EngineContext* ctx, const double* s) {
  char text[200];
  std::snprintf(text, sizeof text,
                "Algorithm does not converge: f has no sign change over [%.6g, %.6g] "
                "(f is %.6g and %.6g at the ends); give an interval where f changes sign",
                s[A], s[C], s[FA], s[FC]);
  return reportErrorWithText(ctx, ErrorNoConvergence, text);
}

// One round of the main iteration with f(b) known: the zero, or the next b
// to evaluate.
int iterate(EngineContext* ctx, double* s, const Layout& l, int nargout) {
  double &a = s[A], &b = s[B], &c = s[C], &fa = s[FA], &fb = s[FB], &fc = s[FC];
  double &d = s[D], &e = s[E];
  if (sameSign(fb, fc)) {
    c = a;
    fc = fa;
    d = e = difference(b, a);
  }
  if (std::fabs(fc) < std::fabs(fb)) {
    a = b;
    b = c;
    c = a;
    fa = fb;
    fb = fc;
    fc = fa;
  }
  // Half the width, which cannot overflow as c - b can.
  double xm = c / 2 - b / 2;
  // Relative to b, so that a zero at 1e-300 is found as well as one at 1;
  // the smallest subnormal double keeps a zero at 0 within reach.
  double tol1 = 2 * s[TolX] * std::fabs(b) + DBL_TRUE_MIN;
  if (fb == 0) return finish(ctx, s, l, b, nargout);
  if (std::fabs(xm) <= tol1) {
    // A sign change where |f| grows beyond its size at the ends is a pole
    // (tan on [1, 2]), not a zero.
    if (std::fabs(fb) > s[EndMagnitude]) return ErrorNoConvergence;
    return finish(ctx, s, l, b, nargout);
  }
  if (s[Evaluations] >= MostEvaluations) return ErrorNoConvergence;
  s[Evaluations] += 1;
  const char* step = "Bisection ";
  bool bisect = true;
  // An infinite value (of a definite sign, at a bracket end or beyond the
  // range of doubles inside) only bisects.
  bool finite = std::isfinite(fa) && std::isfinite(fb) && std::isfinite(fc);
  if (finite && std::fabs(e) >= tol1 && std::fabs(fa) > std::fabs(fb)) {
    double sr = fb / fa, p, q;
    if (a == c) {
      p = 2 * xm * sr;
      q = 1 - sr;
    } else {
      // (b - a) as twice its half, which does not overflow.
      double qa = fa / fc, r = fb / fc;
      p = 2 * sr * (xm * qa * (qa - r) - (b / 2 - a / 2) * (r - 1));
      q = (qa - 1) * (r - 1) * (sr - 1);
    }
    if (p > 0) q = -q;
    p = std::fabs(p);
    // A step that overflowed or is NaN bisects.
    if (std::isfinite(p / q) && !(2 * p >= 3 * xm * q - std::fabs(tol1 * q)) &&
        !(2 * p >= std::fabs(e * q))) {
      e = d;
      d = p / q;
      step = "Inverse quadratic interpolation ";
      bisect = false;
    }
  }
  // A geometric point is taken as it is: b + (point - b) may round to 0.
  double point = 0;
  bool geometric = false;
  if (bisect) {
    point = bisectionPoint(b, c);
    geometric = point != b + xm;
    d = e = geometric ? point - b : xm;
  }
  a = b;
  fa = fb;
  if (geometric)
    b = point;
  else
    b += std::fabs(d) > tol1 ? d : (xm <= 0 ? -tol1 : tol1);
  traceStep(ctx, s, step);
  s[Phase] = Iterate;
  return evaluate(ctx, l, b);
}

// An interval with an infinite end: the sign there is known, so finite
// points step out from the finite end (or from 0), doubling their
// distance, until one has that sign; the bracket then has finite ends.
// Brent's steps on an infinite end would only ever return it.
int probeInward(EngineContext* ctx, double* s, const Layout& l) {
  double x;
  if (std::isinf(s[A]) && std::isinf(s[C]))
    x = 0;
  else if (std::isinf(s[C]))
    x = s[A] + std::fmax(1, std::fabs(s[A]));
  else
    x = s[C] - std::fmax(1, std::fabs(s[C]));
  if (!std::isfinite(x)) return ErrorNoConvergence;
  s[B] = x;
  s[Phase] = Probe;
  return evaluate(ctx, l, x);
}

int bracketFound(EngineContext* ctx, double* s, const Layout& l, int nargout);

// f(b) at a probe point: it replaces the end whose sign it has.
int probed(EngineContext* ctx, double* s, const Layout& l, double y, int nargout) {
  if (y == 0) return finish(ctx, s, l, s[B], nargout);
  if (sameSign(y, s[FA])) {
    s[A] = s[B];
    s[FA] = y;
  } else {
    s[C] = s[B];
    s[FC] = y;
  }
  return bracketFound(ctx, s, l, nargout);
}

// The bracket [a, c] is found: b = c starts the main iteration.
int bracketFound(EngineContext* ctx, double* s, const Layout& l, int nargout) {
  if (std::isinf(s[A]) || std::isinf(s[C])) return probeInward(ctx, s, l);
  s[EndMagnitude] = std::fmax(std::fabs(s[FA]), std::fabs(s[FC]));
  s[B] = s[C];
  s[FB] = s[FC];
  return iterate(ctx, s, l, nargout);
}

int extendUpper(EngineContext* ctx, double* s, const Layout& l) {
  s[C] += 0.4142 * (s[C] - s[A]);
  if (!std::isfinite(s[C])) return ErrorNoConvergence;
  if (s[Display] != 0) {
    traceText(ctx, "Extending upper limit ->");
    traceNumber(ctx, s[C]);
    traceNewline(ctx);
  }
  s[Phase] = SearchC;
  return evaluate(ctx, l, s[C]);
}

int extendLower(EngineContext* ctx, double* s, const Layout& l) {
  s[A] -= 0.4142 * (s[C] - s[A]);
  if (!std::isfinite(s[A])) return ErrorNoConvergence;
  if (s[Display] != 0) {
    traceText(ctx, "Extending lower limit ->");
    traceNumber(ctx, s[A]);
    traceNewline(ctx);
  }
  s[Phase] = SearchA;
  return evaluate(ctx, l, s[A]);
}

// The step after the function value y of the current phase.
int advance(EngineContext* ctx, double* s, const Layout& l, double y, int nargout) {
  // Infinite values have a sign that brackets a zero; while searching from
  // a point they end the widening as before.
  const int phase = int(s[Phase]);
  bool searching = phase == SearchA || phase == SearchC;
  if (std::isnan(y) || (searching && std::isinf(y))) return ErrorNoConvergence;
  switch (phase) {
    case SearchA:
      s[FA] = y;
      if (y == 0) return finish(ctx, s, l, s[A], nargout);
      if (noSignChange(s[FA], s[FC])) return extendUpper(ctx, s, l);
      return bracketFound(ctx, s, l, nargout);
    case SearchC:
      s[FC] = y;
      if (y == 0) return finish(ctx, s, l, s[C], nargout);
      if (noSignChange(s[FC], s[FA])) return extendLower(ctx, s, l);
      return bracketFound(ctx, s, l, nargout);
    case LowerEnd:
      s[FA] = y;
      if (y == 0) return finish(ctx, s, l, s[A], nargout);
      if (s[Display] != 0) {
        traceText(ctx, "Checking upper bound");
        traceNewline(ctx);
      }
      s[Phase] = UpperEnd;
      return evaluate(ctx, l, s[C]);
    case UpperEnd:
      s[FC] = y;
      if (y == 0) return finish(ctx, s, l, s[C], nargout);
      if (noSignChange(s[FC], s[FA])) return reportNoSignChange(ctx, s);
      return bracketFound(ctx, s, l, nargout);
    case Iterate:
      s[FB] = y;
      return iterate(ctx, s, l, nargout);
    case Probe:
      return probed(ctx, s, l, y, nargout);
    default:
      return ErrorIllegal;
  }
}

// The call that the current phase waits for, after a deferral.
int resume(EngineContext* ctx, double* s, const Layout& l, int nargout) {
  switch (int(s[Phase])) {
    case SearchA:
    case LowerEnd:
      return evaluate(ctx, l, s[A]);
    case SearchC:
    case UpperEnd:
      return evaluate(ctx, l, s[C]);
    case Iterate:
    case Probe:
      return evaluate(ctx, l, s[B]);
    case Done:
      return finishWithScalar(ctx, s[B], l.nargin + 1, nargout);
    default:
      return ErrorIllegal;
  }
}

int reenter(EngineContext* ctx, int nargin, int nargout) {
  CallbackEntry entry;
  double* s = nullptr;
  double y = 0;
  int st = takeRealResult(ctx, nargin, StateSize, &entry, &s, &y);
  if (st != 0) return st;
  Layout l = layoutOf(ctx, int(s[Nargin]));
  return entry == CallbackDeferred ? resume(ctx, s, l, nargout) : advance(ctx, s, l, y, nargout);
}

int start(EngineContext* ctx, int nargin, int) {
  double a = 0, c = 0, *s = nullptr;
  SolverOptions o{std::ldexp(1.0, -52), 0, 0, false};
  int st =
      startScalarSolver(ctx, nargin, StateSize, TolX, o, std::ldexp(1.0, -52), "fzero", &a, &c, &s);
  if (st != 0) return st;
  Layout l = layoutOf(ctx, nargin);
  if (a == c) {
    // From a point: the first interval is 2 % of |x0| on each side.
    double h = std::fabs(a) >= 1e-9 ? std::fabs(a) / 50 : 0.02;
    double x0 = a;
    s[A] = std::fabs(x0) >= 1e-9 ? x0 - h : -0.02;
    s[C] = std::fabs(x0) >= 1e-9 ? x0 + h : 0.02;
    if (s[Display] != 0) {
      traceText(ctx, "Extending");
      traceNewline(ctx);
    }
    s[Phase] = SearchA;
    return evaluate(ctx, l, s[A]);
  }
  s[A] = a;
  s[C] = c;
  if (s[Display] != 0) {
    traceText(ctx, "Checking lower bound");
    traceNewline(ctx);
  }
  s[Phase] = LowerEnd;
  return evaluate(ctx, l, a);
}

}  // namespace

int natives::fzero(EngineContext* ctx, int nargin, int nargout, void*) {
  return nargin < 0 ? reenter(ctx, nargin, nargout) : start(ctx, nargin, nargout);
}
