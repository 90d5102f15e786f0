// Stability margins. The phase margin: a scan of the unit circle in 203
// steps of pi/200, with extra points about the angles of the poles and zeros
// that lie nearer the circle than a step (a narrow resonance or notch, where
// |F| can cross 1 twice between two steps), that bisects each crossing of
// the unit circle down to adjacent doubles. The gain margins: the stability
// interval of the gain (gain_interval.cpp).
#include "numerics/analysis/stability_margins.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/value_stack.h"
#include "engine/natives/natives.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/gain_interval.h"
#include "numerics/analysis/polynomial_args.h"
#include "numerics/analysis/resonances.h"
#include "numerics/linalg/svd_workspace.h"

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Epsilon = 0x1p-52;
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr int MaxBisections = 128;
constexpr int LastStep = 202;
// Extra scan points per pole or zero near the circle: its angle and
// 1 and 2 times its distance from the circle on either side.
constexpr int PointsPerRoot = 5;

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
  double phase = 10, phaseAngle = 0;
};

// Bisects [lo, hi] for the change of |F| < 1, whose value at hi is end,
// until the ends are adjacent doubles. The last midpoint.
double bisectCrossing(const Loop& l, double lo, double hi, bool end) {
  double mid = hi;
  for (int i = 0; i < MaxBisections; i++) {
    const double next = (lo + hi) / 2;
    if (!(next > lo && next < hi)) break;
    mid = next;
    double re, im;
    l.at(mid, &re, &im);
    const bool test = re * re + im * im < 1;
    if (test != end)
      lo = mid;
    else
      hi = mid;
  }
  return mid;
}

// A gain margin below rounding level becomes 0.
double settleGainMargin(double g, double lead) {
  if (std::fabs(g) < Epsilon * lead && std::fabs(g) < Epsilon) return 0;
  return g;
}

// Appends the extra scan points of the roots of p (degree d) that lie
// within h of the unit circle but not on it. work: the room of
// rootsWorkCells, the found roots first.
int addResonancePoints(const double* p, int d, double h, double* points, int count, double* work) {
  auto* found = reinterpret_cast<Resonance*>(work);
  const int n = findCircleResonances(p, d, false, h, true, found, work + 2 * int64_t(d));
  for (int i = 0; i < n; i++) {
    for (int k = -2; k <= 2; k++) {
      const double w = found[i].center + k * found[i].width;
      if (w > 0 && w < Pi) points[count++] = w;
    }
  }
  return count;
}

int64_t rootsWorkCells(int d) { return 2 * int64_t(d) + resonanceWorkCells(d); }

// One scan point w after prev: the unit-circle crossings in (prev, w], then
// prev's test moves to w.
struct Scan {
  const Loop& l;
  Margins m;
  double prev = 0;
  bool prevInside = false;

  void start(double w) {
    double re, im;
    l.at(w, &re, &im);
    prev = w;
    prevInside = re * re + im * im < 1;
  }

  // |F| is even about the angles 0 and pi, where the scan starts and ends:
  // a crossing found past them mirrors one inside, and one in the flat about
  // them, where |F| there is 1 to rounding, lies at them.
  double settleAtEnds(double wc) const {
    for (double end : {0.0, Pi}) {
      double re, im;
      l.at(end, &re, &im);
      if (std::fabs(wc - end) <= 1e-6 && std::fabs(re * re + im * im - 1) <= 16 * Epsilon)
        return end;
    }
    return wc;
  }

  void step(double w) {
    double re, im;
    l.at(w, &re, &im);
    const bool inside = re * re + im * im < 1;
    if (inside != prevInside) {
      const double wc = settleAtEnds(bisectCrossing(l, prev, w, inside));
      double cr, ci;
      l.at(wc, &cr, &ci);
      const double phase = std::fabs(std::atan2(-ci, -cr));
      if (phase < m.phase && wc >= 0 && wc <= Pi) {
        m.phase = phase;
        m.phaseAngle = wc;
      }
    }
    prev = w;
    prevInside = inside;
  }
};

}  // namespace

