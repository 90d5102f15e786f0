/*
 * Defines the time-response built-ins. Step, impulse and their discrete forms only pass a constant
 * command description to the shared response worker. Initial and dinitial find the current plot
 * target, then run on copies of their arguments: parse the system, write an initial-condition
 * record when no output is requested, and hand an equivalent impulse-response problem to
 * recordImpulseResponse. That record has to come before the response, since both advance the same
 * fill of the display list.
 */
#include "figures/step_commands.h"

#include <algorithm>

#include "engine/core/args.h"
#include "engine/core/stack_ops.h"
#include "engine/core/status.h"
#include "engine/core/value_stack.h"
#include "figures/plot_commands.h"
#include "figures/time_response.h"
#include "kernel/base/kernel_status.h"
#include "records/display_list.h"

// Kinds, generator, time kind, single input, discrete, period argument,
// frequency list, options, proper system needed to trace.
const ResponseCommand stepCommand{
    36, 40, recordStepResponse, ResponseProper, true, false, false, false, true, false, "step"};
const ResponseCommand dstepCommand{
    38, 42, recordStepResponse, ResponseProper, true, true, true, false, true, false, "dstep"};
// A direct term would add an infinite spike at t = 0 to a continuous impulse response, hence the
// strictly proper system. In dimpulse it is just the first sample, so a proper system will do.
const ResponseCommand impulseCommand{
    35,    39,       recordImpulseResponse, ResponseStrictlyProper, true, false, false, false, true,
    false, "impulse"};
const ResponseCommand dimpulseCommand{
    37,    41,        recordImpulseResponse, ResponseProper, true, true, true, false, true,
    false, "dimpulse"};

