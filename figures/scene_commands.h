// Lights, material and 3-D sensors: records that the renderer and the hit
// tester read, nothing drawn by themselves.
#pragma once

#include "figures/plot_frame.h"

int lightangleWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int materialWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int sensor3Worker(EngineContext* ctx, int nargin, PlotTarget* target);
