/*
 * Ties the control-design commands to the kernel by describing each one as a constant and passing
 * that constant as a template argument to a shared body. A response command goes straight to
 * runResponseBuiltin with its ResponseCommand. A grid command first finds the plot target, swaps
 * in the instance's grid style and then runs its worker through runPlotWorker. Two macros at the
 * end stamp out the built-in functions under the names the header declares.
 */
#include "figures/response_builtins.h"

#include "figures/control_grids.h"
#include "figures/frequency_curves.h"
#include "figures/plot_commands.h"
#include "figures/response_commands.h"
#include "kernel/builtin_context.h"
#include "kernel/instances.h"

namespace {

constexpr double Pi = 3.141592653589793;
// The instance's control-design grid style among its seven default styles.
constexpr int ControlGridStyle = 2;

}  // namespace

// Kinds, generator, time kind, single input, discrete, period argument,
// frequency list, options, proper system needed to trace.
const ResponseCommand bodemagCommand{
    21,    29,       recordBodeMagnitudeCurves, ResponseFrequency, true, false, false, true, true,
    false, "bodemag"};
const ResponseCommand bodephaseCommand{
    22,    30,         recordBodePhaseCurves, ResponseFrequency, true, false, false, true, true,
    false, "bodephase"};
// The -1 stands in place of a record kind: parseResponseArguments answers ErrorBadArgument when
// the system comes in the form whose kind is negative. The last true makes runTransferRows refuse
// a numerator of higher degree than the denominator, unless the call gives its own frequency list.
const ResponseCommand nyquistCommand{
    23, -1, recordNyquistCurve, ResponseFrequency, true, false, false, true, true, true, "nyquist"};
const ResponseCommand nicholsCommand{
    24, -1, recordNicholsCurve, ResponseFrequency, true, false, false, true, true, true, "nichols"};
// Not limited to one input, so B may have several columns and the state-space record carries the
// input count as an extra cell.
const ResponseCommand sigmaCommand{
    -1,    33,     recordSingularValueCurves, ResponseFrequency, false, false, false, true, true,
    false, "sigma"};
// Discrete with a period argument: the period follows the system's matrices and shifts the
// frequency list by one place.
const ResponseCommand dbodemagCommand{
    25,    31,        recordBodeMagnitudeCurves, ResponseFrequency, true, true, true, true, true,
    false, "dbodemag"};
const ResponseCommand dbodephaseCommand{
    26,   32,    recordBodePhaseCurves, ResponseFrequency, true, true, true, true,
    true, false, "dbodephase"};
// Traced on the unit circle itself: no substitution, so no properness needed.
const ResponseCommand dnyquistCommand{
    27,   -1,    recordNyquistCurve, ResponseFrequency, true, true, false, true,
    true, false, "dnyquist"};
// Discrete but without a period argument, so the parsed period keeps its default of 1.
const ResponseCommand dnicholsCommand{
    28,   -1,    recordNicholsCurve, ResponseFrequency, true, true, false, true,
    true, false, "dnichols"};
const ResponseCommand dsigmaCommand{
    -1,    34,      recordSingularValueCurves, ResponseFrequency, false, true, true, true, true,
    false, "dsigma"};

// Grid kinds, value kinds (damping ratios, natural frequencies), extents and
// default styles: the s-plane grid shows its damping lines and frequency
// circles, its basic form being the imaginary axis alone.
const ControlGrid zgridGrid{49, 54, 53, {-1.1, 1.1, -1.1, 1.1}, OptionGridNormal};
const ControlGrid sgridGrid{50, 56, 55, {-0.001, 0.001, -0.001, 0.001}, OptionGridFull};
const ControlGrid hgridGrid{51, -1, -1, {-1.1, 1.1, -1.1, 1.1}, OptionGridNormal};
// The first pair of extents runs from -2 * Pi, about -6.283, to 0, the second from 0.1 to 2.
const ControlGrid ngridGrid{52, -1, -1, {-2 * Pi, 0, 0.1, 2}, OptionGridNormal};

namespace {

template <const ResponseCommand& command>
int responseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  return runResponseBuiltin(ctx, nargin, nargout, data, command);
}

// Fits the worker signature that runPlotWorker calls, which has no room for a grid; the template
// parameter supplies it.
template <const ControlGrid& grid>
int gridWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  return runControlGridCommand(ctx, nargin, target, target->currentStyle, grid);
}

// The grids draw from the instance's control-design grid style.
template <const ControlGrid& grid>
int gridBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st != 0) return st;
  auto* call = static_cast<BuiltinCallContext*>(data);
  const InstanceRecord* record = findInstanceRecord(call->kernel, call->instance);
  // Only the local target is redirected; gridWorker reads this pointer back as the style to draw
  // with.
  target.currentStyle = &record->styles[ControlGridStyle];
  st = runPlotWorker(ctx, nargin, &target, gridWorker<grid>);
  // A failed worker returns its status without announcing a change.
  if (st == 0) reportPlotContentsChanged(data);
  return st;
}

}  // namespace

// The name is pasted in front of Builtin, so bodemag defines bodemagBuiltin; it must match a
// declaration in the header.
#define NVX_RESPONSE(name, command)                                            \
  int name##Builtin(EngineContext* ctx, int nargin, int nargout, void* data) { \
    return responseBuiltin<command>(ctx, nargin, nargout, data);               \
  }
#define NVX_GRID(name, grid)                                                   \
  int name##Builtin(EngineContext* ctx, int nargin, int nargout, void* data) { \
    return gridBuiltin<grid>(ctx, nargin, nargout, data);                      \
  }

NVX_RESPONSE(bodemag, bodemagCommand)
NVX_RESPONSE(bodephase, bodephaseCommand)
NVX_RESPONSE(nyquist, nyquistCommand)
NVX_RESPONSE(nichols, nicholsCommand)
NVX_RESPONSE(sigma, sigmaCommand)
NVX_RESPONSE(dbodemag, dbodemagCommand)
NVX_RESPONSE(dbodephase, dbodephaseCommand)
NVX_RESPONSE(dnyquist, dnyquistCommand)
NVX_RESPONSE(dnichols, dnicholsCommand)
NVX_RESPONSE(dsigma, dsigmaCommand)
NVX_GRID(zgrid, zgridGrid)
NVX_GRID(sgrid, sgridGrid)
NVX_GRID(hgrid, hgridGrid)
NVX_GRID(ngrid, ngridGrid)
