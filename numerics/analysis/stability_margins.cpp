// Stability margins: a scan of the unit circle in 203 steps of pi/200 that
// bisects each crossing of the real axis and of the unit circle 20 times.
#include "numerics/analysis/stability_margins.h"

#include <cmath>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Epsilon = 0x1p-52;
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr int Bisections = 20;
constexpr int LastStep = 202;

struct Loop {
  const double* num;
  int nd;
  const double* den;
  int dd;
  void at(double w, double* re, double* im) const {
    evaluateTransferFunctionAt(num, nd, den, dd, std::cos(w), std::sin(w), re, im);
  }
};

struct Margins {
  double lower = 0, upper = 0, lowerAngle = 0, upperAngle = 0;
  bool started = false;
  double phase = 10, phaseAngle = 0;
};

// A crossing of the negative real axis at re (angle wc) moves a gain margin
// outwards.
void updateGainMargins(Margins* m, double re, double wc) {
  if (!m->started) {
    m->lower = m->upper = -1 / re;
    m->lowerAngle = m->upperAngle = wc;
    m->started = true;
  } else if (re < -1 / m->upper && (re > -1 || m->upper < 1)) {
    m->upper = -1 / re;
    m->upperAngle = wc;
  } else if (re > -1 / m->lower && (m->lower > 1 || re < 1)) {
    m->lower = -1 / re;
    m->lowerAngle = wc;
  }
}

// Bisects [w - h, w] for the change of a test whose value at w is end:
// below the real axis, or inside the unit circle. The last midpoint.
double bisectCrossing(const Loop& l, double w, double h, bool unitCircle, bool end) {
  double lo = w - h, hi = w, mid = w;
  for (int i = 0; i < Bisections; i++) {
    mid = (lo + hi) / 2;
    double re, im;
    l.at(mid, &re, &im);
    const bool test = unitCircle ? re * re + im * im < 1 : im < 0;
    if (test != end)
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

// The gain margins' last step: infinities keep their side, values below
// rounding level become 0.
double settleGainMargin(double g, double infinity, double lead) {
  if (std::isinf(g)) return infinity;
  if (std::fabs(g) < Epsilon * lead && std::fabs(g) < Epsilon) return 0;
  return g;
}

}  // namespace

bool computeDiscreteStabilityMargins(const double* den, int denDegree, const double* num,
                                     int numDegree, double* phaseMargin, double* phaseAngle,
                                     double* gainMargins, double* gainAngles, double* work) {
  const int offset = denDegree - numDegree;
  for (int i = 0; i <= denDegree; i++) work[i] = den[i] + (i >= offset ? num[i - offset] : 0);
  if (!isPolynomialSchurStable(work, denDegree)) return false;
  const Loop l{num, numDegree, den, denDegree};
  const double h = Pi / 200;
  Margins m;
  double sum = 0, size = 0;
  for (int i = 0; i <= denDegree; i++) {
    sum += den[i];
    size += std::fabs(den[i]);
  }
  double w = -h;
  int k = 0;
  if (std::fabs(sum / size) < 1e-6) {
    // An integrator: the gain margins start unbounded.
    m = Margins{-Infinity, Infinity, 0, Pi, true};
    w = h;
    k = 2;
  }
  double re, im;
  l.at(w, &re, &im);
  bool prevNeg = im < 0, prevInside = re * re + im * im < 1;
  for (; k <= LastStep; k++) {
    w += h;
    l.at(w, &re, &im);
    const bool neg = im < (m.started ? Epsilon : -Epsilon);
    const bool inside = re * re + im * im < 1;
    if (neg != prevNeg || im == 0 || std::isnan(im)) {
      double wc = w, cr = re;
      if (im != 0 && w >= Pi) {
        double ci;
        wc = Pi;
        evaluateTransferFunctionAt(num, numDegree, den, denDegree, -1, 0, &cr, &ci);
      } else if (im != 0) {
        double ci;
        wc = bisectCrossing(l, w, h, false, neg);
        l.at(wc, &cr, &ci);
      }
      updateGainMargins(&m, cr, wc);
    }
    if (inside != prevInside) {
      const double wc = bisectCrossing(l, w, h, true, inside);
      double cr, ci;
      l.at(wc, &cr, &ci);
      const double phase = std::fabs(std::atan2(-ci, -cr));
      if (phase < m.phase) {
        m.phase = phase;
        m.phaseAngle = wc;
      }
    }
    prevNeg = neg;
    prevInside = inside;
  }
  double ci;
  evaluateTransferFunctionAt(num, numDegree, den, denDegree, -1, 0, &re, &ci);
  updateGainMargins(&m, re, Pi);
  *phaseMargin = m.phase;
  *phaseAngle = m.phaseAngle;
  gainMargins[0] = settleGainMargin(m.lower, -Infinity, den[0]);
  gainMargins[1] = settleGainMargin(m.upper, Infinity, den[0]);
  gainAngles[0] = m.lowerAngle;
  gainAngles[1] = m.upperAngle;
  return true;
}

bool computeContinuousStabilityMargins(const double* den, int denDegree, const double* num,
                                       int numDegree, double* phaseMargin, double* phaseFrequency,
                                       double* gainMargins, double* gainFrequencies, double* work) {
  const int n = denDegree + 1;
  double *numZ = work + n, *denZ = work + 2 * n;
  substituteBilinearInTransferFunction(num, numDegree, den, denDegree, 1, -1, 1, 1, true, numZ,
                                       denZ, work);
  double angle;
  double angles[2];
  if (!computeDiscreteStabilityMargins(denZ, denDegree, numZ, denDegree, phaseMargin, &angle,
                                       gainMargins, angles, work))
    return false;
  *phaseFrequency = std::tan(angle / 2);
  for (int i = 0; i < 2; i++)
    gainFrequencies[i] = angles[i] == Pi ? Infinity : std::tan(angles[i] / 2);
  return true;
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
  if (nargin - extra != 2) return ErrorIllegal;
  PolynomialArg num, den;
  st = readPolynomialMatrix(ctx, extra, &den);
  if (st == 0 && den.rows != 1) st = ErrorNonRowVector;
  if (st == 0) st = readPolynomialMatrix(ctx, extra + 1, &num);
  if (st == 0 && num.rows != 1) st = ErrorNonRowVector;
  if (st) return st;
  const int dd = den.columns - 1, nd = num.columns - 1, outputs = nargout < 1 ? 1 : nargout;
  const int64_t work = discrete ? dd + 1 : 3 * int64_t(dd) + 3;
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
