// hstep: the step response of a continuous plant in series with a discrete
// controller, on a grid q times finer than the controller's period.
#pragma once

#include "engine/core/context.h"
#include "figures/plot_frame.h"
#include "figures/response_commands.h"

// The controller numD/denD with period Ts and the plant num/den of one
// curve; the subplot decides the range. 10001 when the curve or the work
// areas do not fit, 109 for too many substeps, 107 for a period that is not
// finite and positive.
struct HybridSystem {
  const double *numD, *denD, *num, *den;
  int numDDegree, denDDegree, numDegree, denDegree;
  double period;
};
int recordHybridStepResponse(ResponseCall* call, const HybridSystem& system);

// hstep(numD, denD, Ts, num, den [, style] [, id]).
int runHybridStepCommand(EngineContext* ctx, int nargin, PlotTarget* target);
int hstepBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