int64_t stabilityMarginWorkCells(int denDegree, bool continuous) {
  const int64_t n = int64_t(denDegree) + 1;
  const int64_t discrete = n + 2 * PointsPerRoot * n +
                           std::max(rootsWorkCells(denDegree), gainIntervalWorkCells(denDegree));
  return continuous ? 2 * n + discrete : discrete;
}

namespace {

// The phase margin by the scan, the gain margins by the stability interval
// of the gain; ends as for findGainInterval.
bool discreteMargins(const double* den, int denDegree, const double* num, int numDegree,
                     const CircleEnds* ends, double* phaseMargin, double* phaseAngle,
                     double* gainMargins, double* gainAngles, double* work) {
  if (!isClosedLoopStable(den, denDegree, num, numDegree, 1, ends, work)) return false;
  const Loop l{num, numDegree, den, denDegree};
  const double h = Pi / 200;
  double* extra = work + denDegree + 1;
  double* rootWork = extra + 2 * PointsPerRoot * (int64_t(denDegree) + 1);
  int extras = addResonancePoints(den, denDegree, h, extra, 0, rootWork);
  extras = addResonancePoints(num, numDegree, h, extra, extras, rootWork);
  std::sort(extra, extra + extras);
  Scan scan{l, Margins{}};
  double sum = 0, size = 0;
  for (int i = 0; i <= denDegree; i++) {
    sum += den[i];
    size += std::fabs(den[i]);
  }
  // With an integrator the scan starts past z = 1, where F is infinite.
  const bool integrator = std::fabs(sum / size) < 1e-6;
  double w = integrator ? h : -h;
  scan.start(w);
  int e = 0;
  for (int k = integrator ? 2 : 0; k <= LastStep; k++) {
    w += h;
    for (; e < extras && extra[e] < w; e++)
      if (extra[e] > scan.prev) scan.step(extra[e]);
    scan.step(w);
  }
  *phaseMargin = scan.m.phase;
  *phaseAngle = scan.m.phaseAngle;
  findGainInterval(den, denDegree, num, numDegree, ends, gainMargins, gainAngles, rootWork);
  gainMargins[0] = settleGainMargin(gainMargins[0], den[0]);
  gainMargins[1] = settleGainMargin(gainMargins[1], den[0]);
  return true;
}

}  // namespace

bool computeDiscreteStabilityMargins(const double* den, int denDegree, const double* num,
                                     int numDegree, double* phaseMargin, double* phaseAngle,
                                     double* gainMargins, double* gainAngles, double* work) {
  return discreteMargins(den, denDegree, num, numDegree, nullptr, phaseMargin, phaseAngle,
                         gainMargins, gainAngles, work);
}

// z = 1 and z = -1 are s = 0 and s = infinity, where the loop's value comes
// exactly from the end coefficients: an integrator or a strictly proper
// loop gives an exact 0 there, not the rounding of the substitution.
bool computeContinuousStabilityMargins(const double* den, int denDegree, const double* num,
                                       int numDegree, double* phaseMargin, double* phaseFrequency,
                                       double* gainMargins, double* gainFrequencies, double* work) {
  const int n = denDegree + 1;
  const CircleEnds ends{num[numDegree],
                        den[denDegree],
                        numDegree == denDegree ? num[0] : 0,
                        den[0],
                        num,
                        numDegree,
                        den,
                        denDegree};
  double *numZ = work, *denZ = work + n;
  substituteBilinearInTransferFunction(num, numDegree, den, denDegree, 1, -1, 1, 1, true, numZ,
                                       denZ, work + 2 * n);
  double angle;
  double angles[2];
  if (!discreteMargins(denZ, denDegree, numZ, denDegree, &ends, phaseMargin, &angle, gainMargins,
                       angles, work + 2 * n))
    return false;
  *phaseFrequency = angle == Pi ? Infinity : std::tan(angle / 2);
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
