// lsim and dlsim: the response of a continuous- or discrete-time system to
// a sampled input, one curve per output. A continuous system is discretised
// by a first-order hold at the grid step, so a piecewise-linear input gives
// exact values at the instants.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "figures/plot_frame.h"
#include "figures/response_commands.h"

// The input of a simulation: k samples of m inputs (row j = sample j), at
// the times t (lsim) or one per period (dlsim); x0 null when not given.
struct SimulationInput {
  const double* u;
  int64_t samples;
  int inputs;
  const double* times;
  double period;
  const double* x0;
};

// The curve generator: the simulated curves recorded, or returned as
// outputs (the values, then the times).
int recordLinearSimulation(ResponseCall* call, const SimulationInput& input);

// lsim(num, den, u, t) / lsim(A, B, C, D, u, t [, x0]), dlsim with Ts in
// place of t; target null when outputs are asked for outside a draw handler.
int runLinearSimulationCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                               bool discrete);

int lsimBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int dlsimBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