namespace {

constexpr int ErrorNotColumnVector = 23;
constexpr int32_t InitialRecordKind = 43;
constexpr int32_t DiscreteInitialRecordKind = 44;

// The system of initial or dinitial among the arguments.
struct InitialSystem {
  PlotMatrix a, c, x0;
  double ts = 1;
  int n = 0, p = 0;
};

// The form (the long one when argument 4, or 5 for dinitial, is a plain
// matrix), the sizes, the period and the trailing arguments.
int parseInitialArguments(EngineContext* ctx, int nargin, bool discrete, const PlotStyle* base,
                          ResponseArguments* args, InitialSystem* sys) {
  int positional = 0;
  int st = beginResponseArguments(ctx, nargin, args, &positional);
  if (st != 0) return st;
  // In the long form this index holds D for initial and Ts for dinitial; in the short form it is
  // the first trailing argument, such as a style. The count therefore comes out as 3 or 5 matrices
  // for initial, and 4 or 6 for dinitial.
  int longIndex = discrete ? 4 : 3;
  bool longForm = positional > longIndex + 1 && isPlainMatrix(ctx, args->position(longIndex));
  int count = (longForm ? 4 : 2) + (discrete ? 1 : 0) + 1;
  if (positional < count) return ErrorBadArgument;
  for (int i = 0; i < count; i++)
    if (!isPlainMatrix(ctx, args->position(i))) return ErrorBadArgument;
  args->consumed = count;
  st = parseTrailingResponseArguments(ctx, positional, true, base, args);
  if (st != 0) return st;

  PlotMatrix b, d;
  getPlotMatrix(ctx, args->position(0), &sys->a);
  getPlotMatrix(ctx, args->position(longForm ? 2 : 1), &sys->c);
  getPlotMatrix(ctx, args->position(count - 1), &sys->x0);
  if (sys->x0.columns != 1) return ErrorNotColumnVector;
  // The length of x0 sets the order n and the rows of C set the outputs p; the other matrices must
  // agree with these.
  int n = sys->n = sys->x0.rows;
  int p = sys->p = sys->c.rows;
  if (sys->a.rows != n || sys->a.columns != n || sys->c.columns != n) return ErrorIncompatibleSize;
  if (longForm) {
    // B and D only have their sizes checked.
    getPlotMatrix(ctx, args->position(1), &b);
    getPlotMatrix(ctx, args->position(3), &d);
    if (b.rows != n || d.rows != p || d.columns != b.columns) return ErrorIncompatibleSize;
  }
  // Ts stands just before x0 in both forms. For initial the period keeps its default of 1.
  return discrete ? getRealScalar(ctx, args->position(count - 2), &sys->ts) : 0;
}

int writeInitialRecord(PlotTarget* target, bool discrete, double id, const InitialSystem& sys) {
  int64_t n = sys.n, p = sys.p;
  // The payload is Ts (discrete only), n, p, A, C and x0. With n = 2 and p = 1 that is 2 + 4 + 2 +
  // 2 = 10 cells, or 11 for dinitial.
  int64_t length = (discrete ? 1 : 0) + 2 + n * n + p * n + n;
  int32_t at = *target->fill;
  // Checked before the first write, so an overflow leaves the list and its fill unchanged.
  if (at + DisplayHeaderCells + length > target->capacity) return KernelErrorPlotOverflow;
  writeDisplayRecordHeader(target->list, at,
                           discrete ? DiscreteInitialRecordKind : InitialRecordKind, id, 1,
                           int32_t(length));
  double* cell = target->list + at + DisplayCellPayload;
  if (discrete) *cell++ = sys.ts;
  *cell++ = double(n);
  *cell++ = double(p);
  cell = std::copy(sys.a.re, sys.a.re + n * n, cell);
  cell = std::copy(sys.c.re, sys.c.re + p * n, cell);
  std::copy(sys.x0.re, sys.x0.re + n, cell);
  *target->fill = at + DisplayHeaderCells + int32_t(length);
  return 0;
}

// y = M x for the rows x n matrix M.
void multiply(const double* m, int rows, int n, const double* x, double* y) {
  for (int r = 0; r < rows; r++) {
    double sum = 0;
    // M is stored row by row. Every row reads all of x again, so y must not overlap it.
    for (int j = 0; j < n; j++) sum += m[int64_t(r) * n + j] * x[j];
    y[r] = sum;
  }
}

int runInitialOnCopies(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                       bool discrete) {
  ResponseArguments args;
  InitialSystem sys;
  int st = parseInitialArguments(ctx, nargin, discrete, target->currentStyle, &args, &sys);
  if (st != 0) return st;
  // With outputs requested nothing is recorded in the subplot, so the initial-condition record is
  // left out too.
  if (nargout <= 0) {
    st = reservePlotRecords(target, 0);
    if (st == 0) st = writeInitialRecord(target, discrete, args.id, sys);
    if (st != 0) return st;
  }
  ResponseCall call{};
  call.ctx = ctx;
  call.nargout = nargout;
  int32_t scratchFill = 0;
  chooseResponseWorkSpace(ctx, target, &call, &scratchFill);
  // The response is the impulse response of (A, x0, C): dinitial starts
  // one step on, with A x0 as input vector and C x0 as direct term, both
  // kept at the end of the list.
  ResponseSystem s;
  s.stateSpace = true;
  s.a = const_cast<double*>(sys.a.re);
  s.c = const_cast<double*>(sys.c.re);
  s.b = const_cast<double*>(sys.x0.re);
  s.n = sys.n, s.m = 1, s.p = sys.p;
  // A discrete impulse response is D first, then C A^(k-1) B, so B = A x0 and D = C x0 make sample
  // k equal to C A^k x0. For A = 0.5, C = 2, x0 = 4 this gives B = 2 and D = 8, and the samples 8,
  // 4, 2.
  if (discrete) {
    // Lowering the capacity keeps the recorder off these n + p cells: with capacity 1000, n = 2
    // and p = 1 it drops to 997, B takes cells 997 and 998, and D takes 999. The check below stops
    // them from landing on records already written.
    call.capacity -= sys.n + sys.p;
    if (*call.fill > call.capacity) return KernelErrorPlotOverflow;
    s.b = call.list + call.capacity;
    s.d = s.b + sys.n;
    multiply(sys.a.re, sys.n, sys.n, sys.x0.re, s.b);
    multiply(sys.c.re, sys.p, sys.n, sys.x0.re, s.d);
  }
  call.system = &s;
  call.discrete = discrete;
  call.period = sys.ts;
  call.optionsPosition = args.optionsIndex < 0 ? -1 : args.position(args.optionsIndex);
  call.styles = args.styles;
  call.id = args.id;
  call.index = 1;
  st = recordImpulseResponse(&call);
  if (st != 0) return st;
  // The outputs stay on top while the args.n arguments beneath them go; the void value may only be
  // pushed after this, or it would be counted among the values on top.
  dropValuesBelowTop(ctx, nargout > 0 ? nargout : 0, args.n);
  return nargout < 0 ? pushVoidValue(ctx) : 0;
}

// Carries the parameters through the single void pointer that the callback of runOnArgumentCopies
// accepts.
struct InitialCall {
  EngineContext* ctx;
  int nargin, nargout;
  PlotTarget* target;
  bool discrete;
};

int callInitial(void* data) {
  auto* c = static_cast<InitialCall*>(data);
  return runInitialOnCopies(c->ctx, c->nargin, c->nargout, c->target, c->discrete);
}

// initial and dinitial need the current subplot even with outputs.
int initialBuiltinOf(EngineContext* ctx, int nargin, int nargout, void* data, bool discrete) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st == 0) st = runInitialResponseCommand(ctx, nargin, nargout, &target, discrete);
  // A call with outputs leaves the plot as it was, so no change is reported for it.
  if (st == 0 && nargout <= 0) reportPlotContentsChanged(data);
  return st;
}

}  // namespace

int runInitialResponseCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                              bool discrete) {
  InitialCall call{ctx, nargin, nargout, target, discrete};
  return runOnArgumentCopies(ctx, nargin, target, callInitial, &call);
}

int stepBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return runResponseBuiltin(ctx, nargin, nargout, data, stepCommand);
}

int dstepBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return runResponseBuiltin(ctx, nargin, nargout, data, dstepCommand);
}

int impulseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return runResponseBuiltin(ctx, nargin, nargout, data, impulseCommand);
}

int dimpulseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return runResponseBuiltin(ctx, nargin, nargout, data, dimpulseCommand);
}

int initialBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return initialBuiltinOf(ctx, nargin, nargout, data, false);
}

int dinitialBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return initialBuiltinOf(ctx, nargin, nargout, data, true);
}
