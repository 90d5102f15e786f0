// Stability margins, worked where the loop's dynamics are: the phase
// margin over every crossing of |F| = 1 and the gain margins as the
// stability interval of the gain, both from the crossings along the
// frequency axis (axis_crossings.cpp), which never depend on the units of
// time or on the sampling period.
#include "numerics/analysis/stability_margins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/axis_crossings.h"
#include "numerics/analysis/double_double.h"
#include "numerics/analysis/gain_interval.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

constexpr double Epsilon = 0x1p-52;
constexpr double Infinity = std::numeric_limits<double>::infinity();

// A gain margin below rounding level becomes 0.
double settleGainMargin(double g, double lead) {
  if (std::fabs(g) < Epsilon * lead && std::fabs(g) < Epsilon) return 0;
  return g;
}

double squaredMagnitude(const AxisLoop& l, double u) {
  AxisValue v;
  evaluateOnAxis(l, u, &v);
  double re, im;
  axisLoopValue(v, &re, &im);
  return re * re + im * im;
}

struct Collector {
  const AxisLoop& l;
  GainInterval gains;
  double phase = 10, phaseAt = 0;
  // F at the ends u = 0 and u = inf (real there), NaN where infinite.
  double ends[2];

  void offer(double phaseValue, double u) {
    if (phaseValue < phase) {
      phase = phaseValue;
      phaseAt = u;
    }
  }

  // |F| is 1 to rounding at an end: a crossing there, and one found in the
  // flat beside it (|F| still 1 to rounding twice as far in) is that one.
  bool unitAtEnd(int end) const { return std::fabs(ends[end] * ends[end] - 1) <= 16 * Epsilon; }

  static void unit(void* context, double u, const AxisValue& value) {
    auto* c = static_cast<Collector*>(context);
    if (c->unitAtEnd(0) && std::fabs(squaredMagnitude(c->l, 2 * u) - 1) <= 64 * Epsilon) return;
    if (c->unitAtEnd(1) && std::fabs(squaredMagnitude(c->l, u / 2) - 1) <= 64 * Epsilon) return;
    double re, im;
    axisLoopValue(value, &re, &im);
    c->offer(std::fabs(std::atan2(-im, -re)), u);
  }

  static void real(void* context, double u, const AxisValue& value) {
    addAxisGain(&static_cast<Collector*>(context)->gains, value, u);
  }
};

// F at the ends, exactly from the end coefficients (sums in double-double
// for a discrete loop).
void endValues(const AxisLoop& l, double* ends) {
  double n0, d0, n1, d1;
  if (l.discrete) {
    DoubleDouble a, b, c, d;
    double f = 1;
    for (int i = l.denDegree; i >= 0; i--, f = -f) {
      const int j = i - (l.denDegree - l.numDegree);
      const double nc = j >= 0 ? l.num[j] : 0;
      a = ddAdd(a, ddFromDouble(nc));
      b = ddAdd(b, ddFromDouble(l.den[i]));
      c = ddAdd(c, ddFromDouble(f * nc));
      d = ddAdd(d, ddFromDouble(f * l.den[i]));
    }
    n0 = a.hi, d0 = b.hi, n1 = c.hi, d1 = d.hi;
  } else {
    n0 = l.num[l.numDegree], d0 = l.den[l.denDegree];
    n1 = l.numDegree == l.denDegree ? l.num[0] : 0, d1 = l.den[0];
  }
  ends[0] = d0 != 0 ? n0 / d0 : std::nan("");
  ends[1] = d1 != 0 ? n1 / d1 : std::nan("");
}

// Both margins as axis parameters u; false when the closed loop is not
// stable.
bool axisMargins(const AxisLoop& l, double* phaseMargin, double* phaseAt, double* gainMargins,
                 double* gainAt, double* work) {
  if (!isAxisLoopStable(l, 1, work)) return false;
  Collector c{l, {}, 10, 0, {0, 0}};
  startGainInterval(&c.gains, l);
  endValues(l, c.ends);
  for (int end = 0; end < 2; end++)
    if (c.unitAtEnd(end)) c.offer(c.ends[end] < 0 ? 0 : 3.14159265358979323846, end ? Infinity : 0);
  findAxisCrossings(l, CrossingSink{Collector::unit, Collector::real, &c}, work);
  confirmGainInterval(&c.gains, l, work);
  *phaseMargin = c.phase;
  *phaseAt = c.phaseAt;
  for (int i = 0; i < 2; i++) {
    gainMargins[i] = settleGainMargin(c.gains.gains[i], l.den[0]);
    gainAt[i] = c.gains.at[i];
  }
  return true;
}

