/*
 * Simulates a linear system driven by a sampled input and turns the result into curve records or
 * returned matrices. Both builtins go through runLinearSimulationCommand, which runs the work on
 * argument copies: the arguments are parsed, a work space is chosen, and the system is built
 * either from four matrices or from polynomial rows. recordLinearSimulation then simulates each
 * system into the shared list just above its fill position. That one array holds the finished
 * curves at its low end and temporary work areas at its high end, so each step checks that the two
 * do not meet.
 */
#include "figures/lsim_command.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/curve_records.h"
#include "figures/frequency_curves.h"
#include "figures/linear_simulation.h"
#include "figures/plot_commands.h"
#include "figures/response_options.h"
#include "figures/time_response.h"
#include "kernel/base/kernel_status.h"
#include "numerics/analysis/model_conversions.h"
#include "records/subplot_scales.h"

namespace {

// A range of 0 to 10 gives a step of 10 / 200 = 0.05.
constexpr int64_t SimulationIntervals = 200;
// From this many input samples a transfer function takes them as they are.
constexpr int64_t SamplesTakenAsTheyAre = 200;
constexpr double StateSpacePointLimit = 1000;
// The finer grid of a state-space simulation needs this much room.
constexpr int64_t FinerGridRoom = 3015;
constexpr int MinimumFreeDataStackBytes = 512;

// The 64-bit parameter widens an int order before the product: 50000 squared is 2.5e9, beyond 32
// bits.
int64_t square(int64_t x) { return x * x; }

// The grid step of a state-space simulation: 200 steps over the range, or
// the input's smallest step when that is finer, with at most 1000 points.
double stateSpaceStep(const ResponseCall* call, const SimulationInput& in, double t0, double t1) {
  double dt = (t1 - t0) / SimulationIntervals;
  // Fewer than two samples have no spacing, and this exit keeps times[1] from being read.
  if (call->capacity - *call->fill <= FinerGridRoom || in.samples < 2) return dt;
  double smallest = in.times[1] - in.times[0];
  for (int64_t j = 2; j < in.samples; j++)
    smallest = std::min(smallest, in.times[j] - in.times[j - 1]);
  // Written as a negation so that a smallest step that is NaN also falls back to dt.
  if (!(smallest < dt)) return dt;
  // Over 0 to 10 the plain step is 0.05. A smallest input step of 0.02 gives 501 points and is
  // used as it stands; one of 0.001 would give about 10000 points, so the step becomes 10 / 999.
  // Repeated or decreasing times make the smallest step zero or negative and also end at 10 / 999.
  double points = std::floor((t1 - t0) / smallest) + 1;
  return smallest > 0 && points < StateSpacePointLimit ? smallest
                                                       : (t1 - t0) / (StateSpacePointLimit - 1);
}

// A continuous simulation: the system in state-space form (a transfer
// function through its companion form), discretised by a first-order hold
// whose initial-state correction keeps the input's first sample exact, then
// run on the input resampled at the grid (or on the samples themselves).
// The work areas are taken from the end of the list.
int simulateContinuous(ResponseCall* call, const SimulationInput& in, double delay, double t0,
                       double t1, bool stairs, int64_t base, int32_t* count) {
  const ResponseSystem& s = *call->system;
  int n = s.stateSpace ? s.n : s.denDegree;
  int m = s.stateSpace ? s.m : 1;
  int p = s.stateSpace ? s.p : 1;
  const int64_t k = in.samples;
  // Samples taken as they are count as evenly spaced by the first two times, and the first time
  // becomes the origin. Otherwise the origin stays 0 and the input is resampled from time 0, even
  // when t0 is later.
  bool asTheyAre = !s.stateSpace && k >= SamplesTakenAsTheyAre;
  double dt = 0, origin = 0;
  if (asTheyAre)
    dt = in.times[1] - in.times[0], origin = in.times[0];
  else if (!s.stateSpace)
    dt = t1 > t0 ? (t1 - t0) / SimulationIntervals : 1;
  else
    dt = stateSpaceStep(call, in, t0, t1);
  *count = 0;
  // A zero, negative or NaN step is not an error: the caller gets an empty curve with count 0.
  if (!(std::isfinite(dt) && dt > 0)) return 0;
  int64_t resampled = k;
  if (!asTheyAre) {
    // The grid runs from 0 past the last instant: t1 = 10, no delay and a step of 0.05 give 200 +
    // 2 = 202 samples, the last at 10.05. The limit is tested on the double, before the cast,
    // because converting NaN or a huge value to an integer is undefined.
    double needed = std::floor(std::max(t1 - delay, 0.0) / dt + 0.5) + 2;
    if (!(needed <= double(TimeResponseSampleLimit))) return ErrorObjTooLarge;
    resampled = int64_t(needed);
  }
  // Cells for the companion matrices A (n x n), B (n), C (n) and D (1): order 2 needs 4 + 4 + 1 =
  // 9. A state-space system uses the caller's matrices and needs none.
  int64_t companion = s.stateSpace ? 0 : square(n) + 2 * int64_t(n) + 1;
  int64_t work = companion + square(n) + int64_t(n) * m + int64_t(p) * m + n +
                 stateSpaceFohWorkspace(n, m) + (asTheyAre ? 0 : resampled * m);
  // The curves grow upward from base and may fill the list only up to workStart, which is why the
  // simulator's room is workStart - base. It still reads the matrices, state and input above that
  // point while it writes.
  int64_t workStart = call->capacity - work;
  if (workStart < base) return call->overflowStatus;
  double* w = call->list + workStart;
  const double *a = s.a, *b = s.b, *c = s.c, *d = s.d;
  // A transfer function runs as its companion form in time units where its
  // poles are of order 1 (the same sampled model, sampled at that unit's
  // step), which the hold keeps accurate at every order and time scale.
  double sampledAt = dt;
  if (!s.stateSpace) {
    double* ca = w;
    double* cb = ca + square(n);
    double* cc = cb + n;
    double* cd = cc + n;
    // Only the hold uses the scaled step; the simulator below still gets dt, so the curve's times
    // stay in the caller's units.
    sampledAt = scaleTransferFunctionStates(s.num, s.numDegree, s.den, n, dt, ca, cb, cc, cd);
    a = ca, b = cb, c = cc, d = cd;
  }
  // The pieces follow one another in the order counted in work: companion, ad, bd, dd, x, hold
  // workspace, resampled input. A change to one size must be made in both places.
  double* ad = w + companion;
  double* bd = ad + square(n);
  double* dd = bd + int64_t(n) * m;
  double* x = dd + int64_t(p) * m;
  double* foh = x + n;
  const double* u = in.u;
  if (!asTheyAre) {
    double* r = foh + stateSpaceFohWorkspace(n, m);
    for (int col = 0; col < m; col++)
      resampleInputColumn(in.times, in.u, k, m, col, dt, resampled, r);
    u = r;
  }
  // The starting state is a private copy, since the hold's correction applies to x and the
  // caller's x0 must stay as given.
  for (int i = 0; i < n; i++) x[i] = in.x0 != nullptr ? in.x0[i] : 0;
  discretizeStateSpaceFoh(a, b, c, d, n, m, p, sampledAt, ad, bd, dd, foh, x,
                          resampled > 0 ? u : nullptr);
  // Sample j lies at origin + j dt: the origin counts as part of the delay.
  return simulateDiscreteStateSpace({ad, bd, c, dd, n, m, p}, u, resampled, dt, t0, t1,
                                    delay + origin, x, in.x0 != nullptr, stairs, call->list + base,
                                    workStart - base, count);
}

// The curves [t, y1, ..., yp] at base become records from `at`, the last
// first, so that each takes its own copy of the times.
void spreadCurves(double* list, int32_t at, int32_t n, int curves) {
  int64_t stride = curveRecordCells(n);
  const double* t = list + at + CurveHeaderCells;
  for (int c = curves - 1; c >= 1; c--) {
    double* x = list + at + c * stride + CurveHeaderCells;
    // The values move before the times, because the target of the times can overlap the place
    // where this curve's values still lie. Curve 0 needs no move: its times and values already
    // follow its header.
    std::memmove(x + n, t + int64_t(c + 1) * n, size_t(n) * 8);
    std::memmove(x, t, size_t(n) * 8);
  }
}

}  // namespace

