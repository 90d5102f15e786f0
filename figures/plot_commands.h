// The plot commands as kernel built-ins: each finds the current subplot of
// the running instance and the live display list through the call context
// (400 without a current subplot), runs its worker and reports that the
// figure's contents changed.
#pragma once

#include "engine/core/context.h"
#include "figures/plot_frame.h"

// The current subplot of the call context's instance and the live list:
// 400 without a current subplot or when the live list is another
// instance's.
int findKernelPlotTarget(void* data, PlotTarget* target);
// Sets the contents-changed bit of the call context.
void reportPlotContentsChanged(void* data);

int plotBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int plot3Builtin(EngineContext* ctx, int nargin, int nargout, void* data);
int areaBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int polarBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
int fplotBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
