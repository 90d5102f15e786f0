// The commands that record polylines and filled areas: plot and plot3 (one
// worker, mode 0 or 1), area, polar and fplot. Each worker takes the
// arguments on the value stack, records into the target and leaves no
// argument behind on success.
#pragma once

#include "engine/core/context.h"
#include "figures/plot_frame.h"

enum PlotMode : int { PlotMode2d = 0, PlotMode3d = 1 };

int plotWorker(EngineContext* ctx, int nargin, PlotTarget* target, int mode);
int plot2dWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int plot3dWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int areaWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int polarWorker(EngineContext* ctx, int nargin, PlotTarget* target);
// fplot samples its function through the engine's call re-entry: the first
// entry (nargin >= 1) prepares the first call; every later entry (nargin
// negative, the function's result on top) takes the value and prepares the
// next call or writes the record. The target is found again at each entry.
int fplotWorker(EngineContext* ctx, int nargin, PlotTarget* target);