// Simulates the one system in call->system and either pushes the outputs or commits one record per
// curve. The caller must have set system, styles, list, fill and capacity.
int recordLinearSimulation(ResponseCall* call, const SimulationInput& in) {
  const ResponseSystem& s = *call->system;
  ResponseOptions o;
  int st =
      readResponseOptions(call->ctx, call->optionsPosition, call->discrete,
                          ResponseOptionDelay | ResponseOptionTimeOnly | ResponseOptionRange, &o);
  if (st != 0) return st;
  const int64_t k = in.samples;
  double t0 = 0, t1 = 0;
  // The time window comes from the range option first, then from axis limits already set, then
  // from the extent of the input. For a discrete input, 11 samples at period 0.1 end at 1.0. An
  // empty continuous input leaves both ends at 0 without touching its times.
  if (o.hasRange()) {
    t0 = o.rangeLow, t1 = o.rangeHigh;
  } else if (isResponseAxisSet(call->subplot, AxisX)) {
    getVisibleXRange(call->subplot, &t0, &t1);
  } else if (call->discrete) {
    t1 = double(k - 1) * in.period;
  } else if (k > 0) {
    t0 = in.times[0], t1 = in.times[k - 1];
  }
  int curves = s.stateSpace ? s.p : 1;
  bool stairs = (call->styles.at(0).flags & StyleStairs) != 0;
  int32_t at = *call->fill;
  // Room for the first record's header is left free, so the first curve can stay where the
  // simulator writes it.
  int64_t base = int64_t(at) + CurveHeaderCells;
  if (base > call->capacity) return call->overflowStatus;
  double* out = call->list + base;
  int64_t room = call->capacity - base;
  int32_t n = 0;
  if (!call->discrete)
    st = simulateContinuous(call, in, o.delay, t0, t1, stairs, base, &n);
  else if (s.stateSpace)
    st = simulateDiscreteStateSpace({s.a, s.b, s.c, s.d, s.n, s.m, s.p}, in.u, k, in.period, t0, t1,
                                    0, in.x0, in.x0 != nullptr, stairs, out, room, &n);
  else
    st = simulateDiscreteTransferFunction(s.num, s.numDegree, s.den, s.denDegree, in.u, k,
                                          in.period, t0, t1, 0, stairs, out, room, &n);
  if (st != 0) return st;

  // The time-only option replaces the simulation grid by the input's own instants. The result is
  // first built above the curves, as resampling must not overlap its source, then moved down to
  // base.
  if (o.timeOnly) {
    // The values at the input's own times (dlsim: one per period, made at
    // the end of the list).
    const double* times = in.times;
    int64_t end = call->capacity;
    if (call->discrete) {
      // The made times occupy the last k cells, so the resampled block must end below them.
      end -= k;
      if (end < base) return call->overflowStatus;
      double* made = call->list + end;
      for (int64_t j = 0; j < k; j++) made[j] = double(j) * in.period;
      times = made;
    }
    // With 2 curves of 201 instants the source takes 3 * 201 = 603 cells; for 50 input times the
    // new block needs 3 * 50 = 150 more.
    int64_t resampledAt = base + int64_t(curves + 1) * n;
    if (resampledAt + (curves + 1) * k > end) return call->overflowStatus;
    resampleAtInputTimes(out, n, curves, times, k, call->list + resampledAt);
    std::memmove(out, call->list + resampledAt, size_t((curves + 1) * k) * 8);
    n = int32_t(k);
  }
  // Checked again because the spread form is larger than the simulator's: each curve gets its own
  // header and its own copy of the times.
  if (at + curves * curveRecordCells(n) > call->capacity) return call->overflowStatus;
  spreadCurves(call->list, at, n, curves);
  if (call->nargout > 0) return pushCurveOutputs(call, call->list + at, n, curves);
  commitCurveRecords(call, at, n, curves, s.stateSpace);
  return 0;
}

