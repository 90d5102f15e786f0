/*
 * Computes and records step responses of a sampled controller that drives a continuous plant
 * through a hold. The builtin finds the plot target and passes it to a plot worker, whose callback
 * checks the five matrix arguments and records one curve per row. For each curve the time range is
 * chosen first, then the substep count q; the controller is then run at its own period and the
 * plant at the substep. Scratch arrays and the new curve share the free part of the plot list
 * behind the fill.
 */
#include "figures/hstep_command.h"

#include <algorithm>
#include <cmath>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/curve_records.h"
#include "figures/frequency_curves.h"
#include "figures/plot_commands.h"
#include "figures/time_response.h"
#include "kernel/base/kernel_status.h"
#include "numerics/analysis/frequency_response.h"
#include "numerics/analysis/model_conversions.h"
#include "records/subplot_scales.h"

namespace {

// A curve aims at about 200 substeps with at least 6 in each controller period; a range that needs
// more than 100000 is refused.
constexpr double SubstepTarget = 200;
constexpr int64_t MinimumSubsteps = 6;
constexpr double SubstepLimit = 100000;

// The controller's step response u[0..last] at its own period: its
// difference equation with the numerator padded to the denominator's
// degree. work: 2 (denDDegree + 1) doubles.
void controllerSteps(const HybridSystem& h, int64_t last, double* u, double* work) {
  runTransferDifferenceEquation(h.numD, h.numDDegree, h.denD, h.denDDegree, last, false, u, work);
}

// Room for plantSteps: the d by d matrix ad, the four vectors bd, c, x and next, then the sampling
// routine's scratch. For d = 2 that is 4 + 8 cells plus the scratch.
int64_t plantWorkspace(int d) {
  return int64_t(d) * d + 4 * int64_t(d) + sampledTransferWorkspace(d);
}

// The plant's output y[0..k1] at the substep dt behind the held controller
// output u (u[k / q] over substep k): the state recursion of its balanced,
// zero-order-hold sampled companion form, which holds poles crowded at
// z = 1 that the coefficients of a sampled polynomial cannot.
void plantSteps(const HybridSystem& h, double dt, int64_t q, int64_t k1, const double* u, double* y,
                double* work) {
  const int d = h.denDegree;
  double* ad = work;
  double* bd = ad + int64_t(d) * d;
  double* c = bd + d;
  double* x = c + d;
  double* next = x + d;
  const SampledOutput out =
      sampleTransferFunctionStates(h.num, h.numDegree, h.den, d, dt, ad, bd, c, next + d);
  std::fill(x, x + d, 0.0);
  for (int64_t k = 0; k <= k1; k++) {
    const double uk = u[k / q];
    double sum = 0;
    for (int j = 0; j < d; j++) sum += c[j] * x[j];
    // The output is taken before the state advances, so y[k] belongs to time k dt. A plant of
    // degree 0 has no states and reduces to the direct term.
    y[k] = out.direct * uk + out.scale * sum;
    for (int i = 0; i < d; i++) {
      double v = bd[i] * uk;
      for (int j = 0; j < d; j++) v += ad[int64_t(i) * d + j] * x[j];
      next[i] = v;
    }
    std::swap(x, next);
  }
}

}  // namespace

int recordHybridStepResponse(ResponseCall* call, const HybridSystem& h) {
  double ts = h.period;
  if (!(std::isfinite(ts) && ts > 0)) return ErrorBadArgument;
  int32_t at = *call->fill;
  double* free = call->list + at;
  double t0 = 0, t1 = 0;
  if (isResponseAxisSet(call->subplot, AxisX)) {
    getVisibleXRange(call->subplot, &t0, &t1);
  } else {
    if (at + 3 * int64_t(std::max(h.denDDegree, h.denDegree)) + 1 > call->capacity)
      return call->overflowStatus;
    double controller = 0, plant = 0;
    estimateDiscreteTimeRangeFromPolynomial(h.denD, h.denDDegree, ts, free, &controller);
    estimateTimeRangeFromPolynomial(h.den, h.denDegree, free, &plant);
    t1 = controller + plant;
    // Poles all at the origin leave no span.
    if (!(t1 > 0)) t1 = 10;
    // A slow plant sampled fast: the default span stops where the substeps
    // run out.
    t1 = std::fmin(t1, SubstepLimit * ts / double(MinimumSubsteps));
  }
  // For t0 = -1, t1 = 3 and a period of 1, samples is 4 and q is 50. With 100 periods in view 200
  // / 100 would give 2, so the minimum of 6 takes over.
  double samples = std::max(std::ceil(t1 / ts) - std::floor(t0 / ts), 1.0);
  int64_t q = std::max(int64_t(std::floor(SubstepTarget / samples)), MinimumSubsteps);
  // A range from a set axis has not been capped like the default one and can exceed the limit
  // here. The limit also keeps the point count well inside int32.
  if (!(std::fabs(double(q) * t1 / ts) <= SubstepLimit) || !std::isfinite(t0))
    return ErrorObjTooLarge;
  double first = std::floor(double(q) * t0 / ts);
  int64_t k0 = first > 0 ? int64_t(first) : 0;
  int64_t k1 = std::max(k0, int64_t(std::ceil(double(q) * t1 / ts)));
  bool lead = t0 <= 0;
  int32_t n = int32_t(k1 - k0 + 1 + (lead ? 2 : 0));

  // The controller at its period, then the plant at the substep.
  const int64_t held = k1 / q;
  int64_t cells = curveRecordCells(n);
  // The controller is needed from 0 to k1 / q because plantSteps reads u[k / q]. The last area
  // serves both recursions in turn, so the larger demand counts.
  int64_t work = (held + 1) + (k1 + 1) +
                 std::max(2 * (int64_t(h.denDDegree) + 1), plantWorkspace(h.denDegree));
  if (at + cells + work > call->capacity) return call->overflowStatus;
  double* u = free + cells;
  double* y = u + held + 1;
  double* rest = y + k1 + 1;
  controllerSteps(h, held, u, rest);
  // The plant is run from time 0 even when the view starts later, because its state at k0 depends
  // on the earlier substeps.
  plantSteps(h, ts / double(q), q, k1, u, y, rest);

  double* x = free + CurveHeaderCells;
  double* v = x + n;
  int32_t j = 0;
  if (lead) {
    // The curve rests at 0 from t0 up to time 0. The sample k = 0 follows at the same x, so a
    // direct term is drawn as a vertical jump.
    x[0] = t0, x[1] = 0, v[0] = v[1] = 0;
    j = 2;
  }
  for (int64_t k = k0; k <= k1; k++, j++) {
    x[j] = double(k) * ts / double(q);
    v[j] = y[k];
  }
  commitCurveRecords(call, at, n, 1, false);
  return 0;
}

