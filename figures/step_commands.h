// The time-response commands as kernel built-ins of the plot section: step,
// impulse and their discrete twins through the shared response worker,
// initial and dinitial through their own.
#pragma once

#include "engine/core/context.h"
#include "figures/plot_frame.h"
#include "figures/response_commands.h"

extern const ResponseCommand stepCommand, dstepCommand, impulseCommand, dimpulseCommand;

// initial(A, C, x0) or initial(A, B, C, D, x0), and dinitial with Ts before
// x0: C A^k x0 or C e^(At) x0 as the impulse response of (A, x0, C), with an
// initial-condition record first when recording.
int runInitialResponseCommand(EngineContext* ctx, int nargin, int nargout, PlotTarget* target,
                              bool discrete);

int stepBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int dstepBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int impulseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int dimpulseBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int initialBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int dinitialBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