namespace {

// The system, the input and the trailing arguments of lsim and dlsim.
struct SimulationCall : ResponseArguments {
  bool stateSpace = false;
  // Kept from parsing because the order n, which it must equal, is known only once the matrices
  // are read.
  int64_t x0Count = 0;
  SimulationInput input{};
};

// Tells the two call forms apart and checks the leading matrices before the trailing arguments are
// parsed.
int parseSimulationArguments(EngineContext* ctx, int nargin, const PlotStyle* base,
                             SimulationCall* call) {
  int positional = 0;
  int st = beginResponseArguments(ctx, nargin, call, &positional);
  if (st != 0) return st;
  // The form is state-space only if the fifth and sixth arguments are both plain matrices; a
  // seventh plain matrix is then x0. That makes 6 or 7 leading matrices, against 4 for a transfer
  // function, and fewer than 4 is an error.
  call->stateSpace = positional > 5 && isPlainMatrix(ctx, call->position(4)) &&
                     isPlainMatrix(ctx, call->position(5));
  bool x0 = call->stateSpace && positional > 6 && isPlainMatrix(ctx, call->position(6));
  int count = call->stateSpace ? 6 + (x0 ? 1 : 0) : 4;
  if (positional < count) return ErrorBadArgument;
  for (int i = 0; i < count; i++)
    if (!isPlainMatrix(ctx, call->position(i))) return ErrorBadArgument;
  int bytes = 0;
  void* free = nullptr;
  getDataStackFreeSpace(ctx, &bytes, &free);
  if (bytes < MinimumFreeDataStackBytes) return ErrorDataOverflow;
  call->consumed = count;
  st = parseTrailingResponseArguments(ctx, positional, true, base, call);
  if (st != 0) return st;
  if (x0) {
    PlotMatrix x;
    getPlotMatrix(ctx, call->position(6), &x);
    call->input.x0 = x.re;
    call->x0Count = int64_t(x.rows) * x.columns;
  }
  return 0;
}

// The input u (rows are samples) against the time vector or the period.
int readSimulationInput(EngineContext* ctx, const SimulationCall& call, bool discrete, int m,
                        SimulationInput* in) {
  int uAt = call.stateSpace ? 4 : 2;
  PlotMatrix u, t;
  getPlotMatrix(ctx, call.position(uAt), &u);
  int64_t samples = u.rows, inputs = u.columns;
  int64_t times = 0;
  if (discrete) {
    int st = getRealScalar(ctx, call.position(uAt + 1), &in->period);
    if (st != 0) return st;
  } else {
    getPlotMatrix(ctx, call.position(uAt + 1), &t);
    in->times = t.re;
    times = int64_t(t.rows) * t.columns;
  }
  // For a transfer function the shape of u does not matter: a 1 x 50 and a 50 x 1 matrix both give
  // 50 samples of one input.
  if (!call.stateSpace) {
    samples = int64_t(u.rows) * u.columns, inputs = 1;
  } else {
    // A 1 x 50 row with 50 times is 50 samples of one input, not one sample of 50. Only the counts
    // change in these readings: a vector's cells lie in the same order either way, so nothing is
    // transposed.
    if (!discrete && samples != times && u.rows == 1 && u.columns == times)
      samples = times, inputs = 1;
    // A single row or column is read the other way round when that fits.
    if (inputs != m && (u.rows == 1 || u.columns == 1) && u.rows == m)
      samples = u.columns, inputs = m;
    if (inputs != m) return ErrorIncompatibleSize;
  }
  if (!discrete && samples != times) return ErrorIncompatibleSize;
  in->u = u.re;
  in->samples = samples;
  in->inputs = int(inputs);
  return 0;
}

int simulateStateSpace(ResponseCall* call, SimulationCall* parsed, bool discrete) {
  EngineContext* ctx = call->ctx;
  PlotMatrix a, b, c, d;
  getPlotMatrix(ctx, parsed->position(0), &a);
  getPlotMatrix(ctx, parsed->position(1), &b);
  getPlotMatrix(ctx, parsed->position(2), &c);
  getPlotMatrix(ctx, parsed->position(3), &d);
  ResponseSystem s;
  s.stateSpace = true;
  s.n = a.rows, s.m = b.columns, s.p = c.rows;
  // These checks come before the simulators, which take n, m and p on trust when they index the
  // matrices.
  if (a.columns != s.n || b.rows != s.n || c.columns != s.n || d.rows != s.p || d.columns != s.m)
    return ErrorIncompatibleSize;
  if (parsed->input.x0 != nullptr && parsed->x0Count != s.n) return ErrorIncompatibleSize;
  int st = readSimulationInput(ctx, *parsed, discrete, s.m, &parsed->input);
  if (st != 0) return st;
  // The casts only fit the field types; the simulation reads these matrices through const
  // pointers.
  s.a = const_cast<double*>(a.re), s.b = const_cast<double*>(b.re);
  s.c = const_cast<double*>(c.re), s.d = const_cast<double*>(d.re);
  // The system lives on this stack frame, so call->system is valid only until this function
  // returns.
  call->system = &s;
  call->index = 1;
  return recordLinearSimulation(call, parsed->input);
}

int simulateTransferRows(ResponseCall* call, SimulationCall* parsed, bool discrete) {
  EngineContext* ctx = call->ctx;
  PlotMatrix num, den;
  getPlotMatrix(ctx, parsed->position(0), &num);
  getPlotMatrix(ctx, parsed->position(1), &den);
  // Numerator and denominator must have equally many rows unless one of them has at most one, and
  // the numerator may not have more columns than the denominator.
  if ((num.rows > 1 && den.rows > 1 && num.rows != den.rows) || den.columns < num.columns)
    return ErrorIncompatibleSize;
  int st = readSimulationInput(ctx, *parsed, discrete, 1, &parsed->input);
  if (st != 0) return st;
  int rows = std::max(num.rows, den.rows);
  // An empty polynomial is not an error: each requested output becomes an empty matrix, and a plot
  // gets no curve.
  if (rows == 0 || num.columns == 0 || den.columns == 0) {
    for (int k = 0; k < call->nargout && st == 0; k++) st = pushEmptyMatrix(ctx);
    return st;
  }
  if (call->nargout > 0 && rows > 1) return ErrorBadSize;
  // Every row is checked before the first is simulated, so an improper system in a later row
  // leaves no earlier curves behind.
  for (int k = 0; k < rows; k++) {
    const double* start;
    st = checkProperSystem(ctx, "lsim", strippedDegree(polynomialRow(num, k), num.columns, &start),
                           strippedDegree(polynomialRow(den, k), den.columns, &start), false);
    if (st != 0) return st;
  }
  // The full style list is kept aside because call->styles is replaced in each pass by the single
  // style of row k, which the recording code reads as style 0.
  PlotStyleList all = call->styles;
  for (int k = 0; k < rows && st == 0; k++) {
    ResponseSystem s;
    s.numDegree = strippedDegree(polynomialRow(num, k), num.columns, &s.num);
    s.denDegree = strippedDegree(polynomialRow(den, k), den.columns, &s.den);
    call->system = &s;
    call->index = 1;
    call->styles = {&all.at(k), 1};
    st = recordLinearSimulation(call, parsed->input);
  }
  return st;
}

int runSimulationOnCopies(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                          bool discrete) {
  PlotStyle fallback;
  initPlotStyle(&fallback);
  SimulationCall parsed;
  int st = parseSimulationArguments(ctx, nargin,
                                    target != nullptr ? target->currentStyle : &fallback, &parsed);
  if (st != 0) return st;
  // Only a plotting call reserves records in the target, so the target must not be null when
  // nargout is zero or less.
  if (nargout <= 0) {
    st = reservePlotRecords(target, 0);
    if (st != 0) return st;
  }
  ResponseCall call{};
  call.ctx = ctx;
  call.nargout = nargout;
  call.discrete = discrete;
  call.period = 1;
  call.optionsPosition = parsed.optionsIndex < 0 ? -1 : parsed.position(parsed.optionsIndex);
  call.styles = parsed.styles;
  call.id = parsed.id;
  int32_t scratchFill = 0;
  chooseResponseWorkSpace(ctx, target, &call, &scratchFill);
  st = parsed.stateSpace ? simulateStateSpace(&call, &parsed, discrete)
                         : simulateTransferRows(&call, &parsed, discrete);
  if (st != 0) return st;
  // Removes the arguments lying under the results. With a negative nargout no results are kept and
  // a void value is pushed in their place.
  dropValuesBelowTop(ctx, nargout > 0 ? nargout : 0, parsed.n);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// Carries the arguments of runSimulationOnCopies through the untyped pointer that callSimulation
// receives.
struct SimulationCommand {
  EngineContext* ctx;
  int nargin, nargout;
  PlotTarget* target;
  bool discrete;
};

int callSimulation(void* data) {
  auto* c = static_cast<SimulationCommand*>(data);
  return runSimulationOnCopies(c->ctx, c->nargin, c->nargout, c->target, c->discrete);
}

// A failed target lookup matters only to a plotting call. With outputs requested the command runs
// with a null target and parsing uses the fallback style.
int simulationBuiltin(EngineContext* ctx, int nargin, int nargout, void* data, bool discrete) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st != 0 && nargout <= 0) return st;
  st = runLinearSimulationCommand(ctx, nargin, nargout, st == 0 ? &target : nullptr, discrete);
  // The change is reported only after a successful plotting call; a call with outputs leaves the
  // plot as it was.
  if (st == 0 && nargout <= 0) reportPlotContentsChanged(data);
  return st;
}

}  // namespace

// The command record sits on this stack frame and is handed to the callback by address.
int runLinearSimulationCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                               bool discrete) {
  SimulationCommand call{ctx, nargin, nargout, target, discrete};
  return runOnArgumentCopies(ctx, nargin, target, callSimulation, &call);
}

int lsimBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return simulationBuiltin(ctx, nargin, nargout, data, false);
}

int dlsimBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return simulationBuiltin(ctx, nargin, nargout, data, true);
}