// Leading zeros dropped; false when nothing of den is left or num is of
// higher degree then.
bool trimmedLoop(const double* den, int denDegree, const double* num, int numDegree, bool discrete,
                 AxisLoop* l) {
  while (denDegree > 0 && den[0] == 0) den++, denDegree--;
  while (numDegree > 0 && num[0] == 0) num++, numDegree--;
  if (den[0] == 0 || numDegree > denDegree) return false;
  *l = AxisLoop{num, numDegree, den, denDegree, discrete};
  return true;
}

}  // namespace

int64_t stabilityMarginWorkCells(int denDegree, bool) {
  return std::max(axisCrossingWorkCells(denDegree), gainIntervalWorkCells(denDegree));
}

bool computeDiscreteStabilityMargins(const double* den, int denDegree, const double* num,
                                     int numDegree, double* phaseMargin, double* phaseAngle,
                                     double* gainMargins, double* gainAngles, double* work) {
  AxisLoop l;
  if (!trimmedLoop(den, denDegree, num, numDegree, true, &l)) return false;
  double u, at[2];
  if (!axisMargins(l, phaseMargin, &u, gainMargins, at, work)) return false;
  // theta = 2 atan(u): u = inf is z = -1, theta = pi.
  *phaseAngle = 2 * std::atan(u);
  for (int i = 0; i < 2; i++) gainAngles[i] = 2 * std::atan(at[i]);
  return true;
}

bool computeContinuousStabilityMargins(const double* den, int denDegree, const double* num,
                                       int numDegree, double* phaseMargin, double* phaseFrequency,
                                       double* gainMargins, double* gainFrequencies, double* work) {
  AxisLoop l;
  if (!trimmedLoop(den, denDegree, num, numDegree, false, &l)) return false;
  return axisMargins(l, phaseMargin, phaseFrequency, gainMargins, gainFrequencies, work);
}

namespace {

// A row of two values, or a scalar; [] for a phase margin of 5 or more (no
// crossover found).
int pushPair(EngineContext* ctx, double a, double b) {
  double* r = nullptr;
  int st = pushDoubleMatrix(ctx, 1, 2, &r, nullptr);
  if (st == 0) {
    r[0] = a;
    r[1] = b;
  }
  return st;
}

int pushPhaseValue(EngineContext* ctx, double phase, double value) {
  return phase >= 5 ? pushEmptyMatrix(ctx) : pushRealScalar(ctx, value);
}

}  // namespace

int computeStabilityMargins(EngineContext* ctx, int nargin, int nargout, bool discrete) {
  int st = checkArgumentSignature(ctx, nargin, nullptr);
  if (st) return st;
  double t = 1;
  int extra = 0;
  if (discrete && nargin >= 3) {
    st = getRealScalar(ctx, 0, &t);
    if (st) return toNativeStatus(st);
    extra = 1;
  }
  if (nargin - extra != 2) return nargin - extra > 2 ? ErrorTooManyArgin : ErrorTooFewArgin;
  PolynomialArg num, den;
  st = readPolynomialMatrix(ctx, extra, &den);
  if (st == 0 && den.rows != 1) st = ErrorNonRowVector;
  if (st == 0) st = readPolynomialMatrix(ctx, extra + 1, &num);
  if (st == 0 && num.rows != 1) st = ErrorNonRowVector;
  if (st) return st;
  const int dd = den.columns - 1, nd = num.columns - 1, outputs = nargout < 1 ? 1 : nargout;
  const int64_t work = stabilityMarginWorkCells(dd, !discrete);
  st = reserveRoom(ctx, outputs, work + 6);
  if (st) return st;
  if (nd > dd) return ErrorIncompatibleSize;
  double* tail = takeDataStackTail(ctx, work);
  double pm = 0, pa = 0, gm[2], ga[2];
  const bool stable =
      discrete ? computeDiscreteStabilityMargins(den.re, dd, num.re, nd, &pm, &pa, gm, ga, tail)
               : computeContinuousStabilityMargins(den.re, dd, num.re, nd, &pm, &pa, gm, ga, tail);
  for (int i = outputs - 1; i >= 0 && st == 0; i--) {
    if (!stable)
      st = pushEmptyMatrix(ctx);
    else if (i == 3)
      st = pushPhaseValue(ctx, pm, pa / t);
    else if (i == 2)
      st = pushPair(ctx, ga[0] / t, ga[1] / t);
    else if (i == 1)
      st = pushPhaseValue(ctx, pm, pm);
    else
      st = pushPair(ctx, gm[0], gm[1]);
  }
  if (st) return st;
  dropValuesBelowTop(ctx, outputs, nargin);
  return StatusOk;
}

int marginBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  return computeStabilityMargins(ctx, nargin, nargout, false);
}

int dmarginBuiltin(EngineContext* ctx, int nargin, int nargout, void*) {
  return computeStabilityMargins(ctx, nargin, nargout, true);
}
