// Lines given by equations (line, line3), circles and hit-test regions.
#pragma once

#include "figures/plot_frame.h"

int lineWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int line3Worker(EngineContext* ctx, int nargin, PlotTarget* target);
int circleWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int activeregionWorker(EngineContext* ctx, int nargin, PlotTarget* target);