namespace {

int runHybridOnCopies(EngineContext* ctx, int nargin, PlotTarget* target) {
  ResponseArguments args;
  int positional = 0;
  int st = beginResponseArguments(ctx, nargin, &args, &positional);
  if (st != 0) return st;
  if (positional < 5) return ErrorBadArgument;
  for (int i = 0; i < 5; i++)
    if (!isPlainMatrix(ctx, args.position(i))) return ErrorBadArgument;
  args.consumed = 5;
  st = parseTrailingResponseArguments(ctx, positional, false, target->currentStyle, &args);
  if (st != 0) return st;
  PlotMatrix numD, denD, period, num, den;
  getPlotMatrix(ctx, args.position(0), &numD);
  getPlotMatrix(ctx, args.position(1), &denD);
  getPlotMatrix(ctx, args.position(2), &period);
  getPlotMatrix(ctx, args.position(3), &num);
  getPlotMatrix(ctx, args.position(4), &den);
  if (period.rows != 1 || period.columns != 1) return ErrorBadArgument;
  if (numD.rows != denD.rows || num.rows != den.rows) return ErrorIncompatibleSize;
  // One pair may have a single row while the other has several: 1 and 3 rows give three curves,
  // and polynomialRow is then asked for rows 1 and 2 of the single-row pair too.
  int rows = std::max(numD.rows, num.rows);
  if (numD.rows > 1 && num.rows > 1 && numD.rows != num.rows) return ErrorIncompatibleSize;
  bool empty = numD.rows == 0 || num.rows == 0 || numD.columns == 0 || denD.columns == 0 ||
               num.columns == 0 || den.columns == 0;
  st = reservePlotRecords(target, 0);
  if (st != 0 || empty) return st;
  HybridSystem h{};
  h.period = period.re[0];
  // Row k of each pair, leading zeros removed.
  auto pairRows = [&](int k) {
    h.numDDegree = strippedDegree(polynomialRow(numD, k), numD.columns, &h.numD);
    h.denDDegree = strippedDegree(polynomialRow(denD, k), denD.columns, &h.denD);
    h.numDegree = strippedDegree(polynomialRow(num, k), num.columns, &h.num);
    h.denDegree = strippedDegree(polynomialRow(den, k), den.columns, &h.den);
  };
  // Every row is checked before anything is recorded.
  for (int k = 0; k < rows; k++) {
    pairRows(k);
    st = checkProperSystem(ctx, "hstep", h.numDDegree, h.denDDegree, false);
    if (st == 0) st = checkProperSystem(ctx, "hstep", h.numDegree, h.denDegree, false);
    if (st != 0) return st;
  }
  ResponseCall call{};
  call.ctx = ctx;
  call.list = target->list;
  call.capacity = target->capacity;
  call.fill = target->fill;
  call.subplot = target->subplot;
  call.overflowStatus = KernelErrorPlotOverflow;
  for (int k = 0; k < rows && st == 0; k++) {
    pairRows(k);
    call.styles = {&args.styles.at(k), 1};
    // A given id counts up with the rows: 7 with three rows gives 7, 8 and 9. A negative id is
    // passed on unchanged to every curve.
    call.id = args.id < 0 ? args.id : args.id + k;
    call.index = k + 1;
    st = recordHybridStepResponse(&call, h);
  }
  if (st == 0) popValues(ctx, args.n);
  return st;
}

}  // namespace

int runHybridStepCommand(EngineContext* ctx, int nargin, PlotTarget* target) {
  return runPlotWorker(ctx, nargin, target, runHybridOnCopies);
}

int hstepBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st == 0) st = runHybridStepCommand(ctx, nargin, &target);
  if (st == 0) reportPlotContentsChanged(data);
  return st;
}
